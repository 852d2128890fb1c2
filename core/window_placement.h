// The geometry of placing a window inside the desktop work area, apart
// from any window: the window classes read their rectangles and the work
// area, call ComputeWindowPlacement, and move the window to the result.
// Pure functions; any thread.
#pragma once

#include "platform/types.h"

struct PlacementPoint {
  LONG x = 0;
  LONG y = 0;
  bool operator==(const PlacementPoint&) const = default;
};

struct PlacementRect {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  PlacementPoint CenterPoint() const { return {left + Width() / 2, top + Height() / 2}; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // The right and bottom edges are outside.
  bool Contains(LONG x, LONG y) const { return x >= left && x < right && y >= top && y < bottom; }
  void Offset(LONG dx, LONG dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  bool operator==(const PlacementRect&) const = default;
};

// Edge flags of the placement and bits of its result.
constexpr UINT kPlaceLeft = 1;
constexpr UINT kPlaceTop = 2;
constexpr UINT kPlaceRight = 4;
constexpr UINT kPlaceBottom = 8;

struct PlacementResult {
  PlacementRect rect;  // where the window goes
  UINT pushed = 0;     // 1 pushed right, 2 down, 4 left, 8 up (0: it fitted)
};

// The anchor (the centre of a window, on entry) moves to the window's left
// edge with flag 1, its right edge with 4, its top with 2, its bottom with
// 8. The target is the point when given, else a point of the target
// rectangle (its right edge with flag 1, left with 4, else its centre; its
// bottom with 2, top with 8, else its centre), else the window's own left
// and top. The window is moved so that the anchor lies on the target, then
// pushed into the work area; a window wholly outside is brought to the
// nearest visible edge. The anchor is returned moved as the window was.
PlacementResult ComputeWindowPlacement(const PlacementRect& window, PlacementPoint& anchor,
                                       const PlacementPoint* target, const PlacementRect* targetRect, UINT flags,
                                       const PlacementRect& workArea);
