// CThreadTimeLimit: a CPU-time budget for one thread, so that a pattern
// match that runs away is stopped by the CPU it used, not by wall time
// (waiting for the processor costs nothing). Times are in 100-nanosecond
// units and computed in 64 bits, so any 32-bit budget in milliseconds is
// exact (4,294,967,295 ms included).
//
// The budget measures the thread that last called Restart (or SetLimit);
// CheckOver may be asked from that thread. Not shared between threads.
#pragma once

#include <pthread.h>

#include "platform/types.h"

class CThreadTimeLimit {
 public:
  CThreadTimeLimit() = default;

  // Sets the budget, clears the over flag and restarts.
  void SetLimit(DWORD budgetMs);
  // Takes the calling thread and its CPU time (kernel plus user) as the
  // start; the limit is start + budget x 10,000.
  void Restart();
  // True, and the over flag set, once the thread's CPU time has reached
  // the limit.
  bool CheckOver();
  bool IsOver() const { return m_bOver; }

  DWORD GetLimitMs() const { return m_nLimitMs; }
  LONGLONG GetStartTime() const { return m_nStart; }
  LONGLONG GetLimitTime() const { return m_nLimit; }

  // The CPU time used so far by the thread measured, in 100-ns units.
  LONGLONG GetThreadTime() const;

 private:
  pthread_t m_thread{};
  bool m_bHaveThread = false;
  DWORD m_nLimitMs = 0;
  LONGLONG m_nLimit = 0;
  LONGLONG m_nStart = 0;
  bool m_bOver = false;
};
