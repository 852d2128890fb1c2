/*
 * Checks that a thread's time limit is charged with CPU time, not elapsed time, and that the
 * performance counter does measure elapsed time. SetLimit opens a budget for the calling thread,
 * CheckOver compares the time used and sets the flag that IsOver reports, and a new SetLimit
 * clears it.
 */
#include "core/thread_time_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/perf_counter.h"

namespace {

// Burns CPU on this thread until the budget says over, or a wall-clock
// safety limit passes.
bool SpinUntilOver(CThreadTimeLimit& limit, std::chrono::seconds safety) {
  auto end = std::chrono::steady_clock::now() + safety;
  // volatile keeps the compiler from dropping the loop, which would leave less CPU time to
  // measure.
  volatile unsigned sink = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned>(i);
    if (limit.CheckOver()) return true;
  }
  return false;
}

}  // namespace

TEST(ThreadTimeLimit, WaitingUsesNoBudget) {
  CThreadTimeLimit limit;
  limit.SetLimit(100);
  // Sleeps longer than the whole budget, so a wall-clock measurement would already be over.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(limit.CheckOver());
  EXPECT_FALSE(limit.IsOver());

  ASSERT_TRUE(SpinUntilOver(limit, std::chrono::seconds(30)));
  EXPECT_TRUE(limit.IsOver());
  // Thread times count in units of 100 ns, so one millisecond is 10000 of them.
  EXPECT_GE(limit.GetThreadTime() - limit.GetStartTime(), 100 * 10000);

  limit.SetLimit(100);
  EXPECT_FALSE(limit.IsOver()) << "SetLimit clears the flag";
}

TEST(ThreadTimeLimit, LargeBudgetsAreComputedIn64Bits) {
  // 429496 * 10000 is the last product that fits in 32 bits. 429497 * 10000 would wrap to 2704
  // units, about 0.27 ms, and the loop below would use that up.
  for (DWORD budget : {429496u, 429497u, 500000u, 4294967295u}) {
    CThreadTimeLimit limit;
    limit.SetLimit(budget);
    EXPECT_EQ(limit.GetLimitTime() - limit.GetStartTime(), static_cast<LONGLONG>(budget) * 10000) << budget;
    // Just past the 32-bit range the product would wrap to a fraction of a
    // millisecond.
    volatile unsigned sink = 0;
    for (int i = 0; i < 2000000; ++i) sink = sink + static_cast<unsigned>(i);
    EXPECT_FALSE(limit.CheckOver()) << budget;
  }
}

TEST(ThreadTimeLimit, MeasuresTheThreadThatRestartedIt) {
  CThreadTimeLimit limit;
  limit.SetLimit(50);
  // Another thread burning CPU does not use this thread's budget.
  std::thread other([] {
    // Burns four times the 50 ms budget, so time counted for the whole process would exceed it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    volatile unsigned sink = 0;
    while (std::chrono::steady_clock::now() < end) sink = sink + 1;
  });
  other.join();
  EXPECT_FALSE(limit.CheckOver());
}

TEST(PerfCounter, MeasuresFromStart) {
  CPerfCounter counter;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(counter.GetElapsedMilliseconds(), 20);
  EXPECT_GE(counter.GetElapsedMicroseconds(), 20000.0);
  EXPECT_DOUBLE_EQ(CPerfCounter::kMicrosecondsPerTick * CPerfCounter::kTicksPerMicrosecond, 1.0);
}
