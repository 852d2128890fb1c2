// How the view opens its web engine's module: through GLib's module
// loader, so that a library of the module whose constructor opens a module
// (libsoup's does) cannot deadlock with another thread that opens one
// through GLib meanwhile (GStreamer loading a plugin while the arrival
// sound starts). The open runs in a process of its own (this program
// started again on one case), which a deadlock would hang: the test waits
// for it a while and fails when it has not ended.
#include <gmodule.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "htmlview/mail_web_engine_wx.h"

extern char** environ;

namespace {

constexpr const char* kChildVariable = "QUILLON_MODULE_OPEN_CHILD";

// The child's side: another thread opens and closes a module through GLib
// over and over (each time GLib's lock, then the loader's) while this one
// opens the module whose constructor opens one. Exits 0 once it is open.
TEST(MailWebEngineModuleChild, OpensTheModuleWhileAnotherThreadOpensModules) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "the child of ModuleOpenWithAnotherThreadOpeningModules";
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread loader([&] {
    while (!stop) {
      if (GModule* m = g_module_open("libm.so.6", G_MODULE_BIND_LAZY)) g_module_close(m);
      ++rounds;
    }
  });
  while (rounds < 10) std::this_thread::yield();
  std::string error;
  auto entry = reinterpret_cast<int (*)()>(OpenModuleEntry(QUILLON_TEST_OPENS_MODULES, "QuillonTestModuleEntry", error));
  stop = true;
  loader.join();
  ASSERT_NE(entry, nullptr) << error;
  EXPECT_EQ(entry(), 42);
}

TEST(MailWebEngineModule, ModuleOpenWithAnotherThreadOpeningModules) {
  if (std::getenv(kChildVariable)) GTEST_SKIP();
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  ASSERT_GT(n, 0);
  self.resize(static_cast<size_t>(n));
  std::string filter = "--gtest_filter=MailWebEngineModuleChild.*";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  pid_t ended = 0;
  // A deadlocked child never ends; one that opens the module ends at once
  // (a few seconds under a sanitizer, with its start-up).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the module's open and the other thread's waited on each other (deadlock)";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
