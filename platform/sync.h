// Locks, events and tick counts with the names and meaning of the Windows
// class library: CCriticalSection is recursive, CEvent is manual- or
// auto-reset, CSingleLock releases what it holds when it goes out of scope.
// Every object here may be used from any thread; none may be copied.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/types.h"

// Base of the objects CSingleLock can hold.
class CSyncObject {
 public:
  CSyncObject() = default;
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;
  virtual ~CSyncObject() = default;

  // TRUE when the object was acquired within timeoutMs (INFINITE waits for
  // ever).
  virtual BOOL Lock(DWORD timeoutMs = INFINITE) = 0;
  virtual BOOL Unlock() = 0;
};

// A recursive mutex: the owning thread may lock it again; each Lock needs
// its Unlock. The time-out of Lock(DWORD) is ignored, as it is on Windows,
// where a critical section always waits.
class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection() = default;

  BOOL Lock() {
    m_mutex.lock();
    return TRUE;
  }
  BOOL Lock(DWORD /*timeoutIgnored*/) override { return Lock(); }
  BOOL Unlock() override {
    m_mutex.unlock();
    return TRUE;
  }
  // TRUE when the lock was free or already held by the calling thread.
  BOOL TryLock() { return m_mutex.try_lock() ? TRUE : FALSE; }

 private:
  std::recursive_mutex m_mutex;
};

// Holds a CSyncObject for a scope. Lock and Unlock may be called again as
// needed; the destructor releases the object when this guard holds it.
// Used by one thread at a time.
class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  ~CSingleLock();

  BOOL Lock(DWORD timeoutMs = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_locked ? TRUE : FALSE; }

 private:
  CSyncObject* m_object;
  bool m_locked = false;
};

// A Windows event. An auto-reset event lets one waiter through per
// SetEvent and is then clear again; a manual-reset event lets every waiter
// through until ResetEvent. "initiallyOwn" is the initial signalled state,
// as in the class library. Names and security attributes are not supported
// (the events are process-local).
class CEvent : public CSyncObject {
 public:
  explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE);

  BOOL SetEvent();
  BOOL ResetEvent();
  // Releases the threads waiting right now (all of them for a manual-reset
  // event, one for an auto-reset event) and leaves the event clear.
  BOOL PulseEvent();

  // WAIT_OBJECT_0 when the event was signalled within ms, WAIT_TIMEOUT
  // otherwise. A signalled auto-reset event is cleared by the wait that
  // consumes it.
  DWORD Wait(DWORD ms);
  BOOL Lock(DWORD timeoutMs = INFINITE) override { return Wait(timeoutMs) == WAIT_OBJECT_0 ? TRUE : FALSE; }
  BOOL Unlock() override { return TRUE; }

  // TRUE while signalled (for diagnostics and tests; racy by nature).
  BOOL IsSignaled() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  const bool m_manual;
  bool m_signaled;
  // PulseEvent releases the waiters present at the pulse without leaving
  // the event signalled: each waiter notes the generation it started in;
  // a manual pulse releases every earlier generation, an auto-reset pulse
  // leaves one token for a waiter of an earlier generation.
  unsigned long long m_generation = 0;
  unsigned long long m_manualReleaseBelow = 0;
  int m_autoTokens = 0;
  int m_waiters = 0;
};

DWORD WaitForSingleObject(CEvent& event, DWORD ms);

// Sleeps the calling thread; Sleep(0) yields the processor.
void Sleep(DWORD ms);

// Milliseconds since the process started, from the monotonic clock.
// GetTickCount wraps after 49.7 days as on Windows; GetTickCount64 does not.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
