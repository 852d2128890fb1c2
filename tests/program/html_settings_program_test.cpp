// The HTML mail settings in the real program, driven through its test
// hooks as a user drives the windows: the settings sheet's view page opens
// them (a second press closes them again), a change on the protection page
// reaches the settings file with OK, and closing the settings sheet closes
// them first while the program runs on. An exclusion list edited in its
// editor is saved at once, even when the sheet is then cancelled; and a
// browser of the desktop's entries chosen on the browse page opens a
// clicked link of a mail, the link whole in one argument.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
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

TEST_F(HtmlSettingsProgramTest, AListEditedIsSavedAtOnceThoughTheSheetIsCancelled) {
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  ASSERT_TRUE(Hook("page sheet 5"));
  ASSERT_TRUE(Hook("click sheet IDC_HTML_SETTINGS"));
  ASSERT_TRUE(Hook("page htmlsettings 1"));
  // A change of the page that the cancel drops.
  ASSERT_TRUE(Hook("set htmlsettings IDC_HS_IMAGE_HIDE_ON_OPEN 0"));
  // The list's editor is modal: the click answers before it opens, and
  // the hooks that follow reach it. It opens wrapping the lines.
  ASSERT_TRUE(Hook("click htmlsettings IDC_HS_IMAGE_URL_LIST"));
  ASSERT_TRUE(Hook("set modal IDC_TEXTEDIT_WRAP  http://pics.example/a.gif \\n\\nhttp://pics.example/b?x=1"));
  ASSERT_TRUE(Hook("click modal OK"));
  const std::string list = data + "ImgHideUrlExc.txt";
  for (int i = 0; i < 100 && !Holds(program_spawn::ReadAll(list), "http://pics.example/b?x=1"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Saved before the sheet closes, the items trimmed and the empty line gone.
  EXPECT_TRUE(Holds(program_spawn::ReadAll(list), "http://pics.example/a.gif\r\nhttp://pics.example/b?x=1\r\n"))
      << program_spawn::ReadAll(list);

  ASSERT_TRUE(Hook("click htmlsettings CANCEL"));
  ASSERT_TRUE(WaitGone("htmlsettings"));
  EXPECT_TRUE(Holds(program_spawn::ReadAll(list), "http://pics.example/a.gif\r\nhttp://pics.example/b?x=1\r\n"));
  // The list in the program is the edited one: the editor opens on it.
  ASSERT_TRUE(Hook("click sheet IDC_HTML_SETTINGS"));
  ASSERT_TRUE(Hook("page htmlsettings 1"));
  EXPECT_EQ(HookText("htmlsettings IDC_HS_IMAGE_HIDE_ON_OPEN"), "1");
  ASSERT_TRUE(Hook("click htmlsettings IDC_HS_IMAGE_URL_LIST"));
  std::string shown;
  EXPECT_TRUE(WaitForText("modal IDC_TEXTEDIT_WRAP", "http://pics.example/a.gif\\nhttp://pics.example/b?x=1", &shown))
      << shown;
  ASSERT_TRUE(Hook("click modal IDC_TEXTEDIT_CANCEL"));
  ASSERT_TRUE(Hook("click htmlsettings CANCEL"));
  ASSERT_TRUE(WaitGone("htmlsettings"));

  // The exit saves the settings: the sheet's setting as it was.
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
  EXPECT_EQ(IniValue("HtmlImgHideOnOpen"), "1") << program_spawn::ReadAll(data + "Qulon.ini");
  EXPECT_TRUE(Holds(program_spawn::ReadAll(list), "http://pics.example/a.gif\r\nhttp://pics.example/b?x=1\r\n"));
}

// A link whose blank, quotes, ampersand, semicolon and $(...) would each
// change a shell's command.
const char kLinkMail[] =
    "From: Carol <carol@example.com>\r\n"
    "To: alice@example.com\r\n"
    "Subject: link\r\n"
    "Date: Thu, 17 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <link1@example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/html; charset=us-ascii\r\n"
    "\r\n"
    "<html><body><p><a href=\"http://127.0.0.1:9/a b?q=&quot;x&quot;&amp;y='z';$(touch pwned)\">the minutes</a></p>"
    "</body></html>\r\n";

TEST_F(HtmlSettingsProgramTest, ABrowserChosenOpensAClickedLinkInOneArgument) {
  // The desktop's folders of the program: a data folder that holds the
  // entry of a test browser, whose program writes down its arguments.
  const std::string xdgHome = home.file("xdg-home/"), xdgDirs = home.file("xdg-dirs/");
  const std::string bin = home.file("bin/"), argvFile = home.file("argv.txt");
  for (const std::string& d : {xdgHome, xdgDirs, xdgDirs + "applications/", bin}) mkdir(d.c_str(), 0700);
  const std::string browser = bin + "browser.sh";
  std::ofstream(browser) << "#!/bin/sh\n"
                            "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '"
                         << argvFile << ".tmp' && mv '" << argvFile << ".tmp' '" << argvFile << "'\n";
  chmod(browser.c_str(), 0700);
  std::ofstream(xdgDirs + "applications/quillon-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Quillon Test Browser\nExec=" << browser
      << " --new-tab %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n";
  const std::string mail = home.file("link.eml");
  std::ofstream(mail, std::ios::binary) << kLinkMail;

  WriteProfile(1);
  const pid_t pid = Start({"XDG_DATA_HOME=" + xdgHome, "XDG_DATA_DIRS=" + xdgDirs + ":/usr/local/share:/usr/share"});
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  const int loads = CountInLog("CMailHtmlPaneWx - the page's load ended");
  Send("mailfile " + mail);
  ASSERT_TRUE(WaitForLog("test hook \"mailfile\": ok")) << Log();
  ASSERT_TRUE(WaitForLog("CMailHtmlPaneWx - the page's load ended", loads + 1)) << Log();

  // The browse page lists the test browser; it is chosen for a click.
  ASSERT_TRUE(Hook("click mailwindow #551"));
  ASSERT_TRUE(Hook("page htmlsettings 0"));
  ASSERT_TRUE(Hook("set htmlsettings IDC_HS_BROWSE_COMBO0 Quillon Test Browser"));
  EXPECT_EQ(HookText("htmlsettings IDC_HS_BROWSE_COMBO0"), "Quillon Test Browser");
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/html-settings-program-browser.png");
  const int reloads = CountInLog("CMailHtmlPaneWx - the page's load ended");
  ASSERT_TRUE(Hook("click htmlsettings OK"));
  ASSERT_TRUE(WaitGone("htmlsettings"));
  EXPECT_TRUE(WaitForIni("quillon-test-browser.desktop")) << program_spawn::ReadAll(data + "Qulon.ini");
  ASSERT_TRUE(WaitForLog("CMailHtmlPaneWx - the page's load ended", reloads + 1)) << Log();

  // The click asks first (the default); OK starts the browser.
  ASSERT_TRUE(Hook("mailclick 0"));
  ASSERT_TRUE(Hook("click modal OK"));
  struct stat st {};
  for (int i = 0; i < 100 && stat(argvFile.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The entry's own argument, then the link whole (a quote as %22).
  EXPECT_EQ(program_spawn::ReadAll(argvFile),
            "2\n[--new-tab]\n[http://127.0.0.1:9/a b?q=%22x%22&y='z';$(touch pwned)]\n")
      << Log();
  EXPECT_TRUE(StillRunsAfter(pid, 1)) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

}  // namespace
