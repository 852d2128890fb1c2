/*
 * Keeps one process-wide pointer to the installed services and falls back to a built-in quiet
 * object while that pointer is null. App() reads the pointer afresh at each call and
 * SetAppServices() swaps it atomically, so a caller on another thread gets either the old object
 * or the new one. The pointer is not owned: nothing here deletes it, so an installed object must
 * outlive the references App() gave out.
 */
#include "core/app_services.h"

#include <atomic>
#include <cstdio>

#include "core/log_file.h"

namespace {

// Stands in until the application installs its services: nothing is
// written anywhere, errors go to stderr so they are not lost silently.
class CQuietAppServices final : public IAppServices {
 public:
  CLogFile& GetLog(AppLog which) override { return m_logs[static_cast<int>(which)]; }
  bool IsUserLogOn() const override { return false; }
  bool IsSysLogOn() const override { return false; }
  bool IsLogExOn() const override { return false; }
  bool IsMailLogOn() const override { return false; }
  bool IsRawLogOn() const override { return false; }
  bool IsMailTmpOn() const override { return false; }
  CString GetDataDir() const override { return CString(); }
  CString GetTempFilePrefix() const override { return CString(); }
  CCriticalSection& GetDumpLock() override { return m_dumpLock; }
  DWORD GetProgramDataVersion() const override { return 0x457; }
  void PostErrorMessage(const CString& text, BOOL, BOOL show) override {
    if (show) std::fprintf(stderr, "%s\n", ToUtf8(text).GetString());
  }
  void ReportSehException(const CStringA& text, DWORD code, BOOL) override {
    std::fprintf(stderr, "%s - SEH Exception Code=%X\n", text.GetString(), code);
  }
  void ReportProgress(const CString&) override {}
  DWORD IsInternetConnected() override { return 0; }
  void ReserveNeedSave(DWORD) override {}
  BOOL PostMainWndMessage(UINT, WPARAM, LPARAM) override { return FALSE; }
  void CoverScreen() override {}
  bool IsScreenCovered() override { return false; }
  void SetScreenCoverTimer(UINT, UINT) override {}

 private:
  // Indexed by the AppLog value, User 0 to Spam 4; a sixth log needs a sixth slot.
  CLogFile m_logs[5];
  CCriticalSection m_dumpLock;
};

IAppServices& Quiet() {
  static CQuietAppServices quiet;
  return quiet;
}

std::atomic<IAppServices*> g_services{nullptr};

}  // namespace

IAppServices& App() {
  IAppServices* s = g_services.load(std::memory_order_acquire);
  return s ? *s : Quiet();
}

IAppServices* SetAppServices(IAppServices* services) {
  // The result is null, not the quiet object, when nothing was installed; passing it back restores
  // that state.
  return g_services.exchange(services, std::memory_order_acq_rel);
}

void WriteSysAndUserLogLine(const CStringA& line) {
  // One reference serves both logs, so a swap midway cannot split the line between two services
  // objects.
  IAppServices& app = App();
  if (app.IsSysLogOn()) app.GetLog(AppLog::System).WriteLine(line);
  if (app.IsUserLogOn()) app.GetLog(AppLog::User).WriteLine(line);
}
