// The colour picker's rules: the history of used colours, the previews
// the owner gets, Cancel putting the original back, and picking from the
// screen.
#include "controls/color_picker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> History(const CColorSettings& s) {
  return std::vector<int>(s.m_nColorHistory, s.m_nColorHistory + ColorHistoryCount(s));
}

CColorSettings WithHistory(std::vector<int> colours) {
  CColorSettings s;
  s.m_nHistoryCount = static_cast<int>(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) s.m_nColorHistory[i] = colours[i];
  return s;
}

TEST(ColorPicker, HistoryAddsMovesToTheFrontAndDropsTheOldest) {
  const struct {
    std::vector<int> before;
    int chosen;
    std::vector<int> after;
  } rows[] = {
      {{}, 0x112233, {0x112233}},
      {{1, 2, 3}, 4, {4, 1, 2, 3}},
      {{1, 2, 3}, 3, {3, 1, 2}},  // already there: to the front, no growth
      {{1, 2, 3}, 1, {1, 2, 3}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 15, {15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 14, {14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
  };
  for (const auto& r : rows) {
    CColorSettings s = WithHistory(r.before);
    AddToColorHistory(s, static_cast<COLORREF>(r.chosen));
    EXPECT_EQ(History(s), r.after) << r.chosen;
  }
  // A damaged count is kept within the list.
  CColorSettings damaged;
  damaged.m_nHistoryCount = 99;
  EXPECT_EQ(ColorHistoryCount(damaged), kColorHistoryCount);
  damaged.m_nHistoryCount = -3;
  EXPECT_EQ(ColorHistoryCount(damaged), 0);
  AddToColorHistory(damaged, 7);
  EXPECT_EQ(History(damaged), std::vector<int>{7});
}

TEST(ColorPicker, OkRecordsAChangedColourOnly) {
  COLORREF bound = 0x00FF00;
  CColorSettings s = WithHistory({0x0000FF});
  CColorPicker unchanged(&bound, 0);
  unchanged.OnOK(s);
  EXPECT_EQ(History(s), std::vector<int>{0x0000FF});

  CColorPicker picker(&bound, 0x123456);
  EXPECT_TRUE(picker.ToHistory(s, 0));
  EXPECT_FALSE(picker.ToHistory(s, 1));  // no second entry
  EXPECT_EQ(picker.GetColor(), 0x0000FFu);
  picker.ToDefault();
  picker.OnOK(s);
  EXPECT_EQ(History(s), (std::vector<int>{0x123456, 0x0000FF}));
}

TEST(ColorPicker, PreviewsFollowTheColourAndCancelSendsTheOriginalBack) {
  COLORREF bound = 0x808080;
  CColorPicker picker(&bound, 0);
  // The first look at the colour tells the owner what is chosen.
  EXPECT_EQ(picker.TakePreview(), std::optional<COLORREF>(0x808080));
  EXPECT_EQ(picker.TakePreview(), std::nullopt);
  picker.SetColor(0xFF0000);
  EXPECT_EQ(picker.TakePreview(), std::optional<COLORREF>(0xFF0000));
  EXPECT_EQ(bound, 0xFF0000u);  // the variable follows the preview
  picker.SetColor(0x00FF00);
  EXPECT_EQ(picker.TakePreview(), std::optional<COLORREF>(0x00FF00));
  EXPECT_EQ(picker.OnCancel(), std::optional<COLORREF>(0x808080));
  EXPECT_EQ(bound, 0x808080u);

  // Cancel with the colour as it was sends nothing.
  CColorPicker untouched(&bound, 0);
  EXPECT_EQ(untouched.OnCancel(), std::nullopt);
  EXPECT_EQ(bound, 0x808080u);
}

TEST(ColorPicker, PickingFromTheScreen) {
  COLORREF bound = 0x000010;
  CColorPicker picker(&bound, 0);
  picker.Sample(0xABCDEF);  // not picking: ignored
  EXPECT_EQ(picker.GetColor(), 0x000010u);
  picker.BeginPick();
  picker.Sample(0x111111);
  picker.Sample(0x222222);
  EXPECT_EQ(picker.GetColor(), 0x222222u);
  picker.EndPick(false);  // Escape: the colour from before
  EXPECT_EQ(picker.GetColor(), 0x000010u);
  picker.BeginPick();
  picker.Sample(0x333333);
  picker.EndPick(true);
  EXPECT_FALSE(picker.IsPicking());
  EXPECT_EQ(picker.GetColor(), 0x333333u);
}

TEST(ColorPicker, ColourParts) {
  constexpr COLORREF c = ColorFromRgb(0x12, 0x34, 0x56);
  static_assert(c == 0x563412);
  static_assert(RedOf(c) == 0x12 && GreenOf(c) == 0x34 && BlueOf(c) == 0x56);
  EXPECT_TRUE(GetSwatchLook(true, true).hotFrame);
  EXPECT_EQ(GetSwatchLook(false, true).cornerDiameter, 8);
}

}  // namespace
