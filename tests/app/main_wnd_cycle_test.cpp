// Whole access cycles of the application on the real-time loop: started
// from a saved profile by the first planning, against a real POP3 server,
// through the arrival actions, Time.ini and the reserved save; and the loop
// that never blocks while a cycle stalls on a silent peer and a save waits
// for it.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "app/app_hosts.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "core/main_wnd_messages.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info_list.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "tests/access/ras_fake_port.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/fake_pop3_peer.h"
#include "tests/support/main_wnd_test_access.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"

namespace {

// A connection table without traffic, on a computer with a network.
class QuietNetwork : public ITcpTableSource {
 public:
  bool IsAvailable() override { return true; }
  bool ReadTcpTable(std::vector<CTcpTableRow>&) override { return true; }
  bool HasNetworkAddress() override { return true; }
  void GetLocalNetworks(std::vector<std::pair<DWORD, DWORD>>&) override {}
};

// Counts its own 10 ms timer on the loop the main window runs on.
class TickCounter : public CWnd {
 public:
  void OnTimer(UINT_PTR) override { ++ticks; }
  std::atomic<int> ticks{0};
};

std::string ReadNarrow(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;  // UTF-16LE text of ASCII keys and numbers
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
  return text;
}

class AppCycleTest : public testing::Test {
 protected:
  AppCycleTest() : store(dir.wfile("keystore")) {
    env = MakeTestAppEnvironment(dir, store);
    env.makeMainWnd = [this] {
      auto w = std::make_unique<CMainWnd>();
      w->SetNetSenseSource(&network);
      w->SetInternetProbe([] { return DWORD{2}; });
      w->SetScreenSaverProbe([] { return false; });
      if (port) {
        auto* a = new CMailAccount;
        a->m_strMailAddress = L"alice@example.com";
        a->m_strServer = L"127.0.0.1";
        a->m_strAccount = L"alice";
        a->m_strPassword = L"secret";
        a->m_nPort = port;
        a->UpdateEnabledState();
        w->Accounts().Add(a);
      }
      wnd = w.get();
      return w;
    };
  }

  // Writes a profile holding the account (and the switches the test
  // wants) through a first run of the program.
  void WriteProfile(uint16_t accountPort, bool autoConnect) {
    port = accountPort;
    auto app = std::make_unique<CQuillonApp>(shell.Ports(), env);
    ASSERT_TRUE(app->InitInstance({}));
    CAppSettings& s = app->Settings();
    s.autoConnect.m_bAutoConnect = autoConnect ? TRUE : FALSE;
    s.autoConnect.m_bUseLan = TRUE;
    s.timing.m_nModeAuto = 0;
    s.timing.m_nFrequencyAuto = 8;
    s.action.m_bBalloon = TRUE;
    s.action.m_bMessage = TRUE;
    s.action.m_bSound = FALSE;
    ASSERT_TRUE(app->SaveIniFile());
    app->ExitInstance();
    app.reset();
    loop.RunFor(10);
    port = 0;
    shell.Clear();
  }

  std::unique_ptr<CQuillonApp> Start() {
    auto app = std::make_unique<CQuillonApp>(shell.Ports(), env);
    EXPECT_TRUE(app->InitInstance({}));
    return app;
  }

  // Runs the loop until the cycle that began has closed.
  bool RunCycle(int closingsBefore, DWORD ms) {
    return loop.RunUntil([&] { return shell.Count(L"StopTrayAnimation") > closingsBefore; }, ms);
  }
  bool RunUntilSaved(CQuillonApp& app, DWORD ms) {
    const bool done = loop.RunUntil([&] { return wnd->GetNeedSave() == 0; }, ms);
    return done && app.WaitForSaveThread(5000);
  }
  void Finish(std::unique_ptr<CQuillonApp>& app) {
    wnd->Accounts().EndMailAccessAll();
    wnd->Accounts().WaitForTerminateAll(10000);
    loop.RunFor(20);
    app->WaitForSaveThread(10000);
    app->ExitInstance();
    app.reset();
  }

  TempDir dir;
  CKeyStore store;
  CRealTimeMessageLoop loop;
  RecordingShell shell;
  QuietNetwork network;
  CAppEnvironment env;
  CMainWnd* wnd = nullptr;
  uint16_t port = 0;
};

TEST_F(AppCycleTest, TheFirstPlanningFetchesTwoNewMailsAndTheSecondCycleNothing) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  server.AddMessage("alice", "From: Taro <taro@example.com>\r\nSubject: one\r\n\r\nfirst\r\n");
  server.AddMessage("alice", "From: Hanako <hanako@example.com>\r\nSubject: two\r\n\r\nsecond\r\n");
  WriteProfile(server.Pop3Port(), true);

  auto app = Start();
  ASSERT_EQ(wnd->Accounts().GetCount(), 1);
  const long long started = GetSystemClock().NowSeconds();
  // Timer 101 after 5 s plans, the tick after 3 s more finds the automatic
  // connection due.
  ASSERT_TRUE(RunCycle(0, 30000)) << "no cycle closed";
  CMailAccount* account = wnd->Accounts()[0];
  ASSERT_NE(account->GetMailInfoList(kMailListReceived), nullptr);
  EXPECT_EQ(account->GetMailInfoList(kMailListReceived)->GetCount(), 2);
  EXPECT_EQ(account->m_uProblem.load() & 0xFFFF0, 0u);
  EXPECT_GE(shell.Count(L"StartTrayAnimation"), 1);

