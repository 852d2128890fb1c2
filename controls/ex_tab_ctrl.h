// The rules of the icon tab row (CExTabCtrl, controls/ex_tab_ctrl_window.h):
// two images per tab, the full one (2 x tab) while it is selected and the
// faded one (2 x tab + 1) while not, the selection as the user changes it,
// and where each tab sits. No toolkit here. GUI thread.
#pragma once

#include <vector>

#include "app/window_metrics.h"
#include "controls/ex_toolbar_ctrl.h"

class CExTabRow {
 public:
  static int FullImage(int tab) { return 2 * tab; }
  static int FadedImage(int tab) { return 2 * tab + 1; }

  // A new tab shows its faded image; tabs after it move up by one.
  void InsertTab(int index);
  void DeleteAll();
  int GetCount() const { return static_cast<int>(m_images.size()); }
  // The image index tab shows now.
  int GetImage(int tab) const;
  int GetCurSel() const { return m_nSel; }

  // Selects a tab from the program: it shows its full image, and the tab
  // selected before goes back to its faded one.
  void SelectTab(int index);
  // The user picked a tab: true when the selection changed (the owner is
  // told then); the old tab fades and the new one shows in full.
  bool UserSelect(int index);

  // The tabs' item size and their padding (the room beside the icon).
  void SetItemSize(CMetricSize size) { m_sizeItem = size; }
  CMetricSize GetItemSize() const { return m_sizeItem; }
  void SetPadding(CMetricSize padding) { m_padding = padding; }
  CMetricSize GetPadding() const { return m_padding; }
  // Each tab's rectangle in the row, from its left edge.
  std::vector<PlacementRect> Layout() const;
  // The tab under the point, -1 when none.
  int HitTest(int x, int y) const;
  // The room the row needs: the sum of (tab width + 2) + 2, the tab height + 2.
  CMetricSize GetTabsExtent() const;
  // A tab's height: the item height with room for its frame.
  int GetTabHeight() const { return m_sizeItem.cy + kTabFrame; }

  static constexpr int kTabFrame = 2;

 private:
  std::vector<int> m_images;
  int m_nSel = -1;
  int m_nLastSel = -1;
  CMetricSize m_sizeItem{36, 20};
  CMetricSize m_padding{6, 0};
};
