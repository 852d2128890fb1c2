// The view page on a sheet of its own in a real window: a font and a size
// chosen apply to the settings at once, and closing without OK puts them
// back.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/weakref.h>

#include <memory>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_text.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "settings/prop_page_view_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

class CountingWindows : public IViewPageWindows {
 public:
  void ApplyFont(int pane) override { panes.push_back(pane); }
  std::vector<int> panes;
};

TEST(PropPageViewWindowTest, ChangesApplyLiveAndClosingWithoutOkPutsThemBack) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  CTestMessageLoop loop;
  CShellPorts ports;
  CAppEnvironment env = MakeTestAppEnvironment(dir, store);
  auto app = std::make_unique<CQuillonApp>(ports, env);
  ASSERT_TRUE(app->InitInstance({}));
  loop.RunUntilIdle();
  CSettingsSheetContext context{*app, *app->GetMainWnd()};
  CDisplaySettings& s = app->GetMainWnd()->Settings().display;
  const CString bodyFace = s.m_strFontNameBody;
  ASSERT_EQ(90, s.m_nFontSizeBody);
  CountingWindows windows;
  {
    auto* sheet = new CExPropertySheet(L"設定", nullptr);
    auto* page = new CPropPageView(context, &windows);
    sheet->AddPage(page);
    ASSERT_TRUE(sheet->CreateModeless());
    ASSERT_TRUE(WaitUntilShown(sheet));
    ASSERT_TRUE(page->IsInitialised());
    ASSERT_FALSE(page->GetFaceNames().empty());  // the installed fonts

    // A face picked from the body pane's list and 9.5 points typed.
    wxComboBox* combo = page->GetFontCombo(2);
    ASSERT_NE(nullptr, combo);
    const wxString face = ToWx(page->GetFaceNames().front());
    combo->SetSelection(combo->FindString(face, true));
    wxCommandEvent pick(wxEVT_COMBOBOX, combo->GetId());
    pick.SetEventObject(combo);
    combo->ProcessWindowEvent(pick);
    EXPECT_EQ(FromWx(face), s.m_strFontNameBody);
    page->GetSizeEdit(2)->SetValue(9.5);
    page->ApplyFont(2);  // as the edit's delayed report does
    EXPECT_EQ(95, s.m_nFontSizeBody);
    // 13 points typed is refused, not taken as the list's last value.
    page->GetSizeEdit(2)->GetTextCtrl()->ChangeValue("13");
    page->ApplyFont(2);
    EXPECT_EQ(95, s.m_nFontSizeBody);
    page->GetSizeEdit(2)->SetValue(9.5);
    EXPECT_EQ(std::vector<int>({2, 2}), windows.panes);
    RunWxLoopUntil([] { return false; }, 300);
    EXPECT_FALSE(SaveWindowScreenshot(sheet, "settings_view_page").empty());

    // Closed without OK: the sheet has the page put its snapshot back.
    windows.panes.clear();
    page->StoreDisplaySettings();
    wxWeakRef<CExPropertySheet> alive(sheet);
    sheet->Close();
    ASSERT_TRUE(RunWxLoopUntil([&] { return !alive; }));
    EXPECT_EQ(bodyFace, s.m_strFontNameBody);
    EXPECT_EQ(90, s.m_nFontSizeBody);
    EXPECT_EQ(std::vector<int>({2}), windows.panes);
  }
  app->ExitInstance();
}

}  // namespace
