#include "core/screen_saver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/app_services.h"
#include "core/util.h"
#include "platform/sync.h"

extern char** environ;

namespace {

// Longer than the 2000 ms reply timeout passed to the program, so that it can normally give up by
// itself before it is killed.
constexpr DWORD kDbusTimeoutMs = 3000;
constexpr ULONGLONG kActiveCacheMs = 1000;
constexpr UINT kBlankWindowTimerId = 1;
constexpr UINT kBlankWindowTimerMs = 200;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::atomic<IClock*> g_pClock{nullptr};
IClock& Clock() {
  IClock* clock = g_pClock.load();
  return clock ? *clock : GetSystemClock();
}

// The process-wide screen-saver state. The default port lives here so that
// the watch thread, joined first, never outlives it.
struct ScreenSaverState {
  // WatchThread does not take this lock, so StopScreenSaver can hold it while joining the thread.
  CCriticalSection lock;
  std::thread thread;
  std::atomic<bool> threadRunning{false};
  std::atomic<bool> running{false};        // cleared to ask the thread to stop
  std::atomic<bool> started{false};        // the screen saver the thread started shows
  std::atomic<bool> alreadyActive{false};  // one was running before the thread began
  std::atomic<bool> windowAlive{false};
  std::atomic<IScreenSaverPort*> installed{nullptr};
  std::unique_ptr<IScreenSaverPort> defaultPort;
  std::once_flag defaultChosen;

  ~ScreenSaverState() {
    running = false;
    if (thread.joinable()) thread.join();
  }
};

ScreenSaverState& State() {
  static ScreenSaverState state;
  return state;
}

void WatchThread() {
  ScreenSaverState& st = State();
  IScreenSaverPort& port = GetScreenSaverPort();
  st.started = false;
  st.alreadyActive = port.IsActive();
  if (port.Activate()) {
    // Activation may take effect late, so the thread polls until the screen saver shows or running
    // is cleared. If Activate fails, started stays false and the thread falls through to its end.
    while (st.running) {
      if (port.IsActive()) {
        st.started = true;
        break;
      }
      Pause(20);
    }
  }
  if (st.started) {
    // This releases the wait in StartScreenSaver.
    st.windowAlive = true;
    if (IsBlankWindowShown()) SetBlankWindowTimer();
  }
  while (st.running && st.started && port.IsActive()) Pause(100);
  st.windowAlive = false;
  st.started = false;
  st.running = false;
  // Cleared last: whoever sees it false finds the other flags already settled.
  st.threadRunning = false;
}

}  // namespace

// --- running a program ------------------------------------------------------------

bool RunProgramForOutput(const std::vector<std::string>& argv, DWORD timeoutMs, std::string& output) {
  // The child writes into a pipe that is read here until it closes or the deadline passes. True
  // needs a normal exit with code 0 in time; on false, output may still hold a partial reply.
  output.clear();
  if (argv.empty()) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end is closed next; if it stayed open, read would never report the end of
  // the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }

  // Fixed once, so interrupted calls and output arriving in small pieces do not extend it: with
  // 3000 ms allowed and 1200 spent, the next poll waits at most 1800.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  char buf[1024];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timedOut = n == 0;
      break;
    }
    // Output beyond the cap below is still read and dropped, so the child does not block on a full
    // pipe.
    ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // A reply is a few lines; anything huge is not one.
    if (output.size() < 65536) output.append(buf, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  // Without the kill, waitpid would wait as long as the stuck program runs. The wait itself is
  // needed in either case, to leave no zombie.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- the D-Bus port ----------------------------------------------------------------

CDbusScreenSaverPort::CDbusScreenSaverPort(const std::string& program, IClock* clock)
    : m_program(program), m_pClock(clock) {}

bool CDbusScreenSaverPort::ParseBooleanReply(const std::string& reply, bool* value) {
  size_t at = reply.find("boolean ");
  if (at == std::string::npos) return false;
  // Five characters fit "false"; for "true" the fifth may be a line end, hence the comparison of
  // four only. The value is left untouched when neither word is found.
  std::string word = reply.substr(at + 8, 5);
  if (word.compare(0, 4, "true") == 0) {
    *value = true;
    return true;
  }
  if (word == "false") {
    *value = false;
    return true;
  }
  return false;
}

// The caller holds m_mutex, which guards the availability and the cached answer.
bool CDbusScreenSaverPort::Call(const char* method, const char* argument, bool* value) {
  std::vector<std::string> argv = {m_program,
                                   "--session",
                                   "--print-reply",
                                   "--reply-timeout=2000",
                                   "--dest=org.freedesktop.ScreenSaver",
                                   "/org/freedesktop/ScreenSaver",
                                   std::string("org.freedesktop.ScreenSaver.") + method};
  if (argument) argv.emplace_back(argument);
  std::string reply;
  bool ok = RunProgramForOutput(argv, kDbusTimeoutMs, reply) && ParseBooleanReply(reply, value);
  // One success settles it at 1, and later failures do not take that back. A failure before any
  // success gives 0, which a later success still raises to 1.
  m_nAvailable = ok ? 1 : (m_nAvailable == 1 ? 1 : 0);
  return ok;
}

bool CDbusScreenSaverPort::IsAvailable() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_nAvailable < 0) {
    bool value = false;
    Call("GetActive", nullptr, &value);
  }
  return m_nAvailable == 1;
}

