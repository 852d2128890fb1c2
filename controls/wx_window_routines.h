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

#include <functional>
#include <vector>

#include "controls/window_routines.h"
#include "platform/cstring.h"

class wxDialog;
class wxFont;
class wxWindow;

// On a window already shown, GTK shows a control moved into its form's
// place (an "unknown" object's) only at the next idle time: a part made
// now (window and its children) shows whole at once.
void ShowMovedControls(wxWindow* window);

// GTK gives a window's controls their font and their theme's padding
// when the window is realized, and measures them smaller before: the
// window (not yet shown) is realized and every best size of it forgotten,
// so that a fit made next measures what will be shown.
void MeasureAsShown(wxWindow* window);
// Some sizes settle only once the window is on the screen: refit runs
// (on the GUI thread, once) when the window has been mapped.
void RefitWhenMapped(wxWindow* window, std::function<void()> refit);
// Forgets the best sizes of the window and everything in it.
void InvalidateBestSizes(wxWindow* window);

// The displays, in the toolkit's order.
std::vector<CDisplayArea> GetDisplayAreas();
// A window's rectangle on the screen: a top-level window's frame, its outer
// rectangle by the frame extents (GetFrameExtentsOf), a child's own
// rectangle.
PlacementRect GetScreenRectOf(const wxWindow* window);

// The window manager's frame round a top-level window: its own extents
// (_NET_FRAME_EXTENTS) once the window manager set them, else the last
// ones that window manager gave a window of this process, else none
// (known false: no window manager, or none told yet; the window manager is
// then asked for them, _NET_REQUEST_FRAME_EXTENTS). A child: none.
CFrameExtents GetFrameExtentsOf(const wxWindow* window);
// The window's own size without its frame.
wxSize GetInnerSizeOf(const wxWindow* window);
// Moves a top-level window so that its frame's outer corner lies on the
// screen point (a child: its own corner).
void MoveFrameTo(wxWindow* window, PlacementPoint outerTopLeft);
// A top-level window just placed by its frame calls place() once more when
// the window manager tells extents other than those the placement used
// (the first window of a window manager, placed before the window manager
// answered) and the window still stands where it was put. Watches for
// limitMs; a later call replaces an earlier one.
void ReplaceWhenFrameExtentsArrive(wxWindow* window, std::function<void()> place, int limitMs = 3000);
// A dialog or box of the program centred on its owner (the owner's
// top-level window; none or hidden: the work area of the display it stands
// on), as CentreOnParent does, but made to come out whole inside the work
// area of that display by its frame (FitFrameInWorkArea: made smaller only
// as far as its minimum size allows, its title bar kept on the area).
// Placed once more when the window manager tells the frame.
void CentreInWorkArea(wxWindow* window, const wxWindow* owner);
// A window at a remembered place (its frame's outer corner): kept there
// when its whole frame lies inside the work area of that display, else
// moved (and fitted) just far enough to lie inside it.
void MoveIntoWorkArea(wxWindow* window, PlacementPoint outerTopLeft);
// A native dialog of the toolkit (a GTK file or folder picker, whose size
// the toolkit chooses as it maps it): once it maps, its frame is centred
// over the parent's frame (none: the screen) and kept inside the work area.
// wx does not list such a dialog among its top-level windows: from here
// on, until it is destroyed, GetOpenDialogs and FindChildDialog find it.
void KeepNativeDialogInWorkArea(wxDialog* dialog, const wxWindow* parent);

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
// Every shown dialog of the program, not being deleted: wx's top-level
// dialogs and the native pickers KeepNativeDialogInWorkArea keeps.
std::vector<wxDialog*> GetOpenDialogs();
// The first shown dialog owned by the window or by a control inside it
// (not by another top-level window); null when none.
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
