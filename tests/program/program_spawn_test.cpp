// The program under a display with a tray host (scripts/test starts Xvfb
// and trayer): it starts in a home of its own with one account of a
// private dovecot, shows its tray icon and menu, fetches the mail when
// the menu's access command is chosen, gives way to a second start, and
// ends in order on SIGTERM with its settings saved. On a display without a
// tray it says so once and keeps a small window with the same menu. The
// tray menu and the tray-less desktop are kept as screenshots in the
// build folder. The windows themselves are tested in-process
// (tests/controls, tests/program/*_window_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/password_cipher.h"
#include "platform/cstring.h"
#include "program/single_instance.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteUtf16(const std::string& path, const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// The program started in a home of its own on a display, and what it says
// in its system log.
class ProgramTest : public ::testing::Test {
 protected:
  // display: the X display the program is started on.
  void MakeHome(const std::string& display) {
    m_display = display;
    config = home.file(".config/");
    data = config + "quillon/";
    runtime = home.file("run");
    mkdir(config.c_str(), 0700);
    mkdir(data.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    mkdir(QUILLON_SCREENSHOT_DIR, 0755);
  }
  void TearDown() override {
    for (pid_t p : started)
      if (p > 0 && waitpid(p, nullptr, WNOHANG) == 0) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
      }
  }

  // trayer's panel is on the display (it takes a moment after its start).
  static bool WaitForTrayHost() {
    for (int i = 0; i < 100; ++i) {
      if (std::system("xwininfo -root -tree 2>/dev/null | grep -q '(\"panel\" \"trayer\")'") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void WriteProfile(uint16_t port) {
    const CString cipher = CPasswordCipher().Encrypt(L"secret", GetFallbackCipherKeyText());
    std::wstring ini = L"[MailAccount]\r\n\"alice@example.com\"\t\"127.0.0.1\"\t\"alice\"\t\"";
    ini += cipher.GetString();
    ini += L"\"\t1\t0\t0\t" + std::to_wstring(port) + L"\t0\t\"0A1B2C3D-0000-4000-8000-000000000001\"\t0\r\n";
    WriteUtf16(data + "Qulon.ini", ini);
  }

  pid_t Start() {
    std::vector<std::string> env = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + config,
                                    "XDG_RUNTIME_DIR=" + runtime, "QUILLON_TEST_HOOKS=1",
                                    // GTK's own allocations outlive the process's end.
                                    "ASAN_OPTIONS=detect_leaks=0", "TZ=Asia/Tokyo", "LC_ALL=C"};
    env.push_back("DISPLAY=" + m_display);
    // TSAN_OPTIONS: a ThreadSanitizer build's program takes the run's
    // suppressions of the toolkit's own races.
    for (const char* keep : {"XAUTHORITY", "PATH", "TSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QUILLON_PROGRAM), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, QUILLON_PROGRAM, nullptr, nullptr, argv, envp.data()), 0);
    started.push_back(pid);
    return pid;
  }

  // Waits for the system log to hold text n times.
  bool WaitForLog(const std::string& text, int n = 1, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (CountInLog(text) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // A request line over the program's socket; its answer is not waited for.
  void Send(const std::string& line) {
    EXPECT_EQ(AskRunningInstance(runtime + "/quillon.sock", line, 1, 10), EInstanceWait::StillRunning) << line;
  }

  static int WaitExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  // How often the system log holds text.
  int CountInLog(const std::string& text) {
    const std::string log = ReadAll(data + "_Log.txt");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  TempDir home;
  std::string config, data, runtime;
  std::vector<pid_t> started;
  std::string m_display;
};

// On the display with trayer and a private dovecot.
class ProgramWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    QUILLON_SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(WaitForTrayHost()) << "no tray host on " << std::getenv("DISPLAY") << ": scripts/test starts trayer";
    MakeHome(std::getenv("DISPLAY"));
  }
};

TEST_F(ProgramWindowTest, TrayMenuSecondStartAndOrderlyExit) {
  DovecotServer server;
  server.AddMessage("alice", "From: bob@example.com\r\nSubject: hello\r\n\r\nbody\r\n");
  WriteProfile(server.Pop3Port());

  const pid_t first = Start();
  ASSERT_TRUE(WaitForLog("CTrayPortWx::AddTrayIcon() - tray icon shown")) << ReadAll(data + "_Log.txt");
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished"));
  const std::string shots = QUILLON_SCREENSHOT_DIR;
  Send("menu " + shots + "/tray-menu.png");
  EXPECT_TRUE(WaitForLog("tray menu shown: 11 items"));

  // The menu's "今すぐアクセス" (606) fetches the mail from dovecot.
  Send("command 606");
  EXPECT_TRUE(WaitForLog("CMailAccountArray::CountNewMail(ifo, alice@example.com) - Total=1, NewMark=1, NewLastAccess=1"))
      << ReadAll(data + "_Log.txt");

  // A second start makes the first end, and only the second runs on.
  const pid_t second = Start();
  EXPECT_EQ(WaitExit(first, 30), 0);
  ASSERT_TRUE(WaitForLog("CTrayPortWx::AddTrayIcon() - tray icon shown", 2));
  EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0);

  // SIGTERM: the orderly exit, the settings written with the account.
  std::remove((data + "Time.ini").c_str());
  kill(second, SIGTERM);
  EXPECT_EQ(WaitExit(second, 30), 0);
  const std::string ini = ReadAll(data + "Qulon.ini");
  EXPECT_NE(ini.find(std::string("1\0002\0007\000.\0000\000.\0000\000.\0001\000", 18)), std::string::npos);
  EXPECT_FALSE(ReadAll(data + "Time.ini").empty());
  // The signal went through the main window's own exit, which ended the loop.
  EXPECT_TRUE(WaitForLog("CQuillonWxApp::RequestExit() - asked to exit", 2));
  EXPECT_TRUE(WaitForLog("CQuillonWxApp::BeginExit() - the main window quit", 2));
}

// On a display without a tray host (scripts/test starts a second Xvfb for
// it): one box says so, and a small window carries the tray's menu.
class ProgramWithoutTrayTest : public ProgramTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("QUILLON_TRAYLESS_DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no tray-less display: scripts/test starts one for this test";
    MakeHome(display);
  }
};

TEST_F(ProgramWithoutTrayTest, OneBoxSaysSoAndTheSmallWindowCarriesTheMenu) {
  // An account on a port where nothing listens: the access command is
  // enabled, and its access fails at once.
  WriteProfile(1);
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CTrayPortWx::AddTrayIcon() - no system tray; a small window stands in"))
      << ReadAll(data + "_Log.txt");
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished"));
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/no-tray.png");
  Send("close-tray-notice");
  EXPECT_TRUE(WaitForLog("CTrayPortWx - the no-tray box closed"));

  // "今すぐアクセス" (606) chosen in the small window's menu.
  Send("fallback 606");
  EXPECT_TRUE(WaitForLog("the small window's menu shown: 11 items"));
  EXPECT_TRUE(WaitForLog("> CMainWnd::AccessNowManual(")) << ReadAll(data + "_Log.txt");

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0);
  EXPECT_TRUE(WaitForLog("CQuillonWxApp::BeginExit() - the main window quit"));
  // Said once, and closed once.
  EXPECT_EQ(CountInLog("no system tray"), 1);
  EXPECT_EQ(CountInLog("the no-tray box closed"), 1);
}

}  // namespace

namespace {

TEST(Program, WithoutADisplayItSaysItNeedsADesktop) {
  const std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + QUILLON_PROGRAM + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_NE(out.find("needs a desktop session"), std::string::npos) << out;
}

}  // namespace
