// The data page on a sheet of its own in a real window: the folder's
// buttons follow what is typed, and OK, confirmed, moves the data folder
// and stores the page's values.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <memory>

#include "app/main_wnd.h"
#include "app/process_runner.h"
#include "app/quillon_app.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_text.h"
#include "core/util.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "settings/prop_page_data_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

class NoRunner : public IProcessRunner {
 public:
  bool IsExecutableFile(const CString&) override { return false; }
  bool Start(const std::vector<CString>&) override { return false; }
  bool Open(const CString& target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<CString> opened;
};

TEST(PropPageDataWindowTest, TypedFolderIsMovedToOnConfirmedOk) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  CTestMessageLoop loop;
  CShellPorts ports;
  CAppEnvironment env = MakeTestAppEnvironment(dir, store);
  auto app = std::make_unique<CQuillonApp>(ports, env);
  ASSERT_TRUE(app->InitInstance({}));
  loop.RunUntilIdle();
  ASSERT_TRUE(app->WaitForSaveThread(30000));
  const CString old = app->Paths().m_strQuillonDataDir;
  WriteFileBytes(std::string(CStringA(ToUtf8(old))) + "SpmList.txt", "list");
  CSettingsSheetContext context{*app, *app->GetMainWnd()};
  CSystemDataFolderFileSystem fs;
  NoRunner runner;
  {
    auto* sheet = new CExPropertySheet(L"設定", nullptr);
    auto* page = new CPropPageData(context, &fs, &runner);
    std::vector<CString> asked, shown;
    page->SetBoxes([&](const CDataPageBox& b) { asked.push_back(b.text); return true; },
                   [&](const CDataPageBox& b) { shown.push_back(b.text); });
    sheet->AddPage(page);
    ASSERT_TRUE(sheet->CreateModeless());
    ASSERT_TRUE(WaitUntilShown(sheet));
    ASSERT_TRUE(page->IsInitialised());

    wxTextCtrl* folder = page->GetFolderEdit();
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(DataFolderWithoutSeparator(old), FromWx(folder->GetValue()));
    CExToolBarCtrl& bar = page->GetFolderBar();
    EXPECT_FALSE(bar.IsButtonEnabled(kCmdDataDefaultFolder));
    const CString target = dir.wfile("moved");
    folder->SetValue(ToWx(target));
    EXPECT_TRUE(bar.IsButtonEnabled(kCmdDataDefaultFolder));
    EXPECT_FALSE(bar.IsButtonEnabled(kCmdDataRememberedFolder));
    // The default folder and back, as the buttons give them.
    bar.Click(bar.CommandToIndex(kCmdDataDefaultFolder));
    EXPECT_EQ(DataFolderWithoutSeparator(old), FromWx(folder->GetValue()));
    EXPECT_TRUE(bar.IsButtonEnabled(kCmdDataRememberedFolder));
    bar.Click(bar.CommandToIndex(kCmdDataRememberedFolder));
    EXPECT_EQ(target, FromWx(folder->GetValue()));

    page->GetKeepCountEdit()->SetValue(1500);
    dynamic_cast<wxCheckBox*>(page->FindWindow(kIdcDataMailLogging))->SetValue(true);
    RunWxLoopUntil([] { return false; }, 300);
    EXPECT_FALSE(SaveWindowScreenshot(sheet, "settings_data_page").empty());
    // A log not written yet is said in a box; a written one opens.
    ClickButton(page->FindWindow(kIdcDataShowSpamLog));
    EXPECT_TRUE(runner.opened.empty());
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0, shown[0].Find(L"迷惑メール削除のログはまだありません．"));
    shown.clear();
    WriteFileBytes(std::string(CStringA(ToUtf8(old))) + "SpmLog.txt", "log");
    ClickButton(page->FindWindow(kIdcDataShowSpamLog));
    EXPECT_EQ(runner.opened, (std::vector<CString>{old + L"SpmLog.txt"}));
    EXPECT_TRUE(shown.empty());

    wxWeakRef<CExPropertySheet> alive(sheet);
    ClickButton(sheet->FindWindow(wxID_OK));
    ASSERT_TRUE(RunWxLoopUntil([&] { return !alive; }));
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(shown, (std::vector<CString>{L"データ保存先変更とフィル移動が完了しました．"}));
    EXPECT_EQ(target + L"/", app->Settings().data.m_strQuillonDataDir);
    EXPECT_TRUE(CUtil::Exists(target + L"/SpmList.txt"));
    EXPECT_FALSE(CUtil::Exists(old + L"SpmList.txt"));
    EXPECT_EQ(1500, app->Settings().data.m_nDeletedMailKeepCount);
    EXPECT_TRUE(app->Settings().data.m_bMailLogging);
  }
  app->ExitInstance();
}

}  // namespace
