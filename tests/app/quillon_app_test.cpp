// The whole start-up without a display: what it posts to the main window
// and in which order, the boxes it asks for, the timer it arms, the files
// it reads and writes (the ".add" merge, a damaged data file set aside,
// a failed save that leaves everything as it was), and the decision that
// keeps or drops the stored spam-entry links.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_hosts.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/shell/shell_ports.h"
#include "core/app_services.h"
#include "core/log_file.h"
#include "core/main_wnd_messages.h"
#include "core/system_info.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/mail_model_host.h"
#include "platform/folders.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"

namespace {

// Seconds, not milliseconds. StartupClock stays at this moment, and the test mails are dated back
// from it, so their ages are the same on each run.
constexpr long long kStartupNow = 1718000000;

// The tray and the boxes, as the start-up reaches them.
class StartupRecordingShell : public CNullTrayPort, public CNullBoxesPort {
 public:
  // Both ports point at this object, which is not owned by them, so the shell must outlive the
  // application. The fixture holds the shell as a member, while the tests keep the application in
  // a local.
  CShellPorts Ports() {
    CShellPorts p;
    p.tray = this;
    p.boxes = this;
    return p;
  }
  void CloseRunningInstance() override { calls.push_back("close-running"); }
  // The tip is narrowed to go into the call list. Returning false here makes InitInstance fail,
  // which NoTrayIconNoStart relies on.
  bool AddTrayIcon(const CString& tip) override {
    calls.push_back("tray:" + std::string(CStringA(tip).GetString()));
    return trayOk;
  }
  // The call list takes only the fact that a tip was set, because its text changes with the mail
  // counts. The latest text is kept in the tip member.
  void SetTrayTip(const CString& text) override {
    calls.push_back("tip");
    tip = text;
  }
  // The flag is turned into two different entries: true gives "menu-icons", false gives
  // "menu-icons-all", which a start with /TEST produces.
  void SetMenuIcons(bool removeFirstItem) override { calls.push_back(removeFirstItem ? "menu-icons" : "menu-icons-all"); }
  void LoadCursors() override { calls.push_back("cursors"); }
  void ReleaseCursors() override { calls.push_back("release-cursors"); }
  // Notices and questions stay out of the call list, so a test that compares the whole call
  // sequence is not upset by a box.
  void ShowNotice(const CString& text) override { notices.push_back(text); }
  // Answers at once with the preset answer, so set it before Start. The question is kept so that a
  // test can check the numbers in its text.
  bool AskYesNoAtStartup(const CString& text, const CString&) override {
    questions.push_back(text);
    return answer;
  }
  void RemoveTrayIcon() override { calls.push_back("tray-gone"); }

  std::vector<std::string> calls;
  std::vector<CString> notices;
  std::vector<CString> questions;
  CString tip;
  bool answer = true;
  bool trayOk = true;
};

// The main window as the start-up sees it: commands and timers recorded.
class RecordingMainWnd : public CMainWnd {
 public:
  // Recorded commands are swallowed: the base class does not see them, so no settings sheet or
  // spam list opens. TRUE reports them as handled. A command that a test needs carried out must be
  // passed on, as the notice command is.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // A reservation arms the save through 215; counted apart from what
    // the start-up asks of the windows.
    if (wParam == kCmdArmSave) {
      ++saveArms;
    } else if (wParam == kCmdShowCountdownBox) {
      // The notices reach the shell as they do in the program.
      return CMainWnd::OnCommand(wParam, lParam);
    } else {
      commands.emplace_back(wParam, lParam);
    }
    return TRUE;
  }
  // The base class is not called, so a timer that fires leaves its id here and does none of its
  // work.
  void OnTimer(UINT_PTR id) override { timers.push_back(id); }
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  int saveArms = 0;
  std::vector<UINT_PTR> timers;
};

