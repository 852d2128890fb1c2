// The tabbed status bar's rules: how its tabs grow with the toolbar scale,
// which image each tab shows as the selection moves, where its panes sit,
// and the lone size grip's square.
#include "controls/tab_status_bar.h"

#include <gtest/gtest.h>

#include "controls/ex_size_grip_ctrl.h"
#include "controls/ex_tab_ctrl.h"

namespace {

TEST(TabStatusBar, TabsGrowBySevenTenthsOfTheScale) {
  const struct {
    int scale;
    double factor;
    CMetricSize item;
    int pad;
  } rows[] = {
      // The icon plus 6 pixels in width at 100 %.
      {100, 1.0, {36, 20}, 6},
      // 130 %: 1.21 on each side, 30 x 1.21 + 7.26 = 43.56.
      {130, 1.21, {44, 24}, 7},
      {150, 1.35, {49, 27}, 8},
      {200, 1.7, {61, 34}, 10},
  };
  for (const auto& r : rows) {
    const CTabScale s = CalcTabScale({30, 20}, r.scale);
    EXPECT_NEAR(s.factor, r.factor, 1e-9) << r.scale;
    EXPECT_EQ(s.itemSize, r.item) << r.scale;
    EXPECT_EQ(s.padding, (CMetricSize{r.pad, 0})) << r.scale;
  }
}

TEST(TabStatusBar, OnlyTheSelectedTabShowsItsFullImage) {
  CExTabRow row;
  row.InsertTab(0);
  row.InsertTab(1);
  EXPECT_EQ(row.GetImage(0), 1);
  EXPECT_EQ(row.GetImage(1), 3);
  row.SelectTab(0);
  EXPECT_EQ(row.GetImage(0), 0);
  // The user picks the second tab: the first fades, the owner is told.
  EXPECT_TRUE(row.UserSelect(1));
  EXPECT_EQ(row.GetCurSel(), 1);
  EXPECT_EQ(row.GetImage(0), 1);
  EXPECT_EQ(row.GetImage(1), 2);
  EXPECT_FALSE(row.UserSelect(1));  // the tab already shown
  EXPECT_FALSE(row.UserSelect(5));
  // Selecting from the program fades the tab shown before as well.
  row.SelectTab(0);
  EXPECT_EQ(row.GetImage(0), 0);
  EXPECT_EQ(row.GetImage(1), 3);

  row.SetItemSize({44, 24});
  EXPECT_EQ(row.GetTabsExtent(), (CMetricSize{2 * (44 + 2) + 2, 24 + CExTabRow::kTabFrame + 2}));
  EXPECT_EQ(row.HitTest(50, 3), 1);
  EXPECT_EQ(row.HitTest(88, 3), -1);
}

// 7 pixels a character, tabs 80 wide, margin 16, spacing 2, grip 17, in
// a bar 600 wide.
TEST(TabStatusBar, PanesSitAtTheRightEndAndNeverShrinkBelowTheirSamples) {
  const auto measure = [](const CString& s) { return 7 * s.GetLength(); };
  CTabStatusBarLayout bar;
  bar.SetMargins(16, 16);
  bar.SetTabsWidth(80);
  bar.SetPaneTexts({L"", L"ABC", L"12345"});
  bar.RecalcPaneWidths(measure, 2, 17, 600);
  // Each pane: the text + "H" + margin + spacing: 25, 46, 60.
  EXPECT_EQ(bar.GetPaneWidth(1), 46);
  EXPECT_EQ(bar.GetPaneRight(0), 477);
  EXPECT_EQ(bar.GetPaneRight(1), 523);
  EXPECT_EQ(bar.GetPaneRight(2), 600 - 17);
  EXPECT_EQ(bar.GetPaneRect(0, 20), (PlacementRect{0, 0, 477, 20}));
  EXPECT_EQ(bar.HitTestPane(500), 1);
  EXPECT_EQ(bar.HitTestPane(590), -1);  // the grip

  // A longer text widens its pane, pane 0 gives the room.
  EXPECT_TRUE(bar.SetPaneText(1, L"ABCDEFGH"));
  EXPECT_TRUE(bar.NeedsRelayout());
  bar.RecalcPaneWidths(measure, 2, 17, 600);
  EXPECT_FALSE(bar.NeedsRelayout());
  EXPECT_EQ(bar.GetPaneRight(0), 442);
  EXPECT_EQ(bar.GetPaneRight(1), 523);
  // A shorter one falls back to the sample's width, not below.
  bar.SetPaneText(1, L"A");
  bar.RecalcPaneWidths(measure, 2, 17, 600);
  EXPECT_EQ(bar.GetPaneWidth(1), 46);

  // A batch: the request of a pane that changed length stays when a later
  // pane's length did not.
  bar.SetPaneText(1, L"ABCD");
  bar.SetPaneText(2, L"54321");
  EXPECT_TRUE(bar.NeedsRelayout());
  bar.RecalcPaneWidths(measure, 2, 17, 600);
  bar.SetPaneText(2, L"00000");
  EXPECT_FALSE(bar.NeedsRelayout());
  EXPECT_FALSE(bar.SetPaneText(3, L"x"));

  // No more than ten panes.
  bar.SetPaneTexts(std::vector<CString>(12, CString(L"x")));
  EXPECT_EQ(bar.GetPaneCount(), kMaxStatusPanes);
}

TEST(ExSizeGripCtrl, NinePixelsAt96DpiInTheBottomRightCorner) {
  EXPECT_EQ(GripSide(96), 9);
  EXPECT_EQ(GripSide(120), 11);
  EXPECT_EQ(GripSide(144), 13);
  EXPECT_EQ(GripSide(0), 9);
  EXPECT_EQ(GripRect({300, 200}, 9), (PlacementRect{291, 191, 300, 200}));
  EXPECT_EQ(GripRect({420, 260}, 9), (PlacementRect{411, 251, 420, 260}));
  EXPECT_EQ(DragToSize({300, 200}, 40, -500, {100, 80}), (CMetricSize{340, 80}));
}

}  // namespace
