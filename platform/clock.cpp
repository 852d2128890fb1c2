/*
 * Reads time either from the operating system or from a hand-moved millisecond counter, whose
 * wall-clock seconds are computed on each read under the same mutex.
 */
#include "platform/clock.h"

#include <chrono>

#include "platform/sync.h"

ULONGLONG CSystemClock::NowMs() const { return GetTickCount64(); }

long long CSystemClock::NowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

IClock& GetSystemClock() {
  static CSystemClock clock;
  return clock;
}

CVirtualClock::CVirtualClock(ULONGLONG startMs, long long startSeconds)
    : m_ms(startMs), m_wallBase(startSeconds), m_wallBaseMs(startMs) {}

ULONGLONG CVirtualClock::NowMs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ms;
}

long long CVirtualClock::NowSeconds() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The division drops an unfinished second: with m_wallBaseMs at 500, m_ms of 1499 adds 0 and
  // 1500 adds 1.
  return m_wallBase + static_cast<long long>((m_ms - m_wallBaseMs) / 1000);
}

void CVirtualClock::Advance(ULONGLONG ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ms += ms;
}

void CVirtualClock::AdvanceTo(ULONGLONG ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (ms > m_ms) m_ms = ms;
}

void CVirtualClock::SetNowSeconds(long long seconds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wallBase = seconds;
  // Without this new anchor, time elapsed before the call would be added on top of the seconds
  // just set.
  m_wallBaseMs = m_ms;
}
