/*
 * Drives the message loop in two forms: one on a virtual clock that moves when a test moves it,
 * and one in real time. A recording window logs what it receives with the loop's time, so a test
 * arms timers, posts messages, runs the loop and compares the log. Callbacks on the window let a
 * test post, kill, re-arm or throw in the middle of a delivery. The loop and the log must be made
 * before the window, which refers to both, and a thread can have one loop at a time. Virtual tests
 * check exact times, while real-time tests check counts and bounds.
 */
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/escaped_exceptions.h"
#include "platform/exceptions.h"
#include "platform/window.h"

namespace {

// Writes every delivery as "<kind><n>@<virtual ms>": t = timer, p = posted
// window message (id - WM_USER), q = thread message, c = command.
class RecordingWnd : public CWnd {
 public:
  // Uses EXPECT because the fatal ASSERT form returns from the function, which a constructor does
  // not allow. The loop and the log are held by reference and must outlive the window.
  RecordingWnd(CMessageLoop& loop, std::vector<std::string>& log) : m_loop(loop), m_log(log) {
    EXPECT_TRUE(Create(L"RecordingWnd", L"", &loop));
  }
  void OnTimer(UINT_PTR id) override {
    // Recorded before the callback runs, so the entry stands ahead of whatever the callback causes
    // and is kept even if the callback throws.
    Record("t", static_cast<long long>(id));
    if (onTimer) onTimer(id);
  }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The id is made signed before the subtraction, so one below WM_USER shows as a negative
    // number instead of wrapping around.
    Record("p", static_cast<long long>(message) - WM_USER);
    if (onMessage) onMessage(message);
    return static_cast<LRESULT>(wParam) + lParam;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    Record("c", static_cast<long long>(wParam));
    // The caller decides through lParam whether the command counts as handled.
    return lParam != 0;
  }
  void Record(const char* kind, long long n) {
    // A timer 1 that fires at 3000 ms gives "t1@3000".
    m_log.push_back(kind + std::to_string(n) + "@" + std::to_string(m_loop.NowMs()));
  }
  // Both callbacks may stay empty, in which case the window just records.
  std::function<void(UINT_PTR)> onTimer;
  std::function<void(UINT)> onMessage;

 private:
  CMessageLoop& m_loop;
  std::vector<std::string>& m_log;
};

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  // The space goes in front of every entry but the first, so an empty log gives an empty string,
  // as the row expecting no deliveries needs.
  for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

// One row: a script of steps and the deliveries expected, in order.
// T <id> <ms>  SetTimer          K <id>  KillTimer
// P <n>        PostMessage(WM_USER+n) to the window
// Q <n>        PostThreadMessage(WM_USER+n) to the loop's thread
// A <ms>       AdvanceBy          I       RunUntilIdle
struct LoopCase {
  const char* name;
  const char* script;
  const char* expected;
};

// Among timers due at the same time, arming order decides, and firing does not change it: at 6000
// timer 1 still precedes timer 2 although it fired more recently. Arming again does move a timer
// to the back. In rearming_replaces_the_interval the clock stands at 1500 when 3000 is set, so the
// next firing is at 4500 and the one after, at 7500, lies past the end at 6500.
const LoopCase kLoopCases[] = {
    {"periodic_fires_n_times_over_n_intervals", "T1 3000; A 9000", "t1@3000 t1@6000 t1@9000"},
    {"not_before_it_is_due", "T1 3000; A 8999", "t1@3000 t1@6000"},
    {"in_steps_the_same_as_at_once", "T1 3000; A 1000; A 2000; A 2999; A 1", "t1@3000 t1@6000"},
    {"ties_fire_in_arming_order", "T1 1000; T2 1000; A 2000", "t1@1000 t2@1000 t1@2000 t2@2000"},
    {"rearming_moves_a_timer_behind_in_ties", "T1 1000; T2 1000; T1 1000; A 1000", "t2@1000 t1@1000"},
    {"mixed_intervals_in_due_order", "T1 2000; T2 3000; A 6000",
     "t1@2000 t2@3000 t1@4000 t1@6000 t2@6000"},
    {"posted_messages_go_before_due_timers", "P1; T1 100; P2; A 100", "p1@0 p2@0 t1@100"},
    {"window_and_thread_messages_share_one_fifo", "P1; Q2; P3; Q4; I", "p1@0 q2@0 p3@0 q4@0"},
    {"nothing_is_delivered_until_the_loop_runs", "P1; Q2; T1 10", ""},
    {"killed_timer_stops", "T1 1000; A 2500; K1; A 5000", "t1@1000 t1@2000"},
    {"rearming_replaces_the_interval", "T1 1000; A 1500; T1 3000; A 5000", "t1@1000 t1@4500"},
    {"zero_interval_is_the_minimum", "T1 0; A 30", "t1@10 t1@20 t1@30"},
    {"messages_posted_between_advances", "T1 1000; A 1000; P5; A 1000", "t1@1000 p5@1000 t1@2000"},
};

