// The message loop that drives the non-visual windows of window.h: posted
// messages, sent messages from other threads, thread messages and timers.
//
// A loop belongs to the thread that constructs it (at most one loop per
// thread). That thread is registered (thread.h) and the loop takes its
// messages from that thread's queue, so PostMessage to a window and
// PostThreadMessage to the loop's thread are delivered in one FIFO order.
// Timers fire in due-time order (ties in arming order) and only when no
// posted message is waiting, like WM_TIMER on Windows. Windows' minimum
// timer interval (10 ms) applies; a periodic timer's next firing is due one
// interval after the last due time, and a timer that fell behind by more
// than an interval fires once and resumes from now.
//
// Two drivers:
// - CRealTimeMessageLoop, for the program and integration tests: blocks
//   until a message arrives or a timer falls due. Another event loop (the
//   GUI toolkit's) can drive it instead of Run(): SetWakeCallback tells it
//   that the loop needs attention, NextTimerDue when to come back, and
//   DispatchPending does the work.
// - CTestMessageLoop, on a CVirtualClock: nothing happens until the test
//   calls RunUntilIdle or AdvanceBy, and time moves only then.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/types.h"

namespace window_detail {
struct LoopAccess;
}

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

class CMessageLoop {
 public:
  CMessageLoop(const CMessageLoop&) = delete;
  CMessageLoop& operator=(const CMessageLoop&) = delete;
  virtual ~CMessageLoop();

  // The loop of the calling thread, nullptr when it has none.
  static CMessageLoop* GetCurrent();

  const IClock& GetClock() const { return m_clock; }
  ULONGLONG NowMs() const { return m_clock.NowMs(); }
  DWORD GetThreadId() const { return m_threadId; }
  bool IsOwningThread() const;

  // Receives the messages posted to the loop's thread without a window
  // (PostThreadMessage); they are dropped when no handler is set. Set on
  // the owning thread.
  void SetThreadMessageHandler(std::function<void(const MSG&)> handler);

  // For an outside event loop: wake is called, on whichever thread posts,
  // after every post or send to this loop and every timer change. It must
  // be thread-safe and must not call back into the loop.
  void SetWakeCallback(std::function<void()> wake);
  // The earliest due time of a timer (in NowMs terms), none without timers.
  std::optional<ULONGLONG> NextTimerDue() const;
  // Delivers the waiting messages and fires the timers due by now, on the
  // owning thread. Returns how many deliveries were made.
  size_t DispatchPending();

  // Calls call once, on the owning thread, when ms (at least the timer
  // minimum) have passed: a timer without a window, for code below the
  // windows that must wait without blocking the thread. It fires in the
  // timers' order and is dropped with the loop. Any thread.
  void CallAfter(UINT ms, std::function<void()> call);

  // A WM_QUIT was taken from the queue (PostQuitMessage) or Quit called.
  bool IsQuitRequested() const { return m_quitRequested.load(); }
  int GetQuitCode() const { return m_quitCode.load(); }

  // Counts of what is waiting (for tests and diagnostics).
  size_t GetTimerCount() const;
  size_t GetQueuedCount() const;

 protected:
  // The loop uses clock; with ownedClock it also owns it (for a loop that
  // makes its own clock). Registers the calling thread as the owner.
  CMessageLoop(IClock& clock, std::unique_ptr<IClock> ownedClock);

  // Delivers waiting messages and fires timers due by `until`, in order,
  // until neither is left. With stopAtQuit it returns after a WM_QUIT.
  size_t ProcessUntil(ULONGLONG until, bool stopAtQuit);
  // A virtual-clock loop moves its clock to a timer's due time before
  // firing it; the real one cannot.
  virtual void MoveClockTo(ULONGLONG /*ms*/) {}
  void RequestQuit(int code);
  void ClearQuit() { m_quitRequested.store(false); }

  // The cap on deliveries in one ProcessUntil: a handler that posts to
  // itself for ever would otherwise hold the loop there.
  static constexpr size_t kMaxDeliveriesPerPass = 100000;

  std::shared_ptr<CThreadMessageQueue> m_queue;

 private:
  friend struct window_detail::LoopAccess;

  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    ULONGLONG interval;
    ULONGLONG due;
    unsigned long long order;
  };

  // Timers are changed under m_timerMutex only; callers wake the loop
  // afterwards (m_queue->Interrupt) with no lock held.
  void ArmTimer(HWND hwnd, UINT_PTR id, UINT ms);
  bool DisarmTimer(HWND hwnd, UINT_PTR id);
  void DisarmTimers(HWND hwnd);
  size_t DeliverBatch(bool stopAtQuit, size_t budget);
  bool FireNextTimer(ULONGLONG until);

  std::unique_ptr<IClock> m_ownedClock;
  IClock& m_clock;
  DWORD m_threadId;
  mutable std::mutex m_timerMutex;
  std::vector<Timer> m_timers;
  // The calls of CallAfter, by the id of their timer (whose window is
  // kCallWindow).
  std::vector<std::pair<UINT_PTR, std::function<void()>>> m_calls;
  UINT_PTR m_nextCallId = 0;
  unsigned long long m_nextOrder = 0;
  std::function<void(const MSG&)> m_threadMessageHandler;
  std::atomic<bool> m_quitRequested{false};
  std::atomic<int> m_quitCode{0};
};

class CRealTimeMessageLoop : public CMessageLoop {
 public:
  // clock: the system clock unless a test gives another.
  explicit CRealTimeMessageLoop(IClock& clock = GetSystemClock());

  // Runs until Quit or WM_QUIT; returns the exit code. On the owning
  // thread.
  int Run();
  // Ends Run (and RunFor / RunUntil) from any thread.
  void Quit(int exitCode = 0);
  // Runs for ms of real time (less when quit).
  void RunFor(DWORD ms);
  // Runs until done() holds (checked whenever the waiting work is done,
  // and at least every 5 ms) or timeoutMs passed; returns done().
  bool RunUntil(const std::function<bool()>& done, DWORD timeoutMs);

 private:
  DWORD WaitTimeout(ULONGLONG deadline) const;
};

class CTestMessageLoop : public CMessageLoop {
 public:
  // On a virtual clock of its own, starting at 0 ms.
  CTestMessageLoop();
  // On the given clock, which must outlive the loop.
  explicit CTestMessageLoop(CVirtualClock& clock);

  CVirtualClock& Clock() { return m_virtualClock; }

  // Delivers every waiting message (also those posted meanwhile) in FIFO
  // order, and any timer already due. Returns the number of deliveries.
  size_t RunUntilIdle();
  // Moves the clock forward by ms, firing every timer that falls due on the
  // way at its due time, with the waiting messages delivered between
  // firings. Returns the number of deliveries.
  size_t AdvanceBy(ULONGLONG ms);
  size_t AdvanceTo(ULONGLONG ms);
  // Waits up to realTimeoutMs of real time for a message from another
  // thread; true when one is waiting. Delivers nothing.
  bool WaitForMessage(DWORD realTimeoutMs);

 protected:
  void MoveClockTo(ULONGLONG ms) override { m_virtualClock.AdvanceTo(ms); }

 private:
  struct OwnClock {};
  CTestMessageLoop(OwnClock, CVirtualClock* clock);
  CVirtualClock& m_virtualClock;
};
