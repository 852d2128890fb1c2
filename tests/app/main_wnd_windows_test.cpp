// The main window's side of the other windows, on the recording shell: the
// arrived-mail list opened, brought up and closed, the tray icon's mouse,
// the trees' items built from the accounts' lists, the list's linked spam
// entry and buttons, the day's counters, the help page by the active window
// and the logs in the text editor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "app/arrival_mail_tree.h"
#include "app/help_pages.h"
#include "app/main_wnd.h"
#include "app/open_url.h"
#include "core/main_wnd_messages.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_mail.h"
#include "platform/folders.h"
#include "platform/message_loop.h"
#include "tests/support/fake_new_mail_ports.h"
#include "tests/support/main_wnd_test_access.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace {

// Keeps the commands the window posts to itself.
class CommandWnd : public CMainWnd {
 public:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.emplace_back(wParam, lParam);
    return CMainWnd::OnCommand(wParam, lParam);
  }
  std::vector<std::pair<WPARAM, LPARAM>> commands;
};

CString ShellCalls(const RecordingShell& shell) {
  CString got;
  for (const auto& c : shell.Calls()) got += c.name + L"|" + c.args + L";";
  return got;
}

class MainWndWindowsTest : public testing::Test {
 protected:
  MainWndWindowsTest() : clock(0, CTime(2024, 6, 10, 12, 0, 0).GetTime()), loop(clock) {
    wnd.SetPorts(shell.Ports());
    wnd.SetNewMailActionPorts(nullptr, &runner);
    wnd.SetClock(&clock);
    EXPECT_TRUE(wnd.Create(kMainWndClassName, kMainWndTitle, &loop));
    AccessStateOf(wnd).m_bStartupDone = TRUE;
  }
  ~MainWndWindowsTest() override { wnd.DeleteAllTreeItems(); }

  CMailAccount* AddAccount(const wchar_t* address, bool enabled = true) {
    auto* a = new CMailAccount;
    a->m_strMailAddress = address;
    a->m_bEnabled = enabled ? TRUE : FALSE;
    wnd.Accounts().Add(a);
    return a;
  }
  // A mail of the day, at the hour given (received) and deleted at the
  // hour given (deleted list).
  CMailInfo* AddMail(CMailAccount* a, int kind, const wchar_t* subject, int dateHour, int deletedHour = 0,
                     bool newMark = false) {
    auto* m = new CMailInfo;
    m->m_strSubject = subject;
    m->m_tDate = CTime(2024, 6, 10, dateHour, 0, 0);
    if (deletedHour) m->m_tDeleted = CTime(2024, 6, 10, deletedHour, 0, 0);
    m->m_bNewMark = newMark ? TRUE : FALSE;
    a->GetMailInfoList(kind)->AddTail(m);
    wnd.Accounts().CountNewMail(FALSE);
    return m;
  }
  void SendCommand(WPARAM id, LPARAM lParam) { wnd.SendMessage(WM_COMMAND, id, lParam); }
  bool Posted(WPARAM id, LPARAM lParam) const {
    for (const auto& c : wnd.commands)
      if (c.first == id && c.second == lParam) return true;
    return false;
  }

  CVirtualClock clock;
  CTestMessageLoop loop;
  RecordingAppServices services;
  RecordingShell shell;
  FakeRunner runner;
  CommandWnd wnd;
};

// --- the list opened, brought up and closed ----------------------------------------------------

TEST_F(MainWndWindowsTest, CommandOfTheListOpensItOrBringsItUp) {
  struct Row {
    LPARAM mode;  // 0 the user, 1 a new-mail arrival
    BOOL listOpen;
    BOOL stealFocus;
    BOOL closeBalloonByClick;
    bool newMark;  // mails marked new in the received lists
    const wchar_t* calls;
  };
  const Row rows[] = {
      {0, FALSE, FALSE, FALSE, false, L"CreateArrivalMailDlg|0|0;"},
      {1, FALSE, FALSE, FALSE, false, L"CreateArrivalMailDlg|1|1;"},
      {0, FALSE, FALSE, FALSE, true, L"CreateArrivalMailDlg|0|1;"},
      // Brought up without the focus: only the first tab is selected.
      {0, TRUE, FALSE, FALSE, false, L"SelectTab|0;"},
      {1, TRUE, TRUE, FALSE, false, L"SelectTab|0;ActivateArrivalMailDlg|;SelectNewestNewMail|;"},
      {0, TRUE, FALSE, FALSE, true, L"SelectTab|0;SelectNewestNewMail|;"},
      // A click that closes the balloon closes it for the user's request
      // only, never for an arrival.
      {0, FALSE, FALSE, TRUE, false, L"NotifyBalloonClose|1|1;CreateArrivalMailDlg|0|0;"},
      {1, FALSE, FALSE, TRUE, false, L"CreateArrivalMailDlg|1|1;"},
  };
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* marked = AddMail(a, kMailListReceived, L"s", 9);
  for (const Row& r : rows) {
    marked->m_bNewMark = r.newMark ? TRUE : FALSE;
    wnd.Accounts().CountNewMail(FALSE);
    wnd.Settings().action.m_bDispStealFocus = r.stealFocus;
    wnd.Settings().balloon.m_bCloseByMouseClick = r.closeBalloonByClick;
    shell.m_answerIsArrivalMailDlgOpen = r.listOpen;
    shell.Clear();
    SendCommand(kCmdArrivalMailDlg, r.mode);
    EXPECT_EQ(CStringA(ShellCalls(shell)), CStringA(r.calls)) << r.mode << r.listOpen << r.stealFocus << r.newMark;
  }
}