class LoopScript : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopScript, DeliversInTheExpectedOrder) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  // Thread messages belong to no window, so the recording window never sees them and this handler
  // logs them instead.
  loop.SetThreadMessageHandler([&](const MSG& msg) {
    log.push_back("q" + std::to_string(msg.message - WM_USER) + "@" + std::to_string(loop.NowMs()));
  });
  std::stringstream script(GetParam().script);
  std::string step;
  while (std::getline(script, step, ';')) {
    std::stringstream in(step);
    char op = 0;
    // The zeros stay in place for operands a step leaves out. "T1 3000" gives op T, a 1 and b
    // 3000; "P1" leaves b at 0, and "I" leaves both.
    unsigned long long a = 0, b = 0;
    in >> op >> a >> b;
    switch (op) {
      // SetTimer must return the id it was given. A failed check here ends the whole test, not
      // just the step.
      case 'T': ASSERT_EQ(wnd.SetTimer(a, static_cast<UINT>(b)), a); break;
      case 'K': ASSERT_TRUE(wnd.KillTimer(a)); break;
      case 'P': ASSERT_TRUE(wnd.PostMessage(WM_USER + static_cast<UINT>(a))); break;
      case 'Q': ASSERT_TRUE(PostThreadMessage(loop.GetThreadId(), WM_USER + static_cast<UINT>(a), 0, 0)); break;
      case 'A': loop.AdvanceBy(a); break;
      case 'I': loop.RunUntilIdle(); break;
      default: FAIL() << "bad step " << step;
    }
  }
  EXPECT_EQ(Join(log), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopScript, testing::ValuesIn(kLoopCases),
                         [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(TestMessageLoop, MessagesPostedByATimerHandlerComeBeforeTheNextFiring) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  // Both timers are due at 1000, yet the message posted by the first arrives before the second
  // fires. The loop must therefore empty its queue between single firings, not just between
  // moments of the clock.
  wnd.onTimer = [&](UINT_PTR) { wnd.PostMessage(WM_USER + 7); };
  wnd.SetTimer(1, 1000);
  wnd.SetTimer(2, 1000);
  loop.AdvanceBy(2000);
  EXPECT_EQ(Join(log), "t1@1000 p7@1000 t2@1000 p7@1000 t1@2000 p7@2000 t2@2000 p7@2000");
}

TEST(TestMessageLoop, ATimerMayKillOrRearmItselfInItsHandler) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  int fired1 = 0;
  wnd.onTimer = [&](UINT_PTR id) {
    // The count goes up for timer 1 alone, and its first firing at 1000 sets the new interval. It
    // then fires at 6000 and 11000.
    if (id == 1 && ++fired1 == 1) wnd.SetTimer(1, 5000);  // re-arm from inside
    if (id == 2) wnd.KillTimer(2);                        // one-shot
    // Timer 3 was armed first, so at 3000 it goes ahead of timer 4 and removes it. Timer 4 never
    // fires, although it was already due.
    if (id == 3) wnd.KillTimer(4);                        // kills a timer due at the same time
  };
  wnd.SetTimer(1, 1000);
  wnd.SetTimer(2, 2000);
  wnd.SetTimer(3, 3000);
  wnd.SetTimer(4, 3000);
  loop.AdvanceBy(11000);
  // At 6000 timer 3 precedes timer 1, because timer 1 was re-armed later. Timers 1 and 3 are the
  // two that remain.
  EXPECT_EQ(Join(log), "t1@1000 t2@2000 t3@3000 t3@6000 t1@6000 t3@9000 t1@11000");
  EXPECT_EQ(loop.GetTimerCount(), 2u);
}

