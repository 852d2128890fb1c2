/*
 * Builds the panel that shows a mail's header lines, with an icon for each line, an expand icon
 * and an attachment bar, and keeps its children in place. A new text, font, width, click or drag
 * changes m_pane or m_metrics, then goes through RecalcLayout, which asks m_pane for a layout,
 * keeps it in m_layout and moves the controls to it. A new text or row count, the expand icon and
 * a drag also notify the parent; SetFont, MoveWindow and UpdateLayout leave that to their caller.
 * Create must succeed first, since the other methods use the controls it makes.
 */
#include "controls/mail_header_pane_window.h"

#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/statbmp.h>

#include <algorithm>

#include "controls/ex_edit_window.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"

namespace {

constexpr int kRowIconPx = 16;

// Split by hand because wxColour's own packed form keeps red in the low byte, the reverse of
// kHeaderPaneRgb: 0xF4F7FC becomes red 244, green 247, blue 252.
wxColour FromRgb(DWORD rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

wxRect ToWxRect(const PlacementRect& r) { return wxRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

wxFont MakePaneFont() {
  if (wxFontEnumerator::IsValidFacename("Meiryo UI")) return wxFont(wxFontInfo(9).FaceName("Meiryo UI"));
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.SetPointSize(9);
  return font;
}

bool CMailHeaderPaneDlg::Create(wxWindow* parent, bool expandable, int* rowsSetting, TextMaker makeText,
                                TextSetter setText) {
  m_pane = CMailHeaderPane(expandable, rowsSetting);
  if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 60), wxTAB_TRAVERSAL | wxBORDER_NONE))
    return false;
  const wxColour back = FromRgb(kHeaderPaneRgb);
  SetBackgroundColour(back);
  // No scroll bars: the pane shows a few lines and grows by its grip or its
  // expand icon, its attachment bar stands in the text's right edge, and a
  // line or two is less than a scroll bar's least height. The wheel still
  // scrolls the lines, and the row icons follow.
  m_pText = makeText ? makeText(this)
                     : new CExEdit(this, kHeaderTextId, kExEditMultiLine | kExEditReadOnly | kExEditNoScroll);
  m_fnSetText = std::move(setText);
  m_pText->SetWindowStyleFlag((m_pText->GetWindowStyleFlag() & ~wxBORDER_MASK) | wxBORDER_NONE);
  m_pText->SetWrapMode(wxSTC_WRAP_NONE);
  m_pText->SetReadOnlyEx(true);
  m_pText->SetOwnerWnd(this);
  m_pText->SetCaretLineVisible(false);
  for (int i = 0; i < kHeaderRowCount; ++i) {
    const CHeaderRowIcon& row = GetHeaderRowIcon(i);
    m_pRowIcons[i] = new wxStaticBitmap(this, row.controlId, GetIconBitmap(row.iconId, kRowIconPx));
  }
  m_metrics.iconWidth = m_metrics.iconHeight = kRowIconPx;
  // Half the small icon's width, and one.
  m_metrics.expandIconSize = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X, this) / 2 + 1;
  // GetMetric gives -1 where the platform has no such value; -1 / 2 + 1 is 1, which becomes 9
  // here, the size a 16-pixel small icon gives too.
  if (m_metrics.expandIconSize < 5) m_metrics.expandIconSize = 9;
  m_pExpand = new wxStaticBitmap(this, kHeaderExpandId,
                                 GetIconBitmap(kHeaderCollapsedIcon, m_metrics.expandIconSize));
  // RecalcLayout leaves this control alone in a pane that cannot expand, so hiding it here is what
  // keeps it hidden.
  m_pExpand->Show(expandable);
  m_pExpand->Bind(wxEVT_LEFT_DOWN, &CMailHeaderPaneDlg::OnExpandClick, this);
  m_pSeparator = new wxWindow(this, kHeaderSeparatorId, wxDefaultPosition, wxSize(10, 1), wxBORDER_NONE);
  m_pSeparator->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW));
  BuildToolBar();

  SetFont(MakePaneFont(), false);
  // The text scrolled (its relayout notice), or the pane is asked to lay
  // itself out: the row icons follow the text's lines.
  Bind(QEVT_EXEDIT_NOTICE, [this](wxCommandEvent& event) {
    if (event.GetId() != kExEditNoticeRelayout) {
      event.Skip();
      return;
    }
    Relayout();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    const UINT command = static_cast<UINT>(event.GetId());
    if (command != kHeaderOpenAttachmentCommand && command != kHeaderSaveAttachmentCommand) {
      event.Skip();
      return;
    }
    if (m_fnAttachment) m_fnAttachment(command, m_nAttachmentParam);
  });
  Bind(wxEVT_LEFT_DOWN, &CMailHeaderPaneDlg::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CMailHeaderPaneDlg::OnMouse, this);
  Bind(wxEVT_MOTION, &CMailHeaderPaneDlg::OnMouse, this);
  Bind(wxEVT_LEAVE_WINDOW, &CMailHeaderPaneDlg::OnMouse, this);
  // wxWidgets requires this handler of a window that captures the mouse. The capture is already
  // gone, so the drag is ended without ReleaseMouse.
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

