// The icon toolbar's rules: its sizes from the view metrics, its button
// table (image indexes, twins, check states, whole-toolbar enabling) and
// where it is placed.
#include "controls/ex_toolbar_ctrl.h"

#include <gtest/gtest.h>

namespace {

CWindowMetrics MetricsAt(int dpi, int scale) {
  CWindowMetrics m;
  m.SetDpiMetrics(dpi);
  m.UpdateViewMetrics(scale);
  return m;
}

TEST(ExToolBarCtrl, CalcButtonSizeFollowsTheScaleWithinItsBounds) {
  const struct {
    int dpi, scale;
    CToolBarSizeMode mode;
    CToolBarSizes want;
  } rows[] = {
      // Default bounds (0, 130): the buttons stop growing at 130 %.
      {96, 100, {TRUE, 0, 130, FALSE}, {{16, 16}, {24, 24}}},
      {96, 130, {TRUE, 0, 130, FALSE}, {{20, 20}, {31, 31}}},
      {96, 150, {TRUE, 0, 130, FALSE}, {{20, 20}, {31, 31}}},
      // No upper bound, as the mail windows ask (1, 0, -1).
      {96, 100, {TRUE, 0, -1, FALSE}, {{16, 16}, {24, 24}}},
      {96, 130, {TRUE, 0, -1, FALSE}, {{20, 20}, {31, 31}}},
      {96, 150, {TRUE, 0, -1, FALSE}, {{20, 20}, {36, 36}}},
      // Both bounds 0: the application's scaled button as it stands.
      {96, 150, {TRUE, 0, 0, FALSE}, {{20, 20}, {36, 36}}},
      // A lower bound raises the scale: trunc(24 x 1.4) = 33.
      {96, 100, {TRUE, 140, -1, FALSE}, {{16, 16}, {33, 33}}},
      // Plain mode: the small set plus the extra margin trunc((s-100) x 0.075).
      {96, 100, {FALSE, 0, 130, FALSE}, {{16, 16}, {24, 24}}},
      {96, 130, {FALSE, 0, 130, FALSE}, {{16, 16}, {26, 26}}},
      {96, 150, {FALSE, 0, 130, FALSE}, {{16, 16}, {27, 27}}},
      // Narrow: a third of the icon on half an icon plus 3, unbounded.
      {96, 100, {TRUE, 0, 130, TRUE}, {{5, 16}, {11, 24}}},
      {96, 150, {TRUE, 0, 130, TRUE}, {{6, 20}, {23, 36}}},
      {96, 130, {FALSE, 0, 130, TRUE}, {{5, 16}, {13, 26}}},
      // 144 dpi: trunc(32 x 1.3) = 41 on the large set's 40; the plain
      // margin takes k = 0.2.
      {144, 150, {TRUE, 0, 130, FALSE}, {{28, 28}, {41, 41}}},
      {144, 150, {TRUE, 0, -1, FALSE}, {{28, 28}, {48, 48}}},
      {144, 150, {FALSE, 0, 130, FALSE}, {{24, 24}, {42, 42}}},
  };
  for (const auto& r : rows) {
    const CToolBarSizes got = CalcButtonSize(MetricsAt(r.dpi, r.scale), r.mode);
    const std::string where = std::to_string(r.dpi) + " dpi " + std::to_string(r.scale) + "% scaled " +
                              std::to_string(r.mode.scaled) + " bounds " + std::to_string(r.mode.minScale) + "," +
                              std::to_string(r.mode.maxScale) + " narrow " + std::to_string(r.mode.narrow);
    EXPECT_EQ(got.icon.cx, r.want.icon.cx) << where;
    EXPECT_EQ(got.icon.cy, r.want.icon.cy) << where;
    EXPECT_EQ(got.button.cx, r.want.button.cx) << where;
    EXPECT_EQ(got.button.cy, r.want.button.cy) << where;
  }
}

TEST(ExToolBarCtrl, ADisplayChangeResizesOnlyAScaledToolbarThatNoLongerMatches) {
  const CWindowMetrics m = MetricsAt(96, 150);
  EXPECT_EQ(ScaledButtonSize(m, FALSE), (CMetricSize{36, 36}));
  EXPECT_EQ(ScaledButtonSize(m, TRUE), (CMetricSize{23, 36}));
}

// Button i holds image i in every list, separators and twins included, so
// the index of a later button is still its image.
TEST(ExToolBarCtrl, ImageIndexesStayButtonIndexesAcrossSeparatorsAndTwins) {
  CExToolBarButtons b;
  EXPECT_EQ(b.AddButton(101, 0, 0, true), 0);
  EXPECT_EQ(b.AddButton(102, 0, 0, true), 1);
  EXPECT_EQ(b.AddSeparator(), 2);
  EXPECT_EQ(b.AddButton(103, 0, 0, true), 3);
  // The twin: the same command with the twin bit, hidden.
  const int twin = b.AddButton(103 | kTwinCommandBit, 0, kTbStateHidden, true);
  for (int i = 0; i < b.GetCount(); ++i) EXPECT_EQ(b.At(i).image, i) << i;
  EXPECT_EQ(b.At(2).command, 0u);
  EXPECT_EQ(b.CommandToIndex(103), 3);
  EXPECT_EQ(b.CommandToIndex(999), -1);
  EXPECT_FALSE(b.HasCommand(999));
  EXPECT_EQ(b.GetVisibleCount(), 4);

  // The button shows its twin's image and back.
  EXPECT_TRUE(b.ShowAlternateImage(103, false));
  EXPECT_EQ(b.At(3).image, twin);
  EXPECT_TRUE(b.ShowAlternateImage(103, true));
  EXPECT_EQ(b.At(3).image, 3);
  EXPECT_FALSE(b.ShowAlternateImage(101, false));  // no twin

  // A command another button has: its image comes along.
  EXPECT_TRUE(b.SetCommandId(0, 103));
  EXPECT_EQ(b.At(0).image, 3);
  EXPECT_EQ(b.CommandToIndex(103), 0);

  // A null icon: added, but disabled.
  const int blank = b.AddButton(104, 0, kTbStateChecked, false);
  EXPECT_EQ(b.At(blank).state, 0);

  // Deleting a button moves the later ones down with their images.
  b.DeleteButton(1);
  EXPECT_EQ(b.CommandToIndex(103 | kTwinCommandBit), 3);
  b.DeleteButton(99);
  EXPECT_EQ(b.GetCount(), 5);
}

TEST(ExToolBarCtrl, LayoutGivesSeparatorsTheirWidthAndHiddenButtonsNone) {
  CExToolBarButtons b;
  b.AddButton(1, 0, 0, true);
  b.AddSeparator();
  b.AddButton(2, 0, kTbStateHidden, true);
  b.AddButton(3, 0, 0, true);
  b.At(3).width = 50;  // a button with a label
  const auto rects = b.Layout({24, 22}, 8);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0], (PlacementRect{0, 0, 24, 22}));
  EXPECT_EQ(rects[1], (PlacementRect{24, 0, 32, 22}));
  EXPECT_EQ(rects[2].Width(), 0);
  EXPECT_EQ(rects[3], (PlacementRect{32, 0, 82, 22}));
  EXPECT_EQ(CExToolBarButtons::HitTest(rects, b, 5, 5), 0);
  EXPECT_EQ(CExToolBarButtons::HitTest(rects, b, 26, 5), -1);  // the separator
  EXPECT_EQ(CExToolBarButtons::HitTest(rects, b, 81, 21), 3);
  EXPECT_EQ(CExToolBarButtons::HitTest(rects, b, 82, 5), -1);
}

