// The rules of CExDialog (ex_dialog_window.h), the base of the small modal
// settings dialogs: which anchor places the dialog when it first shows, and
// where it goes for it: its centred control (the Cancel button unless
// changed) over the centre of an anchor window or toolbar button, or
// below an anchor rectangle (above it when there is no room below), always
// inside the work area of the anchor's display. Pure; any thread.
#pragma once

#include <optional>
#include <span>

#include "controls/window_routines.h"

enum class ExDialogAnchor { None, Window, ToolbarButton, Rect };

// The first that applies: a window, a toolbar, a rectangle that is not all
// zero; else none (the dialog stays where it was put).
ExDialogAnchor ChooseExDialogAnchor(bool hasWindow, bool hasToolbar, const PlacementRect& rect);

// Everything in screen coordinates, measured when the dialog first shows.
struct CExDialogGeometry {
  PlacementRect dialog;
  // The centred control; none: the dialog's own centre is laid on the
  // anchor's.
  std::optional<PlacementRect> centredControl;
  // The anchor's rectangle: the window's, the toolbar button's or the
  // anchor rectangle, already on the screen.
  PlacementRect anchor;
};

struct CExDialogPlacement {
  bool moved = false;  // false: the dialog keeps its position
  PlacementRect rect;  // where the dialog goes
  UINT pushed = 0;     // the corrections (1 right, 2 down, 4 left, 8 up)
  bool above = false;  // a rectangle anchor with no room below
};

// The placement for the anchor kind chosen by ChooseExDialogAnchor.
CExDialogPlacement ComputeExDialogPlacement(ExDialogAnchor kind, const CExDialogGeometry& g,
                                            std::span<const CDisplayArea> displays);
