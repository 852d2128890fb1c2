// The hidden main window on the virtual-clock loop: the command table, the
// access state, the planning of both kinds, the tick, the connection steps
// over a fake dial-up port and the LAN, and the closing plan of a cycle
// with stand-in access threads whose results the test decides.
#include "app/main_wnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/access_connector.h"
#include "app/access_cycle.h"
#include "app/access_planner.h"
#include "app/app_exit.h"
#include "app/data_files.h"
#include "app/new_mail_actions.h"
#include "app/spam_rematch.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_mail.h"
#include "platform/message_loop.h"
#include "platform/thread.h"
#include "tests/access/ras_fake_port.h"
#include "tests/support/fake_new_mail_ports.h"
#include "tests/support/main_wnd_test_access.h"
#include "tests/support/recording_app_services.h"
#include "platform/codepage.h"
#include "tests/support/recording_shell.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// Services whose posts reach the main window, as the application's do.
class PostingServices : public RecordingAppServices {
 public:
  BOOL PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    RecordingAppServices::PostMainWndMessage(message, wParam, lParam);
    return ::PostMessage(hwnd.load(), message, wParam, lParam);
  }
  std::atomic<HWND> hwnd{nullptr};
};

// Ends with the problem bits the test gave its account, and reports as
// the real access thread does: at once, or once the test lets go of hold
// (a test that looks at a running cycle would otherwise race its end).
class EndingThread : public CWinThread {
 public:
  EndingThread(CMailAccount& account, UINT problem, const std::atomic<bool>& hold)
      : m_account(account), m_problem(problem), m_hold(hold) {}
  BOOL InitInstance() override {
    if (m_account.m_bWaitForDialup) SuspendThread();
    while (m_hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FALSE;
  }
  int ExitInstance() override {
    m_account.m_uProblem = m_account.m_bForceTerminating ? PROB_FORCE_TERM : m_problem;
    m_account.m_bAccessRunning = FALSE;
    App().PostMainWndMessage(WM_COMMAND, kMailAccessReport, m_problem ? kMailAccessEndProblem : kMailAccessEndOk);
    return CWinThread::ExitInstance();
  }

 private:
  CMailAccount& m_account;
  UINT m_problem;
  const std::atomic<bool>& m_hold;
};

// A connection table without traffic, on a computer whose network is
// there while the test says so.
class QuietTable : public ITcpTableSource {
 public:
  explicit QuietTable(const DWORD& internet) : m_internet(internet) {}
  bool IsAvailable() override { return true; }
  bool ReadTcpTable(std::vector<CTcpTableRow>&) override { return true; }
  bool HasNetworkAddress() override { return (m_internet & 2) != 0; }
  void GetLocalNetworks(std::vector<std::pair<DWORD, DWORD>>&) override {}

 private:
  const DWORD& m_internet;
};

// Records what reaches the window before the table handles it.
class TestMainWnd : public CMainWnd {
 public:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.emplace_back(wParam, lParam);
    return CMainWnd::OnCommand(wParam, lParam);
  }
  void OnTimer(UINT_PTR id) override {
    timers.push_back(id);
    CMainWnd::OnTimer(id);
  }
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  std::vector<UINT_PTR> timers;
  int Commands(WPARAM id) const {
    int n = 0;
    for (const auto& c : commands) n += c.first == id ? 1 : 0;
    return n;
  }
};

// 2024-06-10 (a Monday) in the pinned zone.
CTime At(int day, int hour, int minute, int second = 0, int month = 6) { return CTime(2024, month, day, hour, minute, second); }

class MainWndTest : public testing::Test {
 protected:
  MainWndTest() : clock(0, At(10, 12, 0).GetTime()), loop(clock) {
    services.sysLog = true;
    wnd.SetPorts(shell.Ports());
    wnd.SetNewMailActionPorts(&sound, &runner, &display, &screenSaver);
    wnd.SetRandomSource([](unsigned) { return 0u; });
    wnd.SetInternetProbe([this] { return internet; });
    wnd.SetScreenSaverProbe([] { return false; });
    wnd.SetNetSenseSource(&table);
    wnd.NetSense().LoadSnmpLibrary();
    EXPECT_TRUE(wnd.Create(kMainWndClassName, kMainWndTitle, &loop));
    services.hwnd = wnd.GetSafeHwnd();
    wnd.Accounts().SetClock(&clock);
    wnd.Accounts().SetThreadFactory([this](CMailAccount& a) -> CWinThread* {
      return new EndingThread(a, problems.count(&a) ? problems[&a] : 0, holdThreads);
    });
    CAppSettings& s = wnd.Settings();
    s.timing.m_nStart1 = 10;
    s.timing.m_nStart2 = 30;
    s.autoConnect.m_bUseLan = TRUE;
    AccessStateOf(wnd).m_bLanSenseAvailable = TRUE;
  }
  ~MainWndTest() override {
    holdThreads = false;
    wnd.Accounts().WaitForTerminateAll(5000);
    SetDialupPort(nullptr);
  }

  CMailAccount* AddAccount(const wchar_t* address) {
    auto* a = new CMailAccount;
    a->m_strMailAddress = address;
    a->m_strServer = L"127.0.0.1";
    a->m_strAccount = L"user";
    a->m_strPassword = L"pw";
    a->m_nPort = 110;
    a->UpdateEnabledState();
    wnd.Accounts().Add(a);
    AccessStateOf(wnd).m_bExistAccount = TRUE;
    return a;
  }
  // Runs the loop, in steps of 100 ms of its clock, until the posted work
  // of other threads and the reserved save are done.
  void Settle(int rounds = 100) {
    for (int i = 0; i < rounds; ++i) {
      loop.AdvanceBy(100);
      if (!loop.WaitForMessage(20) && !wnd.IsAccessBusy() && !AccessStateOf(wnd).m_bWaitingPending &&
          wnd.GetNeedSave() == 0)
        break;
    }
    loop.RunUntilIdle();
  }
  std::string SysLog() { return services.LogBytes(AppLog::System); }
  void UseDialup(FakeDialupPort& port) {
    SetDialupPort(&port);
    wnd.Settings().autoConnect.m_bUseDialup = TRUE;
    AccessStateOf(wnd).m_bRasAvailable = TRUE;
  }
  // The automatic connection's entry "Office", whose every dial fails, and
  // one account; the redial box answers "redial".
  void UseFailingDialup(FakeDialupPort& port) {
    port.entries = {L"Office"};
    port.dialError = kRasErrorEntryNotFound;
    UseDialup(port);
    wnd.RasEntries().Add(new CRasEntry(L"Office"));
    wnd.Settings().autoConnect.m_strRasEntryName = L"Office";
    AddAccount(L"a@example.com");
    shell.m_answerAskRedial = TRUE;
  }

