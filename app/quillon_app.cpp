#include "app/quillon_app.h"

#include <malloc.h>

#include <cmath>

#include "app/app_hosts.h"
#include "app/app_log.h"
#include "app/main_wnd.h"
#include "app/spam_rematch.h"
#include "app/startup_defaults.h"
#include "app/url_lists.h"
#include "core/app_services.h"
#include "core/charset.h"
#include "core/data_file.h"
#include "core/main_wnd_messages.h"
#include "core/system_info.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_judge.h"
#include "platform/cold_store.h"
#include "platform/folders.h"
#include "platform/keystore.h"
#include "platform/secret_store.h"

namespace {

constexpr const char* kBanner = "==============================================";
// The save thread's exit code.
constexpr UINT kSaveThreadExitCode = 444;
// Start-up versions: settings read from an old version's profile below
// this; the spam list's notice about the patterns' space options after an
// update from up to 0x40C; deleted
// mail of versions before 0x43F may exceed the keep count; the spam log
// was UTF-16 before 0x455.
constexpr int kLastProfileVersion = 0x2FF;
constexpr int kLastVersionBeforePatternSpaceChange = 0x40C;
constexpr DWORD kFirstVersionWithKeepCount = 0x43F;
constexpr DWORD kFirstVersionWithUtf8SpamLog = 0x455;
constexpr UINT kSpamLogOpenUtf8 = 0x800;

const wchar_t* const kOldDeletedMailQuestion =
    L"旧バージョンによる削除メールが最大保持数を超えているため古いものから消します．\r\nよろしいですか？\r\n\r\n"
    L"削除メールの現在保持数: %d\r\n削除メールの最大保持数: %d\r\n\r\n"
    L"「いいえ」を選んだ場合，「設定」-「オプション」で保持する最大個数を大きくしてください．";

// The stamp of a file after a load: equal when Time.ini holds its time.
void CompareStamp(BOOL loaded, DWORD fileTime, int stored, int& out, bool& equal, DWORD& bits) {
  out = stored;
  equal = false;
  if (!loaded) return;
  equal = static_cast<DWORD>(stored) == fileTime;
  if (!equal) {
    out = static_cast<int>(fileTime);
    bits |= 1;
  }
}

std::vector<CMailInfoList*> ListsOfKind(CMailAccountArray& accounts, int kind) {
  std::vector<CMailInfoList*> lists;
  for (INT_PTR i = 0; i < accounts.GetCount(); ++i) {
    if (accounts[i] && accounts[i]->GetMailInfoList(kind)) lists.push_back(accounts[i]->GetMailInfoList(kind));
  }
  return lists;
}

// What the save thread is given.
struct SaveJob {
  CQuillonApp* app;
  DWORD flags;
};

CString HexVersion(DWORD v) { return CString(FormatW(L"%X", v)); }

std::atomic<CQuillonApp*> g_pApp{nullptr};

}  // namespace

CQuillonApp* GetQuillonApp() { return g_pApp.load(); }

CRejudgeDecision DecideLinkReuse(const CRejudgeInput& in) {
  CRejudgeDecision d;
  bool arrivalEqual, deletedEqual, spamEqual;
  CompareStamp(in.arrivalLoaded, in.arrivalFileTime, in.arrivalStamp, d.arrivalStamp, arrivalEqual, d.saveBits);
  CompareStamp(in.deletedLoaded, in.deletedFileTime, in.deletedStamp, d.deletedStamp, deletedEqual, d.saveBits);
  CompareStamp(in.spamLoaded, in.spamFileTime, in.spamStamp, d.spamStamp, spamEqual, d.saveBits);
  const bool spamSame = in.spamLoaded && spamEqual;
  d.reuseArrivalLinks = spamSame && arrivalEqual && in.arrivalFormat >= kFirstFormatWithSpamLinks && !in.fix;
  d.reuseDeletedLinks = spamSame && deletedEqual && in.deletedFormat >= kFirstFormatWithSpamLinks && !in.fix;
  return d;
}

CQuillonApp::CQuillonApp(const CShellPorts& ports, CAppEnvironment env)
    : m_nProductVersion(GetProductVersionNumber()),
      m_strProductVersion(GetProductVersionString()),
      m_ports(ports),
      m_env(std::move(env)),
      m_pClock(m_env.clock ? m_env.clock : &GetSystemClock()) {
  if (m_env.dProcessorGHz < 0) m_env.dProcessorGHz = GetProcessorFrequency();
  m_metrics.SetDpiMetrics(m_env.nDpi);
  m_pHosts = std::make_unique<CAppHosts>(*this);
  g_pApp.store(this);
}

