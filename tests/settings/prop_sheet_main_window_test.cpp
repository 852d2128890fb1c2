// The settings sheet in a real window on a fresh profile: the first start
// opens it on the mail page with the assistant's notice, flush with the
// work area's bottom-right corner; the option page's values reach the
// settings through OK, which reserves the settings file and closes the
// sheet.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <memory>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/countdown_box_window.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_window_routines.h"
#include "controls/xrc_form.h"
#include "mailmodel/mail_account.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "settings/mail_account_dlg_window.h"
#include "settings/prop_page_mail_window.h"
#include "settings/prop_page_option_window.h"
#include "settings/prop_sheet_main_window.h"
#include "settings/settings_sheet_port_wx.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

class PropSheetMainWindowTest : public testing::Test {
 protected:
  PropSheetMainWindowTest() : store(dir.wfile("keystore")), port(windows) {
    env = MakeTestAppEnvironment(dir, store);
    CShellPorts ports;
    ports.settings = &port;
    ports.windows = &windows;
    app = std::make_unique<CQuillonApp>(ports, env);
    port.Attach(app.get());
  }
  ~PropSheetMainWindowTest() override {
    // The sheet goes before the application it reads: the toolkit
    // destroys a closed window on a later turn of its loop.
    if (port.GetSheet()) {
      wxWeakRef<wxWindow> sheet(port.GetSheet());
      port.CloseForExit();
      RunWxLoopUntil([&] { return !sheet; });
    }
    app->ExitInstance();
    port.Attach(nullptr);
  }

  TempDir dir;
  CKeyStore store;
  CTestMessageLoop loop;
  CWindowRegistry windows;
  CSettingsSheetPortWx port;
  CAppEnvironment env;
  std::unique_ptr<CQuillonApp> app;
};

TEST_F(PropSheetMainWindowTest, FirstStartShowsTheMailPageHintAndOkStoresTheOptionPage) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  ASSERT_TRUE(app->InitInstance({}));
  CMainWnd& wnd = *app->GetMainWnd();
  CGeneralSettings& g = wnd.Settings().general;
  ASSERT_EQ(-1, g.m_nConfigPosX);
  loop.RunUntilIdle();  // the start-up's command 301 with 0x1001

  CPropSheetMain* sheet = port.GetSheet();
  ASSERT_NE(nullptr, sheet);
  EXPECT_TRUE(wnd.IsConfigWindowOpen());
  ASSERT_TRUE(RunWxLoopUntil([&] { return sheet->GetNoticeBox() && sheet->GetNoticeBox()->IsShown(); }));
  EXPECT_EQ(sheet->GetTabPage(ESheetTab::Mail), sheet->GetActivePage());
  EXPECT_EQ(CString(SheetTexts().hintAccountNew), sheet->GetNoticeBox()->GetContent().text);
  // The data page was shown once before the stored page (the access page).
  EXPECT_TRUE(sheet->GetTabPage(ESheetTab::Data)->IsInitialised());
  EXPECT_TRUE(sheet->GetTabPage(ESheetTab::Access)->IsInitialised());
  EXPECT_FALSE(sheet->GetTabPage(ESheetTab::Option)->IsInitialised());

  // Flush with the bottom-right corner of the work area.
  const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(sheet)))).GetClientArea();
  const wxSize size = sheet->GetSize();
  EXPECT_EQ(area.GetRight() + 1 - size.x, g.m_nConfigPosX);
  EXPECT_EQ(area.GetBottom() + 1 - size.y, g.m_nConfigPosY);
  // Every tab fits without scrolling, the bar within the sheet.
  EXPECT_LE(sheet->GetBestSize().x, sheet->GetSize().x);
  ASSERT_TRUE(WaitUntilShown(sheet->GetNoticeBox()));
  EXPECT_FALSE(SaveWindowScreenshot(sheet->GetNoticeBox(), "settings_sheet_assistant_notice").empty());

  // A second 0x1001 finds the sheet open: the notice is made anew, once.
  wnd.PostMessage(WM_COMMAND, kCommandConfig, kHintNoAccount);
  loop.RunUntilIdle();
  EXPECT_EQ(sheet, port.GetSheet());
  ASSERT_TRUE(RunWxLoopUntil([&] { return sheet->GetNoticeBox() != nullptr; }));
  // 0x100F only closes it.
  wnd.PostMessage(WM_COMMAND, kCommandConfig, kHintFront);
  loop.RunUntilIdle();
  ASSERT_TRUE(RunWxLoopUntil([&] { return sheet->GetNoticeBox() == nullptr; }));
  EXPECT_EQ(sheet->GetTabPage(ESheetTab::Mail), sheet->GetActivePage());

  // Command 301 with 7: the option page.
  wnd.PostMessage(WM_COMMAND, kCommandConfig, 7);
  loop.RunUntilIdle();
  auto* option = dynamic_cast<CPropPageOption*>(sheet->GetActivePage());
  ASSERT_NE(nullptr, option);
  ASSERT_TRUE(option->IsInitialised());
  // No desktop preference here: the tray switch is off and disabled.
  wxCheckBox* tray = option->GetCheck(kIdcOptionAlwaysTray);
  ASSERT_NE(nullptr, tray);
  EXPECT_FALSE(tray->IsEnabled());
  EXPECT_FALSE(tray->GetValue());
  // Unticking the countdown disables its time and its icon switch.
  wxCheckBox* wait = option->GetCheck(kIdcOptionDisconnectWait);
  ASSERT_NE(nullptr, wait);
  const bool waitBefore = wait->GetValue();
  wait->SetValue(!waitBefore);
  wxCommandEvent click(wxEVT_CHECKBOX, wait->GetId());
  click.SetInt(!waitBefore);
  click.SetEventObject(wait);
  wait->ProcessWindowEvent(click);
  EXPECT_EQ(!waitBefore, option->GetDuration(kIdcOptionDisconnectTime)->IsEnabled());
  option->GetDuration(kIdcOptionTimeout)->SetValue(120);
  sheet->GetPauseCheck()->SetValue(true);
  WaitUntilPainted(sheet);
  EXPECT_FALSE(SaveWindowScreenshot(sheet, "settings_sheet_option_page").empty());

  wxWeakRef<CPropSheetMain> alive(sheet);
  ClickButton(sheet->FindWindow(wxID_OK));
  ASSERT_TRUE(RunWxLoopUntil([&] { return !alive; }));
  EXPECT_EQ(nullptr, port.GetSheet());
  EXPECT_FALSE(wnd.IsConfigWindowOpen());
  EXPECT_EQ(120, wnd.Settings().option.m_nTimeout);
  EXPECT_EQ(waitBefore ? FALSE : TRUE, wnd.Settings().option.m_bAutoDisconnectWait);
  EXPECT_TRUE(wnd.IsAppSleeping());
  // Closed on another tab than it opened on: the tab is stored.
  EXPECT_EQ(static_cast<int>(ESheetTab::Option), g.m_nConfigPage);
  EXPECT_TRUE(wnd.GetNeedSave() & kSheetSaveSettings);
}


