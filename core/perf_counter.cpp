/*
 * Keeps time as a single nanosecond count and measures from the count Start stored, so setting the
 * wall clock does not disturb a measurement.
 */
#include "core/perf_counter.h"

#include <time.h>

CPerfCounter::CPerfCounter() { Start(); }

LONGLONG CPerfCounter::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void CPerfCounter::Start() {
  m_nStart = Now();
  m_nLast = m_nStart;
}

double CPerfCounter::GetElapsedMicroseconds() {
  m_nLast = Now();
  return static_cast<double>(m_nLast - m_nStart) * kMicrosecondsPerTick;
}

int CPerfCounter::GetElapsedMilliseconds() {
  m_nLast = Now();
  // The cast drops the fraction: 1,999,999 ticks give 1.
  return static_cast<int>(static_cast<double>(m_nLast - m_nStart) * kMillisecondsPerTick);
}
