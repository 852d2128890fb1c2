/*
 * Starts real child processes and checks what the process functions report about them. In most
 * tests StartProcess or RunShellCommand fills in an id, WaitForProcess collects the exit code and
 * reaps the child, and the file system or /proc gives independent evidence. The ShellOpen tests
 * put a script of their own in front of the real xdg-open by changing PATH. PATH belongs to the
 * whole process, so those tests must not run beside others in the same process.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Follows symbolic links, and takes a failed stat for whatever reason as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// 'Z' for a zombie, 0 when the process is gone.
char ProcState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  // The program name stands in brackets and may itself hold spaces or a ')', so the last ')' is
  // the one to look for. In "12 (sh) Z 1" it is at index 6, and the state is two further on, at 8.
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    // Copied before setenv runs, because the pointer from getenv may not outlive a change of the
    // variable.
    if (const char* old = std::getenv("PATH")) m_old = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (m_old) ::setenv("PATH", m_old->c_str(), 1);
  }

 private:
  std::optional<std::string> m_old;
};

TEST(StartProcess, PassesEachArgumentIntactWithoutAShell) {
  TempDir dir;
  // Names a shell would split, expand or run.
  const std::vector<std::string> names = {
      "a b; touch pwned", "$(touch pwned2)", "`touch pwned3`", "quote's \"and\" | more", "*",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
  };
  // After "--" touch takes each argument as a file name and none as an option.
  std::vector<CString> argv{CString(L"touch"), CString(L"--")};
  for (const auto& n : names) argv.push_back(FromNativePath(n));
  pid_t pid = 0;
  ASSERT_TRUE(StartProcess(argv, dir.wpath(), &pid));
  int code = -1;
  ASSERT_TRUE(WaitForProcess(pid, 10000, &code));
  EXPECT_EQ(code, 0);
  for (const auto& n : names) EXPECT_TRUE(Exists(dir.file(n))) << n;
  EXPECT_FALSE(Exists(dir.file("pwned")));
  EXPECT_FALSE(Exists(dir.file("pwned2")));
  EXPECT_FALSE(Exists(dir.file("pwned3")));
  // Counting the entries catches files with unexpected names too: a split or expanded argument
  // would leave more or fewer than one file per name.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, static_cast<int>(names.size())) << "the work folder was the given one";
}

TEST(StartProcess, ExitIsObservedAndNoZombieIsLeft) {
  pid_t pid = 0;
  ASSERT_TRUE(RunShellCommand(L"exit 7", &pid));
  int code = -1;
  ASSERT_TRUE(WaitForProcess(pid, 10000, &code));
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(IsProcessRunning(pid));
  // A zombie would still have its /proc entry and give 'Z'; 0 means the entry is gone.
  EXPECT_EQ(ProcState(pid), 0) << "the ended child was reaped";

  ASSERT_TRUE(StartProcess({CString(L"false")}, CString(), &pid)) << "found through PATH";
  ASSERT_TRUE(WaitForProcess(pid, 10000, &code));
  EXPECT_EQ(code, 1);
}

TEST(StartProcess, ChildEndedByASignal) {
  pid_t pid = 0;
  // Sleeps longer than the ten-second wait below, so the child cannot pass the test by ending on
  // its own.
  ASSERT_TRUE(StartProcess({CString(L"/bin/sleep"), CString(L"30")}, CString(), &pid));
  EXPECT_TRUE(IsProcessRunning(pid));
  // A zero time-out only asks: it returns false at once and leaves the child running.
  EXPECT_FALSE(WaitForProcess(pid, 0));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int code = -1;
  ASSERT_TRUE(WaitForProcess(pid, 10000, &code));
  // Death by a signal is reported the way shells do it, 128 plus the signal number, so SIGTERM
  // (15) gives 143.
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_FALSE(IsProcessRunning(pid));
  EXPECT_EQ(ProcState(pid), 0);
}

TEST(StartProcess, RefusesWhatCannotStart) {
  // The failure has to come from the start itself, not from a child that starts and then exits
  // with an error code.
  EXPECT_FALSE(StartProcess({}));
  EXPECT_FALSE(StartProcess({CString(L"")}));
  EXPECT_FALSE(StartProcess({CString(L"/nonexistent/program")}));
  EXPECT_FALSE(StartProcess({CString(L"no-such-program-anywhere")}));
  EXPECT_FALSE(WaitForProcess(::getpid(), 0)) << "not our child";
}

TEST(IsProcessRunning, KnowsProcessesThatAreNotOurChildren) {
  EXPECT_TRUE(IsProcessRunning(::getpid()));
  // An ordinary user may not signal process 1, but being refused still means that the process
  // exists.
  EXPECT_TRUE(IsProcessRunning(1));
  // To kill(), 0 and negative numbers mean process groups, so they must not be taken for a process
  // id.
  EXPECT_FALSE(IsProcessRunning(0));
  EXPECT_FALSE(IsProcessRunning(-5));
  EXPECT_FALSE(IsProcessRunning(0x3FFFFFFF));
}

TEST(FindProcessIdByExeName, MatchesTheProgramFileNameExactly) {
  TempDir dir;
  // The test's own id in the name keeps programs of other runs from matching.
  const std::string name = "qsleep" + std::to_string(::getpid());
  std::filesystem::copy_file("/bin/sleep", dir.file(name));
  ::chmod(dir.file(name).c_str(), 0755);
  pid_t pid = 0;
  ASSERT_TRUE(StartProcess({FromNativePath(dir.file(name)), CString(L"30")}, CString(), &pid));
  // Looked up straight after the start, so the child must already be running the new program when
  // StartProcess returns.
  EXPECT_EQ(FindProcessIdByExeName(FromNativePath(name)), pid);
  EXPECT_EQ(FindProcessIdByExeName(FromNativePath(name), pid), 0) << "the skipped id is not found";
  std::string upper = name;
  upper[0] = 'Q';
  EXPECT_EQ(FindProcessIdByExeName(FromNativePath(upper)), 0) << "case counts";
  EXPECT_EQ(FindProcessIdByExeName(FromNativePath(name.substr(0, name.size() - 1))), 0) << "no prefix match";
  EXPECT_EQ(FindProcessIdByExeName(L""), 0);
  ::kill(pid, SIGKILL);
  // Reaps the killed child, so that no entry of it is left for the last lookup.
  WaitForProcess(pid, 10000);
  EXPECT_EQ(FindProcessIdByExeName(FromNativePath(name)), 0);
}

TEST(ShellOpen, HandsTheTargetToXdgOpenAsOneArgument) {
  TempDir dir;
  const std::string script = dir.file("xdg-open");
  // The script writes its argument count and then each argument on a line of its own. It writes to
  // a temporary name and renames it, so the polling below never reads a half-written file.
  WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + dir.file("args") + ".tmp\"\nmv \"" +
                             dir.file("args") + ".tmp\" \"" + dir.file("args") + "\"\n");
  ::chmod(script.c_str(), 0755);
  {
    // The test's folder comes first so its script is found before a real xdg-open; the system
    // folders stay because the script needs mv.
    ScopedPath path(dir.path() + ":/usr/bin:/bin");
    ASSERT_TRUE(ShellOpen(L"https://example.org/a b?x=1&y=$(id)"));
  }
  // ShellOpen gives no id to wait for, so the result is polled for, 1000 times 10 ms or about ten
  // seconds at most.
  for (int i = 0; i < 1000 && !Exists(dir.file("args")); ++i) ::usleep(10000);
  EXPECT_EQ(ReadFileBytes(dir.file("args")), "1\nhttps://example.org/a b?x=1&y=$(id)\n");

  ::unlink(dir.file("args").c_str());
  {
    ScopedPath path(dir.path() + ":/usr/bin:/bin");
    ASSERT_TRUE(ShellOpen(L"--help"));
  }
  // The first run's file was removed above, so one found here comes from the second run.
  for (int i = 0; i < 1000 && !Exists(dir.file("args")); ++i) ::usleep(10000);
  EXPECT_EQ(ReadFileBytes(dir.file("args")), "1\n./--help\n") << "never read as an option";
}

TEST(ShellOpen, FalseWithoutXdgOpen) {
  TempDir dir;
  ScopedPath path(dir.path());
  EXPECT_FALSE(ShellOpen(L"/tmp"));
  EXPECT_FALSE(ShellOpen(L""));
}

}  // namespace

TEST(FindProgramInPath, FindsWhatSpawnWouldRun) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("a"));
  std::filesystem::create_directories(dir.file("b/tool"));  // a folder named like the program
  for (const char* name : {"a/tool", "b/other", "a/plain"}) {
    WriteFileBytes(dir.file(name), "#!/bin/sh\n");
  }
  chmod(dir.file("a/tool").c_str(), 0755);
  chmod(dir.file("b/other").c_str(), 0755);
  // "b" comes first, so the search for "tool" meets the folder b/tool before the program a/tool.
  const CString path = dir.wfile("b") + L":" + dir.wfile("a");
  struct Case {
    const wchar_t* program;
    CString found;
  };
  const Case cases[] = {
      {L"tool", dir.wfile("a/tool")},     // a folder earlier in the path is passed over
      {L"other", dir.wfile("b/other")},
      {L"plain", CString()},              // not executable
      {L"missing", CString()},
      {L"", CString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.program)).GetString());
    EXPECT_EQ(FindProgramInPath(c.program, path), c.found);
  }
  // A name with a folder is taken as it is.
  EXPECT_EQ(FindProgramInPath(dir.wfile("a/tool"), L"/nonexistent"), dir.wfile("a/tool"));
  // Naming the folder skips the search but not the check: the file exists, yet is not executable,
  // so the result is empty.
  EXPECT_EQ(FindProgramInPath(dir.wfile("a/plain")), CString());
}
