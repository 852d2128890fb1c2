// The rules of CExMessageBox (ex_message_box_window.h), the small modal box
// with an icon, a text that the box grows or shrinks to, and OK or OK and
// Cancel. An OK-only box shows OK at Cancel's place and no Cancel, whatever
// its text. GUI thread.
#pragma once

#include "controls/countdown_box.h"

// The button modes.
constexpr int kExBoxOkCancel = 1;
constexpr int kExBoxOkOnly = 0;

struct CExMessageBoxLayout {
  PlacementRect icon, text, ok, cancel;
  bool showCancel = true;
  int clientWidth = 0;
  int clientHeight = 0;
};

// The width the text is wrapped at.
int ExMessageBoxTextWidth(const CDialogUnits& du);
// hasText: the text is not empty (an empty one keeps the form's size);
// textHeight: the height of its lines at that width.
CExMessageBoxLayout LayoutExMessageBox(int mode, bool hasText, int textHeight, const CDialogUnits& du);
