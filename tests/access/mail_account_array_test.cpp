// The account array: the access cycle's start, reports, retries, lock and
// close with stand-in threads whose end the test decides, whole cycles
// with real access threads against dovecot and scripted peers, and the
// counts, clean-ups and questions over all accounts.
#include "access/mail_account_array.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "access/pop3_dialogue.h"
#include "mailmodel/mail_info.h"
#include "platform/sync.h"
#include "tests/access/pop3_cycle_harness.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/fake_pop3_peer.h"

namespace {

using namespace std::chrono_literals;

// --- stand-in threads ------------------------------------------------------------------

// What the stand-in thread of one account does at each start: the problem
// bits it ends with, in order (0 when the list runs out), and whether it
// waits for the test's release before it ends.
struct ThreadPlan {
  // Indexed by start number: with one entry the first start ends with those bits and a retry ends
  // with 0, which is how the retry tests get a failure followed by a success.
  std::vector<UINT> problems;
  bool holdUntilReleased = false;
  // In MFC's argument order this means not signalled at first and manual reset, so a single
  // SetEvent stays in force for a later start of the same account.
  CEvent release{FALSE, TRUE};
  // Written on the access thread and polled by the test's wait conditions, hence atomic like the
  // two fields below.
  std::atomic<int> starts{0};
  std::atomic<int> delays{0};  // the start delay of the last start
  std::atomic<bool> waitedForDialUp{false};
  // Time between clearing the running flag and posting the report, as the
  // real thread spends it on its last clean-ups.
  DWORD postDelayMs = 0;
};

// Ends as the real access thread does: the result on the account, the
// running flag cleared, then the report (595 while a retry is left after a
// network failure).
class StandInThread : public CWinThread {
 public:
  // Keeps references, so the account and its plan have to outlive the thread's last use of them,
  // which is just before the report is posted.
  StandInThread(CMailAccount& account, ThreadPlan& plan) : m_account(account), m_plan(plan) {}

  // Does the whole job here and returns FALSE, so MFC skips the message loop and goes straight on
  // to ExitInstance, as for a thread whose work is finished.
  BOOL InitInstance() override {
    // The value before the increment, so the first start is 0 and selects problems[0].
    const int n = m_plan.starts++;
    m_plan.delays = m_account.m_nStartDelay;
    if (m_account.m_bWaitForDialup) {
      // Set before the suspend, so a test that sees it may release the thread a moment before it
      // really sleeps. The release has to cope with that order.
      m_plan.waitedForDialUp = true;
      SuspendThread();
      // Runs only once something has resumed the thread; until then the account still shows that
      // it is waiting.
      m_account.m_bWaitForDialup = FALSE;
    }
    if (m_plan.holdUntilReleased) {
      // Waits in steps of 10 ms instead of without limit, so that a forced end is noticed even
      // when the test never sets the event.
      while (m_plan.release.Wait(10) != WAIT_OBJECT_0 && !m_account.m_bForceTerminating) {
      }
    }
    // A forced end adds none of the planned bits; what remains in the result then comes from
    // whoever forced it.
    if (!m_account.m_bForceTerminating && static_cast<size_t>(n) < m_plan.problems.size()) {
      // ORs the bits in atomically, because another thread may set a bit such as the forced end at
      // the same time and a plain store would lose it.
      m_account.m_uProblemTemp.fetch_or(m_plan.problems[static_cast<size_t>(n)]);
    }
    return FALSE;
  }
  int ExitInstance() override {
    // The abort bit is kept out of the final result, so it can neither appear in m_uProblem nor
    // turn a good end into a problem report.
    const UINT result = m_account.m_uProblemTemp & ~PROB_NETWORK_ABORT;
    m_account.m_uProblem = result;
    // Has to come before the post: whoever handles the report must find this thread no longer
    // counted as running. Between here and the post the account looks finished although its
    // message is still to come.
    m_account.m_bAccessRunning = FALSE;
    WPARAM command = kMailAccessReport;
    LPARAM code = result ? kMailAccessEndProblem : kMailAccessEndOk;
    // A retry request replaces the end report, so one start posts one message. With one retry
    // left, the first failure takes it from 1 to 0 and posts kMailAccessRetry; a second failure
    // would find 0 and post kMailAccessEndProblem.
    if ((result & PROB_NETWORK_DATA_TRANSFER) && m_account.m_nRetriesLeft > 0) {
      --m_account.m_nRetriesLeft;
      command = kMailAccessRetry;
      // The account's id travels in the message rather than its address, so the receiver can look
      // it up and drop the request if the account is gone.
      code = static_cast<LPARAM>(m_account.GetAccountId());
    }
    // Widens the gap between the cleared flag and the message, so that a test can reliably act
    // inside it.
    if (m_plan.postDelayMs) Sleep(m_plan.postDelayMs);
    App().PostMainWndMessage(WM_COMMAND, command, code);
    return CWinThread::ExitInstance();
  }

