// CQuillonApp: the application object. InitInstance runs the start-up in
// its fixed order on the GUI thread (switches, the hidden main window, the
// settings, the logs, the data files, the spam and exclusion lists, the
// re-judgement and the first timer); ExitInstance releases what it took.
// The window work of both goes through the window ports (app/shell/), so
// the whole start-up runs without a display. It owns the five logs, the two settings
// files, the folders and file names, the switches and the data-file code,
// and it installs the hosts of the lower layers (CAppHosts) for its life.
//
// GUI thread, except the save thread it starts (SaveDataFile) and
// GetExceptionMessage.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/app_paths.h"
#include "app/app_settings.h"
#include "app/command_line.h"
#include "app/data_files.h"
#include "app/data_folder_move.h"
#include "app/profile_value.h"
#include "app/settings_schema.h"
#include "app/shell/shell_ports.h"
#include "app/url_lists.h"
#include "app/window_metrics.h"
#include "core/app_services.h"
#include "core/ini_file.h"
#include "core/log_file.h"
#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/time.h"

class CAppHosts;
class CKeyStore;
class CMainWnd;
class CPassPhraseStore;
class ISecretStore;

// What the start-up reads of the machine; a test gives its own.
struct CAppEnvironment {
  CString configFolder;     // empty: GetConfigFolder()
  CString documentsFolder;  // empty: GetPersonalFolder()
  CString thunderbirdDir;   // empty: ~/.thunderbird/
  int nDpi = 96;
  int nSpamDigitWidthPixels = 7;
  int nSpamDigitWidthTwips = 105;
  double dProcessorGHz = -1;  // below 0: measured
  // The first-start finders (empty: this system's).
  std::function<CString()> findDefaultSound;
  std::function<CString()> findMailProgram;
  const IClock* clock = nullptr;  // the system clock when null
  // Makes the hidden main window (a plain CMainWnd when empty).
  std::function<std::unique_ptr<CMainWnd>()> makeMainWnd;
  CKeyStore* keyStore = nullptr;  // the user's store when null
  // The desktop's secret store, which keeps the pass phrase; none when null
  // (the pass phrase then stays in the key store's file). Not owned.
  ISecretStore* secretStore = nullptr;
  // Called on each save thread with its flags once its files are written,
  // just before the thread ends (a test holds one there so that saves
  // overlap).
  std::function<void(DWORD flags)> onSaveThreadEnd;
};

// The start-up's decision on the stored spam-entry links of the two mail
// lists (step "stamps and re-judging"): a list whose data file, stamp and
// spam list are all as last saved keeps its links, any other is judged
// again.
struct CRejudgeInput {
  BOOL arrivalLoaded = TRUE, deletedLoaded = TRUE, spamLoaded = TRUE;
  DWORD arrivalFileTime = 0, deletedFileTime = 0, spamFileTime = 0;  // on disk now
  int arrivalStamp = -1, deletedStamp = -1, spamStamp = -1;          // in "Time.ini"
  DWORD arrivalFormat = 16, deletedFormat = 16;
  BOOL fix = FALSE;
};
struct CRejudgeDecision {
  BOOL reuseArrivalLinks = FALSE;
  BOOL reuseDeletedLinks = FALSE;
  int arrivalStamp = -1, deletedStamp = -1, spamStamp = -1;  // to store
  DWORD saveBits = 0;  // 1 when a stamp changed
};
// The first stored-link format.
constexpr DWORD kFirstFormatWithSpamLinks = 7;
CRejudgeDecision DecideLinkReuse(const CRejudgeInput& in);

class CQuillonApp {
 public:
  // At most one object exists at a time; GetQuillonApp() finds it.
  // ports: the windows' ports, none owned; they must outlive the object.
  explicit CQuillonApp(const CShellPorts& ports, CAppEnvironment env = {});
  ~CQuillonApp();
  CQuillonApp(const CQuillonApp&) = delete;
  CQuillonApp& operator=(const CQuillonApp&) = delete;

  // The start-up (on the calling thread's message loop); args: the
  // arguments after the program's name. FALSE when the main window cannot
  // be made (call ExitInstance then as well).
  BOOL InitInstance(const std::vector<CString>& args);
  int ExitInstance();

