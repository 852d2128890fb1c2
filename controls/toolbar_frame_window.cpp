/*
 * Builds a frame from two bars and one view, and funnels every change of size or visibility
 * through RecalcLayout, which measures the bars, asks LayoutToolbarFrame for three rectangles and
 * moves the windows there. The first status pane has two sources, the frame's own text and a
 * button's prompt; m_prompt decides between them and ShowFirstPane paints the result. CreateFrame
 * has to succeed before the frame is used.
 */
#include "controls/toolbar_frame_window.h"

#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"

CToolbarFrame::~CToolbarFrame() {
  // The bar's object goes before the frame's children.
  m_toolBar.DestroyToolBar();
}

bool CToolbarFrame::CreateFrame(wxWindow* parent, const CString& title, const wxSize& size,
                                const std::vector<CString>& panes, long style, const CWindowMetrics* metrics) {
  if (!wxFrame::Create(parent, wxID_ANY, ToWx(title), wxDefaultPosition, size, style)) return false;
  SetFont(GetDialogFont());
  if (metrics) m_toolBar.SetMetrics(metrics);
  if (!m_toolBar.CreateBar(this)) return false;
  m_pStatus = new CTabStatusBarCtrl;
  if (!m_pStatus->Create(wxRect(0, 0, GetClientSize().x, 20), this, metrics)) return false;
  m_pStatus->SetPaneTexts(panes);
  // Seeds the text that EndPrompt falls back to, so the first pane survives a prompt even if
  // SetFrameText was never called.
  if (!panes.empty()) m_prompt.SetFrameText(panes.front());
  m_pStatus->LayoutTabs();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    RecalcLayout();
    e.Skip();
  });
  // The size handler was bound only just now, so the first placement has to be made by hand.
  RecalcLayout();
  return true;
}

void CToolbarFrame::SetView(wxWindow* view) {
  m_pView = view;
  RecalcLayout();
}

void CToolbarFrame::ShowToolBar(bool show) {
  m_bToolBarShown = show;
  if (wxWindow* bar = m_toolBar.GetWindow()) bar->Show(show);
  RecalcLayout();
}

void CToolbarFrame::ShowTabStatusBar(bool show) {
  m_bStatusShown = show;
  if (m_pStatus) m_pStatus->Show(show);
  RecalcLayout();
}

void CToolbarFrame::SetFrameText(const CString& text) {
  m_prompt.SetFrameText(text);
  ShowFirstPane();
}

void CToolbarFrame::RecalcLayout() {
  CToolbarFrameBars bars;
  wxWindow* bar = m_toolBar.GetWindow();
  bars.toolbarHeight = bar ? bar->GetSize().y : 0;
  bars.toolbarShown = bar && m_bToolBarShown;
  bars.statusHeight = m_pStatus ? m_pStatus->GetSize().y : 0;
  bars.statusShown = m_pStatus && m_bStatusShown;
  const wxSize client = GetClientSize();
  m_layout = LayoutToolbarFrame(bars, client.x, client.y);
  auto place = [](wxWindow* w, const PlacementRect& r) {
    if (w) w->SetSize(r.left, r.top, r.Width(), r.Height());
  };
  // A hidden bar is not resized, so it keeps the height it needs when it is shown again.
  if (bars.toolbarShown) place(bar, m_layout.toolbar);
  if (bars.statusShown) place(m_pStatus, m_layout.status);
  place(m_pView, m_layout.view);
}

void CToolbarFrame::DoGiveHelp(const wxString& text, bool show) {
  // An empty help text counts as leaving the button, even with show set.
  if (show && !text.empty())
    m_prompt.ShowPrompt(FromWx(text));
  else
    m_prompt.EndPrompt();
  ShowFirstPane();
}

void CToolbarFrame::ShowFirstPane() {
  if (!m_pStatus || m_pStatus->Layout().GetPaneCount() == 0) return;
  m_pStatus->SetPaneText(m_prompt.Text(), 0);
  if (m_pStatus->NeedsRelayout()) m_pStatus->RecalcPaneWidths();
  m_pStatus->Refresh();
}
