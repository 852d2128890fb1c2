// The spam entry's property dialog on its whole road in the real program,
// against the tests' dovecot: a mail fetched by the access cycle and
// listed in the arrived-mail list; a new entry made in the spam list
// window, its address typed and two patterns typed in place in the
// pattern list; the test pane opened, following the mail picked in the
// list, and its verdict; the data text editor; the add-to-spam dialog
// of the list's "迷惑メールに追加(本文中URLで)" adding its patterns to the
// open dialog, once however often offered; OK writing the list file; and
// the next cycle removing the mail from the server as spam. Screenshots
// of both pane modes and the data text editor.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace {

using program_spawn::ProgramTest;

// A plain-text spam mail: its subject and body hold the patterns' texts,
// its body a URL with a query.
const char kSpamMail[] =
    "From: Spammer <spam@example.jp>\r\n"
    "To: alice@example.com\r\n"
    "Subject: =?UTF-8?B?44GU5b2T6YG444Gu44GK55+l44KJ44Gb?=\r\n"  // ご当選のお知らせ
    "Date: Thu, 17 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <spam1@example.jp>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "\r\n"
    "\xE6\x9C\xAA\xE6\x89\xBF\xE8\xAB\xBE\xE5\xBA\x83\xE5\x91\x8A\r\n"  // 未承諾広告
    "http://offer.spam.example/win?id=7\r\n";

class SpamPropProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    QUILLON_PROGRAM_TEST_WITH_DOVECOT();
    server = std::make_unique<DovecotServer>();
    server->AddMessage("alice", kSpamMail);
    // Spam removal on, for the account too; no message window or balloon
    // over the screenshots.
    WriteProfile(server->Pop3Port(),
                 L"[Spam]\r\nDeleteSpamMail\t1\r\n[Action]\r\nMessage\t0\r\nBalloon\t0\r\nSound\t0\r\n", true);
  }
  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
  void Shot(const std::string& name) { Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/" + name); }
  // The pattern rows the dialog's list shows.
  std::string Rows() { return HookText("spamprop IDC_PROP_PATTERN_LIST"); }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // "迷惑メールに追加(本文中URLで)" on the listed mail while the property
  // dialog is open: the add-to-spam dialog says it adds to the entry being
  // edited, and its "追加して編集" hands the URL to the dialog.
  void OfferUrlPatterns(const std::string& shot) {
    Send("list-run 32872");
    ASSERT_TRUE(Hook("probe modal"));
    EXPECT_EQ(HookText("modal TITLE"), "編集中のエントリへパターン追加 (URL)");
    EXPECT_TRUE(Hook("state modal IDC_SPAM_APPEND_ADD"));
    EXPECT_TRUE(WaitForLog("IDC_SPAM_APPEND_ADD\": ok, shown=1 enabled=0 default=0")) << Log();
    EXPECT_TRUE(Hook("state modal IDC_SPAM_APPEND_ADD_EDIT"));
    EXPECT_TRUE(WaitForLog("IDC_SPAM_APPEND_ADD_EDIT\": ok, shown=1 enabled=1 default=1")) << Log();
    if (!shot.empty()) Shot(shot);
    ASSERT_TRUE(Hook("click modal IDC_SPAM_APPEND_ADD_EDIT"));
    ASSERT_TRUE(WaitGone("modal"));
  }

  std::unique_ptr<DovecotServer> server;
};