bool CDbusScreenSaverPort::IsActive() {
  std::lock_guard<std::mutex> guard(m_mutex);
  IClock& clock = m_pClock ? *m_pClock : GetSystemClock();
  ULONGLONG now = clock.NowMs();
  // An answer obtained at 5000 ms serves until 5999 and is renewed at 6000. This keeps the 20 ms
  // polling of WatchThread from launching a program each time. A failed query is cached too, as
  // not active.
  if (m_bKnown && now - m_nCheckedMs < kActiveCacheMs) return m_bActive;
  bool value = false;
  m_bActive = Call("GetActive", nullptr, &value) && value;
  m_bKnown = true;
  m_nCheckedMs = now;
  return m_bActive;
}

bool CDbusScreenSaverPort::Activate() {
  std::lock_guard<std::mutex> guard(m_mutex);
  bool value = false;
  bool ok = Call("SetActive", "boolean:true", &value) && value;
  // Otherwise WatchThread, which asks just before activating, would go on seeing that older
  // answer.
  m_bKnown = false;  // the next IsActive asks again
  return ok;
}

// --- the port in use ------------------------------------------------------------------

IScreenSaverPort& GetScreenSaverPort() {
  ScreenSaverState& st = State();
  // An installed port wins on every call; the default is chosen once, when first needed, and the
  // environment is not consulted again.
  if (IScreenSaverPort* port = st.installed.load()) return *port;
  std::call_once(st.defaultChosen, [&st] {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus && *bus)
      st.defaultPort = std::make_unique<CDbusScreenSaverPort>();
    else
      st.defaultPort = std::make_unique<CNoScreenSaverPort>();
  });
  return *st.defaultPort;
}

// Only the pointer is kept, so the port must outlive its use. A running WatchThread stays with the
// port it fetched at its start.
void SetScreenSaverPort(IScreenSaverPort* port) { State().installed.store(port); }

void SetScreenSaverClock(IClock* clock) { g_pClock.store(clock); }

// --- the routines ----------------------------------------------------------------------

CString GetScreenSaverPath() {
  CString path;
  if (!ReadRegistryString(L"Control Panel\\Desktop", L"SCRNSAVE.EXE", path)) return CString();
  return path;
}

CString GetScreenSaverFileName(const CString& path) {
  int cut = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
  return cut < 0 ? path : path.Mid(cut + 1);
}

CString GetScreenSaverFileName() { return GetScreenSaverFileName(GetScreenSaverPath()); }

void StartScreenSaver() {
  ScreenSaverState& st = State();
  // Checked without the lock so that a second caller returns at once while the first is still
  // waiting below.
  if (st.threadRunning) return;
  CSingleLock guard(&st.lock, TRUE);
  if (st.threadRunning) return;  // another caller got here first
  if (!IsBlankWindowShown()) ShowBlankWindow();

  st.running = false;
  // A finished thread must be joined too: assigning to a joinable std::thread ends the process,
  // and its last flag writes must be over before the flags are set anew.
  if (st.thread.joinable()) st.thread.join();
  st.windowAlive = false;
  // Set before the thread starts, so that giving up below cannot be undone
  // by a thread that starts late.
  st.running = true;
  st.threadRunning = true;
  st.thread = std::thread(WatchThread);

  const ULONGLONG start = Clock().NowMs();
  // The second condition ends the wait early when activation failed and the thread is gone.
  while (!st.windowAlive && st.threadRunning) {
    if (Clock().NowMs() - start >= kScreenSaverShowLimitMs) {
      // Only asks the thread to stop; it is joined by the next start, by StopScreenSaver or at
      // exit.
      st.running = false;
      break;
    }
    Pause(10);
  }
}

bool IsScreenSaverThreadRunning() { return State().threadRunning; }

// Ends the watching, not the screen saver itself: the port is not told anything. The join may have
// to wait for a port call in progress.
void StopScreenSaver() {
  ScreenSaverState& st = State();
  CSingleLock guard(&st.lock, TRUE);
  st.running = false;
  if (st.thread.joinable()) st.thread.join();
}

BOOL IsScreenSaverWindowAlive() {
  ScreenSaverState& st = State();
  // Waits for a start in progress, so the answer reflects its outcome.
  CSingleLock guard(&st.lock, TRUE);
  return st.windowAlive ? TRUE : FALSE;
}

BOOL IsScreenSaverRunning() {
  ScreenSaverState& st = State();
  CSingleLock guard(&st.lock, TRUE);
  // Asks the port, so a screen saver that was not started here counts as well.
  return GetScreenSaverPort().IsActive() ? TRUE : FALSE;
}

BOOL IsBlankWindowShown() { return App().IsScreenCovered() ? TRUE : FALSE; }

void SetBlankWindowTimer() {
  IAppServices& app = App();
  if (app.IsScreenCovered()) app.SetScreenCoverTimer(kBlankWindowTimerId, kBlankWindowTimerMs);
}

void ShowBlankWindow() { App().CoverScreen(); }
