// The matching task pool: every task runs once, on one worker per
// processor; cancelling skips what has not started; destruction waits for
// what was added (and only for that).
#include "mailmodel/spam_task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/system_info.h"
#include "tests/support/recording_app_services.h"

namespace {

// A gate the tasks wait at until the test opens it.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiting;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_open; });
  }
  void WaitForWaiters(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this, n] { return m_waiting >= n; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_waiting = 0;
  bool m_open = false;
};

TEST(SpamTaskPoolTest, AnEmptyBatchIsDoneAtOnce) {
  auto pool = std::make_unique<CSpamTaskPool>();
  pool->Init(0);
  EXPECT_EQ(pool->GetPending(), 0);
  EXPECT_TRUE(pool->WaitForPending(0));
  pool.reset();  // must not wait for anything
}

TEST(SpamTaskPoolTest, RunsEveryTaskOnceOnOneWorkerPerProcessor) {
  std::atomic<int> runs{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  {
    CSpamTaskPool pool;
    pool.Init(500);
    EXPECT_EQ(pool.GetThreadCount(), GetProcessorCount());
    EXPECT_EQ(pool.GetPending(), 500);
    for (int i = 0; i < 500; ++i) {
      pool.AddTask([&] {
        runs.fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
      });
    }
    EXPECT_TRUE(pool.WaitForPending(INFINITE));
    EXPECT_EQ(pool.GetPending(), 0);
  }
  EXPECT_EQ(runs.load(), 500);
  EXPECT_LE(static_cast<int>(threads.size()), GetProcessorCount());
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(SpamTaskPoolTest, CancellingSkipsWhatHasNotStartedAndDropsLaterTasks) {
  Gate gate;
  std::atomic<int> runs{0};
  CSpamTaskPool pool;
  pool.Start(2);
  pool.Init(12);
  for (int i = 0; i < 2; ++i) {
    pool.AddTask([&] {
      gate.Wait();
      runs.fetch_add(1);
    });
  }
  gate.WaitForWaiters(2);  // both workers are busy
  for (int i = 0; i < 6; ++i) pool.AddTask([&] { runs.fetch_add(1); });
  pool.Cancel();
  for (int i = 0; i < 4; ++i) pool.AddTask([&] { runs.fetch_add(1); });  // dropped
  EXPECT_EQ(pool.GetPending(), 8);  // the 4 dropped ones are counted as done
  gate.Open();
  EXPECT_TRUE(pool.WaitForPending(INFINITE));
  EXPECT_EQ(pool.GetPending(), 0);
  EXPECT_EQ(runs.load(), 2);  // only the two that had started
}

TEST(SpamTaskPoolTest, DestroyingThePoolWaitsForRunningTasks) {
  std::atomic<int> finished{0};
  Gate gate;
  std::thread opener;
  {
    CSpamTaskPool pool;
    pool.Start(2);
    pool.Init(2);
    for (int i = 0; i < 2; ++i) {
      pool.AddTask([&] {
        gate.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished.fetch_add(1);
      });
    }
    gate.WaitForWaiters(2);
    opener = std::thread([&] { gate.Open(); });
  }
  EXPECT_EQ(finished.load(), 2);
  opener.join();
}

TEST(SpamTaskPoolTest, FewerTasksThanAnnouncedDoNotHangTheDestructor) {
  std::atomic<int> runs{0};
  {
    CSpamTaskPool pool;
    pool.Init(10);
    for (int i = 0; i < 3; ++i) pool.AddTask([&] { runs.fetch_add(1); });
    // The caller stopped early: the pending count never reaches 0 ...
    EXPECT_FALSE(pool.WaitForPending(200));
    EXPECT_EQ(pool.GetPending(), 7);
  }  // ... and yet the pool goes once the three have run.
  EXPECT_EQ(runs.load(), 3);
}

TEST(SpamTaskPoolTest, TasksBeyondTheAnnouncedNumberAreCounted) {
  std::atomic<int> runs{0};
  CSpamTaskPool pool;
  pool.Init(1);
  for (int i = 0; i < 3; ++i) pool.AddTask([&] { runs.fetch_add(1); });
  EXPECT_TRUE(pool.WaitForPending(INFINITE));
  EXPECT_EQ(runs.load(), 3);
  EXPECT_EQ(pool.GetPending(), 0);
}

TEST(SpamTaskPoolTest, AThrowingTaskIsLoggedAndTheBatchCompletes) {
  RecordingAppServices app;
  std::atomic<int> runs{0};
  {
    CSpamTaskPool pool;
    pool.Init(3);
    pool.AddTask([] { throw std::runtime_error("broken task"); });
    pool.AddTask([&] { runs.fetch_add(1); });
    pool.AddTask([&] { runs.fetch_add(1); });
    EXPECT_TRUE(pool.WaitForPending(INFINITE));
  }
  EXPECT_EQ(runs.load(), 2);
  EXPECT_NE(app.LogBytes(AppLog::System).find("broken task"), std::string::npos);
}

}  // namespace