// A page's window is made when the page is first shown, so the first
// start's sheet has only the windows of the pages it showed. OK leaves the
// settings of the other pages as another window left them; and going
// through every tab later makes each page, which fits the area the sheet
// opened with: the sheet never grows and no page is cut off.
TEST_F(PropSheetMainWindowTest, PagesAreMadeWhenFirstShownFitTheSheetAndOkLeavesTheOthersAlone) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  ASSERT_TRUE(app->InitInstance({}));
  CMainWnd& wnd = *app->GetMainWnd();
  loop.RunUntilIdle();  // the first start's sheet, on the mail page
  CPropSheetMain* sheet = port.GetSheet();
  ASSERT_NE(nullptr, sheet);
  ASSERT_TRUE(RunWxLoopUntil([&] { return sheet->GetNoticeBox() && sheet->GetNoticeBox()->IsShown(); }));
  // The stored page, the last page on the way to it, and the mail page.
  const bool made[kSheetTabCount] = {true, false, false, true, false, false, false, true};
  for (int tab = 0; tab < kSheetTabCount; ++tab) {
    EXPECT_EQ(made[tab], sheet->IsPageWindowMade(tab)) << tab;
    EXPECT_EQ(made[tab], sheet->GetPage(tab)->IsInitialised()) << tab;
  }
  // Meanwhile the option and the view page's settings change elsewhere.
  wnd.EditSettings([](CAppSettings& s) {
    s.option.m_nTimeout = 77;
    s.display.m_nFontColorTitle = 0x123456;
    s.action.m_bSound = TRUE;
  });
  wxWeakRef<CPropSheetMain> alive(sheet);
  ClickButton(sheet->FindWindow(wxID_OK));
  ASSERT_TRUE(RunWxLoopUntil([&] { return !alive; }));
  EXPECT_EQ(77, wnd.Settings().option.m_nTimeout);
  EXPECT_EQ(0x123456, wnd.Settings().display.m_nFontColorTitle);
  EXPECT_EQ(TRUE, wnd.Settings().action.m_bSound);

  wnd.PostMessage(WM_COMMAND, kCommandConfig, 0);
  loop.RunUntilIdle();
  sheet = port.GetSheet();
  ASSERT_NE(nullptr, sheet);
  ASSERT_TRUE(WaitUntilShown(sheet));
  const wxSize opened = sheet->GetSize();
  for (int tab = 0; tab < kSheetTabCount; ++tab) {
    // As a click on the tab picks it.
    sheet->GetBook()->SetSelection(static_cast<size_t>(tab));
    CExPropertyPage* page = sheet->GetPage(tab);
    ASSERT_TRUE(sheet->IsPageWindowMade(tab)) << tab;
    EXPECT_TRUE(page->IsInitialised()) << tab;
    WaitUntilPainted(page);
    const wxSize best = page->GetBestSize(), size = page->GetSize();
    EXPECT_LE(best.x, size.x) << tab;
    EXPECT_LE(best.y, size.y) << tab;
    EXPECT_EQ(opened, sheet->GetSize()) << tab;
    if (tab == static_cast<int>(ESheetTab::View)) {
      EXPECT_FALSE(SaveWindowScreenshot(sheet, "settings_sheet_view_page_made_when_shown").empty());
    }
  }
  // What the pages showed is what the settings hold.
  EXPECT_EQ(77, dynamic_cast<CPropPageOption*>(sheet->GetTabPage(ESheetTab::Option))->GetDuration(kIdcOptionTimeout)->GetValue());
}


