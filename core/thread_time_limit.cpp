/*
 * Measures one thread's CPU time against a limit that Restart works out in advance; SetLimit goes
 * through Restart, so a new budget starts from the calling thread's current time.
 */
#include "core/thread_time_limit.h"

#include <time.h>

namespace {

LONGLONG CpuTime(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<LONGLONG>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}

}  // namespace

void CThreadTimeLimit::SetLimit(DWORD budgetMs) {
  m_nLimitMs = budgetMs;
  m_bOver = false;
  Restart();
}

void CThreadTimeLimit::Restart() {
  m_thread = pthread_self();
  m_bHaveThread = true;
  m_nStart = CpuTime(CLOCK_THREAD_CPUTIME_ID);
  // In 64 bits: a 32-bit product would wrap for budgets above 429,496 ms
  // and end the match at once.
  m_nLimit = m_nStart + static_cast<LONGLONG>(m_nLimitMs) * 10000;
}

LONGLONG CThreadTimeLimit::GetThreadTime() const {
  if (!m_bHaveThread || pthread_equal(m_thread, pthread_self())) return CpuTime(CLOCK_THREAD_CPUTIME_ID);
  clockid_t clock;
  if (pthread_getcpuclockid(m_thread, &clock) != 0) return CpuTime(CLOCK_THREAD_CPUTIME_ID);
  return CpuTime(clock);
}

bool CThreadTimeLimit::CheckOver() {
  // CheckOver only sets the flag, so an overrun stays reported after a later Restart, until
  // SetLimit clears it.
  if (GetThreadTime() >= m_nLimit) m_bOver = true;
  return m_bOver;
}