TEST(TestMessageLoop, ACallAfterADelayFiresOnceAmongTheTimers) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  wnd.SetTimer(1, 200);
  loop.CallAfter(200, [&] { log.push_back("c@" + std::to_string(loop.NowMs())); });
  loop.CallAfter(0, [&] {  // the timer minimum holds
    log.push_back("d@" + std::to_string(loop.NowMs()));
    // Armed at 10 with a delay of 300, so it runs at 310: a delay counts from the moment of the
    // call.
    loop.CallAfter(300, [&] { log.push_back("e@" + std::to_string(loop.NowMs())); });  // from inside one
  });
  // The due time is a point on the loop's clock, not a remaining delay. A delay of 0 was raised to
  // the minimum of 10.
  EXPECT_EQ(loop.NextTimerDue(), std::optional<ULONGLONG>(10));
  loop.AdvanceBy(600);
  // At 200 the timer goes before the call because it was armed first; calls share the ordering of
  // the timers.
  EXPECT_EQ(Join(log), "d@10 t1@200 c@200 e@310 t1@400 t1@600");
  EXPECT_EQ(loop.GetTimerCount(), 1u);  // the calls are gone
}

TEST(TestMessageLoop, AdvancingTheClockDirectlyFiresALateTimerOnce) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  wnd.SetTimer(1, 100);
  // Moves the clock without running the loop, unlike AdvanceBy, which fires timers along the way.
  loop.Clock().Advance(1000);  // as if the loop had been busy for a second
  loop.RunUntilIdle();
  EXPECT_EQ(Join(log), "t1@1000");
  ASSERT_TRUE(loop.NextTimerDue().has_value());
  // Missed firings are not made up: the next one is counted from the late firing, 1000 plus 100,
  // so nine skipped intervals cause no burst.
  EXPECT_EQ(*loop.NextTimerDue(), 1100u);
}

TEST(TestMessageLoop, MessagesFromOtherThreadsAreDeliveredInTheirOrder) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  std::vector<UINT> threadMessages;
  loop.SetThreadMessageHandler([&](const MSG& msg) { threadMessages.push_back(msg.message); });
  const HWND hwnd = wnd.GetSafeHwnd();
  const DWORD loopThread = loop.GetThreadId();
  std::thread poster([&] {
    for (UINT i = 1; i <= 50; ++i) {
      ASSERT_TRUE(::PostMessage(hwnd, WM_USER + i, 0, 0));
      ASSERT_TRUE(PostThreadMessage(loopThread, WM_USER + 100 + i, 0, 0));
    }
  });
  // Joined before the loop runs, so all 100 messages are already queued and the log can be read
  // here without a race.
  poster.join();
  EXPECT_TRUE(log.empty()) << "nothing runs on the poster's thread";
  loop.RunUntilIdle();
  ASSERT_EQ(log.size(), 50u);
  ASSERT_EQ(threadMessages.size(), 50u);
  for (UINT i = 1; i <= 50; ++i) {
    // The virtual clock was never moved, so every entry carries time 0.
    EXPECT_EQ(log[i - 1], "p" + std::to_string(i) + "@0");
    EXPECT_EQ(threadMessages[i - 1], WM_USER + 100 + i);
  }
}

TEST(TestMessageLoop, WaitsForAMessageFromAnotherThread) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  const HWND hwnd = wnd.GetSafeHwnd();
  // With a timeout of 0 and an empty queue the call returns at once.
  EXPECT_FALSE(loop.WaitForMessage(0));
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::PostMessage(hwnd, WM_USER + 1, 0, 0);
  });
  // The wait passes in real time while the virtual clock stands still. The ten seconds are just an
  // upper limit, and waiting delivers nothing: that is left to RunUntilIdle.
  EXPECT_TRUE(loop.WaitForMessage(10000));
  poster.join();
  loop.RunUntilIdle();
  EXPECT_EQ(Join(log), "p1@0");
}

