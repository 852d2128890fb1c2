// CTabStatusBarCtrl: a status bar whose left end holds a row of icon tabs
// (CExTabCtrl) and whose panes to the right show texts with optional
// icons and tooltips, with a size grip at the right end (rules:
// controls/tab_status_bar.h). The owner places it at the bottom of its
// client area and calls RecalcPaneWidths after a batch of SetPaneText
// when NeedsRelayout(); it follows its own width by itself.
//
// A tab the user picks is posted to the parent as wxEVT_MENU with id
// kTabSelChangeCommand and the new tab as the event's int. The parent
// destroys the bar. GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include <vector>

#include "controls/ex_size_grip_ctrl_window.h"
#include "controls/ex_tooltip_window.h"
#include "controls/tab_status_bar.h"

class CExTabCtrl;

// The command the bar's parent gets when the tab changed (the tab
// control's selection-change code).
constexpr int kTabSelChangeCommand = -551;
// SetPaneText flag: the pane is drawn without its frame.
constexpr UINT kSbtNoBorders = 0x0100;

class CTabStatusBarCtrl : public wxControl {
 public:
  CTabStatusBarCtrl() = default;
  // metrics: the sizes to draw with; null: CurrentWindowMetrics(). Not
  // owned; it must outlive the bar.
  bool Create(const wxRect& rect, wxWindow* parent, const CWindowMetrics* metrics = nullptr);
  bool AcceptsFocus() const override { return false; }

  // The tab's icon (full and faded to 0.6, not grey) and its tooltip.
  void AddTab(int tab, UINT iconId, const CString& tip);
  // Sizes the tabs for the toolbar scale; with relayout, LayoutTabs too.
  void ScaleTabs(bool relayout);
  // The tab row at the left end, the bar as high as it, the tabs' tips.
  void LayoutTabs();
  CExTabCtrl* GetTabCtrl() const { return m_pTab; }

  void SetPaneTexts(const std::vector<CString>& texts);
  void SetPaneText(const CString& text, int pane, UINT flags = kSbtNoBorders);
  void SetPaneTips(const std::vector<CString>& tips);
  // Shows the pane's tip (or no tip without show).
  void SetPaneTip(int pane, bool show);
  void SetPaneIcon(int pane, const wxBitmap& icon);
  void SetMargins(int cx, int cy) { m_layout.SetMargins(cx, cy); }
  void RecalcPaneWidths();
  bool NeedsRelayout() const { return m_layout.NeedsRelayout(); }
  const CTabStatusBarLayout& Layout() const { return m_layout; }
  const CExToolTipCtrl& GetTips() const { return m_tip; }
  // In the bar's client coordinates.
  wxRect GetPaneRect(int pane) const;

 private:
  const CWindowMetrics& Metrics() const;
  void OnPaint(wxPaintEvent&);
  void OnSize(wxSizeEvent&);
  void OnMotion(wxMouseEvent&);
  void OnTabChange(wxCommandEvent&);
  wxRect GripArea() const;

  void UpdatePaneTools();

  const CWindowMetrics* m_pMetrics = nullptr;
  CExTabCtrl* m_pTab = nullptr;
  // The tabs' tips (ids kTabTipBase + tab) and the panes' (kPaneTipBase +
  // pane).
  CExToolTipCtrl m_tip;
  CTabStatusBarLayout m_layout;
  std::vector<CString> m_arrTabTips;
  bool m_abTipShown[kMaxStatusPanes] = {};
  UINT m_anFlags[kMaxStatusPanes] = {};
  wxBitmap m_aIcons[kMaxStatusPanes];
  CGripDrag m_grip;
};
