/*
 * Appends text to a file that other threads or programs may be using, and provides the temporary
 * file, conversion, rename and removal helpers around it. The append methods take the object's
 * lock if asked and pass through one routine that opens, writes, closes and turns exceptions into
 * a report and FALSE. Opening retries while another user holds the file, and a failed write gets
 * one more try on a fresh handle. Reports go to the system log and the screen, with a per-thread
 * depth counter that stops a report from starting another.
 */
#include "core/data_file.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/message_loop.h"

const wchar_t* const kMsgCannotOpenForRead = L"ファイルが読み込みモードでオープンできません\r\n(%s)";
const wchar_t* const kMsgCannotOpenForWrite = L"ファイルが書き込みモードでオープンできません\r\n(%s)";

namespace {

// Takes the object's lock only when asked, and always gives it back.
class OptionalLock {
 public:
  OptionalLock(CCriticalSection& cs, BOOL take) : m_cs(cs), m_taken(take) {
    if (m_taken) m_cs.Lock();
  }
  ~OptionalLock() {
    if (m_taken) m_cs.Unlock();
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

 private:
  CCriticalSection& m_cs;
  // Kept from construction, so the destructor unlocks exactly when the constructor locked.
  BOOL m_taken;
};

// A failure met while a failure is being reported (the system log itself
// cannot be written) must not report again, or the two would recurse.
thread_local int t_reportDepth = 0;

// Counts by scope, so the depth also drops when reporting throws.
struct ReportScope {
  ReportScope() { ++t_reportDepth; }
  ~ReportScope() { --t_reportDepth; }
};

// Reporting for the static helpers, which have no object and so no m_bLogFlag to consult.
void LogAndShow(const CStringA& line) {
  if (t_reportDepth > 0) {
    App().PostErrorMessage(CString(line), FALSE, TRUE);
    return;
  }
  ReportScope scope;
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", line);
  PostErrorMessageFA(TRUE, "%s", line);
}

// FALSE means that a file could not be opened; read and write errors leave as exceptions. The
// target is closed before TRUE is returned, so the caller deletes the source only after that.
BOOL CopyFileContents(const CString& source, const CString& target) {
  CFile in;
  CFile out;
  if (!in.Open(source, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
  if (!out.Open(target, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  char buffer[65536];
  for (;;) {
    UINT n = in.Read(buffer, sizeof buffer);
    if (n == 0) break;
    out.Write(buffer, n);
  }
  out.Close();
  in.Close();
  return TRUE;
}

}  // namespace

namespace {

// Guards g_retryWait, which any thread may read while another replaces it.
std::mutex g_retryWaitMutex;
FileRetryWait g_retryWait;

}  // namespace

// A thread that has a message loop counts as a GUI thread.
bool IsFileRetryWaitRefused() { return CMessageLoop::GetCurrent() != nullptr; }

bool WaitBeforeFileRetry(DWORD ms) {
  // The GUI thread's windows and timers stop while it sleeps.
  if (IsFileRetryWaitRefused()) return false;
  FileRetryWait wait;
  {
    // The function is copied under the mutex and called outside it, so a long wait blocks no other
    // thread and the function may itself call SetFileRetryWait.
    std::lock_guard<std::mutex> lock(g_retryWaitMutex);
    wait = g_retryWait;
  }
  if (wait) {
    wait(ms);
  } else {
    Sleep(ms);
  }
  return true;
}

// Returns the previous function so that the caller can put it back; an empty one brings back
// Sleep.
FileRetryWait SetFileRetryWait(FileRetryWait wait) {
  std::lock_guard<std::mutex> lock(g_retryWaitMutex);
  std::swap(wait, g_retryWait);
  return wait;
}

CDataFile::CDataFile() = default;

CDataFile::~CDataFile() {
  // Abort rather than Close, because a destructor must not let a close error escape as an
  // exception.
  if (IsStreamOpen()) Abort();
}

// Tries up to three times, but only a sharing violation earns another try; other causes return at
// once with the error in e. On a GUI thread the first violation ends it, and m_bRetryRefused tells
// the caller that no wait took place.
BOOL CDataFile::OpenRetry(UINT flags, CFileException* pError) {
  CFileException local;
  CFileException* e = pError ? pError : &local;
  m_bRetryRefused = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // kDataFileUtf8 is this class's own flag and is taken out before the base class sees the
    // flags.
    if (CStdioFile::Open(m_strPath, flags & ~kDataFileUtf8, e)) return TRUE;
    if (e->m_cause != CFileException::sharingViolation) return FALSE;
    if (!WaitBeforeFileRetry(200)) {
      m_bRetryRefused = true;
      return FALSE;
    }
  }
  return FALSE;
}

// Leaves the stream open and positioned at the end on TRUE. Rotate runs before the open, and a
// stream that is already open is kept. With takeLock FALSE the caller is responsible for the lock.
BOOL CDataFile::OpenForAppend(BOOL takeLock) {
  OptionalLock lock(m_cs, takeLock);
  Rotate();
  bool created = false;
  if (!IsStreamOpen()) {
    CFileException e;
    if (!OpenRetry(m_nOpenFlags | CFile::modeNoTruncate, &e)) {
      // Creation is tried only when the file is missing; creating on other errors could empty a
      // file that is merely in use.
      if (e.m_cause == CFileException::fileNotFound && OpenRetry(m_nOpenFlags | CFile::modeCreate, &e)) created = true;
      if (!created) {
        // Silent only if the object is marked m_bRetryLater and the last open was refused its
        // wait; other failures are reported.
        if (!(m_bRetryLater && m_bRetryRefused)) ReportFileException(m_strPath, FALSE, e);
        return FALSE;
      }
    }
  }
  try {
    if (created && (m_nOpenFlags & CFile::typeUnicode)) {
      // A new UTF-16 file starts with the byte order mark. PutStringW signals failure by its
      // result, so it is turned into an exception for the handler below.
      if (!PutStringW(std::wstring_view(L"\xFEFF", 1))) AfxThrowFileException(CFileException::diskFull, -1, m_strPath);
    } else {
      SeekToEnd();
    }
  } catch (CFileException& e) {
    Abort();
    ReportFileException(m_strPath, FALSE, e);
    return FALSE;
  }
  return TRUE;
}

void CDataFile::CloseFile(BOOL takeLock) {
  OptionalLock lock(m_cs, takeLock);
  if (!IsStreamOpen()) return;
  try {
    Close();
  } catch (CException& e) {
    // After a failed Close the stream must not stay open, or the next append would go on using it.
    Abort();
    ReportError("! CDataFile::CloseFile() - CException: " + GetExceptionMessage(e, m_strPath));
  }
}

BOOL CDataFile::Fputs(const CStringA& text) { return PutString(text.view()) ? TRUE : FALSE; }

BOOL CDataFile::Fputws(const CString& text) { return PutStringW(text.view()) ? TRUE : FALSE; }

void CDataFile::WriteString(LPCTSTR text) {
  CString s(text);
  if (Fputws(s)) return;
  // A write that failed may succeed on a fresh handle (a share that came
  // back, a file moved under us); one more try, then it is an error.
  (void)WaitBeforeFileRetry(1000);
  // Abort has to come first: OpenForAppend keeps an open stream, so the second try would otherwise
  // use the failed handle. The wait's result is ignored, so a GUI thread retries at once.
  Abort();
  if (OpenForAppend(FALSE) && Fputws(s)) return;
  AfxThrowFileException(CFileException::diskFull, -1, m_strPath);
}

// Byte counterpart of WriteString with the same single retry; a second failure throws.
void CDataFile::WriteStringA(const CStringA& text) {
  if (Fputs(text)) return;
  (void)WaitBeforeFileRetry(1000);
  Abort();
  if (OpenForAppend(FALSE) && Fputs(text)) return;
  AfxThrowFileException(CFileException::diskFull, -1, m_strPath);
}

// Common path of the appends; it takes no lock itself. With openClose the file is open just for
// this write, otherwise the stream must already be open or FALSE is returned. After an exception
// the stream is closed, so later appends without openClose return FALSE until the file is opened
// again.
template <typename WriteStep>
BOOL CDataFile::AppendThrough(BOOL openClose, BOOL flushBeforeClose, const char* caller, WriteStep write) {
  try {
    if (openClose) {
      if (!OpenForAppend(FALSE)) return FALSE;
    } else if (!IsStreamOpen()) {
      return FALSE;
    }
    write();
    if (openClose) {
      if (flushBeforeClose) Flush();
      Close();
    }
    return TRUE;
  } catch (CException& e) {
    Abort();
    ReportError(CStringA("! CDataFile::") + caller + "() - CException: " + GetExceptionMessage(e, m_strPath));
    return FALSE;
  }
}

BOOL CDataFile::Append1(const CString& text, BOOL openClose) {
  // In a UTF-8 file wide text is converted first and goes the byte way.
  if (m_nOpenFlags & kDataFileUtf8) return AppendA1(ToUtf8(text), openClose);
  return AppendThrough(openClose, FALSE, "Append1", [&] { WriteString(text); });
}

BOOL CDataFile::Append(const CString& text, BOOL openClose, BOOL takeLock) {
  OptionalLock lock(m_cs, takeLock);
  return Append1(text, openClose);
}

BOOL CDataFile::AppendA1(const CStringA& text, BOOL openClose) {
  return AppendThrough(openClose, TRUE, "AppendA1", [&] { WriteStringA(text); });
}

BOOL CDataFile::AppendA(const CStringA& text, BOOL openClose, BOOL takeLock) {
  OptionalLock lock(m_cs, takeLock);
  return AppendA1(text, openClose);
}

// The lock and the open span the whole list, so appends that take the lock cannot land between its
// lines. The lines are written as given, without added line ends.
BOOL CDataFile::AppendLinesA(const std::vector<CStringA>& lines, BOOL openClose, BOOL takeLock) {
  OptionalLock lock(m_cs, takeLock);
  return AppendThrough(openClose, FALSE, "AppendA1", [&] {
    for (const auto& line : lines) WriteStringA(line);
  });
}

// Takes no lock, so a caller sharing the object must hold it. An error midway leaves the earlier
// lines written.
BOOL CDataFile::AppendLinesLF(const std::vector<CStringA>& lines, BOOL openClose) {
  return AppendThrough(openClose, FALSE, "AppendA1", [&] {
    for (const auto& line : lines) {
      WriteStringA(line);
      WriteStringA("\n");
    }
  });
}

BOOL CDataFile::OpenTempFile(UINT flags, BOOL takeLock) {
  OptionalLock lock(m_cs, takeLock);
  try {
    CString folder;
    CString name;
    if (!CreateTempFileName(folder, name)) {
      ReportError("! CDataFile::OpenTempFile() - CFileException: " +
                  GetExceptionMessage(CFileException(CFileException::badPath, errno, folder), folder));
      return FALSE;
    }
    // The object now stands for the temporary file, and later calls such as Remove work on that
    // path.
    m_strPath = name;
    CFileException e;
    // The file already exists, empty, from CreateTempFileName; this opens it again by name with
    // the caller's flags.
    if (!OpenRetry(flags | CFile::modeCreate | CFile::modeWrite, &e)) {
      ReportError("! CDataFile::OpenTempFile() - CFileException: " + GetExceptionMessage(e, m_strPath));
      return FALSE;
    }
    if (flags & CFile::typeUnicode) {
      if (!PutStringW(std::wstring_view(L"\xFEFF", 1))) AfxThrowFileException(CFileException::diskFull, -1, m_strPath);
    }
    return TRUE;
  } catch (CFileException& e) {
    Abort();
    ReportError("! CDataFile::OpenTempFile() - CFileException: " + GetExceptionMessage(e, m_strPath));
    return FALSE;
  } catch (CException& e) {
    Abort();
    ReportError("! CDataFile::OpenTempFile() - CException: " + GetExceptionMessage(e, m_strPath));
    return FALSE;
  }
}

bool CDataFile::IsReportingError() { return t_reportDepth > 0; }

void CDataFile::ReportError(const CStringA& text) {
  if (t_reportDepth > 0) {
    // Reached when writing the system log fails inside a report on this thread: the depth is then
    // 1, so the text is posted and the log left alone.
    App().PostErrorMessage(CString(text), FALSE, TRUE);
    return;
  }
  ReportScope scope;
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
  PostErrorMessageFA(m_bLogFlag ? FALSE : TRUE, "%s", text);
}

void CDataFile::ReportFileException(const CString& path, BOOL readMode, const CFileException& e) {
  CString text;
  text.Format(readMode ? kMsgCannotOpenForRead : kMsgCannotOpenForWrite, CString(GetExceptionMessage(e, path)));
  ReportError(CStringA(text));
}

int CDataFile::GetFileSize() {
  CFileStatus status;
  // 0 stands for an empty file and for one whose status cannot be read.
  if (!CFile::GetStatus(m_strPath, status)) return 0;
  return static_cast<int>(static_cast<DWORD>(status.m_size & 0xFFFFFFFFu));
}

// Rewrites a UTF-16 file as UTF-8 through a ".tmp" file beside it. FALSE also means that there was
// nothing to convert, and a missing file is not reported.
BOOL CDataFile::ConvertFileWToUTF8() {
  try {
    CFile probe;
    CFileException e;
    if (!probe.Open(m_strPath, CFile::modeRead | CFile::shareDenyNone, &e)) {
      if (e.m_cause != CFileException::fileNotFound) ReportFileException(m_strPath, TRUE, e);
      return FALSE;
    }
    BYTE bom[2] = {0, 0};
    UINT got = probe.Read(bom, 2);
    probe.Close();
    // The bytes FF FE mark little-endian UTF-16. They cannot occur in UTF-8, so a second call on a
    // converted file stops here.
    if (got < 2 || bom[0] != 0xFF || bom[1] != 0xFE) return FALSE;

    CStdioFile source;
    if (!source.Open(m_strPath, CFile::modeRead | CFile::typeText | CFile::typeUnicode, &e)) {
      ReportFileException(m_strPath, TRUE, e);
      return FALSE;
    }
    CString tempPath = m_strPath + L".tmp";
    CStdioFile target;
    if (!target.Open(tempPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText, &e)) {
      ReportFileException(tempPath, FALSE, e);
      source.Abort();
      return FALSE;
    }
    CString line;
    while (source.ReadString(line)) {
      // Line ends become a single line feed: "abc" with CR LF is written as "abc" and LF, and a
      // last line without an end gains one.
      line.TrimRight(L"\r\n");
      CStringA utf8 = ToUtf8(line);
      utf8 += '\n';
      if (!target.PutString(utf8.view())) AfxThrowFileException(CFileException::diskFull, -1, tempPath);
    }
    target.Close();
    source.Close();
    // The original has to go first, since Rename does nothing when its target exists.
    Remove(m_strPath);
    Rename(tempPath, m_strPath);
    return TRUE;
  } catch (CException& e) {
    ReportError("! CDataFile::ConvertFileWToUTF8() - CException: " + GetExceptionMessage(e, m_strPath));
    return FALSE;
  }
}

// A missing file is no error. Exceptions are reported here and not passed on, so the caller does
// not learn of a failure.
void CDataFile::Remove(const CString& path) {
  try {
    if (FileExists(path)) CFile::Remove(path);
  } catch (CException& e) {
    LogAndShow("! CDataFile::Remove() - CException: " + GetExceptionMessage(e, path));
  }
}

void CDataFile::Rename(const CString& source, const CString& target) {
  try {
    // Never overwrites: an existing target or a missing source ends the call without a report.
    if (!FileExists(source) || FileExists(target)) return;
    try {
      CFile::Rename(source, target);
    } catch (CFileException& e) {
      // The temporary files live in the user's temporary folder, which is
      // often another file system: move by copying there.
      if (e.m_lOsError != EXDEV) throw;
      if (!CopyFileContents(source, target)) {
        CFile::Remove(target);
        throw;
      }
      CFile::Remove(source);
    }
  } catch (CException& e) {
    LogAndShow("! CDataFile::Rename() - CException: " + GetExceptionMessage(e, source));
  }
}

BOOL CDataFile::FileExists(const CString& path) {
  CFileStatus status;
  return CFile::GetStatus(path, status);
}

int CDataFile::GetFileSizeByName(const CString& path) {
  CFileStatus status;
  if (!CFile::GetStatus(path, status)) return 0;
  return static_cast<int>(static_cast<DWORD>(status.m_size & 0xFFFFFFFFu));
}

// Sets folder even when it returns FALSE, so the caller can name it in its message.
BOOL CDataFile::CreateTempFileName(CString& folder, CString& name) {
  folder = GetUserTempFolder();
  if (folder.GetLength() > 260) return FALSE;
  // Like the system's temporary names: the prefix's first three characters,
  // a unique part and ".tmp"; the file is created empty (mode 0600).
  std::string pattern = ToNativePath(folder) + "_QUXXXXXX.tmp";
  // 4 is the length of ".tmp". mkstemps replaces the six X in place, so pattern then holds the
  // real name, and creating the file reserves it.
  int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return FALSE;
  ::close(fd);
  name = FromNativePath(pattern);
  return TRUE;
}

// Checks that a temporary file can be created, written, closed and removed. WriteString throws on
// failure, and the file object is already destroyed when the handler runs, so the message carries
// no path.
BOOL CDataFile::TestTempFileCrete() {
  try {
    CDataFile file;
    if (!file.OpenTempFile(CFile::modeWrite | CFile::typeText, TRUE)) return FALSE;
    file.WriteString(L"This is test string.\n");
    file.Close();
    file.Remove();
    return TRUE;
  } catch (CException& e) {
    CStringA line = "! CDataFile::TestTempFileCrete - CException: " + GetExceptionMessage(e);
    if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", line);
    PostErrorMessageFA(FALSE, "%s", line);
    return FALSE;
  }
}
