/*
 * Builds the pane's header and text view and keeps them placed as the size, the mail information
 * or the header's height changes. Those paths meet in RecalcLayout, which measures the header,
 * asks LayoutInfoPane for the rectangles and applies them. Setters called with relayout false
 * leave the placement as it was, so several changes can share one later layout.
 */
#include "controls/info_pane_window.h"

#include "controls/ex_edit_window.h"

namespace {

wxColour FromRgb(DWORD rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

bool CInfoPaneDlg::Create(wxWindow* parent, int* rowsSetting) {
  if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 200), wxTAB_TRAVERSAL | wxBORDER_NONE))
    return false;
  SetFont(MakePaneFont());
  m_header.Create(this, true, rowsSetting);
  m_header.Hide();
  m_pView = new CExEdit(this, kInfoPaneViewId, kExEditMultiLine | kExEditReadOnly);
  m_pView->SetWrapMode(wxSTC_WRAP_NONE);
  m_pView->SetReadOnlyEx(true);
  m_pView->SetFontAndMeasure(MakePaneFont());
  m_pView->StyleSetBackground(wxSTC_STYLE_DEFAULT, FromRgb(kInfoPaneViewRgb));
  m_pView->StyleSetForeground(wxSTC_STYLE_DEFAULT, *wxBLACK);
  // StyleClearAll copies the default style to the other styles, so the font and both colours have
  // to be set before it.
  m_pView->StyleClearAll();
  m_pView->SetMarginLeft(4);
  m_pView->SetMarginRight(4);
  // The header pane's height changed, or the view scrolled.
  Bind(QEVT_EXEDIT_NOTICE, [this](wxCommandEvent& event) {
    // Other notices are skipped on, so that handlers further up can still receive them.
    if (event.GetId() != kExEditNoticeRelayout) {
      event.Skip();
      return;
    }
    RecalcLayout(true);
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    RecalcLayout(false);
  });
  // Escape in the pane is the window's around it (it closes or leaves
  // the list): handed on, never taken here.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE || !GetParent()) {
      event.Skip();
      return;
    }
    // The queue takes ownership of the event and deletes it, hence a heap copy. It is handled
    // after this handler has returned.
    auto* forwarded = new wxKeyEvent(event);
    forwarded->SetEventObject(GetParent());
    wxQueueEvent(GetParent()->GetEventHandler(), forwarded);
  });
  RecalcLayout(false);
  return true;
}

void CInfoPaneDlg::SetMailInfo(const void* info, bool relayout) {
  // The pointer is only compared with null here, never read through; the texts come through
  // SetHeaderText and SetEditText.
  m_pMailInfo = info;
  if (relayout) RecalcLayout(true);
}

void CInfoPaneDlg::SetHeaderText(const CString& text, bool relayout) {
  m_header.SetInfoText(text);
  if (relayout) RecalcLayout(true);
}

void CInfoPaneDlg::SetHeaderFont(const wxFont& font, bool relayout, bool repaint) {
  m_header.SetFont(font, relayout);
  if (relayout) RecalcLayout(repaint);
  else if (repaint) Refresh();
}

// Needs Create to have run, as that makes the view.
void CInfoPaneDlg::SetEditText(const CString& text) { m_pView->SetTextUnrecorded(text); }

void CInfoPaneDlg::SetEditFont(const wxFont& font, bool repaint) {
  // An invalid font leaves the view's current one in place.
  if (font.IsOk()) {
    m_pView->SetFontAndMeasure(font);
    m_pView->StyleSetBackground(wxSTC_STYLE_DEFAULT, FromRgb(kInfoPaneViewRgb));
    m_pView->StyleSetForeground(wxSTC_STYLE_DEFAULT, *wxBLACK);
    m_pView->StyleClearAll();
  }
  if (repaint) m_pView->Refresh();
}

void CInfoPaneDlg::MoveWindow(const wxRect& rect, bool relayout, bool repaint) {
  SetSize(rect);
  if (relayout) RecalcLayout(repaint);
}

void CInfoPaneDlg::RecalcLayout(bool repaint) {
  // Before Create has made the view there is nothing to lay out.
  if (!m_pView) return;
  const wxSize client = GetClientSize();
  const PlacementRect frame{0, 0, client.x, client.y};
  int headerHeight = 0;
  if (m_pMailInfo) {
    // The header gets the pane's width first and its height is read back afterwards, so a height
    // that changes with the move is the one the layout uses.
    m_header.MoveWindow(wxRect(0, 0, client.x, m_header.GetSize().y), false);
    headerHeight = m_header.GetSize().y;
  }
  const CInfoPaneLayout layout = LayoutInfoPane(frame, m_pMailInfo != nullptr, headerHeight);
  if (layout.headerShown && !m_header.IsShown()) m_header.Show();
  if (!layout.headerShown && m_header.IsShown()) m_header.Hide();
  m_nViewTarget = layout.viewTarget;
  m_pView->SetSize(layout.view.left, layout.view.top, layout.view.Width(), layout.view.Height());
  if (repaint) Refresh();
}
