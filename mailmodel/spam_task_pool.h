// CSpamTaskPool: the small thread pool on which many mails are judged
// against the spam list at once. A caller makes one pool for one batch,
// announces how many tasks the batch has (Init), adds each task, polls
// GetPending while it shows progress, and destroys the pool, which waits for
// the tasks it was given and ends its workers.
//
// The owner thread calls Init, AddTask, Cancel and the destructor; the
// workers run the tasks, one task per worker at a time, in the order they
// were added. GetPending may be read from any thread. A task must not
// destroy its own pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/object.h"
#include "platform/types.h"

// One queued task: a function object without arguments.
class CSpamTask : public CObject {
 public:
  explicit CSpamTask(std::function<void()> function) : m_function(std::move(function)) {}
  void Run() {
    if (m_function) m_function();
  }

 private:
  std::function<void()> m_function;
};

class CSpamTaskPool {
 public:
  CSpamTaskPool() = default;
  CSpamTaskPool(const CSpamTaskPool&) = delete;
  CSpamTaskPool& operator=(const CSpamTaskPool&) = delete;
  // Waits until every task added has run (or been skipped), then ends the
  // workers. Tasks announced by Init but never added are not waited for.
  ~CSpamTaskPool();

  // Announces a batch of n tasks: the pending count becomes n, the cancel
  // flag is cleared, and the workers are started when none runs yet.
  void Init(int n);
  // Starts the workers: threads = 0 means one per processor. Does nothing
  // when workers run already.
  void Start(int threads);
  // Queues a task (after a cancel it is dropped and only counted as done).
  // A task beyond the announced number is announced by this call.
  void AddTask(std::function<void()> task);
  // Tasks announced and not yet finished or dropped; a polling value.
  int GetPending() const { return m_nPending.load(std::memory_order_acquire); }
  // Tasks not yet started are skipped from now on; a running task runs on.
  void Cancel() { m_bCancel.store(true, std::memory_order_release); }
  bool IsCancelled() const { return m_bCancel.load(std::memory_order_acquire); }
  // Blocks until the pending count is 0 or timeoutMs has passed (INFINITE
  // waits for ever); true when it reached 0.
  bool WaitForPending(DWORD timeoutMs);

  int GetThreadCount() const { return static_cast<int>(m_threads.size()); }
  int GetCapacity() const { return m_nCapacity; }
  int GetAddedCount() const { return m_nAdded; }

 private:
  void WorkerLoop();
  void FinishOne();

  std::vector<std::thread> m_threads;
  std::vector<std::unique_ptr<CSpamTask>> m_tasks;  // the task slots, owned
  int m_nCapacity = 0;
  int m_nAdded = 0;

  mutable std::mutex m_mutex;  // guards the queue, the counts and the flags below
  std::condition_variable m_queueCv;
  std::condition_variable m_doneCv;
  std::deque<CSpamTask*> m_queue;
  int m_nUnfinished = 0;  // queued and not yet run or skipped
  bool m_bStop = false;
  std::atomic<int> m_nPending{0};
  std::atomic<bool> m_bCancel{false};
};
