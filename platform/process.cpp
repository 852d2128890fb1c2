/*
 * Starts child processes and tracks how they end, and finds programs on disk or among the running
 * processes. StartProcess enters each child in a shared table and hands it to a detached thread,
 * which blocks in waitpid and then posts the exit code. WaitForProcess sleeps on the table's
 * condition variable until that happens. IsProcessRunning asks the table first and turns to the
 * kernel for ids the table does not hold. The table's mutex guards all access to it.
 */
#include "platform/process.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/folders.h"

extern char** environ;

namespace {

// Children started here and, once they ended, their exit status. Never
// freed: watcher threads may still report while the process exits.
struct ChildTable {
  // exitCode means something only once ended is true.
  struct Child {
    bool ended = false;
    int exitCode = 0;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::map<pid_t, Child> children;
  // Oldest end first. An id can appear twice when the system reuses it for a later child.
  std::deque<pid_t> endedOrder;
};

// Ended children whose status is kept for WaitForProcess / IsProcessRunning.
constexpr size_t kMaxEndedChildren = 256;

ChildTable& GetChildTable() {
  static ChildTable* table = new ChildTable;
  return *table;
}

void RecordEnd(pid_t pid, int exitCode) {
  ChildTable& table = GetChildTable();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto& child = table.children[pid];
    child.ended = true;
    child.exitCode = exitCode;
    table.endedOrder.push_back(pid);
    while (table.endedOrder.size() > kMaxEndedChildren) {
      pid_t old = table.endedOrder.front();
      table.endedOrder.pop_front();
      auto it = table.children.find(old);
      // The 257th recorded end pushes out the oldest one. A queued id may meanwhile belong to a
      // newer child, so an entry that is still running, or the one just recorded, is kept.
      if (it != table.children.end() && it->second.ended && old != pid) table.children.erase(it);
    }
  }
  // Waiters for different children share this one condition variable, so all must wake and check
  // their own.
  table.cv.notify_all();
}

// Body of the detached watcher thread. Its waitpid is what reaps the child, so a waitpid for the
// same id elsewhere would take the status away from it.
void WatchChild(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // Stays -1 when waitpid itself failed and no status is known.
  int code = -1;
  if (r == pid) {
    if (WIFEXITED(status)) {
      code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      // The shell's convention: a child killed by SIGKILL (9) reports 137.
      code = 128 + WTERMSIG(status);
    }
  }
  RecordEnd(pid, code);
}

std::string BaseName(const std::string& path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The program file name of a process: from its executable link, else the
// first word of its command line.
std::string ProgramNameOf(const std::string& pidText) {
  const std::string base = "/proc/" + pidText;
  char buffer[4096];
  ssize_t n = readlink((base + "/exe").c_str(), buffer, sizeof buffer - 1);
  if (n > 0) {
    // readlink adds no terminator, so the length comes from its result.
    std::string exe(buffer, static_cast<size_t>(n));
    // Linux appends this to the link once the executable's file has been removed, for instance
    // when an update replaced it. Without the cut, such a process would no longer match its name.
    static const std::string kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      exe.resize(exe.size() - kDeleted.size());
    }
    return BaseName(exe);
  }
  std::ifstream in(base + "/cmdline", std::ios::binary);
  std::string first;
  // Arguments in cmdline are separated by NUL, so this reads argv[0]. Kernel threads have an empty
  // cmdline and yield an empty name.
  if (!in || !std::getline(in, first, '\0')) return std::string();
  return BaseName(first);
}

}  // namespace

bool StartProcess(const std::vector<CString>& argv, const CString& workDir, pid_t* pid) {
  if (argv.empty() || argv[0].IsEmpty()) return false;
  std::vector<std::string> args;
  args.reserve(argv.size());
  for (const CString& a : argv) args.push_back(ToNativePath(a));
  std::vector<char*> cargs;
  // These pointers lead into the strings of args, which must neither change nor go away before the
  // spawn call returns.
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  std::string dir = ToNativePath(workDir);
  // The folder changes in the child only; this process keeps its own current folder.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // Descriptors of ours (sockets, data files) are not the child's business.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts clean: no blocked signals, default dispositions (we
  // ignore SIGPIPE for the sockets), and a session of its own so that it
  // outlives us like a program the user started.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // The mask and the default set above take effect only through their flags here.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t child = 0;
  const bool searchPath = args[0].find('/') == std::string::npos;
  int rc = searchPath ? posix_spawnp(&child, args[0].c_str(), &actions, &attr, cargs.data(), environ)
                      : posix_spawn(&child, args[0].c_str(), &actions, &attr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) return false;

  {
    ChildTable& table = GetChildTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Entered before the watcher starts, so that the caller can wait on the child as soon as it
    // has the id. The assignment also overwrites what an ended child with the same reused id left
    // behind.
    table.children[child] = ChildTable::Child{};
  }
  try {
    std::thread(WatchChild, child).detach();
  } catch (const std::system_error& e) {
    // Without a watcher the child is reaped by nobody; say so rather than
    // fail a start that happened.
    std::fprintf(stderr, "StartProcess: no watcher for child %d: %s\n", static_cast<int>(child), e.what());
  }
  if (pid) *pid = child;
  return true;
}

