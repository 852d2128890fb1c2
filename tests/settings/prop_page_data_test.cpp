#include "settings/prop_page_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/process_runner.h"
#include "app/quillon_app.h"
#include "app/shell/shell_ports.h"
#include "core/log_file.h"
#include "core/util.h"
#include "platform/folders.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "settings/settings_page_context_app.h"
#include "tests/settings/fake_page_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"

namespace {

class RecordingRunner : public IProcessRunner {
 public:
  bool IsExecutableFile(const CString&) override { return true; }
  bool Start(const std::vector<CString>& argv) override {
    started.push_back(argv);
    return true;
  }
  bool Open(const CString& target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<std::vector<CString>> started;
  std::vector<CString> opened;
};

// The system's file system, with one copy made to fail as a locked file's
// would.
class FailingCopyFileSystem : public CSystemDataFolderFileSystem {
 public:
  int Copy(const CString& source, const CString& target) override {
    if (!failName.IsEmpty() && source.Right(failName.GetLength()) == failName) return EACCES;
    return CSystemDataFolderFileSystem::Copy(source, target);
  }
  CString failName;
};

// The page's own rules on the folder edit and the log buttons, on the fake
// program: its paths are a folder of the test's own.
class DataPageRulesTest : public testing::Test {
 protected:
  DataPageRulesTest() {
    const CString data = dir.wfile("data") + L"/";
    EXPECT_TRUE(CreateDirectoryTree(data));
    context.paths.m_strDefaultDataDir = data;
    context.paths.m_strQuillonDataDir = data;
    context.paths.m_strLogFileName = data + L"_Log.txt";
    context.paths.m_strSpamLogFileName = data + L"SpmLog.txt";
  }

