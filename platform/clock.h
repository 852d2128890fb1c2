// An injectable clock, so that time-outs and schedules can be tested
// without waiting: production code takes an IClock& and tests hand it a
// CVirtualClock they move by hand.
#pragma once

#include <mutex>

#include "platform/types.h"

class IClock {
 public:
  virtual ~IClock() = default;
  // Monotonic milliseconds from an arbitrary origin; never goes back.
  virtual ULONGLONG NowMs() const = 0;
  // Wall-clock time: seconds since 1970-01-01 00:00 UTC.
  virtual long long NowSeconds() const = 0;
};

// The real clocks (steady clock and time of day). Thread-safe.
class CSystemClock : public IClock {
 public:
  ULONGLONG NowMs() const override;
  long long NowSeconds() const override;
};

// The process-wide system clock; lives as long as the process.
IClock& GetSystemClock();

// A clock that moves only when told to. Advance moves both readings
// together (the wall clock by whole elapsed seconds); SetNowSeconds moves
// the wall clock alone, as a user changing the system time would. Reads
// and moves are thread-safe.
class CVirtualClock : public IClock {
 public:
  // 1700000000 is 2023-11-14 22:13:20 UTC: a fixed, unremarkable default.
  explicit CVirtualClock(ULONGLONG startMs = 0, long long startSeconds = 1700000000);

  ULONGLONG NowMs() const override;
  long long NowSeconds() const override;

  void Advance(ULONGLONG ms);
  // Moves the monotonic reading forward to ms; an earlier ms is ignored.
  void AdvanceTo(ULONGLONG ms);
  void SetNowSeconds(long long seconds);

 private:
  mutable std::mutex m_mutex;
  ULONGLONG m_ms;
  // The wall clock is m_wallBase plus the whole seconds elapsed since
  // m_wallBaseMs, so that many small advances add up exactly.
  long long m_wallBase;
  ULONGLONG m_wallBaseMs;
};