TEST_F(MainWndWindowsTest, HidingTheListClosesItOnlyWhenOpen) {
  for (BOOL open : {TRUE, FALSE}) {
    shell.m_answerIsArrivalMailDlgOpen = open;
    shell.Clear();
    wnd.ShowArrivalMailDlg(FALSE, FALSE);
    EXPECT_EQ(CStringA(ShellCalls(shell)), open ? "CloseArrivalMailDlg|;" : "") << open;
  }
}

// --- the tray icon's mouse ---------------------------------------------------------------------

TEST_F(MainWndWindowsTest, TrayClicksToggleTheListAndThePointerShowsTheBalloonAgain) {
  struct Row {
    UINT message;
    BOOL startupDone;
    BOOL listOpen;
    BOOL balloonVisible;
    bool newMark;
    const wchar_t* calls;
    bool balloonAsked;  // command 522 with 0 posted
  };
  const Row rows[] = {
      {kWmLButtonDown, FALSE, FALSE, TRUE, true, L"", false},
      {kWmLButtonDown, TRUE, FALSE, FALSE, false, L"CreateArrivalMailDlg|0|0;", false},
      {kWmLButtonDown, TRUE, FALSE, TRUE, true, L"CreateArrivalMailDlg|0|1;NotifyBalloonClose|1|1;", false},
      {kWmLButtonDown, TRUE, TRUE, TRUE, true, L"CloseArrivalMailDlg|;", false},
      {kWmMouseMove, TRUE, FALSE, FALSE, true, L"", true},
      {kWmMouseMove, FALSE, FALSE, FALSE, true, L"", false},
      {kWmMouseMove, TRUE, FALSE, TRUE, true, L"", false},
      {kWmMouseMove, TRUE, TRUE, FALSE, true, L"", false},
      {kWmMouseMove, TRUE, FALSE, FALSE, false, L"", false},
      {kWmRButtonDown, TRUE, FALSE, FALSE, true, L"", false},
  };
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, kMailListReceived, L"s", 9);
  for (const Row& r : rows) {
    mail->m_bNewMark = r.newMark ? TRUE : FALSE;
    wnd.Accounts().CountNewMail(FALSE);
    AccessStateOf(wnd).m_bStartupDone = r.startupDone;
    shell.m_answerIsArrivalMailDlgOpen = r.listOpen;
    shell.m_bBalloonVisible = r.balloonVisible;
    shell.Clear();
    wnd.commands.clear();
    wnd.SendMessage(r.message, 0, 0);
    // Only the window's own posts: the balloon's command runs afterwards.
    const CString calls = ShellCalls(shell);
    loop.RunUntilIdle();
    EXPECT_EQ(CStringA(calls), CStringA(r.calls)) << r.message << " " << r.startupDone << r.listOpen;
    EXPECT_EQ(Posted(kCmdTrayBalloon, 0), r.balloonAsked) << r.message << " " << r.startupDone << r.listOpen;
  }
}

TEST_F(MainWndWindowsTest, TheTrayMenuFollowsTheMailAndTheAccessState) {
  EXPECT_EQ(wnd.GetTrayMenuState().mailStateIcon, 206u);  // no mail at all
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, kMailListReceived, L"s", 9);
  EXPECT_EQ(wnd.GetTrayMenuState().mailStateIcon, 141u);
  mail->m_bNewMark = TRUE;
  wnd.Accounts().CountNewMail(FALSE);
  AccessStateOf(wnd).m_bExistAccount = TRUE;
  CTrayMenuState s = wnd.GetTrayMenuState();
  EXPECT_EQ(s.mailStateIcon, 200u);
  EXPECT_FALSE(s.accessBusy);
  EXPECT_TRUE(s.enableToAccess);
  AccessStateOf(wnd).m_bUpdating = TRUE;
  s = wnd.GetTrayMenuState();
  EXPECT_TRUE(s.accessBusy);
  EXPECT_FALSE(s.enableToAccess);
}

