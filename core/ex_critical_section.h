// The program's critical-section lock: a recursive lock whose Lock takes a
// time-out for old call sites and ignores it (it always waits). It keeps a
// locked flag (a count of holds) that callers may read for diagnostics.
#pragma once

#include <atomic>

#include "platform/sync.h"

class CExCriticalSection : public CCriticalSection {
 public:
  BOOL Lock(DWORD /*timeoutIgnored*/ = INFINITE) {
    CCriticalSection::Lock();
    m_nLocked.fetch_add(1);
    return TRUE;
  }
  BOOL Unlock() {
    m_nLocked.fetch_sub(1);
    CCriticalSection::Unlock();
    return TRUE;
  }
  bool IsLocked() const { return m_nLocked.load() > 0; }

 private:
  std::atomic<int> m_nLocked{0};
};

// Holds a CExCriticalSection for a scope.
class CExLockGuard {
 public:
  explicit CExLockGuard(CExCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
  ~CExLockGuard() { m_cs.Unlock(); }
  CExLockGuard(const CExLockGuard&) = delete;
  CExLockGuard& operator=(const CExLockGuard&) = delete;

 private:
  CExCriticalSection& m_cs;
};