  CVirtualClock clock;
  CTestMessageLoop loop;
  PostingServices services;
  RecordingShell shell;
  FakeSoundPlayer sound;
  FakeRunner runner;
  FakeDisplay display;
  FakeScreenSaver screenSaver;
  TestMainWnd wnd;
  DWORD internet = 2;
  QuietTable table{internet};
  std::map<const CMailAccount*, UINT> problems;
  std::atomic<bool> holdThreads{false};
};

// --- the command table ---------------------------------------------------------------------------

TEST(MainWndTable, EveryIdIsListedOnceAndOnlyTheDelayedAccessesRouteOnward) {
  std::map<WPARAM, int> seen;
  for (const CMainWndCommand& c : MainWndCommandTable()) ++seen[c.id];
  for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << id;
  const WPARAM thenDefault[] = {kCmdLastAccessBackOneDay, kCmdAccessIn30s, kCmdAccessIn62s, kCmdAccessIn70s,
                                kCmdAccessIn10min};
  // Known commands that do nothing: every other row runs something.
  const WPARAM noEffect[] = {kCmdNoEffect523, kCmdActionsEnded};
  WPARAM previous = 0;
  for (const CMainWndCommand& c : MainWndCommandTable()) {
    const bool expected = std::find(std::begin(thenDefault), std::end(thenDefault), c.id) != std::end(thenDefault);
    EXPECT_EQ(c.thenDefault, expected) << c.id;
    const bool idle = std::find(std::begin(noEffect), std::end(noEffect), c.id) != std::end(noEffect);
    EXPECT_EQ(c.run == nullptr, idle) << c.id;
    EXPECT_GT(c.id, previous) << "out of id order";
    previous = c.id;
  }
  EXPECT_EQ(CMainWnd::FindCommand(12345), nullptr);
}

TEST_F(MainWndTest, CommandsReachTheirWindowOperations) {
  struct Row {
    WPARAM id;
    LPARAM lParam;
    BOOL listOpen;
    const wchar_t* call;  // the shell call, empty for none
  };
  const Row rows[] = {
      {kCommandConfig, kConfigHintNoDialupEntry, FALSE, L"ConfigDlg|4098"},
      {kCmdArrivalMailDlg, 3, FALSE, L"CreateArrivalMailDlg|1|1"},
      {kCommandSpamList, 5, FALSE, L"OpenSpamWnd|;PostSpamWndCommand|177;PostSpamWndCommand|5"},
      {kCommandAppAbout, 0, FALSE, L"ShowAboutBox|"},
      {kCommandHelp, 0, FALSE, L"PostHelpCommand|"},
      {kCmdArrivalMailNotify, 7, TRUE, L"PostArrivalCommand|234"},
      {kCmdArrivalMailNotify, 7, FALSE, L""},
      {kCmdRefreshArrivalMail, 9, TRUE, L"PostArrivalCommand|589"},
      {kCmdSpamUpdateStage, 4, TRUE, L"SetStatusText|4"},
      {kCmdNoEffect523, 0, FALSE, L""},
      {kCmdActionsEnded, 0, FALSE, L""},
  };
  for (const Row& r : rows) {
    shell.Clear();
    shell.m_answerIsArrivalMailDlgOpen = r.listOpen;
    shell.m_answerIsSpamWndOpen = FALSE;
    shell.spamEditorWindow.open = shell.spamEditorWindow.active = shell.spamEditorWindow.ownHelp = true;
    wnd.SendMessage(WM_COMMAND, r.id, r.lParam);
    CString got;
    for (const auto& c : shell.Calls()) got += c.name + L"|" + c.args + L";";
    const CString want = CString(r.call).IsEmpty() ? CString() : CString(r.call) + L";";
    EXPECT_EQ(CStringA(got), CStringA(want)) << r.id;
  }
}

TEST_F(MainWndTest, NewMailCommandsReachTheActionsAndTheirPorts) {
  CAppSettings& s = wnd.Settings();
  s.message.m_strMessage = L"new mail";
  s.action.m_strMailerFile = L"/usr/bin/mailer";
  s.action.m_strMailerArg = L"-new";
  s.action.m_strAppFile = L"/usr/bin/app";
  s.action.m_strAppArg = L"-x";
  // The message window never comes up, so each create stands alone.
  shell.m_bNotifyMessageWndCreateResult = FALSE;
  struct Row {
    WPARAM id;
    LPARAM lParam;
    const wchar_t* shellCalls;  // names only, joined with ';'
    const wchar_t* runnerCall;  // empty for none
    int wakes;
  };
  const Row rows[] = {
      {kCmdNotifyWnd, kNotifyWndArrival, L"NotifyMessageWndCreate", L"", 0},
      {kCmdNotifyWndByArrival, 0, L"NotifyMessageWndCreate", L"", 0},
      {kCmdNotifyWndPosChange, 0, L"NotifyMessagePropDlgPosChange", L"", 0},
      {kCmdTrayBalloon, kBalloonMonitorBack, L"NotifyBalloonClose", L"", 0},
      {kCmdTrayBalloon, kBalloonUserClose, L"NotifyBalloonClose", L"", 0},
      {kCmdExecNewArrivalMailer, 0, L"", L"start [/usr/bin/mailer] [-new]", 0},
      {kCmdExecArrivalApp, 0, L"", L"start [/usr/bin/app]", 0},
      {kCmdArrivalMonitorOn, 0, L"", L"", 1},
      {kCmdActionsEnded, 0, L"", L"", 0},
  };
  for (const Row& r : rows) {
    shell.Clear();
    runner.calls.clear();
    display.wakes = 0;
    wnd.SendMessage(WM_COMMAND, r.id, r.lParam);
    CString names;
    for (const auto& c : shell.Calls()) names += (names.IsEmpty() ? L"" : L";") + c.name;
    EXPECT_EQ(CStringA(names), CStringA(r.shellCalls)) << r.id;
    const CString want(r.runnerCall);
    EXPECT_EQ(runner.calls.size(), want.IsEmpty() ? 0u : 1u) << r.id;
    if (!want.IsEmpty() && !runner.calls.empty()) {
      EXPECT_EQ(CStringA(runner.calls[0]), CStringA(want)) << r.id;
    }
    EXPECT_EQ(display.wakes, r.wakes) << r.id;
  }
  // The list's button of the other program starts it with its arguments.
  runner.calls.clear();
  wnd.ExecNewArrivalApp();
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(CStringA(runner.calls[0]), CStringA("start [/usr/bin/app] [-x]"));
  // The monitor-back flag hides the balloon and shows it again on timer
  // 202, with the mails collected anew.
  wnd.SendMessage(WM_COMMAND, kCmdTrayBalloonSample, 0);
  EXPECT_EQ(shell.Count(L"NotifyBalloonRebuild"), 1);
  shell.Clear();
  wnd.SendMessage(WM_COMMAND, kCmdTrayBalloon, kBalloonMonitorBack);
  loop.AdvanceBy(kTimerBalloonAgainMs);
  EXPECT_EQ(shell.Count(L"NotifyBalloonClose"), 1);
}

