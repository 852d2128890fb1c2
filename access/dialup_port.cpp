/*
 * Dials, watches and hangs up network links by running nmcli and reading its terse output, behind
 * a port object that can be swapped at run time. A dial gets its own thread, which brings the
 * profile up, reports through the notifier and then polls the active list until the link drops or
 * is hung up. Callers know a connection by a handle, which maps to a profile name. One mutex
 * guards the handle maps, the thread list and the hang-up marks; it is released before nmcli or a
 * notifier runs.
 */
#include "access/dialup_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"

extern char** environ;

namespace {

CNoDialupPort g_noPort;
// Null means that no port is set; DialupPort then falls back to g_noPort, so callers get a usable
// object either way.
std::atomic<IDialupPort*> g_port{nullptr};

// A handle is a plain number carried in a pointer type and must not be dereferenced.
HRASCONN ToHandle(uintptr_t id) { return reinterpret_cast<HRASCONN>(id); }
uintptr_t FromHandle(HRASCONN handle) { return reinterpret_cast<uintptr_t>(handle); }

// nmcli's exit status for a profile or device that does not exist.
constexpr int kNmcliNotFound = 10;

// Packs an exit status into the low 16 bits of the error: status 4 gives kRasErrorNmcliBase | 4.
// The -1 of a command that gave no exit status becomes 0xFFFF.
DWORD NmcliError(int status) {
  return kRasErrorNmcliBase | static_cast<DWORD>(status < 0 ? 0xFFFF : (status & 0xFFFF));
}

}  // namespace

DWORD CNoDialupPort::Dial(const RasDialParams&, RasDialNotifier, HRASCONN* connection) {
  if (connection) *connection = nullptr;
  return kRasErrorNotImplemented;
}

IDialupPort& DialupPort() {
  IDialupPort* port = g_port.load();
  return port ? *port : g_noPort;
}

// Returns the port in use before, never null, so that a caller can put it back later. Passing null
// brings back the port that cannot dial.
IDialupPort* SetDialupPort(IDialupPort* port) {
  IDialupPort* previous = g_port.exchange(port);
  return previous ? previous : &g_noPort;
}

BOOL LoadRasLibraries() {
  if (FindProgramInPath(L"nmcli").IsEmpty()) return FALSE;
  // Both live until the process ends: dialers may still be notified while
  // the application shuts down.
  static CProcessCommandRunner runner;
  // Constructed after the runner and so destroyed before it, because the port's destructor still
  // calls CancelAll on the runner.
  static CNmcliDialupPort port(runner);
  SetDialupPort(&port);
  return TRUE;
}

// --- running programs -------------------------------------------------------------