CQuillonApp::~CQuillonApp() {
  // No worker outlives what it uses: every save thread ends first, then
  // the main window's own workers, while the window they post to, the
  // hosts and the logs still stand. An exit that gave up waiting for one
  // of them left it running, and so does an end that never ran the exit.
  WaitForSaveThread(INFINITE);
  if (m_pMainWnd) m_pMainWnd->WaitForWorkers();
  CQuillonApp* self = this;
  g_pApp.compare_exchange_strong(self, nullptr);
  if (m_pHosts) m_pHosts->Remove();
  m_pDataFiles.reset();
  if (m_pMainWnd) m_pMainWnd->DestroyWindow();
}

CTime CQuillonApp::Now() const { return CTime(m_pClock->NowSeconds()); }

BOOL CQuillonApp::InitInstance(const std::vector<CString>& args) {
  // 1. Another running copy is asked to close.
  m_ports.Tray().CloseRunningInstance();

  // 2. Switches.
  m_switches = ParseCommandLine(args);
  m_bLog = m_switches.bLog;
  m_bSysLog = TRUE;

  // The logs wait in their buffers until they are named (step 12); the
  // hosts answer from now on.
  m_pMainWnd = m_env.makeMainWnd ? m_env.makeMainWnd() : std::make_unique<CMainWnd>();
  m_pMainWnd->SetPorts(m_ports);
  m_pMainWnd->SetSettings(&m_settings, &m_settingsLock);
  m_pMainWnd->SetClock(m_pClock);
  m_pMainWnd->SetLastAccessSaver([this] { SaveLastAccessFile(); });
  m_pMainWnd->SetSaveGate(&m_saveGate);
  m_pHosts->Install();

  // 3. Banner.
  for (int i = 0; i < 2; ++i) {
    CLogFile& log = i == 0 ? GetLog(AppLog::System) : GetLog(AppLog::User);
    if (i == 1 && !m_bLog) break;
    LogPrintfToBuffer(log, L"%S", kBanner);
    LogPrintfToBuffer(log, L"Program start");
    LogPrintfToBuffer(log, L"%S", kBanner);
    LogPrintfToBuffer(log, L"> CQuillonApp::InitInstance() - strCmdLine = %s", m_switches.strCommandLine);
  }

  // 4. The hidden main window and its tray icon.
  if (!m_pMainWnd->Create(kMainWndClassName, kMainWndTitle) || !m_ports.Tray().AddTrayIcon(L"Quillon")) return FALSE;

  // 5. The stored program version.
  m_pProfileVersion = std::make_unique<CProfileValue>(&m_nStoredVersion, L"Info", L"Version", 0, m_env.keyStore);
  m_pProfileVersion->ReadInt(nullptr, -1);

  // 6.-7. Settings folder and files.
  m_paths.SetSettingsDir(m_env.configFolder.IsEmpty() ? GetConfigFolder() : m_env.configFolder);
  m_paths.SetIniFileNames();
  m_IniFile.SetPath(m_paths.m_strIniFileName);
  m_LastAccessFile.SetPath(m_paths.m_strLastAccessFileName);

  // 8. The schema.
  CSettingsMetrics metrics;
  metrics.nDpi = m_metrics.m_nDpi;
  metrics.nSpamDigitWidthPixels = m_env.nSpamDigitWidthPixels;
  metrics.nSpamDigitWidthTwips = m_env.nSpamDigitWidthTwips;
  metrics.dProcessorGHz = m_env.dProcessorGHz;
  CMainWnd& w = *m_pMainWnd;
  m_schema.Bind(m_IniFile, m_LastAccessFile, m_settings,
                CSettingsRecordArrays{w.AutoConnectSchedules(), w.SenseSchedules(), w.NetworkAddresses(),
                                      w.RasEntries(), w.Accounts()},
                metrics);
  m_spamDefaults = m_settings.spam;

  // 8a. The pass phrase, before anything deciphers with it: the settings
  // file's account passwords (step 9) are deciphered as they are read.
  ReadPassPhrase();

  // 9. The settings file (a missing file is a first start; a failed load
  // keeps the defaults and skips the account import).
  AppLogLine("CQuillonApp::InitInstance() - INI file Loading...");
  m_bIniLoaded = m_IniFile.Load(m_nStoredVersion);
  AppLogLine(m_bIniLoaded ? "CQuillonApp::InitInstance() - INI file Loading...done"
                          : "CQuillonApp::InitInstance() - INI file Loading...Exception!");

  // 10.-11. Data folder and names.
  m_paths.SetDataDir(m_settings.data.m_strQuillonDataDir);
  m_paths.SetDataFileNames(m_switches.strLogPath);
  PointLogsAtPaths();

  // 12. Logs.
  SetUpLogs();

  // 13. Settings version.
  CString& version = m_settings.general.m_strVersion;
  if (version == kSettingsNullText) {
    AppLogLine("CQuillonApp::InitInstance() - IniFileVersion = %s", CStringA(version));
    version = HexVersion(m_nProductVersion);
    AppLogLine("CQuillonApp::InitInstance() - IniFileVersion = 0x%s, from ProductVersion", CStringA(version));
  } else {
    AppLogLine("CQuillonApp::InitInstance() - IniFileVersion = 0x%s", CStringA(version));
  }
  AppLogLine("CQuillonApp::InitInstance() - ProductVersion = 0x%X", m_nProductVersion);
  if (std::wcstoul(version.GetString(), nullptr, 16) < kFirstVersionWithUtf8SpamLog)
    GetLog(AppLog::Spam).ConvertFileWToUTF8();

  // 14. Environment.
  AppLogLine("CQuillonApp::InitInstance() - CPU freq %.2lf[GHz]", m_env.dProcessorGHz);
  AppLogLine("CQuillonApp::InitInstance() - Quillon Ver. %s", CStringA(m_strProductVersion));
  const std::pair<const char*, const CString*> names[] = {
      {"m_strIniFileName", &m_paths.m_strIniFileName},
      {"m_strLastAccessFileName", &m_paths.m_strLastAccessFileName},
      {"m_strQuillonDataDir", &m_paths.m_strQuillonDataDir},
      {"m_strDataArrivalFileName", &m_paths.m_strDataArrivalFileName},
      {"m_strDataDeletedFileName", &m_paths.m_strDataDeletedFileName},
      {"m_strLogFileName", &m_paths.m_strLogFileName},
      {"m_strSpamMailFileName", &m_paths.m_strSpamMailFileName},
      {"m_strSpamGarbageFileName", &m_paths.m_strSpamGarbageFileName},
      {"m_strSpamEnvFileName", &m_paths.m_strSpamEnvFileName},
      {"m_strSpamLogFileName", &m_paths.m_strSpamLogFileName},
      {"m_strSpamGetBodyUrlExcludeFileName", &m_paths.m_strSpamGetBodyUrlExcludeFileName},
      {"m_strHtmlImgHideUrlExcludeFileName", &m_paths.m_strHtmlImgHideUrlExcludeFileName},
  };
  for (const auto& [name, value] : names) AppLogLine("CQuillonApp::InitInstance() - %s = %s", name, CStringA(*value));
  {
    CString tempDir, tempFile;
    CDataFile::CreateTempFileName(tempDir, tempFile);
    AppLogLine("CQuillonApp::InitInstance() - TempDir = %s", CStringA(tempDir));
    AppLogLine("CQuillonApp::InitInstance() - TempFile = %s", CStringA(tempFile));
    AppLogLine("CQuillonApp::InitInstance() - TestTempFileCreate = %d", CDataFile::TestTempFileCrete());
  }

  // 15. (The pass phrase was read at 8a.)

  // 16. Menus and tray tip.
  m_ports.Tray().SetMenuIcons(!m_switches.bTest);
  m_ports.Tray().SetTrayTip(L"Quillon");

  // 17.-19. Spam file defaults, the pattern time limit, view metrics.
  SetSpamFileDefaults(m_settings, m_env.documentsFolder.IsEmpty() ? GetPersonalFolder() : m_env.documentsFolder);
  ApplyPatternMatchLimitTime(m_settings, m_IniFile, m_env.dProcessorGHz);
  m_metrics.UpdateViewMetrics(m_settings.display.m_nToolbarScale);

  // 20. The last-access file and the values that moved there.
  m_LastAccessFile.Load(-1);
  MigrateOldLocations(m_settings, Now());
  DWORD saveBits = 0;
  // Rows the settings file left out live on in its ".bad" copy; the file
  // itself takes what was read at the next save.
  if (m_IniFile.GetRejectedRowCount() > 0) saveBits |= 2;
  if (IsAnyIniKeyChanged(m_schema.Group(ESettingsGroup::SpamList))) saveBits |= 2;
  if (IsAnyIniKeyChanged(m_schema.Group(ESettingsGroup::LastAccess))) saveBits |= 1;
  if (m_settings.data.m_bMailLogging) m_bLog = TRUE;

  // 21. Libraries: sockets need no start-up here; dial-up has no system
  // service (as /NORAS); LAN sensing reads the kernel's tables.
  AppLogLine("CQuillonApp::InitInstance() - Library initializing");
  w.SetRouteAvailability(FALSE, (!m_switches.bNoLan && w.NetSense().LoadSnmpLibrary()) ? TRUE : FALSE);
  AppLogLine("CQuillonApp::InitInstance() - Library initialized");

  // 22. Defaults and migrations.
  CStartupDefaultsProbe probe;
  probe.findDefaultSound = m_env.findDefaultSound ? m_env.findDefaultSound : [] { return FindDefaultSoundFile(); };
  probe.findMailProgram = m_env.findMailProgram ? m_env.findMailProgram : [] { return FindDefaultMailer(); };
  SetStartupDefaults(m_settings, w.RasEntries(), probe);
  MigrateSettingsByVersion(m_settings, m_nStoredVersion);

  // 24. Accounts and tables.
  w.SetAccessibleAccount(w.Accounts().HasAccessibleAccount());
  InitCharsetTables();

  // 25.-26. Data files, stamps, re-judging.
  m_pDataFiles = std::make_unique<CDataFiles>(w.Accounts(), m_paths.m_strDataArrivalFileName,
                                              m_paths.m_strDataDeletedFileName, m_pClock);
  m_pDataFiles->SetOldDataFileTargets(
      {&w.NetworkAddresses(), &w.RasEntries(), &w.AutoConnectSchedules(), &w.SenseSchedules()});
  OpenColdStore();
  LoadDataFilesAndRejudge(saveBits);
  // The load and the judgement read every stored mail once, and the load's
  // growing blocks are free again: neither is kept while the program waits.
  ReleaseColdStore();
  malloc_trim(0);

  // 27. The main window goes live.
  m_ports.Tray().LoadCursors();
  w.SetTimer(kTimerStartup, kTimerStartupMs);
  w.Accounts().CountNewMail(FALSE);
  w.Accounts().PublishNewMailCount();
  w.FinishStartup(Now());
  w.SetPause(m_settings.general.m_bSleeping);
  // The tip and the icon tell the stored mail's counts from the start, as
  // after an access.
  w.UpdateTrayTip(TRUE);
  const int productVersion = static_cast<int>(m_nProductVersion);
  m_pProfileVersion->WriteInt(&productVersion);
  version = HexVersion(m_nProductVersion);
  if (saveBits) w.ReserveNeedSave(saveBits);
  if (m_bIniLoaded && w.Accounts().GetCount() == 0) {
    ImportMailAccounts(w.Accounts(), m_env.thunderbirdDir);
    w.PostMessage(WM_COMMAND, kCommandConfig, kConfigHintNoAccount);
  }
  if (m_nStoredVersion >= 1 && m_nStoredVersion <= kLastVersionBeforePatternSpaceChange)
    w.PostMessage(WM_COMMAND, kCommandSpamList, kSpamListHintUpdated);

  // 28. Exclusion lists.
  LoadExclusionLists();

  // 29.
  AppLogLine("CQuillonApp::InitInstance() - Browser enumerating");
  w.Browsers().Enumerate();

  // 30.
  AppLogLine("CQuillonApp::InitInstance() - Finished");
  m_bInitialized = TRUE;
  AppLogLine("< CQuillonApp::InitInstance() return");
  LogMemoryStatus();
  return TRUE;
}