// Low byte first: L"A" becomes 41 00. No byte order mark is added, so callers begin the text with
// \xFEFF, which comes out as FF FE. Bits above the lowest 16 of a wchar_t are dropped, so the text
// must keep to characters up to U+FFFF.
std::string Utf16Le(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

// This clock does not move, even when the test advances the message loop. Timers are driven by the
// loop's AdvanceBy, not by this.
class StartupClock : public IClock {
 public:
  ULONGLONG NowMs() const override { return static_cast<ULONGLONG>(kStartupNow) * 1000; }
  long long NowSeconds() const override { return kStartupNow; }
};

// Returns a new object that the caller must hand to a mail list. It is dated two hours before the
// fixed now and deleted one hour before it.
CMailInfo* NewStartupMail(const wchar_t* uidl) {
  auto* m = new CMailInfo;
  m->m_strUIDL = uidl;
  m->m_strFrom = L"Taro <taro@example.com>";
  m->m_strSubject = CString(L"subject ") + uidl;
  m->m_tDate = CTime(kStartupNow - 7200);
  m->m_tDeleted = CTime(kStartupNow - 3600);
  return m;
}

// Goes from head to tail, so the result also shows the order of the mails, which the merge test
// compares. An empty list gives an empty vector.
std::vector<CString> StartupUidls(CMailAccount& a, int kind) {
  std::vector<CString> v;
  CMailInfoList* list = a.GetMailInfoList(kind);
  for (POSITION pos = list->GetHeadPosition(); pos;) v.push_back(list->GetNext(pos)->m_strUIDL);
  return v;
}

// The store takes its path from the temporary folder, so dir has to stay declared before store.
// The application is a local of each test and is gone before the loop, shell, clock and
// environment it uses.
class StartupTest : public testing::Test {
 protected:
  StartupTest() : store(dir.wfile("keystore")) {
    env = MakeTestAppEnvironment(dir, store);
    env.clock = &clock;
    // Runs when the application makes its window, not when the fixture is built, so a test can set
    // withAccount in its body and each further start gets a fresh window.
    env.makeMainWnd = [this] {
      auto w = std::make_unique<RecordingMainWnd>();
      if (withAccount) {
        auto* a = new CMailAccount;
        // The same key that WriteDataFile gives its account, so mail saved by that helper has an
        // account to load into.
        a->m_strKey = L"K1";
        a->m_strServer = L"pop.example.com";
        w->Accounts().Add(a);
      }
      // Taken before the unique_ptr is handed over. The application owns the window, and this is
      // only a view of it.
      wnd = w.get();
      return w;
    };
  }

  // Ends with a slash, so file names are appended directly.
  std::string DataDir() const { return dir.path() + "config/quillon/"; }
  CString WData(const char* name) const { return FromNativePath(DataDir() + name); }

  // Writes a data file of kind with one account "K1" holding uidls, at
  // path, by the program's own save.
  void WriteDataFile(int kind, const std::vector<const wchar_t*>& uidls, const std::string& path) {
    // The helper runs before the application has started and made its folder.
    CreateDirectoryTree(FromNativePath(DataDir()));
    CMailAccountArray accounts;
    auto* a = new CMailAccount;
    a->m_strKey = L"K1";
    accounts.Add(a);
    for (const wchar_t* u : uidls) a->GetMailInfoList(kind)->AddTail(NewStartupMail(u));
    // The save goes to the regular names first, and a different target is reached by renaming
    // afterwards. An existing regular file of that kind is therefore replaced on the way, so a
    // test that needs both has to write the renamed one first.
    CDataFiles files(accounts, WData("Qulon.ifo"), WData("Qulon.del"), &clock);
    const CString target = FromNativePath(path);
    ASSERT_TRUE(files.SaveDataFileProc(kind == kMailListReceived ? kSaveDataArrival : kSaveDataDeleted));
    const CString written = kind == kMailListReceived ? WData("Qulon.ifo") : WData("Qulon.del");
    if (target != written) {
      ASSERT_TRUE(CUtil::Rename(written, target, TRUE));
    }
  }

  // Call this before Start. The start-up puts the running version in the same place, so a loop
  // over versions has to set it again in each round.
  void SetStoredVersion(DWORD v) {
    ASSERT_TRUE(store.WriteDword(L"Software\\Brindle Software Studio\\Quillon\\Info", L"Version", v));
  }

  // Running the loop until idle delivers what InitInstance posted, so commands and notices can be
  // checked on return. A start that should fail must build the application itself, because this
  // expects success. The caller ends the session with ExitInstance.
  std::unique_ptr<CQuillonApp> Start(const std::vector<CString>& args = {}) {
    auto app = std::make_unique<CQuillonApp>(shell.Ports(), env);
    EXPECT_TRUE(app->InitInstance(args));
    loop.RunUntilIdle();
    return app;
  }

  TempDir dir;
  CKeyStore store;
  StartupClock clock;
  CTestMessageLoop loop;
  StartupRecordingShell shell;
  CAppEnvironment env;
  // Belongs to the most recent start. It dangles once that application is destroyed, and another
  // Start points it at the new window.
  RecordingMainWnd* wnd = nullptr;
  bool withAccount = false;
};

using Commands = std::vector<std::pair<WPARAM, LPARAM>>;

TEST_F(StartupTest, FreshProfileOpensTheSettingsSheetAndArmsTheFirstTimer) {
  auto app = Start();
  // No account exists, so the settings sheet is the one thing asked for. The spam list is not.
  EXPECT_EQ(wnd->commands, (Commands{{kCommandConfig, kConfigHintNoAccount}}));
  // The tip set again once the stored mail is counted.
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"close-running", "tray:Quillon", "menu-icons", "tip", "cursors", "tip"}));
  EXPECT_TRUE(shell.questions.empty());
  EXPECT_TRUE(app->m_bInitialized);
  EXPECT_EQ(GetQuillonApp(), app.get());

  // The folders and the main window as another copy would find it.
  EXPECT_EQ(app->Paths().m_strQuillonDataDir, FromNativePath(DataDir()));
  EXPECT_TRUE(CUtil::Exists(FromNativePath(DataDir())));
  EXPECT_EQ(FindWindow(kMainWndClassName, kMainWndTitle), wnd->GetSafeHwnd());

  // Info\Version now holds this version.
  DWORD stored = 0;
  ASSERT_TRUE(store.ReadDword(L"Software\\Brindle Software Studio\\Quillon\\Info", L"Version", stored));
  // The store was empty before the start, so this value was written by the start-up itself.
  EXPECT_EQ(stored, GetProductVersionNumber());
  EXPECT_EQ(app->Settings().general.m_strVersion, GetProductVersionHex(GetProductVersionNumber()));

  // Without SpmUrlExc.txt the body-URL list has its built-in entries, held
  // in memory only.
  EXPECT_EQ(wnd->GetUrlList(UrlList::BodyUrlExclude).GetCount(), 4);
  EXPECT_EQ(wnd->GetUrlList(UrlList::HtmlImgHideUrlExclude).GetCount(), 0);
  EXPECT_FALSE(CUtil::Exists(app->Paths().m_strSpamGetBodyUrlExcludeFileName));

  // Timer 101 after five seconds, not before.
  loop.AdvanceBy(4999);
  // 4999 ms leaves the timer waiting and one more makes 5000, so both sides of the five seconds
  // are checked.
  EXPECT_TRUE(wnd->timers.empty());
  loop.AdvanceBy(1);
  EXPECT_EQ(wnd->timers, (std::vector<UINT_PTR>{kTimerStartup}));

  // Both logs were named and written; the hosts are the application's.
  EXPECT_EQ(&App(), static_cast<IAppServices*>(&app->Hosts()));
  EXPECT_EQ(&MailModelHost(), static_cast<IMailModelHost*>(&app->Hosts()));
  EXPECT_NE(ReadFileBytes(DataDir() + "_Log.txt").find("Program start"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(DataDir() + "QulonLog.txt"), "");

  app->ExitInstance();
  // Only the last two calls are compared: the cursors are released first, then the tray icon goes.
  EXPECT_EQ(std::vector<std::string>(shell.calls.end() - 2, shell.calls.end()),
            (std::vector<std::string>{"release-cursors", "tray-gone"}));
  // The application object still exists here, so a difference means that ExitInstance took its
  // hosts out of the global accessors.
  EXPECT_NE(&App(), static_cast<IAppServices*>(&app->Hosts()));
  EXPECT_NE(&MailModelHost(), static_cast<IMailModelHost*>(&app->Hosts()));
  EXPECT_NE(ReadFileBytes(DataDir() + "_Log.txt").find("Program exit"), std::string::npos);
}

