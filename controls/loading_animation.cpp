/*
 * Decides from the times passed in when to draw, which frame, and when to give up. After the
 * time-out Tick returns empty steps, but the showing still counts as running until Hide, so Show
 * refuses until then.
 */
#include "controls/loading_animation.h"

int GetLoadingWindowSize(double dpiScale, double scale) {
  // At DPI scale 1, scale 1.0 gives 85 pixels and 0.75 gives 64.
  return static_cast<int>(dpiScale * kLoadingFrameSourcePx / 1.5 * scale);
}

int CenterLoadingWindow(int parentExtent, int size) { return parentExtent / 2 - size / 2; }

bool CLoadingAnimation::Show(int delayMs, ULONGLONG nowMs) {
  if (m_bRunning) return false;
  m_bRunning = true;
  m_bTimedOut = false;
  m_nFrame = 0;
  m_nDelay = delayMs > 0 ? delayMs : 0;
  m_start = nowMs;
  return true;
}

void CLoadingAnimation::Hide() {
  if (!m_bRunning) return;
  m_bRunning = false;
  m_bGreyBackground = false;
}

CLoadingAnimation::Step CLoadingAnimation::First() const {
  Step s;
  s.draw = true;
  s.backgroundOnly = m_nDelay > 0;
  return s;
}

CLoadingAnimation::Step CLoadingAnimation::Tick(ULONGLONG nowMs) {
  Step s;
  if (!m_bRunning || m_bTimedOut) return s;
  if (nowMs < m_start + static_cast<ULONGLONG>(m_nDelay)) return s;
  s.draw = true;
  s.frame = m_nFrame;
  m_nFrame = (m_nFrame + 1) % kLoadingFrameCount;
  // Whole seconds, the delay counted in.
  if ((nowMs / 1000) - (m_start / 1000) > static_cast<ULONGLONG>(kLoadingTimeoutSeconds)) {
    m_bTimedOut = true;
    s.timedOut = true;
  }
  return s;
}
