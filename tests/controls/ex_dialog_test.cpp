// Where the dialog base puts a dialog for its anchor: the Cancel button
// over an anchor window or toolbar button, below (or above) an anchor
// rectangle, inside the work area of the anchor's display, with the
// corrections reported.
#include "controls/ex_dialog.h"

#include <gtest/gtest.h>

#include "controls/icon_image_list.h"

namespace {

// A primary display with a panel at its bottom, and a second one to its
// right, a little lower.
const CDisplayArea kDisplays[] = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
    {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}},
};

TEST(ExDialog, TheAnchorThatPlaces) {
  const PlacementRect some{1, 0, 0, 0};
  EXPECT_EQ(ChooseExDialogAnchor(true, true, some), ExDialogAnchor::Window);
  EXPECT_EQ(ChooseExDialogAnchor(false, true, some), ExDialogAnchor::ToolbarButton);
  EXPECT_EQ(ChooseExDialogAnchor(false, false, some), ExDialogAnchor::Rect);
  EXPECT_EQ(ChooseExDialogAnchor(false, false, {}), ExDialogAnchor::None);
}

TEST(ExDialog, PlacementForItsAnchor) {
  // A 400 x 300 dialog at the origin, its Cancel button's centre at
  // (340, 262).
  const PlacementRect dialog{0, 0, 400, 300};
  const PlacementRect cancel{300, 250, 380, 274};
  const struct {
    const char* name;
    ExDialogAnchor kind;
    PlacementRect dialog;
    bool hasCancel;
    PlacementRect anchor;
    PlacementRect rect;
    UINT pushed;
    bool above;
  } rows[] = {
      {"Cancel over the anchor's centre", ExDialogAnchor::Window, dialog, true, {800, 500, 880, 524},
       {500, 250, 900, 550}, 0, false},
      {"a toolbar button alike", ExDialogAnchor::ToolbarButton, dialog, true, {800, 500, 880, 524},
       {500, 250, 900, 550}, 0, false},
      {"no Cancel: the dialog's centre", ExDialogAnchor::Window, dialog, false, {800, 500, 880, 524},
       {640, 362, 1040, 662}, 0, false},
      {"anchor partly off the left: pushed right, Cancel off the centre", ExDialogAnchor::Window, dialog, true,
       {-40, 500, 40, 524}, {0, 250, 400, 550}, kPlaceLeft, false},
      {"wider than the work area: the left edge on the work area's", ExDialogAnchor::Window, {0, 0, 2000, 300},
       false, {800, 500, 880, 524}, {0, 362, 2000, 662}, kPlaceLeft, false},
      {"on the second display: its work area's right and bottom", ExDialogAnchor::Window, dialog, true,
       {3110, 988, 3190, 1012}, {2800, 724, 3200, 1024}, kPlaceRight | kPlaceBottom, false},
      {"a rectangle: below it, centred", ExDialogAnchor::Rect, dialog, true, {800, 500, 900, 530},
       {650, 530, 1050, 830}, 0, false},
      {"a rectangle near the bottom: above it", ExDialogAnchor::Rect, dialog, true, {800, 900, 900, 930},
       {650, 600, 1050, 900}, 0, true},
      {"no anchor: where it was", ExDialogAnchor::None, {30, 40, 430, 340}, true, {}, {30, 40, 430, 340}, 0,
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CExDialogGeometry g;
    g.dialog = r.dialog;
    if (r.hasCancel) g.centredControl = cancel;
    g.anchor = r.anchor;
    const CExDialogPlacement p = ComputeExDialogPlacement(r.kind, g, kDisplays);
    EXPECT_EQ(p.moved, r.kind != ExDialogAnchor::None);
    EXPECT_EQ(p.rect, r.rect);
    EXPECT_EQ(p.pushed, r.pushed);
    EXPECT_EQ(p.above, r.above);
  }
}

TEST(ExDialog, TheDisplayOfAPoint) {
  const struct {
    PlacementPoint point;
    int display;
  } rows[] = {
      {{100, 100}, 0},  {{1919, 1079}, 0}, {{1920, 0}, 1},
      // Below the second display, where no display is: the nearest.
      {{2500, 1050}, 1}, {{-300, 500}, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(FindDisplayForPoint(kDisplays, r.point), r.display) << r.point.x;
  EXPECT_EQ(FindDisplayForPoint({}, {0, 0}), -1);
  // Without displays nothing moves.
  PlacementPoint anchor{5, 5};
  const PlacementRect w{-100, -100, 10, 10};
  EXPECT_EQ(PlaceInDisplays(w, anchor, nullptr, nullptr, 3, {}).rect, w);
}

TEST(IconImageList, AnIconIsFoundByItsId) {
  CIconIdList ids;
  EXPECT_EQ(ids.Add(301), 0);
  EXPECT_EQ(ids.Add(302), 1);
  EXPECT_EQ(ids.Add(301), 2);
  EXPECT_EQ(ids.Find(301), 0) << "added twice: the first index";
  EXPECT_EQ(ids.Find(302), 1);
  EXPECT_EQ(ids.Find(999), -1);
}

}  // namespace
