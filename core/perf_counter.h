// CPerfCounter: a high-resolution stopwatch on the monotonic clock, for the
// timing lines of the logs and short interactive measurements. Each object
// is used by one thread at a time; the factors are constants shared by all.
#pragma once

#include "platform/types.h"

class CPerfCounter {
 public:
  // Ticks of the counter per second (nanoseconds here).
  static constexpr double kFrequency = 1e9;
  static constexpr double kMicrosecondsPerTick = 1e6 / kFrequency;
  static constexpr double kMillisecondsPerTick = 1e3 / kFrequency;
  static constexpr double kTicksPerMicrosecond = kFrequency / 1e6;

  // Starts the stopwatch.
  CPerfCounter();

  void Start();
  double GetElapsedMicroseconds();
  // Whole milliseconds since Start.
  int GetElapsedMilliseconds();

  // The counter now, in ticks.
  static LONGLONG Now();

 private:
  LONGLONG m_nStart = 0;
  LONGLONG m_nLast = 0;
};
