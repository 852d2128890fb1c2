/*
 * Works out where a window goes on the displays and how its frame is counted in. A placement first
 * picks a display by a point, then hands that display's work area to ComputeWindowPlacement. The
 * frame functions build on FrameOuterRect: the outer rectangle is measured first, then pushed into
 * the work area, and FitFrameInWorkArea shrinks the size before it does so. Nothing is kept
 * between calls.
 */
#include "controls/window_routines.h"

#include <algorithm>
#include <limits>

namespace {

bool Holds(const PlacementRect& r, PlacementPoint p) {
  // Right and bottom are outside, so a point on the edge shared by two adjoining displays belongs
  // to just one.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Squared distance from the point to the rectangle (0 inside).
long long DistanceSquared(const PlacementRect& r, PlacementPoint p) {
  // Measured to the last column inside: with right = 1920, x = 1920 gives 1, so a point just
  // outside never counts as 0.
  const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - (r.right - 1) : 0);
  const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - (r.bottom - 1) : 0);
  return dx * dx + dy * dy;
}

}  // namespace

int FindDisplayForPoint(std::span<const CDisplayArea> displays, PlacementPoint point) {
  int nearest = -1;
  long long best = std::numeric_limits<long long>::max();
  for (size_t i = 0; i < displays.size(); ++i) {
    if (Holds(displays[i].bounds, point)) return static_cast<int>(i);
    const long long d = DistanceSquared(displays[i].bounds, point);
    // Strictly less, so of two equally near displays the earlier in the list wins.
    if (d < best) {
      best = d;
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

PlacementPoint PlacementChoicePoint(const PlacementRect& window, const PlacementPoint* target,
                                    const PlacementRect* targetRect) {
  if (target) return *target;
  if (targetRect) return targetRect->CenterPoint();
  return window.CenterPoint();
}

PlacementResult PlaceInDisplays(const PlacementRect& window, PlacementPoint& anchor, const PlacementPoint* target,
                                const PlacementRect* targetRect, UINT flags, std::span<const CDisplayArea> displays) {
  const int d = FindDisplayForPoint(displays, PlacementChoicePoint(window, target, targetRect));
  if (d < 0) return PlacementResult{window, 0};
  return ComputeWindowPlacement(window, anchor, target, targetRect, flags, displays[static_cast<size_t>(d)].workArea);
}

LONG FitEditRight(LONG labelRight, int buttons, int buttonWidth) {
  // A negative count is taken as none. For example, 300 with 2 buttons of 24 gives 300 - 48 - 2 =
  // 250.
  return labelRight - std::max(buttons, 0) * buttonWidth - 2;
}

PlacementRect RectFromCorners(PlacementPoint a, PlacementPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

CFrameExtents ChooseFrameExtents(const CFrameExtents& own, const CFrameExtents* lastOfWm) {
  if (own.known) return own;
  if (lastOfWm && lastOfWm->known) return *lastOfWm;
  return CFrameExtents{};
}

PlacementRect FrameOuterRect(PlacementPoint outerTopLeft, LONG innerWidth, LONG innerHeight,
                             const CFrameExtents& extents) {
  const CFrameExtents e = extents.known ? extents : CFrameExtents{};
  return {outerTopLeft.x, outerTopLeft.y, outerTopLeft.x + e.left + std::max<LONG>(innerWidth, 0) + e.right,
          outerTopLeft.y + e.top + std::max<LONG>(innerHeight, 0) + e.bottom};
}

bool ShouldReplaceForExtents(const CFrameExtents& used, const CFrameExtents& now, PlacementPoint placedAt,
                             PlacementPoint isAt) {
  if (!now.known) return false;
  // Unknown extents were placed as zero, so known extents that are all zero change nothing; plain
  // == would differ by the known flag alone.
  const bool differ = !used.known ? (now.left || now.right || now.top || now.bottom) : !(used == now);
  return differ && placedAt == isAt;
}

PlacementPoint PlaceFrameInWorkArea(PlacementPoint wanted, LONG innerWidth, LONG innerHeight,
                                    const CFrameExtents& extents, const PlacementRect& workArea) {
  const PlacementRect outer = FrameOuterRect(wanted, innerWidth, innerHeight, extents);
  PlacementPoint p = wanted;
  // Right and bottom are corrected before left and top, so the latter win when the frame is too
  // large: 1200 wide at 100 in an area from 0 to 1000 moves to -200, then to 0.
  if (outer.right > workArea.right) p.x -= outer.right - workArea.right;
  if (outer.bottom > workArea.bottom) p.y -= outer.bottom - workArea.bottom;
  if (p.x < workArea.left) p.x = workArea.left;
  if (p.y < workArea.top) p.y = workArea.top;
  return p;
}

CFittedFrame FitFrameInWorkArea(PlacementPoint centre, LONG innerWidth, LONG innerHeight,
                                const CFrameExtents& extents, const PlacementRect& workArea) {
  const PlacementRect frame = FrameOuterRect({0, 0}, innerWidth, innerHeight, extents);
  const LONG frameW = frame.Width() - innerWidth;
  const LONG frameH = frame.Height() - innerHeight;
  CFittedFrame fitted;
  // With 10 of frame and an area 1920 wide, an asked 2000 becomes 1910. The floor of 1 keeps the
  // size positive even where the frame alone fills the area.
  fitted.width = std::max<LONG>(1, std::min<LONG>(innerWidth, workArea.Width() - frameW));
  fitted.height = std::max<LONG>(1, std::min<LONG>(innerHeight, workArea.Height() - frameH));
  // Centred by the fitted size, not the asked one, or a shrunk window would start too far left and
  // up.
  const PlacementPoint wanted{centre.x - (fitted.width + frameW) / 2, centre.y - (fitted.height + frameH) / 2};
  fitted.outer = PlaceFrameInWorkArea(wanted, fitted.width, fitted.height, extents, workArea);
  return fitted;
}