TEST(TestMessageLoop, QuitRequestIsRecorded) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  wnd.onMessage = [&](UINT) { PostQuitMessage(42); };
  wnd.PostMessage(WM_USER + 1);
  wnd.PostMessage(WM_USER + 2);
  loop.RunUntilIdle();
  EXPECT_TRUE(loop.IsQuitRequested());
  EXPECT_EQ(loop.GetQuitCode(), 42);
  // The request is noted but does not stop RunUntilIdle, so the second message is still delivered.
  EXPECT_EQ(Join(log), "p1@0 p2@0");
}

// The loop reports what escaped through the upper layers' reporter (the
// program's system log) and goes on with the next message.
TEST(TestMessageLoop, AHandlerThatThrowsDoesNotStopTheLoop) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  std::vector<std::string> reported;
  // The reporter refers to a local vector, so it is removed again below before that vector goes
  // out of scope.
  SetEscapedExceptionReporter([&](const CStringA& line) { reported.push_back(line.GetString()); });
  RecordingWnd wnd(loop, log);
  wnd.onMessage = [&](UINT message) {
    if (message == WM_USER + 1) throw std::runtime_error("handler failed");
    if (message == WM_USER + 2) throw CFileException(CFileException::diskFull, ENOSPC, L"/data/Arrived.dat");
  };
  // Throws an int, which has no message to show, to reach the report for an unknown type.
  loop.SetThreadMessageHandler([](const MSG&) { throw 7; });
  wnd.PostMessage(WM_USER + 1);
  wnd.PostMessage(WM_USER + 2);
  PostThreadMessage(loop.GetThreadId(), WM_USER + 3, 0, 0);
  wnd.PostMessage(WM_USER + 4);
  loop.RunUntilIdle();
  SetEscapedExceptionReporter(nullptr);
  // The two window messages whose handler threw are in the log because recording comes first. The
  // thread message has no entry, and message 4 shows that the loop went on.
  EXPECT_EQ(Join(log), "p1@0 p2@0 p4@0");
  ASSERT_EQ(reported.size(), 3u);
  // WM_USER is 0x400, so message 1 is reported as 0x401.
  EXPECT_EQ(reported[0], "uncaught exception in window message 0x401: std::exception: handler failed");
  EXPECT_NE(reported[1].find("window message 0x402: CFileException: "), std::string::npos) << reported[1];
  EXPECT_NE(reported[1].find("/data/Arrived.dat"), std::string::npos) << reported[1];
  EXPECT_EQ(reported[2], "uncaught exception in thread message 0x403: an exception of unknown type");
}

TEST(TestMessageLoop, OnlyOneLoopPerThread) {
  CTestMessageLoop loop;
  EXPECT_EQ(CMessageLoop::GetCurrent(), &loop);
  EXPECT_THROW(CTestMessageLoop second, std::logic_error);
  // The failed constructor must leave the first loop registered as the current one.
  EXPECT_EQ(CMessageLoop::GetCurrent(), &loop);
  EXPECT_NE(GetMainThreadId(), 0u);
}

TEST(TestMessageLoop, LeftoversDoNotReachTheNextLoopOfTheThread) {
  std::vector<std::string> log;
  {
    CTestMessageLoop first;
    first.SetThreadMessageHandler([&](const MSG&) { log.push_back("first"); });
    // Posted but never delivered, because the first loop is destroyed without running. The second
    // loop has the same thread, so the message must be dropped with the first one.
    PostThreadMessage(first.GetThreadId(), WM_USER, 0, 0);
  }
  CTestMessageLoop second;
  second.SetThreadMessageHandler([&](const MSG&) { log.push_back("second"); });
  second.RunUntilIdle();
  EXPECT_TRUE(log.empty());
}