TEST_F(MainWndTest, TheSoundsEndAndTheMonitorsPowerReachTheActions) {
  // Two plays asked for: the first end plays again, the second closes.
  sound.SetOpen(true);
  sound.repeat = 2;
  wnd.SendMessage(MM_MCINOTIFY, 0, 0);
  EXPECT_EQ(sound.plays, 1);
  EXPECT_TRUE(sound.IsOpen());
  wnd.SendMessage(MM_MCINOTIFY, 0, 0);
  EXPECT_EQ(sound.plays, 1);
  EXPECT_FALSE(sound.IsOpen());

  const struct {
    LPARAM state;
    BOOL on;
  } power[] = {{0, FALSE}, {1, TRUE}, {0, FALSE}, {2, TRUE}};
  for (const auto& p : power) {
    wnd.SendMessage(WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, p.state);
    EXPECT_EQ(wnd.NewMailActions().IsMonitorPowerOn(), p.on) << p.state;
  }
}

TEST_F(MainWndTest, DelayedAccessesReplaceEachOtherAndTheLastWins) {
  wnd.SendMessage(WM_COMMAND, kCmdAccessIn30s, 0);
  wnd.SendMessage(WM_COMMAND, kCmdAccessIn62s, 0);
  loop.AdvanceBy(61999);
  EXPECT_EQ(wnd.Commands(kCmdAccessNow), 0);
  loop.AdvanceBy(1);
  EXPECT_EQ(wnd.Commands(kCmdAccessNow), 1);
  loop.AdvanceBy(700000);
  EXPECT_EQ(wnd.Commands(kCmdAccessNow), 1);
}

TEST_F(MainWndTest, MovingTheLastAccessBackTwiceMovesItTwoDays) {
  int& last = wnd.Settings().lastAccess.m_nLastAccess;
  last = static_cast<int>(At(10, 9, 0).GetTime());
  wnd.SendMessage(WM_COMMAND, kCmdLastAccessBackOneDay, 0);
  wnd.SendMessage(WM_COMMAND, kCmdLastAccessBackOneDay, 0);
  EXPECT_EQ(CTime(last), At(8, 9, 0));
}

