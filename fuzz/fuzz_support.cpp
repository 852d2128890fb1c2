#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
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
  // memory until the input ends (EndFuzzInput) or the next one begins.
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

// In memory where the system has a memory file system: a durable save's
// fsync there costs nothing, while on a disk it takes milliseconds, which
// would set the pace of every target that saves a file. TMPDIR, when set,
// is taken as it is.
std::string ScratchBase() {
  const char* base = std::getenv("TMPDIR");
  if (base && *base) return base;
  struct stat st {};
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return "/tmp";
}

std::string MakeScratchDir() {
  std::string pattern = ScratchBase() + "/quillon-fuzz-XXXXXX";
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

// The services, once the first input installed them.
CFuzzAppServices* g_services = nullptr;

}  // namespace

void BeginFuzzInput() {
  static CFuzzAppServices services;
  if (!g_services) {
    SetAppServices(&services);
    // A failed swap of a safe file is retried after a pause; here every
    // failure is final at once.
    CSafeFile::SetRetryDelay(0);
    g_services = &services;
  }
  services.ResetLogs();
  // Most inputs leave the folder empty: then it is removed and made again,
  // two calls without the reading of a folder list.
  const std::string& dir = FuzzScratchDir();
  if (::rmdir(dir.c_str()) == 0) {
    if (::mkdir(dir.c_str(), 0700) != 0) FuzzPromiseBroken("cannot make the scratch folder again");
    return;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(entry.path(), ec);
}

void EndFuzzInput() {
  if (g_services) g_services->ResetLogs();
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

