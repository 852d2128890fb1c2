// The settings sheet in a real window on a fresh profile: the first start
// opens it on the mail page with the assistant's notice, flush with the
// work area's bottom-right corner; the option page's values reach the
// settings through OK, which reserves the settings file and closes the
// sheet.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/notebook.h>

#include <memory>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/countdown_box_window.h"
#include "controls/spin_edit_window.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "settings/prop_page_option_window.h"
#include "settings/prop_sheet_main_window.h"
#include "settings/settings_sheet_port_wx.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

// The toolkit paints on its frame clock: the screenshots wait for what
// only the X server can tell.
void LetTheServerPaint() { RunWxLoopUntil([] { return false; }, 300); }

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
    if (port.GetSheet()) port.CloseForExit();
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
  EXPECT_EQ(CString(kHintAccountNew), sheet->GetNoticeBox()->GetContent().text);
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
  EXPECT_LE(sheet->GetBestSize().x, sheet->GetClientSize().x);
  ASSERT_TRUE(WaitUntilShown(sheet->GetNoticeBox()));
  LetTheServerPaint();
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
  LetTheServerPaint();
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

}  // namespace
