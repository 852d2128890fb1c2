/*
 * Runs queued function objects on worker threads and keeps two counts of the work left. The
 * pending count starts at the announced batch size and serves progress and WaitForPending; the
 * unfinished count covers only tasks really queued and is what the destructor waits for. AddTask
 * feeds the queue, WorkerLoop empties it, and FinishOne lowers both counts together under the
 * mutex.
 */
#include "mailmodel/spam_task_pool.h"

#include <chrono>
#include <exception>

#include "core/system_info.h"
#include "mailmodel/mail_model_log.h"

CSpamTaskPool::~CSpamTaskPool() {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only the tasks really queued are waited for: a batch whose caller
    // stopped adding early must not keep the destructor waiting for ever.
    m_doneCv.wait(lock, [this] { return m_nUnfinished == 0; });
    m_bStop = true;
  }
  m_queueCv.notify_all();
  for (std::thread& t : m_threads) {
    if (t.joinable()) t.join();
  }
}

void CSpamTaskPool::Init(int n) {
  if (n < 0) n = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_queue and the workers use raw pointers to the tasks owned here, so Init must not be called
    // while a task is queued or running.
    m_tasks.clear();
    m_tasks.reserve(static_cast<size_t>(n));
    m_nCapacity = n;
    m_nAdded = 0;
    m_nPending.store(n, std::memory_order_release);
    m_bCancel.store(false, std::memory_order_release);
  }
  if (m_threads.empty()) Start(0);
}

void CSpamTaskPool::Start(int threads) {
  if (!m_threads.empty()) return;
  if (threads <= 0) threads = GetProcessorCount();
  if (threads <= 0) threads = 1;
  m_threads.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { WorkerLoop(); });
}

void CSpamTaskPool::AddTask(std::function<void()> task) {
  if (m_threads.empty()) Start(0);
  std::lock_guard<std::mutex> lock(m_mutex);
  // After Init(2) a third task raises the capacity to 3 and the pending count by one, so its
  // completion stays balanced.
  if (m_nAdded >= m_nCapacity) {
    ++m_nCapacity;
    m_nPending.fetch_add(1, std::memory_order_acq_rel);
  }
  ++m_nAdded;
  // A dropped task still lowers the pending count. Announced tasks that are never added keep it
  // above 0, even after a cancel.
  if (m_bCancel.load(std::memory_order_acquire)) {
    m_nPending.fetch_sub(1, std::memory_order_acq_rel);
    m_doneCv.notify_all();
    return;
  }
  m_tasks.push_back(std::make_unique<CSpamTask>(std::move(task)));
  m_queue.push_back(m_tasks.back().get());
  ++m_nUnfinished;
  m_queueCv.notify_one();
}

bool CSpamTaskPool::WaitForPending(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto done = [this] { return m_nPending.load(std::memory_order_acquire) <= 0; };
  if (timeoutMs == INFINITE) {
    m_doneCv.wait(lock, done);
    return true;
  }
  return m_doneCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void CSpamTaskPool::FinishOne() {
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_nUnfinished;
  m_nPending.fetch_sub(1, std::memory_order_acq_rel);
  m_doneCv.notify_all();
}

void CSpamTaskPool::WorkerLoop() {
  for (;;) {
    CSpamTask* task = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_queueCv.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
      if (m_queue.empty()) return;  // stopping, and nothing left
      task = m_queue.front();
      m_queue.pop_front();
    }
    // The task runs without the mutex, so workers run in parallel. A skipped one still reaches
    // FinishOne, without which the destructor would wait for ever.
    if (!IsCancelled()) {
      // A task that throws must not take the worker (and the process) with
      // it; the batch still completes.
      try {
        task->Run();
      } catch (CException& e) {
        MailModelLog("! CSpamTaskPool::Execute() - CException: " + GetExceptionMessage(e));
      } catch (std::exception& e) {
        MailModelLog(CStringA("! CSpamTaskPool::Execute() - exception: ") + e.what());
      } catch (...) {
        MailModelLog("! CSpamTaskPool::Execute() - unknown exception");
      }
    }
    FinishOne();
  }
}