// --- the trees' items ----------------------------------------------------------------------------

class ArrivalTreeTest : public MainWndWindowsTest {
 protected:
  ArrivalTreeTest() {
    a = AddAccount(L"a@example.com");
    off = AddAccount(L"off@example.com", false);
    b = AddAccount(L"b@example.com");
    // Received at 9, 11, 10 (a) and 12, 8 (b); deleted at 15, 14 (a).
    a9 = AddMail(a, kMailListReceived, L"a9", 9);
    a11 = AddMail(a, kMailListReceived, L"a11", 11);
    a10 = AddMail(a, kMailListReceived, L"a10", 10);
    AddMail(off, kMailListReceived, L"off", 13);
    b12 = AddMail(b, kMailListReceived, L"b12", 12);
    b8 = AddMail(b, kMailListReceived, L"b8", 8);
    // Deleted in another order than their dates.
    d1 = AddMail(a, kMailListDeleted, L"d1", 7, 14);
    d2 = AddMail(a, kMailListDeleted, L"d2", 6, 15);
  }
  static std::vector<CString> Subjects(const CArrivalTreeGroup& g) {
    std::vector<CString> out;
    for (const CArrivalTreeItem* item : g.mails) out.push_back(item->m_pMailInfo->m_strSubject);
    return out;
  }
  CMailAccount *a, *off, *b;
  CMailInfo *a9, *a11, *a10, *b12, *b8, *d1, *d2;
};

TEST_F(ArrivalTreeTest, GroupedByEnabledAccountNewestFirst) {
  wnd.Settings().display.m_bMailAccount[kArrivalKindReceived] = TRUE;
  const std::vector<CArrivalTreeGroup> groups = wnd.BuildArrivalMailTree(kArrivalKindReceived);
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_TRUE(groups[0].head && groups[1].head);
  EXPECT_EQ(groups[0].head->m_pAccount, a);
  EXPECT_EQ(groups[1].head->m_pAccount, b);
  EXPECT_TRUE(groups[0].head->IsAccountItem());
  EXPECT_EQ(groups[0].head->m_nKind, kArrivalKindReceived);
  EXPECT_EQ(Subjects(groups[0]), (std::vector<CString>{L"a11", L"a10", L"a9"}));
  EXPECT_EQ(Subjects(groups[1]), (std::vector<CString>{L"b12", L"b8"}));
}

TEST_F(ArrivalTreeTest, FlatHoldsEveryEnabledAccountsMailNewestFirst) {
  wnd.Settings().display.m_bMailAccount[kArrivalKindReceived] = FALSE;
  const std::vector<CArrivalTreeGroup> groups = wnd.BuildArrivalMailTree(kArrivalKindReceived);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_FALSE(groups[0].head);
  EXPECT_EQ(Subjects(groups[0]), (std::vector<CString>{L"b12", L"a11", L"a10", L"a9", L"b8"}));
}

TEST_F(ArrivalTreeTest, TheDeletedListIsOrderedByWhenTheMailWasDeleted) {
  wnd.Settings().display.m_bMailAccount[kArrivalKindDeleted] = FALSE;
  const std::vector<CArrivalTreeGroup> groups = wnd.BuildArrivalMailTree(kArrivalKindDeleted);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(Subjects(groups[0]), (std::vector<CString>{L"d2", L"d1"}));
  EXPECT_EQ(groups[0].mails[0]->m_nKind, kArrivalKindDeleted);
}

TEST_F(ArrivalTreeTest, EveryMailItemIsMappedAndWaitsForItsRowAndARebuildReplacesThem) {
  CArrivalMailItemMap& map = wnd.GetMailItemMap();
  std::vector<CArrivalTreeGroup> first = wnd.BuildArrivalMailTree(kArrivalKindReceived);
  std::set<const CArrivalTreeItem*> firstItems;
  for (const CArrivalTreeItem* item : first[0].mails) {
    EXPECT_TRUE(item->m_bNeedRefresh);
    EXPECT_FALSE(item->IsAccountItem());
    EXPECT_EQ(map.Lookup(item->m_pMailInfo), item);
    firstItems.insert(item);
  }
  EXPECT_EQ(map.GetItems().size(), 5u);
  // The next build of the same mails deletes the items made before.
  std::vector<CArrivalTreeGroup> second = wnd.BuildArrivalMailTree(kArrivalKindReceived);
  EXPECT_EQ(map.GetItems().size(), 5u);
  for (const CArrivalTreeItem* item : second[0].mails) {
    EXPECT_EQ(map.Lookup(item->m_pMailInfo), item);
  }
  // Both trees side by side.
  wnd.BuildArrivalMailTree(kArrivalKindDeleted);
  EXPECT_EQ(map.GetItems().size(), 7u);
  wnd.DeleteAllTreeItems();
  EXPECT_EQ(map.GetItems().size(), 0u);
  EXPECT_EQ(map.Lookup(a9), nullptr);
}

