/*
 * Runs one message loop per thread, found through a table shared by the process. The drivers all
 * end up in ProcessUntil, which alternates a batch of queued messages (DeliverBatch) with at most
 * one due timer (FireNextTimer) until neither has work. The real-time loop then blocks until the
 * time WaitTimeout works out, while the test loop moves its virtual clock from one due time to the
 * next. Timers and CallAfter calls share a list under m_timerMutex, which is released before a
 * handler runs.
 */
#include "platform/message_loop.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>

#include "platform/escaped_exceptions.h"
#include "platform/sync.h"
#include "platform/window.h"

namespace {

// The loop of each thread, by thread id. A map rather than a thread-local
// pointer, so that a loop destroyed on another thread still unregisters.
struct LoopTable {
  std::mutex mutex;
  std::map<DWORD, CMessageLoop*> loops;
};

LoopTable& GetLoopTable() {
  // Never freed, so a loop destroyed while the process exits can still lock the table.
  static LoopTable* table = new LoopTable;
  return *table;
}

constexpr ULONGLONG kNoDeadline = std::numeric_limits<ULONGLONG>::max();
// RunUntil looks at its condition at least this often, for conditions set
// by other threads without a message.
constexpr DWORD kConditionPollMs = 5;

}  // namespace

CMessageLoop::CMessageLoop(IClock& clock, std::unique_ptr<IClock> ownedClock)
    : m_ownedClock(std::move(ownedClock)), m_clock(clock), m_threadId(RegisterCurrentThread()) {
  {
    LoopTable& table = GetLoopTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Throwing from the constructor means the destructor doesn't run, so the entry of the loop
    // already registered for this thread stays.
    if (!table.loops.emplace(m_threadId, this).second) {
      throw std::logic_error("CMessageLoop: this thread already has a message loop");
    }
  }
  m_queue = GetCurrentThreadMessageQueue();
  if (GetMainThreadId() == 0) SetMainThreadId(m_threadId);
}

CMessageLoop::~CMessageLoop() {
  window_detail::DetachLoop(this);
  {
    LoopTable& table = GetLoopTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.loops.erase(m_threadId);
  }
  m_queue->SetWakeCallback(nullptr);
  // Nothing is left for a later loop of this thread; senders still waiting
  // are released.
  m_queue->Clear();
  // Gives up the main thread's role if this thread holds it, so that the next loop constructed can
  // claim it.
  if (GetMainThreadId() == m_threadId) SetMainThreadId(0);
}

CMessageLoop* CMessageLoop::GetCurrent() {
  const DWORD id = GetCurrentThreadId();
  if (id == 0) return nullptr;
  LoopTable& table = GetLoopTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.loops.find(id);
  return it == table.loops.end() ? nullptr : it->second;
}

bool CMessageLoop::IsOwningThread() const { return GetCurrentThreadId() == m_threadId; }

void CMessageLoop::SetThreadMessageHandler(std::function<void(const MSG&)> handler) {
  m_threadMessageHandler = std::move(handler);
}

void CMessageLoop::SetWakeCallback(std::function<void()> wake) { m_queue->SetWakeCallback(std::move(wake)); }

std::optional<ULONGLONG> CMessageLoop::NextTimerDue() const {
  std::lock_guard<std::mutex> lock(m_timerMutex);
  std::optional<ULONGLONG> next;
  for (const Timer& t : m_timers) {
    if (!next || t.due < *next) next = t.due;
  }
  return next;
}

// The time is read once: a timer that falls due during the pass waits for the next call. A WM_QUIT
// is recorded but doesn't end the pass.
size_t CMessageLoop::DispatchPending() { return ProcessUntil(m_clock.NowMs(), false); }

size_t CMessageLoop::GetTimerCount() const {
  std::lock_guard<std::mutex> lock(m_timerMutex);
  return m_timers.size();
}

size_t CMessageLoop::GetQueuedCount() const { return m_queue->GetCount(); }

void CMessageLoop::RequestQuit(int code) {
  // The code goes in before the flag, so a thread that sees the flag also sees its code.
  m_quitCode.store(code);
  m_quitRequested.store(true);
}

// Arming an existing window and id pair replaces its interval and due time and gives it a new
// order, which puts it behind timers already armed for the same moment. At time 100, ms 3 is
// raised to 10 and falls due at 110.
void CMessageLoop::ArmTimer(HWND hwnd, UINT_PTR id, UINT ms) {
  const ULONGLONG interval = std::clamp<ULONGLONG>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const ULONGLONG due = m_clock.NowMs() + interval;
  std::lock_guard<std::mutex> lock(m_timerMutex);
  const unsigned long long order = ++m_nextOrder;
  for (Timer& t : m_timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = interval;
      t.due = due;
      t.order = order;
      return;
    }
  }
  m_timers.push_back(Timer{hwnd, id, interval, due, order});
}

