// The view page's fonts in the real program: with the arrived-mail list
// open, a face and a size chosen for the list on the settings sheet's view
// page show in its trees at once, as does a date format typed there, OK
// stores them (a face tried and then
// cancelled goes again), and the program started again on the same
// profile opens the list in them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace {

using program_spawn::ProgramTest;

class ViewFontsProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    QUILLON_PROGRAM_TEST_WITH_DOVECOT();
    server = std::make_unique<DovecotServer>();
    server->AddMessage("alice", "From: Hanako <hanako@example.com>\r\nSubject: Weekly report 週報\r\n"
                                "Date: Mon, 10 Jun 2024 09:00:00 +0900\r\n\r\nbody\r\n");
    server->AddMessage("alice", "From: Taro <taro@example.com>\r\nSubject: Lunch on Friday 金曜の昼食\r\n"
                                "Date: Mon, 10 Jun 2024 10:00:00 +0900\r\n\r\nbody\r\n");
    WriteProfile(server->Pop3Port());
  }
  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
  // The list opened from the tray's command on its two mails (the nth
  // time in the log).
  void OpenList(int n) {
    Send("command 302");
    ASSERT_TRUE(Hook("probe list"));
    ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=2", n)) << Log();
  }
  // Waits until the list's fonts read back from its controls hold text.
  bool WaitForListFont(const std::string& text) {
    for (int i = 0; i < 50; ++i) {
      const int before = CountInLog("CQuillonWxApp - list font:");
      Send("list-font");
      WaitForLog("CQuillonWxApp - list font:", before + 1, 3);
      const std::string log = Log();
      const size_t at = log.rfind("CQuillonWxApp - list font:");
      if (at != std::string::npos && log.substr(at, log.find('\n', at) - at).find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void Shot(const std::string& name) { Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/" + name); }

  std::unique_ptr<DovecotServer> server;
};

TEST_F(ViewFontsProgramTest, TheTreesFontChosenOnTheViewPageShowsAtOnceAndAgainAfterARestart) {
  pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  ASSERT_TRUE(AccessUntilListed("alice@example.com", 2)) << Log();
  OpenList(1);
  // The stored default, a face this desktop lacks, is kept by its name.
  EXPECT_TRUE(WaitForListFont("tree0=[Meiryo UI 9.0] tree1=[Meiryo UI 9.0]")) << Log();

  // The view page: the tree's face, then its size, each shown at once.
  Send("command 301");
  ASSERT_TRUE(Hook("probe sheet"));
  ASSERT_TRUE(Hook("page sheet 5"));
  ASSERT_TRUE(Hook("set sheet IDC_FONT_TREE DejaVu Serif"));
  EXPECT_TRUE(WaitForListFont("tree0=[DejaVu Serif 9.0] tree1=[DejaVu Serif 9.0]")) << Log();
  ASSERT_TRUE(Hook("set sheet IDC_SIZE_TREE 12"));
  EXPECT_TRUE(WaitForListFont("tree0=[DejaVu Serif 12.0] tree1=[DejaVu Serif 12.0]")) << Log();
  // A date format typed on the page is shown in the open list's rows.
  ASSERT_TRUE(Hook("set sheet IDC_DATE_FORMAT [%Y-%m-%d]"));
  EXPECT_TRUE(WaitForLog("CArrivalMailDlg::RefreshMailItemTexts() - DateFormat=[[%Y-%m-%d]]")) << Log();
  // Only the list's own panes went to it: the detail's fonts stayed.
  EXPECT_TRUE(WaitForListFont("info=[Meiryo UI 8.0] body=[Meiryo UI 9.0]")) << Log();
  ASSERT_TRUE(Hook("click sheet OK"));
  ASSERT_TRUE(WaitGone("sheet"));
  Shot("view-fonts-list-applied.png");
  EXPECT_TRUE(WaitForIni("FontNameTree\t\"DejaVu Serif\"")) << program_spawn::ReadAll(data + "Qulon.ini");
  EXPECT_EQ(IniValue("FontSizeTree"), "120");
  EXPECT_EQ(IniValue("DateFormat"), "\"[%Y-%m-%d]\"");
  // OK keeps what the page showed.
  EXPECT_TRUE(WaitForListFont("tree0=[DejaVu Serif 12.0]")) << Log();
  // A face tried and the sheet cancelled: the list shows it, then the
  // stored one again.
  Send("command 301");
  ASSERT_TRUE(Hook("probe sheet"));
  ASSERT_TRUE(Hook("page sheet 5"));
  ASSERT_TRUE(Hook("set sheet IDC_FONT_TREE IPAGothic"));
  EXPECT_TRUE(WaitForListFont("tree0=[IPAGothic 12.0]")) << Log();
  ASSERT_TRUE(Hook("click sheet CANCEL"));
  ASSERT_TRUE(WaitGone("sheet"));
  EXPECT_TRUE(WaitForListFont("tree0=[DejaVu Serif 12.0] tree1=[DejaVu Serif 12.0]")) << Log();
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, 30), 0) << Log();

  // Started again on the same profile: the list opens in the stored font.
  pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished", 2)) << Log();
  OpenList(2);
  EXPECT_TRUE(WaitForListFont("tree0=[DejaVu Serif 12.0] tree1=[DejaVu Serif 12.0]")) << Log();
  Shot("view-fonts-list-restarted.png");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

}  // namespace
