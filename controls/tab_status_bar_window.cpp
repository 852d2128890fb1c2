/*
 * Shows the tab row, the panes and the size grip as one control, with m_layout holding the pane
 * texts and edges that painting, tooltips and partial repaints all read. Create must succeed
 * first, since it makes the tab control and the tooltip window the other methods use. Tabs are
 * then added and LayoutTabs passes their width to m_layout before the pane widths are computed.
 * RecalcPaneWidths is the point where edges, pane tools and the picture are brought into line
 * again.
 */
#include "controls/tab_status_bar_window.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "controls/ex_tab_ctrl_window.h"
#include "controls/wx_text.h"

namespace {

// The room between panes.
constexpr int kPaneSpacing = 2;
constexpr int kTextPad = 4;

}  // namespace

// Looked up on each call instead of being kept, so a later ScaleTabs works with the metrics in
// force at that time.
const CWindowMetrics& CTabStatusBarCtrl::Metrics() const {
  return m_pMetrics ? *m_pMetrics : CurrentWindowMetrics();
}

bool CTabStatusBarCtrl::Create(const wxRect& rect, wxWindow* parent, const CWindowMetrics* metrics) {
  m_pMetrics = metrics;
  if (!wxControl::Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE)) return false;
  // wxAutoBufferedPaintDC needs this style, and OnPaint clears the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  const CWindowMetrics& m = Metrics();
  m_layout.SetMargins(m.m_sizeIcon[0].cx, m.m_sizeIcon[0].cy);
  m_layout.SetTabsWidth(0);
  m_tip.Create(this);
  m_pTab = new CExTabCtrl;
  // A provisional size; LayoutTabs gives the row its real one once there are tabs.
  m_pTab->Create(this, wxRect(0, 0, 100, 100));
  m_pTab->CreateImageList(m.m_sizeStatusTab.cx, m.m_sizeStatusTab.cy, 2);
  ScaleTabs(false);
  Bind(wxEVT_PAINT, &CTabStatusBarCtrl::OnPaint, this);
  Bind(wxEVT_SIZE, &CTabStatusBarCtrl::OnSize, this);
  Bind(wxEVT_MOTION, &CTabStatusBarCtrl::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    if (GripArea().Contains(e.GetPosition())) m_grip.Begin(this, ClientToScreen(e.GetPosition()));
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { m_grip.End(this); });
  // Capture can be taken away in mid-drag, and then no button release arrives here to end it.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_grip.End(this); });
  m_pTab->Bind(kEvtExTabSelChange, &CTabStatusBarCtrl::OnTabChange, this);
  return true;
}

void CTabStatusBarCtrl::AddTab(int tab, UINT iconId, const CString& tip) {
  const CMetricSize s = Metrics().m_sizeStatusTab;
  m_pTab->AddTabIconHandle(tab, CExTabCtrl::MakeTabIcon(iconId, s.cx, s.cy), 0.6, false);
  m_pTab->InsertTabNoText(tab);
  // Tips are stored in call order, but LayoutTabs looks them up by tab index, so tabs must be
  // added as 0, 1, 2 and so on.
  m_arrTabTips.push_back(tip);
}

void CTabStatusBarCtrl::ScaleTabs(bool relayout) {
  const CWindowMetrics& m = Metrics();
  const CTabScale s = CalcTabScale(m.m_sizeStatusTab, m.m_nToolbarScale);
  m_pTab->SetItemSize(s.itemSize);
  m_pTab->SetPadding(s.padding);
  if (relayout) LayoutTabs();
}

// For example, two tabs 37 wide and 28 high give a row of 74 x 29 at x = 2, a tabs width of 76 for
// the panes and a bar 31 high.
void CTabStatusBarCtrl::LayoutTabs() {
  const int n = m_pTab->GetItemCount();
  int width = 0;
  for (int i = 0; i < n; ++i) width += m_pTab->GetItemRect(i).width;
  const int height = (n > 0 ? m_pTab->GetItemRect(0).height : 0) + 1;
  // Our row never wraps, so the loop that widens a wrapping row is not
  // needed: the row is as wide as its tabs.
  m_pTab->SetSize(2, 0, std::max(width, 1), height);
  m_layout.SetTabsWidth(2 + width);
  const wxPoint at = GetPosition();
  SetSize(at.x, at.y, GetSize().x, height + 2);
  for (int i = 0; i < n && i < static_cast<int>(m_arrTabTips.size()); ++i) {
    const wxRect r = m_pTab->GetItemRect(i);
    const PlacementRect rect{r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1};
    // Removing the old tool first lets a repeated layout replace the tip's area instead of adding
    // the same id again.
    m_tip.DelTool(m_pTab, kTabTipBase + i);
    m_tip.AddToolText(m_pTab, m_arrTabTips[static_cast<size_t>(i)], &rect, kTabTipBase + i, TTF_CENTERTIP);
  }
  // Called explicitly because the tabs' width may have changed while the bar's own size did not,
  // and then no size event would do it.
  RecalcPaneWidths();
}

void CTabStatusBarCtrl::SetPaneTexts(const std::vector<CString>& texts) {
  m_layout.SetPaneTexts(texts);
  // Flags set earlier through SetPaneText are lost here: every pane goes back to having no frame.
  for (UINT& f : m_anFlags) f = kSbtNoBorders;
  RecalcPaneWidths();
}