void CQuillonApp::PointLogsAtPaths() {
  GetLog(AppLog::System).SetPath(m_paths.m_strSysLogFileName);
  GetLog(AppLog::Extended).SetPath(m_paths.m_strSysLogExFileName);
  GetLog(AppLog::Mail).SetPath(m_paths.m_strMailLogFileName);
  GetLog(AppLog::User).SetPath(m_paths.m_strLogFileName);
  GetLog(AppLog::Spam).SetPath(m_paths.m_strSpamLogFileName);
}

CDataFolderMoveResult CQuillonApp::MoveDataFolder(const CString& newFolder, IDataFolderFileSystem& fs) {
  CDataFolderMoveResult result;
  CMainWnd* w = m_pMainWnd.get();
  if (m_saveGate.IsCycleActive() || m_saveGate.IsSaveActive() || IsSaveDataFileThreadRunning() ||
      (w && (w->IsAccessBusy() || w->SpamRematch().IsThreadAlive()))) {
    result.outcome = CDataFolderMoveResult::Outcome::Busy;
    result.message = L"メールのアクセス中かデータの保存中です．終わってからもう一度変更してください．";
    AppLogLine("CQuillonApp::MoveDataFolder() - busy, not moved");
    return result;
  }
  const CString target = WithTrailingSeparator(newFolder);
  const CString source = m_paths.m_strQuillonDataDir;
  // What is still buffered belongs in the old file, which is moved.
  GetLog(AppLog::User).FlushBuffer();
  // The next start must find the files: the settings file names the new
  // folder before the old copies go.
  CString& setting = m_settings.data.m_strQuillonDataDir;
  const CString oldSetting = setting;
  auto commit = [&] {
    setting = target;
    if (SaveIniFile()) return true;
    setting = oldSetting;
    return false;
  };
  result = MoveDataFiles(fs, source, target, DataFolderFileNames(m_settings.data.m_nMailLogRotationTimes), commit,
                         L"設定ファイルに新しいデータ保存先を書き込めませんでした．");
  if (!result.Succeeded()) {
    if (!result.errorText.IsEmpty()) {
      const CStringA line(ToUtf8(result.errorText));
      if (m_bSysLog) GetLog(AppLog::System).WriteLine(line);
      GetLog(AppLog::Extended).WriteLine(line);
    }
    return result;
  }
  m_paths.m_strQuillonDataDir = target;
  m_paths.SetDataFileNames(m_switches.strLogPath);
  PointLogsAtPaths();
  if (m_pDataFiles) m_pDataFiles->SetPaths(m_paths.m_strDataArrivalFileName, m_paths.m_strDataDeletedFileName);
  AppLogLine("CQuillonApp::MoveDataFolder() - m_strQuillonDataDir = %s", CStringA(target));
  return result;
}

