// The first start's road in the real program (its own application object
// and event loop, started as scripts/run starts it), driven through its
// test hooks as a user drives the windows: on a fresh profile the settings
// sheet opens by itself; an account of the tests' dovecot is made through
// the mail page's "新規" and the account dialog; the sheet closes with OK
// (or キャンセル, Escape, its close box) and the program runs on, which
// the settings sheet's closing once ended (wx ended its loop with the last
// top-level window); after OK it fetches the box's mail. A signal that
// comes while a start-up question is up ends the program in order. On a
// desktop without a tray the no-tray notice sits clear of the sheet.
#include <gtest/gtest.h>

#include <memory>

#include "app/data_files.h"
#include "access/mail_account_array.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "platform/folders.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"
#include "tests/support/test_ca.h"

namespace {

using program_spawn::Holds;
using program_spawn::ProgramTest;

// The real program on the display with trayer, a fresh home, and the tests'
// dovecot, whose certificate authority the program trusts (SSL_CERT_FILE).
class FirstStartProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    QUILLON_SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(program_spawn::WaitForTrayHost())
        << "no tray host on " << std::getenv("DISPLAY") << ": scripts/test starts trayer";
    MakeHome(std::getenv("DISPLAY"));
    server = std::make_unique<DovecotServer>();
    server->AddMessage("alice", "From: Hanako <hanako@example.com>\r\nSubject: first road\r\n\r\nbody\r\n");
  }

  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
  std::string Ini() { return program_spawn::ReadAll(data + "Qulon.ini"); }

  // Started on the fresh profile: the sheet opens by itself on the mail
  // page, with the assistant's notice.
  pid_t StartFresh() {
    const pid_t pid = Start({"SSL_CERT_FILE=" + server->CaFile()});
    EXPECT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
    EXPECT_TRUE(Hook("probe sheet"));
    return pid;
  }

  // "新規" on the mail page, the account dialog typed into and OK'd: an
  // account of dovecot's box over TLS (the dialog's default).
  void AddAccountThroughTheSheet() {
    ASSERT_TRUE(Hook("click sheet IDC_MAILPAGE_NEW"));
    ASSERT_TRUE(Hook(std::string("set modal IDC_MAILACCOUNT_SERVER ") + TestCa::kHostName));
    ASSERT_TRUE(Hook("set modal IDC_MAILACCOUNT_ADDRESS alice@example.com"));
    ASSERT_TRUE(Hook("set modal IDC_MAILACCOUNT_USER alice"));
    ASSERT_TRUE(Hook("set modal IDC_MAILACCOUNT_PASSWORD secret"));
    ASSERT_TRUE(Hook("set modal IDC_MAILACCOUNT_PORT " + std::to_string(server->Pop3sPort())));
    ASSERT_TRUE(Hook("click modal OK"));
    ASSERT_TRUE(WaitGone("modal"));
  }

  // The loop still answers: the tray menu opens and closes.
  void ExpectTheLoopRuns() {
    const int shown = CountInLog("tray menu shown: 11 items");
    Send("menu");
    EXPECT_TRUE(WaitForLog("tray menu shown: 11 items", shown + 1)) << Log();
  }

  // SIGTERM: the orderly exit through the main window.
  void EndInOrder(pid_t pid) {
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
    EXPECT_TRUE(WaitForLog("CQuillonWxApp::BeginExit() - the main window quit", 1, 1)) << Log();
  }

  std::unique_ptr<DovecotServer> server;
};

