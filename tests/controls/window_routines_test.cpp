// Placing a top-level window by its frame: which extents a placement goes
// by, the frame's outer rectangle, when a window is placed again once its
// window manager told them, and the outer corner that keeps the whole
// frame in the work area (openbox's frame on a 1280x1024 and a 1024x768
// screen, and no window manager at all).
#include "controls/window_routines.h"

#include <gtest/gtest.h>

namespace {

// openbox's default theme round a resizable dialog: 1 px sides, a 24 px
// title bar above, a 6 px handle below (the figures vary by theme).
const CFrameExtents kOpenbox{1, 1, 24, 6, true};
const CFrameExtents kNone{};

TEST(FrameExtents, WhichOnesAPlacementGoesBy) {
  const CFrameExtents other{4, 4, 30, 4, true};
  const struct {
    const char* name;
    CFrameExtents own;
    const CFrameExtents* last;
    CFrameExtents chosen;
  } rows[] = {
      {"its own, once told", kOpenbox, &other, kOpenbox},
      {"not told yet: the last ones of the same window manager", kNone, &kOpenbox, kOpenbox},
      {"the first window of the window manager: none yet", kNone, nullptr, kNone},
      {"no window manager: none", kNone, &kNone, kNone},
  };
  for (const auto& r : rows) EXPECT_EQ(r.chosen, ChooseFrameExtents(r.own, r.last)) << r.name;
}

TEST(FrameExtents, TheOuterRectangle) {
  EXPECT_EQ((PlacementRect{100, 50, 702, 580}), FrameOuterRect({100, 50}, 600, 500, kOpenbox));
  EXPECT_EQ((PlacementRect{100, 50, 700, 550}), FrameOuterRect({100, 50}, 600, 500, kNone));
  // Extents not known count as none, whatever their figures.
  EXPECT_EQ((PlacementRect{0, 0, 600, 500}), FrameOuterRect({0, 0}, 600, 500, CFrameExtents{1, 1, 24, 6, false}));
}

TEST(FrameExtents, PlacedAgainWhenTheyArrive) {
  const struct {
    const char* name;
    CFrameExtents used;
    CFrameExtents now;
    PlacementPoint placedAt;
    PlacementPoint isAt;
    bool again;
  } rows[] = {
      {"placed without, now told: again", kNone, kOpenbox, {10, 20}, {10, 20}, true},
      {"the same ones: no", kOpenbox, kOpenbox, {10, 20}, {10, 20}, false},
      {"other ones (a theme changed): again", CFrameExtents{4, 4, 30, 4, true}, kOpenbox, {10, 20}, {10, 20}, true},
      {"moved by the user meanwhile: left alone", kNone, kOpenbox, {10, 20}, {300, 200}, false},
      {"still none: no", kNone, kNone, {10, 20}, {10, 20}, false},
      {"told all zero (an undecorated window): nothing to mend", kNone, CFrameExtents{0, 0, 0, 0, true}, {10, 20},
       {10, 20}, false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.again, ShouldReplaceForExtents(r.used, r.now, r.placedAt, r.isAt)) << r.name;
}

TEST(FrameExtents, TheWholeFrameInTheWorkArea) {
  // The work areas: 1280x1024 and 1024x768 without panels, and 1024x768
  // with a 30 px panel at the bottom.
  const PlacementRect big{0, 0, 1280, 1024};
  const PlacementRect small{0, 0, 1024, 768};
  const PlacementRect panel{0, 0, 1024, 738};
  const struct {
    const char* name;
    PlacementPoint wanted;
    LONG w, h;
    CFrameExtents e;
    PlacementRect area;
    PlacementPoint placed;
  } rows[] = {
      {"the sheet at the bottom-right corner, by its frame", {678, 494}, 600, 500, kOpenbox, big, {678, 494}},
      {"placed by the window alone: pulled up by the frame's 30 px", {680, 524}, 600, 500, kOpenbox, big, {678, 494}},
      {"a 1024x768 screen", {500, 400}, 600, 500, kOpenbox, small, {422, 238}},
      {"above a panel", {500, 400}, 600, 500, kOpenbox, panel, {422, 208}},
      {"no window manager: the window alone", {680, 524}, 600, 500, kNone, big, {680, 524}},
      {"off the top-left: onto the area's corner", {-50, -20}, 600, 500, kOpenbox, big, {0, 0}},
      {"taller than the area: the title bar stays on the screen", {0, 100}, 600, 800, kOpenbox, small, {0, 0}},
      {"a picker 800x600 centred over a sheet at the corner", {552, 451}, 800, 600, kOpenbox, small, {222, 138}},
  };
  for (const auto& r : rows) EXPECT_EQ(r.placed, PlaceFrameInWorkArea(r.wanted, r.w, r.h, r.e, r.area)) << r.name;
}

// A picker of the toolkit's own size (a remembered 1096x822) is made to
// fit the work area with its frame and centred over its owner, inside the
// area: without a window manager it once opened at y=-11 on an 800-pixel
// screen, its top cut off.
TEST(FrameExtents, APickerFitsTheWorkAreaAndIsCentredInIt) {
  const PlacementRect screen800{0, 0, 1280, 800};
  const PlacementRect trayless{0, 0, 1024, 600};
  const PlacementRect panel{0, 0, 1280, 770};
  const struct {
    const char* name;
    PlacementPoint centre;
    LONG w, h;
    CFrameExtents e;
    PlacementRect area;
    CFittedFrame fitted;
  } rows[] = {
      {"1096x822 on an 800-pixel screen, no window manager", {640, 400}, 1096, 822, kNone, screen800, {{92, 0}, 1096, 800}},
      {"the same under a frame", {640, 400}, 1096, 822, kOpenbox, screen800, {{91, 0}, 1096, 770}},
      {"wider and taller than a small screen", {512, 300}, 1096, 822, kNone, trayless, {{0, 0}, 1024, 600}},
      {"above a panel", {640, 385}, 1096, 822, kNone, panel, {{92, 0}, 1096, 770}},
      {"one that fits keeps its size, centred on its owner", {400, 300}, 600, 400, kNone, screen800, {{100, 100}, 600, 400}},
      {"centred near the corner: pulled inside", {1200, 750}, 600, 400, kOpenbox, screen800, {{678, 370}, 600, 400}},
  };
  for (const auto& r : rows) {
    const CFittedFrame got = FitFrameInWorkArea(r.centre, r.w, r.h, r.e, r.area);
    EXPECT_EQ(got, r.fitted) << r.name << ": " << got.outer.x << "," << got.outer.y << " " << got.width << "x"
                             << got.height;
    const PlacementRect outer = FrameOuterRect(got.outer, got.width, got.height, r.e);
    EXPECT_TRUE(outer.left >= r.area.left && outer.top >= r.area.top && outer.right <= r.area.right &&
                outer.bottom <= r.area.bottom)
        << r.name;
  }
}

}  // namespace