bool RunShellCommand(const CString& commandLine, pid_t* pid) {
  return StartProcess({CString(L"/bin/sh"), CString(L"-c"), commandLine}, CString(), pid);
}

bool ShellOpen(const CString& pathOrUrl) {
  if (pathOrUrl.IsEmpty() || FindProgramInPath(L"xdg-open").IsEmpty()) return false;
  CString target = pathOrUrl;
  // A target that starts with '-' would be read as an option.
  if (target[0] == L'-') target = L"./" + target;
  return StartProcess({CString(L"xdg-open"), target});
}

bool IsProcessRunning(pid_t pid) {
  // kill gives zero and negative ids another meaning: they address process groups, or every
  // process for -1.
  if (pid <= 0) return false;
  {
    ChildTable& table = GetChildTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.children.find(pid);
    if (it != table.children.end()) return !it->second.ended;
  }
  // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
  // belongs to another user.
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // A zombie has ended; it merely waits for its parent.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return true;
  // The program name stands in parentheses and may itself hold spaces or ')', so the last ')'
  // counts. In "42 (my prog) Z 1" it is at index 11 and the state letter at 13.
  size_t close = stat.rfind(')');
  return !(close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

bool WaitForProcess(pid_t pid, DWORD ms, int* exitCode) {
  ChildTable& table = GetChildTable();
  std::unique_lock<std::mutex> lock(table.mutex);
  auto it = table.children.find(pid);
  if (it == table.children.end()) return false;
  // Looks the id up afresh each time: the mutex is released during the wait, and RecordEnd may
  // erase the entry then. Only ended children are erased, so a missing entry means ended.
  auto ended = [&] {
    auto found = table.children.find(pid);
    return found == table.children.end() || found->second.ended;
  };
  if (ms == INFINITE) {
    table.cv.wait(lock, ended);
  } else if (!table.cv.wait_for(lock, std::chrono::milliseconds(ms), ended)) {
    return false;
  }
  auto found = table.children.find(pid);
  // -1 stands for a status that was dropped from the table before this thread woke.
  if (exitCode) *exitCode = found != table.children.end() ? found->second.exitCode : -1;
  return true;
}

pid_t FindProcessIdByExeName(const CString& exeName, pid_t skipPid) {
  const std::string wanted = ToNativePath(exeName);
  if (wanted.empty()) return 0;
  DIR* dir = opendir("/proc");
  if (!dir) return 0;
  std::vector<pid_t> pids;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (!*name || !std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; })) continue;
    pids.push_back(static_cast<pid_t>(std::strtol(name, nullptr, 10)));
  }
  closedir(dir);
  // readdir promises no order; sorting makes the lowest matching id win.
  std::sort(pids.begin(), pids.end());
  for (pid_t p : pids) {
    if (p == skipPid) continue;
    // A process that ended since the listing normally yields an empty name, which cannot equal
    // wanted.
    if (ProgramNameOf(std::to_string(p)) == wanted) return p;
  }
  return 0;
}

CString FindProgramInPath(const CString& program, const CString& searchPath) {
  auto isProgram = [](const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a program counts. The regular-file test keeps out
    // folders, whose execute bit means something else.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (program.IsEmpty()) return CString();
  const std::string name = ToNativePath(program);
  if (name.find('/') != std::string::npos) return isProgram(name) ? program : CString();
  std::string dirs = ToNativePath(searchPath);
  if (dirs.empty()) {
    const char* path = std::getenv("PATH");
    dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  }
  size_t start = 0;
  // With <=, a trailing colon still yields its empty entry: for "/bin:" (length 5) the second
  // round starts at 5 and tries the current folder. For "/bin" start becomes 5, past length 4, and
  // the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (isProgram(candidate)) return FromNativePath(candidate);
    start = end + 1;
  }
  return CString();
}
