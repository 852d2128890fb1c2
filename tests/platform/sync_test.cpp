/*
 * Checks the critical section, the scope lock, the events and the tick count, on one thread where
 * the result is fixed and across threads where release matters. Events are first run through
 * scripts of sets, resets, pulses and waits of zero length, then with real waiting threads. The
 * thread tests do not rely on who starts first: a set event keeps its signal until it is taken or
 * reset, and a pulse is repeated until the waiter has passed. Long time-outs only keep a failing
 * test from hanging.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Spins (briefly sleeping) until cond holds or about two seconds passed.
template <typename Cond>
bool Eventually(Cond cond) {
  // 400 rounds of 5 ms make two seconds, a little more on a busy machine; the condition is tried
  // once more after the last sleep.
  for (int i = 0; i < 400; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

TEST(CCriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CCriticalSection cs;
  cs.Lock();
  cs.Lock(1000);  // the time-out form waits like the plain one
  // Tries from a second thread, because the owner's own TryLock would succeed on a recursive lock.
  // The same thread unlocks again, as only the owner may.
  auto otherTry = [&] {
    bool got = false;
    std::thread t([&] {
      got = cs.TryLock() != FALSE;
      if (got) cs.Unlock();
    });
    t.join();
    return got;
  };
  EXPECT_FALSE(otherTry());
  cs.Unlock();
  EXPECT_FALSE(otherTry()) << "one Unlock per Lock";
  cs.Unlock();
  EXPECT_TRUE(otherTry());
}

TEST(CSingleLock, ReleasesWhatItHoldsAtScopeEnd) {
  CCriticalSection cs;
  {
    CSingleLock lock(&cs, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(lock.Lock());
    // Were the section locked twice here, the one release at scope end would leave it held and the
    // thread below could not get it.
    EXPECT_TRUE(lock.Lock()) << "a second Lock on a held guard does not lock twice";
  }
  bool free = false;
  std::thread t([&] {
    free = cs.TryLock() != FALSE;
    if (free) cs.Unlock();
  });
  t.join();
  EXPECT_TRUE(free);
}

// One row: the event's kind and a script of operations with the expected
// outcome of each wait. S = SetEvent, R = ResetEvent, P = PulseEvent,
// + = Wait(0) succeeds, - = Wait(0) times out.
struct EventCase {
  // Becomes part of the test's name, where googletest allows only letters, digits and underscores.
  const char* name;
  BOOL initial;
  BOOL manual;
  const char* script;
};

// Read a script from left to right. In "SS+-" the second set finds the event already set, so the
// first wait takes the only signal and the next one times out. In "+++R-" a manual event passes
// each wait until it is reset.
const EventCase kEventCases[] = {
    {"auto_initially_set_is_consumed_by_one_wait", TRUE, FALSE, "+-"},
    {"auto_set_lets_one_wait_through", FALSE, FALSE, "-S+-"},
    {"auto_sets_do_not_add_up", FALSE, FALSE, "SS+-"},
    {"auto_reset_clears", FALSE, FALSE, "SR-"},
    {"manual_stays_set_for_every_wait", TRUE, TRUE, "+++R-"},
    {"manual_set_then_reset", FALSE, TRUE, "-S++R-S+"},
    {"pulse_without_waiters_leaves_it_clear", FALSE, TRUE, "P-S+P-"},
    {"auto_pulse_without_waiters_leaves_it_clear", FALSE, FALSE, "P-"},
};

class EventScript : public testing::TestWithParam<EventCase> {};

TEST_P(EventScript, WaitsSucceedExactlyWhenSignalled) {
  const EventCase& c = GetParam();
  CEvent event(c.initial, c.manual);
  int step = 0;
  for (const char* p = c.script; *p; ++p, ++step) {
    switch (*p) {
      case 'S': event.SetEvent(); break;
      case 'R': event.ResetEvent(); break;
      case 'P': event.PulseEvent(); break;
      case '+': EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0) << "step " << step; break;
      case '-': EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT) << "step " << step; break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EventScript, testing::ValuesIn(kEventCases),
                         [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(CEvent, AutoResetReleasesOneWaiterPerSet) {
  CEvent event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(10000) == WAIT_OBJECT_0) ++released;
    });
  }
  // May come before either thread is waiting; the signal then stays until the first of them takes
  // it.
  event.SetEvent();
  ASSERT_TRUE(Eventually([&] { return released.load() == 1; }));
  // Gives a second waiter that was wrongly released time to show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(released.load(), 1);
  // Must follow the first release: two sets in a row would merge into one, and a waiter would be
  // left to time out.
  event.SetEvent();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(CEvent, ManualResetReleasesEveryWaiter) {
  CEvent event(FALSE, TRUE);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(10000) == WAIT_OBJECT_0) ++released;
    });
  }
  // The event stays set, so a thread that starts waiting only after this call passes as well.
  event.SetEvent();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
}

TEST(CEvent, PulseReleasesAManualWaiterWithoutStayingSet) {
  CEvent event(FALSE, TRUE);
  std::atomic<bool> done{false};
  std::thread waiter([&] { done = event.Wait(10000) == WAIT_OBJECT_0; });
  // The waiter may not be waiting yet when a pulse comes: pulse until it
  // has gone through.
  ASSERT_TRUE(Eventually([&] {
    event.PulseEvent();
    return done.load();
  }));
  waiter.join();
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(CEvent, TimedWaitWaitsAtLeastItsTime) {
  CEvent event;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(event.Wait(40), WAIT_TIMEOUT);
  // Only the lower bound is checked, since a loaded machine may wake the thread much later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  // A CSingleLock works on an event too: Lock waits for the signal, and without the second
  // argument nothing is taken yet.
  CSingleLock lock(&event);
  EXPECT_FALSE(lock.Lock(0));
  event.SetEvent();
  EXPECT_TRUE(lock.Lock(0));
}

TEST(TickCount, MovesWithRealTimeAndStartsNearZero) {
  const ULONGLONG before = GetTickCount64();
  Sleep(20);
  const ULONGLONG after = GetTickCount64();
  EXPECT_GE(after - before, 20u);
  // The short count is the low 32 bits of the long one, so it wraps to 0 after about 49.7 days.
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu));
  // Counted from the program's start, not the machine's: well below a day
  // in any test run.
  EXPECT_LT(after, 24ull * 3600 * 1000);
}

}  // namespace
