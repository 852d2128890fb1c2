/*
 * Plain integer geometry behind the size grip: a dpi of 120 gives a side of 120 * 9 / 96 = 11.
 */
#include "controls/ex_size_grip_ctrl.h"

#include <algorithm>

int GripSide(int dpi) { return (dpi > 0 ? dpi : 96) * 9 / 96; }

PlacementRect GripRect(CMetricSize client, int side) {
  return {client.cx - side, client.cy - side, client.cx, client.cy};
}

CMetricSize DragToSize(CMetricSize start, int dx, int dy, CMetricSize minSize) {
  return {std::max(start.cx + dx, minSize.cx), std::max(start.cy + dy, minSize.cy)};
}
