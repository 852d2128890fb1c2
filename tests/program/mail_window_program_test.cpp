// The mail window in the whole program: a mail of the private dovecot is
// fetched through the real access cycle, the window opens on it (the
// test hook stands in for the arrived-mail list, which opens it once the
// list is in the program), shows it, and goes with the program's orderly
// exit. Its HTML toolbar opens and closes the HTML mail settings, whose
// change reaches the settings file and shows the page again, and the HTML
// information. The information follows the window from mail to mail,
// empties for a mail without HTML, and goes first when the window closes,
// its place kept in the settings file (the window follows the list's
// selection, clicked in the list). The windows are kept as
// screenshots in the build folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace {

using namespace program_spawn;

class MailWindowProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    QUILLON_PROGRAM_TEST_WITH_DOVECOT();
  }
  std::string Log() { return ReadAll(data + "_Log.txt"); }
  // The program started on the fetched mail, its window open.
  pid_t StartOnTheMail(DovecotServer& server, const std::string& shot = std::string()) {
    server.AddMessage("alice", kMail);
    // No message window or balloon over the screenshots.
    WriteProfile(server.Pop3Port(), L"[Action]\r\nMessage\t0\r\nBalloon\t0\r\nSound\t0\r\n");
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

// The mail window followed from the arrived-mail list: the list's rows
// clicked with the pointer, the window on each selected mail, and the
// HTML information reporting on it.
class MailWindowFollowProgramTest : public MailWindowProgramTest {
 protected:
  static std::string Mail(const std::string& name, const std::string& hour, const std::string& contentType,
                          const std::string& body) {
    return "From: Carol <carol@example.com>\r\nTo: alice@example.com\r\nSubject: " + name +
           "\r\nDate: Thu, 17 Dec 2026 " + hour + ":00:00 +0900\r\nMessage-ID: <" + name +
           "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n\r\n" + body + "\r\n";
  }
  // The label of the information's list slot (links 0, images 1, ...).
  std::string Label(int slot) {
    static const int kLabels[] = {1382, 1383, 1385, 1386};
    return HookText("htmlinfo #" + std::to_string(kLabels[slot]));
  }
  // A click on the nth row of the list (heads counted), on its text.
  void ClickRow(int n, const char* button = "click 1") {
    const std::string head = "list row " + std::to_string(n) + ": ";
    const int before = CountInLog(head);
    Send("list-rowrect " + std::to_string(n));
    ASSERT_TRUE(WaitForLog(head, before + 1)) << Log();
    const std::string log = Log();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.rfind(head) + head.size(), "x=%d y=%d w=%d h=%d", &x, &y, &w, &h), 4);
    const std::string command =
        "xdotool mousemove " + std::to_string(x + 40) + " " + std::to_string(y + h / 2) + " " + button + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

TEST_F(MailWindowFollowProgramTest, TheInformationFollowsTheWindowAndGoesFirstWhenItCloses) {
  DovecotServer server;
  // Three links, two images, a script in the page and one from outside.
  server.AddMessage("alice", Mail("rich", "12", "text/html; charset=us-ascii",
      "<html><head><script>var seen = 1;</script><script src=\"http://scripts.example/s.js\"></script></head>"
      "<body><p><a href=\"http://one.example/a\">one</a> <a href=\"https://two.example/b?x=1\">two</a> "
      "<a href=\"http://three.example/c\">three</a></p>"
      "<img src=\"http://127.0.0.1:9/p1.gif\"><img src=\"http://127.0.0.1:9/p2.gif\"></body></html>"));
  server.AddMessage("alice", Mail("plainer", "11", "text/html; charset=us-ascii",
                                  "<html><body><a href=\"http://four.example/\">four</a></body></html>"));
  server.AddMessage("alice", Mail("text", "10", "text/plain; charset=us-ascii", "No HTML here."));
  // The list on the right, the mail window left of it; nothing over them.
  WriteProfile(server.Pop3Port(), L"[Action]\r\nMessage\t0\r\nBalloon\t0\r\nSound\t0\r\n"
                                  L"[Settings]\r\nMailPosX\t700\r\nMailPosY\t120\r\nMailPosWidth\t560\r\n"
                                  L"MailPosHeight\t520\r\nContentsPosX\t20\r\nContentsPosY\t60\r\n"
                                  L"ContentsPosWidth\t600\r\nContentsPosHeight\t500\r\n");
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 606");
  ASSERT_TRUE(WaitForLog("CMailAccountArray::CountNewMail(ifo, alice@example.com) - Total=3")) << Log();
  Send("command 302");
  ASSERT_TRUE(Hook("probe list"));
  ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=3")) << Log();
  // The newest mail double-clicked: the window on it, its HTML tab and
  // its information.
  ClickRow(1, "click --repeat 2 --delay 120 1");
  ASSERT_TRUE(Hook("probe mailwindow"));
  Send("mailtab 2");
  ASSERT_TRUE(WaitForLog("test hook \"mailtab\": ok, tab 2")) << Log();
  ASSERT_TRUE(Hook("click mailwindow #115"));
  ASSERT_TRUE(Hook("probe htmlinfo"));
  std::string shown;
  EXPECT_TRUE(WaitForText("htmlinfo STATUS", " リンク数 3    画像数 2", &shown)) << shown;
  EXPECT_EQ(Label(0), "リンクの一覧（3件）");
  EXPECT_EQ(Label(1), "画像の一覧（2件）");
  EXPECT_EQ(Label(2), "埋め込みスクリプトの一覧（1件）");
  EXPECT_EQ(Label(3), "外部スクリプト参照の一覧（1件）");
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/program-html-info-rich.png");

  // The next mail picked in the list: the window follows, and the
  // information reports on it.
  ClickRow(2);
  EXPECT_TRUE(WaitForText("htmlinfo STATUS", " リンク数 1    画像数 0", &shown)) << shown << Log();
  EXPECT_EQ(HookText("mailwindow TITLE").find("plainer") != std::string::npos, true);
  EXPECT_EQ(Label(0), "リンクの一覧（1件）");
  EXPECT_EQ(Label(1), "画像の一覧（0件）");
  // A mail without HTML: every count 0, the status bar empty.
  ClickRow(3);
  EXPECT_TRUE(WaitForText("htmlinfo STATUS", "", &shown)) << shown;
  EXPECT_EQ(Label(0), "リンクの一覧（0件）");
  EXPECT_EQ(Label(1), "画像の一覧（0件）");
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/program-html-info-cleared.png");

  // Closing the window closes the information first, which keeps its
  // place in the settings file.
  ASSERT_TRUE(Hook("close mailwindow"));
  ASSERT_TRUE(WaitGone("mailwindow"));
  EXPECT_TRUE(WaitGone("htmlinfo"));
  ASSERT_TRUE(WaitForLog("CMailInfoDlg - closed")) << Log();
  const std::string log = Log();
  const size_t infoClosed = log.find("CHtmlReportDlg - closed");
  EXPECT_LT(infoClosed, log.find("CMailInfoDlg - closed")) << log;
  for (int i = 0; i < 100 && (IniValue("HtmlInfoPosX").empty() || IniValue("HtmlInfoPosX") == "-1"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const char* key : {"HtmlInfoPosX", "HtmlInfoPosY"}) {
    const std::string value = IniValue(key);
    EXPECT_TRUE(!value.empty() && value != "-1") << key << " " << value << "\n" << ReadAll(data + "Qulon.ini");
  }
  for (const char* key : {"HtmlInfoPosWidth", "HtmlInfoPosHeight"})
    EXPECT_GT(std::atoi(IniValue(key).c_str()), 100) << key << "\n" << ReadAll(data + "Qulon.ini");
  EXPECT_TRUE(StillRunsAfter(pid, 1)) << Log();
  EXPECT_EQ(CountInLog("wx assertion"), 0) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

// The mail window on mails read from files, as a fetch parses them; no
// server needed.
class MailFileProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
    ASSERT_TRUE(WaitForTrayHost()) << "no tray host on " << std::getenv("DISPLAY") << ": scripts/test starts trayer";
    MakeHome(std::getenv("DISPLAY"));
  }
  std::string Log() { return ReadAll(data + "_Log.txt"); }
  std::string MailFile(const std::string& name, const std::string& contentType, const std::string& body) {
    const std::string path = home.file(name);
    std::ofstream(path, std::ios::binary) << "From: Carol <carol@example.com>\r\n"
                                             "To: alice@example.com\r\n"
                                             "Subject: " << name << "\r\n"
                                             "Date: Thu, 17 Dec 2026 10:00:00 +0900\r\n"
                                             "Message-ID: <" << name << "@example.com>\r\n"
                                             "MIME-Version: 1.0\r\n"
                                             "Content-Type: " << contentType << "\r\n"
                                             "\r\n" << body << "\r\n";
    return path;
  }
  // The label of the information's list slot (links 0, images 1, ...).
  std::string Label(int slot) {
    static const int kLabels[] = {1382, 1383, 1385, 1386};
    return HookText("htmlinfo #" + std::to_string(kLabels[slot]));
  }
};

// The files a running program has mapped, from its /proc/<pid>/maps.
std::string MappedFiles(pid_t pid) { return ReadAll("/proc/" + std::to_string(pid) + "/maps"); }

// The web engine (WebKit and the module that calls it) is no part of the
// idle program: it is mapped once the first mail window shows a page, and
// that page is shown.
TEST_F(MailFileProgramTest, TheWebEngineComesWithTheFirstPage) {
  const std::string rich = MailFile("engine", "text/html; charset=us-ascii",
                                    "<html><body><p><a href=\"http://one.example/a\">one</a></p></body></html>");
  WriteProfile(1);
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  const std::string idle = MappedFiles(pid);
  ASSERT_FALSE(idle.empty());
  EXPECT_EQ(idle.find("libwebkit2gtk"), std::string::npos);
  EXPECT_EQ(idle.find("libjavascriptcoregtk"), std::string::npos);
  EXPECT_EQ(idle.find("quillon-webkit.so"), std::string::npos);
  Send("mailfile " + rich);
  ASSERT_TRUE(WaitForLog("CMailHtmlPaneWx - the page's load ended")) << Log();
  const std::string shown = MappedFiles(pid);
  EXPECT_NE(shown.find("quillon-webkit.so"), std::string::npos);
  EXPECT_NE(shown.find("libwebkit2gtk"), std::string::npos);
  EXPECT_EQ(CountInLog("has no web engine"), 0) << Log();
  EXPECT_TRUE(StillRunsAfter(pid, 1)) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

// A program whose engine module is not beside it (a copy of the program
// alone) still opens the mail window: its HTML tab says it cannot show
// the page, the log says why, the load ends as a failed one, and the
// program goes on and exits in order.
TEST_F(MailFileProgramTest, WithoutTheEngineTheHtmlTabSaysSo) {
  const std::string alone = home.file("alone/");
  mkdir(alone.c_str(), 0700);
  program = alone + "quillon";
  std::error_code error;
  std::filesystem::copy_file(QUILLON_PROGRAM, program, error);
  ASSERT_FALSE(error) << error.message();
  const std::string rich = MailFile("noengine", "text/html; charset=us-ascii",
                                    "<html><body><p>The page</p></body></html>");
  WriteProfile(1);
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("mailfile " + rich);
  ASSERT_TRUE(WaitForLog("test hook \"mailfile\": ok")) << Log();
  ASSERT_TRUE(WaitForLog("the HTML view has no web engine: no web engine module quillon-webkit.so (looked at " +
                         alone + "quillon-webkit.so"))
      << Log();
  EXPECT_TRUE(WaitForLog("CMailHtmlPaneWx - the page's load ended")) << Log();
  EXPECT_EQ(MappedFiles(pid).find("libwebkit2gtk"), std::string::npos);
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/program-mail-window-no-engine.png");
  // A second window asks again without a second try at the module.
  ASSERT_TRUE(Hook("close mailwindow"));
  ASSERT_TRUE(WaitGone("mailwindow"));
  Send("mailfile " + rich);
  EXPECT_TRUE(WaitForLog("CMailHtmlPaneWx - the page's load ended", 2)) << Log();
  EXPECT_EQ(CountInLog("has no web engine"), 1) << Log();
  EXPECT_TRUE(StillRunsAfter(pid, 1)) << Log();
  EXPECT_EQ(CountInLog("wx assertion"), 0) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

}  // namespace