 private:
  CMailAccount& m_account;
  ThreadPlan& m_plan;
};

class ArrayTest : public ::testing::Test {
 protected:
  ArrayTest() {
    // Looking up plans[&account] creates a default plan for accounts a test did not prepare: no
    // hold and no problem, so the thread ends at once with result 0. The lookup also leaves a
    // trace that the factory was called.
    rig.array.SetThreadFactory([this](CMailAccount& account) -> CWinThread* {
      if (failStart.count(&account)) return nullptr;
      return new StandInThread(account, plans[&account]);
    });
  }
  CMailAccount* Add(const wchar_t* address) { return rig.AddAccount(address, L"user", L"pw", 110); }
  // Delivers what was posted until done or the limit.
  bool Until(const std::function<bool()>& done, DWORD ms = 10000) { return rig.loop.RunUntil(done, ms); }

  CycleRig rig;
  // A std::map keeps its entries in place when others are added, which the references held by
  // running threads depend on. The event and the atomics also rule out a container that moves its
  // elements.
  std::map<const CMailAccount*, ThreadPlan> plans;
  std::set<const CMailAccount*> failStart;
};

// With no accounts there is no thread to report, so the array has to supply the one end report
// itself. The lock is still held when Begin returns and is released only when the loop delivers
// that report.
TEST_F(ArrayTest, AnEmptyArrayClosesTheCycleAtOnce) {
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  EXPECT_TRUE(rig.array.IsCycleLockHeld());
  EXPECT_FALSE(rig.host.LockIsFree());
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].lParam, kMailAccessEndOk);
  EXPECT_TRUE(rig.host.LockIsFree());
  EXPECT_FALSE(rig.array.IsCycleOpen());
}

TEST_F(ArrayTest, NothingHappensWhileTheApplicationExits) {
  Add(L"a@example.com");
  rig.host.exiting = TRUE;
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  EXPECT_TRUE(rig.app.Posted().empty());
  EXPECT_TRUE(rig.host.LockIsFree());
  EXPECT_EQ(rig.host.awake, 0);
  EXPECT_TRUE(rig.app.LogBytes(AppLog::User).empty());
  // The factory adds an entry for each account it builds a thread for, so an empty map shows that
  // it was not called.
  EXPECT_TRUE(plans.empty());
}

// Choosing an account limits the cycle to it. As b is disabled nothing is left to start, and the
// enabled a must not step in for it; the cycle still closes with one good report.
TEST_F(ArrayTest, ADisabledSelectedAccountStartsNothing) {
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  a->m_bShouldUpdateMailList = TRUE;
  b->m_bShouldUpdateMailList = TRUE;
  b->m_bEnabled = FALSE;
  rig.array.BeginMailAccessThreadAll(FALSE, b);
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_EQ(plans[a].starts, 0);
  EXPECT_EQ(plans[b].starts, 0);
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].lParam, kMailAccessEndOk);
  // The mark from an earlier access is cleared even for an account that is not started, so its old
  // results are not merged again after this cycle.
  EXPECT_FALSE(a->m_bShouldUpdateMailList);
  EXPECT_EQ(rig.model.selected, b);
  EXPECT_NE(rig.app.LogBytes(AppLog::User).find("> CMailAccountArray::BeginMailAccessThreadAll(b@example.com)..."),
            std::string::npos);
}

// Both threads are held so that the test decides the order: a ends first and must leave the cycle
// open and locked, then b ends and closes it.
TEST_F(ArrayTest, EveryThreadReportsOnceAndTheLockIsReleasedAfterTheLast) {
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  plans[a].holdUntilReleased = true;
  plans[b].holdUntilReleased = true;
  plans[b].problems = {PROB_AUTHORIZATION};
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  EXPECT_TRUE(rig.array.HasAccessThread(*a));
  plans[a].release.SetEvent();
  ASSERT_TRUE(Until([&] { return rig.window.endReports == 1; }));
  EXPECT_TRUE(rig.array.IsCycleOpen());
  EXPECT_FALSE(rig.host.LockIsFree());
  plans[b].release.SetEvent();
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_TRUE(rig.host.LockIsFree());
  EXPECT_EQ(rig.window.endReports, 2);
  EXPECT_EQ(rig.window.closes, 1);
  EXPECT_EQ(b->m_uProblem.load(), PROB_AUTHORIZATION);
  EXPECT_TRUE(a->m_bReported);
  EXPECT_TRUE(b->m_bReported);
  const std::string log = rig.app.LogBytes(AppLog::User);
  EXPECT_NE(log.find("CMailAccount::ReportProbrem(b@example.com) - PROBLEM CODE=PROB_AUTHORIZATION"),
            std::string::npos);
  EXPECT_NE(log.find("ALL MAIL ACCESS STARTED"), std::string::npos);
  // A second close attempt changes nothing and does not unlock twice.
  EXPECT_FALSE(rig.array.EndCycleIfAllTerminated());
}

// No thread exists that could clear the flag or post, so the array must do both. Otherwise the
// cycle would wait for a report that cannot come and keep the lock.
TEST_F(ArrayTest, AThreadThatCannotStartReportsOnceWithUnknownProblem) {
  CMailAccount* a = Add(L"a@example.com");
  failStart.insert(a);
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  EXPECT_EQ(a->m_uProblemTemp.load(), PROB_UNKNOWN);
  EXPECT_FALSE(a->m_bAccessRunning);
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].lParam, kMailAccessEndProblem);
  EXPECT_NE(rig.app.LogBytes(AppLog::User).find("◆◆◆ POP3 ACCESS INIT FAILED (a@example.com)"), std::string::npos);
}