TEST(TestMessageLoop, WakeCallbackAndNextDueServeAnOutsideLoop) {
  CTestMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  // Atomic because a post from another thread can run the callback on that thread.
  std::atomic<int> wakes{0};
  loop.SetWakeCallback([&] { ++wakes; });
  EXPECT_FALSE(loop.NextTimerDue().has_value());
  wnd.SetTimer(9, 250);
  EXPECT_GE(wakes.load(), 1) << "a new timer needs a new wake-up time";
  EXPECT_EQ(loop.NextTimerDue(), std::optional<ULONGLONG>(250));
  const int before = wakes.load();
  const HWND hwnd = wnd.GetSafeHwnd();
  // Joined at once, so the wake count has settled before it is compared.
  std::thread([&] { ::PostMessage(hwnd, WM_USER + 3, 0, 0); }).join();
  EXPECT_GT(wakes.load(), before);
  // One message is handled; the timer at 250 does not count, as the clock is still at 0.
  EXPECT_EQ(loop.DispatchPending(), 1u);
  EXPECT_EQ(Join(log), "p3@0");
  // The loop outlives the counter, which was declared after it, so the callback that refers to the
  // counter is taken off first.
  loop.SetWakeCallback(nullptr);
}

// --- the real-time driver ----------------------------------------------------

TEST(RealTimeMessageLoop, FiresATimerRepeatedly) {
  CRealTimeMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  wnd.SetTimer(1, 15);
  // Returns as soon as three firings are logged. The ten seconds only keep a broken loop from
  // hanging the test, so a slow machine does not fail it.
  EXPECT_TRUE(loop.RunUntil([&] { return log.size() >= 3; }, 10000));
  wnd.KillTimer(1);
}

TEST(RealTimeMessageLoop, DeliversAPostFromAnotherThread) {
  CRealTimeMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  const HWND hwnd = wnd.GetSafeHwnd();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::PostMessage(hwnd, WM_USER + 5, 0, 0);
  });
  EXPECT_TRUE(loop.RunUntil([&] { return !log.empty(); }, 10000));
  poster.join();
  ASSERT_EQ(log.size(), 1u);
  // The time after the @ is real and differs from run to run, so just the prefix is compared.
  EXPECT_EQ(log[0].substr(0, 3), "p5@");
}

TEST(RealTimeMessageLoop, QuitFromAnotherThreadEndsRun) {
  CRealTimeMessageLoop loop;
  std::thread quitter([&] {
    // The pause gives Run time to block first, so the request has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.Quit(7);
  });
  EXPECT_EQ(loop.Run(), 7);
  quitter.join();
  EXPECT_FALSE(loop.IsQuitRequested()) << "Run consumes the request";
}

TEST(RealTimeMessageLoop, ATimerArmedFromAnotherThreadWakesABlockedRun) {
  CRealTimeMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  wnd.onTimer = [&](UINT_PTR) {
    // The timer is removed in its first firing, before the quit request, which is why the log ends
    // with one entry.
    wnd.KillTimer(1);
    PostQuitMessage(3);
  };
  const HWND hwnd = wnd.GetSafeHwnd();
  // Run blocks with no timer and no message; only the new timer can end it.
  std::thread armer([&] {
    // Without this pause the timer might be armed before Run starts to wait, and the wake-up would
    // not be tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::SetTimer(hwnd, 1, 10);
  });
  EXPECT_EQ(loop.Run(), 3);
  armer.join();
  EXPECT_EQ(log.size(), 1u);
}

TEST(RealTimeMessageLoop, RunForDeliversWhatArrivesMeanwhile) {
  CRealTimeMessageLoop loop;
  std::vector<std::string> log;
  RecordingWnd wnd(loop, log);
  wnd.PostMessage(WM_USER + 1);
  const ULONGLONG start = GetSystemClock().NowMs();
  loop.RunFor(30);
  // The loop keeps running for the full span even though its one message is handled early. No
  // upper bound is checked, since that would depend on the load of the machine.
  EXPECT_GE(GetSystemClock().NowMs() - start, 30u);
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
