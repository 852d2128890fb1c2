// Drives the hidden main window's message loop from the wx event loop: a
// post or a timer change on any thread wakes the loop through one
// CallAfter (coalesced while one is pending), and the next due timer of
// the loop is one wx timer. When the loop is asked to quit, onQuit runs on
// the GUI thread. Construct and destroy on the GUI thread, which owns the
// loop.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>

class CRealTimeMessageLoop;

class CWxLoopGlue : public wxEvtHandler {
 public:
  CWxLoopGlue(CRealTimeMessageLoop& loop, std::function<void()> onQuit);
  ~CWxLoopGlue() override;

  // Dispatches what waits now (also for tests and the start-up).
  void Dispatch();

 private:
  void Wake();
  void OnTimer(wxTimerEvent&);
  void Reschedule();

  CRealTimeMessageLoop& m_loop;
  std::function<void()> m_onQuit;
  wxTimer m_timer;
  std::atomic<bool> m_bPending{false};
  bool m_bQuitSeen = false;
};