void CTabStatusBarCtrl::SetPaneText(const CString& text, int pane, UINT flags) {
  // The layout's range check also guards the m_anFlags index below. The widths are not computed
  // again here; the pane is repainted within its old edges.
  if (!m_layout.SetPaneText(pane, text)) return;
  m_anFlags[pane] = flags;
  RefreshRect(GetPaneRect(pane), false);
}

// Stores the texts only; the tools are registered again with them by SetPaneTip or the next
// RecalcPaneWidths.
void CTabStatusBarCtrl::SetPaneTips(const std::vector<CString>& tips) { m_layout.SetPaneTips(tips); }

void CTabStatusBarCtrl::SetPaneTip(int pane, bool show) {
  if (pane < 0 || pane >= kMaxStatusPanes) return;
  m_abTipShown[pane] = show;
  m_tip.DelTool(this, kPaneTipBase + pane);
  if (show) {
    const wxRect r = GetPaneRect(pane);
    const PlacementRect rect{r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1};
    m_tip.AddToolText(this, m_layout.GetPaneTip(pane), &rect, kPaneTipBase + pane);
  }
}

// A tool keeps the rectangle it was registered with, so each shown tip is registered anew after
// the panes move.
void CTabStatusBarCtrl::UpdatePaneTools() {
  for (int i = 0; i < kMaxStatusPanes; ++i)
    if (m_abTipShown[i]) SetPaneTip(i, true);
}

void CTabStatusBarCtrl::SetPaneIcon(int pane, const wxBitmap& icon) {
  if (pane < 0 || pane >= kMaxStatusPanes) return;
  m_aIcons[pane] = icon;
  RefreshRect(GetPaneRect(pane), false);
}

void CTabStatusBarCtrl::RecalcPaneWidths() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  // The scroll bar's width serves as the grip's room, with 16 where the platform reports no such
  // metric.
  const int grip = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  m_layout.RecalcPaneWidths([&dc](const CString& s) { return s.IsEmpty() ? 0 : dc.GetTextExtent(ToWx(s)).x; },
                            kPaneSpacing, grip > 0 ? grip : 16, GetClientSize().x);
  UpdatePaneTools();
  Refresh(false);
}

wxRect CTabStatusBarCtrl::GetPaneRect(int pane) const {
  const PlacementRect r = m_layout.GetPaneRect(pane, GetClientSize().y);
  return wxRect(r.left, r.top, r.Width(), r.Height());
}

// A square in the bottom right corner, at most 16 wide and never higher than the bar.
wxRect CTabStatusBarCtrl::GripArea() const {
  const wxSize c = GetClientSize();
  const int side = std::min(c.y, 16);
  return wxRect(c.x - side, c.y - side, side, side);
}

void CTabStatusBarCtrl::OnSize(wxSizeEvent& e) {
  RecalcPaneWidths();
  e.Skip();
}

void CTabStatusBarCtrl::OnMotion(wxMouseEvent& e) {
  if (m_grip.IsDragging()) {
    // Screen coordinates stay comparable while the window, and the bar with it, changes under the
    // pointer.
    m_grip.Move(ClientToScreen(e.GetPosition()));
    return;
  }
  SetCursor(GripArea().Contains(e.GetPosition()) ? wxCursor(wxCURSOR_SIZENWSE) : wxNullCursor);
  e.Skip();
}

void CTabStatusBarCtrl::OnTabChange(wxCommandEvent& e) {
  if (wxWindow* parent = GetParent()) {
    auto* ev = new wxCommandEvent(wxEVT_MENU, kTabSelChangeCommand);
    ev->SetEventObject(this);
    ev->SetInt(e.GetInt());
    // Queued, so the parent's handler runs from the event loop after the tab control has finished
    // its own work. wxQueueEvent takes ownership of the event.
    wxQueueEvent(parent->GetEventHandler(), ev);
  }
}

void CTabStatusBarCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  const wxSize client = GetClientSize();
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
  dc.SetPen(wxPen(shadow));
  dc.DrawLine(0, 0, client.x, 0);
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  for (int i = 0; i < m_layout.GetPaneCount(); ++i) {
    wxRect r = GetPaneRect(i);
    if (i == 0) {
      // Pane 0 begins under the tabs: its text starts after them.
      r.width -= m_layout.GetTabsWidth();
      r.x = m_layout.GetTabsWidth();
    }
    // In a narrow window the panes shift left under the tabs, and pane 0 can have no room left.
    if (r.width <= 0) continue;
    if (!(m_anFlags[i] & kSbtNoBorders)) {
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(r.x, r.y + 2, r.width - kPaneSpacing, r.height - 3);
    } else if (i > 0) {
      dc.DrawLine(r.x, r.y + 4, r.x, r.GetBottom() - 2);
    }
    // Lives for one pass of the loop, so a long text or an icon is cut at its own pane's edge and
    // the next pane starts unclipped.
    wxDCClipper clip(dc, r);
    int x = r.x + kTextPad;
    if (m_aIcons[i].IsOk()) {
      dc.DrawBitmap(m_aIcons[i], x, r.y + (r.height - m_aIcons[i].GetHeight()) / 2, true);
      x += m_aIcons[i].GetWidth() + 2;
    }
    const wxString text = ToWx(m_layout.GetPaneText(i));
    if (!text.empty()) dc.DrawText(text, x, r.y + (r.height - dc.GetTextExtent(text).y) / 2);
  }
  // Drawn last, after the panes' clipping has ended, so that it lies on top.
  DrawSizeGrip(dc, GripArea());
}
