// The new-account dialog in the real program, opened first after a start
// with a profile (the settings sheet opened from the tray, its mail page,
// "新規"), then again: both times it fits what its controls measure on the
// screen, the same height, its buttons below the help text and inside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/program_spawn.h"

namespace {

using program_spawn::ProgramTest;
using program_spawn::ReadAll;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class MailAccountDlgProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    MakeHome(std::getenv("DISPLAY"));
  }
  std::string Log() { return ReadAll(data + "_Log.txt"); }
  // What the "rect" hook answers for a control of the modal dialog.
  Rect RectOf(const std::string& control) {
    const std::string line = "rect modal " + control;
    Rect r;
    if (!Hook(line)) return r;
    const std::string asked = "test hook \"" + line + "\": ok, ";
    const std::string log = Log();
    const size_t at = log.rfind(asked);
    if (at != std::string::npos) std::sscanf(log.c_str() + at + asked.size(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h);
    return r;
  }
};

}  // namespace

TEST_F(MailAccountDlgProgramTest, TheNewAccountDialogFitsItsControlsAtEveryOpening) {
  WriteProfile(1);  // nothing listens there: the access fails at once
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 301");
  ASSERT_TRUE(Hook("probe sheet")) << Log();
  ASSERT_TRUE(Hook("page sheet 3"));  // the mail page
  int firstHeight = 0;
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    ASSERT_TRUE(Hook("click sheet IDC_MAILPAGE_NEW"));
    ASSERT_TRUE(WaitForLog("CMailAccountDlg - fitted to its controls: ", opening)) << Log();
    ASSERT_TRUE(Hook("probe modal"));
    const Rect client = RectOf("CLIENT");
    const Rect help = RectOf("IDC_MAILACCOUNT_STATUS");
    const Rect ok = RectOf("OK");
    EXPECT_GT(help.h, 0);
    EXPECT_GT(ok.h, 20);
    EXPECT_GE(ok.y, help.y + help.h) << "the buttons lie over the help text";
    EXPECT_LE(ok.y + ok.h, client.h) << "the buttons are cut off";
    if (opening == 1) firstHeight = client.h;
    EXPECT_EQ(client.h, firstHeight);
    Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/new-account-dialog-" + std::to_string(opening) + ".png");
    ASSERT_TRUE(Hook("click modal CANCEL"));
    ASSERT_TRUE(WaitGone("modal")) << Log();
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}