// Runs again when UpdateLayout asks for a rebuild, so the old tooltip goes first and m_pAttachment
// decides whether the new bar shows. The RecalcLayout that follows in both callers positions the
// bar.
void CMailHeaderPaneDlg::BuildToolBar() {
  m_tip.Destroy();
  m_tip.Create(this);
  for (int i = 0; i < kHeaderRowCount; ++i) m_tip.AddToolText(m_pRowIcons[i], GetHeaderRowIcon(i).tip);
  m_tbAttachment.CreateToolBar(2, this, kTbStyleFlat, 0, false);
  m_tbAttachment.AddIconButton(kHeaderOpenAttachmentIcon, kHeaderOpenAttachmentCommand);
  m_tbAttachment.AddIconButton(kHeaderSaveAttachmentIcon, kHeaderSaveAttachmentCommand);
  m_tbAttachment.SetButtonTip(kHeaderOpenAttachmentCommand, kHeaderOpenAttachmentTip);
  m_tbAttachment.SetButtonTip(kHeaderSaveAttachmentCommand, kHeaderSaveAttachmentTip);
  m_tbAttachment.ApplyButtonSizes();
  if (wxWindow* bar = m_tbAttachment.GetWindow()) {
    bar->SetBackgroundColour(FromRgb(kHeaderPaneRgb));
    m_tip.UpdateToolText(bar, kHeaderOpenAttachmentTip, kHeaderOpenAttachmentCommand);
    m_tip.UpdateToolText(bar, kHeaderSaveAttachmentTip, kHeaderSaveAttachmentCommand);
    bar->Show(m_pAttachment != nullptr);
  }
}

void CMailHeaderPaneDlg::SetFont(const wxFont& font, bool relayout) {
  if (!font.IsOk()) return;
  m_font = font;
  m_pText->SetFontAndMeasure(m_font);
  // The pane's colours, over the styles the font reset.
  m_pText->StyleSetBackground(wxSTC_STYLE_DEFAULT, FromRgb(kHeaderPaneRgb));
  m_pText->StyleSetForeground(wxSTC_STYLE_DEFAULT, *wxBLACK);
  // Copies the default style to the other styles, so the colours must be set before it.
  m_pText->StyleClearAll();
  m_metrics.meiryoOffset = m_font.GetFaceName() == "Meiryo UI" ? 1 : 0;
  MeasureLineHeight();
  if (relayout) RecalcLayout(true);
}

void CMailHeaderPaneDlg::MeasureLineHeight() {
  m_metrics.lineHeight = std::max(m_pText->TextHeight(0), 1);
  // A row's icon fits its line: with a small font the icons shrink rather
  // than run into the next row's.
  const int px = HeaderRowIconPx(m_metrics.lineHeight);
  if (px == m_metrics.iconHeight) return;
  m_metrics.iconWidth = m_metrics.iconHeight = px;
  for (int i = 0; i < kHeaderRowCount; ++i) m_pRowIcons[i]->SetBitmap(GetIconBitmap(GetHeaderRowIcon(i).iconId, px));
}