  // The arrival actions come as their commands after the closing.
  ASSERT_TRUE(loop.RunUntil([&] { return shell.Count(L"NotifyMessageWndCreate") > 0; }, 5000));
  ASSERT_EQ(shell.Count(L"NotifyBalloonRebuild"), 1);
  for (const auto& c : shell.Calls()) {
    if (c.name == L"NotifyBalloonRebuild") {
      EXPECT_NE(c.args.Find(L"one"), -1);
      EXPECT_NE(c.args.Find(L"two"), -1);
    }
  }
  EXPECT_TRUE(AccessStateOf(*wnd).m_bNewMail);

  // The reserved save: the data files and Time.ini with the cycle's start.
  ASSERT_TRUE(RunUntilSaved(*app, 10000));
  const int lastAccess = app->Settings().lastAccess.m_nLastAccess;
  EXPECT_GE(lastAccess, (started / 60) * 60);
  EXPECT_EQ(lastAccess % 60, 0);
  const std::string timeIni = ReadNarrow(std::string(CStringA(app->Paths().m_strLastAccessFileName)));
  EXPECT_NE(timeIni.find("LastAccess\t" + std::to_string(lastAccess)), std::string::npos) << timeIni;
  EXPECT_TRUE(CUtil::Exists(app->Paths().m_strDataArrivalFileName));

  // A second cycle by hand finds nothing new.
  const int balloons = shell.Count(L"NotifyBalloonRebuild");
  wnd->PostMessage(WM_COMMAND, kCmdAccessNow, 0);
  ASSERT_TRUE(RunCycle(1, 30000));
  EXPECT_EQ(account->GetMailInfoList(kMailListReceived)->GetCount(), 2);
  EXPECT_EQ(wnd->Accounts().GetNewLastAccess(kMailListReceived), 0);
  loop.RunFor(200);
  EXPECT_EQ(shell.Count(L"NotifyBalloonRebuild"), balloons);
  Finish(app);
}

TEST_F(AppCycleTest, AnAutomaticDialUpWithNewMailCountsDownBeforeItHangsUp) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  server.AddMessage("alice", "From: Taro <taro@example.com>\r\nSubject: one\r\n\r\nfirst\r\n");
  WriteProfile(server.Pop3Port(), false);
  FakeDialupPort port;
  port.entries = {L"Office"};
  SetDialupPort(&port);
  auto app = Start();
  AccessStateOf(*wnd).m_bRasAvailable = TRUE;
  wnd->RasEntries().Add(new CRasEntry(L"Office"));
  CAppSettings& s = app->Settings();
  s.autoConnect.m_bUseDialup = TRUE;
  s.autoConnect.m_strRasEntryName = L"Office";
  s.option.m_bAutoDisconnectWait = TRUE;
  s.option.m_nAutoDisconnectWaitTime = 45;

  wnd->PostMessage(WM_COMMAND, kCmdAccessNow, 0);
  ASSERT_TRUE(loop.RunUntil([&] { return !port.dialledParams.empty(); }, 5000));
  EXPECT_FALSE(AccessStateOf(*wnd).m_bMailAccessing);  // the threads wait for the link
  port.Notify(RASCS_Connected, 0);
  ASSERT_TRUE(RunCycle(0, 30000));
  EXPECT_EQ(wnd->Accounts()[0]->GetMailInfoList(kMailListReceived)->GetCount(), 1);
  ASSERT_EQ(shell.Count(L"AskAutoDisconnect"), 1);
  for (const auto& c : shell.Calls()) {
    if (c.name == L"AskAutoDisconnect") {
      EXPECT_EQ(CStringA(c.args), CStringA("45|0"));
    }
  }
  // Left to run out, the countdown disconnects.
  EXPECT_EQ(port.hangUps.size(), 1u);
  EXPECT_EQ(AccessStateOf(*wnd).m_pRasDialer, nullptr);
  Finish(app);
  SetDialupPort(nullptr);
}

TEST_F(AppCycleTest, TheLoopKeepsTurningWhileACycleStallsAndASaveWaitsForIt) {
  FakePop3Peer silent({FakePop3Peer::StallForever()});
  WriteProfile(silent.Port(), false);
  auto app = Start();
  TickCounter counter;
  ASSERT_TRUE(counter.Create(L"Counter", L"", &loop));
  counter.SetTimer(1, 10);

  wnd->PostMessage(WM_COMMAND, kCmdAccessNow, 0);
  ASSERT_TRUE(loop.RunUntil([&] { return wnd->IsCycleActive() && AccessStateOf(*wnd).m_bMailAccessing; }, 5000))
      << [&] {
           std::ifstream in(dir.file("config/quillon/_Log.txt"), std::ios::binary);
           return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         }();
  // A save asked for now waits for the cycle on its own thread.
  app->SaveDataFile(kSaveDataArrival);
  const int before = counter.ticks.load();
  loop.RunFor(600);
  EXPECT_GE(counter.ticks.load() - before, 20);
  EXPECT_FALSE(app->WaitForSaveThread(0));
  // Nothing holds the lists' lock across the loop's turns meanwhile.
  bool free = false;
  std::thread probe([&] {
    free = wnd->AccessLock().TryLock() != FALSE;
    if (free) wnd->AccessLock().Unlock();
  });
  probe.join();
  EXPECT_TRUE(free);

  // Ended by hand, the cycle closes and the save goes through.
  wnd->Accounts().EndMailAccessAll();
  ASSERT_TRUE(RunCycle(0, 20000));
  EXPECT_FALSE(wnd->IsCycleActive());
  EXPECT_TRUE(app->WaitForSaveThread(10000));
  const int afterCycle = counter.ticks.load();
  loop.RunFor(100);
  EXPECT_GE(counter.ticks.load() - afterCycle, 3);
  counter.DestroyWindow();
  Finish(app);
}

}  // namespace
