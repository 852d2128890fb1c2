/*
 * Checks that a window is first placed by a target rectangle, a target point or its own position,
 * and is then pushed back inside the work area without changing its size. The result also reports
 * the sides at which it was pushed.
 */
#include "core/window_placement.h"

#include <gtest/gtest.h>

namespace {

const PlacementRect kWork{0, 0, 1920, 1040};

PlacementResult PlaceOverRect(const PlacementRect& window, const PlacementRect* rect, UINT flags) {
  PlacementPoint anchor = window.CenterPoint();
  return ComputeWindowPlacement(window, anchor, nullptr, rect, flags, kWork);
}

}  // namespace

TEST(WindowPlacement, KeepsWindowsInsideTheWorkArea) {
  struct Row {
    const char* name;
    PlacementRect window;
    PlacementRect expected;
    // Bits add up by side: 1 left, 2 top, 4 right, 8 bottom, so 9 means left and bottom. A window
    // from 1700 to 2100 is 180 too far right and returns to 1520.
    UINT pushed;
  };
  const Row rows[] = {
      {"inside stays", {100, 100, 500, 400}, {100, 100, 500, 400}, 0},
      {"over the right edge comes back", {1700, 100, 2100, 400}, {1520, 100, 1920, 400}, 4},
      {"over the left edge", {-50, 100, 350, 400}, {0, 100, 400, 400}, 1},
      {"over the bottom", {100, 900, 500, 1200}, {100, 740, 500, 1040}, 8},
      {"over the top and left", {-10, -20, 390, 280}, {0, 0, 400, 300}, 3},
      {"wholly outside to the right", {3000, 100, 3400, 400}, {1520, 100, 1920, 400}, 4},
      {"wholly outside below and left", {-900, 2000, -500, 2300}, {0, 740, 400, 1040}, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PlacementResult result = PlaceOverRect(r.window, nullptr, kPlaceLeft | kPlaceTop);
    EXPECT_EQ(result.rect, r.expected);
    EXPECT_EQ(result.pushed, r.pushed);
  }
}

TEST(WindowPlacement, TargetRectangleAndPoint) {
  const PlacementRect window{0, 0, 200, 100};
  const PlacementRect button{800, 500, 900, 530};
  // Flag 8: centred above the rectangle.
  PlacementResult above = PlaceOverRect(window, &button, kPlaceBottom);
  // The button's centre is x 850, so a window 200 wide spans 750 to 950; its bottom rests on the
  // button's top at 500.
  EXPECT_EQ(above.rect, (PlacementRect{750, 400, 950, 500}));
  // Flag 2: below it; flag 1: to its right.
  EXPECT_EQ(PlaceOverRect(window, &button, kPlaceTop).rect, (PlacementRect{750, 530, 950, 630}));
  EXPECT_EQ(PlaceOverRect(window, &button, kPlaceLeft).rect, (PlacementRect{900, 465, 1100, 565}));
  // No flags: centred on the rectangle's centre.
  EXPECT_EQ(PlaceOverRect(window, &button, 0).rect, (PlacementRect{750, 465, 950, 565}));

  PlacementPoint anchor = window.CenterPoint();
  PlacementPoint target{1000, 1000};
  PlacementResult at = ComputeWindowPlacement(window, anchor, &target, nullptr, 0, kWork);
  // Centred on the point, the window would span 950 to 1050 downwards, 10 below the work area, so
  // it and the anchor move up by 10.
  EXPECT_EQ(at.rect, (PlacementRect{900, 940, 1100, 1040}));
  EXPECT_EQ(at.pushed, kPlaceBottom);
  EXPECT_EQ(anchor, (PlacementPoint{1000, 990})) << "the anchor moves with the window";
}