TEST_F(FirstStartProgramTest, AccountMadeClosedWithOkThenTheProgramRunsOnAndFetches) {
  const pid_t pid = StartFresh();
  AddAccountThroughTheSheet();
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/first-start-account.png");
  ASSERT_TRUE(Hook("click sheet OK"));
  ASSERT_TRUE(WaitGone("sheet"));
  // Once, 0.1-0.6 s later the process ended here with status 0.
  ASSERT_TRUE(StillRunsAfter(pid, 3)) << Log();
  ExpectTheLoopRuns();

  // The reserved save writes the account, its password enciphered only.
  for (int i = 0; i < 100 && !Holds(Ini(), "alice@example.com"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string ini = Ini();
  EXPECT_TRUE(Holds(ini, "alice@example.com")) << Log();
  EXPECT_TRUE(Holds(ini, TestCa::kHostName));
  EXPECT_FALSE(Holds(ini, "secret")) << "the password is stored in the clear";

  // The tray menu's "今すぐアクセス" (606) fetches the mail from dovecot.
  Send("command 606");
  EXPECT_TRUE(WaitForLog("CountNewMail(ifo, alice@example.com) - Total=1, NewMark=1")) << Log();
  const std::string ifo = data + "Qulon.ifo";
  for (int i = 0; i < 100 && !Holds(program_spawn::ReadAll(ifo), "first road"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Holds(program_spawn::ReadAll(ifo), "first road")) << Log();
  EXPECT_TRUE(StillRunsAfter(pid, 0.5));
  EndInOrder(pid);
  EXPECT_TRUE(Holds(Ini(), "alice@example.com"));
}

TEST_F(FirstStartProgramTest, AccountMadeClosedWithCancelThenNothingIsSavedAndTheProgramRunsOn) {
  const pid_t pid = StartFresh();
  AddAccountThroughTheSheet();
  ASSERT_TRUE(Hook("click sheet CANCEL"));
  ASSERT_TRUE(WaitGone("sheet"));
  ASSERT_TRUE(StillRunsAfter(pid, 3)) << Log();
  ExpectTheLoopRuns();
  // Past the reserved save's second: the account went nowhere.
  EXPECT_FALSE(Holds(Ini(), "alice@example.com"));
  EXPECT_EQ(0, CountInLog("CountNewMail(ifo, alice@example.com)"));
  EndInOrder(pid);
  // The exit writes the settings it ran on: still without the account.
  EXPECT_FALSE(Holds(Ini(), "alice@example.com"));
  EXPECT_FALSE(Holds(Ini(), "secret"));
}

TEST_F(FirstStartProgramTest, EscapeAndTheCloseBoxEndTheSheetAndNotTheProgram) {
  const pid_t pid = StartFresh();
  // Escape is the sheet's キャンセル.
  ASSERT_TRUE(Hook("escape sheet"));
  ASSERT_TRUE(WaitGone("sheet"));
  ASSERT_TRUE(StillRunsAfter(pid, 2)) << Log();
  // The tray menu's "設定" (301) opens it again; the desktop's close box
  // closes it as OK does.
  Send("command 301");
  ASSERT_TRUE(Hook("probe sheet"));
  ASSERT_TRUE(Hook("close sheet"));
  ASSERT_TRUE(WaitGone("sheet"));
  ASSERT_TRUE(StillRunsAfter(pid, 2)) << Log();
  ExpectTheLoopRuns();
  EndInOrder(pid);
}

// A start-up question (the deleted mail kept beyond the keep count by a
// version without one) is up when SIGTERM comes: the box ends with its
// cautious answer, and the program ends in order, its settings saved.
class StartupQuestionProgramTest : public ProgramTest {
 protected:
  // The keep count's smallest value, and one mail past it.
  static constexpr int kKeepCount = 100;
  static constexpr int kDeletedMails = kKeepCount + 1;

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    MakeHome(std::getenv("DISPLAY"));
  }

  // The deleted-mail file of the account with one mail more than the
  // smallest keep count, as a version that kept no count wrote it.
  void WriteOldDeletedFile() {
    CMailAccountArray accounts;
    auto* a = new CMailAccount;
    a->m_strKey = kAccountKey;
    accounts.Add(a);
    const CTime now = CTime::GetCurrentTime();
    for (int i = 1; i <= kDeletedMails; ++i) {
      CString uidl;
      uidl.Format(L"d%d", i);
      auto* m = new CMailInfo;
      m->m_strUIDL = uidl;
      m->m_strFrom = L"Taro <taro@example.com>";
      m->m_strSubject = CString(L"subject ") + uidl;
      m->m_tDate = CTime(now.GetTime() - 7200);
      m->m_tDeleted = CTime(now.GetTime() - 3600);
      a->GetMailInfoList(kMailListDeleted)->AddTail(m);
    }
    CDataFiles files(accounts, FromNativePath(data + "Qulon.ifo"), FromNativePath(data + "Qulon.del"));
    ASSERT_TRUE(files.SaveDataFileProc(kSaveDataDeleted));
    std::string bytes = program_spawn::ReadAll(data + "Qulon.del");
    ASSERT_FALSE(bytes.empty());
    bytes[0] = '\x3E';
    std::ofstream(data + "Qulon.del", std::ios::binary) << bytes;
  }
};

TEST_F(StartupQuestionProgramTest, SigtermWhileTheQuestionIsUpEndsTheProgramInOrder) {
  // An account where nothing listens: its access fails at once.
  WriteProfile(1, L"[Data]\r\nDeletedMailKeepCount\t100\r\n");
  WriteOldDeletedFile();
  const size_t written = program_spawn::ReadAll(data + "Qulon.ini").size();
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CBoxesPortWx::AskYesNoAtStartup() - asking")) << program_spawn::ReadAll(data + "_Log.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
  kill(pid, SIGTERM);
  // Once still running 15 s later.
  EXPECT_EQ(WaitExit(pid, 10), 0) << program_spawn::ReadAll(data + "_Log.txt");
  EXPECT_EQ(1, CountInLog("CBoxesPortWx::AskYesNoAtStartup() - answered no"));
  EXPECT_EQ(1, CountInLog("during the start-up; the exit follows it"));
  EXPECT_EQ(1, CountInLog("CQuillonWxApp::BeginExit() - the main window quit"));
  // The settings file written over in full, with the account and the keep
  // count; the last-access file written.
  const std::string ini = program_spawn::ReadAll(data + "Qulon.ini");
  EXPECT_GT(ini.size(), written);
  EXPECT_TRUE(Holds(ini, "alice@example.com"));
  EXPECT_TRUE(Holds(ini, "DeletedMailKeepCount"));
  EXPECT_FALSE(program_spawn::ReadAll(data + "Time.ini").empty());
  // No: nothing was removed by count.
  EXPECT_EQ(0, CountInLog("CleanUpDeletedMailByCountLimit(TRUE)"));
}

}  // namespace