TEST_F(ArrayTest, AnAccountWhoseThreadStillRunsIsNotStartedAgain) {
  CMailAccount* a = Add(L"a@example.com");
  plans[a].holdUntilReleased = true;
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  // A marker to show that the refused start returns before it resets anything on the account,
  // whose running thread may be using those fields.
  a->m_strCommand = L"marker";
  EXPECT_FALSE(rig.array.BeginMailAccessThread(*a, FALSE, 0));
  EXPECT_EQ(a->m_strCommand, L"marker");
  plans[a].release.SetEvent();
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_EQ(plans[a].starts.load(), 1);
  EXPECT_EQ(rig.Reports().size(), 1u);
}

// The forced-end bit belongs to an access that was cut short. With no thread there is none, so the
// temporary result must stay 0.
TEST_F(ArrayTest, ForceTerminateWithoutAThreadOnlySetsTheFlag) {
  CMailAccount* a = Add(L"a@example.com");
  a->m_uProblemTemp = 0;
  rig.array.ForceTerminate(*a);
  EXPECT_TRUE(a->m_bForceTerminating);
  EXPECT_EQ(a->m_uProblemTemp.load(), 0u);
}

TEST_F(ArrayTest, AForcedEndDoesNotCountAsAFailure) {
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  plans[a].holdUntilReleased = true;
  // Fails by itself for comparison: its failure count goes to 1, while the forced a must stay at
  // 0.
  plans[b].problems = {PROB_CONNECT | PROB_NETWORK_CONNECT};
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  ASSERT_TRUE(Until([&] { return rig.window.endReports == 1; }));
  EXPECT_EQ(b->m_nFailureCount, 1);
  // The event of a is not set in this test; its thread leaves the hold loop only because of the
  // force flag.
  rig.array.EndMailAccessAll();
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  // Masked, because the check is only about the forced-end bit and other bits may stand beside it.
  EXPECT_EQ(a->m_uProblem.load() & PROB_FORCE_TERM, PROB_FORCE_TERM);
  EXPECT_EQ(a->m_nFailureCount, 0);
}

// Start 0 of b fails, uses its one retry and posts the request; start 1 finds no further planned
// problem and ends with 0. Meanwhile a is held, which keeps the cycle open and would reveal a
// second start of a.
TEST_F(ArrayTest, ARetryRestartsOnlyThatAccount) {
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  plans[a].holdUntilReleased = true;
  plans[b].problems = {PROB_NETWORK_DATA_TRANSFER};
  // Set by hand before the cycle starts, so Begin without dial-up must leave it alone for the
  // retry to happen.
  b->m_nRetriesLeft = 1;
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  ASSERT_TRUE(Until([&] { return rig.window.retries == 1 && plans[b].starts == 2; }));
  EXPECT_EQ(plans[b].delays.load(), kRetryDelaySeconds);
  plans[a].release.SetEvent();
  ASSERT_TRUE(Until([&] { return rig.window.closed; }, 20000));
  EXPECT_EQ(plans[a].starts.load(), 1);
  EXPECT_EQ(plans[b].starts.load(), 2);
  EXPECT_EQ(b->m_nRetriesLeft, 0);
  EXPECT_EQ(b->m_uProblem.load(), 0u);
  // A retry request is not an end report: b posts two messages but only its second start counts
  // here, which with a's report makes 2.
  EXPECT_EQ(rig.window.endReports, 2);
  EXPECT_EQ(rig.window.reportsAfterClose, 0);
  const std::string log = rig.app.LogBytes(AppLog::User);
  EXPECT_NE(log.find("CMailAccount::RetryMailAccessThread() - Retry = b@example.com"), std::string::npos);
}

TEST_F(ArrayTest, AReportThatOvertakesARetryDoesNotCloseTheCycle) {
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  plans[a].problems = {PROB_NETWORK_DATA_TRANSFER};
  plans[a].postDelayMs = 300;
  a->m_nRetriesLeft = 1;
  plans[b].holdUntilReleased = true;
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  // a has cleared its running flag but not yet asked for its retry when
  // b's report arrives.
  ASSERT_TRUE(Until([&] { return plans[a].starts == 1 && !a->m_bAccessRunning; }));
  // Sent while a is inside its 300 ms gap. Now no account has its running flag set, so a close
  // decided by those flags alone would happen on b's report and a's retry would arrive after it.
  plans[b].release.SetEvent();
  ASSERT_TRUE(Until([&] { return rig.window.endReports == 1; }));
  EXPECT_FALSE(rig.window.closed);
  ASSERT_TRUE(Until([&] { return rig.window.closed; }, 20000));
  // The late retry was still honoured: a ran twice, with one retry request and one end report of
  // its own.
  EXPECT_EQ(plans[a].starts.load(), 2);
  EXPECT_EQ(rig.window.retries, 1);
  EXPECT_EQ(rig.window.endReports, 2);
  EXPECT_EQ(rig.window.reportsAfterClose, 0);
}

