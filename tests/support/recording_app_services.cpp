/*
 * Keeps what code under test reports in memory, behind one mutex, while log lines go to real
 * files. The readers return copies made under that mutex, so a test can look while other threads
 * still report. Construction swaps this object in for the current services and destruction puts
 * those back, so nested instances must end in reverse order.
 */
#include "tests/support/recording_app_services.h"

#include "platform/folders.h"

RecordingAppServices::RecordingAppServices(bool namedLogs) {
  dataDir = dir.wpath();
  if (namedLogs) {
    m_logs[static_cast<int>(AppLog::User)].SetPath(dir.wfile("QulonLog.txt"));
    m_logs[static_cast<int>(AppLog::System)].SetPath(dir.wfile("_Log.txt"));
    m_logs[static_cast<int>(AppLog::Extended)].SetPath(dir.wfile("_LogEx.txt"));
    m_logs[static_cast<int>(AppLog::Mail)].SetPath(dir.wfile("_Mail.txt"));
    m_logs[static_cast<int>(AppLog::Spam)].SetPath(dir.wfile("SpmLog.txt"));
    m_logs[static_cast<int>(AppLog::Spam)].SetOpenFlags(kDataFileUtf8);
  }
  // Comes last, so the logs have their paths before other code can reach them through the
  // services.
  m_previous = SetAppServices(this);
}

RecordingAppServices::~RecordingAppServices() { SetAppServices(m_previous); }

void RecordingAppServices::PostErrorMessage(const CString& text, BOOL log, BOOL show) {
  if (log) {
    CString oneLine = text;
    // The pair goes first so that it becomes one space: "a\r\nb" gives "a b", not two spaces. The
    // record below keeps the original breaks.
    oneLine.Replace(L"\r\n", L" ");
    oneLine.Replace(L'\r', L' ');
    oneLine.Replace(L'\n', L' ');
    if (sysLog) LogPrintfW(GetLog(AppLog::System), L"%s", oneLine);
    if (userLog) LogPrintfW(GetLog(AppLog::User), L"%s", oneLine);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_errors.push_back({text, log, show});
}

void RecordingAppServices::ReportSehException(const CStringA& text, DWORD code, BOOL log) {
  CStringA line = text;
  if (code != 0) line.AppendFormat(" - SEH Exception Code=%X", code);
  // Cuts after the code is appended, so a text of 255 characters or more loses its code.
  line = line.Left(255);
  if (log) {
    if (sysLog) LogPrintf(GetLog(AppLog::System), "%s", line);
    if (userLog) LogPrintf(GetLog(AppLog::User), "%s", line);
  }
  // Passes FALSE for log because the line was written above; the recorded error therefore shows
  // log as FALSE even when the caller asked for logging.
  PostErrorMessage(CString(line), FALSE, TRUE);
}

void RecordingAppServices::ReserveNeedSave(DWORD flags) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Flags add up until Clear: 1 and then 4 reads back as 5.
  m_saveFlags |= flags;
}

BOOL RecordingAppServices::PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_posted.push_back({message, wParam, lParam});
  return TRUE;
}

void RecordingAppServices::ReportProgress(const CString& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_progress.push_back(text);
}

std::vector<CString> RecordingAppServices::Progress() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_progress;
}

std::vector<ErrorMessage> RecordingAppServices::Errors() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_errors;
}

std::vector<PostedMessage> RecordingAppServices::Posted() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_posted;
}

DWORD RecordingAppServices::SaveFlags() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_saveFlags;
}

void RecordingAppServices::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_errors.clear();
  m_posted.clear();
  m_progress.clear();
  m_saveFlags = 0;
}

std::string RecordingAppServices::LogBytes(AppLog which) const {
  return ReadFileBytes(ToNativePath(m_logs[static_cast<int>(which)].GetPath()));
}
