// Logging shorthands of the access code: most of its lines go to the
// system log and the user log, each only while its switch is on, and the
// trace lines to the extended log, which the system log's switch gates.
// Any thread.
#pragma once

#include "core/app_services.h"
#include "core/log_file.h"

template <typename... A>
void AccessLog(const char* fmt, const A&... args) {
  SysAndUserLog(fmt, args...);
}

template <typename... A>
void AccessSysLog(const char* fmt, const A&... args) {
  if (App().IsSysLogOn()) LogPrintf(SysLog(), fmt, args...);
}

template <typename... A>
void AccessUserLog(const char* fmt, const A&... args) {
  if (App().IsUserLogOn()) LogPrintf(UserLog(), fmt, args...);
}

template <typename... A>
void AccessExLog(const char* fmt, const A&... args) {
  if (App().IsSysLogOn()) LogPrintf(ExLog(), fmt, args...);
}

// Keeps the system, user and extended logs open for a scope of the access
// thread (its whole access; a socket driven on its own holds them for each
// receive pass), so that its many single-line records cost one open of
// each log, not one each.
class CAccessLogHold {
 public:
  CAccessLogHold() : m_sys(SysLog()), m_user(UserLog()), m_ex(ExLog()) {}
  CAccessLogHold(const CAccessLogHold&) = delete;
  CAccessLogHold& operator=(const CAccessLogHold&) = delete;

 private:
  CLogFile::CHold m_sys;
  CLogFile::CHold m_user;
  CLogFile::CHold m_ex;
};