TEST_F(ArrayTest, AnEndRequestCancelsARetryOnItsWay) {
  CMailAccount* a = Add(L"a@example.com");
  plans[a].problems = {PROB_NETWORK_DATA_TRANSFER};
  plans[a].postDelayMs = 300;
  a->m_nRetriesLeft = 1;
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  ASSERT_TRUE(Until([&] { return plans[a].starts == 1 && !a->m_bAccessRunning; }));
  // The thread posts before it ends, so after this wait the retry request is certain to be in the
  // queue but has not been delivered. Only then does the end request below come, which is the
  // order under test.
  rig.array.WaitForTerminateAll(5000);
  rig.array.EndMailAccessAll();
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_EQ(plans[a].starts.load(), 1);
  // The request was delivered and counted, yet it led to no second start. The account still owes
  // the cycle an end report, and exactly one arrives in its place.
  EXPECT_EQ(rig.window.retries, 1);
  EXPECT_EQ(rig.window.endReports, 1);
}

TEST_F(ArrayTest, ARetryForAnAccountThatIsGoneOrLateIsDropped) {
  CMailAccount* a = Add(L"a@example.com");
  // Has a valid id of its own but was not added to the array, so the lookup must fail without
  // touching it.
  CMailAccount stranger;
  rig.array.RetryMailAccessThread(stranger.GetAccountId());
  rig.array.RetryMailAccessThread(0);
  // Outside a cycle: no start either.
  rig.array.RetryMailAccessThread(a->GetAccountId());
  EXPECT_EQ(plans[a].starts.load(), 0);
  EXPECT_TRUE(rig.app.Posted().empty());
  const std::string log = rig.app.LogBytes(AppLog::User);
  EXPECT_NE(log.find("> CMailAccount::RetryMailAccessThread()..."), std::string::npos);
  EXPECT_NE(log.find("< CMailAccount::RetryMailAccessThread()...return"), std::string::npos);
}

TEST_F(ArrayTest, ARetryOfAnAccountNoLongerAccessibleStartsNothing) {
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  // Held only to keep the cycle open; otherwise the retry below would be refused for being outside
  // a cycle and not because b is disabled.
  plans[a].holdUntilReleased = true;
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  // This can only be b's report, since a is still held.
  ASSERT_TRUE(Until([&] { return rig.window.endReports == 1; }));
  b->m_bEnabled = FALSE;
  // Called directly instead of through a message, to catch the account after its state has
  // changed.
  rig.array.RetryMailAccessThread(b->GetAccountId());
  plans[a].release.SetEvent();
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_EQ(plans[b].starts.load(), 1);
}

// The virtual clock makes the elapsed time exact, so the text can be compared without waiting for
// real time.
TEST_F(ArrayTest, ADialUpCycleWaitsAndTimesFromTheRelease) {
  CVirtualClock clock(0, 1700000000);
  rig.array.SetClock(&clock);
  CMailAccount* a = Add(L"a@example.com");
  plans[a].holdUntilReleased = true;
  rig.array.BeginMailAccessThreadAll(TRUE, nullptr);
  ASSERT_TRUE(Until([&] { return plans[a].waitedForDialUp.load(); }));
  EXPECT_EQ(rig.array.GetAccessElapsedText(), L"");
  // These 10 seconds pass before the release and must not show up in the elapsed time.
  clock.Advance(10000);
  rig.array.StartMailAccessAll();
  EXPECT_EQ(a->m_nRetriesLeft, 1);
  // That is 3725 seconds, or 1 h 2 min 5 s. The expected text is 02:05, so the hours are dropped
  // and the 10 seconds before the release are not counted.
  clock.Advance((3600 + 2 * 60 + 5) * 1000);
  plans[a].release.SetEvent();
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_EQ(rig.array.GetAccessElapsedText(), L"02:05");
  EXPECT_FALSE(a->m_bWaitForDialup);
}

// The thread is not held, so its end depends on the release alone. If the array resumed it too
// early and forgot about it, it would sleep for good and the wait would run into its 10 second
// limit.
TEST_F(ArrayTest, AReleaseBeforeTheThreadWaitsIsNotLost) {
  CMailAccount* a = Add(L"a@example.com");
  rig.array.BeginMailAccessThreadAll(TRUE, nullptr);
  rig.array.StartMailAccessAll();  // may come before the thread suspends itself
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_EQ(plans[a].starts.load(), 1);
}

// --- whole cycles with real access threads --------------------------------------------------

class RealCycleTest : public ::testing::Test {
 protected:
  // Builds real access threads, each with its own dialogue object, and counts them per account.
  // The count is taken in the factory, so a retry shows up as a second construction.
  RealCycleTest() {
    rig.host.settings.nTimeoutSeconds = 20;
    rig.host.settings.bUseLan = FALSE;
    rig.array.SetThreadFactory([this](CMailAccount& account) -> CWinThread* {
      ++starts[&account];
      CMailAccessOptions options;
      // Assigns only the settings part of the options; members that CMailAccessOptions adds itself
      // keep their defaults.
      static_cast<CAccessSettings&>(options) = rig.host.settings;
      // Asks with count first, so that an account without an entry keeps the common 20 seconds
      // instead of getting a freshly inserted 0.
      if (timeouts.count(&account)) options.nTimeoutSeconds = timeouts[&account];
      auto* thread = new CMailAccessThread(&account, options, std::make_unique<CPop3Dialogue>());
      return thread;
    });
  }
  CycleRig rig;
  std::map<const CMailAccount*, int> timeouts;
  std::map<const CMailAccount*, int> starts;
};

