// The display side of the window routines (wx_window_routines.h), apart
// from any window: which display's work area a placement keeps a window
// in, the placement itself over the geometry of core/window_placement.h,
// and the arithmetic of FitEditWidthToStatic. Pure functions; any thread.
#pragma once

#include <span>

#include "core/window_placement.h"

// One display: its whole rectangle and its work area (without panels and
// docks), in screen coordinates.
struct CDisplayArea {
  PlacementRect bounds;
  PlacementRect workArea;
};

// The display that holds the point; else the one whose bounds lie nearest
// to it (so a point between or beside displays still has one); -1 when
// there is no display at all.
int FindDisplayForPoint(std::span<const CDisplayArea> displays, PlacementPoint point);

// The point that chooses the display of a placement: the target point,
// else the target rectangle's centre, else the window's centre.
PlacementPoint PlacementChoicePoint(const PlacementRect& window, const PlacementPoint* target,
                                    const PlacementRect* targetRect);

// ComputeWindowPlacement inside the work area of the display chosen by
// PlacementChoicePoint. Without displays the window stays where it is
// (result bits 0).
PlacementResult PlaceInDisplays(const PlacementRect& window, PlacementPoint& anchor, const PlacementPoint* target,
                                const PlacementRect* targetRect, UINT flags, std::span<const CDisplayArea> displays);

// The edit's new right edge: the label's right edge, less n toolbar
// buttons of buttonWidth each and 2 pixels of air.
LONG FitEditRight(LONG labelRight, int buttons, int buttonWidth);

// The rectangle spanned by two converted corners. A right-to-left
// (mirrored) window turns a client rectangle's left corner into the right
// one on the screen; the two are swapped back so the result is proper.
PlacementRect RectFromCorners(PlacementPoint a, PlacementPoint b);

// The window manager's frame round a top-level window, as it tells it
// (_NET_FRAME_EXTENTS): the widths of the frame's left, right, top (the
// title bar) and bottom parts. known: the window manager told them;
// without a window manager no window has a frame and none are known.
struct CFrameExtents {
  LONG left = 0;
  LONG right = 0;
  LONG top = 0;
  LONG bottom = 0;
  bool known = false;
  bool operator==(const CFrameExtents&) const = default;
};

// The extents a placement goes by: the window's own once its window
// manager told them; else the last ones the same window manager gave a
// window of the process (lastOfWm, null: none yet), so that a window not
// yet mapped is placed by its frame as well; else none (the window is
// placed as if it had no frame, and placed again once they arrive).
CFrameExtents ChooseFrameExtents(const CFrameExtents& own, const CFrameExtents* lastOfWm);

// The frame's outer rectangle on the screen: outerTopLeft is its outer
// corner (where a window manager puts a top-level window that is moved,
// and where the toolkit reports it), innerWidth x innerHeight the window's
// own size without the frame.
PlacementRect FrameOuterRect(PlacementPoint outerTopLeft, LONG innerWidth, LONG innerHeight,
                             const CFrameExtents& extents);

// A window placed by its frame with the extents `used` is placed again
// when the extents it has now differ and it still stands where it was put
// (placedAt, isAt: its outer corner then and now; a window the user moved
// is left alone).
bool ShouldReplaceForExtents(const CFrameExtents& used, const CFrameExtents& now, PlacementPoint placedAt,
                             PlacementPoint isAt);

// The outer corner a top-level window is moved to so that its whole frame
// lies in the work area, wanted: the outer corner asked for. A frame larger
// than the area keeps its left and top edges on the area's (its title bar
// stays reachable).
PlacementPoint PlaceFrameInWorkArea(PlacementPoint wanted, LONG innerWidth, LONG innerHeight,
                                    const CFrameExtents& extents, const PlacementRect& workArea);

// A window whose size the toolkit chose (a picker's remembered or default
// size), centred on centre: its size made no larger than the work area
// leaves for it inside its frame, then its outer corner so that the whole
// frame lies in the area (PlaceFrameInWorkArea).
struct CFittedFrame {
  PlacementPoint outer;  // the frame's outer corner
  LONG width = 0;        // the window's own size, without the frame
  LONG height = 0;
  bool operator==(const CFittedFrame&) const = default;
};
CFittedFrame FitFrameInWorkArea(PlacementPoint centre, LONG innerWidth, LONG innerHeight,
                                const CFrameExtents& extents, const PlacementRect& workArea);
