// The rules of the tabbed status bar (CTabStatusBarCtrl,
// controls/tab_status_bar_window.h): how its icon tabs grow with the
// toolbar scale, and where its panes sit right of the tabs: each pane as
// wide as the wider of its text and its sample, the panes packed at the
// right end before the size grip, pane 0 taking what is left. No toolkit
// here. GUI thread.
#pragma once

#include <functional>

#include "app/window_metrics.h"
#include "controls/ex_toolbar_ctrl.h"
#include "platform/cstring.h"

// A bar holds at most this many panes; more are dropped.
constexpr int kMaxStatusPanes = 10;

// Tool ids of the bar's tooltips.
constexpr int kTabTipBase = 400;
constexpr int kPaneTipBase = 200;

struct CTabScale {
  double factor = 1.0;      // (scale / 100 - 1) x 0.7 + 1
  CMetricSize itemSize;     // the tab's icon grown by the factor, plus pad in width
  CMetricSize padding;      // (pad, 0)
};
// The tabs at the toolbar scale (percent) for the tab icon size.
CTabScale CalcTabScale(CMetricSize tabIcon, int toolbarScale);

class CTabStatusBarLayout {
 public:
  // The panes' texts, each also its sample (a pane is never narrower than
  // its sample). Beyond kMaxStatusPanes: dropped.
  void SetPaneTexts(const std::vector<CString>& texts);
  // True when the pane exists; a text of another length than before asks
  // for RecalcPaneWidths (NeedsRelayout).
  bool SetPaneText(int pane, const CString& text);
  void SetPaneTips(const std::vector<CString>& tips);
  void SetMargins(int cx, int cy) {
    m_cxMargin = cx;
    m_cyMargin = cy;
  }
  void SetTabsWidth(int cx) { m_cxTabs = cx; }

  // measure: the text's width in the bar's font. spacing: the room
  // between panes; gripWidth: the room kept for the size grip at the
  // right end.
  void RecalcPaneWidths(const std::function<int(const CString&)>& measure, int spacing, int gripWidth,
                        int clientWidth);

  bool NeedsRelayout() const { return m_bRelayout; }
  int GetPaneCount() const { return m_nPanes; }
  int GetTabsWidth() const { return m_cxTabs; }
  int GetMarginX() const { return m_cxMargin; }
  int GetMarginY() const { return m_cyMargin; }
  const CString& GetPaneText(int pane) const { return m_astrPaneText[Clamp(pane)]; }
  const CString& GetPaneTip(int pane) const { return m_astrPaneTip[Clamp(pane)]; }
  int GetPaneWidth(int pane) const { return m_anPaneWidth[Clamp(pane)]; }
  int GetPaneRight(int pane) const { return m_anPaneRight[Clamp(pane)]; }
  // From the previous pane's right edge (0 for pane 0) to its own.
  PlacementRect GetPaneRect(int pane, int height) const;
  // The pane under x, -1 when none.
  int HitTestPane(int x) const;

 private:
  static int Clamp(int pane) { return pane < 0 ? 0 : (pane >= kMaxStatusPanes ? kMaxStatusPanes - 1 : pane); }

  int m_nPanes = 0;
  int m_cxTabs = 0;
  bool m_bRelayout = false;
  int m_cxMargin = 16, m_cyMargin = 16;
  int m_anPaneWidth[kMaxStatusPanes] = {};
  int m_anPaneRight[kMaxStatusPanes] = {};
  CString m_astrPaneText[kMaxStatusPanes];
  CString m_astrPaneSample[kMaxStatusPanes];
  CString m_astrPaneTip[kMaxStatusPanes];
};
