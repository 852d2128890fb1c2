// The mail window in the whole program: a mail of the private dovecot is
// fetched through the real access cycle, the window opens on it (the
// test hook stands in for the arrived-mail list, which opens it once the
// list is in the program), shows it, and goes with the program's orderly
// exit. Its HTML toolbar opens and closes the HTML mail settings, whose
// change reaches the settings file and shows the page again, and the HTML
// information. The windows are kept as screenshots in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace {

using namespace program_spawn;

class MailWindowProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    QUILLON_SKIP_WITHOUT_DOVECOT();
    ASSERT_TRUE(WaitForTrayHost()) << "no tray host on " << std::getenv("DISPLAY") << ": scripts/test starts trayer";
    MakeHome(std::getenv("DISPLAY"));
  }
  std::string Log() { return ReadAll(data + "_Log.txt"); }
  // The program started on the fetched mail, its window open.
  pid_t StartOnTheMail(DovecotServer& server, const std::string& shot = std::string()) {
    server.AddMessage("alice", kMail);
    WriteProfile(server.Pop3Port());
    const pid_t pid = Start();
    EXPECT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
    Send("command 606");
    EXPECT_TRUE(WaitForLog("CMailAccountArray::CountNewMail(ifo, alice@example.com) - Total=1")) << Log();
    Send("mailwindow " + shot);
    EXPECT_TRUE(WaitForLog("test hook \"mailwindow\": ok, 1 mails")) << Log();
    return pid;
  }
  static const char kMail[];
};

// A multipart mail with a text and an HTML part; its subject holds a
// zero-width space.
const char MailWindowProgramTest::kMail[] =
    "From: Carol <carol@example.com>\r\n"
    "To: alice@example.com\r\n"
    "Subject: =?UTF-8?B?5Lya6K2w4oCL44Gu44GK55+l44KJ44Gb?=\r\n"
    "Date: Thu, 17 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <m1@example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "The meeting is at ten.\r\n"
    "--b1\r\n"
    "Content-Type: text/html; charset=us-ascii\r\n"
    "\r\n"
    "<html><body><p>The meeting is at <b>ten</b>.</p>"
    "<img src=\"http://127.0.0.1:9/pixel.gif\"></body></html>\r\n"
    "--b1--\r\n";

TEST_F(MailWindowProgramTest, OpensOnAFetchedMailAndGoesWithTheExit) {
  DovecotServer server;
  const std::string shot = std::string(QUILLON_SCREENSHOT_DIR) + "/program-mail-window.png";
  unlink(shot.c_str());
  const pid_t pid = StartOnTheMail(server, shot);
  ASSERT_FALSE(HasFailure());
  struct stat st {};
  for (int i = 0; i < 100 && stat(shot.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(stat(shot.c_str(), &st), 0) << "no screenshot of the mail window";
  // The HTML tab shows the page in the web view; its status bar the
  // image that was kept from loading.
  const std::string htmlShot = std::string(QUILLON_SCREENSHOT_DIR) + "/program-mail-window-html.png";
  unlink(htmlShot.c_str());
  Send("mailtab 2 " + htmlShot);
  ASSERT_TRUE(WaitForLog("test hook \"mailtab\": ok, tab 2")) << ReadAll(data + "_Log.txt");
  for (int i = 0; i < 100 && stat(htmlShot.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(stat(htmlShot.c_str(), &st), 0) << "no screenshot of the HTML tab";
  // SIGTERM, with the web view's engine and its threads running.
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << ReadAll(data + "_Log.txt");
  EXPECT_TRUE(WaitForLog("CQuillonWxApp::BeginExit() - the main window quit"));
  EXPECT_TRUE(WaitForLog("CLOSED: mail window...done")) << ReadAll(data + "_Log.txt");
  // The window stored where it stood when the exit closed it.
  EXPECT_NE(ReadAll(data + "Qulon.ini").find(Utf16Le("ContentsPosX")), std::string::npos);
}

TEST_F(MailWindowProgramTest, TheHtmlToolbarOpensTheSettingsAndTheInformation) {
  DovecotServer server;
  const pid_t pid = StartOnTheMail(server);
  ASSERT_FALSE(HasFailure());
  Send("mailtab 2");
  ASSERT_TRUE(WaitForLog("test hook \"mailtab\": ok, tab 2")) << Log();
  // The settings, all pages over the HTML tab: a change with OK is saved
  // and the page is shown again.
  ASSERT_TRUE(Hook("click mailwindow #551"));
  ASSERT_TRUE(Hook("probe htmlsettings"));
  ASSERT_TRUE(Hook("page htmlsettings 3"));
  ASSERT_TRUE(Hook("set htmlsettings IDC_HS_PROTECT_DETECT0 0"));
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/program-mail-window-html-settings.png");
  const int reloads = CountInLog("CMailInfoDlg - the HTML view shows the mail again");
  ASSERT_TRUE(Hook("click htmlsettings OK"));
  ASSERT_TRUE(WaitGone("htmlsettings"));
  EXPECT_TRUE(WaitForIni("HtmlDetectScript\t0")) << ReadAll(data + "Qulon.ini");
  EXPECT_TRUE(WaitForLog("CMailInfoDlg - the HTML view shows the mail again", reloads + 1)) << Log();
  // The button opens and closes them in turn.
  ASSERT_TRUE(Hook("click mailwindow #551"));
  ASSERT_TRUE(Hook("probe htmlsettings"));
  ASSERT_TRUE(Hook("click mailwindow #551"));
  EXPECT_TRUE(WaitGone("htmlsettings"));

  // The information, in turn as well; it goes with the mail window.
  ASSERT_TRUE(Hook("click mailwindow #115"));
  ASSERT_TRUE(Hook("probe htmlinfo"));
  ASSERT_TRUE(Hook("click mailwindow #115"));
  EXPECT_TRUE(WaitGone("htmlinfo"));
  ASSERT_TRUE(Hook("click mailwindow #115"));
  ASSERT_TRUE(Hook("probe htmlinfo"));
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/program-mail-window-html-info.png");
  ASSERT_TRUE(Hook("close mailwindow"));
  EXPECT_TRUE(WaitGone("mailwindow"));
  EXPECT_TRUE(WaitGone("htmlinfo"));
  EXPECT_TRUE(WaitForLog("CHtmlReportDlg - closed", 2)) << Log();
  EXPECT_TRUE(StillRunsAfter(pid, 1)) << Log();
  // Neither the windows nor the view's ids upset the toolkit.
  EXPECT_EQ(CountInLog("wx assertion"), 0) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

}  // namespace
