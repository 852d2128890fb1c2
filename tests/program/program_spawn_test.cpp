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

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace {

using namespace program_spawn;

// On the display with trayer and a private dovecot.
class ProgramWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    QUILLON_PROGRAM_TEST_WITH_DOVECOT();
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