void CMailHeaderPaneDlg::SetInfoText(const CString& text) {
  CString shown = text;
  // A trailing line end makes no line of its own.
  while (shown.GetLength() > 0 && (shown[shown.GetLength() - 1] == L'\n' || shown[shown.GetLength() - 1] == L'\r'))
    shown = shown.Left(shown.GetLength() - 1);
  if (m_fnSetText)
    m_fnSetText(*m_pText, shown);
  else
    m_pText->SetTextUnrecorded(shown);
  // Back to the top before the first visible line is read, or the icons would be laid out for the
  // old scroll position.
  m_pText->ScrollToLine(0);
  // The edit counts one line even in an empty document, so 0 is set by hand. "A\r\nB\r\n" has lost
  // its last line end by now and counts 2.
  m_pane.SetLineCount(shown.IsEmpty() ? 0 : m_pText->GetLineCount());
  m_pane.SetFirstLine(ReadFirstVisibleLine());
  RecalcLayout(true);
  NotifyParent();
}

void CMailHeaderPaneDlg::Relayout() {
  const int height = GetSize().y;
  RecalcLayout(true);
  if (GetSize().y != height) NotifyParent();
}

void CMailHeaderPaneDlg::ShowAttachmentBar(const void* attachment, bool force) {
  // Only the pointers are compared: attachments that changed behind the same pointer need force.
  if (attachment == m_pAttachment && !force) return;
  m_pAttachment = attachment;
  if (wxWindow* bar = m_tbAttachment.GetWindow()) bar->Show(attachment != nullptr);
  PlaceToolBar();
}

void CMailHeaderPaneDlg::PlaceToolBar() {
  wxWindow* bar = m_tbAttachment.GetWindow();
  if (!m_pAttachment || !bar) return;
  const wxRect text = ToWxRect(m_layout.text);
  const wxSize size = bar->GetSize();
  // GetRight and GetBottom are inclusive, hence the + 1; the - 2 leaves a gap. Text from x 22 to
  // 299 and a bar 50 wide give 248, so the bar ends at 297 and two pixels stay free.
  bar->Move(text.GetRight() + 1 - 2 - size.x, text.GetBottom() + 1 - size.y);
  bar->Raise();
}

void CMailHeaderPaneDlg::SetVisibleRows(int rows, bool save) {
  m_pane.SetVisibleRows(rows, save);
  RecalcLayout(true);
  NotifyParent();
}

void CMailHeaderPaneDlg::UpdateLayout(bool rebuildToolbar) {
  if (rebuildToolbar) BuildToolBar();
  m_tbAttachment.ApplyButtonSizes();
  RecalcLayout(true);
}

// Only the position and width of rect last: RecalcLayout replaces the height by the pane's own, so
// read the size back before placing anything below.
void CMailHeaderPaneDlg::MoveWindow(const wxRect& rect, bool repaint) {
  SetSize(rect);
  RecalcLayout(repaint);
}

int CMailHeaderPaneDlg::ReadFirstVisibleLine() const { return std::max(m_pText->GetFirstVisibleLine(), 0); }

// The first visible line is read anew because the icons follow the text's scroll position.
// m_layout must be stored before PlaceToolBar, which reads it. A new height is applied here, but
// telling the parent is left to the callers.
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
  wxCommandEvent event(QEVT_EXEDIT_NOTICE, kExEditNoticeRelayout);
  event.SetEventObject(this);
  // Sent to the parent's handler, not this panel's, which is bound to the same notice. The call is
  // synchronous, so the parent may have moved the pane when it returns.
  GetParent()->GetEventHandler()->ProcessEvent(event);
}

int CMailHeaderPaneDlg::GetRowCodeAt(int y) const {
  // The top is tested because integer division rounds towards zero: 5 pixels above the text would
  // otherwise count as its first visible line.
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
  // A leave event may still carry a position inside the grip, so its type is tested; during a drag
  // the sizing cursor stays wherever the pointer is.
  const bool sizing =
      m_pane.IsDragging() || (event.GetEventType() != wxEVT_LEAVE_WINDOW && m_pane.IsInGrip(pt.x, pt.y));
  SetCursor(sizing ? wxCursor(wxCURSOR_SIZENS) : wxNullCursor);
}
