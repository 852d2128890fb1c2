// CWxGuardedApp: the wxApp base of the program and of the window tests. A
// resident program must not end because one handler failed: an exception
// that escapes a wx event handler, or reaches the wx main loop, is written
// to the system log (_Log.txt) and the program goes on. While the object
// lives, the platform message loops' catches write there too
// (SetEscapedExceptionReporter). GUI thread.
#pragma once

#include <wx/app.h>

class CWxGuardedApp : public wxApp {
 public:
  CWxGuardedApp();
  ~CWxGuardedApp() override;

  // Every handler call of wx passes here: what it throws is logged and
  // the event counts as handled.
  void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
  // The queued calls (CallAfter, queued events): one that throws is
  // logged, and those queued after it still run. They run from the
  // toolkit's idle callback, which an exception must not cross.
  void ProcessPendingEvents() override;
  // What escaped elsewhere in the loop (wx's own code): logged, and the
  // loop goes on.
  bool OnExceptionInMainLoop() override;
  // Past the loop: logged (wx then ends the program).
  void OnUnhandledException() override;
  // A failed toolkit check is logged; no modal box stops a resident
  // program (or a test run) to ask about it.
  void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                       const wxChar* msg) override;
};
