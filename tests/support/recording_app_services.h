// Application services for tests: real log objects pointed at files in a
// temporary folder, switches the test sets, and a record of every error
// message, SEH report, save reservation and posted main-window message.
// Installs itself on construction and restores the previous services on
// destruction. Thread-safe.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_services.h"
#include "core/log_file.h"
#include "tests/support/temp_dir.h"

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct ErrorMessage {
  CString text;
  BOOL log;
  BOOL show;
};

class RecordingAppServices : public IAppServices {
 public:
  // Logs get file names in the temporary folder unless namedLogs is false.
  explicit RecordingAppServices(bool namedLogs = true);
  ~RecordingAppServices() override;

  CLogFile& GetLog(AppLog which) override { return m_logs[static_cast<int>(which)]; }
  bool IsUserLogOn() const override { return userLog; }
  bool IsSysLogOn() const override { return sysLog; }
  bool IsLogExOn() const override { return logEx; }
  bool IsMailLogOn() const override { return mailLog; }
  bool IsRawLogOn() const override { return rawLog; }
  bool IsMailTmpOn() const override { return mailTmp; }
  CString GetDataDir() const override { return dataDir; }
  CString GetTempFilePrefix() const override { return dataDir + L"tmp"; }
  CCriticalSection& GetDumpLock() override { return m_dumpLock; }
  DWORD GetProgramDataVersion() const override { return dataVersion; }
  void PostErrorMessage(const CString& text, BOOL log, BOOL show) override;
  void ReportSehException(const CStringA& text, DWORD code, BOOL log) override;
  void ReportProgress(const CString& text) override;
  DWORD IsInternetConnected() override { return internetFlags; }
  void ReserveNeedSave(DWORD flags) override;
  BOOL PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The screen cover: a flag, and the last timer armed.
  void CoverScreen() override {
    ++coverings;
    covered = true;
  }
  bool IsScreenCovered() override { return covered; }
  void SetScreenCoverTimer(UINT id, UINT ms) override {
    coverTimerId = id;
    coverTimerMs = ms;
  }

  std::vector<ErrorMessage> Errors() const;
  std::vector<PostedMessage> Posted() const;
  // The progress lines, oldest first.
  std::vector<CString> Progress() const;
  DWORD SaveFlags() const;
  void Clear();

  // The file of a log as bytes ("" when missing).
  std::string LogBytes(AppLog which) const;

  TempDir dir;
  CString dataDir;
  bool userLog = true;
  bool sysLog = true;
  bool logEx = false;
  bool mailLog = false;
  bool rawLog = false;
  bool mailTmp = false;
  DWORD dataVersion = 0x457;
  DWORD internetFlags = 2;
  std::atomic<int> coverings{0};
  std::atomic<bool> covered{false};
  std::atomic<UINT> coverTimerId{0}, coverTimerMs{0};

 private:
  CLogFile m_logs[5];
  CCriticalSection m_dumpLock;
  mutable std::mutex m_mutex;
  std::vector<ErrorMessage> m_errors;
  std::vector<PostedMessage> m_posted;
  std::vector<CString> m_progress;
  DWORD m_saveFlags = 0;
  IAppServices* m_previous = nullptr;
};
