// The exit state machine on the virtual clock with a fake main window: the
// retries while a cycle runs or a window refuses, the bounded waits for the
// access threads, the workers and the save, and a loop that goes on
// dispatching all the while.
#include "app/app_exit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/main_wnd_messages.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "tests/support/recording_shell.h"

namespace {


// The main window's side: its flags, and when each thread or save ends
// (in loop time; none: it never does).
class ExitWnd : public CWnd, public IAppExitHost {
 public:
  ExitWnd() { Create(L"ExitWnd", L"ExitWnd"); }
  ~ExitWnd() override { DestroyWindow(); }

  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    if (wParam == kCommandAppExit) exit.AppExit();
    return TRUE;
  }
  void OnTimer(UINT_PTR id) override {
    if (id == kTimerAppExit) {
      KillTimer(id);
      exit.AppExit();
    } else if (id == kTimerExitWait) {
      exit.OnWaitTimer();
    }
  }

  ULONGLONG Now() const { return GetMessageLoop()->NowMs(); }
  static bool Before(const std::optional<ULONGLONG>& end, ULONGLONG now) { return !end || now < *end; }

  bool IsMailAccessing() const override { return accessing; }
  bool IsUpdating() const override { return updating; }
  bool IsRasConnecting() const override { return rasConnecting; }
  bool IsSpamUpdatePending() const override { return spamPending; }
  bool IsSaveRunning() const override { return saveStarted && Before(saveEnd, Now()); }
  void KillPlanningTimers() override { Record("kill-planning"); }
  void DisableAccess() override { Record("disable-access"); }
  void SetAppExiting() override { Record("exiting"); }
  void SoundStop() override { Record("sound-stop"); }
  void SetExitTimer(UINT_PTR id, UINT ms) override { SetTimer(id, ms); }
  void KillExitTimer(UINT_PTR id) override { KillTimer(id); }
  void SetWaitCursor(bool on) override { Record(on ? "wait-cursor" : "arrow-cursor"); }
  void EndMailAccessAll() override { Record("end-access"); }
  bool IsAllAccessTerminated() override { return !Before(accessEnd, Now()); }
  void CloseSoundPlayer() override { Record("close-sound"); }
  void StopIconAnimation() override { Record("stop-animation"); }
  bool IsWorkerAlive(ExitWorker w) const override {
    auto it = workerEnd.find(w);
    return it != workerEnd.end() && !forgotten.count(w) && Before(it->second, Now());
  }
  void ForgetWorker(ExitWorker w) override {
    forgotten[w] = true;
    Record("forget:" + std::to_string(static_cast<int>(w)));
  }
  void SaveReserved() override {
    Record("save");
    saveStarted = true;
  }
  void PostCloseMainWnd() override {
    Record("close-main");
    closedAt = Now();
  }

  void Record(const std::string& what) { calls.push_back(what); }
  bool Called(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }

  RecordingShell shell;
  CAppExit exit{*this, shell, shell.registry, LoopClock()};
  bool accessing = false, updating = false, rasConnecting = false, spamPending = false;
  bool saveStarted = false;
  std::optional<ULONGLONG> saveEnd = 0;
  std::optional<ULONGLONG> accessEnd = 0;
  std::map<ExitWorker, std::optional<ULONGLONG>> workerEnd;
  std::map<ExitWorker, bool> forgotten;
  std::vector<std::string> calls;
  std::optional<ULONGLONG> closedAt;

 private:
  // The loop's clock, for the limits.
  const IClock& LoopClock() { return CMessageLoop::GetCurrent()->GetClock(); }
};

// Counts its 10 ms ticks: the loop keeps dispatching while exit waits.
class TickWnd : public CWnd {
 public:
  TickWnd() {
    Create(L"TickWnd", L"TickWnd");
    SetTimer(1, 10);
  }
  ~TickWnd() override { DestroyWindow(); }
  void OnTimer(UINT_PTR) override { ++ticks; }
  int ticks = 0;
};

class AppExitTest : public testing::Test {
 protected:
  void RequestExit() {
    wnd.PostMessage(WM_COMMAND, kCommandAppExit, 0);
    loop.RunUntilIdle();
  }
  CTestMessageLoop loop;
  ExitWnd wnd;
  TickWnd ticker;
};

TEST_F(AppExitTest, WithNothingRunningTheWholeExitEndsAtOnce) {
  RequestExit();
  EXPECT_EQ(wnd.calls, (std::vector<std::string>{"kill-planning", "disable-access", "exiting", "sound-stop",
                                                 "wait-cursor", "stop-animation", "save", "arrow-cursor",
                                                 "close-main"}));
  EXPECT_EQ(wnd.closedAt, 0u);
  EXPECT_EQ(wnd.exit.GetState(), CAppExit::State::Closed);
  // A late request changes nothing.
  RequestExit();
  EXPECT_EQ(std::count(wnd.calls.begin(), wnd.calls.end(), "close-main"), 1);
}

