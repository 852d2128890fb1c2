// The spam list window in the real program: opened from the tray menu's
// "迷惑メールリスト" over a list of 200 entries, the size and place of its
// first opening, and its closing, which writes the view-state file and
// keeps the window's place in the settings for the next opening; its
// options dialog, whose OK stores the edited option in the settings file;
// its removal switch, which the settings file keeps; a new entry typed in
// its property dialog, which reaches the list file; the program's exit
// over the dialog's box.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "platform/cstring.h"
#include "platform/keystore.h"
#include "tests/support/program_spawn.h"

namespace {

using program_spawn::ProgramTest;

class SpamEditorProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb for this test";
    MakeHome(std::getenv("DISPLAY"));
    WriteProfile(1);
    std::wstring list = L"\\V4.57\r\n";
    const wchar_t* domains[] = {L"spam.example.com", L"mail.example.jp", L"ad.example.net", L"bulk.example.org"};
    for (int i = 0; i < 200; ++i) {
      list += L"user" + std::to_wstring(i) + L"@" + domains[i % 4] + L";;;" + std::to_wstring(i % 30) +
              L";2026/12/01 10:00;mx" + std::to_wstring(i % 3) + L"." + domains[i % 4] + L" [203.0.113." +
              std::to_wstring(i % 250) + L"];件名 " + std::to_wstring(i) + L"\r\n";
    }
    program_spawn::WriteUtf16(data + "SpmList.txt", list);
  }
  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
  // The program started, its spam list window open and the property
  // dialog of a new entry up.
  pid_t StartOnANewEntry() {
    const pid_t pid = Start();
    EXPECT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
    Send("command 32835");
    EXPECT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 200 entries")) << Log();
    EXPECT_TRUE(Hook("spamcommand 32810"));
    EXPECT_TRUE(Hook("probe spamprop"));
    return pid;
  }
  // SIGTERM: the orderly exit through the main window.
  void EndInOrder(pid_t pid) {
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
  }
};

TEST_F(SpamEditorProgramTest, OpensFromTheTrayMenuCentredAndClosesWritingTheViewState) {
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 32835");
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 200 entries")) << Log();
  EXPECT_TRUE(Hook("probe spam"));
  // 1100 x 700 hundredths of 96 DPI, centred on the 1280 x 800 screen.
  EXPECT_TRUE(WaitForLog("200 entries, 1056x672 at 112,64", 1, 1)) << Log();
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-editor-program.png");
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));
  const std::string env = program_spawn::ReadAll(data + "SpmTree.env");
  ASSERT_GE(env.size(), 2u) << Log();
  EXPECT_EQ(env.substr(0, 2), "\xFF\xFE");
  EXPECT_NE(env.find(program_spawn::Utf16Le("\r\n")), std::string::npos);
  EndInOrder(pid);
  const std::string ini = program_spawn::ReadAll(data + "Qulon.ini");
  EXPECT_TRUE(program_spawn::Holds(ini, "\nPosX\t112")) << Log();
  EXPECT_TRUE(program_spawn::Holds(ini, "\nPosY\t64"));
}

TEST_F(SpamEditorProgramTest, OpensWhereItsSettingsSayAndKeepsItsTreeWidth) {
  WriteProfile(1, L"[Spam]\r\nPosX\t200\r\nPosY\t100\r\nPosWidth\t800\r\nPosHeight\t500\r\nPosTreeWidth\t230\r\n");
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 32835");
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 200 entries, 800x500 at 200,100")) << Log();
  EXPECT_TRUE(WaitForLog("tree 230 wide", 1, 1)) << Log();
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));
  EndInOrder(pid);
  const std::string ini = program_spawn::ReadAll(data + "Qulon.ini");
  EXPECT_TRUE(program_spawn::Holds(ini, "\nPosTreeWidth\t230")) << Log();
  EXPECT_TRUE(program_spawn::Holds(ini, "\nPosX\t200"));
}

