// The new-mail balloon in the real program: a cycle that fetches three new
// mails from the tests' dovecot shows the balloon beside the tray icon
// (trayer at the top right), and a click on it closes it and asks for the
// arrived-mail list; the new-arrival page's button opens the balloon's
// settings with the balloon as their preview. The whole screen is kept as
// screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"
#include "tests/support/x_pointer.h"

namespace {

using program_spawn::ProgramTest;

class BalloonProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    QUILLON_SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(program_spawn::WaitForTrayHost())
        << "no tray host on " << std::getenv("DISPLAY") << ": scripts/test starts trayer";
    MakeHome(std::getenv("DISPLAY"));
  }
  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
};

TEST_F(BalloonProgramTest, NewMailShowsTheBalloonAtTheTrayAndAClickOpensTheList) {
  DovecotServer server;
  for (const char* subject : {"first", "second", "third"})
    server.AddMessage("alice", std::string("From: Hanako <hanako@example.com>\r\nSubject: ") + subject +
                                   "\r\n\r\nbody\r\n");
  WriteProfile(server.Pop3Port());
  Start();
  ASSERT_TRUE(WaitForLog("CTrayPortWx::AddTrayIcon() - tray icon shown")) << Log();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();

  Send("command 606");
  ASSERT_TRUE(WaitForLog("CNotifyBalloon::Rebuild - 3 mails")) << Log();
  // Anchored below the tray icon at the top right, not at the fallback.
  const std::string log = Log();
  const std::string key = "CNotifyBalloon::SetPosition(";
  const size_t at = log.rfind(key);
  ASSERT_NE(at, std::string::npos);
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at + key.size(), "%d, %d)", &x, &y), 2);
  EXPECT_GT(x, 640);
  EXPECT_LT(y, 40);
  EXPECT_EQ(log.find("Fix Point"), std::string::npos) << log;

  // The balloon's window hangs from that point.
  const x_pointer::Place balloon = x_pointer::PlaceOf("^CNotifyBalloon$");
  ASSERT_TRUE(balloon.found);
  EXPECT_EQ(balloon.y, y);
  EXPECT_TRUE(TakeScreenshot(std::string(QUILLON_SCREENSHOT_DIR) + "/balloon_program_new_mail.png"));

  // A click on its body closes it and asks for the list.
  EXPECT_TRUE(x_pointer::ClickAt(x - 10, y + 30, [&] { return CaughtUp(); }));
  EXPECT_TRUE(WaitForLog("CNotifyBalloon - closed: 1, list: 1, mail program: 0")) << Log();

  // The new-arrival page's button opens the balloon's settings; with the
  // new mails there and the balloon closed, it shows them again as the
  // preview. Cancel puts everything back.
  Send("command 301");
  ASSERT_TRUE(Hook("probe sheet"));
  ASSERT_TRUE(Hook("page sheet 4"));  // the new-arrival page, made as it is first shown
  ASSERT_TRUE(Hook("click sheet IDC_ARRIVAL_BALLOON_SETTING"));
  ASSERT_TRUE(Hook("probe modal"));
  EXPECT_TRUE(WaitForLog("CNotifyBalloon::Rebuild - 3 mails", 2)) << Log();
  EXPECT_TRUE(TakeScreenshot(std::string(QUILLON_SCREENSHOT_DIR) + "/balloon_program_settings.png"));
  // The dialog, taller than the sheet at the bottom right it opens from,
  // stands whole on the screen (its frame's title bar too, under a window
  // manager: the window itself is then below it).
  ASSERT_TRUE(Hook("frame modal"));
  const std::string asked = "test hook \"frame modal\": ok, ";
  const std::string log2 = Log();
  const size_t shown = log2.rfind(asked);
  ASSERT_NE(shown, std::string::npos) << log2;
  int fx = 0, fy = 0, fw = 0, fh = 0, ax = 0, ay = 0, aw = 0, ah = 0;
  ASSERT_EQ(std::sscanf(log2.c_str() + shown + asked.size(), "%d,%d,%d,%d in %d,%d,%d,%d", &fx, &fy, &fw, &fh, &ax,
                        &ay, &aw, &ah),
            8);
  EXPECT_GE(fx, ax);
  EXPECT_GE(fy, ay);
  EXPECT_LE(fx + fw, ax + aw);
  EXPECT_LE(fy + fh, ay + ah);
  // The preview takes the pointer while its dialog is modal: a click on it
  // is the balloon's click.
  const x_pointer::Place preview = x_pointer::PlaceOf("^CNotifyBalloon$");
  ASSERT_TRUE(preview.found);
  EXPECT_TRUE(x_pointer::ClickAt(preview.x + preview.width / 2, preview.y + 40, [&] { return CaughtUp(); }));
  EXPECT_TRUE(WaitForLog("CNotifyBalloon - closed: 1", 2)) << Log();
  ASSERT_TRUE(Hook("click modal CANCEL"));
  ASSERT_TRUE(Hook("click sheet CANCEL"));
  EXPECT_EQ(CountInLog("not available yet"), 0) << Log();
}

}  // namespace
