/*
 * Computes the message window's lines, size, place, blink times and opacity from plain values, and
 * decides what pointer movement should cause. LayOutMessage splits the text, measures the lines
 * through the caller's function and turns one anchor into a place on the screen. AnchorsOfWindow
 * and StoreAnchors go the other way, from a window's rectangle back to the settings, with the same
 * halving, so a saved place is found again. Only CMessagePointerWatch keeps state between calls:
 * Step compares the pointer's present place with the last one.
 */
#include "notify/notify_message_wnd.h"

#include <algorithm>

std::vector<CString> SplitMessageLines(const CString& text) {
  std::vector<CString> lines;
  int start = 0;
  for (;;) {
    const int at = text.Find(L"\\n", start);
    if (at < 0) break;
    // Two pairs in a row give an empty line, which keeps its height in the message.
    lines.push_back(text.Mid(start, at - start));
    start = at + 2;
  }
  // An empty text still gives one empty line, so the layout has at least one line to measure.
  if (start < text.GetLength() || lines.empty()) lines.push_back(text.Mid(start));
  return lines;
}

int MessagePointSize(int point) { return std::max(point, kMsgMinPoint); }

namespace {

bool Intersects(const PlacementRect& a, const PlacementRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

CNotifyMessageLayout LayOutMessage(const CString& text, const CMessageSettings& settings, bool resetPosition,
                                   const MessageMeasure& measure, const PlacementRect& screen,
                                   const PlacementRect& workArea, const std::vector<PlacementRect>& monitors) {
  CNotifyMessageLayout l;
  l.point = MessagePointSize(settings.m_nPoint);
  // Integer division: 24 points give 24 / 12 + 1 = 3 pixels, and the smallest size, 7, gives 1.
  l.margin = l.point / 12 + 1;
  int top = 0;
  for (const CString& t : SplitMessageLines(text)) {
    int w = 0;
    int h = 0;
    measure(t, w, h);
    CNotifyMessageLine line;
    line.text = t;
    // The margin is added once per direction: it is the room on the right and below into which the
    // shadow is shifted.
    const int lw = std::min<int>(screen.Width(), l.margin + w);
    const int lh = std::min<int>(screen.Height(), l.margin + h);
    line.top = top;
    line.rect = {0, top, lw, top + lh};
    top += lh;
    l.width = std::max(l.width, lw);
    l.lines.push_back(line);
  }
  l.height = top;

  CNotifyMessageAnchors a;
  if (resetPosition) {
    a.left = 0;
    a.right = workArea.right;
    // The middle of the work area: (left + right) / 2, which is also right
    // for a work area that does not start at 0.
    a.center = (workArea.left + workArea.right) / 2;
    a.top = 0;
  } else {
    a = {settings.m_nPosXLeft, settings.m_nPosXCenter, settings.m_nPosXRight, settings.m_nPosY};
  }
  int x = a.left;
  switch (settings.m_nAlign) {
    case kMsgAlignCenter:
      // With a centre of 500 and a width of 101, x is 500 - 50 = 450.
      x = a.center - l.width / 2;
      a.left = a.center - l.width / 2;
      a.right = a.center + l.width / 2;
      break;
    case kMsgAlignRight:
      x = a.right - l.width;
      a.center = a.right - l.width / 2;
      a.left = x;
      break;
    default:
      x = a.left;
      a.center = a.left + l.width / 2;
      a.right = a.left + l.width;
      break;
  }
  for (CNotifyMessageLine& line : l.lines) {
    const int lw = line.rect.Width();
    line.xOffset = settings.m_nAlign == kMsgAlignCenter ? (l.width - lw) / 2
                   : settings.m_nAlign == kMsgAlignRight ? l.width - lw
                                                          : 0;
  }
  int y = a.top;
  const PlacementRect window{x, y, x + l.width, y + l.height};
  // Merely touching a monitor's edge is no overlap, and an empty monitor list counts as off
  // screen.
  const bool onScreen = std::any_of(monitors.begin(), monitors.end(),
                                    [&](const PlacementRect& m) { return Intersects(window, m); });
  if (!onScreen) {
    x = workArea.left + (workArea.Width() - l.width) / 2;
    y = workArea.top + (workArea.Height() - l.height) / 2;
  }
  l.x = x;
  l.y = y;
  l.anchors = a;
  return l;
}

CBlinkTimes MessageBlinkTimes(int periodMs) {
  // A period of 1000 gives 600 and 400 ms; 50 is first raised to 100 and gives 60 and 40.
  const int ms = std::max(periodMs, kMsgMinBlinkMs);
  return {ms * 6 / 10, ms * 4 / 10};
}

int MessageAlpha(BOOL alpha, int percent) {
  if (!alpha) return kMsgOpaqueAlpha;
  // 50 percent gives 127; 0 is raised to 10 and gives 25, so the window never vanishes entirely.
  const int p = std::clamp(percent, kMsgMinAlphaPercent, kMsgMaxAlphaPercent);
  return p * 255 / 100;
}

bool IsPointerOverLines(const CNotifyMessageLayout& layout, int x, int y) {
  for (const CNotifyMessageLine& line : layout.lines) {
    PlacementRect r = line.rect;
    r.Offset(line.xOffset, 0);
    if (r.Contains(x, y)) return true;
  }
  return false;
}

CNotifyMessageAnchors AnchorsOfWindow(const PlacementRect& window) {
  CNotifyMessageAnchors a;
  a.left = window.left;
  a.center = window.left + window.Width() / 2;
  a.right = window.left + window.Width();
  a.top = window.top;
  return a;
}

bool StoreAnchors(CMessageSettings& s, const CNotifyMessageAnchors& a) {
  // Compared before the fields are overwritten, otherwise no change would ever be seen.
  const bool changed =
      s.m_nPosXLeft != a.left || s.m_nPosXCenter != a.center || s.m_nPosXRight != a.right || s.m_nPosY != a.top;
  s.m_nPosXLeft = a.left;
  s.m_nPosXCenter = a.center;
  s.m_nPosXRight = a.right;
  s.m_nPosY = a.top;
  return changed;
}

// Acts only on a change between on and off the letters; a repeated answer gives an empty step.
// Leaving after a drag saves the position and does not close, even with closeByMouseMove set.
CPointerStep CMessagePointerWatch::Step(bool over, bool blinking, bool visible, bool closeByMouseMove) {
  CPointerStep s;
  if (over) {
    if (!m_bOver) {
      // Entering: the letters stay shown while the pointer rests on them.
      m_bOver = true;
      s.stopBlink = true;
      s.drawVisible = blinking && !visible;
    }
    return s;
  }
  if (!m_bOver) return s;
  m_bOver = false;
  if (m_bDragged) {
    m_bDragged = false;
    s.savePosition = true;
  } else if (closeByMouseMove) {
    s.close = true;
    return s;
  }
  s.resumeBlink = blinking;
  return s;
}
