/*
 * Implements the scope guard, events and tick counts on the standard library's mutex, condition
 * variable and steady clock. Event state changes under the event's mutex, and wakers notify after
 * releasing it; waiters then recheck their own condition. Both tick counts measure from one shared
 * origin.
 */
#include "platform/sync.h"

#include <chrono>
#include <thread>

namespace {
using SteadyClock = std::chrono::steady_clock;

// The origin of the tick counts: taken by the first call, which the
// initialiser below makes happen while the program loads.
SteadyClock::time_point ProcessStart() {
  static const SteadyClock::time_point start = SteadyClock::now();
  return start;
}
[[maybe_unused]] const SteadyClock::time_point g_touchStart = ProcessStart();
}  // namespace

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object) {
  if (initialLock) Lock();
}

CSingleLock::~CSingleLock() {
  if (m_locked) Unlock();
}

BOOL CSingleLock::Lock(DWORD timeoutMs) {
  // A guard that already holds the object reports TRUE without locking it again, so a single
  // Unlock balances repeated calls; a null object gives FALSE.
  if (!m_object || m_locked) return m_locked ? TRUE : FALSE;
  m_locked = m_object->Lock(timeoutMs) != FALSE;
  return m_locked ? TRUE : FALSE;
}

BOOL CSingleLock::Unlock() {
  if (!m_object || !m_locked) return TRUE;
  // Cleared before the release, so the destructor won't unlock a second time.
  m_locked = false;
  return m_object->Unlock();
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset) : m_manual(manualReset != FALSE), m_signaled(initiallyOwn != FALSE) {}

BOOL CEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signaled = true;
  }
  m_cv.notify_all();
  return TRUE;
}

BOOL CEvent::ResetEvent() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signaled = false;
  return TRUE;
}

BOOL CEvent::PulseEvent() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The event ends up clear even when nobody waits, so a pulse also cancels an earlier SetEvent.
    m_signaled = false;
    if (m_waiters == 0) return TRUE;
    ++m_generation;
    if (m_manual) {
      m_manualReleaseBelow = m_generation;
    } else {
      ++m_autoTokens;
    }
  }
  // Waking just one thread could pick a waiter that began after the pulse, which would sleep again
  // while the eligible one stayed asleep.
  m_cv.notify_all();
  return TRUE;
}

DWORD CEvent::Wait(DWORD ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A waiter that starts at generation 0 is released by the pulse that makes it 1; a thread
  // arriving afterwards notes 1 and keeps waiting.
  const unsigned long long myGeneration = m_generation;
  auto ready = [&] {
    if (m_signaled) return true;
    if (myGeneration < m_manualReleaseBelow) return true;
    return myGeneration < m_generation && m_autoTokens > 0;
  };
  ++m_waiters;
  bool got;
  if (ms == INFINITE) {
    m_cv.wait(lock, ready);
    got = true;
  } else {
    got = m_cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
  }
  --m_waiters;
  if (got) {
    // The signal is consumed before any pulse token, and still under the mutex, so two auto-reset
    // waiters can't take the same one.
    if (m_signaled) {
      if (!m_manual) m_signaled = false;
    } else if (!(myGeneration < m_manualReleaseBelow)) {
      --m_autoTokens;
    }
  }
  // A token nobody was left to take must not release a later waiter.
  if (m_waiters == 0) m_autoTokens = 0;
  return got ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CEvent::IsSignaled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_signaled ? TRUE : FALSE;
}

DWORD WaitForSingleObject(CEvent& event, DWORD ms) { return event.Wait(ms); }

void Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ULONGLONG GetTickCount64() {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - ProcessStart());
  return static_cast<ULONGLONG>(elapsed.count());
}

// Keeps the low 32 bits: 4294967301 ms reads as 5.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu); }
