#include "controls/mail_header_pane_window.h"

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"

wxDEFINE_EVENT(EVT_PANE_RELAYOUT, wxCommandEvent);

namespace {

constexpr int kRowIconPx = 16;

wxColour FromRgb(DWORD rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

wxRect ToWxRect(const CPaneRect& r) { return wxRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

wxFont MakePaneFont() {
  if (wxFontEnumerator::IsValidFacename("Meiryo UI")) return wxFont(wxFontInfo(9).FaceName("Meiryo UI"));
  return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

CMailHeaderPaneDlg::~CMailHeaderPaneDlg() {
  if (m_pScrollAdjustment) g_signal_handlers_disconnect_by_data(m_pScrollAdjustment, this);
}

bool CMailHeaderPaneDlg::Create(wxWindow* parent, bool expandable, int* rowsSetting) {
  m_pane = CMailHeaderPane(expandable, rowsSetting);
  if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 60), wxTAB_TRAVERSAL | wxBORDER_NONE))
    return false;
  const wxColour back = FromRgb(kHeaderPaneRgb);
  SetBackgroundColour(back);
  m_pText = new wxTextCtrl(this, kHeaderTextId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxBORDER_NONE);
  m_pText->SetBackgroundColour(back);
  m_pText->SetForegroundColour(*wxBLACK);
  for (int i = 0; i < kHeaderRowCount; ++i) {
    const CHeaderRowIcon& row = GetHeaderRowIcon(i);
    m_pRowIcons[i] = new wxStaticBitmap(this, row.controlId, GetIconBitmap(row.iconId, kRowIconPx));
    m_pRowIcons[i]->SetToolTip(row.tip);
  }
  m_metrics.iconWidth = m_metrics.iconHeight = kRowIconPx;
  // Half the small icon's width, and one.
  m_metrics.expandIconSize = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X, this) / 2 + 1;
  if (m_metrics.expandIconSize < 5) m_metrics.expandIconSize = 9;
  m_pExpand = new wxStaticBitmap(this, kHeaderExpandId,
                                 GetIconBitmap(kHeaderCollapsedIcon, m_metrics.expandIconSize));
  m_pExpand->Show(expandable);
  m_pExpand->Bind(wxEVT_LEFT_DOWN, &CMailHeaderPaneDlg::OnExpandClick, this);
  m_pSeparator = new wxWindow(this, kHeaderSeparatorId, wxDefaultPosition, wxSize(10, 1), wxBORDER_NONE);
  m_pSeparator->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW));
  BuildToolBar();

  SetFont(MakePaneFont(), false);
  WatchTextScrolling();
  Bind(EVT_PANE_RELAYOUT, [this](wxCommandEvent&) { Relayout(); });
  m_pText->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { Relayout(); });
  });
  Bind(wxEVT_LEFT_DOWN, &CMailHeaderPaneDlg::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CMailHeaderPaneDlg::OnMouse, this);
  Bind(wxEVT_MOTION, &CMailHeaderPaneDlg::OnMouse, this);
  Bind(wxEVT_LEAVE_WINDOW, &CMailHeaderPaneDlg::OnMouse, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    if (m_pane.IsDragging() && m_pane.EndDrag() && m_fnRowsChanged) m_fnRowsChanged();
  });
  // Escape is not the pane's: the window around it must not close on it.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) event.Skip();
  });
  RecalcLayout(false);
  Show();
  return true;
}

void CMailHeaderPaneDlg::BuildToolBar() {
  if (m_pToolBar) m_pToolBar->Destroy();
  m_pToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTB_FLAT | wxTB_HORIZONTAL | wxTB_NODIVIDER | wxBORDER_NONE);
  m_pToolBar->SetToolBitmapSize(wxSize(kRowIconPx, kRowIconPx));
  m_pToolBar->SetBackgroundColour(FromRgb(kHeaderPaneRgb));
  m_pToolBar->AddTool(kHeaderOpenAttachmentCommand, wxEmptyString,
                      GetIconBundle(kHeaderOpenAttachmentIcon), kHeaderOpenAttachmentTip);
  m_pToolBar->AddTool(kHeaderSaveAttachmentCommand, wxEmptyString,
                      GetIconBundle(kHeaderSaveAttachmentIcon), kHeaderSaveAttachmentTip);
  m_pToolBar->Realize();
  m_pToolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
    if (m_fnAttachment) m_fnAttachment(static_cast<UINT>(event.GetId()), m_nAttachmentParam);
  });
  m_pToolBar->Show(m_pAttachment != nullptr);
}