// --- the list's selection and buttons ----------------------------------------------------------

TEST_F(MainWndWindowsTest, TheLinkedSpamEntryFollowsTheSelectedItemWhileTheListIsOpen) {
  CArrivalTreeItem selected(nullptr, nullptr, kArrivalKindReceived);
  CSpamMail entry, other;
  shell.m_pSelectedTreeItem = &selected;
  // Closed: nothing is linked.
  wnd.SetArrivalMailDlgLinkedMail(entry.GetEntryId());
  EXPECT_EQ(selected.m_nLinkedSpam, 0u);
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  wnd.SetArrivalMailDlgLinkedMail(entry.GetEntryId());
  EXPECT_EQ(selected.m_nLinkedSpam, entry.GetEntryId());
  // Another entry going leaves the link.
  wnd.ResetArrivalMailDlgLinkedMail(other.GetEntryId());
  EXPECT_EQ(selected.m_nLinkedSpam, entry.GetEntryId());
  wnd.ResetArrivalMailDlgLinkedMail(entry.GetEntryId());
  EXPECT_EQ(selected.m_nLinkedSpam, 0u);
  // No selection: nothing to link.
  shell.m_pSelectedTreeItem = nullptr;
  wnd.SetArrivalMailDlgLinkedMail(entry.GetEntryId());
}

TEST_F(MainWndWindowsTest, TheListsButtonsArePressedWhileTheirWindowsAreOpen) {
  wnd.UpdateArrivalMailDlgButtons();
  EXPECT_EQ(CStringA(ShellCalls(shell)), "");
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  shell.m_answerIsConfigDlgOpen = TRUE;
  shell.m_bMailWindowOpen = true;
  wnd.UpdateArrivalMailDlgButtons();
  EXPECT_EQ(CStringA(ShellCalls(shell)),
            "PressToolbarButton|117|1;PressToolbarButton|172|0;PressToolbarButton|219|1;UpdateSelectionButtons|;");
}

TEST_F(MainWndWindowsTest, TheOpenListsTitleFollowsTheStatusText) {
  wnd.UpdateTrayTip(FALSE);
  EXPECT_EQ(shell.Count(L"UpdateToolbarState"), 0);
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  // While a cycle's results are merged the list is told so, and told
  // again once they are.
  AccessStateOf(wnd).m_bUpdating = TRUE;
  shell.Clear();
  wnd.UpdateTrayTip(FALSE);
  ASSERT_FALSE(shell.Calls().empty());
  EXPECT_EQ(shell.Calls().back().name, CString(L"UpdateToolbarState"));
  EXPECT_EQ(shell.Calls().back().args, CString(L"データ整理中..."));
  EXPECT_EQ(wnd.GetStatusText(), CString(L"データ整理中..."));
  AccessStateOf(wnd).m_bUpdating = FALSE;
  shell.Clear();
  wnd.UpdateTrayTip(FALSE);
  EXPECT_EQ(shell.Count(L"UpdateToolbarState"), 1);
  EXPECT_NE(wnd.GetStatusText(), CString(L"データ整理中..."));
  EXPECT_EQ(wnd.GetCaptionOverrideText(), CString(L"処理中..."));
}

TEST_F(MainWndWindowsTest, TheOpenListShowsTheSpamRemovalSwitch) {
  wnd.Settings().spam.m_bDeleteSpamMail = TRUE;
  wnd.UpdateDeleteSpamMailState();
  EXPECT_EQ(CStringA(ShellCalls(shell)), "");
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  wnd.UpdateDeleteSpamMailState();
  EXPECT_EQ(CStringA(ShellCalls(shell)), "ShowSpamRemovalState|1;");
  // The open settings sheet's mail page follows it too.
  shell.m_answerIsConfigDlgOpen = TRUE;
  wnd.Settings().spam.m_bDeleteSpamMail = FALSE;
  wnd.UpdateDeleteSpamMailState();
  EXPECT_EQ(CStringA(ShellCalls(shell)), "ShowSpamRemovalState|1;SetSpamRemovalCheck|0;ShowSpamRemovalState|0;");
}

