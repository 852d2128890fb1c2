// The orderly exit in the real program while a box or dialog stands over
// another window, each reached as a user reaches it: ended by SIGTERM (what
// a desktop sends at logout) and by the tray's exit. Each box and dialog
// ends first, then the window under it; the exit's saves run (the settings
// file is written anew) and the status is 0. A window closed under the
// modal loop of its own dialog once freed the dialog on the stack of the
// handler that ran it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace {

using program_spawn::ProgramTest;

// The way a road starts.
enum class RoadStart {
  FirstStart,  // no settings: the program opens the settings sheet
  Fetched,     // an account on the tests' dovecot, one mail fetched and listed
};

struct Road {
  const char* name;
  RoadStart start;
  // Hooks sent in turn, each waited for until it answers ok; "send:" sends
  // without waiting, "wait:" waits for a log line. $HOME is the program's
  // home, $MAIL a mail file with two attachments.
  std::vector<std::string> steps;
  // The title of the modal dialog or box on top; null: a modeless window
  // is on top (the last step's probe found it).
  const char* modalTitle;
};

const std::vector<std::string> kSpamEntryDialog = {"send:command 32835", "wait:CMailAddressEditorFrm::Load()",
                                                   "spamcommand 32810", "probe spamprop"};
const std::vector<std::string> kListedMail = {"send:command 302", "probe list",
                                              "wait:CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=1"};
const std::vector<std::string> kMailWindow = {"send:mailfile $MAIL", "wait:test hook \"mailfile\": ok", "probe mailwindow"};

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

const Road kRoads[] = {
    {"SheetNewAccountDialog", RoadStart::FirstStart, {"probe sheet", "click sheet IDC_MAILPAGE_NEW"},
     "新規メールアカウントの設定"},
    {"SheetDataMoveWarning", RoadStart::FirstStart,
     {"page sheet 7", "set sheet IDC_DATA_DIR relative", "click sheet OK"}, "データの移動"},
    {"SheetDataMoveQuestion", RoadStart::FirstStart,
     {"page sheet 7", "set sheet IDC_DATA_DIR $HOME/moved", "click sheet OK"}, "データ保存先変更の確認"},
    {"HtmlSettingsOverTheViewPage", RoadStart::FirstStart,
     {"page sheet 5", "click sheet IDC_HTML_SETTINGS", "probe htmlsettings"}, nullptr},
    {"HtmlSettingsListEditor", RoadStart::FirstStart,
     {"page sheet 5", "click sheet IDC_HTML_SETTINGS", "probe htmlsettings", "click htmlsettings IDC_HS_IMAGE_URL_LIST"},
     ""},
    {"SpamEntryDialog", RoadStart::FirstStart, kSpamEntryDialog, nullptr},
    {"SpamEntryDataText", RoadStart::FirstStart, Then(kSpamEntryDialog, {"click spamprop #208"}), ""},
    {"SpamEntryCloseQuestion", RoadStart::FirstStart,
     Then(kSpamEntryDialog, {"set spamprop IDC_PROP_ADDRESS spam@example.jp", "escape spamprop"}),
     "エントリ編集終了の確認"},
    {"ListAddToSpamDialog", RoadStart::Fetched, Then(kListedMail, {"send:list-run 32872"}), ""},
    {"ListServerDeletionQuestion", RoadStart::Fetched, Then(kListedMail, {"send:list-run 32807"}), "Quillon"},
    {"MailWindowAttachmentChoice", RoadStart::FirstStart, Then(kMailWindow, {"mailcommand 32905"}), ""},
    {"HtmlSettingsOverTheMailWindow", RoadStart::FirstStart,
     Then(kMailWindow, {"click mailwindow #551", "probe htmlsettings"}), nullptr},
};

enum class Ending { Sigterm, TrayExit };

const char kMailWithTwoAttachments[] =
    "From: Carol <carol@example.com>\r\n"
    "To: alice@example.com\r\n"
    "Subject: two files\r\n"
    "Date: Thu, 17 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <two-files@example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "see the files\r\n"
    "--b\r\n"
    "Content-Type: text/plain; name=\"a.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"a.txt\"\r\n"
    "\r\n"
    "first\r\n"
    "--b\r\n"
    "Content-Type: text/plain; name=\"b.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"b.txt\"\r\n"
    "\r\n"
    "second\r\n"
    "--b--\r\n";