TEST_F(StartupTest, NoTrayIconNoStart) {
  shell.trayOk = false;
  // Built by hand because Start expects success. ExitInstance is called after the failed start
  // too, and the window is read after it: it was made before the tray icon was asked for and lives
  // until the application is destroyed.
  CQuillonApp app(shell.Ports(), env);
  EXPECT_FALSE(app.InitInstance({}));
  app.ExitInstance();
  loop.RunUntilIdle();
  EXPECT_TRUE(wnd->commands.empty());
  EXPECT_FALSE(app.m_bInitialized);
}

TEST_F(StartupTest, StoredVersion0x400OpensTheSpamListAfterTheSettingsSheet) {
  SetStoredVersion(0x400);
  auto app = Start({L"/TEST"});
  // The version found at start is kept here even though the stored one is replaced by the running
  // version.
  EXPECT_EQ(app->m_nStoredVersion, 0x400);
  EXPECT_EQ(wnd->commands,
            (Commands{{kCommandConfig, kConfigHintNoAccount}, {kCommandSpamList, kSpamListHintUpdated}}));
  // Index 2 follows closing the other copy and adding the tray icon.
  EXPECT_EQ(shell.calls[2], "menu-icons-all");
  app->ExitInstance();
}

TEST_F(StartupTest, StoredVersionWithAnAccountPostsOnlyWhatTheVersionAsks) {
  struct Row {
    DWORD stored;
    Commands posted;
  };
  // The limit lies between 0x40C and 0x40D: up to the first the spam list is opened, from the
  // second on nothing is posted. An account is present, so the settings sheet does not add a
  // command to any row.
  const Row rows[] = {
      {0x400, {{kCommandSpamList, kSpamListHintUpdated}}},
      {0x40C, {{kCommandSpamList, kSpamListHintUpdated}}},
      {0x40D, {}},
      {0x457, {}},
  };
  withAccount = true;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    // Needed in each round, since the previous start left the running version behind.
    SetStoredVersion(r.stored);
    auto app = Start();
    EXPECT_EQ(wnd->commands, r.posted);
    app->ExitInstance();
  }
}

TEST_F(StartupTest, LogSwitchesAreWholeArgumentsAndTheLogPathIsKept) {
  const std::string logPath = dir.path() + "My Logs/User Log.txt";
  CreateDirectoryTree(dir.wfile("My Logs"));
  // The first argument contains "/log" inside a path and must not count as a switch. The second
  // carries a path with spaces, which has to arrive whole.
  auto app = Start({L"/home/u/log/notes.txt", L"/LOG:" + FromNativePath(logPath)});
  EXPECT_TRUE(app->m_bLog);
  EXPECT_FALSE(app->Switches().bLogEx);
  EXPECT_EQ(app->Paths().m_strLogFileName, FromNativePath(logPath));
  EXPECT_NE(ReadFileBytes(logPath).find("strCmdLine = /home/u/log/notes.txt /LOG:"), std::string::npos);
  app->ExitInstance();
}