TEST_F(MainWndWindowsTest, EachTreeTakesItsOwnDisplaySwitchesForTheRowText) {
  CDisplaySettings& d = wnd.Settings().display;
  d.m_bMailDate[kArrivalKindReceived] = FALSE;
  d.m_bMailFrom[kArrivalKindReceived] = FALSE;
  d.m_bMailSubject[kArrivalKindReceived] = TRUE;
  d.m_bMailDate[kArrivalKindDeleted] = FALSE;
  d.m_bMailFrom[kArrivalKindDeleted] = TRUE;
  d.m_bMailSubject[kArrivalKindDeleted] = TRUE;
  CMailInfo mail;
  mail.m_strFrom = L"bob";
  // The zero-width space is not shown.
  mail.m_strSubject = L"h\u200Bi";
  EXPECT_EQ(wnd.GetMailItemText(mail, kArrivalKindReceived), CString(L"hi"));
  EXPECT_EQ(wnd.GetMailItemText(mail, kArrivalKindDeleted), CString(L"bob : hi"));
}

TEST_F(MainWndWindowsTest, TheDaysCountersAreResetAndSavedOnlyWhenAsked) {
  int saves = 0;
  wnd.SetLastAccessSaver([&saves] { ++saves; });
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  for (BOOL save : {FALSE, TRUE}) {
    CLastAccessSettings& last = wnd.Settings().lastAccess;
    last.m_nArrivalMailToday = 5;
    last.m_nDeletedSpamMailToday = 2;
    AccessStateOf(wnd).m_timeDayStamp = CTime(2024, 6, 9, 8, 0, 0);
    shell.Clear();
    wnd.ResetDailyCounters(save);
    EXPECT_EQ(last.m_nArrivalMailToday, 0);
    EXPECT_EQ(last.m_nDeletedSpamMailToday, 0);
    EXPECT_EQ(AccessStateOf(wnd).m_timeDayStamp, CTime(2024, 6, 10, 12, 0, 0));
    EXPECT_EQ(saves, save ? 1 : 0);
    EXPECT_EQ(CStringA(ShellCalls(shell)), save ? "UpdateToolbarCounters|0;" : "");
  }
}

// --- help and the logs ---------------------------------------------------------------------------

TEST_F(MainWndWindowsTest, HelpOpensThePageOfTheActiveWindowOrSaysItIsMissing) {
  TempDir help;
  for (const char* page : {"index.html", "index_mailwindow.html", "index_mailwindow_contents.html", "config_lan.html"})
    std::ofstream(help.file(page)) << "<html></html>";
  wnd.SetHelpFolder(help.wpath());
  // The windows as their parts register them: the list's and the mail
  // window's pages are their own, the sheets follow their active page, the
  // spam list window and the windows owned by others show their own help.
  FakeRegisteredWindow& list = shell.arrivalWindow;
  FakeRegisteredWindow& mail = shell.mailWindow;
  FakeRegisteredWindow& sheet = shell.settingsWindow;
  FakeRegisteredWindow& spam = shell.spamEditorWindow;
  list.helpPage = L"index_mailwindow.html";
  mail.helpPage = L"index_mailwindow_contents.html";
  spam.ownHelp = true;
  CWindowRegistry& registry = shell.registry;
  struct Row {
    FakeRegisteredWindow* active;  // null: none of them
    bool mainStandsIn;             // the hidden window counts as active then
    const wchar_t* pageHelp;       // the active sheet page's help
    const char* opened;            // the page opened, empty for none
    const wchar_t* calls;          // the shell's calls; "*" a notice of the missing page
  };
  const Row rows[] = {
      {nullptr, false, L"", "", L""},
      {nullptr, true, L"", "index.html", L""},
      {&list, false, L"", "index_mailwindow.html", L""},
      {&mail, false, L"", "index_mailwindow_contents.html", L""},
      {&sheet, false, L"config_lan.html", "config_lan.html", L""},
      {&sheet, false, L"view_missing.html", "", L"*"},
      {&spam, false, L"", "", L"PostHelpCommand|;"},
  };
  for (const Row& r : rows) {
    for (FakeRegisteredWindow* w : {&list, &mail, &sheet, &spam}) w->open = w->active = w == r.active;
    sheet.helpPage = r.pageHelp;
    registry.SetMainWindowStandsIn(r.mainStandsIn);
    shell.Clear();
    runner.calls.clear();
    SendCommand(kCommandHelp, 0);
    const int row = static_cast<int>(&r - rows);
    if (*r.opened) {
      ASSERT_EQ(runner.calls.size(), 1u) << row;
      EXPECT_EQ(CStringA(runner.calls[0]), CStringA(L"open [" + help.wpath() + r.opened + L"]")) << row;
    } else {
      EXPECT_TRUE(runner.calls.empty()) << row;
    }
    if (CString(r.calls) == L"*") {
      ASSERT_EQ(shell.Calls().size(), 1u) << row;
      EXPECT_EQ(shell.Calls()[0].name, L"ShowNotice");
      EXPECT_NE(shell.Calls()[0].args.Find(help.wpath() + r.pageHelp), -1) << row;
    } else {
      EXPECT_EQ(CStringA(ShellCalls(shell)), CStringA(r.calls)) << row;
    }
  }
}

