// The rules of the new-mail message window (CNotifyMessageWnd, in
// notify_message_wnd_window.h) apart from its drawing: the lines of the
// expanded text and their places, the window's size and position by the
// alignment's anchor, the blink times, the opacity, the pointer's test on
// the letters, the position saved after a drag, and the right-click menu.
// Pure; GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "app/app_settings.h"
#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Timers of the window.
constexpr UINT_PTR kMsgTimerBlinkShow = 1;   // one-shot: draw visible, then timer 2
constexpr UINT_PTR kMsgTimerBlinkHide = 2;   // one-shot: draw hidden, then timer 1
constexpr UINT_PTR kMsgTimerPointer = 3;     // the pointer watch
constexpr UINT_PTR kMsgTimerMenuEnd = 7;     // after the context menu
constexpr UINT_PTR kMsgTimerScreenSaver = 333;
constexpr UINT kMsgPointerWatchMs = 100;
constexpr UINT kMsgScreenSaverWatchMs = 50;

constexpr int kMsgMinPoint = 7;
constexpr int kMsgMinBlinkMs = 100;
constexpr int kMsgMinAlphaPercent = 10;
constexpr int kMsgMaxAlphaPercent = 100;
// Opacity without translucency: not 255, so that the window keeps the one
// way of being drawn.
constexpr int kMsgOpaqueAlpha = 254;

// Align values of the settings.
constexpr int kMsgAlignCenter = 0;
constexpr int kMsgAlignLeft = 1;
constexpr int kMsgAlignRight = 4;

// One line of the message.
struct CNotifyMessageLine {
  CString text;
  int xOffset = 0;  // inside the window, by the alignment
  int top = 0;
  PlacementRect rect;  // (0, top, width, top + height), before the offset
};

struct CNotifyMessageAnchors {
  int left = 0;
  int center = 0;
  int right = 0;
  int top = 0;
  bool operator==(const CNotifyMessageAnchors&) const = default;
};

// What the window is made with.
struct CNotifyMessageLayout {
  int point = kMsgMinPoint;  // size in points, at least kMsgMinPoint
  int margin = 1;            // margin x and y: point / 12 + 1
  std::vector<CNotifyMessageLine> lines;
  int width = 0;   // the widest line
  int height = 0;  // the sum of the lines
  int x = 0;       // the window's left and top on the screen
  int y = 0;
  CNotifyMessageAnchors anchors;  // after the placement
};

// The text of a line in the window's font, in pixels.
using MessageMeasure = std::function<void(const CString& line, int& width, int& height)>;

// The expanded text's lines: split at each backslash-n pair; a text that
// ends in one has no empty last line.
std::vector<CString> SplitMessageLines(const CString& text);

// Point size as drawn: at least kMsgMinPoint.
int MessagePointSize(int point);

// The lines, their sizes (each clipped to the screen), the window's size
// and its place by Align: with resetPosition the anchors come from the
// work area (left 0, right the work area's right, centre its middle, top
// 0), else from the settings. A window that would lie off every screen is
// centred in the work area.
CNotifyMessageLayout LayOutMessage(const CString& text, const CMessageSettings& settings, bool resetPosition,
                                   const MessageMeasure& measure, const PlacementRect& screen,
                                   const PlacementRect& workArea, const std::vector<PlacementRect>& monitors);

// The blink's shown and hidden times of a period (at least kMsgMinBlinkMs).
struct CBlinkTimes {
  int shownMs = 0;
  int hiddenMs = 0;
  bool operator==(const CBlinkTimes&) const = default;
};
CBlinkTimes MessageBlinkTimes(int periodMs);

// The window's opacity, 0..255: the percent (10..100) when translucent,
// else kMsgOpaqueAlpha.
int MessageAlpha(BOOL alpha, int percent);

// The pointer (client coordinates) is on the letters: inside a line's
// rectangle at its offset.
bool IsPointerOverLines(const CNotifyMessageLayout& layout, int x, int y);

// The anchors of a window now at that rectangle (SavePosition), and
// whether they differ from the settings' (a settings save is then due).
CNotifyMessageAnchors AnchorsOfWindow(const PlacementRect& window);
bool StoreAnchors(CMessageSettings& settings, const CNotifyMessageAnchors& anchors);

// What the pointer watch does on a step (timer 3, a mouse move).
struct CPointerStep {
  bool stopBlink = false;    // timers 1 and 2 stop
  bool drawVisible = false;  // the letters show (blinking, shown while hidden)
  bool savePosition = false; // the drag ended
  bool close = false;        // closes (121 with 2 to the main window)
  bool resumeBlink = false;  // timer 2 for the shown time
};
class CMessagePointerWatch {
 public:
  // over: the pointer on the letters now. blinking, visible: the window's
  // state; closeByMouseMove: the setting.
  CPointerStep Step(bool over, bool blinking, bool visible, bool closeByMouseMove);
  void SetDragged() { m_bDragged = true; }
  bool IsOver() const { return m_bOver; }
  void Reset() { m_bOver = false; }

 private:
  bool m_bOver = false;
  bool m_bDragged = false;
};
