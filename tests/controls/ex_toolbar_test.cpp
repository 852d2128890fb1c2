// A frame's toolbar: its icon size follows the scale's icon set, and an
// embedded control sits over its separator.
#include "controls/ex_toolbar.h"

#include <gtest/gtest.h>

namespace {

TEST(ExToolBar, IconsAndButtonsFollowTheApplicationsToolbarSet) {
  const struct {
    int scale;
    CMetricSize icon, button;
  } rows[] = {
      {100, {16, 16}, {24, 24}},
      {129, {16, 16}, {30, 30}},  // trunc(24 x 1.29) = 30 on the small set
      {130, {20, 20}, {31, 31}},
      {150, {20, 20}, {36, 36}},  // no bound of its own
  };
  for (const auto& r : rows) {
    CWindowMetrics m;
    m.SetDpiMetrics(96);
    m.UpdateViewMetrics(r.scale);
    EXPECT_EQ(FrameToolBarIconSize(m), r.icon) << r.scale;
    const CToolBarSizes s = FrameToolBarSizes(m);
    EXPECT_EQ(s.icon, r.icon) << r.scale;
    EXPECT_EQ(s.button, r.button) << r.scale;
  }
}

TEST(ExToolBar, AnEmbeddedControlCoversItsSeparatorCentredInHeight) {
  const CEmbedPlacement p = CalcEmbedPlacement(72, 31, 200, 24);
  EXPECT_EQ(p.separatorWidth, 202);
  EXPECT_EQ(p.host, (PlacementRect{72, 0, 272, 31}));
  EXPECT_EQ(p.control, (PlacementRect{0, 3, 200, 27}));
  // Taller than the bar: it sticks out above and below alike.
  EXPECT_EQ(CalcEmbedPlacement(0, 24, 50, 30).control.top, -3);
}

}  // namespace