// A dialog's help button, a box's and F1 all call OpenHelpPage: while the
// main window exists they reach its help, so a missing page is said in a
// notice box through the boxes port, never only on stderr.
TEST_F(MainWndWindowsTest, EveryWindowsHelpReachesTheMainWindowAndAMissingPageIsSaidInABox) {
  TempDir help;
  std::ofstream(help.file("index_config_access_schedule.html")) << "<html></html>";
  wnd.SetHelpFolder(help.wpath());
  struct Row {
    const wchar_t* page;
    bool present;
  };
  for (const Row& r : {Row{kHelpPageConfigAccessSchedule, true}, Row{kHelpPageConfigLan, false},
                       Row{kHelpPageSpamPropPatternEdit, false}}) {
    shell.Clear();
    runner.calls.clear();
    OpenHelpPage(r.page);
    if (r.present) {
      EXPECT_TRUE(shell.Calls().empty()) << CStringA(ShellCalls(shell)).GetString();
      ASSERT_EQ(runner.calls.size(), 1u);
      EXPECT_EQ(runner.calls[0], L"open [" + help.wpath() + r.page + L"]");
    } else {
      EXPECT_TRUE(runner.calls.empty());
      ASSERT_EQ(shell.Calls().size(), 1u);
      EXPECT_EQ(shell.Calls()[0].name, L"ShowNotice");
      EXPECT_EQ(shell.Calls()[0].args.Find(L"ヘルプのページが見つかりません．"), 0);
      EXPECT_NE(shell.Calls()[0].args.Find(help.wpath() + r.page), -1);
    }
  }
}

// A page that is there but that the desktop cannot open (no xdg-open, no
// browser) is said in a box with its path, as a missing one is; every
// help button and the tray's help come here.
TEST_F(MainWndWindowsTest, AHelpPageTheDesktopCannotOpenIsSaidInABoxWithItsPath) {
  TempDir help;
  std::ofstream(help.file("index_config_mail.html")) << "<html></html>";
  wnd.SetHelpFolder(help.wpath());
  runner.openWorks = false;
  OpenHelpPage(kHelpPageConfigMail);
  ASSERT_EQ(runner.calls.size(), 1u);
  ASSERT_EQ(shell.Calls().size(), 1u) << CStringA(ShellCalls(shell)).GetString();
  EXPECT_EQ(shell.Calls()[0].name, L"ShowNotice");
  EXPECT_EQ(shell.Calls()[0].args, CString(kHelpOpenFailText) + help.wpath() + kHelpPageConfigMail);
}

// The about box's "ホームページへ" closes it; the page is the address of the
// shortcut beside the program, opened as a help page is: said in a box
// when it cannot be opened, and a missing shortcut is said with its path.
TEST_F(MainWndWindowsTest, TheAboutBoxsHomePageButtonOpensTheShortcutsAddress) {
  TempDir dir;
  WriteFileBytes(dir.file("home.desktop"), "[Desktop Entry]\nType=Link\nURL=file:///opt/q/help/index.html\n");
  wnd.SetHomePageShortcut(dir.wfile("home.desktop"));
  shell.aboutHomePage = true;
  wnd.SendMessage(WM_COMMAND, kCommandAppAbout, 0);
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0], L"open [file:///opt/q/help/index.html]");
  EXPECT_EQ(CStringA(ShellCalls(shell)), CStringA(L"ShowAboutBox|;"));

  shell.Clear();
  runner.calls.clear();
  runner.openWorks = false;
  wnd.SendMessage(WM_COMMAND, kCommandAppAbout, 0);
  ASSERT_EQ(shell.Calls().size(), 2u);
  EXPECT_EQ(shell.Calls()[1].name, L"ShowNotice");
  EXPECT_EQ(shell.Calls()[1].args, CString(kHelpOpenFailText) + L"file:///opt/q/help/index.html");

  shell.Clear();
  runner.calls.clear();
  wnd.SetHomePageShortcut(dir.wfile("none.desktop"));
  wnd.SendMessage(WM_COMMAND, kCommandAppAbout, 0);
  EXPECT_TRUE(runner.calls.empty());
  ASSERT_EQ(shell.Calls().size(), 2u);
  EXPECT_EQ(shell.Calls()[1].args, CString(kHomePageShortcutMissingText) + dir.wfile("none.desktop"));

  // OK (or Cancel) opens nothing.
  shell.Clear();
  shell.aboutHomePage = false;
  wnd.SendMessage(WM_COMMAND, kCommandAppAbout, 0);
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_EQ(CStringA(ShellCalls(shell)), CStringA(L"ShowAboutBox|;"));
}

