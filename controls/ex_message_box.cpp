/*
 * Converts the box's fixed form from dialog units to pixels, then moves the lower edges and the
 * buttons by the height the wrapped text needs.
 */
#include "controls/ex_message_box.h"

#include <algorithm>

// Dialog 583's parts, in dialog units.
namespace {
constexpr int kExBoxWidth = 248, kExBoxHeight = 72;
constexpr int kExIconX = 14, kExIconY = 12, kExIconSize = 20;
constexpr int kExTextX = 39, kExTextY = 12, kExTextW = 194, kExTextH = 25;
constexpr int kExButtonY = 52, kExButtonW = 44, kExButtonH = 13;
constexpr int kExOkX = 143, kExCancelX = 193;
}  // namespace

int ExMessageBoxTextWidth(const CDialogUnits& du) { return du.X(kExTextW); }

CExMessageBoxLayout LayoutExMessageBox(int mode, bool hasText, int textHeight, const CDialogUnits& du) {
  CExMessageBoxLayout l;
  l.icon = du.Rect(kExIconX, kExIconY, kExIconSize, kExIconSize);
  l.text = du.Rect(kExTextX, kExTextY, kExTextW, kExTextH);
  l.ok = du.Rect(kExOkX, kExButtonY, kExButtonW, kExButtonH);
  l.cancel = du.Rect(kExCancelX, kExButtonY, kExButtonW, kExButtonH);
  l.clientWidth = du.X(kExBoxWidth);
  l.clientHeight = du.Y(kExBoxHeight);
  // A short text may shrink the box, but never under its icon.
  const int dy = hasText ? std::max(textHeight, l.icon.bottom - l.text.top) - l.text.Height() : 0;
  // dy may be negative: the icon ends at 32 units and the text starts at 12, so the text can fall
  // from 25 to 20 units and no further.
  l.text.bottom += dy;
  l.clientHeight += dy;
  if (mode == kExBoxOkCancel) {
    l.ok.Offset(0, dy);
    l.cancel.Offset(0, dy);
  } else if (mode == kExBoxOkOnly) {
    // OK moves by the distance between the buttons, 193 - 143 = 50 units, so it lands on Cancel's
    // left edge.
    l.ok.Offset(l.cancel.left - l.ok.left, dy);
    l.showCancel = false;
  }
  return l;
}