TEST_F(StartupTest, FreshLogSwitchesStartTheirLogsEmpty) {
  struct Row {
    std::vector<CString> args;
    bool userOld, sysOld, mailOld;  // the old lines survive
  };
  // Each switch empties its own log only: /NEWLOG the user log, /NEWSYSLOG both _Log.txt and
  // _LogEx.txt, --newmaillog the mail log. The last row also shows that the double-dash,
  // lower-case form is accepted. The first row is the control, where everything survives.
  const Row rows[] = {
      {{L"/LOG", L"/MAILLOG"}, true, true, true},
      {{L"/NEWLOG", L"/MAILLOG"}, false, true, true},
      {{L"/LOG", L"/MAILLOG", L"/NEWSYSLOG"}, true, false, true},
      {{L"/LOG", L"/MAILLOG", L"--newmaillog"}, true, true, false},
  };
  CreateDirectoryTree(FromNativePath(DataDir()));
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(r.args.back()).GetString());
    // Shaped as a log line with its time text in front. The three line logs are overwritten with
    // it in each round, so nothing from the previous row is left.
    const std::string old = CStringA(CLogFile::GetTimeText(0)).GetString() + std::string(",     0,    1, old line\n");
    for (const char* name : {"QulonLog.txt", "_Log.txt", "_LogEx.txt"}) WriteFileBytes(DataDir() + name, old);
    // The mail log is kept by blocks.
    std::remove((DataDir() + "_Mail.txt").c_str());
    // The old block is written by the log class itself. The file was deleted just before, so it
    // holds this row's block and none from earlier rounds.
    CLogFile mailLog;
    mailLog.SetPath(WData("_Mail.txt"));
    mailLog.WriteBlock("old line", {"raw"});
    auto app = Start(r.args);
    EXPECT_EQ(ReadFileBytes(DataDir() + "QulonLog.txt").find("old line") != std::string::npos, r.userOld);
    EXPECT_EQ(ReadFileBytes(DataDir() + "_Log.txt").find("old line") != std::string::npos, r.sysOld);
    EXPECT_EQ(ReadFileBytes(DataDir() + "_LogEx.txt").find("old line") != std::string::npos, r.sysOld);
    EXPECT_EQ(ReadFileBytes(DataDir() + "_Mail.txt").find("old line") != std::string::npos, r.mailOld);
    app->ExitInstance();
  }
}

TEST_F(StartupTest, SpamLogOfAnOlderSettingsVersionBecomesUtf8) {
  struct Row {
    const wchar_t* ini;  // empty: no settings file
    bool converted;
  };
  // The limit lies between 454 and 455: a settings file of 454 has its spam log converted, one of
  // 455 does not. With no settings file the log is left alone, although its bytes are the same
  // UTF-16.
  const Row rows[] = {
      {L"", false},  // "NULL" takes this version
      {L"\xFEFF[Settings]\r\nVersion\t\"454\"\r\n", true},
      {L"\xFEFF[Settings]\r\nVersion\t\"455\"\r\n", false},
  };
  CreateDirectoryTree(FromNativePath(DataDir()));
  const std::string utf16 = Utf16Le(L"\xFEFFspam line\r\n");
  for (const Row& r : rows) {
    SCOPED_TRACE(CStringA(r.ini).GetString());
    // The first row needs the file to be absent, and in the others no file from an earlier round
    // may decide the version.
    std::remove((DataDir() + "Qulon.ini").c_str());
    if (*r.ini) WriteFileBytes(DataDir() + "Qulon.ini", Utf16Le(r.ini));
    // Written again in each round, because the converted row leaves UTF-8 behind.
    WriteFileBytes(DataDir() + "SpmLog.txt", utf16);
    auto app = Start();
    if (r.converted)
      EXPECT_EQ(ReadFileBytes(DataDir() + "SpmLog.txt"), "spam line\r\n");  // UTF-8, the text file's line ends
    else
      EXPECT_EQ(ReadFileBytes(DataDir() + "SpmLog.txt"), utf16);
    app->ExitInstance();
  }
}

TEST_F(StartupTest, AddFileIsMergedAfterTheOldMailsAndRenamed) {
  withAccount = true;
  // The ".add" file has to come first: the helper saves to Qulon.del and then renames it, so the
  // other order would overwrite d1 and d2 and move the result away.
  WriteDataFile(kMailListDeleted, {L"a1", L"a2"}, DataDir() + "Qulon.del.add");
  WriteDataFile(kMailListDeleted, {L"d1", L"d2"}, DataDir() + "Qulon.del");
  auto app = Start();
  CMailAccount& a = *wnd->Accounts()[0];
  // The mails of the regular file keep their place at the head, and those of the ".add" file
  // follow in their own order.
  EXPECT_EQ(StartupUidls(a, kMailListDeleted), (std::vector<CString>{L"d1", L"d2", L"a1", L"a2"}));
  EXPECT_FALSE(CUtil::Exists(WData("Qulon.del.add")));
  EXPECT_TRUE(CUtil::Exists(WData("Qulon.del.$add")));
  // The merge so far exists in memory only, so the deleted mails must be marked for saving.
  EXPECT_TRUE(wnd->GetNeedSave() & kSaveDataDeleted);
  app->ExitInstance();

  // The next start does not merge it again.
  auto again = Start();
  // The first session ended without writing its merged list, so the file still holds d1 and d2.
  // The added mails would show up here only if the renamed file were read again.
  EXPECT_EQ(StartupUidls(*wnd->Accounts()[0], kMailListDeleted), (std::vector<CString>{L"d1", L"d2"}));
  again->ExitInstance();
}

