// The loading indicator's timing, apart from its window: twelve frames a
// turn at one every 50 ms, an optional delay showing the plain square
// first, and a single notice to the owner once 15 whole seconds have
// passed (the drawing then stops). Driven by a GUI-thread timer, so
// nothing runs after the indicator is hidden or destroyed.
#pragma once

#include "platform/types.h"

constexpr int kLoadingFrameCount = 12;
constexpr UINT kLoadingFrameMs = 50;
constexpr int kLoadingTimeoutSeconds = 15;
// Told to the owner once at the time-out (lParam 1).
constexpr UINT kCommandLoadingTimedOut = 590;
constexpr int kLoadingFrameSourcePx = 128;

// The side of the square: the 128-pixel frames at two thirds, scaled.
int GetLoadingWindowSize(double dpiScale, double scale);
// The square's left (or top) in a parent of that client width (height).
int CenterLoadingWindow(int parentExtent, int size);

class CLoadingAnimation {
 public:
  // False (and nothing changes) while it runs.
  bool Show(int delayMs, ULONGLONG nowMs);
  void Hide();
  struct Step {
    bool draw = false;            // repaint
    bool backgroundOnly = false;  // the plain square
    int frame = 0;                // the frame to draw
    bool timedOut = false;        // tell the owner now
  };
  // What the window draws at the first paint of a showing.
  Step First() const;
  Step Tick(ULONGLONG nowMs);
  bool IsRunning() const { return m_bRunning; }
  // Grey for the first showing, white after the first hide.
  bool IsGreyBackground() const { return m_bGreyBackground; }

 private:
  bool m_bRunning = false;
  bool m_bTimedOut = false;
  bool m_bGreyBackground = true;
  int m_nFrame = 0;
  int m_nDelay = 0;
  ULONGLONG m_start = 0;
};