// A checked button always shows pressed; a click on a check button
// toggles it; a disabled button reports nothing.
TEST(ExToolBarCtrl, CheckButtonsShowPressedWhileChecked) {
  CExToolBarButtons b;
  b.AddButton(1, kTbStyleCheck, 0, true);
  b.AddButton(2, 0, 0, true);
  b.AddButton(3, 0, 0, true);
  b.SetState(2, kTbStateEnabled | kTbStateChecked);
  b.SetState(3, kTbStateEnabled | kTbStatePressed);
  b.NormalizeCheckedStates();
  EXPECT_EQ(b.At(1).state, kTbStateEnabled | kTbStateChecked | kTbStatePressed);
  EXPECT_EQ(b.At(2).state, kTbStateEnabled);

  EXPECT_EQ(b.ClickButton(0), 1u);
  EXPECT_TRUE(b.IsButtonChecked(1));
  EXPECT_EQ(b.At(0).state & kTbStatePressed, kTbStatePressed);
  EXPECT_EQ(b.ClickButton(0), 1u);
  EXPECT_FALSE(b.IsButtonChecked(1));
  EXPECT_EQ(b.At(0).state, kTbStateEnabled);

  // Toggling clears both bits of a checked button and sets both again.
  EXPECT_TRUE(b.TogglePressButton(2));
  EXPECT_EQ(b.At(1).state, kTbStateEnabled);
  EXPECT_TRUE(b.TogglePressButton(2));
  EXPECT_EQ(b.At(1).state, kTbStateEnabled | kTbStateChecked | kTbStatePressed);
  EXPECT_FALSE(b.PressButton(42, true));

  b.EnableButton(2, false);
  EXPECT_EQ(b.ClickButton(1), 0u);
  EXPECT_EQ(b.ClickButton(7), 0u);
}