TEST_F(SpamEditorProgramTest, OptionsOkStoresTheEditedOptionInTheSettings) {
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 32835");
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 200 entries")) << Log();
  ASSERT_TRUE(Hook("spamcommand 32814"));
  ASSERT_TRUE(Hook("probe modal"));
  ASSERT_TRUE(Hook("set modal IDC_SPAM_OPT_AUTO_OPEN 1"));
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-option-program.png");
  ASSERT_TRUE(Hook("click modal OK"));
  EXPECT_TRUE(WaitForIni("AutoOpen\t1")) << program_spawn::ReadAll(data + "Qulon.ini");
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));
  EndInOrder(pid);
}

TEST_F(SpamEditorProgramTest, TheRemovalSwitchGoesIntoTheSettingsFile) {
  WriteProfile(1, L"[Spam]\r\nDeleteSpamMail\t1\r\n");
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 32835");
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 200 entries")) << Log();
  ASSERT_TRUE(Hook("spamcommand 32799"));
  EXPECT_TRUE(WaitForIni("DeleteSpamMail\t0")) << program_spawn::ReadAll(data + "Qulon.ini");
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-removal-off-program.png");
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));
  EndInOrder(pid);
  EXPECT_TRUE(program_spawn::Holds(program_spawn::ReadAll(data + "Qulon.ini"), "\nDeleteSpamMail\t0")) << Log();
}

TEST_F(SpamEditorProgramTest, ANewEntryTypedInThePropertyDialogReachesTheListFile) {
  const pid_t pid = StartOnANewEntry();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Hook("set spamprop IDC_PROP_ADDRESS  New.Entry@Example.ORG "));
  ASSERT_TRUE(Hook("set spamprop IDC_PROP_COMMENT 手で追加した迷惑メール"));
  ASSERT_TRUE(Hook("probe spamprop"));  // a turn of the loop: the buttons drawn anew
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-prop-program.png");
  ASSERT_TRUE(Hook("click spamprop IDC_PROP_OK"));
  ASSERT_TRUE(WaitGone("spamprop"));
  // The window is usable again, and the program runs on.
  ASSERT_TRUE(Hook("probe spam"));
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));
  EndInOrder(pid);
  const std::string list = program_spawn::ReadAll(data + "SpmList.txt");
  EXPECT_TRUE(program_spawn::Holds(list, "new.entry@example.org")) << Log();
  EXPECT_TRUE(program_spawn::Holds(list, "user199@bulk.example.org"));
  EXPECT_EQ(list.find(program_spawn::Utf16Le("New.Entry")), std::string::npos);  // stored in lower case
}

// The program's exit while a box of the property dialog is up: the box
// ends, then the dialog and the window, and the program ends in order.
TEST_F(SpamEditorProgramTest, TheExitEndsThePropertyDialogsBoxFirst) {
  const pid_t pid = StartOnANewEntry();
  ASSERT_FALSE(HasFailure());
  // The sender's address from the arrived-mail list, which is not open:
  // the box says to pick a mail there.
  ASSERT_TRUE(Hook("click spamprop #605"));
  ASSERT_TRUE(Hook("probe modal"));
  EXPECT_EQ(HookText("modal TITLE"), "メール内容からのコピー");
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-prop-select-mail-box.png");
  EndInOrder(pid);
}