void CQuillonApp::SetUpLogs() {
  const CCommandLineSwitches& s = m_switches;
  // A fresh log is asked for by its switch; a failure to remove it is no
  // reason to stop.
  if (s.bNewLog) CUtil::RemoveIfExists(m_paths.m_strLogFileName);
  if (s.bNewSysLog) {
    CUtil::RemoveIfExists(m_paths.m_strSysLogFileName);
    CUtil::RemoveIfExists(m_paths.m_strSysLogExFileName);
  }
  if (s.bNewMailLog) CUtil::RemoveIfExists(m_paths.m_strMailLogFileName);
  const CDataSettings& d = m_settings.data;
  for (AppLog which : {AppLog::System, AppLog::Extended}) {
    GetLog(which).SetCleanUp(d.m_nSysLogLimitDays, d.m_nSysLogLimitSize);
    GetLog(which).SetCleanUpWhileWriting(CLogFile::CleanUpKind::Lines);
    GetLog(which).CleanUpLine();
  }
  if (s.bMailLog) {
    GetLog(AppLog::Mail).SetCleanUp(d.m_nSysLogLimitDays, d.m_nSysLogLimitSize);
    GetLog(AppLog::Mail).SetCleanUpWhileWriting(CLogFile::CleanUpKind::Blocks);
    GetLog(AppLog::Mail).CleanUpBlock();
  }
  GetLog(AppLog::User).SetRotation(d.m_nMailLogRotationTimes, d.m_nMailLogRotationSize);
  GetLog(AppLog::Spam).SetOpenFlags(kSpamLogOpenUtf8);
  GetLog(AppLog::Spam).SetRotation(d.m_nMailLogRotationTimes, d.m_nMailLogRotationSize);
  LogFlush(GetLog(AppLog::System));
  if (m_bLog) LogFlush(GetLog(AppLog::User));
}