// Without a main window (it is gone), the help opener is the default one
// again: nothing reaches a window that is no more.
TEST(MainWndHelpOpener, TheMainWindowTakesTheOpenerAndGivesItBack) {
  std::vector<CString> asked;
  HelpPageOpener before = SetHelpPageOpener([&](const CString& page) { asked.push_back(page); });
  {
    RecordingShell shell;
    CMainWnd wnd;
    wnd.SetPorts(shell.Ports());
    TempDir help;
    wnd.SetHelpFolder(help.wpath());
    OpenHelpPage(kHelpPageIndex);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].name, L"ShowNotice");
  }
  OpenHelpPage(kHelpPageIndex);
  EXPECT_EQ(asked, (std::vector<CString>{kHelpPageIndex}));
  SetHelpPageOpener(std::move(before));
}

TEST_F(MainWndWindowsTest, TheLogsOpenInTheTextEditorAsOneArgument) {
  const struct {
    WPARAM id;
    const wchar_t* file;
  } rows[] = {{kCmdOpenLogInNotepad, L"_Log.txt"}, {kCmdOpenNotepad, L"_Mail.txt"}};
  for (const auto& r : rows) {
    runner.calls.clear();
    shell.Clear();
    SendCommand(r.id, 0);
    ASSERT_EQ(runner.calls.size(), 1u) << r.id;
    EXPECT_EQ(CStringA(runner.calls[0]), CStringA(L"open [" + services.dataDir + r.file + L"]"));
    EXPECT_TRUE(shell.Calls().empty());
  }
}