// One account succeeds, one is refused at login and one gets no answer, all in the same cycle.
// Each must end with its own result, unaffected by the others, and the lock must wait for the
// slowest.
TEST_F(RealCycleTest, ThreeAccountsAtOnceEndWithOneReportEach) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotOptions options;
  options.users = {{"alice", "alice-pw-1"}, {"bob", "bob-pw-2"}};
  DovecotServer server(options);
  server.AddMessage("alice", "Subject: one\r\n\r\nbody\r\n");
  // Accepts the connection and never says a word.
  FakePop3Peer silent({FakePop3Peer::StallForever()});

  CMailAccount* good = rig.AddAccount(L"alice@example.com", L"alice", L"alice-pw-1", server.Pop3Port());
  CMailAccount* wrong = rig.AddAccount(L"bob@example.com", L"bob", L"not-bobs-pw", server.Pop3Port());
  CMailAccount* mute = rig.AddAccount(L"mute@example.com", L"mute", L"mute-pw-3", silent.Port());
  // Replaces the 20 seconds for this account only, so its silence ends well within the 30 seconds
  // allowed for the whole cycle.
  timeouts[mute] = 2;

  ASSERT_TRUE(rig.RunCycle(30000)) << rig.AllLogs();
  EXPECT_TRUE(rig.host.LockIsFree());
  EXPECT_EQ(rig.window.closes, 1);
  EXPECT_EQ(rig.window.endReports, 3);

  EXPECT_EQ(good->m_uProblem.load(), 0u) << rig.AllLogs();
  EXPECT_TRUE(good->m_bShouldUpdateMailList);
  EXPECT_EQ(good->m_MailInfoListTmp.GetCount(), 1);
  EXPECT_EQ(wrong->m_uProblem.load(), PROB_AUTHORIZATION);
  // Nothing was fetched, so the account must not be marked for merging; only the good account is.
  EXPECT_FALSE(wrong->m_bShouldUpdateMailList);
  // The connection was accepted but no greeting came, and that still counts as a failure to
  // connect.
  EXPECT_EQ(mute->m_uProblem.load(), PROB_CONNECT);
  for (CMailAccount* account : {good, wrong, mute}) EXPECT_EQ(starts[account], 1);

  // Nothing more arrives once the cycle is closed, even after every thread
  // has ended.
  const size_t posted = rig.app.Posted().size();
  // Waits for the threads themselves and not just their reports, then lets the loop run a little
  // longer so that a stray message would have been delivered before the counts are compared.
  rig.array.WaitForTerminateAll(10000);
  silent.Stop();
  rig.loop.RunFor(300);
  EXPECT_EQ(rig.app.Posted().size(), posted);
  EXPECT_EQ(rig.window.reportsAfterClose, 0);

  std::map<LPARAM, int> byCode;
  for (const PostedMessage& m : rig.Reports()) ++byCode[m.lParam];
  EXPECT_EQ(byCode[kMailAccessEndOk], 1);
  EXPECT_EQ(byCode[kMailAccessEndProblem], 2);
  // Neither the accepted nor the refused password may appear in a log.
  EXPECT_EQ(rig.AllLogs().find("alice-pw-1"), std::string::npos);
  EXPECT_EQ(rig.AllLogs().find("not-bobs-pw"), std::string::npos);
}

TEST_F(RealCycleTest, ANetworkFailureWithARetryLeftRestartsOnlyThatAccount) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotOptions options;
  options.users = {{"alice", "alice-pw-1"}};
  DovecotServer server(options);
  // The first connection is reset after the login; the second one is a
  // good dialogue.
  FakePop3Peer::Script reset = FakePop3Peer::Login("carol", "carol-pw-4");
  // The reset comes after the login and in answer to STAT, so it breaks an established session.
  // That is the kind of failure that allows a retry, unlike a failed connect.
  reset.push_back(FakePop3Peer::Expect("STAT"));
  reset.push_back(FakePop3Peer::Reset());
  FakePop3Peer::Script good = FakePop3Peer::Login("carol", "carol-pw-4");
  // A complete session with one mail of 10 bytes. LIST and UIDL are multi-line replies and need
  // the closing dot, without which the client would wait until its timeout.
  for (auto step :
       {FakePop3Peer::Expect("STAT"), FakePop3Peer::Send("+OK 1 10"), FakePop3Peer::Expect("LIST"),
        FakePop3Peer::Send("+OK"), FakePop3Peer::Send("1 10"), FakePop3Peer::Send("."), FakePop3Peer::Expect("UIDL"),
        FakePop3Peer::Send("+OK"), FakePop3Peer::Send("1 uid-1"), FakePop3Peer::Send("."), FakePop3Peer::Expect("QUIT"),
        FakePop3Peer::Send("+OK bye"), FakePop3Peer::Close()}) {
    good.push_back(step);
  }
  // The scripts are used one per connection in this order, so the number of accepted connections
  // must equal carol's two starts.
  FakePop3Peer peer({reset, good}, FakePop3Peer::Options());

  CMailAccount* alice = rig.AddAccount(L"alice@example.com", L"alice", L"alice-pw-1", server.Pop3Port());
  CMailAccount* carol = rig.AddAccount(L"carol@example.com", L"carol", L"carol-pw-4", peer.Port());

  // A dial-up cycle: the release gives each account one retry.
  ASSERT_TRUE(rig.RunCycle(30000, TRUE)) << rig.AllLogs() << peer.EventText();
  EXPECT_EQ(starts[alice], 1);
  EXPECT_EQ(starts[carol], 2);
  EXPECT_EQ(peer.Accepted(), 2);
  EXPECT_EQ(rig.window.retries, 1);
  EXPECT_EQ(rig.window.endReports, 2);
  EXPECT_EQ(carol->m_uProblem.load(), 0u) << rig.AllLogs();
  // The release gave one retry and the reset used it, so a second failure would have ended as a
  // problem.
  EXPECT_EQ(carol->m_nRetriesLeft, 0);
  EXPECT_EQ(carol->m_MailInfoListTmp.GetCount(), 1);
  EXPECT_EQ(alice->m_uProblem.load(), 0u);
  EXPECT_TRUE(rig.host.LockIsFree());
  EXPECT_EQ(rig.window.reportsAfterClose, 0);
  EXPECT_NE(rig.app.LogBytes(AppLog::User).find("PROB_NETWORK_KEEP, Retry Access"), std::string::npos);
}