// The trash over two runs of the program. The first moves two entries
// to the trash with the Delete key, each picked in its domain's node; the
// second restores one of them from "ゴミ箱" and deletes the other for
// good, and exits with the window open. Each run leaves both list files
// as the window left them.
TEST_F(SpamEditorProgramTest, TheTrashKeepsItsEntriesOverARestart) {
  program_spawn::WriteUtf16(data + "SpmList.txt",
                            L"\\V4.57\r\n"
                            L"keep@keep.example.com;;;1;2026/12/01 10:00;mx.keep.example.com;残す\r\n"
                            L"gone@trash.example.net;;;2;2026/12/02 10:00;mx.trash.example.net;消す\r\n"
                            L"back@restore.example.org;;;3;2026/12/03 10:00;mx.restore.example.org;戻す\r\n");
  auto holds = [this](const char* file, const char* text) {
    return program_spawn::Holds(program_spawn::ReadAll(data + file), text);
  };
  pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 32835");
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 3 entries")) << Log();
  for (const char* domain : {"net", "org"}) {
    ASSERT_TRUE(Hook(std::string("spamnode ") + domain));
    ASSERT_TRUE(Hook("spamrow 0"));
    ASSERT_TRUE(Hook("spamkey Delete"));
  }
  ASSERT_TRUE(Hook("spamnode ゴミ箱"));
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-trash-program.png");
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));
  EndInOrder(pid);
  EXPECT_TRUE(holds("SpmGarb.txt", "gone@trash.example.net")) << Log();
  EXPECT_TRUE(holds("SpmGarb.txt", "back@restore.example.org"));
  EXPECT_FALSE(holds("SpmList.txt", "gone@trash.example.net"));
  EXPECT_FALSE(holds("SpmList.txt", "back@restore.example.org"));
  EXPECT_TRUE(holds("SpmList.txt", "keep@keep.example.com"));

  pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished", 2)) << Log();
  Send("command 32835");
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm::Load() - 1 entries")) << Log();
  ASSERT_TRUE(Hook("spamnode ゴミ箱"));
  // Newest first: the entry of 12/03 heads the trash.
  ASSERT_TRUE(Hook("spamrow 0"));
  ASSERT_TRUE(Hook("spamcommand 32882"));
  // The restored entry is shown in its own domain: back to the trash.
  ASSERT_TRUE(Hook("spamnode ゴミ箱"));
  ASSERT_TRUE(Hook("spamrow 0"));
  ASSERT_TRUE(Hook("spamkey Delete"));
  // The exit closes the window itself this time.
  EndInOrder(pid);
  const std::string garbage = program_spawn::ReadAll(data + "SpmGarb.txt");
  EXPECT_FALSE(program_spawn::Holds(garbage, "gone@trash.example.net")) << Log();
  EXPECT_FALSE(program_spawn::Holds(garbage, "back@restore.example.org"));
  EXPECT_EQ(garbage.substr(0, 2), "\xFF\xFE");  // written, empty
  EXPECT_TRUE(holds("SpmList.txt", "back@restore.example.org"));
  EXPECT_TRUE(holds("SpmList.txt", "keep@keep.example.com"));
  EXPECT_FALSE(holds("SpmList.txt", "gone@trash.example.net"));
}

// The first start after an update from a version up to 0x40C: the spam
// list window opens by itself with the notice about the patterns' space
// options, and its "検索する" shows the entries whose patterns treat
// spaces loosely, from the root.
TEST_F(SpamEditorProgramTest, AnUpdateFromAnOldVersionOpensThePatternSpaceNotice) {
  program_spawn::WriteUtf16(data + "SpmList.txt",
                            L"\\V4.57\r\n"
                            L"plain@plain.example.com;;;1;2026/12/01 10:00;mx.plain.example.com;普通\r\n"
                            L"loose@loose.example.com;;1;2;2026/12/02 10:00;mx.loose.example.com;曖昧\r\n"
                            L"\\P\"*未承諾 広告*\";1;3;0;0;1\r\n");
  {
    CKeyStore store(FromUtf8(CStringA(data + "keystore")));
    ASSERT_TRUE(store.WriteDword(L"Software\\Brindle Software Studio\\Quillon\\Info", L"Version", 0x40C));
  }
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  ASSERT_TRUE(WaitForLog("CMailAddressEditorFrm - the pattern-space notice shown")) << Log();
  ASSERT_TRUE(Hook("probe noticebox"));
  EXPECT_EQ(HookText("noticebox TITLE"), "Quillon - アシスタント");
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-pattern-space-notice-program.png");
  ASSERT_TRUE(Hook("click noticebox OK"));  // 検索する
  EXPECT_TRUE(WaitForLog("CMailAddressEditorFrm - the pattern-space search: 1 entries shown")) << Log();
  ASSERT_TRUE(WaitGone("noticebox"));
  Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/spam-pattern-space-search-program.png");
  ASSERT_TRUE(Hook("close spam"));
  ASSERT_TRUE(WaitGone("spam"));
  EndInOrder(pid);
}

}  // namespace