bool CMessageLoop::DisarmTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(m_timerMutex);
  auto it = std::find_if(m_timers.begin(), m_timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == m_timers.end()) return false;
  m_timers.erase(it);
  return true;
}

void CMessageLoop::DisarmTimers(HWND hwnd) {
  std::lock_guard<std::mutex> lock(m_timerMutex);
  std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

// Takes at most budget messages off the queue and returns how many, counting a WM_QUIT and thread
// messages dropped for want of a handler.
size_t CMessageLoop::DeliverBatch(bool stopAtQuit, size_t budget) {
  // Only what is waiting now (and one more look, for a quit request), so
  // that timers get their turn between batches.
  const size_t waiting = m_queue->GetCount() + 1;
  size_t delivered = 0;
  for (size_t i = 0; i < waiting && delivered < budget; ++i) {
    MSG msg;
    if (!m_queue->Peek(&msg, nullptr, 0, 0, true)) break;
    ++delivered;
    if (!msg.hwnd && msg.message == WM_QUIT) {
      RequestQuit(static_cast<int>(msg.wParam));
      // Messages behind the WM_QUIT stay in the queue.
      if (stopAtQuit) break;
      continue;
    }
    if (msg.hwnd) {
      DispatchMessage(&msg);
    } else if (m_threadMessageHandler) {
      // An exception from the handler is reported here, so the rest of the batch is still
      // delivered.
      try {
        m_threadMessageHandler(msg);
      } catch (...) {
        char where[40];
        std::snprintf(where, sizeof where, "thread message 0x%X", msg.message);
        ReportEscapedException(where);
      }
    }
  }
  return delivered;
}

namespace {
// The window of the timers that CallAfter arms: no window has its handle.
char g_callWindowTag;
const HWND kCallWindow = reinterpret_cast<HWND>(&g_callWindowTag);
}  // namespace

void CMessageLoop::CallAfter(UINT ms, std::function<void()> call) {
  const ULONGLONG interval = std::clamp<ULONGLONG>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  {
    // The call and its timer are added under one lock, so FireNextTimer can't find the timer
    // without its call.
    std::lock_guard<std::mutex> lock(m_timerMutex);
    const UINT_PTR id = ++m_nextCallId;
    m_calls.emplace_back(id, std::move(call));
    m_timers.push_back(Timer{kCallWindow, id, interval, m_clock.NowMs() + interval, ++m_nextOrder});
  }
  // A loop may be blocked with a timeout worked out before this timer existed; waking it makes it
  // work out a new one.
  m_queue->Interrupt();
}

// Fires the timer with the earliest due time not after until, the lower order winning a tie.
// Returns false when there is none.
bool CMessageLoop::FireNextTimer(ULONGLONG until) {
  MSG msg{nullptr, WM_TIMER, 0, 0, 0};
  std::function<void()> call;
  {
    std::lock_guard<std::mutex> lock(m_timerMutex);
    Timer* best = nullptr;
    for (Timer& t : m_timers) {
      if (t.due > until) continue;
      if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) best = &t;
    }
    if (!best) return false;
    // Must come before the clock is read: a virtual clock then shows the due time to the handler.
    // On a real clock this does nothing, and now may be later than due.
    MoveClockTo(best->due);
    const ULONGLONG now = m_clock.NowMs();
    if (best->hwnd == kCallWindow) {
      msg.hwnd = kCallWindow;
      // The id is copied because the erase invalidates best. The timer goes before its call runs,
      // so it fires once.
      const UINT_PTR id = best->id;
      m_timers.erase(m_timers.begin() + (best - m_timers.data()));
      auto it = std::find_if(m_calls.begin(), m_calls.end(), [id](const auto& c) { return c.first == id; });
      if (it != m_calls.end()) {
        call = std::move(it->second);
        m_calls.erase(it);
      }
    } else {
      // The next firing is one interval after this one was due, unless the
      // loop fell behind by a whole interval: then the missed firings are
      // dropped, as Windows keeps at most one WM_TIMER pending.
      best->due += best->interval;
      if (best->due <= now) best->due = now + best->interval;
      msg.hwnd = best->hwnd;
      msg.wParam = best->id;
      msg.time = static_cast<DWORD>(now);
    }
  }
  // The handler may kill or re-arm this timer, or others: no lock is held
  // and nothing of the list is kept across the call.
  if (call) {
    call();
  } else if (msg.hwnd != kCallWindow) {
    DispatchMessage(&msg);
  }
  return true;
}