void CQuillonApp::OpenColdStore() {
  // The stored mails' lines and texts are read from an unnamed file beside
  // the data files instead of being held in the heap; the folder is the
  // data files' own, where the same mail already lies.
  std::string error;
  if (CColdStore::OpenForProcess(ToNativePath(m_paths.m_strQuillonDataDir), error)) {
    AppLogLine("CQuillonApp::InitInstance() - stored mails kept in a file of the data folder");
  } else {
    AppLogLine("CQuillonApp::InitInstance() - stored mails kept in memory: %s", error);
  }
}

void CQuillonApp::LoadDataFilesAndRejudge(DWORD& saveBits) {
  CMainWnd& w = *m_pMainWnd;
  const CString& ifo = m_paths.m_strDataArrivalFileName;
  const CString& del = m_paths.m_strDataDeletedFileName;
  const BOOL arrivalLoaded = LoadDataFile(kDataFileArrival, ifo);
  const BOOL deletedLoaded = LoadDataFile(kDataFileDeleted, del);
  const DWORD arrivalFormat = m_pDataFiles->GetFileFormat(kDataFileArrival);
  const DWORD deletedFormat = m_pDataFiles->GetFileFormat(kDataFileDeleted);
  DWORD lastDataVersion = m_pDataFiles->GetFileDataVersion();
  const int deletedLoadedCount = m_pDataFiles->GetLoadedMailCount(kDataFileDeleted);
  if (CUtil::Exists(del + L".add") && LoadDataFile(kDataFileDeletedAdd, del + L".add")) {
    lastDataVersion = m_pDataFiles->GetFileDataVersion();
    // Renamed at once, so that it is never merged twice.
    CUtil::Rename(del + L".add", del + L".$add", TRUE);
    saveBits |= kSaveDataDeleted;
  }

  CSpamMailArray& spam = w.SpamList();
  const BOOL spamLoaded = spam.LoadFile(false, true);
  w.RemovedSpamList().LoadFile(true, true);
  const DWORD cleanBits = spam.CleanUpByTimeOver();
  AppLogLine("CQuillonApp::InitInstance() - m_SpamMailArray.CleanUpByTimeOver() = 0x%X", cleanBits);
  saveBits |= cleanBits;

  CLastAccessSettings& stamps = m_settings.lastAccess;
  CRejudgeInput in;
  in.arrivalLoaded = arrivalLoaded;
  in.deletedLoaded = deletedLoaded;
  in.spamLoaded = spamLoaded;
  in.arrivalFileTime = GetFileModifiedTime(ifo);
  in.deletedFileTime = GetFileModifiedTime(del);
  in.spamFileTime = GetFileModifiedTime(m_paths.m_strSpamMailFileName);
  in.arrivalStamp = stamps.m_nSaveTimeArrival;
  in.deletedStamp = stamps.m_nSaveTimeDelete;
  in.spamStamp = stamps.m_nSaveTimeSpam;
  in.arrivalFormat = arrivalFormat;
  in.deletedFormat = deletedFormat;
  in.fix = m_switches.bFix;
  const CRejudgeDecision d = DecideLinkReuse(in);
  stamps.m_nSaveTimeArrival = d.arrivalStamp;
  stamps.m_nSaveTimeDelete = d.deletedStamp;
  stamps.m_nSaveTimeSpam = d.spamStamp;
  saveBits |= d.saveBits;

  BOOL arrivalLinks = FALSE, deletedLinks = FALSE;
  if (d.reuseArrivalLinks) {
    arrivalLinks = CSpamJudge::SetSpamMailPointer(kMailListReceived, ListsOfKind(w.Accounts(), kMailListReceived));
    AppLogLine("CQuillonApp::InitInstance() - m_MailAccountArray.SetSpamMailPointer(ifo) = %s",
               arrivalLinks ? "TRUE" : "FALSE");
  }
  if (d.reuseDeletedLinks) {
    deletedLinks = CSpamJudge::SetSpamMailPointer(kMailListDeleted, ListsOfKind(w.Accounts(), kMailListDeleted));
    AppLogLine("CQuillonApp::InitInstance() - m_MailAccountArray.SetSpamMailPointer(del) = %s",
               deletedLinks ? "TRUE" : "FALSE");
  }

  // Deleted mail kept by versions without a keep count may exceed it; the
  // user decides whether the oldest go now. On No nothing is removed by
  // count and the page with the keep count opens.
  bool countCleanUp = true;
  const int keepCount = m_settings.data.m_nDeletedMailKeepCount;
  if (lastDataVersion < kFirstVersionWithKeepCount && deletedLoadedCount > keepCount) {
    const CString text(FormatW(kOldDeletedMailQuestion, deletedLoadedCount, keepCount));
    if (!m_ports.Boxes().AskYesNoAtStartup(text, L"Quillon")) {
      countCleanUp = false;
      w.PostMessage(WM_COMMAND, kCommandConfig, kConfigPageOption);
    }
  }
  const int byTime = w.Accounts().CleanUpDeletedMailByTimeOver(TRUE);
  AppLogLine("CQuillonApp::InitInstance() - m_MailAccountArray.CleanUpDeletedMailByTimeOver(TRUE) = %d", byTime);
  int byCount = 0;
  if (countCleanUp) {
    byCount = w.Accounts().CleanUpDeletedMailByCountLimit(TRUE);
    AppLogLine("CQuillonApp::InitInstance() - m_MailAccountArray.CleanUpDeletedMailByCountLimit(TRUE) = %d", byCount);
  }
  if (byTime > 0 || byCount > 0) saveBits |= kSaveDataDeleted;

  const bool rejudgeArrived = !arrivalLinks;
  const bool rejudgeDeleted = !deletedLinks;
  if (rejudgeArrived) saveBits |= kSaveDataArrival;
  if (rejudgeDeleted) saveBits |= kSaveDataDeleted;
  AppLogLine("CQuillonApp::InitInstance() - m_SpamMailArray.UpdateMailInfoListAboutSpam(%s, %s, TRUE)",
             rejudgeArrived ? "TRUE" : "FALSE", rejudgeDeleted ? "TRUE" : "FALSE");
  spam.UpdateMailInfoListAboutSpam(rejudgeArrived, rejudgeDeleted, true, false);
}

