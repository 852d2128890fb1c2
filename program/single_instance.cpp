#include "program/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxRequestBytes = 256;

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

bool SamePeerUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

sigset_t ExitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

std::string GetInstanceSocketPath(const std::string& fallbackFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime && runtime[0] == '/' ? runtime : fallbackFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "quillon.sock";
}

EInstanceWait AskRunningInstance(const std::string& path, const std::string& request, int tries, int intervalMs) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return EInstanceWait::NoneRunning;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return EInstanceWait::NoneRunning;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return EInstanceWait::NoneRunning;  // nobody listens: a stale socket or none
  }
  const std::string line = request + "\n";
  if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    close(fd);
    return EInstanceWait::Exited;
  }
  for (int i = 0; i < tries; ++i) {
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, intervalMs);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      char buf[64];
      const ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) {  // the running copy has ended
        close(fd);
        return EInstanceWait::Exited;
      }
    }
  }
  close(fd);
  return EInstanceWait::StillRunning;
}

namespace {

// Threads that libraries start before main (the web view's engine starts
// some as it loads) do not have the exit signals blocked: one of them may
// take a SIGTERM. The handler hands it to the listener as the blocked ones
// reach it through its signal descriptor, so it is never the default
// action (the end without the exit's order).
int g_exitSignalEvent = -1;

void OnExitSignal(int) {
  const int saved = errno;
  const uint64_t one = 1;
  if (g_exitSignalEvent >= 0 && write(g_exitSignalEvent, &one, sizeof(one)) < 0) {
    // Nothing to be done in a handler; the counter stays as it was.
  }
  errno = saved;
}

}  // namespace

void BlockExitSignals() {
  const sigset_t set = ExitSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (g_exitSignalEvent < 0) g_exitSignalEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = &OnExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

CInstanceListener::~CInstanceListener() { Stop(); }

bool CInstanceListener::Start(const std::string& path, std::function<void(const std::string&)> onRequest,
                              bool withSignals) {
  m_onRequest = std::move(onRequest);
  m_path = path;
  m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (withSignals) {
    const sigset_t set = ExitSignals();
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  // The socket is made under a name of this process's own and moved onto
  // the shared name only once it listens: a second start that finds the
  // name always finds someone answering on it. The move also replaces a
  // socket left by a copy that ended without removing it, or the one of a
  // copy that did not go in time.
  bool listening = false;
  // A path too long to take a second name is bound in place; the name then
  // shows a moment before it answers. No path: the signals alone.
  sockaddr_un addr;
  std::string own = path + "." + std::to_string(getpid());
  if (!FillAddress(own, addr)) own = path;
  if (!path.empty() && FillAddress(own, addr)) {
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd >= 0) {
      unlink(own.c_str());
      const mode_t old = umask(0077);
      const bool bound = bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
      umask(old);
      struct stat st{};
      if (bound && listen(m_listenFd, 4) == 0 && stat(own.c_str(), &st) == 0 &&
          (own == path || rename(own.c_str(), path.c_str()) == 0)) {
        m_inode = st.st_ino;
        listening = true;
      } else {
        if (bound) unlink(own.c_str());
        close(m_listenFd);
        m_listenFd = -1;
      }
    }
  }
  m_thread = std::thread([this] { Run(); });
  return listening;
}

void CInstanceListener::Stop() {
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    if (write(m_stopFd, &one, sizeof(one)) < 0) {
    }
    m_thread.join();
  }
  if (m_listenFd >= 0) {
    close(m_listenFd);
    m_listenFd = -1;
    // Only our own socket: a newer copy may have taken the name over.
    struct stat st{};
    if (stat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode) unlink(m_path.c_str());
  }
  for (int fd : {m_signalFd, m_stopFd})
    if (fd >= 0) close(fd);
  m_signalFd = m_stopFd = -1;
  // The peers stay open: a copy waiting for this one to end sees the
  // connection close with the process.
}

void CInstanceListener::Run() {
  struct Conn {
    int fd;
    std::string buf;
  };
  std::vector<Conn> reading;
  for (;;) {
    const int handled = m_signalFd >= 0 ? g_exitSignalEvent : -1;
    std::vector<pollfd> fds = {{m_stopFd, POLLIN, 0}, {m_signalFd, POLLIN, 0}, {m_listenFd, POLLIN, 0},
                               {handled, POLLIN, 0}};
    for (const Conn& c : reading) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (m_signalFd >= 0 && (fds[1].revents & POLLIN)) {
      signalfd_siginfo info;
      while (read(m_signalFd, &info, sizeof(info)) == sizeof(info)) m_onRequest(kInstanceRequestExit);
    }
    if (handled >= 0 && (fds[3].revents & POLLIN)) {
      uint64_t count = 0;
      if (read(handled, &count, sizeof(count)) == sizeof(count) && count > 0) m_onRequest(kInstanceRequestExit);
    }
    // Only the connections polled this time have an entry in fds.
    const size_t polled = reading.size();
    if (m_listenFd >= 0 && (fds[2].revents & POLLIN)) {
      const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        if (SamePeerUser(fd))
          reading.push_back({fd, {}});
        else
          close(fd);
      }
    }
    for (size_t i = 0; i < polled; ++i) {
      if (!fds[4 + i].revents) continue;
      Conn& c = reading[i];
      char buf[128];
      const ssize_t n = recv(c.fd, buf, sizeof(buf), 0);
      if (n > 0) c.buf.append(buf, static_cast<size_t>(n));
      const size_t nl = c.buf.find('\n');
      if (n <= 0 || nl != std::string::npos || c.buf.size() > kMaxRequestBytes) {
        if (nl != std::string::npos) m_onRequest(c.buf.substr(0, nl));
        if (n <= 0 || c.buf.size() > kMaxRequestBytes) {
          close(c.fd);
        } else {
          m_peers.push_back(c.fd);
        }
        c.fd = -1;
      }
    }
    std::erase_if(reading, [](const Conn& c) { return c.fd < 0; });
  }
}
