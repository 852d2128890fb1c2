// One running copy per user. The running copy listens on a local socket
// in the user's runtime folder ($XDG_RUNTIME_DIR, else the settings
// folder); a second start connects, asks it to exit in order and waits for
// it to go (it holds the connection open until its process ends), trying
// at most 30 times 500 ms, and then starts whether it went or not. Only a
// peer of the same user is listened to. SIGTERM and SIGHUP arrive on the
// same listener and ask for the same orderly exit.
//
// The listener runs a thread of its own; its callback must hand the work
// to the GUI thread (it never touches a window itself).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

constexpr int kInstanceWaitTries = 30;
constexpr int kInstanceWaitIntervalMs = 500;
// The requests a peer may send, one line each.
constexpr const char* kInstanceRequestExit = "exit";

// $XDG_RUNTIME_DIR/quillon.sock when that folder is absolute, else
// fallbackFolder/quillon.sock.
std::string GetInstanceSocketPath(const std::string& fallbackFolder);

enum class EInstanceWait { NoneRunning, Exited, StillRunning };
// Sends request and waits as above (tries x intervalMs at most) for the
// running copy to close the connection.
EInstanceWait AskRunningInstance(const std::string& path, const std::string& request = kInstanceRequestExit,
                                 int tries = kInstanceWaitTries, int intervalMs = kInstanceWaitIntervalMs);

// Blocks SIGTERM and SIGHUP in the calling thread; call first in main, so
// that every thread started later has them blocked and only the listener
// takes them.
void BlockExitSignals();

class CInstanceListener {
 public:
  CInstanceListener() = default;
  ~CInstanceListener();
  CInstanceListener(const CInstanceListener&) = delete;
  CInstanceListener& operator=(const CInstanceListener&) = delete;

  // Binds the socket (replacing a stale one, mode 0600) and starts the
  // thread. onRequest gets each request line, and "exit" for SIGTERM or
  // SIGHUP when withSignals. False when the socket cannot be made; the
  // signals are still listened to then. An empty path makes no socket: the
  // signals alone (false then too).
  bool Start(const std::string& path, std::function<void(const std::string&)> onRequest, bool withSignals = true);
  void Stop();
  const std::string& GetPath() const { return m_path; }

 private:
  void Run();
  std::string m_path;
  ino_t m_inode = 0;
  int m_listenFd = -1;
  int m_signalFd = -1;
  int m_stopFd = -1;
  std::vector<int> m_peers;  // kept open until the process ends
  std::function<void(const std::string&)> m_onRequest;
  std::thread m_thread;
};
