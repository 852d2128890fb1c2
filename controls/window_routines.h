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
