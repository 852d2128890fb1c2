// Logging shorthands of the application object: a start-up line goes to
// the system log and the user log, each while its switch is on. Any thread.
#pragma once

#include "core/app_services.h"
#include "core/log_file.h"

template <typename... A>
void AppLogLine(const char* fmt, const A&... args) {
  SysAndUserLog(fmt, args...);
}

// A failure: to the system log, and shown (the display logs it for the
// user log).
template <typename... A>
void AppReportFailure(const char* fmt, const A&... args) {
  CStringA line(FormatA(fmt, args...));
  if (App().IsSysLogOn()) App().GetLog(AppLog::System).WriteLine(line);
  App().PostErrorMessage(CString(line), FALSE, TRUE);
}