// Returns the number of messages and timer firings. With stopAtQuit, a quit request ends the pass
// before another timer fires.
size_t CMessageLoop::ProcessUntil(ULONGLONG until, bool stopAtQuit) {
  size_t total = 0;
  for (;;) {
    if (total >= kMaxDeliveriesPerPass) {
      std::fprintf(stderr, "CMessageLoop: %zu deliveries without becoming idle; yielding\n", total);
      break;
    }
    // The batch gets only what is left of the cap, so the total can pass it by no more than one
    // timer firing.
    const size_t delivered = DeliverBatch(stopAtQuit, kMaxDeliveriesPerPass - total);
    total += delivered;
    if (stopAtQuit && IsQuitRequested()) break;
    // One timer at a time, so that messages its handler posts get a batch before the next timer.
    if (FireNextTimer(until)) {
      ++total;
      continue;
    }
    // A batch that delivered something may have caused new posts, so only an empty one with no
    // timer due counts as idle.
    if (delivered == 0) break;
  }
  return total;
}

// ---------------------------------------------------------------------------
// CRealTimeMessageLoop

CRealTimeMessageLoop::CRealTimeMessageLoop(IClock& clock) : CMessageLoop(clock, nullptr) {}

// Milliseconds until the deadline or the next timer, whichever is sooner: at 1000, with deadline
// 5000 and a timer due at 1030, it gives 30. A time already past gives 0, and kNoDeadline without
// timers gives INFINITE.
DWORD CRealTimeMessageLoop::WaitTimeout(ULONGLONG deadline) const {
  ULONGLONG target = deadline;
  if (auto next = NextTimerDue()) target = std::min(target, *next);
  if (target == kNoDeadline) return INFINITE;
  const ULONGLONG now = NowMs();
  if (target <= now) return 0;
  return static_cast<DWORD>(std::min<ULONGLONG>(target - now, 0x7FFFFFFF));
}

int CRealTimeMessageLoop::Run() {
  while (!IsQuitRequested()) {
    ProcessUntil(NowMs(), true);
    if (IsQuitRequested()) break;
    const auto stamp = m_queue->InterruptStamp();
    m_queue->WaitForMessage(WaitTimeout(kNoDeadline), stamp);
  }
  // Clears the request so that Run can be called again; the code stays readable.
  ClearQuit();
  return GetQuitCode();
}

void CRealTimeMessageLoop::Quit(int exitCode) {
  // The flag is set before the wake-up, so the woken loop finds it.
  RequestQuit(exitCode);
  m_queue->Interrupt();
}

// Makes one pass even for ms 0, unless a quit is already pending. It doesn't clear a quit, so a
// later Run returns at once with that code.
void CRealTimeMessageLoop::RunFor(DWORD ms) {
  const ULONGLONG deadline = NowMs() + ms;
  while (!IsQuitRequested()) {
    ProcessUntil(NowMs(), true);
    if (IsQuitRequested() || NowMs() >= deadline) break;
    const auto stamp = m_queue->InterruptStamp();
    m_queue->WaitForMessage(WaitTimeout(deadline), stamp);
  }
}

bool CRealTimeMessageLoop::RunUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = NowMs() + timeoutMs;
  for (;;) {
    ProcessUntil(NowMs(), true);
    if (done()) return true;
    // Asks once more at the end, so a condition met since the last look still counts, even after a
    // quit.
    if (IsQuitRequested() || NowMs() >= deadline) return done();
    const auto stamp = m_queue->InterruptStamp();
    m_queue->WaitForMessage(std::min(WaitTimeout(deadline), kConditionPollMs), stamp);
  }
}

// ---------------------------------------------------------------------------
// CTestMessageLoop

CTestMessageLoop::CTestMessageLoop() : CTestMessageLoop(OwnClock{}, new CVirtualClock()) {}

// The base takes ownership of the clock and is destroyed after this class's members, so
// m_virtualClock stays valid throughout.
CTestMessageLoop::CTestMessageLoop(OwnClock, CVirtualClock* clock)
    : CMessageLoop(*clock, std::unique_ptr<IClock>(clock)), m_virtualClock(*clock) {}

CTestMessageLoop::CTestMessageLoop(CVirtualClock& clock) : CMessageLoop(clock, nullptr), m_virtualClock(clock) {}

size_t CTestMessageLoop::RunUntilIdle() { return ProcessUntil(NowMs(), false); }

// A timer of interval 10 armed at 0 fires at 10 and 20 for AdvanceTo(25), and the clock then moves
// on to 25. The second pass delivers what arrived after the first went idle.
size_t CTestMessageLoop::AdvanceTo(ULONGLONG ms) {
  size_t delivered = ProcessUntil(ms, false);
  MoveClockTo(ms);
  delivered += ProcessUntil(ms, false);
  return delivered;
}

size_t CTestMessageLoop::AdvanceBy(ULONGLONG ms) { return AdvanceTo(NowMs() + ms); }

// Measured with GetTickCount64, since the virtual clock stands still while this thread waits. The
// queue is checked again after each wait, so waking without a message doesn't end it early.
bool CTestMessageLoop::WaitForMessage(DWORD realTimeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + realTimeoutMs;
  for (;;) {
    if (!m_queue->IsEmpty()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    m_queue->WaitForMessage(static_cast<DWORD>(deadline - now));
  }
}