// The stored mail is counted at the start: the tip, the templates' %T and
// the counts the windows read show it before the first access.
TEST_F(StartupTest, StoredMailIsCountedAndShownInTheTipFromTheStart) {
  withAccount = true;
  WriteDataFile(kMailListReceived, {L"r1", L"r2", L"r3", L"r4"}, DataDir() + "Qulon.ifo");
  auto app = Start();
  EXPECT_EQ(wnd->GetTotalMail(), 4);
  EXPECT_EQ(wnd->GetNewMarkMail(), 0);
  EXPECT_NE(std::wstring(wnd->GetStatusText().GetString()).find(L"新着0 / 計4 通"), std::wstring::npos)
      << CStringA(wnd->GetStatusText()).GetString();
  // The tip last given to the tray is the same text the window reports, so the two cannot drift
  // apart unnoticed.
  EXPECT_EQ(shell.tip, wnd->GetStatusText());
  app->ExitInstance();
}

TEST_F(StartupTest, DamagedDataFileIsSetAsideAndReported) {
  withAccount = true;
  CreateDirectoryTree(FromNativePath(DataDir()));
  // The length is given because the text contains NUL bytes: without it the string would end after
  // two bytes. Eight escaped bytes and the seven letters make 15. The "g" is no hex digit, so it
  // ends the escape before it.
  WriteFileBytes(DataDir() + "Qulon.ifo", std::string("\x57\x04\x00\x00\x10\x00\x00\x00garbage", 15));
  auto app = Start();
  EXPECT_FALSE(CUtil::Exists(WData("Qulon.ifo")));
  EXPECT_EQ(ReadFileBytes(DataDir() + "Qulon.ifo.bad"), std::string("\x57\x04\x00\x00\x10\x00\x00\x00garbage", 15));
  bool reported = false;
  // The notice must begin with the message (position 0) and name the set-aside file somewhere
  // after it.
  for (const CString& n : shell.notices) {
    if (n.Find(L"データが読み込めません") == 0 && n.Find(WData("Qulon.ifo.bad")) > 0) reported = true;
  }
  EXPECT_TRUE(reported);
  app->ExitInstance();
}

TEST_F(StartupTest, NoToTheOldDeletedMailQuestionKeepsThemAndOpensTheOptionPage) {
  withAccount = true;
  // More deleted mails than the smallest keep count the data page offers.
  std::vector<std::wstring> names;
  for (int i = 0; i < 102; ++i) names.push_back(L"d" + std::to_wstring(i));
  std::vector<const wchar_t*> uidls;
  // These pointers lead into the strings in names, so they are taken only after it is filled.
  // Growing the vector while taking them could move the strings and leave the pointers dangling.
  for (const std::wstring& n : names) uidls.push_back(n.c_str());
  // The data file and the settings are written anew in each round, so the second answer also
  // starts from 102 mails.
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    WriteDataFile(kMailListDeleted, uidls, DataDir() + "Qulon.del");
    // Written by a version that kept no count.
    std::string bytes = ReadFileBytes(DataDir() + "Qulon.del");
    bytes[0] = '\x3E';
    WriteFileBytes(DataDir() + "Qulon.del", bytes);
    // A keep count below its range asks about the range's smallest.
    WriteFileBytes(DataDir() + "Qulon.ini", Utf16Le(L"\xFEFF[Data]\r\nDeletedMailKeepCount\t-5\r\n"));
    shell.questions.clear();
    shell.answer = answer;
    auto app = Start();
    ASSERT_EQ(shell.questions.size(), 1u);
    EXPECT_NE(shell.questions[0].Find(L"削除メールの現在保持数: 102"), -1);
    EXPECT_NE(shell.questions[0].Find(L"削除メールの最大保持数: 100"), -1);
    CMailAccount& a = *wnd->Accounts()[0];
    // No keeps all 102 mails and opens the option page. Yes posts nothing and removes two, leaving
    // the 100 named in the question.
    if (!answer) {
      EXPECT_EQ(wnd->commands, (Commands{{kCommandConfig, kConfigPageOption}}));
      EXPECT_EQ(StartupUidls(a, kMailListDeleted).size(), 102u);
    } else {
      EXPECT_TRUE(wnd->commands.empty());
      EXPECT_EQ(StartupUidls(a, kMailListDeleted).size(), 100u);  // down to the keep count
    }
    app->ExitInstance();
  }
}