class ExitOverWindowsProgramTest : public ProgramTest,
                                   public ::testing::WithParamInterface<std::tuple<Road, Ending>> {
 protected:
  void SetUp() override {
    const Road& road = std::get<0>(GetParam());
    if (road.start == RoadStart::Fetched) {
      QUILLON_PROGRAM_TEST_WITH_DOVECOT();
      server = std::make_unique<DovecotServer>();
      server->AddMessage("alice", "From: Spammer <spam@example.jp>\r\nTo: alice@example.com\r\nSubject: offer\r\n"
                                  "Message-ID: <offer@example.jp>\r\n\r\nhttp://offer.spam.example/win\r\n");
      WriteProfile(server->Pop3Port(), L"[Action]\r\nMessage\t0\r\nBalloon\t0\r\nSound\t0\r\n");
    } else {
      if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test";
      ASSERT_TRUE(program_spawn::WaitForTrayHost()) << "no tray host on " << std::getenv("DISPLAY");
      MakeHome(std::getenv("DISPLAY"));
    }
    std::ofstream(home.file("two-files.eml"), std::ios::binary) << kMailWithTwoAttachments;
  }
  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
  std::string Expand(std::string step) {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"$HOME", home.path()},
                                      {"$MAIL", home.file("two-files.eml")}})
      for (size_t at = step.find(name); at != std::string::npos; at = step.find(name))
        step.replace(at, name.size(), value);
    return step;
  }
  // The account's mail fetched by the access cycle.
  bool Fetch() {
    return AccessUntilListed("alice@example.com", 1);
  }

  std::unique_ptr<DovecotServer> server;
};

TEST_P(ExitOverWindowsProgramTest, EachBoxEndsBeforeItsOwnerAndTheExitSaves) {
  const auto& [road, ending] = GetParam();
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  if (road.start == RoadStart::Fetched) {
    ASSERT_TRUE(Fetch()) << Log();
  }
  for (const std::string& raw : road.steps) {
    const std::string step = Expand(raw);
    if (step.rfind("send:", 0) == 0) {
      Send(step.substr(5));
    } else if (step.rfind("wait:", 0) == 0) {
      ASSERT_TRUE(WaitForLog(step.substr(5))) << Log();
    } else {
      ASSERT_TRUE(Hook(step)) << step;
    }
  }
  if (road.modalTitle) {
    ASSERT_TRUE(Hook("probe modal"));
    if (*road.modalTitle) {
      EXPECT_EQ(HookText("modal TITLE"), road.modalTitle);
    }
  }
  if (ending == Ending::Sigterm) {
    const std::string shot = std::string(QUILLON_SCREENSHOT_DIR) + "/exit-over-" + road.name + ".png";
    std::remove(shot.c_str());
    Send("shot " + shot);
    struct stat taken {};
    for (int i = 0; i < 50 && stat(shot.c_str(), &taken) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // The settings file is gone: only the exit's save writes it again.
  std::remove((data + "Qulon.ini").c_str());
  if (ending == Ending::Sigterm)
    kill(pid, SIGTERM);
  else
    Send("command 57665");
  EXPECT_EQ(WaitExit(pid, 60), 0) << Log();
  const std::string log = Log();
  EXPECT_EQ(CountInLog("wx assertion"), 0) << log;
  EXPECT_NE(log.find("Program exit"), std::string::npos) << log;
  struct stat st {};
  EXPECT_EQ(stat((data + "Qulon.ini").c_str(), &st), 0) << "the exit did not write the settings file\n" << log;
  if (road.modalTitle) {
    // The box ended (by the exit, or as a registered box of its own) before
    // any window under it closed.
    size_t ended = log.find("CBoxesPortWx::EndModalLoops() - \"");
    for (const char* over : {"CLOSED: the text editor", "CLOSED: the question box"})
      ended = std::min(ended, log.find(over));
    EXPECT_NE(ended, std::string::npos) << log;
    for (size_t at = log.find("CLOSED: "); at != std::string::npos; at = log.find("CLOSED: ", at + 1)) {
      const std::string name = log.substr(at, log.find_first_of("\r\n", at) - at);
      if (name.find("the text editor") == std::string::npos && name.find("the question box") == std::string::npos) {
        EXPECT_LT(ended, at) << name << "\n" << log;
      }
    }
  }
}

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

INSTANTIATE_TEST_SUITE_P(Roads, ExitOverWindowsProgramTest,
                         ::testing::Combine(::testing::ValuesIn(kRoads),
                                            ::testing::Values(Ending::Sigterm, Ending::TrayExit)),
                         [](const ::testing::TestParamInfo<std::tuple<Road, Ending>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Ending::Sigterm ? "_Sigterm" : "_TrayExit");
                         });

}  // namespace