TEST_F(MainWndTest, TheEndOfTheSessionStartsTheExitAndIsNeverRefused) {
  EXPECT_EQ(wnd.SendMessage(WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_TRUE(AccessStateOf(wnd).m_bAppExiting);
  loop.RunUntilIdle();
  EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
}

TEST_F(MainWndTest, TheBalloonADisplayChangeHidComesBackThreeSecondsAfterTheWorkAreaChanged) {
  // Without a display change first, the work-area change does nothing.
  wnd.SendMessage(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  loop.AdvanceBy(5000);
  EXPECT_EQ(wnd.Commands(kCmdTrayBalloon), 0);
  // The sample balloon is up (its own show posts one 522).
  wnd.SendMessage(WM_COMMAND, kCmdTrayBalloonSample, 0);
  loop.RunUntilIdle();
  ASSERT_TRUE(shell.NotifyBalloonIsVisible());
  const int shown = wnd.Commands(kCmdTrayBalloon);
  shell.Clear();
  wnd.SendMessage(WM_DISPLAYCHANGE, 0, 0);
  EXPECT_EQ(shell.Count(L"NotifyBalloonClose"), 1);
  EXPECT_FALSE(shell.NotifyBalloonIsVisible());
  wnd.SendMessage(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  loop.AdvanceBy(2999);
  EXPECT_EQ(wnd.Commands(kCmdTrayBalloon), shown);
  loop.AdvanceBy(1);
  EXPECT_EQ(wnd.Commands(kCmdTrayBalloon), shown + 1);
  EXPECT_EQ(shell.Count(L"NotifyBalloonRebuild"), 1);
  EXPECT_TRUE(shell.NotifyBalloonIsVisible());
}

TEST_F(MainWndTest, ARetryRequestIsIgnoredOnceTheExitHasBegun) {
  CMailAccount* a = AddAccount(L"a@example.com");
  AccessStateOf(wnd).m_bAppExiting = TRUE;
  wnd.SendMessage(WM_COMMAND, kMailAccessRetry, static_cast<LPARAM>(a->GetAccountId()));
  EXPECT_EQ(SysLog().find("RetryMailAccessThread"), std::string::npos);
  EXPECT_FALSE(wnd.Accounts().HasAccessThread(*a));
}

TEST_F(MainWndTest, ADelayedPlanningHoldsTheTickBackUntilItsTimerFires) {
  AddAccount(L"a@example.com");
  wnd.Settings().autoConnect.m_bSenseConnect = TRUE;
  wnd.Planner().StartTimerAccess(TRUE);
  wnd.Planner().DelayPlanning(10);
  const std::string due = "IsEnableToAccess() : Config=";
  loop.AdvanceBy(9999);
  EXPECT_EQ(SysLog().find(due), std::string::npos);
  EXPECT_TRUE(AccessStateOf(wnd).m_bPlanningDelayed);
  loop.AdvanceBy(1);
  EXPECT_FALSE(AccessStateOf(wnd).m_bPlanningDelayed);
  loop.AdvanceBy(3000);
  EXPECT_NE(SysLog().find(due), std::string::npos);
}

// --- the access state ---------------------------------------------------------------------------

TEST_F(MainWndTest, EnableToAccessNeedsEveryConditionAtOnce) {
  struct Row {
    BOOL config, enable, accessing, updating, ras, exist, expected;
  };
  const Row rows[] = {
      {0, 1, 0, 0, 0, 1, 1}, {1, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0}, {0, 1, 1, 0, 0, 1, 0},
      {0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    shell.m_answerIsConfigDlgOpen = r.config;
    AccessStateOf(wnd).m_bEnableAccess = r.enable;
    AccessStateOf(wnd).m_bMailAccessing = r.accessing;
    AccessStateOf(wnd).m_bUpdating = r.updating;
    AccessStateOf(wnd).m_bRasConnecting = r.ras;
    AccessStateOf(wnd).m_bExistAccount = r.exist;
    EXPECT_EQ(wnd.IsEnableToAccess(), r.expected) << r.config << r.enable << r.accessing << r.updating << r.ras << r.exist;
  }
  // The list's account dialog counts as a settings window only while the
  // list is open.
  shell.m_answerIsConfigDlgOpen = FALSE;
  AccessStateOf(wnd).m_bEnableAccess = TRUE;
  AccessStateOf(wnd).m_bMailAccessing = AccessStateOf(wnd).m_bUpdating = AccessStateOf(wnd).m_bRasConnecting = FALSE;
  AccessStateOf(wnd).m_bExistAccount = TRUE;
  shell.m_answerIsAccountDlgOpen = TRUE;
  EXPECT_TRUE(wnd.IsEnableToAccess());
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  EXPECT_FALSE(wnd.IsEnableToAccess());
}

// --- planning ---------------------------------------------------------------------------------------

TEST(AccessPlanning, FrequencyIntervalAndDelayTable) {
  const CTime prev = At(1, 1, 1);
  struct Row {
    int row;
    CTime last;
    CTime expected;
  };
  const Row rows[] = {
      {13, At(10, 14, 0, 20), At(10, 15, 0)},  // the next full hour
      {13, At(10, 14, 59), At(10, 15, 0)},
      {9, At(1, 23, 59), At(2, 0, 0)},         // midnight of the next day
      {10, At(10, 12, 0), At(11, 0, 0)},       // on a multiple: the following one
      {14, At(10, 10, 30, 5), At(10, 11, 0)},
      {15, At(10, 10, 59), At(10, 11, 0)},
      {7, At(10, 10, 3, 40), At(10, 10, 13)},  // 10 min after, seconds dropped
      {0, At(30, 8, 0, 0), At(1, 8, 0, 0, 7)},
      {16, At(10, 10, 0), prev},               // past the table: the previous plan stays
      {-1, At(10, 10, 0), prev},
  };
  for (const Row& r : rows) EXPECT_EQ(PlanByFrequency(r.row, r.last, prev), r.expected) << r.row;
  EXPECT_EQ(PlanByInterval(90, At(10, 10, 0, 30)), At(10, 11, 30));

  struct Delay {
    BOOL random;
    int start1, start2;
    unsigned number;
    int expected;
  };
  const Delay delays[] = {
      {FALSE, 10, 30, 7, 10}, {TRUE, 10, 30, 7, 17},  {TRUE, 10, 30, 21, 10},
      {TRUE, 15, 15, 12345, 15}, {TRUE, 30, 10, 99, 30},  // Start2 below Start1: Start1, no modulus of 0 or less
      {TRUE, 20, 19, 5, 20},     {TRUE, -5, 2, 4, 1},
  };
  for (const Delay& d : delays)
    EXPECT_EQ(SenseDelaySeconds(d.random, d.start1, d.start2, d.number), d.expected) << d.start1 << " " << d.start2;
}

TEST(AccessPlanning, DatesDifferByTheCalendarNotByTheDayOfTheMonth) {
  EXPECT_TRUE(IsOtherDate(At(10, 10, 0, 0, 5), At(10, 10, 0, 0, 6)));  // same day of another month
  EXPECT_FALSE(IsOtherDate(At(10, 0, 0), At(10, 23, 59)));
  EXPECT_TRUE(IsOtherDate(At(10, 23, 59, 59), At(11, 0, 0)));
}

TEST_F(MainWndTest, SchedulesAcrossMidnightOnTimeAndAllDisabled) {
  CAppSettings& s = wnd.Settings();
  CScheduleArray& sense = wnd.SenseSchedules();
  sense.Add(new CSchedule(8, 0));
  sense.Add(new CSchedule(20, 0));
  s.timing.m_nMode = 2;
  s.autoConnect.m_bSenseConnect = TRUE;

  struct Row {
    CTime now, last;
    BOOL onTime;
    CTime expected;
  };
  const Row rows[] = {
      {At(10, 20, 0, 30), At(10, 20, 0, 10), FALSE, At(11, 8, 0)},  // the same minute: one later
      {At(10, 23, 50), At(10, 21, 0), FALSE, At(11, 8, 0)},          // across midnight
      {At(10, 8, 5), At(9, 20, 0), TRUE, At(10, 20, 0)},             // started after 08:00: waits
      {At(10, 8, 5), At(9, 21, 0), FALSE, At(10, 8, 0)},             // missed since the last access: due
  };
  for (const Row& r : rows) {
    clock.SetNowSeconds(r.now.GetTime());
    s.lastAccess.m_nLastAccess = static_cast<int>(r.last.GetTime());
    s.timing.m_bAccessOnTime = r.onTime;
    EXPECT_TRUE(wnd.Planner().PlanNextTime(FALSE));
    EXPECT_EQ(AccessStateOf(wnd).m_timeNextSense, r.expected) << CStringA(r.now.Format(L"%H:%M"));
    EXPECT_EQ(s.lastAccess.m_nLastAccess % 60, 0);
  }
  for (CSchedule* e : sense) e->m_bEnabled = FALSE;
  EXPECT_FALSE(wnd.Planner().PlanNextTime(FALSE));
  EXPECT_FALSE(s.autoConnect.m_bSenseConnect);
  // A mode outside the three: sensing off, automatic connection kept.
  s.timing.m_nModeAuto = 3;
  s.autoConnect.m_bAutoConnect = TRUE;
  EXPECT_FALSE(wnd.Planner().PlanNextTime(TRUE));
  EXPECT_TRUE(s.autoConnect.m_bAutoConnect);
}

TEST_F(MainWndTest, PlanningLogsBothKindsAndShowsAKindThatIsOffAsADash) {
  CAppSettings& s = wnd.Settings();
  s.lastAccess.m_nLastAccess = static_cast<int>(At(10, 11, 30).GetTime());
  s.timing.m_nFrequency = 8;
  s.autoConnect.m_bSenseConnect = TRUE;
  AddAccount(L"a@example.com");
  wnd.SendMessage(WM_TIMER, kTimerStartup, 0);
  EXPECT_NE(SysLog().find("CMainWnd::PlanningAccessTime() - Last=06/10 11:30:00, NextAuto=-, NextSense=06/10 11:35:00"),
            std::string::npos);
}

// --- the tick ------------------------------------------------------------------------------------------

TEST_F(MainWndTest, ADueTickWithoutAnAccountSetsTheProblemFlag) {
  wnd.Settings().autoConnect.m_bSenseConnect = TRUE;
  wnd.SendMessage(WM_TIMER, kTimerStartup, 0);
  EXPECT_FALSE(AccessStateOf(wnd).m_bExistAccount);
  loop.AdvanceBy(3000);
  EXPECT_TRUE(wnd.IsProblem());
  EXPECT_EQ(shell.Count(L"SetTrayIcon"), 1);
}

TEST_F(MainWndTest, TheDayChangeResetsTheDailyCountersOnAnotherDateWithTheSameDayOfTheMonth) {
  CAppSettings& s = wnd.Settings();
  int saves = 0;
  wnd.SetLastAccessSaver([&] { ++saves; });
  s.lastAccess.m_nLastAccess = static_cast<int>(At(10, 9, 0, 0, 5).GetTime());
  AccessStateOf(wnd).m_timeDayStamp = At(10, 9, 0, 0, 5);
  s.lastAccess.m_nArrivalMailToday = 4;
  s.lastAccess.m_nDeletedSpamMailToday = 2;
  wnd.Planner().StartTimerAccess(FALSE);
  loop.AdvanceBy(3000);
  EXPECT_EQ(s.lastAccess.m_nArrivalMailToday, 0);
  EXPECT_EQ(s.lastAccess.m_nDeletedSpamMailToday, 0);
  EXPECT_EQ(saves, 1);
  loop.AdvanceBy(3000);
  EXPECT_EQ(saves, 1);
}

TEST_F(MainWndTest, TheHourlyLogCleanUpRunsOnceAnHourHasPassed) {
  const std::string line = "m_DebugSysLogFile.CleanUpOldLine()";
  auto count = [&] {
    const std::string log = SysLog();
    size_t n = 0;
    for (size_t p = log.find(line); p != std::string::npos; p = log.find(line, p + 1)) ++n;
    return n;
  };
  AccessStateOf(wnd).m_timeLogCleanUp = wnd.Now();
  wnd.Planner().StartTimerAccess(FALSE);
  loop.AdvanceBy(3597000);
  EXPECT_EQ(count(), 0u);
  loop.AdvanceBy(3000);
  EXPECT_EQ(count(), 1u);
  loop.AdvanceBy(3000);
  EXPECT_EQ(count(), 1u);
}

// --- connecting ---------------------------------------------------------------------------------------

TEST_F(MainWndTest, ManualAccessWithoutALanIsDroppedSilentlyAndTheTickComesBack) {
  AddAccount(L"a@example.com");
  internet = 0;
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  EXPECT_FALSE(AccessStateOf(wnd).m_bMailAccessing);
  EXPECT_TRUE(services.Errors().empty());
  EXPECT_EQ(shell.Calls().size(), 0u);
  EXPECT_EQ(loop.GetTimerCount(), 1u);  // the tick
}

TEST_F(MainWndTest, AConnectedButUnselectedDialUpEntryDialsNothing) {
  FakeDialupPort port;
  port.connections = {{reinterpret_cast<HRASCONN>(0x10), L"Other"}};
  port.alive[reinterpret_cast<HRASCONN>(0x10)] = true;
  UseDialup(port);
  wnd.RasEntries().Add(new CRasEntry(L"Other", FALSE));
  CAppSettings& s = wnd.Settings();
  s.autoConnect.m_bSenseConnect = TRUE;
  s.autoConnect.m_bAutoConnect = TRUE;
  s.autoConnect.m_strRasEntryName = L"Other";
  AddAccount(L"a@example.com");
  wnd.SendMessage(WM_TIMER, kTimerStartup, 0);
  loop.AdvanceBy(3000);
  EXPECT_TRUE(port.dialledParams.empty());
  EXPECT_FALSE(AccessStateOf(wnd).m_bAccessPending);
  EXPECT_FALSE(AccessStateOf(wnd).m_bMailAccessing);
  EXPECT_NE(SysLog().find("CMainWnd::OnTimeRasConnectionSence() = TRUE"), std::string::npos);
}

TEST_F(MainWndTest, AnAccessWhileASaveIsReservedWaitsForItThenRunsWithTheSameAccount) {
  AddAccount(L"a@example.com");
  CMailAccount* b = AddAccount(L"b@example.com");
  // Reserved but not armed (as the start-up leaves it): the waiting access
  // arms it, so that it cannot wait for ever.
  wnd.ReserveNeedSave(1);
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, static_cast<LPARAM>(b->GetAccountId()));
  loop.AdvanceBy(900);
  EXPECT_TRUE(AccessStateOf(wnd).m_bWaitingPending);
  EXPECT_EQ(shell.Count(L"StartTrayAnimation"), 0);
  EXPECT_NE(wnd.GetNeedSave(), 0u);
  loop.AdvanceBy(200);  // the save at 1000 ms, the access right after it
  EXPECT_EQ(shell.Count(L"StartTrayAnimation"), 1);
  EXPECT_EQ(AccessStateOf(wnd).m_pAccessTarget, b);
  Settle();
  EXPECT_FALSE(AccessStateOf(wnd).m_bMailAccessing);
}

TEST_F(MainWndTest, AnAccessAskedForWhileASaveIsInWaitsForItWithoutBlockingTheLoop) {
  AddAccount(L"a@example.com");
  wnd.SaveGate().EnterSave();  // as the save thread does
  holdThreads = true;
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  loop.AdvanceBy(1000);
  EXPECT_TRUE(AccessStateOf(wnd).m_bWaitingPending);
  EXPECT_FALSE(AccessStateOf(wnd).m_bMailAccessing);
  EXPECT_FALSE(wnd.IsCycleActive());
  wnd.SaveGate().LeaveSave();
  loop.AdvanceBy(200);
  EXPECT_FALSE(AccessStateOf(wnd).m_bWaitingPending);
  EXPECT_TRUE(wnd.IsCycleActive());
  holdThreads = false;
  Settle();
  EXPECT_FALSE(wnd.IsCycleActive());
  EXPECT_FALSE(wnd.SaveGate().IsSaveActive());
}

TEST_F(MainWndTest, ARequestedReMatchRunsOnItsThreadAndTellsTheSpamWindow) {
  shell.m_answerIsSpamWndOpen = TRUE;
  wnd.SendMessage(WM_COMMAND, kCmdSpamUpdateRequest, 0);
  EXPECT_TRUE(wnd.SpamRematch().IsSpamUpdatePending());
  for (int i = 0; i < 200 && shell.Count(L"SetSpamStatusText") < 2; ++i) {
    loop.WaitForMessage(20);
    loop.RunUntilIdle();
  }
  ASSERT_TRUE(wnd.SpamRematch().WaitForThreads(5000));
  std::vector<CString> status;
  for (const auto& c : shell.Calls()) {
    if (c.name == L"SetSpamStatusText") status.push_back(c.args);
  }
  EXPECT_EQ(status, (std::vector<CString>{L"1", L"0"}));
  EXPECT_EQ(shell.Count(L"UpdateSpamWndStatusCounts"), 1);
  // Nothing was added to the list: nothing to save, and nothing pending.
  EXPECT_FALSE(wnd.SpamRematch().IsSpamUpdatePending());
}

// The clean-up of old spam-list entries at a cycle's closing moves them
// to the removed-entries list. A spam-list window that is open then (one
// opened while the cycle ran) has its tree and rows on them: the clean-up
// is held, and runs once the window has gone, with its save.
TEST_F(MainWndTest, TheSpamListCleanUpWaitsUntilTheSpamWindowHasGone) {
  TestMailModelHost host;  // the clean-up's clock, period and removed-entries list
  auto entry = [this](const wchar_t* address, CTime updated) {
    auto* e = new CSpamMail;
    e->SetAddress(address);
    e->m_tUpdate = updated;
    wnd.SpamList().AddEntry(e, false);
    return e;
  };
  CSpamMail* old = entry(L"old@spam.example", CTime(2023, 1, 10, 0, 0, 0));
  entry(L"new@spam.example", CTime(2024, 6, 1, 0, 0, 0));
  AddAccount(L"a@example.com");
  holdThreads = true;
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  loop.AdvanceBy(200);
  ASSERT_TRUE(wnd.IsAccessBusy());
  shell.m_answerIsSpamWndOpen = TRUE;
  holdThreads = false;
  Settle();
  ASSERT_FALSE(wnd.IsAccessBusy());
  EXPECT_EQ(wnd.SpamList().GetSize(), 2);
  EXPECT_EQ(host.removedList.GetSize(), 0);
  EXPECT_TRUE(wnd.IsSpamCleanUpHeld());
  EXPECT_NE(SysLog().find("held while the spam list window is open"), std::string::npos);

  wnd.OnSpamWndClosed();  // a window that is still open: nothing
  EXPECT_EQ(wnd.SpamList().GetSize(), 2);
  shell.m_answerIsSpamWndOpen = FALSE;
  // The open list's title follows at once: the status text no longer says
  // a settings window is open.
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  shell.Clear();
  wnd.OnSpamWndClosed();
  bool toldList = false;
  for (const auto& call : shell.Calls()) {
    if (call.name != L"UpdateToolbarState") continue;
    toldList = true;
    EXPECT_EQ(call.args.Find(L"設定画面が開かれています"), -1) << WideToUtf8(call.args.view());
  }
  EXPECT_TRUE(toldList);
  shell.m_answerIsArrivalMailDlgOpen = FALSE;
  EXPECT_FALSE(wnd.IsSpamCleanUpHeld());
  ASSERT_EQ(wnd.SpamList().GetSize(), 1);
  EXPECT_EQ(wnd.SpamList()[0]->GetAddress(), CString(L"new@spam.example"));
  ASSERT_EQ(host.removedList.GetSize(), 1);
  EXPECT_EQ(host.removedList[0], old);
  EXPECT_EQ(wnd.GetNeedSave() & 0x31, 0x31u) << "both lists and the last-access file";
}

// A window that goes while a save holds the lists leaves the held clean-up
// to the next cycle's closing: the GUI thread does not wait for the save.
TEST_F(MainWndTest, AHeldSpamListCleanUpWaitsForARunningSaveWithoutBlocking) {
  TestMailModelHost host;
  host.listPath = services.dir.wfile("SpmList.txt");
  host.garbPath = services.dir.wfile("SpmGarb.txt");
  auto* old = new CSpamMail;
  old->SetAddress(L"old@spam.example");
  old->m_tUpdate = CTime(2023, 1, 10, 0, 0, 0);
  wnd.SpamList().AddEntry(old, false);
  AddAccount(L"a@example.com");
  shell.m_answerIsSpamWndOpen = TRUE;
  {
    CSingleLock lock(&wnd.AccessLock(), TRUE);  // as a cycle's closing calls it
    EXPECT_EQ(wnd.CleanUpSpamListByTime(), 0u);
  }
  shell.m_answerIsSpamWndOpen = FALSE;
  wnd.SaveGate().EnterSave();  // as the save thread does
  wnd.OnSpamWndClosed();
  EXPECT_TRUE(wnd.IsSpamCleanUpHeld());
  EXPECT_EQ(wnd.SpamList().GetSize(), 1);
  wnd.SaveGate().LeaveSave();
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  Settle();
  EXPECT_EQ(wnd.SpamList().GetSize(), 0);
  EXPECT_EQ(host.removedList.GetSize(), 1);
  EXPECT_FALSE(wnd.IsSpamCleanUpHeld());
}

TEST_F(MainWndTest, ADeferredAccessThatIsCancelledSaysSo) {
  AddAccount(L"a@example.com");
  wnd.ReserveNeedSave(1);
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  wnd.Planner().DelayPlanning(10);
  EXPECT_NE(SysLog().find("the waiting access was cancelled"), std::string::npos);
  // Busy, not cancelled: it keeps waiting while a cycle runs.
  wnd.Planner().EnableAccessTimer(TRUE);
  AccessStateOf(wnd).m_bPlanningDelayed = FALSE;
  wnd.Connector().WaitingAccessNow(FALSE, nullptr);
  AccessStateOf(wnd).m_bUpdating = TRUE;
  wnd.SaveScheduler().NeedSave();
  holdThreads = true;
  loop.AdvanceBy(500);
  EXPECT_TRUE(AccessStateOf(wnd).m_bWaitingPending);
  AccessStateOf(wnd).m_bUpdating = FALSE;
  loop.AdvanceBy(100);
  EXPECT_FALSE(AccessStateOf(wnd).m_bWaitingPending);
  EXPECT_TRUE(AccessStateOf(wnd).m_bMailAccessing);
  holdThreads = false;
  Settle();
}

// --- the access cycle -------------------------------------------------------------------------------------

TEST(AccessCycleRules, AnErrorBoxOnlyForAProblemSeenTwiceInARowInTheTablesOrder) {
  struct Row {
    int code, last, expected;
  };
  const Row rows[] = {
      {0x8000, 0x8000, 0x8000}, {0x8000, 0, 0},          {0x8000, 0x4000, 0},      {0x8200, 0x8200, 0x200},
      {0x180, 0x180, 0x100},    {0x2000, 0x6000, 0x2000}, {0, 0x8000, 0},          {0x4000, 0x4000, 0x4000},
  };
  for (const Row& r : rows) EXPECT_EQ(SelectErrorBoxBit(r.code, r.last), r.expected) << std::hex << r.code;
  EXPECT_NE(ErrorBoxText(0x8000, true).Find(L"アプリパスワード"), -1);
  EXPECT_EQ(ErrorBoxText(0x8000, false).Find(L"アプリパスワード"), -1);
}

TEST_F(MainWndTest, TheSameLoginFailureInTwoClosingsShowsOneBoxInTheSecond) {
  wnd.Settings().option.m_bDispMailAccessError = TRUE;
  CMailAccount* a = AddAccount(L"a@example.com");
  const UINT sequence[] = {PROB_AUTHORIZATION, PROB_AUTHORIZATION, 0, PROB_AUTHORIZATION};
  const size_t boxes[] = {0, 1, 1, 1};
  for (size_t i = 0; i < std::size(sequence); ++i) {
    problems[a] = sequence[i];
    wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
    Settle();
    ASSERT_FALSE(AccessStateOf(wnd).m_bMailAccessing) << i;
    EXPECT_EQ(services.Errors().size(), boxes[i]) << i;
    EXPECT_EQ(wnd.IsProblem(), sequence[i] != 0) << i;
    wnd.SaveScheduler().NeedSave();
  }
  EXPECT_NE(services.Errors()[0].text.Find(L"ログインに失敗"), -1);
}

TEST_F(MainWndTest, TimeOutsWhileTheProbeHostIsUnreachableShowNoBoxAndKeepTheLastCode) {
  wnd.Settings().option.m_bDispMailAccessError = TRUE;
  CMailAccount* a = AddAccount(L"a@example.com");
  problems[a] = PROB_NETWORK_TIMEOUT;
  // Nothing listens on the loopback's port 80: the probe fails, on its
  // worker, and the network counts as down.
  AccessStateOf(wnd).m_strProbeHost = L"127.0.0.1";
  for (int i = 0; i < 2; ++i) {
    AccessStateOf(wnd).m_nProbeError = 0;
    wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
    Settle();
    ASSERT_FALSE(AccessStateOf(wnd).m_bMailAccessing);
    for (int wait = 0; wait < 300 && AccessStateOf(wnd).m_nProbeError == 0; ++wait) {
      loop.WaitForMessage(20);
      loop.RunUntilIdle();
    }
    EXPECT_NE(AccessStateOf(wnd).m_nProbeError, 0) << i;
    EXPECT_EQ(AccessStateOf(wnd).m_nLastProblemCode, 0) << i;
  }
  EXPECT_TRUE(services.Errors().empty());
  // Without a probe host nothing is probed: the same time-out twice shows
  // its box.
  AccessStateOf(wnd).m_strProbeHost.Empty();
  for (int i = 0; i < 2; ++i) {
    wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
    Settle();
  }
  ASSERT_EQ(services.Errors().size(), 1u);
  EXPECT_NE(services.Errors()[0].text.Find(L"タイムアウト"), -1);
}

TEST_F(MainWndTest, LateEndReportsOfAClosedCycleDoNothing) {
  AddAccount(L"a@example.com");
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  Settle();
  ASSERT_EQ(shell.Count(L"StopTrayAnimation"), 1);
  wnd.SendMessage(WM_COMMAND, kMailAccessReport, kMailAccessEndOk);
  wnd.SendMessage(WM_COMMAND, kMailAccessReport, kMailAccessEndProblem);
  EXPECT_EQ(shell.Count(L"StopTrayAnimation"), 1);
  EXPECT_FALSE(wnd.IsCycleActive());
  // The closing reserved and armed the save once.
  EXPECT_EQ(wnd.Commands(kCmdArmSave), 1);
}

TEST_F(MainWndTest, AFailedAutomaticDialUpRedialsAtMostTwiceThenShowsTheFinalBox) {
  FakeDialupPort port;
  UseFailingDialup(port);
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  Settle();
  EXPECT_EQ(port.dialledParams.size(), 3u);
  EXPECT_EQ(shell.Count(L"AskRedial"), 2);
  EXPECT_EQ(shell.Count(L"ShowNoticeBox"), 1);
  EXPECT_EQ(wnd.Commands(kCmdRetryAccessNow), 2);
  EXPECT_FALSE(AccessStateOf(wnd).m_bRasConnecting);
  EXPECT_EQ(AccessStateOf(wnd).m_pRasDialer, nullptr);
}

TEST_F(MainWndTest, AFailedManualDialUpShowsNoRedialBox) {
  FakeDialupPort port;
  UseFailingDialup(port);
  // The dial-up the tick starts is automatic, the one of a sensed access
  // is not: without the automatic flag the closing never redials.
  wnd.Connector().RasAutoConnect(nullptr);
  AccessStateOf(wnd).m_bAutoConnectAccess = FALSE;
  Settle();
  EXPECT_EQ(shell.Count(L"AskRedial"), 0);
  EXPECT_EQ(port.dialledParams.size(), 1u);
}

TEST_F(MainWndTest, AutoDisconnectWithoutNewMailHangsUpAtOnce) {
  FakeDialupPort port;
  port.entries = {L"Office"};
  UseDialup(port);
  wnd.RasEntries().Add(new CRasEntry(L"Office"));
  CAppSettings& s = wnd.Settings();
  s.autoConnect.m_strRasEntryName = L"Office";
  s.option.m_bAutoDisconnectWait = TRUE;
  AddAccount(L"a@example.com");
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  ASSERT_TRUE(AccessStateOf(wnd).m_bRasConnecting);
  port.Notify(RASCS_Connected, 0);
  Settle();
  EXPECT_FALSE(AccessStateOf(wnd).m_bMailAccessing);
  EXPECT_EQ(shell.Count(L"AskAutoDisconnect"), 0);
  EXPECT_EQ(port.hangUps.size(), 1u);
  EXPECT_EQ(AccessStateOf(wnd).m_pRasDialer, nullptr);
}

// The closing asks and returns: while the auto-disconnect question waits
// for its answer the tick runs and posts are handled, no access starts, and
// an exit asked for meanwhile waits without touching the link. The answer
// resumes the closing, and then the exit completes.
TEST_F(MainWndTest, TheAutoDisconnectQuestionLeavesTheLoopRunningUntilItsAnswer) {
  FakeDialupPort port;
  port.entries = {L"Office"};
  UseDialup(port);
  wnd.RasEntries().Add(new CRasEntry(L"Office"));
  CAppSettings& s = wnd.Settings();
  s.autoConnect.m_strRasEntryName = L"Office";
  s.option.m_bAutoDisconnectWait = TRUE;
  s.option.m_nAutoDisconnectWaitTime = 45;
  CMailAccount* account = AddAccount(L"a@example.com");
  auto* mail = new CMailInfo;  // new since the last access: the countdown is due
  mail->m_bNewLastAccess = TRUE;
  account->GetMailInfoList(kMailListReceived)->AddTail(mail);
  shell.m_bHoldQuestions = true;
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  port.Notify(RASCS_Connected, 0);
  Settle();
  ASSERT_TRUE(shell.IsQuestionOpen());
  ASSERT_EQ(shell.Count(L"AskAutoDisconnect"), 1);
  EXPECT_FALSE(AccessStateOf(wnd).m_bNoModalDialog);
  EXPECT_EQ(wnd.GetNeedSave(), 0u);  // the closing's last steps wait too

  wnd.timers.clear();
  wnd.PostMessage(WM_COMMAND, kCmdSpamUpdateStage, 3);
  loop.AdvanceBy(10000);
  EXPECT_GE(std::count(wnd.timers.begin(), wnd.timers.end(), kTimerAccessTick), 3);
  EXPECT_EQ(AccessStateOf(wnd).m_nSpamUpdateStage, 3);
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  EXPECT_EQ(port.dialledParams.size(), 1u);
  EXPECT_FALSE(wnd.IsAccessBusy());

  wnd.PostMessage(WM_COMMAND, kCommandAppExit, 0);
  loop.AdvanceBy(3000);
  EXPECT_EQ(wnd.Exit().GetState(), CAppExit::State::WaitingCycle);
  ASSERT_NE(wnd.GetSafeHwnd(), nullptr);
  ASSERT_NE(AccessStateOf(wnd).m_pRasDialer, nullptr);
  EXPECT_TRUE(port.hangUps.empty());

  const int arms = wnd.Commands(kCmdArmSave);
  shell.AnswerQuestion(false);  // "disconnect now", as at the countdown's end
  loop.RunUntilIdle();
  EXPECT_GT(wnd.Commands(kCmdArmSave), arms);  // the closing's save, reserved at last
  EXPECT_EQ(port.hangUps.size(), 1u);
  EXPECT_EQ(AccessStateOf(wnd).m_pRasDialer, nullptr);
  EXPECT_TRUE(AccessStateOf(wnd).m_bNoModalDialog);
  for (int i = 0; i < 300 && wnd.GetSafeHwnd(); ++i) loop.AdvanceBy(100);
  EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
  EXPECT_EQ(port.hangUps.size(), 1u);
}

TEST_F(MainWndTest, ExitHangsUpTheLinkTheProgramOpened) {
  FakeDialupPort port;
  port.entries = {L"Office"};
  UseDialup(port);
  wnd.RasEntries().Add(new CRasEntry(L"Office"));
  wnd.Settings().autoConnect.m_strRasEntryName = L"Office";
  wnd.Settings().option.m_bAutoDisconnectWait = TRUE;
  AddAccount(L"a@example.com");
  wnd.SendMessage(WM_COMMAND, kCmdAccessNow, 0);
  port.Notify(RASCS_Connected, 0);
  Settle();
  // Kept up by the countdown's choice, then the program exits.
  AccessStateOf(wnd).m_pRasDialer = wnd.MakeDialer(L"Office");
  AccessStateOf(wnd).m_pRasDialer->Dial();
  const size_t before = port.hangUps.size();
  wnd.SendMessage(WM_COMMAND, kCommandAppExit, 0);
  for (int i = 0; i < 300 && wnd.GetSafeHwnd(); ++i) loop.AdvanceBy(100);
  EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
  EXPECT_EQ(port.hangUps.size(), before + 1);
  EXPECT_EQ(AccessStateOf(wnd).m_pRasDialer, nullptr);
}

}  // namespace
