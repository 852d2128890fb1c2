// The drop-down tool palette: its rows, where it hangs, and what a choice
// does to the main button.
#include "controls/drop_down_tool_bar_ctrl.h"

#include <gtest/gtest.h>

namespace {

std::vector<CPaletteButton> Buttons(int count) {
  std::vector<CPaletteButton> b;
  for (int i = 0; i < count; ++i)
    b.push_back({static_cast<UINT>(300 + i), static_cast<UINT>(1000 + i), static_cast<UINT>(2000 + i)});
  return b;
}

TEST(DropDownToolBar, ThePaletteArrangesItsButtonsInRows) {
  const struct {
    int buttons;  // the main button included
    int rows;
    int columns, gotRows;
  } rows[] = {
      {7, 2, 3, 2},   // six in two rows of three
      {8, 2, 4, 2},   // seven: the second row one short
      {5, 3, 2, 2},   // four in three rows cannot be: two rows of two
      {4, 5, 1, 3},   // more rows asked than buttons
      {4, 1, 3, 1},
  };
  for (const auto& r : rows) {
    CDropDownToolBarLogic bar(Buttons(r.buttons), r.rows, false);
    const CPaletteLayout l = bar.Layout(24, 22);
    EXPECT_EQ(l.columns, r.columns) << r.buttons << "/" << r.rows;
    EXPECT_EQ(l.rows, r.gotRows) << r.buttons << "/" << r.rows;
    EXPECT_EQ(l.client, (PlacementRect{0, 0, r.columns * 24, r.gotRows * 22}));
    ASSERT_EQ(static_cast<int>(l.buttons.size()), r.buttons - 1);
    for (const PlacementRect& b : l.buttons) {
      EXPECT_GE(b.left, 0);
      EXPECT_LE(b.right, l.client.right);
      EXPECT_LE(b.bottom, l.client.bottom);
    }
  }
  const CPaletteLayout l = CDropDownToolBarLogic(Buttons(8), 2, false).Layout(24, 22);
  EXPECT_EQ(l.buttons[3], (PlacementRect{72, 0, 96, 22}));
  EXPECT_EQ(l.buttons[4], (PlacementRect{0, 22, 24, 44}));
  EXPECT_EQ(CDropDownToolBarLogic(Buttons(1), 2, false).Layout(24, 22).buttons.size(), 0u);
}

TEST(DropDownToolBar, ThePaletteHangsUnderTheMainButton) {
  CDropDownToolBarLogic bar(Buttons(7), 2, false);
  const PlacementRect r = CDropDownToolBarLogic::PlaceUnder({100, 50, 136, 72}, bar.Layout(24, 22), 6, 8);
  EXPECT_EQ(r, (PlacementRect{99, 72, 99 + 72 + 6, 72 + 44 + 8}));
}

TEST(DropDownToolBar, ASplitButtonTakesTheChosenCommandAndAPlainOneKeepsItsOwn) {
  for (const bool split : {true, false}) {
    CDropDownToolBarLogic bar(Buttons(4), 1, split);
    EXPECT_TRUE(bar.OpensPalette(1000));
    EXPECT_TRUE(bar.IsPaletteCommand(1002));
    EXPECT_FALSE(bar.IsPaletteCommand(1000));
    EXPECT_EQ(bar.Choose(1002), 1002u);
    EXPECT_EQ(bar.GetMainButton().command, split ? 1002u : 1000u) << split;
    EXPECT_EQ(bar.GetMainButton().iconId, split ? 302u : 300u) << split;
    // The main part of a split button now sends its own command; the
    // palette opens by the arrow.
    EXPECT_TRUE(bar.OpensPalette(1000));
  }
}

}  // namespace