int CProcessCommandRunner::Run(const std::vector<CString>& argv, DWORD timeoutMs, CStringA* output) {
  // Emptied first and filled only at the very end, so a run that returns -1 leaves no partial text
  // behind.
  if (output) output->Empty();
  if (argv.empty() || argv[0].IsEmpty() || m_bCancelled.load()) return -1;
  std::vector<std::string> args;
  for (const CString& a : argv) args.push_back(ToUtf8(a).str());
  // Pointers are taken only once args is complete: a later push_back could move the strings and
  // leave them dangling. The list ends with a null pointer, as exec requires.
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  // The client's messages and field values in a fixed language, whatever
  // the user's locale is.
  std::vector<std::string> env;
  // The inherited LC_ALL is dropped rather than followed by a second one, since a lookup may stop
  // at the first match. LC_ALL overrides LANG and the other LC_ variables, so those can stay.
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "LC_ALL=", 7) == 0 || std::strncmp(*e, "LANGUAGE=", 9) == 0) continue;
    env.emplace_back(*e);
  }
  env.emplace_back("LC_ALL=C");
  std::vector<char*> cenv;
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps the write end out of programs spawned by other threads at the same moment;
  // a copy held there would delay the end-of-file awaited below.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The actions run in the order added: the pipe must become descriptor 1 before everything from 3
  // upwards is closed, the pipe's own ends included.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals survive an exec, so the child is given an empty mask and default
  // handling instead of this thread's settings.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int rc = posix_spawnp(&child, args[0].c_str(), &actions, &attr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's copy of the write end has to go, or read would never report end-of-file after the
  // child exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Clamped at 0, because a negative time-out would make poll wait without limit.
  auto remainingMs = [&]() -> int {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  };
  bool timedOut = false;
  std::string collected;
  // Short slices, so that a cancel is seen soon.
  constexpr int kSliceMs = 100;
  for (;;) {
    // timedOut stands for every early end, a cancel and a poll error included; it leads to the
    // kill below and to the result -1.
    if (m_bCancelled.load() || remainingMs() == 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, std::min(remainingMs(), kSliceMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      timedOut = true;
      break;
    }
    if (ready == 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output beyond kMaxCommandOutput is read and dropped, so the child does not block on a full
    // pipe. With 100 bytes of room left, a read of 4096 adds 100 and later reads add 0.
    const size_t room = kMaxCommandOutput - std::min(kMaxCommandOutput, collected.size());
    collected.append(buf, std::min(room, static_cast<size_t>(n)));
  }
  close(fds[0]);
  if (timedOut) kill(child, SIGKILL);

  int status = 0;
  for (;;) {
    // The child may close its output before it exits, so it is polled every 10 ms against the same
    // deadline. Once it has been killed, the wait blocks until it is reaped, which leaves no
    // zombie.
    const pid_t r = waitpid(child, &status, timedOut ? 0 : WNOHANG);
    if (r == child) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (timedOut || remainingMs() == 0 || m_bCancelled.load()) {
      kill(child, SIGKILL);
      timedOut = true;
      continue;
    }
    usleep(10000);
  }
  if (timedOut) return -1;
  if (output) *output = CStringA(collected);
  // A child ended by a signal has no exit status and counts as -1, like a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits terse output into records by line and fields by colon, with a backslash making the next
// character literal: "Home\:1:gsm" gives "Home:1" and "gsm". Empty lines give no record, while
// "a:" gives "a" and an empty field. Callers must check the field count, as short lines are passed
// on.
std::vector<std::vector<CString>> ParseNmcliTerse(const CStringA& output) {
  std::vector<std::vector<CString>> records;
  std::vector<CString> fields;
  std::string field;
  bool any = false;
  auto endField = [&]() {
    fields.push_back(FromUtf8(CStringA(field)));
    field.clear();
  };
  const std::string& text = output.str();
  for (size_t i = 0; i <= text.size(); ++i) {
    // One step past the end acts as a newline, so a last line without one is still recorded.
    const char c = i < text.size() ? text[i] : '\n';
    if (c == '\n') {
      if (any || !field.empty()) {
        endField();
        records.push_back(std::move(fields));
      }
      fields.clear();
      field.clear();
      any = false;
      continue;
    }
    any = true;
    // A backslash at the end of a line or of the text is kept as an ordinary character, so it
    // cannot swallow the line break.
    if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
      field += text[++i];
    } else if (c == ':') {
      endField();
    } else if (c != '\r') {
      field += c;
    }
  }
  return records;
}

// --- the NetworkManager port ----------------------------------------------------------

struct CNmcliDialupPort::Dialling {
  // Shared by RunDial's thread and m_arrDialling. Name, handle and notifier are set before the
  // thread starts and not changed afterwards, so the thread reads them without the lock.
  CString name;
  HRASCONN handle = nullptr;
  RasDialNotifier notifier;
  bool hangUp = false;  // under the port's mutex
  std::atomic<bool> done{false};
};

CNmcliDialupPort::CNmcliDialupPort(ICommandRunner& runner, DWORD watchIntervalMs)
    : m_runner(runner), m_dwWatchIntervalMs(watchIntervalMs) {}

// The threads are moved out under the lock but joined outside it, because RunDial needs the mutex
// to see m_bStopping and finish.
CNmcliDialupPort::~CNmcliDialupPort() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStopping = true;
    threads.swap(m_arrThreads);
  }
  m_cv.notify_all();
  m_runner.CancelAll();
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

bool CNmcliDialupPort::IsDialupType(const CString& type) {
  static const wchar_t* const kTypes[] = {L"gsm", L"cdma", L"pppoe", L"adsl", L"bluetooth", L"vpn", L"wireguard"};
  for (const wchar_t* t : kTypes) {
    if (type == t) return true;
  }
  return false;
}

// Gives a name the same handle for the port's whole life, so a handle from Dial equals the one
// EnumConnections returns for that profile. Profiles that share a name share the handle.
HRASCONN CNmcliDialupPort::HandleFor(const CString& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapHandles.find(name);
  if (it != m_mapHandles.end()) return ToHandle(it->second);
  const uintptr_t id = m_nextHandle++;
  m_mapHandles[name] = id;
  m_mapNames[id] = name;
  return ToHandle(id);
}

