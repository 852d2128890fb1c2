// The data page on a sheet of its own in a real window: the folder's
// buttons follow what is typed, and OK, confirmed, has the data folder
// moved and stores the page's values (the move itself: the model's tests).
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <memory>

#include "app/process_runner.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_text.h"
#include "core/util.h"
#include "platform/folders.h"
#include "settings/prop_page_data_window.h"
#include "tests/settings/page_fixture_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wx_test.h"

namespace {

// Nothing can be started through this runner: it finds no executable and Start reports failure.
// Open does succeed and keeps its target, so the test can see which log the page opened.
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

using PropPageDataWindowTest = PageWindowTest;

TEST_F(PropPageDataWindowTest, TypedFolderIsMovedToOnConfirmedOk) {
  TempDir dir;
  // The trailing slash matters: file names are appended directly, so old + L"SpmLog.txt" is a path
  // inside the folder only with it.
  const CString old = dir.wfile("data") + L"/";
  context.paths.m_strQuillonDataDir = old;
  context.paths.m_strDefaultDataDir = old;
  context.paths.m_strSpamLogFileName = old + L"SpmLog.txt";
  // The context holds only path strings, so the folder itself has to be made before SpmLog.txt can
  // be written into it.
  ASSERT_TRUE(CreateDirectoryTree(old));
  CSystemDataFolderFileSystem fs;
  NoRunner runner;
  {
    auto* page = new CPropPageData(context, &fs, &runner);
    std::vector<CString> asked, shown;
    // Both lambdas capture the vectors by reference, and boxes still arrive during PressOk, so
    // asked and shown have to live until then. Answering true confirms the move.
    page->SetBoxes([&](const CDataPageBox& b) { asked.push_back(b.text); return true; },
                   [&](const CDataPageBox& b) { shown.push_back(b.text); });
    ASSERT_TRUE(ShowOnSheet(page));

    wxTextCtrl* folder = page->GetFolderEdit();
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(DataFolderWithoutSeparator(old), FromWx(folder->GetValue()));
    CExToolBarCtrl& bar = page->GetFolderBar();
    EXPECT_FALSE(bar.IsButtonEnabled(kCmdDataDefaultFolder));
    const CString target = dir.wfile("moved");
    // wxTextCtrl's SetValue sends a text event as typing does, which lets the page update its
    // buttons.
    folder->SetValue(ToWx(target));
    EXPECT_TRUE(bar.IsButtonEnabled(kCmdDataDefaultFolder));
    // The remembered folder is the text now in the edit, so there is nothing to bring back yet.
    EXPECT_FALSE(bar.IsButtonEnabled(kCmdDataRememberedFolder));
    // The default folder and back, as the buttons give them.
    bar.Click(bar.CommandToIndex(kCmdDataDefaultFolder));
    EXPECT_EQ(DataFolderWithoutSeparator(old), FromWx(folder->GetValue()));
    EXPECT_TRUE(bar.IsButtonEnabled(kCmdDataRememberedFolder));
    bar.Click(bar.CommandToIndex(kCmdDataRememberedFolder));
    EXPECT_EQ(target, FromWx(folder->GetValue()));

    page->GetKeepCountEdit()->SetValue(1500);
    // Unlike the text control, a wxCheckBox sends no event when set from code, so the new state
    // reaches the settings only if the page reads the control on OK.
    dynamic_cast<wxCheckBox*>(page->FindWindow(kIdcDataMailLogging))->SetValue(true);
    EXPECT_FALSE(Screenshot("settings_data_page").empty());
    // A log not written yet is said in a box; a written one opens.
    ClickButton(page->FindWindow(kIdcDataShowSpamLog));
    EXPECT_TRUE(runner.opened.empty());
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0, shown[0].Find(L"迷惑メール削除のログはまだありません．"));
    // Emptied here so that the check after OK sees the move's own box and no earlier one.
    shown.clear();
    WriteFileBytes(std::string(CStringA(ToUtf8(old))) + "SpmLog.txt", "log");
    ClickButton(page->FindWindow(kIdcDataShowSpamLog));
    EXPECT_EQ(runner.opened, (std::vector<CString>{old + L"SpmLog.txt"}));
    EXPECT_TRUE(shown.empty());

    ASSERT_TRUE(PressOk());
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(shown, (std::vector<CString>{L"データ保存先変更とフィル移動が完了しました．"}));
    // The context is given the folder with the separator added: a typed ".../moved" arrives as
    // ".../moved/".
    EXPECT_EQ(context.movedTo, (std::vector<CString>{target + L"/"}));
    EXPECT_EQ(1500, context.settings.data.m_nDeletedMailKeepCount);
    EXPECT_TRUE(context.settings.data.m_bMailLogging);
    EXPECT_TRUE(context.userLogStarted);
  }
}

}  // namespace
