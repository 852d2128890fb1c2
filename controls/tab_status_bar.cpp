/*
 * Computes the tab sizes and pane edges of the status bar without drawing anything. Text changes
 * only raise m_bRelayout; the edges that GetPaneRect and HitTestPane read stay as they were until
 * RecalcPaneWidths runs, which needs the tabs' width and the margins set before.
 */
#include "controls/tab_status_bar.h"

#include <algorithm>

namespace {

// Rounds halves up; meant for values from zero up, since the cast truncates toward zero.
int Rounded(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

CTabScale CalcTabScale(CMetricSize tabIcon, int toolbarScale) {
  CTabScale s;
  // Tabs grow by only 70% of the toolbar's growth. For example, a 16 x 16 icon at 200 percent
  // gives factor 1.7 and pad 10.2, so an item of 37 x 27.
  s.factor = (toolbarScale / 100.0 - 1.0) * 0.7 + 1.0;
  const double pad = s.factor * 6.0;
  s.itemSize = {Rounded(tabIcon.cx * s.factor + pad), Rounded(tabIcon.cy * s.factor)};
  s.padding = {Rounded(pad), 0};
  return s;
}

void CTabStatusBarLayout::SetPaneTexts(const std::vector<CString>& texts) {
  m_nPanes = std::min(static_cast<int>(texts.size()), kMaxStatusPanes);
  for (int i = 0; i < m_nPanes; ++i) {
    m_astrPaneText[i] = texts[static_cast<size_t>(i)];
    m_astrPaneSample[i] = texts[static_cast<size_t>(i)];
  }
  m_bRelayout = true;
}

bool CTabStatusBarLayout::SetPaneText(int pane, const CString& text) {
  if (pane < 0 || pane >= m_nPanes) return false;
  // Kept until the widths are computed again: a later pane of the same
  // batch whose length stayed must not clear an earlier pane's request.
  if (text.GetLength() != m_astrPaneText[pane].GetLength()) m_bRelayout = true;
  m_astrPaneText[pane] = text;
  return true;
}

void CTabStatusBarLayout::SetPaneTips(const std::vector<CString>& tips) {
  const int n = std::min(static_cast<int>(tips.size()), kMaxStatusPanes);
  for (int i = 0; i < n; ++i) m_astrPaneTip[i] = tips[static_cast<size_t>(i)];
}

void CTabStatusBarLayout::RecalcPaneWidths(const std::function<int(const CString&)>& measure, int spacing,
                                           int gripWidth, int clientWidth) {
  const int h = measure(CString(L"H"));
  int total = gripWidth;
  for (int i = 0; i < m_nPanes; ++i) {
    m_anPaneWidth[i] = std::max(measure(m_astrPaneText[i]), measure(m_astrPaneSample[i])) + h + m_cxMargin + spacing;
    total += m_anPaneWidth[i];
  }
  // For example, client 300, tabs 60, grip 16 and panes of 50 and 70 give shift 104: the right
  // edges 110 and 180 become 214 and 284, just before the grip.
  const int shift = clientWidth - m_cxTabs - total;
  // Packed from the tabs on, then moved as a whole to the right end: pane
  // 0 stretches over what is left.
  for (int i = 0; i < m_nPanes; ++i) m_anPaneRight[i] = (i == 0 ? m_cxTabs : m_anPaneRight[i - 1]) + m_anPaneWidth[i];
  for (int i = 0; i < m_nPanes; ++i) m_anPaneRight[i] += shift;
  m_bRelayout = false;
}

PlacementRect CTabStatusBarLayout::GetPaneRect(int pane, int height) const {
  if (pane < 0 || pane >= m_nPanes) return {};
  return {pane == 0 ? 0 : m_anPaneRight[pane - 1], 0, m_anPaneRight[pane], height};
}

// Left edges are inclusive and right edges exclusive; pane 0 also covers the tabs, and the grip's
// room gives -1.
int CTabStatusBarLayout::HitTestPane(int x) const {
  for (int i = 0; i < m_nPanes; ++i) {
    const int left = i == 0 ? 0 : m_anPaneRight[i - 1];
    if (x >= left && x < m_anPaneRight[i]) return i;
  }
  return -1;
}
