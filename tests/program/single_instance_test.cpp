#include "program/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// A running copy in a child process: it listens, and ends when asked to
// exit (by a request or a signal) unless told to stay.
pid_t StartRunningCopy(const std::string& path, bool stay) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  BlockExitSignals();
  int fds[2];
  if (pipe(fds) != 0) _exit(9);
  CInstanceListener listener;
  listener.Start(path, [&](const std::string& line) {
    if (line == kInstanceRequestExit && !stay) {
      const char c = 'x';
      if (write(fds[1], &c, 1) != 1) _exit(8);
    }
  });
  char c;
  if (read(fds[0], &c, 1) != 1) _exit(7);
  listener.Stop();
  _exit(0);
}

bool WaitForSocket(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SingleInstance, SecondStartEndsTheRunningCopy) {
  TempDir dir;
  const std::string path = dir.file("quillon.sock");
  EXPECT_EQ(AskRunningInstance(path), EInstanceWait::NoneRunning);

  const pid_t first = StartRunningCopy(path, false);
  ASSERT_TRUE(WaitForSocket(path));
  EXPECT_EQ(AskRunningInstance(path, kInstanceRequestExit, 40, 250), EInstanceWait::Exited);
  EXPECT_EQ(WaitExit(first), 0);
  // The ended copy took its socket with it.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(AskRunningInstance(path), EInstanceWait::NoneRunning);
}

TEST(SingleInstance, ACopyThatStaysIsWaitedForOnlyAsLongAsAllowed) {
  TempDir dir;
  const std::string path = dir.file("quillon.sock");
  const pid_t stubborn = StartRunningCopy(path, true);
  ASSERT_TRUE(WaitForSocket(path));
  EXPECT_EQ(AskRunningInstance(path, kInstanceRequestExit, 3, 20), EInstanceWait::StillRunning);
  // The new start takes the name over; the old copy's leaving does not
  // remove the new socket.
  CInstanceListener taker;
  ASSERT_TRUE(taker.Start(path, [](const std::string&) {}, false));
  kill(stubborn, SIGKILL);
  WaitExit(stubborn);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

// The socket is made under a private name and moved onto the shared one:
// nothing of the private name is left beside it, nor after the copy ends.
TEST(SingleInstance, OnlyTheSharedNameIsLeftInTheFolder) {
  TempDir dir;
  const std::string path = dir.file("quillon.sock");
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      found.push_back(entry.path().filename().string());
    return found;
  };
  {
    CInstanceListener listener;
    ASSERT_TRUE(listener.Start(path, [](const std::string&) {}, false));
    EXPECT_EQ(names(), std::vector<std::string>{"quillon.sock"});
    EXPECT_EQ(AskRunningInstance(path, "hello", 1, 1), EInstanceWait::StillRunning);
  }
  EXPECT_TRUE(names().empty());
}

TEST(SingleInstance, TermAndHupAskForTheOrderlyExit) {
  for (int sig : {SIGTERM, SIGHUP}) {
    TempDir dir;
    const std::string path = dir.file("quillon.sock");
    const pid_t copy = StartRunningCopy(path, false);
    ASSERT_TRUE(WaitForSocket(path));
    kill(copy, sig);
    EXPECT_EQ(WaitExit(copy), 0) << "signal " << sig;  // ended by its own exit, not by the signal
  }
}

TEST(SingleInstance, SocketPath) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(GetInstanceSocketPath("/home/u/.config/quillon"), "/run/user/1000/quillon.sock");
  setenv("XDG_RUNTIME_DIR", "relative", 1);
  EXPECT_EQ(GetInstanceSocketPath("/home/u/.config/quillon"), "/home/u/.config/quillon/quillon.sock");
  if (old)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