// --- counts, clean-ups and questions --------------------------------------------------------

CMailInfo* NewMail(CMailInfoList& list, LONGLONG date) {
  auto* mail = new CMailInfo;
  // CTime takes seconds since 1970, so small numbers such as 1 and 2 are enough as distinct,
  // ordered dates.
  mail->m_tDate = CTime(date);
  list.AddTail(mail);
  return mail;
}

// The keys that posted messages carry resolve to the records still in the
// array, never to a record that took a gone one's place in memory.
TEST_F(ArrayTest, PostedKeysResolveOnlyToRecordsStillThere) {
  CMailAccount* a = Add(L"a@example.com");
  CMailInfo* received = NewMail(*a->GetMailInfoList(kMailListReceived), 1);
  CMailInfo* deleted = NewMail(*a->GetMailInfoList(kMailListDeleted), 2);
  EXPECT_NE(received->GetEntryId(), deleted->GetEntryId());
  EXPECT_EQ(rig.array.FindMailByEntryId(received->GetEntryId()), received);
  EXPECT_EQ(rig.array.FindMailByEntryId(deleted->GetEntryId()), deleted);
  EXPECT_EQ(rig.array.FindMailByEntryId(0), nullptr);
  EXPECT_EQ(rig.array.FindAccountById(a->GetAccountId()), a);
  EXPECT_EQ(rig.array.FindAccountById(0), nullptr);

  // Saved as a plain value, because the record itself must not be read any more once the garbage
  // list has been cleaned.
  const UINT_PTR goneId = received->GetEntryId();
  // The record still exists at this point, but the search must already pass it over, since the
  // garbage list is not part of it.
  ASSERT_TRUE(a->RemoveMailInfo(received));  // to the garbage list
  EXPECT_EQ(rig.array.FindMailByEntryId(goneId), nullptr);
  // Gives the memory back, so the next record may land at the same address. An id derived from the
  // address would then find the wrong mail.
  a->CleanGarbageMailInfoList();
  CMailInfo* next = NewMail(*a->GetMailInfoList(kMailListReceived), 3);
  EXPECT_NE(next->GetEntryId(), goneId);
  EXPECT_EQ(rig.array.FindMailByEntryId(goneId), nullptr);

  const UINT_PTR goneAccount = a->GetAccountId();
  // The same check one level up: b may take the memory of a, yet a's old id must not lead to it.
  rig.array.DeleteAll();
  CMailAccount* b = Add(L"b@example.com");
  EXPECT_NE(b->GetAccountId(), goneAccount);
  EXPECT_EQ(rig.array.FindAccountById(goneAccount), nullptr);
}

TEST_F(ArrayTest, TheCountLimitMarksTheOldestDeletedMail) {
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  std::vector<CMailInfo*> mails;
  // 2,005 deleted mails over two accounts, dates shuffled, none marked yet.
  for (int i = 0; i < 2005; ++i) {
    CMailAccount* owner = i % 2 ? a : b;
    // 7919 and 2005 share no factor, so the remainder takes each value from 0 to 2004 once. Every
    // mail gets its own date, one minute apart, in an order unrelated to its place in the lists.
    const LONGLONG date = 1600000000 + ((i * 7919) % 2005) * 60;
    mails.push_back(NewMail(*owner->GetMailInfoList(kMailListDeleted), date));
  }
  for (int i = 0; i < 3; ++i) {
    // Mails that are only planned for the deleted list count as well: 2005 present and 3 to come
    // make 2008, which is 8 over a limit of 2000.
    auto* planned = new CMailInfo;
    planned->m_nPlan = kPlanToMoveDeleteList;
    a->m_MailInfoListTmp.AddTail(planned);
  }
  // The return value counts removed mails, not marked ones, so it is 0 here although 8 marks are
  // set.
  EXPECT_EQ(rig.array.CleanUpDeletedMailByCountLimit(FALSE), 0);
  int marked = 0;
  for (CMailInfo* m : mails) {
    if (m->m_nPlan == kPlanToClean) {
      ++marked;
      // The eight oldest have remainders 0 to 7, so their dates lie below the start plus 8
      // minutes, whichever account owns them.
      EXPECT_LT(m->m_tDate.GetTime(), 1600000000 + 8 * 60) << "only the oldest";
    }
  }
  EXPECT_EQ(marked, 8);
  ASSERT_FALSE(rig.app.Progress().empty());
  EXPECT_EQ(rig.app.Progress().back(), L"削除メールのクリア（個数超過分）...");
  // Removing at once (as at start-up) takes exactly those out.
  for (CMailInfo* m : mails) m->m_nPlan = kPlanKeep;
  EXPECT_EQ(rig.array.CleanUpDeletedMailByCountLimit(TRUE), 8);
  // 2005 less 8 leaves 1997, and the 3 planned mails will bring the total to exactly 2000.
  EXPECT_EQ(a->GetMailInfoList(kMailListDeleted)->GetCount() + b->GetMailInfoList(kMailListDeleted)->GetCount(), 1997);
  // The planned records were put in by hand, so they are cleared by hand as well.
  a->m_MailInfoListTmp.CleanUp();
}

