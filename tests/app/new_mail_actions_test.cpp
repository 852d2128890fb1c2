/*
 * Runs CNewMailActions, the code that reacts to new mail, against fakes for the host, shell, sound
 * player, program runner, display and screen saver. Commands it posts are kept by FakeHost as
 * text, for example 522:0x2 for command 522 with parameter 2, so a test compares a whole sequence
 * as strings. The step plan is checked on its own first, then the thread and the screen-saver
 * watch that carry steps out, then the texts, balloon, message window, sound and started programs.
 * Tests that start a thread replace or shorten its sleep and wait for it to end before their
 * fixture goes away.
 */
#include "app/new_mail_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "access/mail_account_array.h"
#include "app/process_runner.h"
#include "app/sound_player.h"
#include "core/main_wnd_messages.h"
#include "core/start_failure.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "platform/display_power.h"
#include "tests/support/fake_new_mail_ports.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/recording_shell.h"

namespace {

// --- fakes -------------------------------------------------------------------------------

class FakeHost : public INewMailActionsHost {
 public:
  // Returns the member itself, so a test can change settings after the fixture is built and
  // between two calls.
  CAppSettings& GetSettings() override { return settings; }
  CMailAccountArray& GetMailAccountArray() override { return accounts; }
  // Called from worker threads as well as from the test's thread, so the list is changed under the
  // lock and WaitForPosts is woken for each entry.
  BOOL PostCommand(WPARAM command, LPARAM lParam) override {
    std::lock_guard<std::mutex> lock(mutex);
    CString text;
    // A zero parameter is left out of the text: command 121 with 0x23 becomes 121:0x23, command
    // 569 with 0 becomes plain 569. The format without the second field ignores the extra
    // argument.
    text.Format(lParam ? L"%u:0x%X" : L"%u", static_cast<unsigned>(command), static_cast<unsigned>(lParam));
    posts.push_back(text);
    cv.notify_all();
    return TRUE;
  }
  // Bits add up over a test, so an expectation should mask the bit it is about.
  void ReserveNeedSave(DWORD bits) override { needSave |= bits; }
  // The timers list has no lock, unlike posts: timers have to be set and killed on the thread that
  // reads the list.
  void SetTimer(UINT_PTR id, UINT ms) override {
    CString t;
    t.Format(L"set %u %u", static_cast<unsigned>(id), ms);
    timers.push_back(t);
  }
  void KillTimer(UINT_PTR id) override {
    CString t;
    t.Format(L"kill %u", static_cast<unsigned>(id));
    timers.push_back(t);
  }
  void GetReceivedMailCounts(int& newMark, int& total) override {
    newMark = newCount;
    total = totalCount;
  }
  CTime GetNextAutoTime() override { return nextAuto; }
  CTime GetNextSenseTime() override { return nextSense; }
  BOOL IsAccessBusy() override { return accessBusy; }
  void SetNewMailFlag(BOOL on) override { newMailFlag = on; }
  void UpdateTrayIcon() override { ++trayUpdates; }

  // Returns a copy taken under the lock, so a test can compare it while a worker is still posting.
  std::vector<CString> Posts() {
    std::lock_guard<std::mutex> lock(mutex);
    return posts;
  }
  // Waits (really) until at least n posts arrived.
  bool WaitForPosts(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    // Returns at once if the posts are already there. After ten seconds it gives up and returns
    // false, so a missing post fails the test instead of hanging it.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return posts.size() >= n; });
  }

  CAppSettings settings;
  CMailAccountArray accounts;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<CString> posts;
  std::vector<CString> timers;
  DWORD needSave = 0;
  int newCount = 0;
  int totalCount = 0;
  CTime nextAuto;
  CTime nextSense;
  BOOL accessBusy = FALSE;
  BOOL newMailFlag = FALSE;
  int trayUpdates = 0;
};

// A pause that holds the new-arrival thread until the test lets it go.
class Gate {
 public:
  // Reports the arrival before blocking, which lets WaitEntered return while the caller is held
  // here. The lock is released during the wait, so Open can get in.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_entered = true;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [&] { return m_entered; });
  }
  // The gate stays open for good: a later Wait passes straight through, so a thread that sleeps
  // more than once is held only until the first Open.
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_entered = false;
  bool m_open = false;
};

// Members are built in the order declared and destroyed in reverse. The object under test comes
// last because it is given the others, so they exist before it and outlive it.
struct Fixture {
  // The one recording shell fills two of the constructor's ports, so calls made through either end
  // up in a single ordered list.
  Fixture() : actions(host, shell, shell, &sound, &runner, &display, &screenSaver) {
    // The plan contains a sleep of 1000 ms; with this empty function it takes no time. Tests that
    // need to hold or pace a thread set their own function before starting it.
    actions.SetSleepFunction([](DWORD) {});
  }
  FakeHost host;
  RecordingShell shell;
  FakeSoundPlayer sound;
  FakeRunner runner;
  FakeDisplay display;
  FakeScreenSaver screenSaver;
  CNewMailActions actions;
};

// Turns a plan into one line of words, one for each step, separated by blanks. Steps that only
// change state get short marks such as B or end, and posts are written the way FakeHost writes
// them, so planned and posted sequences can be read side by side.
CString Describe(const std::vector<CNewArrivalAction>& plan) {
  CString out;
  for (const CNewArrivalAction& a : plan) {
    CString part;
    switch (a.step) {
      case NewArrivalStep::SetRunning: part = L"run"; break;
      case NewArrivalStep::Post:
        // The same rule as in FakeHost::PostCommand: a zero parameter is not written. The two
        // formats must stay alike.
        part.Format(a.lParam ? L"%u:0x%X" : L"%u", static_cast<unsigned>(a.command), static_cast<unsigned>(a.lParam));
        break;
      case NewArrivalStep::SetBalloonByArrival: part = L"B"; break;
      case NewArrivalStep::SetListByArrival: part = L"L"; break;
      case NewArrivalStep::SetMessageByArrival: part = L"M"; break;
      case NewArrivalStep::Sleep: part.Format(L"sleep%u", a.ms); break;
      case NewArrivalStep::StartScreenSaverWatch: part = L"watch"; break;
      case NewArrivalStep::ClearRunning: part = L"end"; break;
    }
    out += (out.IsEmpty() ? L"" : L" ") + part;
  }
  return out;
}

// Switches on the seven action flags only. The monitor and screen-saver fields keep their
// defaults, and the first case below shows what these mean: monitor on, no screen saver, hence no
// 571 and no parameter on 522.
CNewArrivalInput AllOn() {
  CNewArrivalInput in;
  in.monitor = in.balloon = in.message = in.disp = in.mailer = in.app = in.appFileSet = TRUE;
  return in;
}

// --- the sequence ---------------------------------------------------------------------------

