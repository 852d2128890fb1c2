#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "core/app_services.h"
#include "core/log_file.h"
#include "core/safe_file.h"
#include "platform/file.h"

namespace {

class CFuzzAppServices final : public IAppServices {
 public:
  CFuzzAppServices() { ResetLogs(); }

  CLogFile& GetLog(AppLog which) override { return *m_logs[static_cast<int>(which)]; }
  // The system log is on so that its formatting runs on what the input
  // put into its lines. The logs have no file: their records wait in
  // memory until the next input drops them (records kept from one input
  // to the next would look like a leak to the fuzzer, which then scans
  // for one after every input).
  void ResetLogs() {
    for (auto& log : m_logs) log = std::make_unique<CLogFile>();
  }
  bool IsUserLogOn() const override { return false; }
  bool IsSysLogOn() const override { return true; }
  bool IsLogExOn() const override { return false; }
  bool IsMailLogOn() const override { return false; }
  bool IsRawLogOn() const override { return false; }
  bool IsMailTmpOn() const override { return false; }
  CString GetDataDir() const override { return FuzzScratchPath(""); }
  CString GetTempFilePrefix() const override { return FuzzScratchPath("tmp"); }
  CCriticalSection& GetDumpLock() override { return m_dumpLock; }
  DWORD GetProgramDataVersion() const override { return 0x457; }
  void PostErrorMessage(const CString&, BOOL, BOOL) override {}
  void ReportSehException(const CStringA&, DWORD, BOOL) override {}
  DWORD IsInternetConnected() override { return 2; }
  void ReserveNeedSave(DWORD) override {}
  BOOL PostMainWndMessage(UINT, WPARAM, LPARAM) override { return FALSE; }
  void ReportProgress(const CString&) override {}
  void CoverScreen() override {}
  bool IsScreenCovered() override { return false; }
  void SetScreenCoverTimer(UINT, UINT) override {}

 private:
  std::unique_ptr<CLogFile> m_logs[5];
  CCriticalSection m_dumpLock;
};

std::string MakeScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillon-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) FuzzPromiseBroken("cannot make the scratch folder");
  return pattern + "/";
}

struct ScratchDir {
  ScratchDir() : path(MakeScratchDir()) {}
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

ScratchDir& Scratch() {
  static ScratchDir dir;
  return dir;
}

}  // namespace

void BeginFuzzInput() {
  static CFuzzAppServices services;
  static bool installed = [] {
    SetAppServices(&services);
    // A failed swap of a safe file is retried after a pause; here every
    // failure is final at once.
    CSafeFile::SetRetryDelay(0);
    return true;
  }();
  (void)installed;
  services.ResetLogs();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(FuzzScratchDir(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

const std::string& FuzzScratchDir() { return Scratch().path; }

CString FuzzScratchPath(const char* name) { return FromUtf8(CStringA((FuzzScratchDir() + name).c_str())); }

void WriteFuzzFile(const CString& path, const uint8_t* data, size_t size) {
  std::ofstream out(AfxPathToNative(path.GetString()), std::ios::binary | std::ios::trunc);
  if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) FuzzPromiseBroken("cannot write the input file");
}

void FuzzPromiseBroken(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

