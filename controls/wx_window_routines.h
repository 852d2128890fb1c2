// The window routines every window folder shares: placing a window inside
// the work area of its display, moving and growing child controls,
// transparency, the child dialog of a window, bringing a window to the
// front, a font's character size, the clipboard, and greyed, faded and
// combined icons. The geometry is core/window_placement.h and
// controls/window_routines.h; the icon pixels are core/icon_pixels.h. GUI
// thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include <vector>

#include "controls/window_routines.h"
#include "platform/cstring.h"

class wxDialog;
class wxFont;
class wxWindow;

// The displays, in the toolkit's order.
std::vector<CDisplayArea> GetDisplayAreas();
// A window's rectangle on the screen (a top-level window's frame as far as
// it is known, a child's own rectangle).
PlacementRect GetScreenRectOf(const wxWindow* window);

// Moves the window so that its anchor (in and out, screen coordinates)
// lies on the target and keeps it inside the work area of the target's
// display (see ComputeWindowPlacement and PlaceInDisplays for the flags,
// the target and the result bits: 1 pushed right, 2 down, 4 left, 8 up).
// repaint: the window is redrawn at once.
UINT PlaceWindowInWorkArea(wxWindow* window, PlacementPoint& anchor, const PlacementPoint* target,
                           const PlacementRect* targetRect, UINT flags, bool repaint = true);
// The anchor is the centre of other (a control of the window; null: the
// window itself).
UINT PlaceWindowOverWindow(wxWindow* window, const wxWindow* other, const PlacementPoint* target,
                           const PlacementRect* targetRect, UINT flags, bool repaint = true);
// The window's centre on the point.
UINT PlaceWindowAtPoint(wxWindow* window, PlacementPoint target, UINT flags, bool repaint = true);
// The window's centre on the rectangle's (flag 8: centred above it; flag 2:
// below it). Without a rectangle and with flags 3 the window stays and is
// only pulled into the work area.
UINT PlaceWindowOverRect(wxWindow* window, const PlacementRect* targetRect, UINT flags, bool repaint = true);

// Moves the child by (dx, dy) in its parent's client coordinates.
void MoveWindowBy(wxWindow* parent, wxWindow* child, int dx, int dy);
// Grows the child by (dw, dh).
void ResizeWindowBy(wxWindow* parent, wxWindow* child, int dw, int dh);
// Sets the edit's right edge to the label's, less buttons toolbar buttons
// of buttonWidth each (the toolbar's own button width) and 2 pixels;
// returns how far the right edge moved (negative: leftwards).
int FitEditWidthToStatic(wxWindow* dialog, wxWindow* edit, wxWindow* label, int buttons, int buttonWidth);
// alpha 1-254: the top-level window shows with that constant opacity; 0 or
// 255: fully opaque again. False when the window cannot be made so.
bool SetWindowAlpha(wxWindow* window, int alpha);
// The first shown dialog whose parent is the window; null when none.
wxDialog* FindChildDialog(const wxWindow* window);
// Asks that dialog to close (posted); true when there was one.
bool CloseChildDialog(const wxWindow* window);
// Shows, raises and activates the top-level window (the desktop may still
// decline the focus); false when there is no window.
bool ForceForegroundWindow(wxWindow* window);
// The size of "H" in the font.
wxSize GetCharExtent(const wxFont& font);
// Puts the text on the clipboard; false when the clipboard cannot be
// opened (nothing changes then).
bool CopyTextToClipboard(const CString& text);

// New bitmaps, each the caller's; an invalid bitmap when the source is.
// A grey copy through the plain or the light ramp; alpha kept.
wxBitmap CreateGrayIcon(const wxBitmap& icon, bool light);
// Every visible pixel's alpha multiplied by factor (at most 255); with
// gray also greyed through the plain ramp.
wxBitmap CreateFadedIcon(const wxBitmap& icon, double factor, bool gray);
// The overlay drawn over the base, both scaled to width x height.
wxBitmap OverlayIcons(const wxBitmap& base, const wxBitmap& overlay, int width, int height);
