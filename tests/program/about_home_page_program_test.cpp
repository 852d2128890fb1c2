// The about box's "ホームページへ" in the real program: the box closes and
// the address of the shortcut the build put beside the program (the help's
// index) goes to the help's opener; on a desktop without one (no
// xdg-open) a box says so with the address.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/program_spawn.h"

namespace {

using program_spawn::ProgramTest;
using program_spawn::ReadAll;

class AboutHomePageProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    MakeHome(std::getenv("DISPLAY"));
  }
  std::string Log() { return ReadAll(data + "_Log.txt"); }
};

}  // namespace

TEST_F(AboutHomePageProgramTest, TheHomePageButtonOpensTheHelpIndexOrSaysItCannot) {
  if (std::system("command -v xdg-open >/dev/null 2>&1") == 0) GTEST_SKIP() << "this desktop has xdg-open";
  WriteProfile(1);  // nothing listens there: the access fails at once
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 57664");
  ASSERT_TRUE(Hook("probe modal")) << Log();
  EXPECT_EQ(HookText("modal TITLE"), "バージョン情報");
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/about-box-home-page-button.png");
  Send("click modal IDC_ABOUT_HOMEPAGE");
  const std::string fixtures = QUILLON_FIXTURES;
  const std::string index =
      "file://" + fixtures.substr(0, fixtures.size() - std::string("/tests/fixtures").size()) + "/res/help/index.html";
  ASSERT_TRUE(WaitForLog("the help page could not be opened: " + index)) << Log();
  // The about box is gone; the box says the page cannot be opened.
  EXPECT_TRUE(WaitGone("modal")) << Log();
  ASSERT_TRUE(Hook("probe box")) << Log();
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/help-cannot-be-opened-box.png");
  Send("click box OK");
  EXPECT_TRUE(WaitGone("box")) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}