bool CNmcliDialupPort::NameFor(HRASCONN handle, CString& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapNames.find(FromHandle(handle));
  if (it == m_mapNames.end()) return false;
  name = it->second;
  return true;
}

// False means that the query failed; true with an empty list means that no dial-up link is active.
// RunDial depends on this difference. The record indexes follow the order of the -f field list.
bool CNmcliDialupPort::QueryActive(std::vector<ActiveProfile>& active) {
  active.clear();
  CStringA out;
  const int rc = m_runner.Run({L"nmcli", L"-t", L"-f", L"NAME,TYPE,STATE", L"connection", L"show", L"--active"},
                              kQueryTimeoutMs, &out);
  if (rc != 0) return false;
  for (const auto& record : ParseNmcliTerse(out)) {
    if (record.size() < 3 || record[0].IsEmpty() || !IsDialupType(record[1])) continue;
    active.push_back(ActiveProfile{record[0], record[2]});
  }
  return true;
}

DWORD CNmcliDialupPort::EnumEntries(std::vector<CString>& names) {
  names.clear();
  CStringA out;
  const int rc = m_runner.Run({L"nmcli", L"-t", L"-f", L"NAME,TYPE", L"connection", L"show"}, kQueryTimeoutMs, &out);
  if (rc != 0) return NmcliError(rc);
  for (const auto& record : ParseNmcliTerse(out)) {
    if (record.size() < 2 || record[0].IsEmpty() || !IsDialupType(record[1])) continue;
    // Profiles may share a name; an entry is known by its name alone.
    if (std::find(names.begin(), names.end(), record[0]) == names.end()) names.push_back(record[0]);
  }
  return kRasSuccess;
}

DWORD CNmcliDialupPort::EnumConnections(std::vector<RasConnectionInfo>& connections) {
  connections.clear();
  std::vector<ActiveProfile> active;
  if (!QueryActive(active)) return NmcliError(-1);
  for (const ActiveProfile& a : active) connections.push_back(RasConnectionInfo{HandleFor(a.name), a.name});
  return kRasSuccess;
}

// Only checks that the entry exists; params is left as the caller gave it.
DWORD CNmcliDialupPort::GetEntryDialParams(RasDialParams& params) {
  std::vector<CString> names;
  const DWORD error = EnumEntries(names);
  if (error != kRasSuccess) return error;
  if (std::find(names.begin(), names.end(), params.entryName) == names.end()) return kRasErrorEntryNotFound;
  return kRasSuccess;
}

