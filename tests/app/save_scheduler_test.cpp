// The save reservation on the virtual clock: the one-second delay that each
// reservation restarts, the order of the writers, the renewal while the
// new-arrival thread runs, and reservations from other threads that come
// while a save is under way.
#include "app/save_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/main_wnd_messages.h"
#include "platform/message_loop.h"
#include "platform/sync.h"
#include "platform/window.h"

namespace {


// The main window's part: command 215 and timer 301 reach the scheduler;
// the writers record what they were asked, with the time.
class SchedulerWnd : public CWnd, public ISaveSchedulerHost {
 public:
  SchedulerWnd() { Create(L"SchedulerWnd", L"SchedulerWnd"); }
  ~SchedulerWnd() override { DestroyWindow(); }

  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    if (wParam == kCmdArmSave) scheduler.OnSaveReserved();
    return TRUE;
  }
  void OnTimer(UINT_PTR id) override {
    if (id == kTimerNeedSave) scheduler.OnTimer();
  }

  void PostSaveReserved() override { PostMessage(WM_COMMAND, kCmdArmSave, 0); }
  void SetSaveTimer(UINT ms) override { SetTimer(kTimerNeedSave, ms); }
  void KillSaveTimer() override { KillTimer(kTimerNeedSave); }
  bool IsNewArrivalRunning() const override { return newArrival.load(); }
  BOOL SaveSpamMailFile() override { return Write("spam", spamOk); }
  BOOL SaveGarbageSpamMailFile() override { return Write("garbage", TRUE); }
  void RenumberSpamList() override { Write("renumber", TRUE); }
  void SaveDataFile(DWORD flags) override {
    Write("data:" + std::to_string(flags), TRUE);
    for (DWORD bit : {kNeedSaveArrival, kNeedSaveDeleted}) {
      if (flags & bit) ++written[bit];
    }
    if (duringDataSave) duringDataSave();
  }
  BOOL SaveLastAccessFile() override { return Write("lastaccess", TRUE); }
  BOOL SaveIniFile() override {
    ++written[kNeedSaveIni];
    return Write("ini", TRUE);
  }
  void ClearSpamUpdatePending() override { ++pendingCleared; }

  BOOL Write(const std::string& what, BOOL ok) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(what);
    times.push_back(GetMessageLoop()->NowMs());
    return ok;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  CSaveScheduler scheduler{*this};
  std::atomic<bool> newArrival{false};
  BOOL spamOk = TRUE;
  int pendingCleared = 0;
  std::function<void()> duringDataSave;
  std::atomic<int> written[0x40] = {};
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<ULONGLONG> times;
};

using Calls = std::vector<std::string>;

class SaveSchedulerTest : public testing::Test {
 protected:
  CTestMessageLoop loop;
  SchedulerWnd wnd;
};

TEST_F(SaveSchedulerTest, ThreeReservations300msApartGiveOneSaveASecondAfterTheLast) {
  wnd.scheduler.ReserveNeedSave(kNeedSaveIni);
  loop.AdvanceBy(300);
  wnd.scheduler.ReserveNeedSave(kNeedSaveIni);
  loop.AdvanceBy(300);
  wnd.scheduler.ReserveNeedSave(kNeedSaveIni);
  loop.AdvanceBy(999);
  EXPECT_TRUE(wnd.Calls().empty());
  loop.AdvanceBy(1);
  EXPECT_EQ(wnd.Calls(), Calls{"ini"});
  EXPECT_EQ(wnd.times, (std::vector<ULONGLONG>{1600}));
  EXPECT_EQ(wnd.scheduler.GetNeedSave(), 0u);
  // The timer fired once.
  loop.AdvanceBy(10000);
  EXPECT_EQ(wnd.Calls(), Calls{"ini"});
}

