// Where the new-mail balloon points and where its window goes: the point
// beside the tray icon (or, without a usable icon rectangle, at the work
// area's bottom-right corner), and the balloon's frame with its stem for
// that point. wx-free; pure functions.
#pragma once

#include "core/window_placement.h"
#include "platform/cstring.h"

// The icon rectangle the tray gave can be pointed at: it was given, has a
// width, and does not lie in the screen's top-left corner (an icon not yet
// embedded reports a rectangle at 0, 0). The sums are of coordinates, not
// sizes.
bool IsTrayRectUsable(bool given, const PlacementRect& icon);

// The small icon's side at a screen resolution: 16 below 120 DPI, 20 below
// 144, else 24.
int SmallIconSize(int dpi);

struct CBalloonAnchorInput {
  bool iconGiven = false;  // the tray answered with a rectangle
  PlacementRect icon;      // the tray icon on the screen
  PlacementRect screen;    // the display the icon is on
  PlacementRect workArea;  // its work area (the screen where none is known)
  int smallIcon = 16;
};

struct CBalloonAnchor {
  PlacementPoint point;
  bool fromIcon = false;  // beside the icon; else the fallback
  CString logLine;        // the fallback's line for the system log, "" when none
};

// The stem's point. The panel the tray sits in is the band along the
// screen edge nearest the icon, as thick as the icon's distance from that
// edge on both sides; the point lies off the icon's centre towards the
// screen's centre by (band - small icon) / 4 + small icon / 2 and is used
// while it stays in the band. Otherwise the work area's bottom-right.
CBalloonAnchor FindBalloonAnchor(const CBalloonAnchorInput& input);

// The stem's size, and how far its point lies in from the body's corner.
constexpr int kBalloonStemLength = 14;
constexpr int kBalloonStemWidth = 16;
constexpr int kBalloonStemInset = 28;
constexpr int kBalloonCornerRadius = 8;

struct CBalloonFrame {
  PlacementRect window;  // the whole window on the screen, stem included
  bool stemAtTop = false;
  int stemX = 0;         // the stem's point, from the window's left
};

// The balloon's window for the point and its body's size: the body lies
// towards the screen's centre (below a point in the upper half), its stem's
// point on the anchor, the whole kept on the screen sideways.
CBalloonFrame PlaceBalloonFrame(PlacementPoint anchor, int bodyWidth, int bodyHeight, const PlacementRect& screen);
