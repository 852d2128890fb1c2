// Logging helpers shared by the mail records, lists and accounts: lines go
// to the system log and the user log, each when its switch is on. Any
// thread.
#pragma once

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/exceptions.h"

inline void MailModelLog(const CStringA& text) { SysAndUserLog("%s", text); }

template <typename... A>
void MailModelLogF(const char* fmt, const A&... args) {
  MailModelLog(CStringA(FormatA(fmt, args...)));
}

// The text of an exception met while an archive ran: an archive
// exception's own file-name text (which names the version for a layout this
// program does not know) wins over the archive's file name.
inline CStringA ArchiveExceptionText(const CException& e, const CArchive& ar) {
  if (auto* ae = dynamic_cast<const CArchiveException*>(&e)) {
    if (!ae->m_strFileName.IsEmpty()) return GetExceptionMessage(e, ae->m_strFileName);
  }
  return GetExceptionMessage(e, ar.m_strFileName);
}
