// CDataFile: a text file bound to one path that is opened for each append
// and closed again, survives short sharing conflicts (three tries, 200 ms
// apart), creates a missing file with the byte-order mark its mode needs,
// can write wide text as UTF-8, and reports its own failures to the system
// log and the error display. Also the program's static file operations
// that report their failures.
//
// One object may be used from several threads when the callers ask for its
// lock (Append, AppendA, OpenForAppend, CloseFile, OpenTempFile take it when
// asked); the static operations take no lock.
#pragma once

#include <functional>
#include <vector>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/stdio_file.h"
#include "platform/sync.h"

// Open flags of the program's own: wide text is written as UTF-8.
constexpr UINT kDataFileUtf8 = 0x800;

// The wait of the file classes before they try again (a sharing conflict,
// a failed write). A worker thread waits; a thread that runs a message
// loop (the GUI thread) never does: there the wait is refused (false) and
// the caller either hands the rest to a timer of that loop (the logs) or
// goes on without the wait. The wait is a sleep unless a test has put
// another in its place (SetFileRetryWait, which returns the one before;
// an empty function restores the sleep). Any thread.
[[nodiscard]] bool WaitBeforeFileRetry(DWORD ms);
using FileRetryWait = std::function<void(DWORD ms)>;
FileRetryWait SetFileRetryWait(FileRetryWait wait);
// True on a thread whose waits WaitBeforeFileRetry refuses.
bool IsFileRetryWaitRefused();

class CDataFile : public CStdioFile {
 public:
  CDataFile();
  ~CDataFile() override;

  void SetPath(const CString& path) { m_strPath = path; }
  const CString& GetPath() const { return m_strPath; }
  // Stores flags together with write and text (0x4001 always set).
  void SetOpenFlags(UINT flags) { m_nOpenFlags = flags | CFile::modeWrite | CFile::typeText; }
  UINT GetOpenFlags() const { return m_nOpenFlags; }

  // Opens the path with flags; a sharing violation is retried twice after
  // 200 ms (and waited out once more after the last try). The cause is left
  // in pError when one is given. Where the waits are refused (the GUI
  // thread) only the first try is made, and WasRetryRefused() tells so.
  BOOL OpenRetry(UINT flags, CFileException* pError = nullptr);
  // Rotate(), then open for appending (creating a missing file, with U+FEFF
  // first in Unicode mode) and seek to the end. Reports and returns FALSE
  // when the file cannot be opened.
  BOOL OpenForAppend(BOOL takeLock);
  void CloseFile(BOOL takeLock);

  // Write wide / narrow text. With openClose the file is opened, written,
  // flushed (narrow) and closed; without, the text is written only when
  // the file is already open. FALSE when nothing or not all was written
  // (the failure is reported).
  BOOL Append1(const CString& text, BOOL openClose);
  BOOL Append(const CString& text, BOOL openClose, BOOL takeLock);
  BOOL AppendA1(const CStringA& text, BOOL openClose);
  BOOL AppendA(const CStringA& text, BOOL openClose, BOOL takeLock);
  // Narrow lines one after another as they are / each followed by LF.
  BOOL AppendLinesA(const std::vector<CStringA>& lines, BOOL openClose, BOOL takeLock);
  BOOL AppendLinesLF(const std::vector<CStringA>& lines, BOOL openClose);

  // Write through the stream; a failed write is retried once after 1 s on
  // a reopened file (at once where the wait is refused), then throws
  // CFileException(diskFull).
  void WriteString(LPCTSTR text) override;
  void WriteStringA(const CStringA& text);
  BOOL ReadString(CString& line) override { return CStdioFile::ReadString(line); }
  using CStdioFile::ReadString;

  // The runtime's fputs/fputws equivalents: FALSE on a write error.
  BOOL Fputs(const CStringA& text);
  BOOL Fputws(const CString& text);

  // Makes a new temporary "_QUTMP" file in the user's temporary folder the
  // object's path and opens it with flags plus create and write.
  BOOL OpenTempFile(UINT flags, BOOL takeLock);

  // Logs the text to the system log (when on) and hands it to the error
  // display, asking it to log as well unless this is a log file.
  void ReportError(const CStringA& text);
  // Message 513 (read) or 514 (write) with the exception's text.
  void ReportFileException(const CString& path, BOOL readMode, const CFileException& e);

  int GetFileSize();
  void Remove() { Remove(m_strPath); }
  BOOL ConvertFileWToUTF8();

  // Called before every open for appending; CLogFile rotates here.
  virtual void Rotate() {}

  static void Remove(const CString& path);
  // Moves source to target only when the source exists and the target does
  // not; a move across file systems copies and then deletes the source.
  static void Rename(const CString& source, const CString& target);
  static BOOL FileExists(const CString& path);
  static int GetFileSizeByName(const CString& path);
  // Creates a new empty "_QUTMP" file in the user's temporary folder.
  static BOOL CreateTempFileName(CString& folder, CString& name);
  static BOOL TestTempFileCrete();

  CCriticalSection& GetLock() { return m_cs; }

 protected:
  BOOL IsStreamOpen() const { return m_hFile != CFile::hFileNull; }
  // The last OpenRetry met a sharing violation and could not wait it out.
  bool WasRetryRefused() const { return m_bRetryRefused; }
  // True while this thread reports a file failure (whose own log line must
  // not be put off to a retry that fails and reports again).
  static bool IsReportingError();

  BOOL m_bLogFlag = FALSE;
  CString m_strPath;
  UINT m_nOpenFlags = 0;
  CCriticalSection m_cs;
  // Set by a caller that retries later by itself: OpenForAppend then leaves
  // a sharing violation it could not wait out unreported.
  bool m_bRetryLater = false;
  bool m_bRetryRefused = false;

 private:
  // The one append routine under Append1, AppendA1 and the line appends:
  // opens the file (openClose) or finds it open, runs write, flushes when
  // asked and closes; a failure is reported under the caller's name.
  template <typename WriteStep>
  BOOL AppendThrough(BOOL openClose, BOOL flushBeforeClose, const char* caller, WriteStep write);
};

// Message texts of the string table used by the file classes.
extern const wchar_t* const kMsgCannotOpenForRead;   // 513
extern const wchar_t* const kMsgCannotOpenForWrite;  // 514
