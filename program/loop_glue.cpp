/*
 * Wake, callable from any thread, queues one Dispatch, which runs the loop's waiting messages and
 * then either reports a quit once or arms the wx timer that calls Dispatch again.
 */
#include "program/loop_glue.h"

#include <algorithm>

#include "platform/message_loop.h"

CWxLoopGlue::CWxLoopGlue(CRealTimeMessageLoop& loop, std::function<void()> onQuit)
    : m_loop(loop), m_onQuit(std::move(onQuit)), m_timer(this) {
  Bind(wxEVT_TIMER, &CWxLoopGlue::OnTimer, this);
  m_loop.SetWakeCallback([this] { Wake(); });
  // Picks up what was posted before the callback was set.
  Wake();
}

CWxLoopGlue::~CWxLoopGlue() {
  m_loop.SetWakeCallback({});
  m_timer.Stop();
}

void CWxLoopGlue::Wake() {
  // Thread-safe: CallAfter queues an event; one is enough while it waits.
  if (!m_bPending.exchange(true)) CallAfter(&CWxLoopGlue::Dispatch);
}

void CWxLoopGlue::Dispatch() {
  // Cleared before the pass, so that a post arriving during it queues another Dispatch.
  m_bPending.store(false);
  m_loop.DispatchPending();
  if (m_loop.IsQuitRequested()) {
    if (!m_bQuitSeen && m_onQuit) {
      m_bQuitSeen = true;
      m_onQuit();
    }
    return;
  }
  // A pass is capped; what is left waits for the next one.
  if (m_loop.GetQueuedCount() > 0) Wake();
  Reschedule();
}

void CWxLoopGlue::Reschedule() {
  const std::optional<ULONGLONG> due = m_loop.NextTimerDue();
  if (!due) {
    m_timer.Stop();
    return;
  }
  const ULONGLONG now = m_loop.NowMs();
  // Due 1000 at now 1005 gives 0, not a wrapped unsigned difference; the clamp below makes it 1
  // ms.
  const ULONGLONG wait = *due > now ? *due - now : 0;
  m_timer.StartOnce(static_cast<int>(std::clamp<ULONGLONG>(wait, 1, 0x7FFFFFFF)));
}

void CWxLoopGlue::OnTimer(wxTimerEvent&) { Dispatch(); }