TEST(AppExitRowsTest, ARunningCycleGivesOneSecondRetriesUntilItsClosingEnds) {
  struct Row {
    const char* name;
    bool closingReposts;  // the cycle's closing asks for the exit again
    ULONGLONG closedAt;
  };
  const Row rows[] = {
      {"the retry timer finds the cycle closed", false, 4000},
      {"the closing's own request comes first", true, 3500},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CTestMessageLoop loop2;
    ExitWnd w;
    w.accessing = true;
    w.PostMessage(WM_COMMAND, kCommandAppExit, 0);
    loop2.AdvanceBy(2500);
    EXPECT_FALSE(w.Called("kill-planning"));
    EXPECT_EQ(w.exit.GetState(), CAppExit::State::WaitingCycle);
    w.accessing = false;
    w.updating = true;  // the closing's list update
    loop2.AdvanceBy(1000);
    EXPECT_FALSE(w.Called("kill-planning"));
    w.updating = false;
    if (r.closingReposts) w.PostMessage(WM_COMMAND, kCommandAppExit, 0);
    loop2.RunUntilIdle();
    loop2.AdvanceTo(5000);
    EXPECT_EQ(w.closedAt, r.closedAt);
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "kill-planning"), 1);
  }
}

TEST_F(AppExitTest, AWindowThatRefusesGivesHalfSecondRetries) {
  for (FakeRegisteredWindow* w : {&wnd.shell.aboutWindow, &wnd.shell.settingsWindow, &wnd.shell.spamEditorWindow})
    w->open = true;
  wnd.shell.spamEditorWindow.refuses = true;
  RequestExit();
  // In their order; the refusing one is tried again every 500 ms.
  std::vector<CString> args;
  for (const RecordingShell::Call& c : wnd.shell.Calls()) args.push_back(c.args);
  EXPECT_EQ(args, (std::vector<CString>{L"m_pMailAddressEditorFrm", L"m_pMainDlg", L"m_pAboutDlg"}));
  loop.AdvanceBy(1499);
  EXPECT_EQ(wnd.shell.Count(L"CloseWindowForExit"), 5);
  EXPECT_FALSE(wnd.closedAt);
  wnd.shell.spamEditorWindow.refuses = false;
  loop.AdvanceBy(1);
  // It closes at 1500; the next call finds nothing open.
  EXPECT_FALSE(wnd.closedAt);
  loop.AdvanceBy(500);
  EXPECT_EQ(wnd.closedAt, 2000u);
  EXPECT_EQ(wnd.shell.Count(L"CloseWindowForExit"), 6);
}

// A window closes before the window that opened it (the text editor
// before the spam entry dialog, that before the editor; the HTML settings
// before the sheet and the mail window), and the balloon goes last.
TEST_F(AppExitTest, EveryWindowClosesBeforeItsOpener) {
  RecordingShell& s = wnd.shell;
  for (FakeRegisteredWindow* w : {&s.balloonWindow, &s.aboutWindow, &s.arrivalWindow, &s.mailWindow, &s.settingsWindow,
                                  &s.htmlSettingsWindow, &s.messageWindow, &s.spamEditorWindow,
                                  &s.spamEntryDialogWindow, &s.textEditorWindow})
    w->open = true;
  RequestExit();
  std::vector<CString> args;
  for (const RecordingShell::Call& c : s.Calls()) args.push_back(c.args);
  EXPECT_EQ(args, (std::vector<CString>{L"the text editor", L"the spam entry dialog", L"m_pMailAddressEditorFrm",
                                        L"m_pNotifyWnd", L"the HTML settings", L"m_pMainDlg", L"m_pMailInfoDlg",
                                        L"m_pArrivalMailDlg", L"m_pAboutDlg", L"the balloon"}));
}