TEST_F(SpamPropProgramTest, ANewEntryTypedTestedAgainstAFetchedMailAndItsRemovalByTheNextCycle) {
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  ASSERT_TRUE(AccessUntilListed("alice@example.com", 1)) << Log();
  Send("command 302");
  ASSERT_TRUE(Hook("probe list"));
  ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=1")) << Log();

  // A new entry in the spam list window; its address typed, its two
  // patterns typed in place: a body pattern, then a subject pattern.
  Send("command 32835");
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 0 entries")) << Log();
  ASSERT_TRUE(Hook("spamcommand 32810"));
  ASSERT_TRUE(Hook("probe spamprop"));
  ASSERT_TRUE(Hook("set spamprop IDC_PROP_ADDRESS spam@example.jp"));
  ASSERT_TRUE(Hook("set spamprop IDC_PROP_USE_PATTERNS 1"));
  ASSERT_TRUE(Hook("click spamprop #32829"));
  ASSERT_TRUE(Hook("cell spamprop 0 2 未承諾広告"));
  ASSERT_TRUE(Hook("click spamprop #32829"));
  ASSERT_TRUE(Hook("cell spamprop 1 2 当選"));
  ASSERT_TRUE(Hook("cell spamprop 1 1 タイトル"));
  EXPECT_EQ(Rows(), "本文|未承諾広告|を含む|正確に|正確に|正確に; タイトル|当選|を含む|正確に|正確に|正確に");
  Shot("spam-prop-road-pane-closed.png");

  // The pane opens in sync with the list; the mail picked there is copied
  // in and both patterns and the address match it.
  ASSERT_TRUE(Hook("click spamprop #1096"));
  ASSERT_TRUE(WaitForLog("CSpamPropDlg - the test pane opened")) << Log();
  // The pattern list keeps several rows: four on a screen of 800 pixels
  // (1280x800), three on one of 600.
  const std::string log = Log();
  const std::string areaHigh = "in a work area ", rowsHigh = "the pattern list ";
  const size_t opened = log.find("CSpamPropDlg - the test pane opened");
  const size_t area = log.find(areaHigh, opened), rows = log.find(rowsHigh, opened);
  ASSERT_TRUE(area != std::string::npos && rows != std::string::npos) << log;
  EXPECT_GE(std::atoi(log.c_str() + rows + rowsHigh.size()),
            std::atoi(log.c_str() + area + areaHigh.size()) >= 768 ? 4 : 3)
      << log.substr(opened, 140);
  ASSERT_TRUE(Hook("list-select 0"));
  std::string shown;
  EXPECT_TRUE(WaitForText("spamprop IDC_TEST_ADDRESS", "spam@example.jp", &shown)) << shown;
  EXPECT_TRUE(WaitForText("spamprop IDC_TEST_VERDICT", "マッチしました！", &shown)) << shown;
  ASSERT_TRUE(Hook("probe spamprop"));  // a turn of the loop: the verdict drawn
  Shot("spam-prop-road-pane-open.png");

  // The data text editor shows the entry line and both pattern lines.
  ASSERT_TRUE(Hook("click spamprop #208"));
  ASSERT_TRUE(Hook("probe modal"));
  const std::string dataText = HookText("modal IDC_TEXTEDIT_WRAP");
  EXPECT_EQ(Count(dataText, "未承諾広告"), 1) << dataText;
  EXPECT_EQ(Count(dataText, "当選"), 1) << dataText;
  Shot("spam-prop-road-data-text.png");
  ASSERT_TRUE(Hook("click modal IDC_TEXTEDIT_CANCEL"));
  ASSERT_TRUE(WaitGone("modal"));

  // The URL offered from the list goes into the open dialog, once however
  // often it is offered.
  OfferUrlPatterns("spam-prop-road-add-url.png");
  ASSERT_FALSE(HasFailure());
  for (int i = 0; i < 50 && Count(Rows(), "offer.spam.example") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Count(Rows(), "offer.spam.example"), 1) << Rows();
  OfferUrlPatterns("");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Hook("probe spamprop"));
  EXPECT_EQ(Count(Rows(), "offer.spam.example"), 1) << Rows();
  EXPECT_EQ(Count(Rows(), "; "), 2) << Rows();
  EXPECT_TRUE(WaitForText("spamprop IDC_TEST_VERDICT", "マッチしました！", &shown)) << shown;

  // OK: the entry and its three patterns reach the list file.
  ASSERT_TRUE(Hook("click spamprop IDC_PROP_OK"));
  ASSERT_TRUE(WaitGone("spamprop"));
  const std::string entry = program_spawn::Utf16Le("spam@example.jp");
  for (int i = 0; i < 100 && program_spawn::ReadAll(data + "SpmList.txt").find(entry) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string list = program_spawn::ReadAll(data + "SpmList.txt");
  EXPECT_NE(list.find(entry), std::string::npos) << Log();
  EXPECT_NE(list.find(program_spawn::Utf16Le(L"\\P\"未承諾広告\";1;2;")), std::string::npos);
  EXPECT_NE(list.find(program_spawn::Utf16Le(L"\\P\"当選\";0;2;")), std::string::npos);
  EXPECT_NE(list.find(program_spawn::Utf16Le("offer.spam.example")), std::string::npos);
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));

  // The next cycle judges the stored mail by the entry and, with removal
  // on, deletes it on the server; the list moves it to its deleted tab.
  ASSERT_EQ(server->MessageCount("alice"), 1u);
  Send("command 606");
  for (int i = 0; i < 300 && server->MessageCount("alice") > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server->MessageCount("alice"), 0u) << Log();
  EXPECT_TRUE(WaitForLog("CArrivalMailTreeCtrl::RefreshAddDelMove(del) - Deleted=0, Inserted=1")) << Log();

  ASSERT_TRUE(StillRunsAfter(pid, 1)) << Log();
  EXPECT_EQ(CountInLog("wx assertion"), 0) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

}  // namespace