void CQuillonApp::LoadExclusionLists() {
  static const char* const kLogNames[kUrlListCount] = {
      "BodyUrlExcludeFile",           "HtmlImgHideUrlExcludeFile",    "HtmlImgHideAddrExcludeFile",
      "HtmlDetectFakeUrlExcludeFile", "HtmlDetectFakeAddrExcludeFile", "HtmlDetectHideAddrExcludeFile",
      "HtmlProtectionAddrExcludeFile"};
  for (int i = 0; i < kUrlListCount; ++i) {
    const UrlList list = static_cast<UrlList>(i);
    AppLogLine("CQuillonApp::InitInstance() - %s loading", kLogNames[i]);
    if (!LoadUrlFile(GetUrlFileName(list), m_pMainWnd->GetUrlList(list)) && list == UrlList::BodyUrlExclude)
      AddBuiltInBodyUrlExcludes(m_pMainWnd->GetUrlList(list));
  }
}

const CString& CQuillonApp::GetUrlFileName(UrlList list) const {
  switch (list) {
    case UrlList::BodyUrlExclude:
      return m_paths.m_strSpamGetBodyUrlExcludeFileName;
    case UrlList::HtmlImgHideUrlExclude:
      return m_paths.m_strHtmlImgHideUrlExcludeFileName;
    case UrlList::HtmlImgHideAddrExclude:
      return m_paths.m_strHtmlImgHideAddrExcludeFileName;
    case UrlList::HtmlDetectFakeUrlExclude:
      return m_paths.m_strHtmlDetectFakeUrlExcludeFileName;
    case UrlList::HtmlDetectFakeAddrExclude:
      return m_paths.m_strHtmlDetectFakeAddrExcludeFileName;
    case UrlList::HtmlDetectHideAddrExclude:
      return m_paths.m_strHtmlDetectHideAddrExcludeFileName;
    case UrlList::HtmlDisableAddrExclude:
      break;
  }
  return m_paths.m_strHtmlProtectionAddrExcludeFileName;
}