  TempDir dir;
  CFakeSettingsPageContext context;
  RecordingRunner runner;
  CSystemDataFolderFileSystem fs;
};

TEST_F(DataPageRulesTest, DefaultButtonsFollowTheTextAndTheRememberedFolder) {
  CPropPageDataModel page(context, fs, runner);
  page.Load(context.settings.data);
  const CString def = page.GetDefaultFolder();
  ASSERT_FALSE(def.IsEmpty());
  ASSERT_NE(def.Right(1), CString(L"/"));
  // Fresh: the text is the default folder, grey, neither button on.
  EXPECT_EQ(page.GetFolderText(), def);
  EXPECT_TRUE(page.IsFolderTextGrey());
  EXPECT_FALSE(page.IsDefaultButtonEnabled());
  EXPECT_FALSE(page.IsRememberedButtonEnabled());

  struct Row {
    CString typed;
    bool grey, defaultOn, rememberedOn;
    CString remembered;
  };
  const Row rows[] = {
      {L"/tmp/other", false, true, false, L"/tmp/other"},
      {def + L"/", true, false, true, L"/tmp/other"},  // the trailing '/' does not count
      {L"/tmp/third", false, true, false, L"/tmp/third"},
      {def, true, false, true, L"/tmp/third"},
      {def.Left(def.GetLength() - 1), false, true, false, def.Left(def.GetLength() - 1)},
  };
  for (const Row& r : rows) {
    page.OnFolderTextChanged(r.typed);
    SCOPED_TRACE(CStringA(ToUtf8(r.typed)).GetString());
    EXPECT_EQ(page.IsFolderTextGrey(), r.grey);
    EXPECT_EQ(page.IsDefaultButtonEnabled(), r.defaultOn);
    EXPECT_EQ(page.IsRememberedButtonEnabled(), r.rememberedOn);
    EXPECT_EQ(page.GetRememberedFolder(), r.remembered);
  }
  // 636 then 637 bring the default and then the remembered text back.
  page.OnFolderTextChanged(page.DefaultFolderText());
  EXPECT_TRUE(page.IsRememberedButtonEnabled());
  page.OnFolderTextChanged(page.RememberedFolderText());
  EXPECT_EQ(page.GetFolderText(), def.Left(def.GetLength() - 1));
}

// ログの表示 on a log not written yet: a box says so, and no viewer is
// started on a file that is not there (it would only complain on stderr).
TEST_F(DataPageRulesTest, ALogNotWrittenYetIsSaidInABox) {
  CPropPageDataModel page(context, fs, runner);
  page.Load(context.settings.data);
  struct Row {
    bool (CPropPageDataModel::*show)(const std::function<void(const CDataPageBox&)>&);
    CString path;
    const wchar_t* what;
  };
  const Row rows[] = {
      {&CPropPageDataModel::ShowMailLog, context.paths.m_strLogFileName, L"メールアクセスのログはまだありません．"},
      {&CPropPageDataModel::ShowSpamLog, context.paths.m_strSpamLogFileName, L"迷惑メール削除のログはまだありません．"},
  };
  for (const Row& r : rows) {
    ASSERT_FALSE(r.path.IsEmpty());
    CUtil::RemoveIfExists(r.path);
    std::vector<CDataPageBox> boxes;
    runner.opened.clear();
    EXPECT_TRUE((page.*r.show)([&](const CDataPageBox& box) { boxes.push_back(box); }));
    EXPECT_TRUE(runner.opened.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, CString(L"ログの表示"));
    EXPECT_EQ(boxes[0].kind, CDataPageBox::Kind::Information);
    EXPECT_EQ(boxes[0].text.Find(r.what), 0) << CStringA(ToUtf8(boxes[0].text)).GetString();
    EXPECT_NE(boxes[0].text.Find(r.path), -1);

    // Once written, the same button opens it and says nothing.
    WriteFileBytes(std::string(CStringA(ToUtf8(r.path)).GetString()), "a line\r\n");
    boxes.clear();
    EXPECT_TRUE((page.*r.show)([&](const CDataPageBox& box) { boxes.push_back(box); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(runner.opened, (std::vector<CString>{r.path}));
  }
}

// The folder move and the log switch, on the program's own context: these
// tests move real folders and follow the program's paths and logs along.
class DataPageTest : public testing::Test {
 protected:
  DataPageTest() : store(dir.wfile("keystore")) {
    env = MakeTestAppEnvironment(dir, store);
    app = std::make_unique<CQuillonApp>(ports, env);
    EXPECT_TRUE(app->InitInstance({}));
    loop.RunUntilIdle();
    app->WaitForSaveThread(30000);
    context = std::make_unique<CAppSettingsPageContext>(*app, *app->GetMainWnd());
  }
  ~DataPageTest() override { app->ExitInstance(); }

  CString DataDir() const { return app->Paths().m_strQuillonDataDir; }
  void PutFile(const CString& folder, const char* name, const std::string& bytes) {
    WriteFileBytes(std::string(CStringA(ToUtf8(folder))) + name, bytes);
  }

  // Save with the confirmation answered by answer; the boxes shown are
  // kept.
  bool SaveAnswering(CPropPageDataModel& page, bool answer) {
    page.SetBoxes(
        [this, answer](const CDataPageBox& box) {
          questions.push_back(box);
          return answer;
        },
        [this](const CDataPageBox& box) { shown.push_back(box.text); });
    return page.Save(app->Settings().data) != 0;
  }

  TempDir dir;
  CKeyStore store;
  CTestMessageLoop loop;
  CShellPorts ports;
  CAppEnvironment env;
  std::unique_ptr<CQuillonApp> app;
  // The program's own context: these tests move real folders.
  std::unique_ptr<CAppSettingsPageContext> context;
  RecordingRunner runner;
  FailingCopyFileSystem fs;
  std::vector<CDataPageBox> questions;
  std::vector<CString> shown;
};


TEST_F(DataPageTest, SaveWritesTheValuesAndTheLogSwitchTakesEffectAtOnce) {
  CPropPageDataModel page(*context, fs, runner);
  page.Load(app->Settings().data);
  app->m_bLog = FALSE;
  page.m_nKeepTime = 30;
  page.m_nKeepCount = 500;
  page.m_bMailLogging = true;
  page.m_bSpamLogging = false;
  EXPECT_TRUE(SaveAnswering(page, true));
  const CDataSettings& d = app->Settings().data;
  EXPECT_EQ(d.m_nDeletedMailKeepTime, 30);
  EXPECT_EQ(d.m_nDeletedMailKeepCount, 500);
  EXPECT_TRUE(d.m_bMailLogging);
  EXPECT_FALSE(d.m_bSpamLogging);
  EXPECT_TRUE(app->m_bLog);
  // The folder text was left alone: nothing asked, nothing moved.
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(shown.empty());
  // Nothing changed since: nothing to save.
  EXPECT_FALSE(SaveAnswering(page, true));
}

TEST_F(DataPageTest, ConfirmedMoveTakesTheFilesAndTheSettingAlong) {
  const CString old = DataDir();
  PutFile(old, "SpmList.txt", "list");
  PutFile(old, "SpmLog.txt", "spam log");
  CPropPageDataModel page(*context, fs, runner);
  page.Load(app->Settings().data);
  const CString target = dir.wfile("moved");
  page.OnFolderTextChanged(target);
  EXPECT_TRUE(SaveAnswering(page, true));

  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].caption, CString(L"データ保存先変更の確認"));
  EXPECT_NE(questions[0].text.Find(L"現在の場所：" + old), -1);
  EXPECT_NE(questions[0].text.Find(L"新しい場所：" + target + L"/"), -1);
  EXPECT_EQ(shown, (std::vector<CString>{L"データ保存先変更とフィル移動が完了しました．"}));
  EXPECT_EQ(app->Settings().data.m_strQuillonDataDir, target + L"/");
  EXPECT_EQ(app->Paths().m_strQuillonDataDir, target + L"/");
  EXPECT_EQ(app->Paths().m_strSpamLogFileName, target + L"/SpmLog.txt");
  EXPECT_TRUE(CUtil::Exists(target + L"/SpmList.txt"));
  EXPECT_FALSE(CUtil::Exists(old + L"SpmList.txt"));
  // The logs' buttons open them where they are now.
  shown.clear();
  page.ShowSpamLog([&](const CDataPageBox& box) { shown.push_back(box.text); });
  EXPECT_EQ(runner.opened, (std::vector<CString>{target + L"/SpmLog.txt"}));
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(runner.started.empty());
  // The logs write in their new place.
  app->GetLog(AppLog::System).WriteLine("after the move");
  EXPECT_NE(ReadFileBytes(dir.file("moved/_Log.txt")).find("after the move"), std::string::npos);
  EXPECT_FALSE(CUtil::Exists(old + L"_Log.txt"));
}


TEST_F(DataPageTest, AMoveThatDoesNotHappenLeavesTheFolderAndTheSetting) {
  const CString old = DataDir();
  PutFile(old, "Qulon.ifo", "data");
  PutFile(old, "SpmList.txt", "list");
  const CString oldSetting = app->Settings().data.m_strQuillonDataDir;
  const CString link = dir.wfile("same-folder");
  ASSERT_EQ(symlink(std::string(CStringA(ToUtf8(old))).c_str(), dir.file("same-folder").c_str()), 0);

  struct Row {
    const char* what;
    CString target;
    bool answer;
    CString failName;
    bool busy;
    size_t boxes;  // shown after the question
  };
  const Row rows[] = {
      {"cancelled", dir.wfile("a"), false, L"", false, 0},
      {"copy fails", dir.wfile("b"), true, L"SpmList.txt", false, 2},
      {"same folder by a link", link, true, L"", false, 2},
      {"parent missing", dir.wfile("no/such"), true, L"", false, 2},
      {"access running", dir.wfile("c"), true, L"", true, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    questions.clear();
    shown.clear();
    fs.failName = r.failName;
    CPropPageDataModel page(*context, fs, runner);
    page.Load(app->Settings().data);
    page.m_nKeepCount = 1234;
    page.OnFolderTextChanged(r.target);
    // A file the target held before is not the move's to remove.
    const bool targetHadFile = !r.failName.IsEmpty();
    if (targetHadFile) {
      ASSERT_TRUE(CreateDirectoryTree(r.target));
      PutFile(r.target + L"/", "Qulon.ifo", "theirs");
    }
    if (r.busy) {
      ASSERT_TRUE(app->SaveGate().TryBeginCycle());
    }
    SaveAnswering(page, r.answer);
    if (r.busy) app->SaveGate().EndCycle();

    EXPECT_EQ(questions.size(), 1u);
    ASSERT_EQ(shown.size(), r.boxes);
    if (r.boxes) {
      EXPECT_EQ(shown.back(), CString(L"データ保存先変更はキャンセルされました．"));
    }
    EXPECT_EQ(app->Settings().data.m_strQuillonDataDir, oldSetting);
    EXPECT_EQ(app->Paths().m_strQuillonDataDir, old);
    EXPECT_TRUE(CUtil::Exists(old + L"Qulon.ifo"));
    EXPECT_TRUE(CUtil::Exists(old + L"SpmList.txt"));
    // Nothing the failed move made stays in the target.
    if (targetHadFile) {
      EXPECT_EQ(ReadFileBytes(std::string(CStringA(ToUtf8(r.target))) + "/Qulon.ifo"), "theirs");
    } else if (r.target != link) {
      EXPECT_FALSE(CUtil::Exists(r.target + L"/Qulon.ifo"));
    }
    // The page's other values are saved all the same.
    EXPECT_EQ(app->Settings().data.m_nDeletedMailKeepCount, 1234);
    // The edit keeps its text; a copy failure is kept as it was logged.
    EXPECT_EQ(page.GetFolderText(), r.target);
    EXPECT_EQ(page.GetMoveErrorText().Find(L"CopyFile") != -1, !r.failName.IsEmpty());
  }
}

}  // namespace