// Success means only that the attempt has started; its outcome reaches the notifier on the dial's
// own thread.
DWORD CNmcliDialupPort::Dial(const RasDialParams& params, RasDialNotifier notifier, HRASCONN* connection) {
  if (connection) *connection = nullptr;
  if (params.entryName.IsEmpty()) return kRasErrorEntryNotFound;
  auto dialling = std::make_shared<Dialling>();
  dialling->name = params.entryName;
  dialling->handle = HandleFor(params.entryName);
  dialling->notifier = std::move(notifier);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested under the lock the destructor takes, so no thread can be added after it has collected
    // them.
    if (m_bStopping) return kRasErrorNotImplemented;
    // Threads of earlier dials that have ended are joined here, so that
    // they do not pile up over a long session.
    for (size_t i = 0; i < m_arrDialling.size();) {
      if (m_arrDialling[i]->done.load()) {
        // Joining with the mutex held cannot deadlock: done is set after the thread's last use of
        // the mutex. Both vectors are erased at the same index to keep each dial paired with its
        // thread.
        if (m_arrThreads[i].joinable()) m_arrThreads[i].join();
        m_arrDialling.erase(m_arrDialling.begin() + static_cast<std::ptrdiff_t>(i));
        m_arrThreads.erase(m_arrThreads.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    try {
      m_arrThreads.emplace_back(&CNmcliDialupPort::RunDial, this, dialling);
    } catch (const std::system_error&) {
      return NmcliError(-1);
    }
    // Added only after the thread was created, which keeps the vectors aligned if creation throws.
    // The lock is still held, so HangUp cannot miss this dial.
    m_arrDialling.push_back(dialling);
  }
  // The notifier may run before this assignment, but it receives the handle as an argument.
  if (connection) *connection = dialling->handle;
  return kRasSuccess;
}

void CNmcliDialupPort::RunDial(std::shared_ptr<Dialling> dialling) {
  // Declared first and so destroyed last: done is set on every return path, after the locks taken
  // below are released.
  struct DoneMark {
    Dialling& d;
    ~DoneMark() { d.done.store(true); }
  } mark{*dialling};

  CString wait;
  wait.Format(L"%d", kActivateWaitSeconds);
  const int rc =
      m_runner.Run({L"nmcli", L"-w", wait, L"connection", L"up", L"id", dialling->name}, kActivateTimeoutMs, nullptr);
  auto cancelled = [&]() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStopping || dialling->hangUp;
  };
  // A dial that was hung up, or whose port is closing, ends without a notification. The lock is
  // free again by now, so the notifier may call back into the port.
  if (cancelled()) return;
  if (rc != 0) {
    const bool missing = rc == kNmcliNotFound;
    dialling->notifier(dialling->handle, missing ? RASCS_OpenPort : RASCS_Authenticate,
                       missing ? kRasErrorEntryNotFound : NmcliError(rc));
    return;
  }
  dialling->notifier(dialling->handle, RASCS_Connected, kRasSuccess);

  // Watch the link until it is hung up: a profile that leaves the active
  // list by itself is a dropped link.
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Sleeps for one interval between queries but wakes at once for HangUp or the destructor.
      // The predicate also catches a mark set before the wait began.
      m_cv.wait_for(lock, std::chrono::milliseconds(m_dwWatchIntervalMs),
                    [&] { return m_bStopping || dialling->hangUp; });
      if (m_bStopping || dialling->hangUp) return;
    }
    std::vector<ActiveProfile> active;
    // A failed query says nothing about the link, so it is not taken for a drop; the next interval
    // asks again.
    if (!QueryActive(active)) continue;
    const bool present = std::any_of(active.begin(), active.end(),
                                     [&](const ActiveProfile& a) { return a.name == dialling->name; });
    if (present) continue;
    // HangUp may have set its mark while the query ran; without this second look a deliberate
    // hang-up would be reported as a dropped link.
    if (cancelled()) return;
    dialling->notifier(dialling->handle, RASCS_Disconnected, kRasSuccess);
    return;
  }
}

DWORD CNmcliDialupPort::HangUp(HRASCONN connection) {
  CString name;
  if (!NameFor(connection, name)) return kRasErrorInvalidHandle;
  {
    // The mark is set before nmcli takes the link down, so the watching thread does not report the
    // loss. It stays set even if the command then fails, which ends the watch of that dial.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& d : m_arrDialling) {
      if (d->handle == connection) d->hangUp = true;
    }
  }
  m_cv.notify_all();
  const int rc = m_runner.Run({L"nmcli", L"connection", L"down", L"id", name}, kDeactivateTimeoutMs, nullptr);
  // A profile that is no longer active is hung up already.
  if (rc == 0 || rc == kNmcliNotFound) return kRasSuccess;
  return NmcliError(rc);
}

DWORD CNmcliDialupPort::GetConnectStatus(HRASCONN connection, RASCONNSTATE* state) {
  CString name;
  if (!NameFor(connection, name)) return kRasErrorInvalidHandle;
  std::vector<ActiveProfile> active;
  if (!QueryActive(active)) return NmcliError(-1);
  for (const ActiveProfile& a : active) {
    if (a.name != name) continue;
    // Any other state, such as "activating", counts as still connecting. A known handle whose
    // profile is not in the active list yields kRasErrorInvalidHandle.
    RASCONNSTATE s = RASCS_ConnectDevice;
    if (a.state == L"activated") s = RASCS_Connected;
    else if (a.state == L"deactivating") s = RASCS_Disconnected;
    if (state) *state = s;
    return kRasSuccess;
  }
  return kRasErrorInvalidHandle;
}

DWORD CNmcliDialupPort::GetErrorString(DWORD, CString&) {
  // nmcli's messages are English; the dialer's own Japanese texts by state
  // say more to the user.
  return kRasErrorNotImplemented;
}

// Unlike in HangUp, a missing profile is an error here. The name's handle stays in the maps, so a
// profile created later under that name gets it again.
DWORD CNmcliDialupPort::DeleteEntry(const CString& name) {
  if (name.IsEmpty()) return kRasErrorEntryNotFound;
  const int rc = m_runner.Run({L"nmcli", L"connection", L"delete", L"id", name}, kQueryTimeoutMs, nullptr);
  if (rc == 0) return kRasSuccess;
  return rc == kNmcliNotFound ? kRasErrorEntryNotFound : NmcliError(rc);
}