TEST_F(StartupTest, ADamagedAccountRowIsSetAsideWithOneBoxAndTheIntactAccountIsSaved) {
  CreateDirectoryTree(FromNativePath(DataDir()));
  const std::wstring alice =
      L"\"alice@example.com\"\t\"pop.example.com\"\t\"alice\"\t\"\"\t1\t0\t0\t110\t0\t\"K-ALICE\"\t0\r\n";
  // A line of NULs, then a last row cut inside its address.
  const std::string bytes = Utf16Le(L"\xFEFF[MailAccount]\r\n" + alice + std::wstring(16, L'\0') + L"\r\n\"bo") + "b";
  // The lone "b" at the end is half of a UTF-16 unit, so the file has an odd number of bytes, as
  // after a cut in mid-character.
  WriteFileBytes(DataDir() + "Qulon.ini", bytes);
  auto app = Start();
  // withAccount is left false here, so the one account was read from the settings file.
  ASSERT_EQ(wnd->Accounts().GetCount(), 1);
  EXPECT_EQ(wnd->Accounts()[0]->m_strServer, CString(L"pop.example.com"));
  EXPECT_TRUE(wnd->commands.empty()) << "an account is left: no first-start import";
  int boxes = 0;
  for (const CString& n : shell.notices)
    if (n.Find(L"データが読み込めません") == 0 && n.Find(WData("Qulon.ini.bad")) > 0) ++boxes;
  EXPECT_EQ(boxes, 1);
  // The copy must equal the whole damaged file, NULs and odd last byte included, so nothing is
  // lost when the original is saved over.
  EXPECT_EQ(ReadFileBytes(DataDir() + "Qulon.ini.bad"), bytes);
  EXPECT_TRUE(wnd->GetNeedSave() & 2) << "the file takes what was read at the next save";
  ASSERT_TRUE(app->SaveIniFile());
  app->ExitInstance();

  const std::string saved = ReadFileBytes(DataDir() + "Qulon.ini");
  std::wstring text;
  // Joins two bytes to one character, low byte first. The bytes go through unsigned char, because
  // a negative char would fill the upper bits. The mark at the start stays in the text, which does
  // not matter to the searches below.
  for (size_t i = 0; i + 1 < saved.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(saved[i]) | static_cast<unsigned char>(saved[i + 1]) << 8);
  EXPECT_NE(text.find(L"\"K-ALICE\""), std::wstring::npos);
  EXPECT_EQ(text.find(L'\0'), std::wstring::npos);
  EXPECT_EQ(text.find(L"\"bo"), std::wstring::npos);
  // The next start finds nothing to report.
  shell.notices.clear();
  auto again = Start();
  EXPECT_EQ(wnd->Accounts().GetCount(), 1);
  for (const CString& n : shell.notices) EXPECT_EQ(n.Find(L"データが読み込めません"), -1);
  EXPECT_FALSE(CUtil::Exists(WData("Qulon.ini.bad2")));
  again->ExitInstance();
}

TEST_F(StartupTest, FailedSaveLeavesBothFilesAndTheLastAccessFileAsTheyWere) {
  withAccount = true;
  WriteDataFile(kMailListReceived, {L"r1"}, DataDir() + "Qulon.ifo");
  WriteDataFile(kMailListDeleted, {L"d1"}, DataDir() + "Qulon.del");
  auto app = Start();
  // Makes Time.ini exist before the failing save, so there is something to compare it with
  // afterwards.
  ASSERT_TRUE(app->SaveLastAccessFile());
  const std::string ifo = ReadFileBytes(DataDir() + "Qulon.ifo");
  const std::string del = ReadFileBytes(DataDir() + "Qulon.del");
  const std::string timeIni = ReadFileBytes(DataDir() + "Time.ini");
  ASSERT_FALSE(ifo.empty());
  CMailAccount& a = *wnd->Accounts()[0];
  // 300 mails with 200 characters each are 60000 characters, well over the 32768 bytes allowed
  // below even at one byte per character.
  for (int i = 0; i < 300; ++i) {
    CMailInfo* m = NewStartupMail((L"big" + std::to_wstring(i)).c_str());
    m->EditExtras().m_strHtmlText = CString(std::wstring(200, L'x').c_str());
    a.GetMailInfoList(kMailListReceived)->AddTail(m);
  }
  // The deleted list grows by one small mail only. Its file has to stay unchanged as well when the
  // save of both lists fails.
  a.GetMailInfoList(kMailListDeleted)->AddTail(NewStartupMail(L"d2"));
  app->Settings().lastAccess.m_nLastAccess = 12345;  // would change Time.ini if it were saved
  {
    // The limit must cover the whole background save, so the thread is waited for inside this
    // block.
    FileSizeLimit limit(32 * 1024);
    app->SaveDataFile(kSaveDataArrival | kSaveDataDeleted);
    ASSERT_TRUE(app->WaitForSaveThread(30000));
  }
  EXPECT_EQ(ReadFileBytes(DataDir() + "Qulon.ifo"), ifo);
  EXPECT_EQ(ReadFileBytes(DataDir() + "Qulon.del"), del);
  EXPECT_EQ(ReadFileBytes(DataDir() + "Time.ini"), timeIni);

  // Without the limit the same save goes through and the stamps follow.
  // What is reserved meanwhile stays for the next save.
  wnd->ReserveNeedSave(2);
  const DWORD reserved = wnd->GetNeedSave();
  app->SaveDataFile(kSaveDataArrival | kSaveDataDeleted);
  ASSERT_TRUE(app->WaitForSaveThread(30000));
  EXPECT_NE(ReadFileBytes(DataDir() + "Qulon.ifo"), ifo);
  // The recorded stamp has to equal the file's time on disk. DecideLinkReuse compares the two and
  // drops the stored links when they differ.
  EXPECT_EQ(static_cast<DWORD>(app->Settings().lastAccess.m_nSaveTimeArrival),
            GetFileModifiedTime(WData("Qulon.ifo")));
  // A finished save must not clear the reservation made for something else.
  EXPECT_EQ(wnd->GetNeedSave(), reserved);
  EXPECT_FALSE(app->IsSaveDataFileThreadRunning());
  app->ExitInstance();
}

