// The spam re-match thread: requests during a pass coalesce into one more
// pass, the pending flag lasts while a re-match runs, and the spam-list
// window command is refused while an access is busy.
#include "app/spam_rematch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/recording_app_services.h"

namespace {

// The test body and the re-match thread share this host: the thread blocks inside
// RunSpamUpdatePass while the test issues requests, then lets it go. One mutex guards passes,
// released and calls, and one condition variable signals in both directions. work, busy and open
// have no lock, so tests set them before the re-match starts.
class FakeRematchHost : public ISpamRematchHost {
 public:
  bool RunSpamUpdatePass() override {
    std::unique_lock<std::mutex> lock(mutex);
    ++passes;
    // Counted and signalled before blocking, so a return from WaitForPasses(1) means the first
    // pass has begun and cannot finish until Release.
    cv.notify_all();
    // The first pass holds until released; it gives up early once one
    // more pass is asked for, as the real pass does.
    cv.wait(lock, [this] { return released; });
    return work;
  }
  void PostMainWndCommand(WPARAM id, LPARAM lParam) override {
    Record("post:" + std::to_string(id) + ":" + std::to_string(lParam));
  }
  void ReserveNeedSave(DWORD bits) override { Record("reserve:" + std::to_string(bits)); }
  bool IsAccessBusy() const override { return busy; }
  bool IsSpamWndOpen() const override { return open; }
  void ActivateSpamWnd() override { Record("activate"); }
  void OpenSpamWnd() override {
    Record("open");
    open = true;
  }
  void PostSpamWndCommand(WPARAM id) override { Record("command:" + std::to_string(id)); }
  void UpdateSpamWndStatusCounts() override { Record("counts"); }

  // Takes the mutex itself, and std::mutex is not recursive, so it must not be called while
  // RunSpamUpdatePass holds the lock.
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
  // Uses >= so that a pass which began before the call still counts. There is no timeout: if the
  // pass never starts, the test hangs here.
  void WaitForPasses(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return passes >= n; });
  }
  // released is never reset, so every later pass runs straight through; calling this before the
  // start gives passes that never block.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    cv.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  std::mutex mutex;
  std::condition_variable cv;
  int passes = 0;
  bool released = false;
  bool work = true;
  bool busy = false;
  bool open = false;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// The first pass is held while ten requests arrive. They leave a single again flag, so after the
// release one more pass runs and the total is 2, not 11.
TEST(SpamRematchTest, TenRequestsDuringAPassGiveOneMorePass) {
  // Declared before the CSpamRematch that uses it, so it is destroyed after it.
  FakeRematchHost host;
  CSpamRematch rematch(host);
  rematch.StartSpamUpdateThread();
  host.WaitForPasses(1);
  for (int i = 0; i < 10; ++i) rematch.StartSpamUpdateThread();
  EXPECT_TRUE(rematch.IsAgainRequested());
  host.Release();
  // ASSERT rather than EXPECT, because the checks below read passes without the mutex and need the
  // thread to have ended.
  ASSERT_TRUE(rematch.WaitForThreads(10000));
  EXPECT_EQ(host.passes, 2);
  EXPECT_FALSE(rematch.IsAgainRequested());
  EXPECT_FALSE(rematch.IsThreadAlive());
  // One thread: one start and one end, and one reservation for both passes.
  EXPECT_EQ(host.Calls(), (Calls{"post:610:1", "post:610:0", "reserve:28"}));
}

