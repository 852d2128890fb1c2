/*
 * Copies an unreadable file to a free name beside it, after reporting the problem. Both entry
 * points run ReportAndCopy, which picks the name, reports, then copies; only
 * SetAsideUnreadableFile goes on to delete the original, and only after TRUE came back.
 */
#include "core/bad_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "core/util.h"
#include "platform/file.h"

const wchar_t* const kBadFileMessage =
    L"データが読み込めません\r\n(%s)\r\n\r\n以下のファイルにバックアップして新たなファイルを作ります\r\n\r\n%s";

CString FindFreeBadFileName(const CString& path) {
  for (int n = 1; n <= kMaxBadFileCopies; ++n) {
    CString name = path + L".bad";
    if (n > 1) {
      CString number;
      number.Format(L"%d", n);
      name += number;
    }
    if (!CUtil::Exists(name)) return name;
  }
  return CString();
}

bool CopyToNewFile(const CString& source, const CString& target) {
  const std::string from = AfxPathToNative(source);
  const std::string to = AfxPathToNative(target);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL fails if the name was taken since it was found free; returning here, before the unlink
  // below, leaves that other file alone.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // A write may take fewer bytes than asked: of 65536 read, 40000 written leaves 25536 to send
    // from offset 40000.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The original may be deleted next, so errors that surface only at fsync or close must also fail
  // the copy.
  if (ok && ::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  ::close(in);
  if (!ok) ::unlink(to.c_str());
  return ok;
}

namespace {

// Reports the file and copies it; TRUE when the copy is complete.
BOOL ReportAndCopy(const CString& path, const CStringA& reason, const char* context, CString* pCopy) {
  const CString copy = FindFreeBadFileName(path);
  if (pCopy) *pCopy = copy;

  CString message;
  message.Format(kBadFileMessage, CString(reason), copy.IsEmpty() ? path + L".bad" : copy);
  if (App().IsSysLogOn()) {
    CString line = message;
    // The pair goes first: replacing \n alone would leave the \r in the log line.
    line.Replace(L"\r\n", L" ");
    line.Replace(L"\n", L" ");
    LogPrintf(SysLog(), "%s", CStringA(line));
  }
  // The log argument is FALSE because the system log has its line from the block above.
  App().PostErrorMessage(message, FALSE, TRUE);

  if (copy.IsEmpty() || !CopyToNewFile(path, copy)) {
    if (App().IsSysLogOn())
      LogPrintf(SysLog(), "! %s - the file could not be copied; it stays in place: %s", context, path);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL CopyAsideDamagedFile(const CString& path, const CStringA& reason, const char* context, CString* pCopy) {
  return ReportAndCopy(path, reason, context, pCopy);
}

BOOL SetAsideUnreadableFile(const CString& path, const CStringA& reason, const char* context, CString* pCopy) {
  if (!ReportAndCopy(path, reason, context, pCopy)) return FALSE;
  try {
    CFile::Remove(path);
  } catch (CException& removeError) {
    if (App().IsSysLogOn())
      LogPrintf(SysLog(), "! %s - CException: %s", context, GetExceptionMessage(removeError, path));
  }
  // A failed removal is only logged: the copy is complete, so the result stays TRUE with the
  // original still there.
  return TRUE;
}
