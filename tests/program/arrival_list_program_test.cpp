// The arrived-mail list in the real program, on the display with trayer
// and the tests' dovecot: opened from the tray, its mail opened in the
// mail window by a double click and by the button, updated in place by a
// cycle (its title and counters following), a new mail's attachment shown
// in the tip over its icon, searched and filtered through the find
// dialog, its other program run with its arguments, closed by its mail
// program button, and a mail marked for deletion from the server gone
// after the next cycle.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <wx/defs.h>

#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"

namespace {

using program_spawn::ProgramTest;

class ArrivalListProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    QUILLON_PROGRAM_TEST_WITH_DOVECOT();
    server = std::make_unique<DovecotServer>();
    server->AddMessage("alice", "From: Hanako <hanako@example.com>\r\nSubject: older mail\r\n"
                                "Date: Mon, 10 Jun 2024 09:00:00 +0900\r\n\r\nbody\r\n");
    server->AddMessage("alice", "From: Taro <taro@example.com>\r\nSubject: second mail\r\n"
                                "Date: Mon, 10 Jun 2024 10:00:00 +0900\r\n\r\nsee http://spam.example/offer?x=1\r\n");
    // The mail program and the other program on the list's bar; the
    // other one writes down its arguments (and a GDK_GL the program's own
    // start would have left it) and leaves the list open.
    const std::string app = home.file("app.sh");
    {
      std::ofstream script(app);
      script << "#!/bin/sh\necho \"$@${GDK_GL+ GDK_GL=$GDK_GL}\" > \"" << home.file("app-args.txt") << "\"\n";
    }
    chmod(app.c_str(), 0755);
    WriteProfile(server->Pop3Port(), L"[Action]\r\nMailerFile\t\"/bin/true\"\r\nMailerDispToolBar\t1\r\n"
                                     L"AppFile\t\"" + std::wstring(app.begin(), app.end()) +
                                         L"\"\r\nAppArg\t\"--from-list\"\r\nAppDispToolBar\t1\r\nAppCloseByButton\t0\r\n");
  }
  std::string Log() { return program_spawn::ReadAll(data + "_Log.txt"); }
  // Whether the mail window has gone, asked until the program says so.
  bool MailWindowGone() {
    const std::string gone = "test hook \"probe mailwindow\": no such window";
    const int before = CountInLog(gone);
    for (int i = 0; i < 50 && CountInLog(gone) == before; ++i) {
      Send("probe mailwindow");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return CountInLog(gone) > before;
  }
  // Each mail of the received list of the data file the program saved,
  // loaded as the next start loads it. False when the file does not load.
  template <class F>
  bool ForEachStoredMail(const F& f) {
    CMailAccountArray accounts;
    auto* a = new CMailAccount;
    a->m_strKey = kAccountKey;
    accounts.Add(a);
    CDataFiles files(accounts, FromNativePath(data + "Qulon.ifo"), FromNativePath(data + "Qulon.del"));
    if (!files.LoadDataFile(kDataFileArrival, FromNativePath(data + "Qulon.ifo"))) return false;
    for (CObject* o : *a->GetMailInfoList(kMailListReceived)) f(*static_cast<const CMailInfo*>(o));
    return true;
  }
  // The first access, asked until the socket takes it: both mails (or
  // mails of them) listed.
  bool FirstAccess(int mails = 2) {
    return AccessUntilListed("alice@example.com", mails);
  }
  // The program started, its first access made, and the list opened from
  // the tray menu's "メール一覧" on the two mails.
  pid_t StartWithTheListOpen(int mails = 2) {
    const pid_t pid = Start();
    EXPECT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
    EXPECT_TRUE(FirstAccess(mails)) << Log();
    Send("command 302");
    EXPECT_TRUE(Hook("probe list"));
    EXPECT_TRUE(WaitForLog("CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=" + std::to_string(mails))) << Log();
    return pid;
  }
  void Shot(const std::string& name) { Send("shot " + std::string(QUILLON_SCREENSHOT_DIR) + "/" + name); }

  // xdotool on the program's display, as the user's pointer and keys.
  static void Xdo(const std::string& args) {
    const std::string command = "xdotool " + args + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Where the view shows its nth row (heads counted) on the screen.
  struct RowPlace {
    int x = 0, y = 0, w = 0, h = 0;
    bool ok = false;
  };
  RowPlace RowRect(int n) {
    const std::string head = "list row " + std::to_string(n) + ": ";
    const int before = CountInLog(head);
    Send("list-rowrect " + std::to_string(n));
    RowPlace r;
    if (!WaitForLog(head, before + 1)) return r;
    const std::string log = Log();
    const size_t at = log.rfind(head);
    r.ok = std::sscanf(log.c_str() + at + head.size(), "x=%d y=%d w=%d h=%d", &r.x, &r.y, &r.w, &r.h) == 4;
    return r;
  }
  // The view's rows as the toolkit holds them, "|" between them.
  std::string ViewRows() {
    const std::string head = "list rows: ";
    const int before = CountInLog(head);
    Send("list-rows");
    if (!WaitForLog(head, before + 1)) return "(no answer)";
    const std::string log = Log();
    const size_t at = log.rfind(head) + head.size();
    return log.substr(at, log.find_first_of("\r\n", at) - at);
  }
  bool WaitForRows(const std::string& rows, std::string& last) {
    for (int i = 0; i < 50; ++i) {
      if ((last = ViewRows()) == rows) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The mail window's title is its mail's subject.
  bool WaitForMailWindowOn(const std::string& subject, std::string& title) {
    for (int i = 0; i < 50; ++i) {
      title = HookText("mailwindow TITLE");
      if (title.find(subject) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::unique_ptr<DovecotServer> server;
};

TEST_F(ArrivalListProgramTest, OpenedFromTheTrayUpdatedInPlaceAndMarkedMailDeleted) {
  const pid_t pid = StartWithTheListOpen();
  ASSERT_FALSE(HasFailure());
  Shot("arrival-list-received.png");
  const int rebuilds = CountInLog("CArrivalMailTreeCtrl::Refresh(ifo)");

  // A double click opens the mail window, a second one on the same mail
  // closes it; the button 219 opens it again and closes it.
  ASSERT_TRUE(Hook("list-dblclick 0"));
  ASSERT_TRUE(Hook("probe mailwindow"));
  Shot("arrival-list-mail-window.png");
  ASSERT_TRUE(Hook("list-dblclick 0"));
  EXPECT_TRUE(MailWindowGone()) << Log();
  ASSERT_TRUE(Hook("list-run 219"));
  ASSERT_TRUE(Hook("probe mailwindow"));
  ASSERT_TRUE(Hook("list-run 219"));
  EXPECT_TRUE(MailWindowGone()) << Log();

  // A cycle puts the new mail, which carries an attachment, on top
  // without a rebuild.
  server->AddMessage("alice", "From: Jiro <jiro@example.com>\r\nSubject: newest mail\r\n"
                              "Date: Mon, 10 Jun 2024 11:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                              "--b1\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
                              "--b1\r\nContent-Type: application/pdf\r\n"
                              "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b1--\r\n");
  Send("command 606");
  ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::RefreshAddDelMove(ifo) - Deleted=0, Inserted=1 (PlanAppend=+1")) << Log();
  EXPECT_EQ(CountInLog("CArrivalMailTreeCtrl::Refresh(ifo)"), rebuilds);
  // The title follows the main window's status text; the counters show
  // their icons: three new mails, three arrived today.
  Send("list-state");
  ASSERT_TRUE(WaitForLog("list state: title=[新着")) << Log();
  EXPECT_TRUE(WaitForLog("parts=[ 0: 0: 300:3  0: 299:3  0:]")) << Log();
  Shot("arrival-list-after-cycle.png");
  // The pointer resting on the new mail's icon: the tip of its attachment.
  Send("list-tip");
  ASSERT_TRUE(WaitForLog("list tip: shown=1 title=[添付ファイル：] text=[\xE3\x80\x80report.pdf]")) << Log();
  Shot("arrival-list-attachment-tip.png");
  // The find dialog (command 566), and the search filter by subject: one
  // of the three mails shown while it is on, all three again after.
  Send("list-run 566");
  ASSERT_TRUE(Hook("probe find"));
  Shot("arrival-list-find.png");
  ASSERT_TRUE(Hook("list-filter newest"));
  EXPECT_TRUE(WaitForLog("Refresh(ifo) - Account=1, Mail=1, DispAccount=1, DispNew=0, DispCheck=0, DispFindFilter=1"))
      << Log();
  Shot("arrival-list-filtered.png");
  ASSERT_TRUE(Hook("list-filter -"));
  EXPECT_TRUE(WaitForLog("Refresh(ifo) - Account=1, Mail=3, DispAccount=1, DispNew=0, DispCheck=0, DispFindFilter=0"))
      << Log();
  ASSERT_TRUE(Hook("close find"));
  // "新着メールのみ表示" on and off again (the button blinks meanwhile).
  // A click on the first mail's icon checks it: the checked-only view
  // shows it alone; a second click clears the mark.
  ASSERT_TRUE(Hook("list-check 0"));
  ASSERT_TRUE(Hook("list-tool 563"));
  EXPECT_TRUE(WaitForLog("Mail=1, DispAccount=1, DispNew=0, DispCheck=1, DispFindFilter=0")) << Log();
  Shot("arrival-list-checked.png");
  ASSERT_TRUE(Hook("list-check 0"));
  ASSERT_TRUE(Hook("list-tool 563"));
  EXPECT_TRUE(WaitForLog("Mail=3, DispAccount=1, DispNew=0, DispCheck=0, DispFindFilter=0", 2)) << Log();
  ASSERT_TRUE(Hook("list-tool 113"));
  EXPECT_TRUE(WaitForLog("Mail=3, DispAccount=1, DispNew=1, DispCheck=0, DispFindFilter=0")) << Log();
  Shot("arrival-list-new-only.png");
  ASSERT_TRUE(Hook("list-tool 113"));
  const int menus = CountInLog("list menu shown");
  Send("list-menu " + std::string(QUILLON_SCREENSHOT_DIR) + "/arrival-list-mail-menu.png");
  ASSERT_TRUE(WaitForLog("list menu shown", menus + 1)) << Log();
  ASSERT_TRUE(WaitForLog("list menu closed", menus + 1)) << Log();

  // "サーバーから削除" on the top mail, confirmed; the next cycle sends DELE.
  const size_t before = server->MessageCount("alice");
  Send("list-run 32807");
  ASSERT_TRUE(Hook("probe modal"));
  Shot("arrival-list-delete-question.png");
  // The box's OK (its buttons go by number: wxID_HIGHEST + 1 + IDOK).
  ASSERT_TRUE(Hook("click modal #" + std::to_string(wxID_HIGHEST + 2)));
  Send("command 606");
  for (int i = 0; i < 100 && server->MessageCount("alice") == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server->MessageCount("alice"), before - 1) << Log();
  EXPECT_TRUE(WaitForLog("CArrivalMailTreeCtrl::RefreshAddDelMove(del) - Deleted=0, Inserted=1")) << Log();

  // "迷惑メールに追加(本文中URLで)" on the top mail, which links a URL
  // with a query: offered in the add-to-spam dialog, the whole URL taken
  // (not cut to the domain), added, and in "SpmList.txt" without the query.
  Send("list-run 32872");
  ASSERT_TRUE(Hook("probe modal"));
  Shot("arrival-list-add-by-url.png");
  ASSERT_TRUE(Hook("set modal IDC_SPAM_APPEND_CUT_DOMAIN 0"));
  ASSERT_TRUE(Hook("click modal IDC_SPAM_APPEND_ADD"));
  const std::string spm = program_spawn::Utf16Le("http://spam.example/offer");
  for (int i = 0; i < 100 && program_spawn::ReadAll(data + "SpmList.txt").find(spm) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string list = program_spawn::ReadAll(data + "SpmList.txt");
  EXPECT_NE(list.find(spm), std::string::npos) << Log();
  EXPECT_EQ(list.find(program_spawn::Utf16Le("offer?x")), std::string::npos);

  Send("list-tab 1");
  ASSERT_TRUE(Hook("probe list"));
  Shot("arrival-list-deleted.png");
  // The program bar holds both programs' buttons: the other program's
  // runs it with its arguments and, as set, leaves the list open; the
  // mail program's runs it and, as set by default, closes the list.
  ASSERT_TRUE(Hook("list-tool 542"));
  std::string args;
  for (int i = 0; i < 50 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    args = program_spawn::ReadAll(home.file("app-args.txt"));
  }
  EXPECT_EQ(args, "--from-list\n") << Log();
  ASSERT_TRUE(Hook("probe list"));
  auto listGone = [this] {
    const std::string gone = "test hook \"probe list\": no such window";
    const int before = CountInLog(gone);
    for (int i = 0; i < 50 && CountInLog(gone) == before; ++i) {
      Send("probe list");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return CountInLog(gone) > before;
  };
  ASSERT_TRUE(Hook("list-tool 119"));
  EXPECT_TRUE(listGone()) << Log();
  // Opened again, Esc closes it.
  Send("command 302");
  ASSERT_TRUE(Hook("probe list"));
  ASSERT_TRUE(Hook("escape list"));
  EXPECT_TRUE(listGone()) << Log();
  ASSERT_TRUE(StillRunsAfter(pid, 1)) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

// Closing the list while its question is open ends the question as
// Cancel, then the list; the spam list window it opened closes with it
// (AutoClose is on by default); the program runs on.
TEST_F(ArrivalListProgramTest, ClosedOverItsQuestionAndWithTheSpamWindowItOpened) {
  const pid_t pid = StartWithTheListOpen();
  ASSERT_FALSE(HasFailure());

  Send("list-run 32807");
  ASSERT_TRUE(Hook("probe modal"));
  ASSERT_TRUE(Hook("close list"));
  EXPECT_TRUE(WaitGone("modal")) << Log();
  EXPECT_TRUE(WaitGone("list")) << Log();

  Send("command 302");
  ASSERT_TRUE(Hook("probe list"));
  ASSERT_TRUE(Hook("list-tool 172"));
  ASSERT_TRUE(Hook("probe spam"));
  ASSERT_TRUE(Hook("close list"));
  EXPECT_TRUE(WaitGone("spam")) << Log();
  EXPECT_TRUE(WaitGone("list")) << Log();
  ASSERT_TRUE(StillRunsAfter(pid, 1)) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
  // The question was answered Cancel: no mail was marked for deletion.
  EXPECT_EQ(server->MessageCount("alice"), 2u);
}

// Mails one run stored come back in the next from the data file, their
// lines and texts kept in an unnamed file of the data folder (no file of
// a name is left there): listed, shown in the mail window, and saved
// again whole when the program ends.
TEST_F(ArrivalListProgramTest, StoredMailsComeBackFromTheDataFolderAndAreSavedWhole) {
  pid_t pid = StartWithTheListOpen();
  ASSERT_FALSE(HasFailure());
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, 30), 0) << Log();

  pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished", 2)) << Log();
  EXPECT_EQ(CountInLog("stored mails kept in a file of the data folder"), 2) << Log();
  EXPECT_TRUE(WaitForLog("< CQuillonApp::LoadDataFile()...return - Type=ifo, Count=2")) << Log();
  const std::string maps = program_spawn::ReadAll("/proc/" + std::to_string(pid) + "/maps");
  EXPECT_NE(maps.find(data + "#"), std::string::npos) << maps;
  std::string names;
  if (DIR* dir = opendir(data.c_str())) {
    while (const dirent* e = readdir(dir))
      if (std::string(e->d_name).rfind(".quillon", 0) == 0) names += e->d_name;
    closedir(dir);
  }
  EXPECT_EQ(names, "");

  Send("command 302");
  ASSERT_TRUE(Hook("probe list"));
  ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=2", 2)) << Log();
  ASSERT_TRUE(Hook("list-dblclick 0"));
  ASSERT_TRUE(Hook("probe mailwindow"));
  // The window's header pane shows the stored texts (the body is in the
  // screenshot, and in the file saved at the end).
  const std::string header = HookText("mailwindow #1227");
  EXPECT_NE(header.find("second mail"), std::string::npos) << header;
  EXPECT_NE(header.find("Taro <taro@example.com>"), std::string::npos) << header;
  Shot("arrival-list-stored-mail.png");
  ASSERT_TRUE(StillRunsAfter(pid, 1)) << Log();
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, 30), 0) << Log();

  std::string stored;
  ASSERT_TRUE(ForEachStoredMail([&](const CMailInfo& m) {
    stored += WideToUtf8(m.m_strSubject.ToString().view()) + ":";
    for (INT_PTR i = 0; i < m.m_strBodyLines.GetSize(); ++i) stored += WideToUtf8(m.m_strBodyLines.GetAt(i).view());
    stored += ";";
  }));
  EXPECT_NE(stored.find("older mail:body;"), std::string::npos) << stored;
  EXPECT_NE(stored.find("second mail:see http://spam.example/offer?x=1;"), std::string::npos) << stored;
}

// Each kind of mail a run stored, opened from the list in the next run on
// the same data folder, shows in the mail window and in the list's detail
// pane what it showed in the run that fetched it; and that run's start
// counts the stored mail into the list's title and the tray's tooltip
// before any access.
TEST_F(ArrivalListProgramTest, EveryKindOfStoredMailShowsAfterTheRestartWhatItShowedBefore) {
  // "テスト本文" in ISO-2022-JP; a zip holding "memo.txt".
  server->AddMessage("alice", "From: Jiro <jiro@example.com>\r\nSubject: zip mail\r\n"
                              "Date: Mon, 10 Jun 2024 11:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
                              "This is a multi-part message in MIME format.\r\n--mix\r\n"
                              "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                              "\x1b$B%F%9%HK\\J8\x1b(B\r\n--mix\r\n"
                              "Content-Type: application/zip; name=\"memo.zip\"\r\n"
                              "Content-Disposition: attachment; filename=\"memo.zip\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n"
                              "UEsDBBQAAAAAAFM8kl2GphA2BQAAAAUAAAAIAAAAbWVtby50eHRoZWxsb1BLAQIUAxQAAAAAAFM8\r\n"
                              "kl2GphA2BQAAAAUAAAAIAAAAAAAAAAAAAACAAQAAAABtZW1vLnR4dFBLBQYAAAAAAQABADYAAAAr\r\n"
                              "AAAAAAA=\r\n--mix--\r\n");
  server->AddMessage("alice", "From: Saburo <saburo@example.com>\r\nSubject: html mail\r\n"
                              "Date: Mon, 10 Jun 2024 12:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                              "--alt\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                              "\xE6\x9C\xAC\xE6\x96\x87 plain\r\n--alt\r\n"
                              "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                              "<div>\xE6\x9C\xAC\xE6\x96\x87 <b>bold</b></div>\r\n--alt--\r\n");
  server->AddMessage("alice", "From: Shiro <shiro@example.com>\r\nSubject: forwarded mail\r\n"
                              "Date: Mon, 10 Jun 2024 13:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"fwd\"\r\n\r\n"
                              "--fwd\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee the message below\r\n"
                              "--fwd\r\nContent-Type: message/rfc822\r\n\r\n"
                              "From: Goro <goro@example.com>\r\nSubject: inner\r\n\r\ninner body\r\n--fwd--\r\n");
  server->AddMessage("alice", "From: Offers <spammer@spam.example>\r\nSubject: spam mail\r\n"
                              "Date: Mon, 10 Jun 2024 14:00:00 +0900\r\n\r\nbuy now\r\n");
  // The entry was hit today: the clean-up of old entries keeps it.
  wchar_t today[32];
  const time_t now = time(nullptr);
  std::wcsftime(today, 32, L"%Y/%m/%d %H:%M", localtime(&now));
  program_spawn::WriteUtf16(data + "SpmList.txt", L"\\V4.57\r\nspammer@spam.example;;;0;" + std::wstring(today) +
                                                      L";mx.spam.example;spam\r\n");
  // No message window or balloon over the screenshots.
  WriteProfile(server->Pop3Port(), L"[Action]\r\nMessage\t0\r\nBalloon\t0\r\nSound\t0\r\n");
  const std::vector<std::string> subjects = {"older mail", "zip mail", "html mail", "forwarded mail", "spam mail"};
  auto lastLine = [this](const std::string& prefix) {
    const std::string log = Log();
    const size_t at = log.rfind(prefix);
    if (at == std::string::npos) return std::string("(none)");
    const size_t from = at + prefix.size();
    return log.substr(from, log.find_first_of("\r\n", from) - from);
  };
  // What the list's detail pane and the mail window show of each mail:
  // the body tab, then the HTML tab of a mail that has one, its page
  // given to the view and displayed.
  auto readEach = [&](const std::string& run) {
    std::map<std::string, std::string> shown;
    for (const std::string& subject : subjects) {
      EXPECT_TRUE(Hook("list-pick " + subject + " open")) << Log();
      std::string seen = "detail " + lastLine("list detail: ") + "\n";
      EXPECT_TRUE(Hook("probe mailwindow")) << Log();
      std::string state;
      for (int i = 0; i < 50; ++i) {
        Send("mailtab 0");
        EXPECT_TRUE(Hook("mailwindow-state")) << Log();
        state = lastLine("mail window state: ");
        if (state.find("tabs=") == 0 && state.find("body=[]") == std::string::npos &&
            state.find(" pending") == std::string::npos)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      seen += "body " + state.substr(0, state.find(" html=[")) + "\n";
      if (state.find("tabs=3") == 0) {
        const std::string shot = std::string(QUILLON_SCREENSHOT_DIR) + "/arrival-list-stored-" + run + "-html.png";
        unlink(shot.c_str());
        Send("mailtab 2 " + shot);
        for (int i = 0; i < 50 && (state.find("displayed=1") == std::string::npos || state.find(" pending") != std::string::npos); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          EXPECT_TRUE(Hook("mailwindow-state")) << Log();
          state = lastLine("mail window state: ");
        }
        seen += "html " + state.substr(state.find(" html=[")) + "\n";
        // The window stays until its screenshot is taken.
        struct stat st {};
        for (int i = 0; i < 100 && stat(shot.c_str(), &st) != 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } else if (subject == "zip mail") {
        Shot("arrival-list-stored-" + run + "-zip.png");
      }
      shown[subject] = seen;
      EXPECT_TRUE(Hook("close mailwindow")) << Log();
      EXPECT_TRUE(MailWindowGone()) << Log();
    }
    return shown;
  };

  pid_t pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  ASSERT_TRUE(AccessUntilListed("alice@example.com", 6)) << Log();
  Send("command 302");
  ASSERT_TRUE(Hook("probe list"));
  ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=6")) << Log();
  const std::map<std::string, std::string> before = readEach("first");
  // What the first run shows is the mail's parts, not its source.
  EXPECT_NE(before.at("zip mail").find("テスト本文"), std::string::npos) << before.at("zip mail");
  EXPECT_EQ(before.at("zip mail").find("--mix"), std::string::npos) << before.at("zip mail");
  EXPECT_NE(before.at("zip mail").find("memo.zip"), std::string::npos) << before.at("zip mail");
  EXPECT_NE(before.at("html mail").find("<b>bold</b>"), std::string::npos) << before.at("html mail");
  EXPECT_NE(before.at("forwarded mail").find("see the message below"), std::string::npos);
  Send("list-state");
  ASSERT_TRUE(WaitForLog("list state: title=[")) << Log();
  const std::string partsBefore = lastLine("list state: title=[");
  Send("command " + std::to_string(57665));  // the tray menu's exit
  ASSERT_EQ(WaitExit(pid, 30), 0) << Log();
  {
    // The spam mail was judged, and its entry's place stored with it.
    std::string judged;
    ASSERT_TRUE(ForEachStoredMail([&](const CMailInfo& m) {
      if (!m.Extras().m_nSpamIndices.IsEmpty()) judged += WideToUtf8(m.m_strSubject.ToString().view()) + ";";
    }));
    EXPECT_EQ(judged, "spam mail;");
  }

  pid = Start();
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished", 2)) << Log();
  EXPECT_EQ(CountInLog("m_MailAccountArray.SetSpamMailPointer(ifo) = TRUE"), 1) << Log();
  // Before any access: the stored mail counted in the tooltip and the
  // list's title.
  EXPECT_TRUE(Hook("tray-state")) << Log();
  EXPECT_NE(lastLine("tray state: ").find("新着0 / 計6 通"), std::string::npos) << lastLine("tray state: ");
  Send("command 302");
  ASSERT_TRUE(Hook("probe list"));
  ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::Refresh(ifo) - Account=1, Mail=6", 2)) << Log();
  const int states = CountInLog("list state: title=[");
  Send("list-state");
  ASSERT_TRUE(WaitForLog("list state: title=[", states + 1)) << Log();
  const std::string partsAfter = lastLine("list state: title=[");
  EXPECT_NE(partsAfter.find("計6 通"), std::string::npos) << partsAfter;
  // The status bar's counters as before, but for the new mails': the new
  // marks are not stored, so no mail is new after a restart.
  EXPECT_NE(partsBefore.find("parts=[ 0: 0: 300:6  0: 299:6  0:]"), std::string::npos) << partsBefore;
  EXPECT_NE(partsAfter.find("parts=[ 0: 0: 0: 0: 299:6  0:]"), std::string::npos) << partsAfter;
  Shot("arrival-list-stored-second.png");
  const std::map<std::string, std::string> after = readEach("second");
  for (const std::string& subject : subjects) EXPECT_EQ(after.at(subject), before.at(subject)) << subject;
  ASSERT_TRUE(StillRunsAfter(pid, 1)) << Log();
  Send("command " + std::to_string(57665));
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

// The list and the mail window with the user's own pointer and keys: a
// double click opens the window on the mail, the Down key moves the
// selection and the window follows it, a double click that selects
// another mail keeps the window (which follows), one more on that mail
// closes it; a click on a mail's icon sets its check mark; a cycle that
// brings two mails and takes one away leaves the view's rows as the list
// has them, newest first.
// The mail window on its HTML tab follows the list to another HTML mail:
// it is disabled while that mail's page loads, so the keys stay with the
// list, and enabled again once the page has ended.
TEST_F(ArrivalListProgramTest, TheMailWindowIsDisabledWhileTheFollowedMailsPageLoads) {
  for (const char* subject : {"html one", "html two"}) {
    server->AddMessage("alice", std::string("From: Jiro <jiro@example.com>\r\nSubject: ") + subject +
                                    "\r\nDate: Tue, 11 Jun 2024 1" + (subject[5] == 'o' ? "0" : "1") +
                                    ":00:00 +0900\r\nMIME-Version: 1.0\r\n"
                                    "Content-Type: text/html; charset=us-ascii\r\n\r\n"
                                    "<html><body><p>Hello <b>" + subject + "</b></p></body></html>\r\n");
  }
  WriteProfile(server->Pop3Port(), L"[Action]\r\nMessage\t0\r\nBalloon\t0\r\nSound\t0\r\n"
                                   L"[Settings]\r\nMailPosX\t700\r\nMailPosY\t120\r\nMailPosWidth\t560\r\n"
                                   L"MailPosHeight\t520\r\nContentsPosX\t20\r\nContentsPosY\t60\r\n"
                                   L"ContentsPosWidth\t600\r\nContentsPosHeight\t500\r\n"
                                   L"ContentsPreferentialView\t2\r\n");
  const pid_t pid = StartWithTheListOpen(4);
  ASSERT_FALSE(HasFailure());
  std::string rows;
  ASSERT_TRUE(WaitForRows("[alice@example.com]|html two|html one|second mail|older mail", rows)) << rows;
  const RowPlace two = RowRect(1);
  const RowPlace one = RowRect(2);
  ASSERT_TRUE(two.ok && one.ok) << Log();
  // The window opened on "html two" by a double click shows its page.
  Xdo("mousemove " + std::to_string(two.x + 40) + " " + std::to_string(two.y + two.h / 2) +
      " click --repeat 2 --delay 120 1");
  ASSERT_TRUE(Hook("probe mailwindow"));
  std::string title;
  ASSERT_TRUE(WaitForMailWindowOn("html two", title)) << title;
  ASSERT_TRUE(WaitForLog("CMailHtmlPaneWx - the page's load ended")) << Log();
  const int disabledBefore = CountInLog("CMailInfoDlg - disabled while the page loads");
  const int endedBefore = CountInLog("CMailHtmlPaneWx - the page's load ended");
  // The list moves on to "html one" (a click on its row, away from the
  // mail window): the window follows, disabled while the page loads...
  if (std::getenv("QUILLON_TEST_WM")) {
    Xdo("mousemove " + std::to_string(two.x + 40) + " " + std::to_string(two.y + two.h / 2) + " click 1");
    Xdo("key Down");
  } else {
    Xdo("mousemove " + std::to_string(one.x + 40) + " " + std::to_string(one.y + one.h / 2) + " click 1");
  }
  EXPECT_TRUE(WaitForMailWindowOn("html one", title)) << title << Log();
  EXPECT_TRUE(WaitForLog("CMailInfoDlg - disabled while the page loads", disabledBefore + 1)) << Log();
  // ... and enabled again as the page ends.
  EXPECT_TRUE(WaitForLog("CMailHtmlPaneWx - the page's load ended", endedBefore + 1)) << Log();
  EXPECT_TRUE(WaitForLog("CMailInfoDlg - enabled again")) << Log();
  const std::string log = Log();
  const size_t disabled = log.rfind("CMailInfoDlg - disabled while the page loads");
  const size_t ended = log.rfind("CMailHtmlPaneWx - the page's load ended");
  const size_t enabled = log.rfind("CMailInfoDlg - enabled again");
  EXPECT_LT(disabled, ended);
  EXPECT_LT(ended, enabled);
  // The tab row, as its window is: enabled.
  ASSERT_TRUE(Hook("state mailwindow #1325"));
  EXPECT_TRUE(WaitForLog("test hook \"state mailwindow #1325\": ok, shown=1 enabled=1")) << Log();
  Shot("mail-window-enabled-after-its-page.png");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

TEST_F(ArrivalListProgramTest, TheMailWindowFollowsTheListWithRealInput) {
  // No message window over the list.
  // The list on the right, the mail window left of it.
  WriteProfile(server->Pop3Port(), L"[Action]\r\nMessage\t0\r\nBalloon\t0\r\nSound\t0\r\n"
                                   L"[Settings]\r\nMailPosX\t700\r\nMailPosY\t120\r\nMailPosWidth\t560\r\n"
                                   L"MailPosHeight\t520\r\nContentsPosX\t20\r\nContentsPosY\t60\r\n"
                                   L"ContentsPosWidth\t600\r\nContentsPosHeight\t500\r\n"
                                   L"[Option]\r\nRemoveInfoSpaceLines\t1\r\n");
  const pid_t pid = StartWithTheListOpen();
  ASSERT_FALSE(HasFailure());
  std::string rows;
  ASSERT_TRUE(WaitForRows("[alice@example.com]|second mail|older mail", rows)) << rows;
  // Opened with new mail: the newest mail of the access is shown.
  EXPECT_TRUE(WaitForLog("CArrivalMailDlg - the newest new mail shown: second mail")) << Log();
  // The account's row (the tree's first, where its cursor starts): the
  // pane tells the account's state, without a mail's header.
  EXPECT_EQ(HookText("list #1066"), "alice@example.com に届いているメール:\\n新着2 / 計2 通");
  RowPlace second = RowRect(1);
  ASSERT_TRUE(second.ok) << Log();
  // On the row's text (the mail window may stand over its right part).
  const std::string atSecond = std::to_string(second.x + 40) + " " + std::to_string(second.y + second.h / 2);
  Xdo("mousemove " + atSecond + " click --repeat 2 --delay 120 1");
  ASSERT_TRUE(Hook("probe mailwindow"));
  std::string title;
  EXPECT_TRUE(WaitForMailWindowOn("second mail", title)) << title;
  // The next mail selected: under a window manager (QUILLON_TEST_WM=1) a
  // click gives the list the keys back and Down moves on; without one no
  // window takes the focus from a click, and a click on the row selects.
  if (std::getenv("QUILLON_TEST_WM")) {
    Xdo("mousemove " + atSecond + " click 1");
    Xdo("key Down");
  } else {
    const RowPlace older = RowRect(2);
    ASSERT_TRUE(older.ok) << Log();
    Xdo("mousemove " + std::to_string(older.x + 40) + " " + std::to_string(older.y + older.h / 2) + " click 1");
  }
  EXPECT_TRUE(WaitForMailWindowOn("older mail", title)) << title << Log();
  Shot("arrival-list-window-follows.png");
  // A double click that selects the other mail: the window stays, on it.
  Xdo("mousemove " + atSecond + " click --repeat 2 --delay 120 1");
  EXPECT_TRUE(WaitForMailWindowOn("second mail", title)) << title;
  ASSERT_TRUE(Hook("probe mailwindow"));
  // One more on that mail closes it.
  Xdo("mousemove " + atSecond + " click --repeat 2 --delay 120 1");
  EXPECT_TRUE(WaitGone("mailwindow")) << Log();
  // The detail pane: the mail's header over its text.
  const std::string header = HookText("list #1227");
  EXPECT_NE(header.find("second mail"), std::string::npos) << header;
  EXPECT_NE(header.find("Taro <taro@example.com>"), std::string::npos) << header;
  EXPECT_EQ(HookText("list #1066"), "see http://spam.example/offer?x=1");
  Shot("arrival-list-detail-pane.png");

  // A click on the mail's icon sets its check mark, a second clears it.
  const std::string onIcon = std::to_string(second.x + 8) + " " + std::to_string(second.y + second.h / 2);
  Xdo("mousemove " + onIcon + " click 1");
  Send("list-state");
  EXPECT_TRUE(WaitForLog("parts=[ 304:1 ")) << Log();
  Xdo("mousemove " + onIcon + " click 1");
  const int states = CountInLog("parts=[ 0: ");
  Send("list-state");
  EXPECT_TRUE(WaitForLog("parts=[ 0: ", states + 1)) << Log();

  // The account's menu, by the pointer and the keys: its first item,
  // "メールアカウントの設定", opens the account's dialog over the list.
  const RowPlace account = RowRect(0);
  ASSERT_TRUE(account.ok) << Log();
  Xdo("mousemove " + std::to_string(account.x + 40) + " " + std::to_string(account.y + account.h / 2) + " click 3");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Xdo("key Down Return");
  ASSERT_TRUE(WaitForLog("CArrivalMailDlg - the account dialog of alice@example.com opens")) << Log();
  ASSERT_TRUE(Hook("probe modal"));
  EXPECT_EQ(HookText("modal IDC_MAILACCOUNT_ADDRESS"), "alice@example.com");
  Shot("arrival-list-account-dialog.png");
  ASSERT_TRUE(Hook("click modal CANCEL"));
  ASSERT_TRUE(WaitGone("modal"));

  // "設定" pressed opens the settings sheet; released, it closes it.
  ASSERT_TRUE(Hook("list-tool 117"));
  ASSERT_TRUE(Hook("probe sheet"));
  ASSERT_TRUE(Hook("list-tool 117"));
  EXPECT_TRUE(WaitGone("sheet")) << Log();

  // Two new mails, and the older one gone from the server.
  for (const std::string& key : server->MessageKeys("alice")) {
    const std::string path = server->MessagePath("alice", key);
    if (program_spawn::ReadAll(path).find("older mail") != std::string::npos) unlink(path.c_str());
  }
  server->AddMessage("alice", "From: Jiro <jiro@example.com>\r\nSubject: fourth mail\r\n"
                              "Date: Mon, 10 Jun 2024 11:00:00 +0900\r\n\r\n\r\n\r\nfour\r\n\r\n\r\n\r\nend\r\n");
  server->AddMessage("alice", "From: Jiro <jiro@example.com>\r\nSubject: fifth mail\r\n"
                              "Date: Mon, 10 Jun 2024 12:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                              "--b1\r\nContent-Type: text/plain\r\n\r\nfive\r\n"
                              "--b1\r\nContent-Type: application/pdf\r\n"
                              "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
                              "--b1\r\nContent-Type: text/plain\r\n"
                              "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nnotes\r\n--b1--\r\n");
  Send("command 606");
  ASSERT_TRUE(WaitForLog("CArrivalMailTreeCtrl::RefreshAddDelMove(ifo) - Deleted=1, Inserted=2")) << Log();
  EXPECT_TRUE(WaitForRows("[alice@example.com]|fifth mail|fourth mail|second mail", rows)) << rows;
  Shot("arrival-list-after-inserts-and-deletion.png");
  // With the option on, the pane shows the fourth mail's text with its
  // blank lines made one, from its first line that is not blank.
  const RowPlace fourth = RowRect(2);
  ASSERT_TRUE(fourth.ok) << Log();
  Xdo("mousemove " + std::to_string(fourth.x + 40) + " " + std::to_string(fourth.y + fourth.h / 2) + " click 1");
  std::string text;
  EXPECT_TRUE(WaitForText("list #1066", "four\\nend", &text)) << text;
  Shot("arrival-list-detail-collapsed.png");
  // The fifth mail's menu by the pointer and the keys: its first item,
  // "添付ファイルを開く", asks which of its two attachments to open, as
  // the mail window does.
  const RowPlace fifth = RowRect(1);
  ASSERT_TRUE(fifth.ok) << Log();
  Xdo("mousemove " + std::to_string(fifth.x + 40) + " " + std::to_string(fifth.y + fifth.h / 2) + " click 3");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Xdo("key Down Return");
  ASSERT_TRUE(Hook("probe modal"));
  Shot("arrival-list-open-attachment.png");
  ASSERT_TRUE(Hook("click modal CANCEL"));
  ASSERT_TRUE(WaitGone("modal"));
  EXPECT_EQ(CountInLog("wx assertion"), 0) << Log();
  EXPECT_TRUE(StillRunsAfter(pid, 1)) << Log();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}

}  // namespace