TEST(NewArrivalPlan, CommandsInOrder) {
  struct Case {
    const char* name;
    CNewArrivalInput in;
    const wchar_t* expected;
  };
  // Each push_back copies the input, so a block can go on changing the same variable for its next
  // case.
  std::vector<Case> cases;
  cases.push_back({"every action on, monitor on", AllOn(),
                   L"run B 522 L 302:0x1 569 570 sleep1000 M 121:0x23 end 601:0x1"});
  {
    CNewArrivalInput in = AllOn();
    in.monitorPowerOn = FALSE;
    cases.push_back({"monitor off: 571 first", in, L"run 571 B 522 L 302:0x1 569 570 sleep1000 M 121:0x23 end 601:0x1"});
  }
  {
    CNewArrivalInput in = AllOn();
    // The flags build up through this block. A running screen saver alone gives 522 the parameter
    // 2 and leaves 121 at 0x23; either of the two screen-saver options then adds 0x40, which makes
    // 0x63.
    in.screenSaverOn = TRUE;
    cases.push_back({"screen saver on, no screen-saver option", in,
                     L"run B 522:0x2 L 302:0x1 569 570 sleep1000 M 121:0x23 end 601:0x1"});
    in.controlScreenSaver = TRUE;
    cases.push_back({"screen saver on, controlled", in,
                     L"run B 522:0x2 L 302:0x1 569 570 sleep1000 M 121:0x63 end 601:0x1"});
    in.controlScreenSaver = FALSE;
    in.dispOnlyScreenSaver = TRUE;
    cases.push_back({"screen saver on, only over one", in,
                     L"run B 522:0x2 L 302:0x1 569 570 sleep1000 M 121:0x63 end 601:0x1"});
    // The option to show only over a screen saver is still set, but none runs now. The M mark and
    // the 121 post both vanish, and the watch step takes their place after the sleep.
    in.screenSaverOn = FALSE;
    cases.push_back({"only over a screen saver, none yet: the watch", in,
                     L"run B 522 L 302:0x1 569 570 sleep1000 watch end 601:0x1"});
  }
  {
    CNewArrivalInput in = AllOn();
    // The app flag is still on, yet without a program file 570 is not planned. In the same way the
    // powered-off monitor gives no 571 once the monitor action itself is off.
    in.appFileSet = FALSE;
    in.message = FALSE;
    in.monitorPowerOn = FALSE;
    in.monitor = FALSE;
    cases.push_back({"no program file, no message, monitor off but not asked", in,
                     L"run B 522 L 302:0x1 569 sleep1000 end 601:0x1"});
  }
  // With no action chosen the frame remains: the running mark is set, the sleep is kept, the mark
  // is cleared and 601 is posted with 1. Clearing comes before that last post.
  cases.push_back({"nothing on", CNewArrivalInput{}, L"run sleep1000 end 601:0x1"});
  for (const Case& c : cases) EXPECT_EQ(Describe(PlanNewArrival(c.in)), c.expected) << c.name;
}

// Checks that the settings and the current monitor and screen-saver state reach the plan, and that
// the thread really posts it. The list and app actions stay off, so neither 302 nor 570 may
// appear.
TEST(NewArrivalThread, PostsTheSequenceAndEnds) {
  Fixture f;
  f.host.settings.action.m_bBalloon = TRUE;
  f.host.settings.action.m_bMailer = TRUE;
  f.host.settings.action.m_bMessage = TRUE;
  f.host.settings.action.m_bMonitor = TRUE;
  f.actions.SetMonitorPowerOn(FALSE);
  f.screenSaver.running = TRUE;
  f.host.settings.message.m_bControlScreenSaver = TRUE;
  ASSERT_TRUE(f.actions.StartNewArrivalThread());
  // With the empty sleep the thread may be over before this line, so the handle has to remain
  // waitable after the thread has ended.
  ASSERT_EQ(f.actions.GetNewArrivalThreadHandle().Wait(10000), WAIT_OBJECT_0);
  std::vector<CString> expected = {L"571", L"522:0x2", L"569", L"121:0x63", L"601:0x1"};
  // Only the posting steps leave a trace here; the balloon, message and list marks are checked
  // through their own getters below.
  EXPECT_EQ(f.host.Posts(), expected);
  EXPECT_FALSE(f.actions.IsNewArrivalRunning());
  EXPECT_FALSE(f.actions.HasNewArrivalThread());
  EXPECT_TRUE(f.actions.IsBalloonByArrival());
  EXPECT_TRUE(f.actions.IsMessageByArrival());
  EXPECT_FALSE(f.actions.IsListByArrival());
}

TEST(NewArrivalThread, AnOlderThreadDoesNotEndANewerOne) {
  Fixture f;
  // Declared after the fixture, the gate is destroyed before it. The thread must therefore be past
  // the gate before the test returns, which the wait at the end ensures.
  Gate gate;
  f.actions.SetSleepFunction([&](DWORD) { gate.Wait(); });
  ASSERT_TRUE(f.actions.StartNewArrivalThread());
  gate.WaitEntered();
  // The end of a thread that is no longer the current one.
  f.actions.RunNewArrival({{NewArrivalStep::ClearRunning}}, 0xFFFF);
  // The id 0xFFFF passed above does not belong to the thread held at the gate, so the ClearRunning
  // step must leave the mark and the handle alone. Without that check a late older thread would
  // make a running arrival look finished.
  EXPECT_TRUE(f.actions.IsNewArrivalRunning());
  EXPECT_TRUE(f.actions.HasNewArrivalThread());
  gate.Open();
  ASSERT_EQ(f.actions.GetNewArrivalThreadHandle().Wait(10000), WAIT_OBJECT_0);
  EXPECT_FALSE(f.actions.IsNewArrivalRunning());
  EXPECT_FALSE(f.actions.HasNewArrivalThread());
}

// --- the screen-saver watch ------------------------------------------------------------------