  // --- data files and the settings files ---
  BOOL LoadDataFile(int kind, const CString& path);
  // Starts the save thread for bits 4 (arrived) and 8 (deleted); returns
  // at once. Nothing without either bit.
  void SaveDataFile(DWORD flags);
  // Waits up to ms for every save thread started, the older ones as well
  // as the newest, each to its end; TRUE when none is left. Not for the
  // GUI thread while its loop runs (exit asks IsSaveDataFileThreadRunning
  // on its timer instead).
  BOOL WaitForSaveThread(DWORD ms);
  // A save thread has not yet ended (the newest and every earlier one).
  // Any thread.
  bool IsSaveDataFileThreadRunning() const { return m_saveThreads.IsRunning(); }
  // Keeps saves and access cycles apart; the cycle asks TryBeginCycle.
  CAccessSaveGate& SaveGate() { return m_saveGate; }
  BOOL SaveIniFile();
  BOOL SaveLastAccessFile();
  // Keeps the main window's pass phrase: in the desktop's secret store where
  // the session has one, else in the per-user key store's file
  // (Info\SavePassword); an empty phrase is removed from both. FALSE when
  // it cannot be kept.
  BOOL WriteSavePassword();
  // A pass phrase may be set but the secret store did not answer at start,
  // and none has been written since: the stored passwords that need it
  // cannot be read, and a typed one is not stored. Any thread.
  bool IsPassPhraseUnreadable() const { return m_bPassPhraseUnreadable.load(); }

  // --- the data folder ---
  // Moves every data, list and log file to newFolder and makes it the data
  // folder: the setting, every file name and the logs follow, and the
  // settings file is reserved for saving. Refused (Busy) while an access,
  // a save or the spam list's re-match runs, which read those names. A
  // failure is logged and changes nothing. GUI thread.
  CDataFolderMoveResult MoveDataFolder(const CString& newFolder, IDataFolderFileSystem& fs);

  // --- exclusion lists ---
  BOOL AddUrlToList(const CString& entry, UrlList list);
  const CString& GetUrlFileName(UrlList list) const;

  // --- what the rest of the program reads ---
  CAppSettings& Settings() { return m_settings; }
  // Changes the settings under the lock the worker threads take to copy
  // them (the main window's EditSettings takes the same lock). GUI thread.
  void EditSettings(const std::function<void(CAppSettings&)>& edit) {
    std::lock_guard<std::recursive_mutex> lock(m_settingsLock);
    edit(m_settings);
  }
  std::recursive_mutex& SettingsLock() const { return m_settingsLock; }
  const CAppPaths& Paths() const { return m_paths; }
  const CCommandLineSwitches& Switches() const { return m_switches; }
  CWindowMetrics& Metrics() { return m_metrics; }
  // The spam settings as their defaults made them, before the file was
  // read: a window's width equal to its default was never chosen.
  const CSpamSettings& SpamDefaults() const { return m_spamDefaults; }
  CMainWnd* GetMainWnd() const { return m_pMainWnd.get(); }
  // The windows' ports the object was given.
  const CShellPorts& Ports() const { return m_ports; }
  CAppHosts& Hosts() { return *m_pHosts; }
  CLogFile& GetLog(AppLog which) { return m_logs[static_cast<int>(which)]; }
  CIniFile& IniFile() { return m_IniFile; }
  CIniFile& LastAccessFile() { return m_LastAccessFile; }
  CSettingsSchema& Schema() { return m_schema; }
  CDataFiles* DataFiles() { return m_pDataFiles.get(); }
  const IClock& Clock() const { return *m_pClock; }
  CTime Now() const;

  DWORD m_nProductVersion;
  CString m_strProductVersion;
  int m_nStoredVersion = 0;  // Info\Version at the start
  BOOL m_bLog = FALSE;
  BOOL m_bSysLog = TRUE;
  BOOL m_bIniLoaded = FALSE;
  BOOL m_bInitialized = FALSE;
  std::atomic<bool> m_bExiting{false};

 private:
  static UINT SaveDataFileThread(LPVOID param);
  void SetUpLogs();
  void PointLogsAtPaths();
  void OpenColdStore();
  void LoadDataFilesAndRejudge(DWORD& saveBits);
  void LoadExclusionLists();
  void ReadPassPhrase();

  CShellPorts m_ports;
  CAppEnvironment m_env;
  const IClock* m_pClock;
  CCommandLineSwitches m_switches;
  CAppPaths m_paths;
  CAppSettings m_settings;
  CSpamSettings m_spamDefaults;
  mutable std::recursive_mutex m_settingsLock;
  CSettingsSchema m_schema;
  CIniFile m_IniFile;
  CIniFile m_LastAccessFile;
  CLogFile m_logs[5];
  CWindowMetrics m_metrics;
  std::unique_ptr<CMainWnd> m_pMainWnd;
  std::unique_ptr<CDataFiles> m_pDataFiles;
  std::unique_ptr<CProfileValue> m_pProfileVersion;
  std::unique_ptr<CPassPhraseStore> m_pPassPhrase;
  std::atomic<bool> m_bPassPhraseUnreadable{false};
  bool m_bPassPhraseUnreadableAtStart = false;
  std::unique_ptr<CAppHosts> m_pHosts;
  // Every save thread, not just the last one started.
  CSaveThreadSet m_saveThreads;
  CAccessSaveGate m_saveGate;
};

// The application object while one exists, else null.
CQuillonApp* GetQuillonApp();