BOOL CQuillonApp::AddUrlToList(const CString& entry, UrlList list) {
  return ::AddUrlToList(entry, m_pMainWnd->GetUrlList(list), GetUrlFileName(list));
}

int CQuillonApp::ExitInstance() {
  m_bExiting.store(true);
  WaitForSaveThread(INFINITE);
  FreeCharsetTables();
  m_pProfileVersion.reset();
  m_pPassPhrase.reset();
  m_ports.Tray().ReleaseCursors();
  m_ports.Tray().RemoveTrayIcon();
  AppLogLine("%s", kBanner);
  AppLogLine("Program exit");
  AppLogLine("%s", kBanner);
  if (m_pHosts) m_pHosts->Remove();
  return 0;
}

// --- data files ---------------------------------------------------------------------

BOOL CQuillonApp::LoadDataFile(int kind, const CString& path) { return m_pDataFiles->LoadDataFile(kind, path); }

void CQuillonApp::SaveDataFile(DWORD flags) {
  if (!(flags & (kSaveDataArrival | kSaveDataDeleted))) return;
  AppLogLine("CQuillonApp::SaveDataFile( %s %s ) - Thread begining", (flags & kSaveDataArrival) ? "ifo" : "",
             (flags & kSaveDataDeleted) ? "del" : "");
  m_pDataFiles->SetLastSaveTime(Now());
  m_saveThreads.Begin();
  CWinThread* thread = AfxBeginThread(SaveDataFileThread, new SaveJob{this, flags}, THREAD_PRIORITY_NORMAL, 0,
                                      CREATE_SUSPENDED);
  if (!thread) {
    m_saveThreads.End();
    return;
  }
  m_saveThreads.Started(thread->m_hThread);
  thread->ResumeThread();
}