// A modal dialog up runs a loop inside the handler that opened it: the
// exit ends it, and the windows under it close only in a later round, once
// its loop has returned (the handler would return into a window that is
// gone). A box of the registry's own (the text editor) ends in the first.
TEST_F(AppExitTest, AModalLoopKeepsTheOwnersOpenUntilItHasReturned) {
  struct Loops : IModalLoops {
    bool EndModalLoops() override {
      ++ended;
      return running;
    }
    bool running = true;
    int ended = 0;
  } loops;
  RecordingShell& s = wnd.shell;
  s.registry.SetModalLoops(&loops);
  for (FakeRegisteredWindow* w : {&s.textEditorWindow, &s.settingsWindow, &s.mailWindow}) w->open = true;
  RequestExit();
  std::vector<CString> args;
  for (const RecordingShell::Call& c : s.Calls()) args.push_back(c.args);
  EXPECT_EQ(args, (std::vector<CString>{L"the text editor"}));
  EXPECT_EQ(loops.ended, 1);
  loop.AdvanceBy(kExitRetryWindowsMs);
  EXPECT_EQ(s.Count(L"CloseWindowForExit"), 1);
  EXPECT_FALSE(wnd.closedAt);
  // The loop has returned: the owners close, and the exit goes on.
  loops.running = false;
  loop.AdvanceBy(kExitRetryWindowsMs);
  args.clear();
  for (const RecordingShell::Call& c : s.Calls()) args.push_back(c.args);
  EXPECT_EQ(args, (std::vector<CString>{L"the text editor", L"m_pMainDlg", L"m_pMailInfoDlg"}));
  loop.AdvanceBy(kExitRetryWindowsMs);
  EXPECT_EQ(wnd.closedAt, 3 * kExitRetryWindowsMs);
  s.registry.SetModalLoops(nullptr);
}

TEST_F(AppExitTest, APendingReMatchOrARunningSaveKeepsTheWindowsStepRetrying) {
  wnd.spamPending = true;
  wnd.saveStarted = true;
  wnd.saveEnd = 1200;
  RequestExit();
  loop.AdvanceBy(1000);
  EXPECT_FALSE(wnd.closedAt);
  wnd.spamPending = false;
  loop.AdvanceBy(500);  // the save still runs at 1000, is over at 1500
  EXPECT_EQ(wnd.closedAt, 1500u);
}

TEST(AppExitRowsTest, ARunningSaveIsWaitedForAtMostTenSeconds) {
  struct Row {
    const char* name;
    std::optional<ULONGLONG> saveEnd;
    ULONGLONG closedAt;
  };
  const Row rows[] = {
      {"ends after three seconds", 3000, 3000},
      {"never ends", std::nullopt, 10000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CTestMessageLoop loop2;
    ExitWnd w;
    TickWnd ticks;
    w.saveEnd = r.saveEnd;
    w.PostMessage(WM_COMMAND, kCommandAppExit, 0);
    loop2.AdvanceBy(20000);
    EXPECT_EQ(w.closedAt, r.closedAt);
    EXPECT_EQ(w.shell.Names(), (std::vector<CString>{L"ShowExitNoticeBox", L"MinimizeExitNoticeBox"}));
    EXPECT_EQ(w.shell.Calls()[0].args, CString(kExitSaveNotice));
    EXPECT_EQ(ticks.ticks, 2000);
  }
}

TEST(AppExitRowsTest, AccessThreadsAreAskedToEndAndWaitedForAtMostThirtySeconds) {
  struct Row {
    const char* name;
    std::optional<ULONGLONG> accessEnd;
    ULONGLONG closedAt;
  };
  const Row rows[] = {
      // Seen at the 5000 ms poll, then one second more.
      {"end after 4.5 s", 4500, 6000},
      {"never end", std::nullopt, 30000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CTestMessageLoop loop2;
    ExitWnd w;
    TickWnd ticks;
    w.rasConnecting = true;
    w.accessEnd = r.accessEnd;
    w.PostMessage(WM_COMMAND, kCommandAppExit, 0);
    loop2.AdvanceBy(40000);
    EXPECT_TRUE(w.Called("end-access"));
    EXPECT_EQ(w.closedAt, r.closedAt);
    ASSERT_EQ(w.shell.Names(), (std::vector<CString>{L"ShowExitNoticeBox", L"MinimizeExitNoticeBox"}));
    EXPECT_EQ(w.shell.Calls()[0].args,
              CString(L"ただいまメールアクセス中です\r\nサーバーとのセッションを安全に終えるため 30 秒ほどお待ちください．．．"));
    EXPECT_EQ(ticks.ticks, 4000);
  }
}

TEST_F(AppExitTest, EachWorkerIsWaitedForInTurnAtMostTenSecondsAndThenTheSaveRuns) {
  wnd.workerEnd[ExitWorker::NewArrival] = 2000;
  wnd.workerEnd[ExitWorker::SpamUpdate] = std::nullopt;  // never ends
  wnd.workerEnd[ExitWorker::Sound] = 12500;
  wnd.workerEnd[ExitWorker::AnimateIcon] = 12000;  // ended by the time its turn comes
  RequestExit();
  loop.AdvanceBy(30000);
  // 2000 for the first, 10000 for the second, 500 more for the sound.
  EXPECT_EQ(wnd.closedAt, 12500u);
  const std::vector<std::string> tail(std::find(wnd.calls.begin(), wnd.calls.end(), "wait-cursor"), wnd.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"wait-cursor", "forget:1", "close-sound", "stop-animation", "save",
                                            "arrow-cursor", "close-main"}));
}

}  // namespace
