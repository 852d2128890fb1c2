/*
 * Works in three steps that share one rectangle: pick the anchor and the goal, shift the window by
 * their difference, then push it back inside the work area. Horizontal and vertical are handled
 * independently throughout. The caller's anchor is both input and output.
 */
#include "core/window_placement.h"

#include <algorithm>

PlacementResult ComputeWindowPlacement(const PlacementRect& window, PlacementPoint& anchor,
                                       const PlacementPoint* target, const PlacementRect* targetRect, UINT flags,
                                       const PlacementRect& workArea) {
  // Left wins when both left and right are set; with neither, x keeps the caller's value.
  if (flags & kPlaceLeft) anchor.x = window.left;
  else if (flags & kPlaceRight) anchor.x = window.right;
  if (flags & kPlaceTop) anchor.y = window.top;
  else if (flags & kPlaceBottom) anchor.y = window.bottom;

  PlacementPoint goal{window.left, window.top};
  if (target) {
    goal = *target;
  } else if (targetRect) {
    PlacementPoint centre = targetRect->CenterPoint();
    goal.x = (flags & kPlaceLeft) ? targetRect->right : (flags & kPlaceRight) ? targetRect->left : centre.x;
    goal.y = (flags & kPlaceTop) ? targetRect->bottom : (flags & kPlaceBottom) ? targetRect->top : centre.y;
  }

  PlacementResult result;
  PlacementRect r = window;
  const LONG dx = goal.x - anchor.x;
  const LONG dy = goal.y - anchor.y;
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;

  PlacementRect visible{std::max(r.left, workArea.left), std::max(r.top, workArea.top),
                        std::min(r.right, workArea.right), std::min(r.bottom, workArea.bottom)};
  if (visible.IsEmpty()) visible = workArea;
  if (!(visible == r)) {
    // Each axis gets at most one shift, so a window wider than the work area still overhangs on
    // one side. For example, 900..1100 against a right limit of 1000 shifts by 100 to 800..1000.
    if (r.left < visible.left) {
      LONG shift = visible.left - r.left;
      r.left += shift;
      r.right += shift;
      result.pushed |= kPlaceLeft;
    } else if (r.right > visible.right) {
      LONG shift = r.right - visible.right;
      r.left -= shift;
      r.right -= shift;
      result.pushed |= kPlaceRight;
    }
    if (r.top < visible.top) {
      LONG shift = visible.top - r.top;
      r.top += shift;
      r.bottom += shift;
      result.pushed |= kPlaceTop;
    } else if (r.bottom > visible.bottom) {
      LONG shift = r.bottom - visible.bottom;
      r.top -= shift;
      r.bottom -= shift;
      result.pushed |= kPlaceBottom;
    }
  }
  // Measured from the original window, so this covers both the move and the push.
  anchor.x += r.left - window.left;
  anchor.y += r.top - window.top;
  result.rect = r;
  return result;
}