UINT CQuillonApp::SaveDataFileThread(LPVOID param) {
  std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(param));
  CQuillonApp& app = *job->app;
  const DWORD flags = job->flags;
  CMainWnd& w = *app.m_pMainWnd;
  // A cycle changes the mail lists from its start to its closing: the save
  // waits for its end here, and the next cycle waits for the save.
  app.m_saveGate.EnterSave();
  {
    CSingleLock lock(&w.AccessLock(), TRUE);
    AppLogLine("> CQuillonApp::SaveDataFileThread( %s %s )...", (flags & kSaveDataArrival) ? "ifo" : "",
               (flags & kSaveDataDeleted) ? "del" : "");
    CDataFileStamps stamps;
    const BOOL ok = app.m_pDataFiles->SaveDataFileProc(flags, &stamps);
    // The stamps follow the files on disk, whether or not the save went
    // through.
    if (stamps.arrival) app.m_settings.lastAccess.m_nSaveTimeArrival = static_cast<int>(stamps.arrival);
    if (stamps.deleted) app.m_settings.lastAccess.m_nSaveTimeDelete = static_cast<int>(stamps.deleted);
    if (ok) app.SaveLastAccessFile();
    AppLogLine("< CQuillonApp::SaveDataFileThread()...return");
  }
  app.m_saveGate.LeaveSave();
  if (app.m_env.onSaveThreadEnd) app.m_env.onSaveThreadEnd(flags);
  // The reserved bits stay: those reserved while this thread wrote belong
  // to the next save. The last touch of the application object.
  app.m_saveThreads.End();
  return kSaveThreadExitCode;
}

BOOL CQuillonApp::WaitForSaveThread(DWORD ms) { return m_saveThreads.Wait(ms); }

BOOL CQuillonApp::SaveIniFile() {
  AppLogLine("> CQuillonApp::SaveIniFile()...");
  const BOOL ok = m_IniFile.Save();
  AppLogLine("< CQuillonApp::SaveIniFile()...return");
  return ok;
}

void CQuillonApp::ReadPassPhrase() {
  CKeyStore& file = m_env.keyStore ? *m_env.keyStore : GetUserKeyStore();
  m_pPassPhrase = std::make_unique<CPassPhraseStore>(file, CString(kProfileKeyPath) + L"\\Info", L"SavePassword",
                                                     m_env.secretStore);
  bool moved = false;
  CString phrase = m_pMainWnd->GetSavePassword();
  const CPassPhraseStore::EWhere where = m_pPassPhrase->Read(phrase, &moved);
  m_pMainWnd->SetSavePassword(phrase);
  m_bPassPhraseUnreadableAtStart = where == CPassPhraseStore::EWhere::Unreadable;
  m_bPassPhraseUnreadable = m_bPassPhraseUnreadableAtStart;
  // Where it is, never what it is.
  AppLogLine("CQuillonApp::InitInstance() - pass phrase: %s (secret store: %s)%s", PassPhraseWhereName(where),
             m_env.secretStore && m_env.secretStore->IsAvailable() ? m_env.secretStore->Name() : "none",
             moved ? ", moved there from the key store file" : "");
  if (where == CPassPhraseStore::EWhere::Unreadable)
    AppLogLine("CQuillonApp::InitInstance() - the secret store did not answer: stored passwords that need the pass "
               "phrase are kept as they are");
}

BOOL CQuillonApp::WriteSavePassword() {
  if (!m_pPassPhrase || !m_pMainWnd) return FALSE;
  CPassPhraseStore::EWhere where = CPassPhraseStore::EWhere::None;
  const CString phrase = m_pMainWnd->GetSavePassword();
  const BOOL ok = m_pPassPhrase->Write(phrase, &where);
  // A phrase written (to the file, if the store still does not answer) is
  // the key text from now on; once it is cleared again, the store's phrase
  // that did not answer at start may still be there.
  if (phrase.IsEmpty())
    m_bPassPhraseUnreadable = m_bPassPhraseUnreadableAtStart;
  else if (ok)
    m_bPassPhraseUnreadable = false;
  AppLogLine("CQuillonApp::WriteSavePassword() - %s, kept in: %s", ok ? "done" : "failed", PassPhraseWhereName(where));
  return ok;
}

BOOL CQuillonApp::SaveLastAccessFile() {
  AppLogLine("> CQuillonApp::SaveLastAccessFile()...");
  const BOOL ok = m_LastAccessFile.Save();
  AppLogLine("< CQuillonApp::SaveLastAccessFile()...return");
  return ok;
}