TEST_F(ArrayTest, TheCountLimitAtTheLimitMarksNothing) {
  CMailAccount* a = Add(L"a@example.com");
  rig.host.settings.nDeletedMailKeepCount = 3;
  for (int i = 0; i < 3; ++i) NewMail(*a->GetMailInfoList(kMailListDeleted), 1600000000 + i);
  EXPECT_EQ(rig.array.CleanUpDeletedMailByCountLimit(TRUE), 0);
  EXPECT_EQ(a->GetMailInfoList(kMailListDeleted)->GetCount(), 3);
  // Added last but dated earliest, so it shows that the choice goes by date and not by position in
  // the list.
  NewMail(*a->GetMailInfoList(kMailListDeleted), 1500000000);  // one past it: the oldest goes
  EXPECT_EQ(rig.array.CleanUpDeletedMailByCountLimit(TRUE), 1);
  for (CObject* p : *a->GetMailInfoList(kMailListDeleted)) {
    EXPECT_NE(static_cast<CMailInfo*>(p)->m_tDate.GetTime(), 1500000000);
  }
}

// Three answers are possible: 1 when every checked mail is marked for deletion on the server, 0
// when none is, and -1 when they differ. An empty selection gives 1, as no checked mail is
// unmarked.
TEST_F(ArrayTest, CheckedMailMarkStates) {
  CMailAccount* a = Add(L"a@example.com");
  CMailInfoList& list = *a->GetMailInfoList(kMailListReceived);
  EXPECT_EQ(rig.array.GetCheckedMailMarkState(kMailListReceived), 1) << "no checked mail";
  CMailInfo* m1 = NewMail(list, 1);
  CMailInfo* m2 = NewMail(list, 2);
  m1->m_bChecked = TRUE;
  m2->m_bChecked = TRUE;
  EXPECT_EQ(rig.array.GetCheckedMailMarkState(kMailListReceived), 0);
  m1->m_bDeleteOnServer = TRUE;
  EXPECT_EQ(rig.array.GetCheckedMailMarkState(kMailListReceived), -1);
  m2->m_bDeleteOnServer = TRUE;
  EXPECT_EQ(rig.array.GetCheckedMailMarkState(kMailListReceived), 1);
  EXPECT_EQ(rig.array.GetCheckedMailMarkState2(kMailListReceived), 0);
  EXPECT_EQ(rig.array.CountCheckedMail(kMailListReceived), 2);
  // A disabled account drops out of the count even though its two mails are still there and
  // checked.
  a->m_bEnabled = FALSE;
  EXPECT_EQ(rig.array.CountCheckedMail(kMailListReceived), 0);
}

struct ProblemCase {
  std::vector<UINT> results;  // of the enabled accounts
  int combined;
};

TEST_F(ArrayTest, CombinedProblemCode) {
  // Some bits are left out altogether, and a temporary server error hides the authorization bit of
  // the same account only. That is why the pair in one account gives one bit, while the same pair
  // spread over two accounts gives both.
  const ProblemCase cases[] = {
      {{0}, 0},
      {{PROB_CONFIG | PROB_FORCE_TERM | PROB_UNKNOWN}, 0},
      {{PROB_NETWORK_CONNECT | PROB_CONNECT}, static_cast<int>(PROB_NETWORK_CONNECT | PROB_CONNECT)},
      {{PROB_POP3_ERR_SYS_TEMP | PROB_AUTHORIZATION}, static_cast<int>(PROB_POP3_ERR_SYS_TEMP)},
      {{PROB_POP3_ERR_SYS_TEMP, PROB_AUTHORIZATION}, static_cast<int>(PROB_POP3_ERR_SYS_TEMP | PROB_AUTHORIZATION)},
      {{PROB_TIMEOUT, PROB_TRANSACTION}, static_cast<int>(PROB_TIMEOUT | PROB_TRANSACTION)},
  };
  for (const ProblemCase& c : cases) {
    // Without this the accounts of the previous case would still contribute their bits.
    rig.array.DeleteAll();
    for (UINT r : c.results) Add(L"x@example.com")->m_uProblem = r;
    EXPECT_EQ(rig.array.GetCombinedProblemCode(), c.combined);
  }
}