TEST_F(StartupTest, ASaveWaitsForTheAccessCycleAndTheNextCycleIsToldNoWithoutWaiting) {
  withAccount = true;
  auto app = Start();
  // A save begun by the start-up could otherwise hold the gate or write the file while the test
  // sets up its own case.
  ASSERT_TRUE(app->WaitForSaveThread(30000));
  CAccessSaveGate& gate = app->SaveGate();
  const std::string ifo = DataDir() + "Qulon.ifo";
  ASSERT_FALSE(CUtil::Exists(FromNativePath(ifo)));

  // A cycle runs: the save thread waits for its end.
  ASSERT_TRUE(gate.TryBeginCycle());
  wnd->Accounts()[0]->GetMailInfoList(kMailListReceived)->AddTail(NewStartupMail(L"r1"));
  app->SaveDataFile(kSaveDataArrival);
  // FALSE after 200 ms means that the thread is still waiting at the gate. No file may have
  // appeared by then.
  EXPECT_FALSE(app->WaitForSaveThread(200));
  EXPECT_TRUE(app->IsSaveDataFileThreadRunning());
  EXPECT_FALSE(CUtil::Exists(FromNativePath(ifo)));
  gate.EndCycle();
  ASSERT_TRUE(app->WaitForSaveThread(30000));
  EXPECT_TRUE(CUtil::Exists(FromNativePath(ifo)));

  // While a save is in, a cycle is refused at once (and deferred by the
  // caller); afterwards it may start.
  {
    // The save passes the gate first and then needs this lock, so holding it keeps the save active
    // for as long as the check takes.
    CSingleLock lists(&wnd->AccessLock(), TRUE);  // the save stops inside, at the lists
    app->SaveDataFile(kSaveDataArrival);
    // Bounds the polling below, so a save that never becomes active fails the test instead of
    // hanging it.
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (!gate.IsSaveActive() && GetTickCount64() < deadline) Sleep(1);
    // This must return without waiting: the thread asking holds the lock that the save needs, so a
    // wait here would block both for good.
    EXPECT_FALSE(gate.TryBeginCycle());
  }
  ASSERT_TRUE(app->WaitForSaveThread(30000));
  // A cycle that was granted has to be ended again, or later saves would keep waiting.
  EXPECT_TRUE(gate.TryBeginCycle());
  gate.EndCycle();
  app->ExitInstance();
}

TEST_F(StartupTest, MovingTheDataFolderTakesTheFilesNamesLogsAndSettingAlong) {
  withAccount = true;
  WriteDataFile(kMailListReceived, {L"r1"}, DataDir() + "Qulon.ifo");
  auto app = Start();
  ASSERT_TRUE(app->WaitForSaveThread(30000));
  CSystemDataFolderFileSystem fs;
  const CString target = dir.wfile("moved");

  // Not while a cycle runs: it reads and writes those files.
  CAccessSaveGate& gate = app->SaveGate();
  ASSERT_TRUE(gate.TryBeginCycle());
  // The refused move leaves no trace: the target folder has not even been created.
  EXPECT_EQ(app->MoveDataFolder(target, fs).outcome, CDataFolderMoveResult::Outcome::Busy);
  gate.EndCycle();
  EXPECT_FALSE(CUtil::Exists(target));

  const CDataFolderMoveResult r = app->MoveDataFolder(target, fs);
  ASSERT_TRUE(r.Succeeded()) << CStringA(r.message).GetString();
  // The target was given without a slash at the end, but the stored paths have one.
  const CString moved = target + L"/";
  EXPECT_EQ(app->Paths().m_strQuillonDataDir, moved);
  EXPECT_EQ(app->Paths().m_strDataArrivalFileName, moved + L"Qulon.ifo");
  EXPECT_EQ(app->DataFiles()->GetArrivalPath(), moved + L"Qulon.ifo");
  EXPECT_TRUE(CUtil::Exists(moved + L"Qulon.ifo"));
  EXPECT_FALSE(CUtil::Exists(WData("Qulon.ifo")));
  EXPECT_FALSE(CUtil::Exists(WData("_Log.txt")));
  // The settings file names the new folder already: a start now finds the files.
  const std::string ini = ReadFileBytes(DataDir() + "Qulon.ini");  // UTF-16LE
  std::wstring text;
  // Starts at 2 to skip the byte order mark, then joins each pair of bytes, low byte first.
  for (size_t i = 2; i + 1 < ini.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(ini[i]) | (static_cast<unsigned char>(ini[i + 1]) << 8));
  EXPECT_NE(text.find(std::wstring(L"QuillonDataDir\t\"") + moved.GetString() + L"\""), std::wstring::npos);
  // The logs write in their new place.
  app->GetLog(AppLog::System).WriteLine("after the move");
  EXPECT_NE(ReadFileBytes(dir.file("moved/_Log.txt")).find("after the move"), std::string::npos);
  // Checked again after the write, since a log still holding its old path would have created the
  // file anew.
  EXPECT_FALSE(CUtil::Exists(WData("_Log.txt")));
  app->ExitInstance();
}

