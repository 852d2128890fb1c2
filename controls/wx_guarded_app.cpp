#include "controls/wx_guarded_app.h"

#include <cstdio>

#include "core/app_services.h"
#include "core/log_file.h"
#include "platform/escaped_exceptions.h"

namespace {

// Before the application's services are installed (and after they are
// gone) there is no system log: the line goes to standard error then.
void WriteToSystemLog(const CStringA& line) {
  IAppServices& app = App();
  if (app.IsSysLogOn())
    app.GetLog(AppLog::System).WriteLine(CStringA("◆◆◆ ") + line);
  else
    std::fprintf(stderr, "quillon: %s\n", line.GetString());
}

}  // namespace

CWxGuardedApp::CWxGuardedApp() { SetEscapedExceptionReporter(WriteToSystemLog); }

CWxGuardedApp::~CWxGuardedApp() { SetEscapedExceptionReporter(nullptr); }

void CWxGuardedApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
  try {
    wxApp::CallEventHandler(handler, functor, event);
  } catch (...) {
    char where[48];
    std::snprintf(where, sizeof where, "the wx handler of event type %d", static_cast<int>(event.GetEventType()));
    ReportEscapedException(where);
  }
}

void CWxGuardedApp::ProcessPendingEvents() {
  // wx takes each call off its queue before it runs it, and holds no lock
  // while it runs: after a throw the queue is whole and goes on.
  for (;;) {
    try {
      wxApp::ProcessPendingEvents();
      return;
    } catch (...) {
      ReportEscapedException("a queued wx call");
    }
  }
}

bool CWxGuardedApp::OnExceptionInMainLoop() {
  ReportEscapedException("the wx main loop");
  return true;
}

void CWxGuardedApp::OnUnhandledException() { ReportEscapedException("the wx application"); }

void CWxGuardedApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                                    const wxChar* msg) {
  const wxString text = wxString::Format("wx check failed: %s(%d) %s: %s %s", file ? file : wxS(""), line,
                                         func ? func : wxS(""), cond ? cond : wxS(""), msg ? msg : wxS(""));
  WriteToSystemLog(CStringA(text.utf8_str().data()));
}
