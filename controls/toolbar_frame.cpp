/*
 * Splits a frame's client area into a top strip, a bottom strip and the view between them, by
 * plain arithmetic on sizes.
 */
#include "controls/toolbar_frame.h"

#include <algorithm>

CToolbarFrameLayout LayoutToolbarFrame(const CToolbarFrameBars& bars, int clientWidth, int clientHeight) {
  CToolbarFrameLayout l;
  const int width = std::max(clientWidth, 0);
  const int height = std::max(clientHeight, 0);
  const int top = bars.toolbarShown ? std::max(bars.toolbarHeight, 0) : 0;
  const int bottom = bars.statusShown ? std::max(bars.statusHeight, 0) : 0;
  if (top > 0) l.toolbar = {0, 0, width, top};
  if (bottom > 0) l.status = {0, height - bottom, width, height};
  const int viewTop = std::min(top, height);
  // Client height 30, bars 28 and 20: viewBottom is max(28, 10) = 28, an empty view.
  const int viewBottom = std::max(viewTop, height - bottom);
  l.view = {0, viewTop, width, viewBottom};
  return l;
}