TEST_F(ArrayTest, ResultFlagQueries) {
  // Returns -1 rather than 0, so that callers can tell "no account to ask" from "no flag in
  // common".
  EXPECT_EQ(rig.array.GetCommonResultFlags(0xFF0), -1) << "no enabled account";
  CMailAccount* a = Add(L"a@example.com");
  CMailAccount* b = Add(L"b@example.com");
  a->m_strServer = L"pop.alpha.example";
  b->m_strServer = L"pop.beta.example";
  a->m_uProblem = PROB_NETWORK_CONNECT | PROB_CONNECT;
  b->m_uProblem = PROB_NETWORK_CONNECT;
  // Only bits that every enabled account has survive: b lacks PROB_CONNECT, so just
  // PROB_NETWORK_CONNECT is left.
  EXPECT_EQ(rig.array.GetCommonResultFlags(0xFF0), static_cast<int>(PROB_NETWORK_CONNECT));
  // A part of the server name is enough to match, and only the accounts that match contribute
  // their bits.
  EXPECT_EQ(rig.array.GetResultFlagsByServer(L"beta"), static_cast<int>(PROB_NETWORK_CONNECT));
  EXPECT_EQ(rig.array.GetResultFlagsByServer(L"gamma"), 0);
  EXPECT_EQ(rig.array.CountEnabledAccount(), 2);
}

TEST_F(ArrayTest, NewMailCountsAndTheBalloon) {
  CMailAccount* a = Add(L"a@example.com");
  CMailInfo* m1 = NewMail(*a->GetMailInfoList(kMailListReceived), 1);
  NewMail(*a->GetMailInfoList(kMailListReceived), 2);
  NewMail(*a->GetMailInfoList(kMailListDeleted), 3);
  m1->m_bNewMark = TRUE;
  // Has to run before the totals are read and published, as it does the counting that the log
  // lines below record.
  rig.array.CountNewMail(TRUE);
  EXPECT_EQ(rig.array.GetTotal(kMailListReceived), 2);
  EXPECT_EQ(rig.array.GetNewMark(kMailListReceived), 1);
  EXPECT_EQ(rig.array.GetTotal(kMailListDeleted), 1);
  rig.array.PublishNewMailCount();
  EXPECT_EQ(rig.host.counts, (std::vector<int>{2, 1, 1, 0}));
  const std::string log = rig.app.LogBytes(AppLog::User);
  EXPECT_NE(log.find("CMailAccountArray::CountNewMail(ifo, a@example.com) - Total=2, NewMark=1, NewLastAccess=0"),
            std::string::npos);
  EXPECT_NE(log.find("CMailAccountArray::CountNewMail(del, a@example.com) - Total=1"), std::string::npos);

  // The list must match the newly marked mails exactly, here m1 alone. An empty list is no match,
  // and naming m1 twice fails because the number of entries counts too.
  EXPECT_FALSE(rig.array.MatchesBalloonMailList({}));
  EXPECT_TRUE(rig.array.MatchesBalloonMailList({m1}));
  EXPECT_FALSE(rig.array.MatchesBalloonMailList({m1, m1}));
  rig.array.ClearNewMark();
  // Reads 0 without another CountNewMail in between, so clearing the marks has to bring the stored
  // count along.
  EXPECT_EQ(rig.array.GetNewMark(kMailListReceived), 0);
}

TEST_F(ArrayTest, TheSnapshotHoldsTheMailOfTheCycleStartWhileTheListWindowIsOpen) {
  CMailAccount* a = Add(L"a@example.com");
  CMailInfo* before = NewMail(*a->GetMailInfoList(kMailListReceived), 1);
  TestArrivalTree tree;
  // A tree in the model stands for the open list window, the condition for taking the snapshot at
  // the start of the cycle.
  rig.model.tree = &tree;
  rig.array.BeginMailAccessThreadAll(FALSE, nullptr);
  ASSERT_TRUE(Until([&] { return rig.window.closed; }));
  EXPECT_TRUE(rig.array.MailItemMapContains(before));
  // Never added to an account, so it plays the part of a mail that arrived after the snapshot.
  CMailInfo later;
  EXPECT_FALSE(rig.array.MailItemMapContains(&later));
  rig.array.MailItemMapClear();
  EXPECT_FALSE(rig.array.MailItemMapContains(before));
  // The tree is a local object and the model outlives it, so the pointer has to be taken back
  // before the test returns.
  rig.model.tree = nullptr;
}

// An account without the merge mark is passed over: the call returns FALSE, and the log names both
// values that decided it.
TEST_F(ArrayTest, UpdateSkipsAccountsThatMustNotBeMerged) {
  CMailAccount* a = Add(L"a@example.com");
  a->m_bShouldUpdateMailList = FALSE;
  EXPECT_FALSE(rig.array.UpdateMailInfoList());
  EXPECT_NE(rig.app.LogBytes(AppLog::User)
                .find("(a@example.com) UpdateMailInfoList not executed. ShouldUpdateMailList=0, ProblemIgnored=0"),
            std::string::npos);
}

}  // namespace
