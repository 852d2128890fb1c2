/*
 * Runs the probe on a worker thread at each interval and keeps its last answer, until Stop wakes
 * and joins the thread.
 */
#include "notify/screen_saver_state.h"

CScreenSaverState::CScreenSaverState(std::function<bool()> probe, std::chrono::milliseconds interval)
    : m_probe(std::move(probe)), m_interval(interval) {}

CScreenSaverState::~CScreenSaverState() { Stop(); }

void CScreenSaverState::Start() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_thread.joinable()) return;
  m_bStop = false;
  m_thread = std::thread([this] { Run(); });
}

void CScreenSaverState::Stop() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
    // Moved out so that the join happens without the lock, which Run needs to finish.
    worker = std::move(m_thread);
  }
  m_wake.notify_all();
  if (worker.joinable()) worker.join();
}

void CScreenSaverState::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bStop) {
    // A slow probe must not hold up Start or Stop.
    lock.unlock();
    PollOnce();
    lock.lock();
    m_wake.wait_for(lock, m_interval, [this] { return m_bStop; });
  }
}