TEST(SpamRematchTest, PendingLastsUntilTheReMatchAndItsSaveAreDone) {
  struct Row {
    const char* name;
    bool work;
    bool pendingAfterEnd;
  };
  const Row rows[] = {
      {"changed: pending until the save timer", true, true},
      {"nothing to do: pending goes with the thread", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeRematchHost host;
    host.work = r.work;
    CSpamRematch rematch(host);
    rematch.StartSpamUpdateThread();
    host.WaitForPasses(1);
    // The save timer fires while the pass runs: the flag stays.
    rematch.ClearPendingUnlessRunning();
    EXPECT_TRUE(rematch.IsSpamUpdatePending());
    EXPECT_TRUE(rematch.IsThreadAlive());
    host.Release();
    ASSERT_TRUE(rematch.WaitForThreads(10000));
    // With work true the flag outlives the thread and only the next clear drops it; with work
    // false it is already down here.
    EXPECT_EQ(rematch.IsSpamUpdatePending(), r.pendingAfterEnd);
    rematch.ClearPendingUnlessRunning();
    EXPECT_FALSE(rematch.IsSpamUpdatePending());
  }
}

TEST(SpamRematchTest, ARequestAfterTheEndStartsAFreshThread) {
  FakeRematchHost host;
  // Released up front, since this test needs two complete runs rather than a pass held midway.
  host.Release();
  host.work = false;
  CSpamRematch rematch(host);
  rematch.StartSpamUpdateThread();
  ASSERT_TRUE(rematch.WaitForThreads(10000));
  rematch.StartSpamUpdateThread();
  ASSERT_TRUE(rematch.WaitForThreads(10000));
  EXPECT_EQ(host.passes, 2);
  // Two threads give two start and end pairs, unlike the coalesced case with its single pair. No
  // reserve call appears because the passes reported no work.
  EXPECT_EQ(host.Calls(), (Calls{"post:610:1", "post:610:0", "post:610:1", "post:610:0"}));
  EXPECT_FALSE(rematch.IsSpamUpdatePending());
}

// Busy only prevents opening: a window that is already open is still activated and still gets its
// command. A command of 0 posts nothing.
TEST(SpamRematchTest, TheSpamListWindowIsNotOpenedWhileAnAccessIsBusy) {
  struct Row {
    const char* name;
    bool open, busy;
    LPARAM command;
    Calls calls;
  };
  const Row rows[] = {
      {"closed, idle", false, false, 0, {"open"}},
      {"closed, busy", false, true, 0, {}},
      {"closed, busy, a command is not delivered", false, true, 32838, {}},
      {"closed, idle, with a command", false, false, 32838, {"open", "command:32838"}},
      {"open, busy", true, true, 0, {"activate"}},
      {"open, busy, with a command", true, true, 32838, {"activate", "command:32838"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeRematchHost host;
    host.open = r.open;
    host.busy = r.busy;
    CSpamRematch rematch(host);
    rematch.SpamWnd(r.command);
    // Compares order as well as content, so the command has to follow the open or activate call.
    EXPECT_EQ(host.Calls(), r.calls);
  }
}

// The real spam list behind the host, its pass giving up when one more
// is asked for, as the application wires it.
class ListRematchHost : public TestMailModelHost, public ISpamRematchHost {
 public:
  // The pointer is null until the test sets it, because the host must exist before the
  // CSpamRematch built on it.
  bool IsSpamUpdateRequested() const override { return rematch && rematch->IsAgainRequested(); }
  bool RunSpamUpdatePass() override { return list.RunSpamUpdate(); }
  void PostMainWndCommand(WPARAM, LPARAM) override {}
  // Bits accumulate, so the final check sees the union of all reservations, however many were
  // made.
  void ReserveNeedSave(DWORD bits) override { reserved |= bits; }
  bool IsAccessBusy() const override { return false; }
  bool IsSpamWndOpen() const override { return false; }
  void ActivateSpamWnd() override {}
  void OpenSpamWnd() override {}
  void PostSpamWndCommand(WPARAM) override {}
  void UpdateSpamWndStatusCounts() override {}

  CSpamRematch* rematch = nullptr;
  std::atomic<DWORD> reserved{0};
};

TEST(SpamRematchListTest, AnEntryAddedWhileAReMatchRunsIsAppliedBeforeTheReMatchEnds) {
  // How the second entry falls against the running pass depends on timing, so several rounds give
  // different interleavings a chance.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    RecordingAppServices app;
    ListRematchHost host;
    // Both senders land in both lists: mail 0 is b in deleted, 1 is a in received, 2 is b in
    // received, 3 is a in deleted. That makes 200 deleted and 400 received, with 300 from each
    // sender.
    for (int i = 0; i < 600; ++i)
      host.AddStored(i % 3 ? kMailListReceived : kMailListDeleted,
                     MakeMail(i % 2 ? L"a@one.example" : L"b@two.example", L"", {std::wstring(200, L'x')}));
    CSpamRematch rematch(host);
    host.rematch = &rematch;
    host.list.AddEntry(MakeEntry(kSpamTypeBlack, L"a@one.example").release(), true);
    rematch.StartSpamUpdateThread();
    // Waits for the list while a pass holds it, or comes between passes.
    host.list.AddEntry(MakeEntry(kSpamTypeBlack, L"b@two.example").release(), true);
    // Requested after the entry is in the list, so the pass that serves this request sees it,
    // whether it is a further pass or a fresh thread.
    rematch.StartSpamUpdateThread();
    ASSERT_TRUE(rematch.WaitForThreads(60000));
    EXPECT_FALSE(host.list.IsUpdatePending());
    int notSpam = 0;
    for (auto* mails : {&host.received, &host.deleted}) {
      for (auto& m : *mails) notSpam += m->IsSpam() ? 0 : 1;
    }
    // The two entries together cover all 600 mails, so a single miss means the late entry was not
    // applied to everything.
    EXPECT_EQ(notSpam, 0);
    EXPECT_EQ(host.reserved.load(), kSpamRematchSaveBits);
    EXPECT_TRUE(rematch.IsSpamUpdatePending());  // until the save timer
  }
}

}  // namespace
