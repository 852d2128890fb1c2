/*
 * Works out in two separate steps where a balloon points and where its window lies.
 * FindBalloonAnchor derives a point from the icon's rectangle and the band around it, falling back
 * to a corner when the rectangle or the point fails a test. PlaceBalloonFrame takes a point and a
 * body size and yields the window and stem position. Nothing is kept between calls.
 */
#include "notify/balloon_anchor.h"

#include <algorithm>
#include <cstdlib>

bool IsTrayRectUsable(bool given, const PlacementRect& icon) {
  if (!given || icon.Width() == 0) return false;
  // A 16x16 rectangle at 0, 0 sums to 16 on both axes and is refused; one far along either axis
  // passes on that sum alone.
  return icon.left + icon.right >= 20 || icon.top + icon.bottom >= 20;
}

int SmallIconSize(int dpi) { return dpi < 120 ? 16 : (dpi < 144 ? 20 : 24); }

namespace {

enum class Edge { Top, Bottom, Left, Right };

struct Band {
  Edge edge;
  PlacementRect rect;
  LONG thickness;
};

// The panel band along the screen edge nearest the icon.
Band PanelBand(const PlacementRect& icon, const PlacementRect& screen) {
  const LONG toTop = icon.top - screen.top;
  const LONG toBottom = screen.bottom - icon.bottom;
  const LONG toLeft = icon.left - screen.left;
  const LONG toRight = screen.right - icon.right;
  const LONG nearest = std::min({toTop, toBottom, toLeft, toRight});
  Band b{Edge::Bottom, screen, 0};
  if (nearest == toBottom) {
    b.edge = Edge::Bottom;
    b.thickness = icon.Height() + 2 * std::max<LONG>(toBottom, 0);
    b.rect.top = screen.bottom - b.thickness;
  } else if (nearest == toTop) {
    b.edge = Edge::Top;
    b.thickness = icon.Height() + 2 * std::max<LONG>(toTop, 0);
    b.rect.bottom = screen.top + b.thickness;
  } else if (nearest == toRight) {
    b.edge = Edge::Right;
    b.thickness = icon.Width() + 2 * std::max<LONG>(toRight, 0);
    b.rect.left = screen.right - b.thickness;
  } else {
    b.edge = Edge::Left;
    b.thickness = icon.Width() + 2 * std::max<LONG>(toLeft, 0);
    b.rect.right = screen.left + b.thickness;
  }
  return b;
}

bool Contains(const PlacementRect& r, PlacementPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

CBalloonAnchor FindBalloonAnchor(const CBalloonAnchorInput& in) {
  CBalloonAnchor out;
  PlacementPoint computed{0, 0};
  if (IsTrayRectUsable(in.iconGiven, in.icon)) {
    const Band band = PanelBand(in.icon, in.screen);
    // Band 32 and small icon 16 give 4 + 8 = 12. Band 12 and small icon 24 give -3 + 12 = 9, past
    // the half band of 6, so the point leaves the band and the fallback applies.
    const LONG offset = (band.thickness - in.smallIcon) / 4 + in.smallIcon / 2;
    PlacementPoint p = in.icon.CenterPoint();
    switch (band.edge) {
      case Edge::Bottom: p.y -= offset; break;
      case Edge::Top: p.y += offset; break;
      case Edge::Left: p.x += offset; break;
      case Edge::Right: p.x -= offset; break;
    }
    computed = p;
    if (Contains(band.rect, p)) {
      out.point = p;
      out.fromIcon = true;
      return out;
    }
  }
  const PlacementRect& area = in.workArea.IsEmpty() ? in.screen : in.workArea;
  out.point = {area.right - 1, area.bottom - 1};
  // The first pair is the point that missed the band, or 0, 0 when the icon's rectangle was
  // refused.
  out.logLine.Format(L"CNotifyBalloon::SetPosition: Fix Point (%d, %d)->(%d, %d)", static_cast<int>(computed.x),
                     static_cast<int>(computed.y), static_cast<int>(out.point.x), static_cast<int>(out.point.y));
  return out;
}

CBalloonFrame PlaceBalloonFrame(PlacementPoint anchor, int bodyWidth, int bodyHeight, const PlacementRect& screen) {
  CBalloonFrame f;
  const PlacementPoint centre = screen.CenterPoint();
  f.stemAtTop = anchor.y < centre.y;
  const int height = bodyHeight + kBalloonStemLength;
  LONG left = anchor.x > centre.x ? anchor.x - (bodyWidth - kBalloonStemInset) : anchor.x - kBalloonStemInset;
  if (left + bodyWidth > screen.right) left = screen.right - bodyWidth;
  // Tested last, so a body wider than the screen keeps its left edge visible.
  if (left < screen.left) left = screen.left;
  const LONG top = f.stemAtTop ? anchor.y : anchor.y - height;
  f.window = {left, top, left + bodyWidth, top + height};
  // The stem keeps clear of the rounded corners.
  const int lowest = kBalloonCornerRadius + kBalloonStemWidth / 2;
  // std::clamp needs lowest <= highest; a body 20 wide would otherwise give 4 against 16.
  const int highest = std::max(lowest, bodyWidth - kBalloonCornerRadius - kBalloonStemWidth / 2);
  f.stemX = std::clamp(static_cast<int>(anchor.x - left), lowest, highest);
  return f;
}
