// The rules of a frame's toolbar (CExToolBar, controls/ex_toolbar_window.h)
// beyond those of the icon toolbar it draws with: its sizes are the
// application's toolbar metrics as they stand, and a control of another
// window can sit over one of its separators. No toolkit here. GUI thread.
#pragma once

#include "app/window_metrics.h"
#include "controls/ex_toolbar_ctrl.h"

// The frame's standard toolbar id.
constexpr int kFrameToolBarId = 0xE800;

// The size the bar's icons are loaded at: the small icon size, the larger
// one from 130 % on.
CMetricSize FrameToolBarIconSize(const CWindowMetrics& metrics);
// The bar's image and button sizes: the application's toolbar sizes.
CToolBarSizes FrameToolBarSizes(const CWindowMetrics& metrics);

// Where an embedded control goes: the separator takes the control's
// width; the host window covers the separator's item (its rectangle as
// read at that width; the separator is then made 2 pixels wider); the
// control spans the host's width, centred in its height.
struct CEmbedPlacement {
  int separatorWidth = 0;
  PlacementRect host;
  PlacementRect control;  // in the host's client coordinates
};
// separatorLeft, itemHeight: the separator's item as laid out;
// controlWidth, controlHeight: the control's size in its host.
CEmbedPlacement CalcEmbedPlacement(int separatorLeft, int itemHeight, int controlWidth, int controlHeight);