TEST_F(StartupTest, TheHostsAnswerFromTheApplicationAndItsMainWindow) {
  withAccount = true;
  WriteDataFile(kMailListReceived, {L"r1", L"r2"}, DataDir() + "Qulon.ifo");
  auto app = Start();
  std::vector<CMailInfo*> stored;
  // The vector receives pointers to the mails in the order they were stored, so index 1 is r2.
  MailModelHost().GetStoredMail(kMailListReceived, stored);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]->m_strUIDL, CString(L"r2"));
  EXPECT_EQ(&MailModelHost().GetSpamList(), &wnd->SpamList());
  EXPECT_EQ(MailModelHost().GetSpamListPath(true), WData("SpmGarb.txt"));
  EXPECT_EQ(&app->Hosts().ArrayHost().GetMainWndLock(), &wnd->CycleHold());
  EXPECT_EQ(App().GetDataDir(), FromNativePath(DataDir()));
  EXPECT_EQ(App().GetProgramDataVersion(), GetProductVersionNumber());

  // The bit is masked out in case the start-up had set it already. The expected value is then the
  // remaining bits plus 0x10.
  const DWORD before = wnd->GetNeedSave() & ~0x10u;
  App().ReserveNeedSave(0x10);
  EXPECT_EQ(wnd->GetNeedSave(), before | 0x10u);
  App().PostErrorMessage(L"first line\r\nsecond", TRUE, TRUE);
  EXPECT_TRUE(App().PostMainWndMessage(WM_COMMAND, kMailAccessReport, kMailAccessEndOk));
  // The message box and the command are posted, not carried out at once, so neither can be seen
  // before the loop has run.
  loop.RunUntilIdle();
  ASSERT_FALSE(shell.notices.empty());
  EXPECT_EQ(shell.notices.back(), CString(L"first line\r\nsecond"));
  EXPECT_EQ(wnd->commands.back(), (std::pair<WPARAM, LPARAM>{kMailAccessReport, kMailAccessEndOk}));
  // The notice keeps its line break, while the log puts a space there so that the entry stays on
  // one line.
  EXPECT_NE(ReadFileBytes(DataDir() + "_Log.txt").find("first line second"), std::string::npos);
  app->ExitInstance();
  // App() can still be called after the exit, but there is no main window to post to, and the
  // result says so.
  EXPECT_FALSE(App().PostMainWndMessage(WM_COMMAND, kMailAccessReport, kMailAccessEndOk));
}

TEST(RejudgeDecision, LinksAreKeptOnlyWhenFileStampAndSpamListAreAsSaved) {
  struct Row {
    const char* what;
    CRejudgeInput in;
    BOOL reuseArrival, reuseDeleted;
    DWORD bits;
  };
  // Each file time equals its stamp, for example 100 and 100. The remaining fields keep their
  // defaults, which must stand for loaded files in a current format for the first row to hold.
  auto base = [] {
    CRejudgeInput in;
    in.arrivalFileTime = 100;
    in.deletedFileTime = 200;
    in.spamFileTime = 300;
    in.arrivalStamp = 100;
    in.deletedStamp = 200;
    in.spamStamp = 300;
    return in;
  };
  // Changes a fresh copy of the base for each row, so one row cannot affect the next.
  auto with = [&](auto change) {
    CRejudgeInput in = base();
    change(in);
    return in;
  };
  // A changed mail file drops its own links, while a changed or unloaded spam list drops both.
  // Save bit 1 appears where a time differs from its stamp, but not where the cause is a file not
  // loaded, an old format or /FIX. On the first start, time 0 against stamp -1 counts as a
  // difference.
  const Row rows[] = {
      {"all as saved", base(), TRUE, TRUE, 0},
      {"arrived file changed", with([](CRejudgeInput& i) { i.arrivalFileTime = 101; }), FALSE, TRUE, 1},
      {"deleted file changed", with([](CRejudgeInput& i) { i.deletedFileTime = 0; }), TRUE, FALSE, 1},
      {"spam list changed", with([](CRejudgeInput& i) { i.spamFileTime = 301; }), FALSE, FALSE, 1},
      {"spam list not loaded", with([](CRejudgeInput& i) { i.spamLoaded = FALSE; }), FALSE, FALSE, 0},
      {"arrived file unreadable", with([](CRejudgeInput& i) { i.arrivalLoaded = FALSE; }), FALSE, TRUE, 0},
      {"old arrived format", with([](CRejudgeInput& i) { i.arrivalFormat = 6; }), FALSE, TRUE, 0},
      {"format 7 keeps links", with([](CRejudgeInput& i) { i.deletedFormat = 7; }), TRUE, TRUE, 0},
      {"/FIX", with([](CRejudgeInput& i) { i.fix = TRUE; }), FALSE, FALSE, 0},
      {"first start (stamps -1, no files)",
       with([](CRejudgeInput& i) { i.arrivalFileTime = i.deletedFileTime = i.spamFileTime = 0; i.arrivalStamp = i.deletedStamp = i.spamStamp = -1; }),
       FALSE, FALSE, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CRejudgeDecision d = DecideLinkReuse(r.in);
    EXPECT_EQ(d.reuseArrivalLinks, r.reuseArrival);
    EXPECT_EQ(d.reuseDeletedLinks, r.reuseDeleted);
    EXPECT_EQ(d.saveBits, r.bits);
    // A loaded file's stamp becomes its time on disk.
    if (r.in.arrivalLoaded) {
      // The stamp is signed, as its starting value -1 shows, and the file time is a DWORD, hence
      // the cast before comparing.
      EXPECT_EQ(static_cast<DWORD>(d.arrivalStamp), r.in.arrivalFileTime);
    }
    if (r.in.spamLoaded) {
      EXPECT_EQ(static_cast<DWORD>(d.spamStamp), r.in.spamFileTime);
    }
  }
}

}  // namespace
