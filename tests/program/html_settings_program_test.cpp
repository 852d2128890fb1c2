// The HTML mail settings in the real program, driven through its test
// hooks as a user drives the windows: the settings sheet's view page opens
// them (a second press closes them again), a change on the protection page
// reaches the settings file with OK, and closing the settings sheet closes
// them first while the program runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/program_spawn.h"

namespace {

using program_spawn::Holds;
using program_spawn::ProgramTest;

class HtmlSettingsProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    ASSERT_TRUE(program_spawn::WaitForTrayHost())
        << "no tray host on " << std::getenv("DISPLAY") << ": scripts/test starts trayer";
    MakeHome(std::getenv("DISPLAY"));
  }
  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
};

TEST_F(HtmlSettingsProgramTest, FromTheViewPageSavedWithOkAndClosedWithTheSheet) {
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  ASSERT_TRUE(Hook("probe sheet"));  // a first start opens the settings sheet
  ASSERT_TRUE(Hook("page sheet 5"));
  ASSERT_TRUE(Hook("click sheet IDC_HTML_SETTINGS"));
  ASSERT_TRUE(Hook("probe htmlsettings"));
  ASSERT_TRUE(Hook("page htmlsettings 3"));
  ASSERT_TRUE(Hook("set htmlsettings IDC_HS_PROTECT_DETECT0 0"));
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/html-settings-program.png");
  ASSERT_TRUE(Hook("click htmlsettings OK"));
  ASSERT_TRUE(WaitGone("htmlsettings"));
  EXPECT_TRUE(WaitForIni("HtmlDetectScript\t0")) << program_spawn::ReadAll(data + "Qulon.ini");
  EXPECT_TRUE(WaitForIni("MailHtmlPage\t3"));

  // The page's button opens and closes them in turn.
  ASSERT_TRUE(Hook("click sheet IDC_HTML_SETTINGS"));
  ASSERT_TRUE(Hook("probe htmlsettings"));
  ASSERT_TRUE(Hook("click sheet IDC_HTML_SETTINGS"));
  ASSERT_TRUE(WaitGone("htmlsettings"));

  // Open again, then the settings sheet goes: they go first, and the
  // program runs on.
  ASSERT_TRUE(Hook("click sheet IDC_HTML_SETTINGS"));
  ASSERT_TRUE(Hook("probe htmlsettings"));
  ASSERT_TRUE(Hook("click sheet CANCEL"));
  ASSERT_TRUE(WaitGone("sheet"));
  EXPECT_TRUE(WaitGone("htmlsettings"));
  EXPECT_TRUE(StillRunsAfter(pid, 2)) << Log();
  EXPECT_TRUE(WaitForLog("CMailHtmlPropSheet - closed", 3, 1)) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

}  // namespace