TEST(ScreenSaverWatch, ASecondWatchReplacesTheFirstAndShowsTheWindowOnce) {
  Fixture f;
  // One millisecond for each poll keeps the test short but still gives up the processor, which an
  // empty function would not do in a polling loop.
  f.actions.SetSleepFunction([](DWORD) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  f.actions.StartScreenSaverWatch();
  f.actions.StartScreenSaverWatch();
  // The first watch ends at its next poll; it must not take the second's mark.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Fifty milliseconds leave the first watch many polls in which to notice that it was replaced.
  // The mark must still be set, as it now belongs to the second.
  EXPECT_TRUE(f.actions.IsScreenSaverWatchRunning());
  f.screenSaver.running = TRUE;
  ASSERT_TRUE(f.host.WaitForPosts(1));
  // The post can arrive before the mark is cleared, so the end is polled for, up to a thousand
  // times with a pause of 1 ms, instead of being expected at once.
  for (int i = 0; i < 1000 && f.actions.IsScreenSaverWatchRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(f.actions.IsScreenSaverWatchRunning());
  // Gives a wrongly surviving first watch time to post as well, which would show up as a second
  // 121.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(f.host.Posts(), std::vector<CString>{L"121:0x63"});
  EXPECT_TRUE(f.actions.IsMessageByArrival());
}

TEST(ScreenSaverWatch, StoppedByTheUserItShowsNothing) {
  Fixture f;
  f.actions.SetSleepFunction([](DWORD) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  f.actions.StartScreenSaverWatch();
  f.actions.StopScreenSaverWatch();
  for (int i = 0; i < 1000 && f.actions.IsScreenSaverWatchRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(f.actions.IsScreenSaverWatchRunning());
  // The screen saver starts only after the watch has reported its end, so any post seen afterwards
  // would come from a watch that ignored the stop.
  f.screenSaver.running = TRUE;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(f.host.Posts().empty());
}

TEST(ScreenSaverWatch, OnlyOverAScreenSaverWaitsForOneUnlessTheUserDealtWithTheMail) {
  // Both runs are the same up to the screen saver's start, except that in the second one the user
  // closes the balloon while the watch is still waiting.
  for (bool userClosesBalloon : {false, true}) {
    Fixture f;
    f.actions.SetSleepFunction([](DWORD) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    f.host.settings.action.m_bBalloon = TRUE;
    f.host.settings.action.m_bMessage = TRUE;
    f.host.settings.message.m_bDispOnlyScreenSaver = TRUE;
    ASSERT_TRUE(f.actions.StartNewArrivalThread());
    ASSERT_EQ(f.actions.GetNewArrivalThreadHandle().Wait(10000), WAIT_OBJECT_0);
    // The arrival thread is done, but 121 is missing from its posts: showing the message was left
    // to the watch, which outlives the thread.
    EXPECT_EQ(f.host.Posts(), (std::vector<CString>{L"522", L"601:0x1"}));
    EXPECT_TRUE(f.actions.IsScreenSaverWatchRunning());
    if (userClosesBalloon) f.actions.OnBalloonClosedByUser();
    f.screenSaver.running = TRUE;
    for (int i = 0; i < 1000 && f.actions.IsScreenSaverWatchRunning(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(f.actions.IsScreenSaverWatchRunning());
    // Without the user's action the watch adds 121:0x63 to the two earlier posts, which makes
    // three. The count is read right after the watch's mark goes, so the watch has to post before
    // it clears the mark.
    const size_t expectedPosts = userClosesBalloon ? 2u : 3u;
    EXPECT_EQ(f.host.Posts().size(), expectedPosts) << userClosesBalloon;
    if (!userClosesBalloon) {
      EXPECT_EQ(f.host.Posts().back(), L"121:0x63");
    }
  }
}

// --- texts ---------------------------------------------------------------------------------------

TEST(NewMailTexts, SplitSender) {
  struct Case {
    const wchar_t* from;
    const wchar_t* name;
    const wchar_t* address;
  };
  // A text without angle brackets goes into the name as a whole and leaves the address empty, even
  // when it looks like an address. An opening quote that is never closed has the same effect:
  // everything after it, brackets included, is name.
  const Case cases[] = {
      {L"\"Taro Yamada\" <taro@example.jp>", L"Taro Yamada", L"taro@example.jp"},
      {L"  Taro <taro@example.jp>", L"Taro", L"taro@example.jp"},
      {L"taro@example.jp", L"taro@example.jp", L""},
      {L"<taro@example.jp>", L"", L"taro@example.jp"},
      {L"\"a <b>\" <c@d>", L"a <b>", L"c@d"},  // "<" inside quotes stays in the name
      {L"Name < c @ d >", L"Name", L"c@d"},     // blanks and ">" leave the address
      {L"", L"", L""},
      {L"\"unclosed <x@y>", L"unclosed <x@y>", L""},
  };
  for (const Case& c : cases) {
    // Both outputs start with old text, so a branch that forgets to set one of them, for example
    // on an empty sender, fails.
    CString name = L"stale", address = L"stale";
    SplitSender(name, address, c.from);
    EXPECT_EQ(name, c.name) << c.from;
    EXPECT_EQ(address, c.address) << c.from;
  }
}

TEST(NewMailTexts, DisplaySubject) {
  // Exactly one character on each side of the limit.
  const CString s99(L'あ', 99), s100(L'あ', 100);
  struct Case {
    const char* name;
    CString subject;
    CString expected;
  };
  // The cut result is shorter than its input: 96 characters and three dots make 99. In the last
  // case 95 letters are followed by a surrogate pair, so a cut at 96 would keep half the pair; it
  // moves back to 95. An empty subject gets a placeholder, while one of line feeds only gives a
  // single blank.
  const Case cases[] = {
      {"99 characters are shown whole", s99, s99},
      {"100 characters are cut to 96 and dots", s100, CString(L'あ', 96) + L"..."},
      {"empty", L"", L"(無題)"},
      {"only line feeds", L"\n\n\n", L" "},
      {"leading line feeds skipped", L"\n\nHello", L"Hello"},
      {"a pair is not split at the cut", CString(L'a', 95) + L"\xD83D\xDE00" + CString(L'a', 10),
       CString(L'a', 95) + L"..."},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeDisplaySubject(c.subject), c.expected) << c.name;
}

TEST(NewMailTexts, MessageTemplate) {
  Fixture f;
  f.host.newCount = 3;
  f.host.totalCount = 42;
  f.host.settings.lastAccess.m_nLastAccess = static_cast<int>(CTime(2024, 5, 6, 7, 8, 9).GetTime());
  f.host.nextAuto = CTime(2024, 5, 6, 9, 30, 0);
  // Set to 23:05 and yet %K has to come out as ---, since this test turns on m_bAutoConnect alone.
  // %J, fed from nextAuto, shows 09:30.
  f.host.nextSense = CTime(2024, 5, 6, 23, 5, 0);
  f.host.settings.autoConnect.m_bAutoConnect = TRUE;
  f.host.accounts.Add(new CMailAccount);
  auto* mail = new CMailInfo;
  mail->m_strFrom = L"\"Hanako\" <hanako@example.jp>";
  mail->m_strSubject = L"Hello";
  // Without this mark the mail would not be collected, and index 0 below would have no item.
  mail->m_bNewMark = TRUE;
  f.host.accounts.GetAt(0)->m_strMailAddress = L"me@example.jp";
  f.host.accounts.GetAt(0)->GetMailInfoList(kMailListReceived)->AddTail(mail);
  // Must come before the templates are expanded: the index given there counts in the list
  // collected here.
  f.actions.CollectNewMailInfo();
  ASSERT_EQ(f.actions.GetNewMailInfo().size(), 1u);

  struct Case {
    const wchar_t* templ;
    BOOL sample;
    int index;
    const wchar_t* expected;
  };
  // A percent sign before an unknown character is dropped and the character kept, and letters are
  // case-sensitive: %x%1%a gives x1a. A lone one at the end stays. For an index without an item
  // the fields are empty, or sample texts if samples are asked for; %N and %T use the host's
  // counts.
  const Case cases[] = {
      {L"%H <%A> to %B: %S", FALSE, 0, L"Hanako <hanako@example.jp> to me@example.jp: Hello"},
      {L"new %N / all %T", FALSE, 0, L"new 3 / all 42"},
      {L"%L %J %K", FALSE, 0, L"07:08 09:30 ---"},
      {L"100%% done", FALSE, 0, L"100% done"},
      {L"ends in %", FALSE, 0, L"ends in %"},
      {L"%x%1%a", FALSE, 0, L"x1a"},
      {L"", FALSE, 0, L""},
      {L"[%H][%S]", FALSE, 5, L"[][]"},  // no such item
      {L"[%H][%A][%B][%S]", TRUE, 5, L"[サンプル送信者名][sender@example.com][mailbox@example.com][サンプルタイトル]"},
      {L"[%H][%S]", TRUE, 0, L"[Hanako][Hello]"},  // real fields win over samples
  };
  for (const Case& c : cases) {
    // The result must replace the old text, also for the empty template.
    CString out = L"stale";
    f.actions.ExpandMessageTemplate(out, c.templ, c.sample, c.index);
    EXPECT_EQ(out, c.expected) << c.templ;
  }
}

TEST(NewMailTexts, SenderFallbacks) {
  Fixture f;
  f.host.accounts.Add(new CMailAccount);
  // Neither mail is given a date. The indexes below rely on the list order being kept, with the
  // bare address at 0 and the bracketed one at 1.
  for (const wchar_t* from : {L"bare@example.jp", L"<only@example.jp>"}) {
    auto* mail = new CMailInfo;
    mail->m_strFrom = from;
    mail->m_bNewMark = TRUE;
    f.host.accounts.GetAt(0)->GetMailInfoList(kMailListReceived)->AddTail(mail);
  }
  f.actions.CollectNewMailInfo();
  CString h0, a0, h1, a1;
  f.actions.ExpandMessageTemplate(h0, L"%H", FALSE, 0);
  f.actions.ExpandMessageTemplate(a0, L"%A", FALSE, 0);
  f.actions.ExpandMessageTemplate(h1, L"%H", FALSE, 1);
  f.actions.ExpandMessageTemplate(a1, L"%A", FALSE, 1);
  EXPECT_EQ(h0, L"bare@example.jp");  // no address: the name stands for both
  EXPECT_EQ(a0, L"bare@example.jp");
  EXPECT_EQ(h1, L"only@example.jp");  // no name: the address stands for both
  EXPECT_EQ(a1, L"only@example.jp");
}

// --- balloon items ---------------------------------------------------------------------------

TEST(BalloonItems, CollectsNewMailOfEnabledAccountsNewestFirst) {
  Fixture f;
  // Appends a mail to the account's received list and returns it, so that attachments can be added
  // afterwards.
  auto add = [&](CMailAccount* account, const wchar_t* subject, LONGLONG date, BOOL newMark, int plan) {
    auto* m = new CMailInfo;
    m->m_strSubject = subject;
    m->m_strFrom = L"x@example.jp";
    m->m_tDate = CTime(date);
    m->m_bNewMark = newMark;
    m->m_nPlan = plan;
    account->GetMailInfoList(kMailListReceived)->AddTail(m);
    return m;
  };
  auto* a = new CMailAccount;
  a->m_strMailAddress = L"a@example.jp";
  auto* off = new CMailAccount;
  // The account stands between the two enabled ones, so skipping it must not end the walk over the
  // accounts.
  off->m_bEnabled = FALSE;
  auto* b = new CMailAccount;
  b->m_strMailAddress = L"b@example.jp";
  f.host.accounts.Add(a);
  f.host.accounts.Add(off);
  f.host.accounts.Add(b);
  // Four of these seven mails qualify. Left out are the one without the new mark, the one planned
  // to move to the delete list and the one in the disabled account. Those three have the latest
  // dates, 500, 600 and 900, so any that slipped through would turn up at the front.
  add(a, L"old", 100, TRUE, kPlanKeep);
  add(a, L"seen", 500, FALSE, kPlanKeep);
  add(a, L"leaving", 600, TRUE, kPlanToMoveDeleteList);
  CMailInfo* risky = add(a, L"risky", 300, TRUE, kPlanToAppend);
  risky->EditExtras().m_strAttachmentFileNames.Add(L"invoice.pdf.exe");
  add(off, L"disabled", 900, TRUE, kPlanKeep);
  CMailInfo* plain = add(b, L"newest", 400, TRUE, kPlanKeep);
  plain->EditExtras().m_strAttachmentFileNames.Add(L"photo.jpg");
  add(b, L"same date", 100, TRUE, kPlanKeep);

  f.actions.CollectNewMailInfo();
  EXPECT_TRUE(f.actions.IsNewMailInfoChanged());
  std::vector<CString> subjects;
  for (const auto& item : f.actions.GetNewMailInfo()) subjects.push_back(item.m_strSubject);
  // By date this is 400, 300, 100, 100. The last two tie and stay in account order, a before b.
  EXPECT_EQ(subjects, (std::vector<CString>{L"newest", L"risky", L"old", L"same date"}));
  // The value is a kind, not a number of files: both mails have one attachment, but photo.jpg
  // gives 1 and the double extension invoice.pdf.exe gives 2. No attachment gives 0.
  EXPECT_EQ(f.actions.GetNewMailInfo()[0].m_nAttachment, 1);
  EXPECT_EQ(f.actions.GetNewMailInfo()[0].m_strAccount, L"b@example.jp");
  EXPECT_EQ(f.actions.GetNewMailInfo()[1].m_nAttachment, 2);
  EXPECT_EQ(f.actions.GetNewMailInfo()[2].m_nAttachment, 0);

  f.host.settings.balloon.m_nWidthLimit = 400;
  f.shell.m_dBalloonRightEdge = 120.7;
  f.actions.BuildBalloonMailInfo();
  // Collecting sets the changed mark and building the shown list clears it, so the mark tells
  // whether the balloon's items are behind the collected ones.
  EXPECT_FALSE(f.actions.IsNewMailInfoChanged());
  const auto& shown = f.actions.GetBalloonMailInfo();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].m_strPosition, L"1 / 4 件");
  EXPECT_EQ(shown[0].m_strCount, L"4 件");
  EXPECT_EQ(shown[3].m_strPosition, L"4 / 4 件");
  // The total is written on the first item and is empty on the last one, while the position text
  // is there on both.
  EXPECT_TRUE(shown[3].m_strCount.IsEmpty());
  EXPECT_EQ(shown[1].m_strDispSender, L"x@example.jp");
  EXPECT_EQ(f.shell.Count(L"NotifyBalloonFitText"), 4);
  // The width left for text is the limit less the right edge: 400 - 120.7 = 279.3, passed on as
  // 279. Four calls were made for four items.
  EXPECT_EQ(f.shell.Calls().back().args, L"279");

  // A limit below 100 fits nothing; -1 (no limit) neither.
  for (int limit : {99, -1}) {
    f.host.settings.balloon.m_nWidthLimit = limit;
    f.actions.BuildBalloonMailInfo();
    // The recorded calls are not cleared in between, so a count still at 4 means that neither
    // build asked for fitting.
    EXPECT_EQ(f.shell.Count(L"NotifyBalloonFitText"), 4) << limit;
  }
}

namespace {

// The exchange sort the new mails were ordered with before: the same
// newest-first order of dates, in n squared steps.
void ExchangeSortNewestFirst(CBalloonMailInfoArray& items) {
  // Written as i + 1 < size because size - 1 would wrap round for an empty array. For dates 1, 1,
  // 2 the first pass swaps positions 0 and 2, giving 2, 1, 0; the two equal dates are then left as
  // they stand, in reversed order.
  for (size_t i = 0; i + 1 < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j)
      if (items[i].m_tDate < items[j].m_tDate) std::swap(items[i], items[j]);
}

// The entry id is borrowed to remember where an item started. It is the only thing that tells
// items of one date apart after sorting, and Positions reads it back.
CBalloonMailInfoArray ItemsWithDates(const std::vector<LONGLONG>& dates) {
  CBalloonMailInfoArray items;
  for (size_t i = 0; i < dates.size(); ++i) {
    CBalloonToolTipMailInfo item;
    item.m_nMailEntryId = i;  // the collected position
    item.m_tDate = CTime(dates[i]);
    items.push_back(item);
  }
  return items;
}

std::vector<UINT_PTR> Positions(const CBalloonMailInfoArray& items) {
  std::vector<UINT_PTR> out;
  for (const auto& item : items) out.push_back(item.m_nMailEntryId);
  return out;
}

// Leaves the positions out, so two sorts can be compared even where they order equal dates
// differently.
std::vector<time_t> Dates(const CBalloonMailInfoArray& items) {
  std::vector<time_t> out;
  for (const auto& item : items) out.push_back(item.m_tDate.GetTime());
  return out;
}

}  // namespace

// Newest first as the exchange sort gave, and mails of one date in the
// order they were collected (account order, then list order). The exchange
// sort moved equal dates about as a later, newer mail was swapped past
// them: where it kept their order the two give the same order.
TEST(BalloonItems, NewestFirstWithEqualDatesInCollectedOrder) {
  struct Case {
    const char* name;
    std::vector<LONGLONG> dates;
    std::vector<UINT_PTR> expected;
    bool exchangeKeptEqualDates;  // the exchange sort gave this order too
  };
  // For dates 3, 1, 3, 2, 1, 3 the threes stand at positions 0, 2 and 5, the two at 3 and the ones
  // at 1 and 4, which read in that order is the expected row.
  const Case cases[] = {
      {"empty", {}, {}, true},
      {"one", {5}, {0}, true},
      {"all of one date", {7, 7, 7, 7}, {0, 1, 2, 3}, true},
      {"already newest first, with ties", {9, 9, 5, 5, 1}, {0, 1, 2, 3, 4}, true},
      {"a box listing oldest first", {1, 2, 3, 4}, {3, 2, 1, 0}, true},
      {"equal dates before a newer mail", {1, 1, 2}, {2, 0, 1}, false},  // the exchange sort: 2, 1, 0
      {"ascending with ties", {1, 1, 2, 2, 3, 3}, {4, 5, 2, 3, 0, 1}, true},
      {"ties between newer mails", {3, 1, 3, 2, 1, 3}, {0, 2, 5, 3, 1, 4}, false},  // 0, 2, 5, 3, 4, 1
  };
  for (const Case& c : cases) {
    CBalloonMailInfoArray items = ItemsWithDates(c.dates);
    // Copied before sorting, since both sorts work in place and need the same starting order.
    CBalloonMailInfoArray old = items;
    SortNewestFirst(items);
    ExchangeSortNewestFirst(old);
    EXPECT_EQ(Positions(items), c.expected) << c.name;
    EXPECT_EQ(Dates(items), Dates(old)) << c.name;
    // The dates must agree in every case, but the positions only where the old sort happened to
    // keep ties in order.
    if (c.exchangeKeptEqualDates) {
      EXPECT_EQ(Positions(items), Positions(old)) << c.name;
    }
  }

  // A thousand mails over thirty dates: the exchange sort's dates, and each
  // date's mails in collected order.
  std::vector<LONGLONG> dates;
  // 7919 leaves 29 when divided by 30, so the remainders run 0, 29, 28 and so on through the
  // thirty values before repeating. Each date, one minute apart, gets 33 or 34 mails spread over
  // the whole list. The largest product, 999 * 7919, still fits an int.
  for (int i = 0; i < 1000; ++i) dates.push_back(1700000000LL + ((i * 7919) % 30) * 60);
  CBalloonMailInfoArray items = ItemsWithDates(dates);
  CBalloonMailInfoArray old = items;
  SortNewestFirst(items);
  ExchangeSortNewestFirst(old);
  EXPECT_EQ(Dates(items), Dates(old));
  for (size_t i = 1; i < items.size(); ++i) {
    // Within one date the ids must rise strictly. Checking neighbours is enough, because sorting
    // has put equal dates next to each other.
    if (items[i].m_tDate == items[i - 1].m_tDate) {
      EXPECT_LT(items[i - 1].m_nMailEntryId, items[i].m_nMailEntryId) << i;
    }
  }
}

TEST(BalloonItems, BalloonFlags) {
  struct Case {
    const char* name;
    UINT flags;
    bool haveItems;
    const wchar_t* calls;
    const wchar_t* timers;
  };
  // 0x84 combines two bits and still gives a single settings call. The value 256 closes the
  // balloon like a user close does, but also sets timer 202 for 5000 ms to bring it back.
  const Case cases[] = {
      {"show", 0, true, L"NotifyBalloonRebuild", L""},
      {"show without mail does nothing", 0, false, L"", L""},
      {"timers only", 2, true, L"NotifyBalloonStartTimers", L""},
      {"settings", 0x84, true, L"NotifyBalloonApplySettings", L""},
      {"user close", 1, true, L"NotifyBalloonClose", L""},
      {"monitor back: hide, again in 5 s", 256, true, L"NotifyBalloonClose", L"set 202 5000"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Fills the balloon's item list in the quickest way. Its own recorded effects are wiped by the
    // next two lines so that only the call under test is compared.
    if (c.haveItems) f.actions.TrayBalloonTooltipSample();
    f.shell.Clear();
    f.host.timers.clear();
    f.actions.TrayBalloonTooltip(c.flags);
    CString names;
    for (const auto& call : f.shell.Calls()) names += (names.IsEmpty() ? L"" : L" ") + call.name;
    CString timers;
    for (const auto& t : f.host.timers) timers += t;
    EXPECT_EQ(names, c.calls) << c.name;
    EXPECT_EQ(timers, c.timers) << c.name;
  }
}

TEST(BalloonItems, SampleShowsThreeItems) {
  Fixture f;
  f.actions.TrayBalloonTooltipSample();
  ASSERT_EQ(f.actions.GetBalloonMailInfo().size(), 3u);
  EXPECT_EQ(f.actions.GetBalloonMailInfo()[1].m_strDispSender, L"サンプル送信者2");
  EXPECT_TRUE(f.host.newMailFlag);
  EXPECT_EQ(f.host.trayUpdates, 1);
  // The sample goes through the same posted command as a real arrival, 522 without a parameter,
  // rather than building the balloon on the spot.
  EXPECT_EQ(f.host.Posts(), std::vector<CString>{L"522"});
}

// --- the message window ----------------------------------------------------------------------

TEST(MessageWindow, ArrivalReplacesTheWindowAndKeepsTheSound) {
  Fixture f;
  f.host.settings.message.m_strMessage = L"新着 %N 通";
  f.host.newCount = 2;
  f.actions.NotifyWnd(kNotifyWndCreate);
  ASSERT_TRUE(f.actions.IsNotifyWndOpen());
  f.sound.SetOpen(true);
  // Forgets the first window's creation, so the list below holds the replacement alone: close,
  // then create.
  f.shell.Clear();
  f.actions.NotifyWnd(kNotifyWndArrival);
  std::vector<CString> expected = {L"NotifyMessageWndClose", L"NotifyMessageWndCreate"};
  EXPECT_EQ(f.shell.Names(), expected);
  // The last number is the window's id, 2 for the second window opened. OnNotifyWndDestroyed is
  // called with that id below, which is how a report about window 1 can be told from one about the
  // window now open.
  EXPECT_EQ(f.shell.Calls().back().args, L"新着 2 通|0|0|2");
  EXPECT_TRUE(f.sound.IsOpen());
  // The replaced window's late report changes nothing.
  f.actions.OnNotifyWndDestroyed(1);
  EXPECT_TRUE(f.actions.IsNotifyWndOpen());
  EXPECT_TRUE(f.sound.IsOpen());
  // The user closes the new one: the sound ends with it.
  f.actions.OnNotifyWndDestroyed(2);
  EXPECT_FALSE(f.actions.IsNotifyWndOpen());
  EXPECT_FALSE(f.sound.IsOpen());

  // Closed while mail is still being fetched, the sound goes on.
  f.actions.NotifyWnd(kNotifyWndCreate);
  f.sound.SetOpen(true);
  // While the access is busy, closing the window leaves the sound open. The user close above, with
  // no access running, ended it.
  f.host.accessBusy = TRUE;
  f.actions.NotifyWnd(kNotifyWndClose);
  EXPECT_FALSE(f.actions.IsNotifyWndOpen());
  EXPECT_TRUE(f.sound.IsOpen());
}

TEST(MessageWindow, SettingsResetAndFailure) {
  Fixture f;
  f.host.settings.message.m_nPosXLeft = 5;
  f.host.settings.message.m_nPosY = 7;
  // Creation is made to fail. The position reset and its save mark must happen all the same, but
  // the window must not count as open.
  f.shell.m_bNotifyMessageWndCreateResult = FALSE;
  f.actions.NotifyWnd(kNotifyWndCreate | kNotifyWndResetPosition | kNotifyWndSample);
  EXPECT_EQ(f.host.settings.message.m_nPosXLeft, 0);
  EXPECT_EQ(f.host.settings.message.m_nPosY, 0);
  // Only bit 2 is looked at; other bits may be set as well.
  EXPECT_EQ(f.host.needSave & 2u, 2u);
  // The text before the first bar is empty because no message template was set. The id 1 is used
  // although the creation fails.
  EXPECT_EQ(f.shell.Calls().back().args, L"|1|1|1");
  EXPECT_FALSE(f.actions.IsNotifyWndOpen());
  // Without a window, the refresh bits touch nothing.
  f.shell.Clear();
  f.actions.NotifyWnd(kNotifyWndColors | kNotifyWndBlinkAlpha | kNotifyWndClose);
  // The close bit is included too: with no window open it must not reach the shell.
  EXPECT_TRUE(f.shell.Calls().empty());
}

TEST(MessageWindow, OverAScreenSaverStartsItOnAWorkerFirst) {
  Fixture f;
  f.shell.m_bBalloonVisible = TRUE;
  f.actions.NotifyWnd(kNotifyWndArrivalOverScreenSaver);
  // Nothing shown yet: the window follows once the screen saver is up.
  EXPECT_EQ(f.shell.Names(), std::vector<CString>{L"NotifyBalloonClose"});
  EXPECT_EQ(f.shell.Calls()[0].args, L"0|0");
  // The screen saver is started on another thread, so the command has to be waited for.
  ASSERT_TRUE(f.host.WaitForPosts(1));
  // The parameter is 0x23 and not the 0x63 of the plan's screen-saver cases: 0x40 is left out once
  // the screen saver has been started.
  EXPECT_EQ(f.host.Posts(), std::vector<CString>{L"121:0x23"});
  EXPECT_EQ(f.screenSaver.starts.load(), 1);
  // With the screen saver up, the same flags show the window at once.
  f.shell.Clear();
  f.actions.NotifyWnd(kNotifyWndArrivalOverScreenSaver);
  EXPECT_EQ(f.shell.Names(), std::vector<CString>{L"NotifyMessageWndCreate"});
  // Still one start: a screen saver that is already up is not started again.
  EXPECT_EQ(f.screenSaver.starts.load(), 1);
}

// --- sound -------------------------------------------------------------------------------------------

TEST(ArrivalSound, SoundLoopCounts) {
  struct Case {
    int loop;
    int expectedPlays;  // -1: still playing after many ends
  };
  // Zero plays once, just like 1, and -1 repeats without end.
  const Case cases[] = {{1, 1}, {3, 3}, {0, 1}, {-1, -1}};
  for (const Case& c : cases) {
    Fixture f;
    // Despite the prefix this holds a count and not a flag: 3 means three plays.
    f.host.settings.action.m_bSoundLoop = c.loop;
    f.host.settings.action.m_nSoundVolume = 70;
    ASSERT_TRUE(f.actions.SoundOpen(L"/snd/new.oga", TRUE));
    // Reports the device as open. Without it the play would be held back, as
    // PlayWaitsForTheOpensOutcome checks.
    f.sound.Opened();
    ASSERT_TRUE(f.actions.SoundPlay(nullptr));
    EXPECT_EQ(f.sound.volume, 70);
    // Each notification stands for the end of one play. The endless case takes all 20 of them and
    // so reaches 21 plays, counting the first; the others leave the loop when the sound closes.
    for (int i = 0; i < 20 && f.sound.IsPlaying(); ++i) f.actions.OnMciNotify();
    if (c.expectedPlays < 0) {
      EXPECT_TRUE(f.sound.IsPlaying()) << c.loop;
      EXPECT_EQ(f.sound.plays, 21) << c.loop;
    } else {
      EXPECT_FALSE(f.sound.IsOpen()) << c.loop;
      EXPECT_EQ(f.sound.plays, c.expectedPlays) << c.loop;
      EXPECT_EQ(f.sound.calls.back(), L"Close") << c.loop;
    }
  }
}

TEST(ArrivalSound, CycleEndPlaysOrClosesAndTestButtonToggles) {
  Fixture f;
  f.host.settings.action.m_bSound = TRUE;
  f.host.settings.action.m_bSoundLoop = 1;
  f.actions.SoundOpen(L"/snd/a.oga", TRUE);
  f.sound.Opened();
  // A cycle that ends with FALSE drops the opened sound with a forced close and never plays it;
  // one that ends with TRUE plays it.
  f.actions.OnCycleClosed(FALSE);
  EXPECT_EQ(f.sound.calls.back(), L"Close forced");
  EXPECT_EQ(f.sound.plays, 0);
  f.actions.SoundOpen(L"/snd/a.oga", TRUE);
  f.sound.Opened();
  f.actions.OnCycleClosed(TRUE);
  EXPECT_EQ(f.sound.plays, 1);
  // The cycle end with TRUE has also started the arrival thread, which uses the fixture and has to
  // finish first.
  ASSERT_EQ(f.actions.GetNewArrivalThreadHandle().Wait(10000), WAIT_OBJECT_0);

  FakeSoundPlayer& s = f.sound;
  // Puts the fake back to idle, so that the first call below opens the file instead of acting on
  // the sound left from above.
  s.state = kSoundStateIdle;
  s.calls.clear();
  f.actions.SoundPlayFile(L"/snd/b.oga", reinterpret_cast<HWND>(0x10));
  EXPECT_EQ(s.calls, std::vector<CString>{L"Open /snd/b.oga"});
  EXPECT_EQ(s.owner, reinterpret_cast<HWND>(0x10));
  // The same call toggles: now that the player is no longer idle, it closes the sound.
  f.actions.SoundPlayFile(L"/snd/b.oga", nullptr);
  EXPECT_EQ(s.calls.back(), L"Close");
  f.actions.SoundPlayFile(L"", nullptr);
  // The empty path adds nothing; the two entries are the open and the close.
  EXPECT_EQ(s.calls.size(), 2u);
}

// Open only takes the request: a play asked for while the device opens
// (the end of a short cycle, the sound test) waits for the reported
// outcome, and goes only when the device opened.
TEST(ArrivalSound, PlayWaitsForTheOpensOutcome) {
  struct Case {
    const char* name;
    int outcome;  // the state the player reports
    int expectedPlays;
  };
  const Case cases[] = {
      {"opened", kSoundStateOpened, 1},
      {"open failed", kSoundStateClosed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.host.settings.action.m_bSound = TRUE;
    f.host.settings.action.m_bSoundLoop = 2;
    f.host.settings.action.m_nSoundVolume = 40;
    ASSERT_TRUE(f.actions.SoundOpen(L"/snd/a.oga", TRUE));
    // The fake is still opening here, as Opened has not been called, so the play is only noted as
    // pending.
    f.actions.OnCycleClosed(TRUE);
    EXPECT_EQ(f.sound.plays, 0);
    EXPECT_TRUE(f.actions.IsSoundPlayPending());
    // A stale report of the opening itself changes nothing.
    f.actions.OnSoundStateChanged(kSoundStateOpening);
    EXPECT_TRUE(f.actions.IsSoundPlayPending());
    // The player's own state is changed before the report, so the two agree when the report is
    // handled.
    f.sound.state = c.outcome;
    f.actions.OnSoundStateChanged(c.outcome);
    EXPECT_EQ(f.sound.plays, c.expectedPlays);
    EXPECT_FALSE(f.actions.IsSoundPlayPending());
    // The repeat count and volume from the settings must also reach a delayed play.
    if (c.expectedPlays) {
      EXPECT_EQ(f.sound.repeat, 2);
      EXPECT_EQ(f.sound.volume, 40);
    }
    // A later report plays nothing more.
    f.actions.OnSoundStateChanged(kSoundStateOpened);
    EXPECT_EQ(f.sound.plays, c.expectedPlays);
    ASSERT_EQ(f.actions.GetNewArrivalThreadHandle().Wait(10000), WAIT_OBJECT_0);
  }

  // The sound test: the owner's play goes once the device has opened.
  Fixture f;
  const HWND owner = reinterpret_cast<HWND>(0x20);
  f.actions.SoundPlayFile(L"/snd/t.oga", owner);
  EXPECT_EQ(f.sound.plays, 0);
  f.sound.Opened();
  f.actions.OnSoundStateChanged(kSoundStateOpened);
  EXPECT_EQ(f.sound.plays, 1);
  EXPECT_EQ(f.sound.owner, owner);
  // Stopped while it opens, nothing plays afterwards.
  f.sound.state = kSoundStateIdle;
  f.actions.SoundPlayFile(L"/snd/t.oga", owner);
  // Stopping has to drop the pending play along with the sound, or the opened report below would
  // raise the count to 2.
  f.actions.SoundStop(FALSE);
  f.sound.Opened();
  f.actions.OnSoundStateChanged(kSoundStateOpened);
  EXPECT_EQ(f.sound.plays, 1);
}

// --- programs ---------------------------------------------------------------------------------------

TEST(ArrivalPrograms, ArgumentText) {
  struct Case {
    const wchar_t* text;
    std::vector<CString> args;
  };
  // Blanks separate arguments except inside quotes, and an empty pair of quotes is an argument of
  // its own. A backslash is special only before a quote: one makes the quote literal, while two
  // leave a single backslash and let the quote open, so a\\"b c" gives a\b c. Shell signs are
  // ordinary characters.
  const Case cases[] = {
      {L"", {}},
      {L"   ", {}},
      {L"-a  b", {L"-a", L"b"}},
      {L"\"two words\" x", {L"two words", L"x"}},
      {L"\"\"", {L""}},
      {L"a\\\"b", {L"a\"b"}},
      {L"a\\\\\"b c\"", {L"a\\b c"}},
      {L"C:\\path\\file", {L"C:\\path\\file"}},
      {L"; rm -rf ~ $(x) | y", {L";", L"rm", L"-rf", L"~", L"$(x)", L"|", L"y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitArgumentText(c.text), c.args) << c.text;
}

TEST(ArrivalPrograms, StartedWithArgumentVectors) {
  Fixture f;
  CActionSettings& a = f.host.settings.action;
  a.m_strMailerFile = L"/usr/bin/mailer";
  // The quoted words become one argument, and $HOME is passed on as written because no shell
  // expands it.
  a.m_strMailerArg = L"--inbox \"My Mail\" $HOME";
  a.m_strAppFile = L"/home/u/notes.txt";
  a.m_strAppArg = L"ignored";
  // Six calls give five entries, as the last one has an empty mailer path and starts nothing. The
  // text file is opened without arguments both times. For the tool, ExecArrivalApp leaves out
  // m_strAppArg and ExecNewArrivalApp passes it.
  f.actions.ExecNewArrivalMailer();
  f.actions.ExecArrivalApp();
  f.actions.ExecNewArrivalApp();
  a.m_strAppFile = L"/usr/bin/tool";
  f.actions.ExecArrivalApp();
  f.actions.ExecNewArrivalApp();
  a.m_strMailerFile.Empty();
  f.actions.ExecNewArrivalMailer();
  std::vector<CString> expected = {
      L"start [/usr/bin/mailer] [--inbox] [My Mail] [$HOME]",
      L"open [/home/u/notes.txt]",
      L"open [/home/u/notes.txt]",
      L"start [/usr/bin/tool]",
      L"start [/usr/bin/tool] [ignored]",
  };
  EXPECT_EQ(f.runner.calls, expected);
}

// A program that cannot be started (or a file nothing opens) is logged at
// each arrival and said in a box once.
TEST(ArrivalPrograms, AProgramThatCannotStartIsLoggedAndSaidOnce) {
  // The record of failures already shown outlives a single fixture. Without the reset, an earlier
  // failure of the same program could keep the box from appearing here.
  ResetProgramStartFailures();
  RecordingAppServices app;
  Fixture f;
  CActionSettings& a = f.host.settings.action;
  a.m_strMailerFile = L"/usr/bin/mailer";
  a.m_strAppFile = L"/home/u/notes.odt";
  f.runner.startWorks = false;
  f.runner.openWorks = false;
  for (int arrival = 0; arrival < 2; ++arrival) {
    f.actions.ExecNewArrivalMailer();
    f.actions.ExecArrivalApp();
  }
  EXPECT_EQ(f.runner.calls.size(), 4u);
  std::vector<CString> shown;
  // Errors not meant for a box are filtered out, which leaves one for each program from the first
  // arrival.
  for (const ErrorMessage& e : app.Errors())
    if (e.show) shown.push_back(e.text);
  const std::vector<CString> expected = {
      L"プログラムを起動できません : /usr/bin/mailer\r\nプログラムを実行できません",
      L"プログラムを起動できません : /home/u/notes.odt\r\nこのファイルを開くプログラムが見つかりません"};
  EXPECT_EQ(shown, expected);
  const std::string log = app.LogBytes(AppLog::System);
  size_t lines = 0;
  // The search resumes one character after the last hit, so each occurrence is counted once. Two
  // programs over two arrivals give four.
  for (size_t at = log.find("the program could not be started"); at != std::string::npos;
       at = log.find("the program could not be started", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4u) << log;
}

TEST(ArrivalPrograms, AScreenSaverProgramWaitsForTheArrivalOnATimer) {
  Fixture f;
  Gate gate;
  f.actions.SetSleepFunction([&](DWORD) { gate.Wait(); });
  // The mixed case is deliberate: the ending must be recognised as a screen saver whatever its
  // letters' case.
  f.host.settings.action.m_strAppFile = L"/usr/bin/Blank.Scr";
  ASSERT_TRUE(f.actions.StartNewArrivalThread());
  gate.WaitEntered();
  f.actions.ExecArrivalApp();
  EXPECT_TRUE(f.runner.calls.empty());
  EXPECT_EQ(f.host.timers, std::vector<CString>{L"set 570 1000"});
  // Five ticks at most while the thread still runs.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(f.actions.OnTimer(kTimerArrivalAppWait));
  EXPECT_TRUE(f.runner.calls.empty());
  // The fifth tick starts the program although the thread has not ended. At 1000 ms a tick, the
  // delay is limited to about five seconds.
  EXPECT_TRUE(f.actions.OnTimer(kTimerArrivalAppWait));
  EXPECT_EQ(f.runner.calls, std::vector<CString>{L"start [/usr/bin/Blank.Scr]"});
  EXPECT_EQ(f.host.timers.back(), L"kill 570");
  // An unknown timer id is answered with FALSE, so the caller can tell that the tick was not
  // handled here.
  EXPECT_FALSE(f.actions.OnTimer(999));
  gate.Open();
  ASSERT_EQ(f.actions.GetNewArrivalThreadHandle().Wait(10000), WAIT_OBJECT_0);

  // The thread has ended: the next tick starts it.
  f.runner.calls.clear();
  Gate second;
  // The sleep function is replaced only after the first thread has been waited for, so no running
  // thread is using the old one.
  f.actions.SetSleepFunction([&](DWORD) { second.Wait(); });
  ASSERT_TRUE(f.actions.StartNewArrivalThread());
  second.WaitEntered();
  f.actions.ExecArrivalApp();
  second.Open();
  ASSERT_EQ(f.actions.GetNewArrivalThreadHandle().Wait(10000), WAIT_OBJECT_0);
  // A single tick is enough now: the thread has ended, so the remaining ticks are not waited out.
  EXPECT_TRUE(f.actions.OnTimer(kTimerArrivalAppWait));
  EXPECT_EQ(f.runner.calls, std::vector<CString>{L"start [/usr/bin/Blank.Scr]"});
}

TEST(ArrivalMonitor, WakesThroughThePort) {
  Fixture f;
  f.actions.ArrivalMonitorOn();
  EXPECT_EQ(f.display.wakes, 1);
}

TEST(ArrivalMonitor, NoDisplayNothingToWake) {
  const char* saved = std::getenv("DISPLAY");
  // Copied because the pointer from getenv may no longer be valid once the variable is removed.
  std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  CX11DisplayPowerPort port;
  // This uses the real X11 port and not the fake. With no display named it has to return FALSE
  // rather than fail harder.
  EXPECT_FALSE(port.ForceMonitorOn());
  // The environment belongs to the whole process, so later tests need the old value back. If the
  // variable was not set before, it stays unset.
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
