// The rules of the lone size grip in a resizable dialog's bottom-right
// corner (CExSizeGripCtrl, controls/ex_size_grip_ctrl_window.h): its side
// from the DPI, its place, and the window size a drag asks for. No toolkit
// here. GUI thread.
#pragma once

#include "app/window_metrics.h"
#include "controls/ex_toolbar_ctrl.h"

// 9 pixels at 96 dpi (integer division).
int GripSide(int dpi);
// The grip's square with its bottom-right corner on the client area's.
PlacementRect GripRect(CMetricSize client, int side);
// The window size after the pointer moved by (dx, dy) from where the drag
// began, never below minSize.
CMetricSize DragToSize(CMetricSize start, int dx, int dy, CMetricSize minSize);