void CMailHeaderPaneDlg::SetFont(const wxFont& font, bool relayout) {
  if (!font.IsOk()) return;
  m_font = font;
  m_pText->SetFont(m_font);
  m_metrics.meiryoOffset = m_font.GetFaceName() == "Meiryo UI" ? 1 : 0;
  MeasureLineHeight();
  if (relayout) RecalcLayout(true);
}

namespace {

GtkTextView* TextViewOf(wxTextCtrl* text) {
  GtkWidget* widget = static_cast<GtkWidget*>(text->GetHandle());
  if (widget && GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
  return widget && GTK_IS_TEXT_VIEW(widget) ? GTK_TEXT_VIEW(widget) : nullptr;
}

}  // namespace

// The font's line height, and where each header line really lies: a line
// whose glyphs come from a fallback font (Japanese text in a Latin
// interface font) is taller than the font's own line.
void CMailHeaderPaneDlg::MeasureLineHeight() {
  {
    wxClientDC dc(m_pText);
    dc.SetFont(m_font);
    m_metrics.lineHeight = std::max(dc.GetCharHeight(), 1);
  }
  m_metrics.lineTops.clear();
  GtkTextView* view = TextViewOf(m_pText);
  if (!view || m_pane.GetLineCount() == 0) return;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  int first = 0;
  int end = 0;
  for (int line = 0; line < m_pane.GetLineCount(); ++line) {
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_line(buffer, &iter, line);
    int y = 0;
    int height = 0;
    gtk_text_view_get_line_yrange(view, &iter, &y, &height);
    if (line == 0) first = y;
    m_metrics.lineTops.push_back(y - first);
    end = y - first + height;
  }
  m_metrics.lineTops.push_back(end);
}

void CMailHeaderPaneDlg::SetInfoText(const CString& text) {
  wxString shown = ToWxBoxText(text);
  // A trailing line end makes no line of its own.
  if (shown.EndsWith("\n")) shown.RemoveLast();
  m_pText->ChangeValue(shown);
  m_pane.SetLineCount(shown.IsEmpty() ? 0 : m_pText->GetNumberOfLines());
  m_pText->ShowPosition(0);
  MeasureLineHeight();
  m_pane.SetFirstLine(ReadFirstVisibleLine());
  RecalcLayout(true);
  NotifyParent();
  // The text view measures its lines when it lays them out, after this.
  CallAfter([this] { Relayout(); });
}

void CMailHeaderPaneDlg::Relayout() {
  const int height = GetSize().y;
  MeasureLineHeight();
  RecalcLayout(true);
  if (GetSize().y != height) NotifyParent();
}

void CMailHeaderPaneDlg::ShowAttachmentBar(const void* attachment, bool force) {
  if (attachment == m_pAttachment && !force) return;
  m_pAttachment = attachment;
  m_pToolBar->Show(attachment != nullptr);
  PlaceToolBar();
}

void CMailHeaderPaneDlg::PlaceToolBar() {
  if (!m_pAttachment) return;
  const wxRect text = ToWxRect(m_layout.text);
  const wxSize size = m_pToolBar->GetBestSize();
  m_pToolBar->SetSize(text.GetRight() + 1 - 2 - size.x, text.GetBottom() + 1 - size.y, size.x, size.y);
  m_pToolBar->Raise();
}

void CMailHeaderPaneDlg::SetVisibleRows(int rows, bool save) {
  m_pane.SetVisibleRows(rows, save);
  RecalcLayout(true);
  NotifyParent();
}

void CMailHeaderPaneDlg::UpdateLayout(bool rebuildToolbar) {
  if (rebuildToolbar) BuildToolBar();
  RecalcLayout(true);
}

void CMailHeaderPaneDlg::MoveWindow(const wxRect& rect, bool repaint) {
  SetSize(rect);
  RecalcLayout(repaint);
}

int CMailHeaderPaneDlg::ReadFirstVisibleLine() const {
  long col = 0, row = 0;
  if (m_pText->HitTest(wxPoint(0, 2), &col, &row) == wxTE_HT_UNKNOWN) return 0;
  return static_cast<int>(std::max(row, 0L));
}

void CMailHeaderPaneDlg::RecalcLayout(bool repaint) {
  const wxRect where = GetRect();
  m_pane.SetFirstLine(ReadFirstVisibleLine());
  m_layout = m_pane.Layout({where.x, where.y, where.GetRight() + 1, where.GetBottom() + 1}, m_metrics);
  m_pText->SetSize(ToWxRect(m_layout.text));
  PlaceToolBar();
  for (int i = 0; i < kHeaderRowCount; ++i) {
    m_pRowIcons[i]->SetSize(ToWxRect(m_layout.icons[i]));
    m_pRowIcons[i]->Show(m_layout.iconVisible[i]);
  }
  if (m_pane.IsExpandable()) {
    m_pExpand->SetBitmap(GetIconBitmap(m_layout.expandIcon, m_metrics.expandIconSize));
    m_pExpand->SetSize(ToWxRect(m_layout.expand));
    m_pExpand->Show(m_layout.expandVisible);
  }
  m_pSeparator->SetSize(ToWxRect(m_layout.separator));
  if (GetSize().y != m_layout.height) SetSize(wxSize(where.width, m_layout.height));
  if (repaint) Refresh();
}

void CMailHeaderPaneDlg::NotifyParent() {
  if (!GetParent()) return;
  wxCommandEvent event(EVT_PANE_RELAYOUT, GetId());
  event.SetEventObject(this);
  event.SetInt(kPaneRelayoutCode);
  GetParent()->GetEventHandler()->ProcessEvent(event);
}

// The text view scrolls on its own (wheel, keys, its bar): the icons have
// to follow its lines, so its scroll position is watched where GTK keeps
// it.
void CMailHeaderPaneDlg::WatchTextScrolling() {
  GtkWidget* widget = static_cast<GtkWidget*>(m_pText->GetHandle());
  if (!widget || !GTK_IS_SCROLLED_WINDOW(widget)) return;
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
  if (!adjustment) return;
  m_pScrollAdjustment = adjustment;
  g_signal_connect(adjustment, "value-changed", G_CALLBACK(+[](GtkAdjustment*, gpointer data) {
                     auto* pane = static_cast<CMailHeaderPaneDlg*>(data);
                     wxCommandEvent* event = new wxCommandEvent(EVT_PANE_RELAYOUT, pane->GetId());
                     event->SetInt(kPaneRelayoutCode);
                     wxQueueEvent(pane->GetEventHandler(), event);
                   }),
                   this);
}

int CMailHeaderPaneDlg::GetRowCodeAt(int y) const {
  if (m_metrics.lineHeight <= 0 || y < m_layout.text.top) return -9;
  const int line = m_pane.GetFirstLine() + (y - m_layout.text.top) / m_metrics.lineHeight;
  return line < m_pane.GetLineCount() ? LookupHeaderRowOrder(line) : -9;
}

void CMailHeaderPaneDlg::OnExpandClick(wxMouseEvent&) {
  m_pane.ToggleExpanded();
  RecalcLayout(true);
  NotifyParent();
}

void CMailHeaderPaneDlg::OnMouse(wxMouseEvent& event) {
  event.Skip();
  const wxPoint pt = event.GetPosition();
  if (event.LeftDown()) {
    if (m_pane.BeginDrag(pt.x, pt.y)) {
      if (!HasCapture()) CaptureMouse();
      m_nDragLastY = pt.y;
    }
  } else if (event.LeftUp()) {
    if (m_pane.IsDragging()) {
      if (HasCapture()) ReleaseMouse();
      if (m_pane.EndDrag() && m_fnRowsChanged) m_fnRowsChanged();
    }
  } else if (event.Dragging() && m_pane.IsDragging()) {
    m_nDragLastY = pt.y;
    if (m_pane.DragTo(pt.y, m_metrics.lineHeight)) {
      RecalcLayout(true);
      NotifyParent();
    }
  }
  const bool sizing = m_pane.IsDragging() || (event.GetEventType() != wxEVT_LEAVE_WINDOW && m_pane.IsInGrip(pt.x, pt.y));
  SetCursor(sizing ? wxCursor(wxCURSOR_SIZENS) : wxNullCursor);
}
