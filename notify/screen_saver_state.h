// CScreenSaverState: whether a screen saver runs, as a worker thread keeps
// it, so that the balloon's 50 ms check reads a flag and never waits for
// the session bus. The worker asks the probe (the screen-saver port and the
// program's own screen saver) every interval. Start, Stop and IsRunning may
// be called from any thread; the probe runs on the worker only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CScreenSaverState {
 public:
  explicit CScreenSaverState(std::function<bool()> probe,
                             std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  ~CScreenSaverState();
  CScreenSaverState(const CScreenSaverState&) = delete;
  CScreenSaverState& operator=(const CScreenSaverState&) = delete;

  // Starts the worker (again nothing while it runs).
  void Start();
  // Ends the worker and waits for it.
  void Stop();
  // The last answer of the probe.
  bool IsRunning() const { return m_bRunning.load(); }
  // One probe now, on the caller's thread (the worker's step; tests).
  void PollOnce() { m_bRunning.store(m_probe()); }

 private:
  void Run();

  std::function<bool()> m_probe;
  std::chrono::milliseconds m_interval;
  std::atomic<bool> m_bRunning{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_bStop = false;
  std::thread m_thread;
};