CMailAccount* NewAccount(const wchar_t* address) {
  auto* a = new CMailAccount;
  a->m_strMailAddress = address;
  a->m_strServer = L"pop.example.com";
  a->m_strAccount = L"user";
  a->m_strPassword = L"pw";
  a->m_strKey = CreateGuidString();
  a->UpdateEnabledState();
  return a;
}

PlacementRect RectOf(const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return {r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
}

bool Overlap(const PlacementRect& a, const PlacementRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The mail page's layout as a test reads it: the spam list's toolbar inside
// its group below the group's label, and the pass-phrase edit's height.
struct CMailLayout {
  PlacementRect bar;
  PlacementRect group;
  PlacementRect spamCheck;
  int passPhraseHeight = 0;
  int passPhraseBest = 0;
};

CMailLayout ReadMailLayout(CPropPageMail* page) {
  CMailLayout l;
  wxWindow* bar = page->GetSpamListBar();
  wxWindow* check = CXrcForm::Find(page, "IDC_MAILPAGE_SPAM");
  auto* phrase = CXrcForm::Find<wxTextCtrl>(page, "IDC_MAILPAGE_PASSPHRASE");
  if (!bar || !check || !phrase) return l;
  l.bar = RectOf(bar);
  l.spamCheck = RectOf(check);
  if (auto* box = dynamic_cast<wxStaticBox*>(check->GetParent()))
    l.group = RectOf(box);
  else
    for (wxWindow* child : page->GetChildren())
      if (auto* sb = dynamic_cast<wxStaticBox*>(child); sb && sb->GetLabel() == wxString(L"迷惑メール")) l.group = RectOf(sb);
  l.passPhraseHeight = phrase->GetSize().y;
  l.passPhraseBest = phrase->GetBestSize().y;
  return l;
}

TEST_F(PropSheetMainWindowTest, OpenedAgainWithAccountsTheMailPageKeepsItsLayout) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  ASSERT_TRUE(app->InitInstance({}));
  CMainWnd& wnd = *app->GetMainWnd();
  loop.RunUntilIdle();  // the first start's sheet with its notice
  ASSERT_NE(nullptr, port.GetSheet());
  port.CloseForExit();
  ASSERT_TRUE(RunWxLoopUntil([&] { return port.GetSheet() == nullptr; }));
  wnd.Accounts().Add(NewAccount(L"taro@example.com"));
  wnd.Accounts().Add(NewAccount(L"hanako@example.com"));
  wnd.Settings().general.m_nConfigPage = static_cast<int>(ESheetTab::Mail);

  CMailLayout layouts[2];
  for (int opening = 0; opening < 2; ++opening) {
    wnd.PostMessage(WM_COMMAND, kCommandConfig, static_cast<int>(ESheetTab::Mail) + 1);
    loop.RunUntilIdle();
    CPropSheetMain* sheet = port.GetSheet();
    ASSERT_NE(nullptr, sheet);
    ASSERT_TRUE(WaitUntilShown(sheet));
    auto* page = dynamic_cast<CPropPageMail*>(sheet->GetActivePage());
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(2, page->GetAccountRowCount());
    WaitUntilPainted(page);
    layouts[opening] = ReadMailLayout(page);
    const CMailLayout& l = layouts[opening];
    // The toolbar sits level with the switch, inside its group and below
    // the group's label (its top border).
    EXPECT_FALSE(l.group.IsEmpty()) << opening;
    EXPECT_GT(l.bar.top, l.group.top) << opening;
    EXPECT_LE(l.bar.bottom, l.group.bottom) << opening;
    EXPECT_LT(std::abs(l.bar.CenterPoint().y - l.spamCheck.CenterPoint().y), 4) << opening;
    EXPECT_EQ(l.passPhraseBest, l.passPhraseHeight) << opening;
    EXPECT_FALSE(SaveWindowScreenshot(sheet, opening ? "settings_sheet_mail_page_second" : "settings_sheet_mail_page")
                     .empty());
    wxWeakRef<CPropSheetMain> alive(sheet);
    ClickButton(sheet->FindWindow(wxID_OK));
    ASSERT_TRUE(RunWxLoopUntil([&] { return !alive; }));
  }
  EXPECT_EQ(layouts[0].bar.Height(), layouts[1].bar.Height());
  EXPECT_EQ(layouts[0].passPhraseHeight, layouts[1].passPhraseHeight);
}

// The first start's notice sits beside the "新規" button it names, clear
// of the sheet's OK, キャンセル and ヘルプ, and goes once an account is there.
TEST_F(PropSheetMainWindowTest, TheFirstStartNoticeSitsBesideNewAndGoesOnceAnAccountIsAdded) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  ASSERT_TRUE(app->InitInstance({}));
  loop.RunUntilIdle();
  CPropSheetMain* sheet = port.GetSheet();
  ASSERT_NE(nullptr, sheet);
  ASSERT_TRUE(RunWxLoopUntil([&] { return sheet->GetNoticeBox() && sheet->GetNoticeBox()->IsShown(); }));
  CCountdownMsgBox* box = sheet->GetNoticeBox();
  ASSERT_TRUE(WaitUntilShown(box));
  auto* page = dynamic_cast<CPropPageMail*>(sheet->GetTabPage(ESheetTab::Mail));
  ASSERT_NE(nullptr, page);
  const wxRect area = wxDisplay(0u).GetClientArea();
  const PlacementRect notice = GetScreenRectOf(box);
  for (int id : {static_cast<int>(wxID_OK), static_cast<int>(wxID_CANCEL), static_cast<int>(wxID_HELP)})
    EXPECT_FALSE(Overlap(notice, RectOf(sheet->FindWindow(id)))) << id;
  const PlacementRect newButton = RectOf(page->GetHintTarget(true));
  EXPECT_FALSE(Overlap(notice, newButton));
  // Level with the button (as far as the work area lets it).
  EXPECT_LE(std::abs(notice.top - newButton.top), 40);
  EXPECT_GE(notice.left, area.GetLeft());
  EXPECT_LE(notice.right, area.GetRight() + 1);
  EXPECT_LE(notice.bottom, area.GetBottom() + 1);

  // The whole screen: the sheet and its frame on it, the notice beside.
  EXPECT_TRUE(SaveScreen("settings_sheet_first_start_screen",
                         SaveWindowScreenshot(box, "settings_sheet_first_start_notice")));
  const PlacementRect sheetFrame = GetScreenRectOf(sheet);
  EXPECT_GE(sheetFrame.left, area.GetLeft());
  EXPECT_GE(sheetFrame.top, area.GetTop());
  EXPECT_EQ(area.GetRight() + 1, sheetFrame.right);
  EXPECT_EQ(area.GetBottom() + 1, sheetFrame.bottom);

  // An account added through "新規": the notice has nothing left to say.
  page->SetDialogHook([](CMailAccountDlg& dlg) {
    dlg.CallAfter([&dlg] {
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_SERVER")->SetValue("pop.example.org");
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_ADDRESS")->SetValue("jiro@example.org");
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_USER")->SetValue("jiro");
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_PASSWORD")->SetValue("secret");
      ClickButton(dlg.FindWindow(wxID_OK));
    });
  });
  ClickButton(page->GetHintTarget(true));
  ASSERT_EQ(1, page->GetAccountRowCount());
  EXPECT_EQ(0, page->GetIncompleteAccountCount());
  EXPECT_TRUE(RunWxLoopUntil([&] { return sheet->GetNoticeBox() == nullptr; }));
}

}  // namespace