TEST_F(MainWndWindowsTest, ALinkOpensInTheBrowserOfItsSourceAsOneArgumentAfterTheQuestion) {
  // A desktop of the test's own whose default for http links is one program.
  TempDir desktop;
  for (const char* d : {"config", "bin", "share/applications"}) CreateDirectoryTree(desktop.wfile(d));
  WriteFileBytes(desktop.file("bin/default-web"), "#!/bin/sh\n");
  chmod(desktop.file("bin/default-web").c_str(), 0755);
  WriteFileBytes(desktop.file("share/applications/web.desktop"),
                 "[Desktop Entry]\nType=Application\nMimeType=x-scheme-handler/http;\nExec=default-web %u\n");
  WriteFileBytes(desktop.file("config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=web.desktop\n");
  CBrowserSearch search;
  search.dirs.configDirs = {desktop.wfile("config")};
  search.dirs.dataDirs = {desktop.wfile("share")};
  search.searchPath = desktop.wfile("bin");
  wnd.Browsers().Enumerate(search);
  CHtmlMailSettings& html = wnd.Settings().htmlMail;
  struct Row {
    const char* name;
    int source;
    const wchar_t* url;
    bool confirm;
    BOOL answer;
    const wchar_t* started;  // empty: nothing starts
  };
  const Row rows[] = {
      {"a click", kOpenUrlByClick, L"http://link.example/a b?c=\"d\"", false, FALSE,
       L"start [/usr/bin/default-web] [http://link.example/a b?c=%22d%22]"},  // quotes written as the URL writes them
      {"the menu, asked and answered OK", kOpenUrlByMenu, L"https://link.example/", true, TRUE,
       L"start [/usr/bin/default-web] [https://link.example/]"},
      {"asked and cancelled", kOpenUrlByClick, L"https://link.example/", true, FALSE, L""},
      {"a link that reads as a switch", kOpenUrlByClick, L"-remote=x", false, FALSE, L""},
      {"a file link", kOpenUrlByMenu, L"file:///etc/passwd", false, FALSE, L""},
  };
  for (const Row& r : rows) {
    runner.calls.clear();
    shell.Clear();
    for (BOOL& c : html.m_bBrowseConfirm) c = r.confirm ? TRUE : FALSE;
    shell.m_answerAskOkCancel = r.answer;
    wnd.OpenUrl(r.source, r.url);
    EXPECT_EQ(ShellCalls(shell).Find(L"AskOkCancel") >= 0, r.confirm) << r.name;
    if (*r.started) {
      ASSERT_EQ(runner.calls.size(), 1u) << r.name;
      CString started = r.started;
      started.Replace(L"/usr/bin/default-web", desktop.wfile("bin/default-web"));
      EXPECT_EQ(CStringA(runner.calls[0]), CStringA(started)) << r.name;
    } else {
      EXPECT_TRUE(runner.calls.empty()) << r.name;
    }
  }
  // The body-URL exclusion list answers for the add-to-spam commands.
  wnd.GetUrlList(UrlList::BodyUrlExclude).Add(L"excluded.example");
  EXPECT_TRUE(wnd.IsBodyUrlExcluded(L"http://www.excluded.example/x"));
  EXPECT_FALSE(wnd.IsBodyUrlExcluded(L"http://fine.example/"));
  EXPECT_FALSE(wnd.IsBodyUrlExcluded(L""));
}

// A request to the spam-list window while it is closed (an add-to-spam
// command with the AutoOpen option, "show the listed entry") opens it,
// and its first display (177) goes before the request, which is carried
// out rather than dropped; an open window is brought up and takes it.
// When it cannot open the caller is told false and does the work itself.
TEST_F(MainWndWindowsTest, ARequestToTheClosedSpamWindowOpensItAndIsCarriedOut) {
  CSpamSourceInfo info;
  info.m_strAddress = L"spam@example.com";
  EXPECT_TRUE(wnd.PostSpamWndCommandEx(178, &shell.spamEditorWindow, 0, info));
  EXPECT_EQ(ShellCalls(shell), L"OpenSpamWnd|;PostSpamWndCommand|177;PostSpamWndCommandEx|178|opener|0|spam@example.com;");
  shell.Clear();
  // The window that opened it stays its opener: a request to the open
  // window names none.
  EXPECT_TRUE(wnd.PostSpamWndCommandEx(179, &shell.spamEditorWindow, 42, info));
  EXPECT_TRUE(wnd.PostSpamWndCommandWith(193, &shell.spamEditorWindow, 1));
  EXPECT_EQ(ShellCalls(shell), L"ActivateSpamWnd|;PostSpamWndCommandEx|179||42|spam@example.com;"
                               L"ActivateSpamWnd|;PostSpamWndCommandWith|193||1;");
  shell.Clear();
  shell.m_answerIsSpamWndOpen = FALSE;
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  EXPECT_TRUE(wnd.PostSpamWndCommandWith(192, nullptr, 0));
  EXPECT_EQ(ShellCalls(shell).Find(L"OpenSpamWnd|;PostSpamWndCommand|177;PostSpamWndCommandWith|192||0;"), 0);
  EXPECT_GE(ShellCalls(shell).Find(L"PressToolbarButton|172|1;"), 0) << "the list's button shows the window open";

  // While an access runs a closed window stays closed (the access threads
  // judge mail against its entries): not delivered, the caller told so.
  shell.Clear();
  shell.m_answerIsSpamWndOpen = FALSE;
  AccessStateOf(wnd).m_bMailAccessing = TRUE;
  EXPECT_FALSE(wnd.PostSpamWndCommandEx(178, nullptr, 0, info));
  EXPECT_FALSE(wnd.PostSpamWndCommandWith(192, nullptr, 0));
  EXPECT_EQ(shell.Count(L"OpenSpamWnd"), 0);
  EXPECT_EQ(shell.Count(L"PostSpamWndCommandEx") + shell.Count(L"PostSpamWndCommandWith"), 0);
  AccessStateOf(wnd).m_bMailAccessing = FALSE;

  CMainWnd bare;  // no spam-list window to open
  EXPECT_FALSE(bare.PostSpamWndCommandEx(178, nullptr, 0, info));
  EXPECT_FALSE(bare.PostSpamWndCommandWith(192, nullptr, 1));
}

// The spam-removal switch from any window (the spam-list window's
// buttons, the list's menu) goes into the settings with their save, and
// every open window shows it; the state in force again does nothing.
TEST_F(MainWndWindowsTest, TheSpamRemovalSwitchIsStoredAndShownInTheOpenWindows) {
  wnd.EditSettings([](CAppSettings& s) { s.spam.m_bDeleteSpamMail = TRUE; });
  shell.m_answerIsSpamWndOpen = TRUE;
  shell.m_answerIsArrivalMailDlgOpen = TRUE;
  shell.m_answerIsConfigDlgOpen = TRUE;
  EXPECT_TRUE(wnd.SetSpamRemoval(FALSE));
  EXPECT_EQ(wnd.Settings().spam.m_bDeleteSpamMail, FALSE);
  EXPECT_EQ(wnd.GetNeedSave() & 2, 2u);
  EXPECT_EQ(ShellCalls(shell), L"SetSpamRemovalCheck|0;ShowSpamRemovalState|0;SetSpamWndRemovalState|0;");
  shell.Clear();
  EXPECT_FALSE(wnd.SetSpamRemoval(FALSE));
  EXPECT_EQ(ShellCalls(shell), L"");
  EXPECT_TRUE(wnd.SetSpamRemoval(TRUE));
  EXPECT_EQ(wnd.Settings().spam.m_bDeleteSpamMail, TRUE);
  EXPECT_GE(ShellCalls(shell).Find(L"SetSpamWndRemovalState|1;"), 0);
}

}  // namespace
