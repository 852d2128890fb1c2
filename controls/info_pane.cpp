/*
 * Splits a frame between header and view.
 */
#include "controls/info_pane.h"

#include <algorithm>

CInfoPaneLayout LayoutInfoPane(const PlacementRect& frame, bool hasMailInfo, int headerHeight) {
  CInfoPaneLayout out;
  out.view = frame;
  if (!hasMailInfo) return out;
  out.headerShown = true;
  out.header = frame;
  out.viewTarget = kInfoViewTargetMail;
  // The clamp keeps the header inside the frame: with top 0 and bottom 200, a height of 250 leaves
  // an empty view.
  const int headerBottom = std::min(frame.top + std::max(headerHeight, 0), frame.bottom);
  out.header.bottom = headerBottom;
  out.view.top = headerBottom;
  return out;
}