TEST(ExToolBarCtrl, DisablingAndEnablingTheToolbarKeepsCheckedButtons) {
  constexpr BYTE E = kTbStateEnabled, C = kTbStateChecked, P = kTbStatePressed, H = kTbStateHidden;
  const struct {
    const char* what;
    BYTE before, disabled, enabled;
  } rows[] = {
      {"enabled", E, 0, E},
      {"checked and enabled", static_cast<BYTE>(C | P | E), 0, static_cast<BYTE>(C | P | E)},
      {"checked, not pressed: not saved", static_cast<BYTE>(C | E), C, static_cast<BYTE>(C | E)},
      {"disabled before: enabled after", 0, 0, E},
      {"hidden twin", static_cast<BYTE>(H | E), H, static_cast<BYTE>(H | E)},
  };
  CExToolBarButtons b;
  for (size_t i = 0; i < std::size(rows); ++i) {
    b.AddButton(static_cast<UINT>(i + 1), 0, 0, true);
    b.At(static_cast<int>(i)).state = rows[i].before;
  }
  b.SaveRestoreStates(false);
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(b.At(static_cast<int>(i)).state, rows[i].disabled) << rows[i].what;
  b.SaveRestoreStates(true);
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(b.At(static_cast<int>(i)).state, rows[i].enabled) << rows[i].what;
    EXPECT_EQ(b.At(static_cast<int>(i)).savedState, -1) << rows[i].what;
  }

  // Unchecked after it came back: a second round leaves it unchecked.
  b.PressButton(2, false);
  b.SaveRestoreStates(false);
  b.SaveRestoreStates(true);
  EXPECT_EQ(b.At(1).state, E);
}

TEST(ExToolBarCtrl, PlacementByAnchorAndInAReplacedPushButton) {
  const CMetricSize button{24, 20};
  const struct {
    int x, y;
    UINT anchor;
    PlacementRect want;
  } rows[] = {
      {100, 50, kTbAnchorLeft | kTbAnchorTop, {100, 50, 172, 70}},
      {100, 50, kTbAnchorRight | kTbAnchorBottom, {28, 30, 100, 50}},
      {100, 50, 0, {64, 40, 136, 60}},
      {100, 50, kTbAnchorLeft, {100, 40, 172, 60}},
  };
  for (const auto& r : rows) EXPECT_EQ(CalcToolBarRect(r.x, r.y, r.anchor, 3, button), r.want) << r.anchor;

  // Beside the push button's top, centred on its height by halves.
  EXPECT_EQ(CalcReplacedButtonRect({10, 100, 90, 125}, {70, 22}), (PlacementRect{10, 103, 82, 127}));
}

}  // namespace