TEST_F(SaveSchedulerTest, WritersRunInTheirOrderAndASavedSpamListBringsTheLastAccessFile) {
  struct Row {
    DWORD bits;
    BOOL spamOk;
    Calls calls;
  };
  const Row rows[] = {
      {kNeedSaveSpamList, TRUE, {"spam", "lastaccess"}},
      {kNeedSaveSpamList, FALSE, {"spam"}},
      {kNeedSaveSpamList | kNeedSaveIni, TRUE, {"spam", "lastaccess", "ini"}},
      // The save thread writes the last-access file after the data files.
      {0x3F, TRUE, {"spam", "garbage", "renumber", "data:12", "ini"}},
      {kNeedSaveSpamGarbage | kNeedSaveLastAccess, TRUE, {"garbage", "lastaccess"}},
      {kNeedSaveDeleted, TRUE, {"renumber", "data:8"}},
      {kNeedSaveLastAccess, TRUE, {"lastaccess"}},
      {0, TRUE, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bits);
    wnd.calls.clear();
    wnd.pendingCleared = 0;
    wnd.spamOk = r.spamOk;
    wnd.scheduler.ReserveNeedSave(r.bits);
    loop.AdvanceBy(1000);
    EXPECT_EQ(wnd.Calls(), r.calls);
    EXPECT_EQ(wnd.pendingCleared, 1);
  }
}

TEST_F(SaveSchedulerTest, TheNewArrivalThreadRenewsTheReservationUntilItEnds) {
  wnd.newArrival = true;
  wnd.scheduler.ReserveNeedSave(kNeedSaveArrival | kNeedSaveIni);
  loop.AdvanceBy(3500);
  EXPECT_TRUE(wnd.Calls().empty());
  EXPECT_EQ(wnd.scheduler.GetNeedSave(), kNeedSaveArrival | kNeedSaveIni);
  EXPECT_EQ(wnd.pendingCleared, 3);  // every firing
  wnd.newArrival = false;
  // Written at the first firing that finds the thread ended.
  loop.AdvanceBy(499);
  EXPECT_TRUE(wnd.Calls().empty());
  loop.AdvanceBy(1);
  EXPECT_EQ(wnd.Calls(), (Calls{"renumber", "data:4", "ini"}));
  EXPECT_EQ(wnd.times.back(), 4000u);
}

TEST_F(SaveSchedulerTest, AReservationMadeWhileASaveRunsIsWrittenByTheNextSave) {
  // A worker reserves while the data files are being written.
  wnd.duringDataSave = [this] {
    wnd.duringDataSave = nullptr;
    std::thread worker([this] { wnd.scheduler.ReserveNeedSave(kNeedSaveDeleted); });
    worker.join();
  };
  wnd.scheduler.ReserveNeedSave(kNeedSaveArrival);
  loop.AdvanceBy(1000);
  EXPECT_EQ(wnd.Calls(), (Calls{"renumber", "data:4"}));
  EXPECT_EQ(wnd.scheduler.GetNeedSave(), kNeedSaveDeleted);
  loop.AdvanceBy(1000);
  EXPECT_EQ(wnd.Calls(), (Calls{"renumber", "data:4", "renumber", "data:8"}));
}

TEST_F(SaveSchedulerTest, ReservationsFromSeveralThreadsLoseNoBit) {
  // Each thread owns one bit: it reserves it and waits until a save has
  // written it, many times over, while the loop keeps saving.
  const DWORD bits[] = {kNeedSaveIni, kNeedSaveArrival, kNeedSaveDeleted};
  constexpr int kRounds = 200;
  std::atomic<int> lost{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (DWORD bit : bits) {
    threads.emplace_back([&, bit] {
      for (int i = 0; i < kRounds; ++i) {
        const int before = wnd.written[bit].load();
        wnd.scheduler.ReserveNeedSave(bit);
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (wnd.written[bit].load() == before && GetTickCount64() < deadline) std::this_thread::yield();
        if (wnd.written[bit].load() == before) {
          ++lost;
          break;
        }
      }
      ++finished;
    });
  }
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (finished.load() < static_cast<int>(std::size(bits)) && GetTickCount64() < deadline) {
    loop.WaitForMessage(5);
    loop.AdvanceBy(1000);
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(lost.load(), 0);
}

TEST_F(SaveSchedulerTest, SaveNowWritesAtOnceEvenWhileTheNewArrivalFlagStands) {
  wnd.newArrival = true;
  wnd.scheduler.ReserveNeedSave(kNeedSaveIni | kNeedSaveSpamGarbage);
  EXPECT_EQ(wnd.scheduler.SaveNow(), kNeedSaveIni | kNeedSaveSpamGarbage);
  EXPECT_EQ(wnd.Calls(), (Calls{"garbage", "ini"}));
  // The posted 215 re-arms the timer, which then finds nothing.
  loop.AdvanceBy(2000);
  EXPECT_EQ(wnd.Calls(), (Calls{"garbage", "ini"}));
}

}  // namespace
