// The rules of the information pane (the window is CInfoPaneDlg,
// info_pane_window.h): a header pane over a read-only text view. With mail
// information the header pane sits at the top at its own height and the
// view takes the rest; without, the header pane is hidden and the view
// fills the pane. GUI thread.
#pragma once

#include "controls/mail_header_pane.h"

// The view's background, as RGB.
constexpr DWORD kInfoPaneViewRgb = 0xFAF9F5;
constexpr int kInfoPaneFrameId = 1330;
constexpr int kInfoPaneViewId = 1066;
// The target code the view tells its context menu: the header of a mail,
// or no header.
constexpr int kInfoViewTargetMail = 1;
constexpr int kInfoViewTargetNone = -9;

struct CInfoPaneLayout {
  bool headerShown = false;
  PlacementRect header;  // the rectangle the header pane is given
  PlacementRect view;
  int viewTarget = kInfoViewTargetNone;
};

// frame: the working rectangle; headerHeight: the height the header pane
// lays itself out to in that rectangle.
CInfoPaneLayout LayoutInfoPane(const PlacementRect& frame, bool hasMailInfo, int headerHeight);
