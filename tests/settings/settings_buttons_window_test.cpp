// Every button of every settings page, pressed once in a real sheet: each
// one acts (opens its dialog, starts its program), is disabled, or says in
// a box why nothing opens (a window not built yet, a log not written yet).
// None is silent. Every ヘルプ button, the sheet's on each page and the
// dialogs', reaches the help opener, which says in a box that a page is
// missing. A table of rows, one per button; a shown push button a row
// does not name fails the test.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/help_pages.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/shell/boxes_port.h"
#include "controls/countdown_box_window.h"
#include "controls/ex_property_sheet_window.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "settings/not_available_box_wx.h"
#include "settings/access_page_child_dlg.h"
#include "settings/prop_page_data_window.h"
#include "settings/prop_page_dialup.h"
#include "settings/prop_page_lan.h"
#include "settings/prop_page_mail_window.h"
#include "settings/prop_page_new_arrival_window.h"
#include "settings/prop_page_view.h"
#include "settings/prop_sheet_main.h"
#include "settings/settings_page_context_app.h"
#include "settings/settings_pages_wx.h"
#include "tests/support/fake_new_mail_ports.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

// The notices of the main window as the program's boxes port shows them:
// a modeless box each, and the texts kept.
class ShowingBoxesPort : public CNullBoxesPort {
 public:
  void ShowNotice(const CString& text) override {
    notices.push_back(text);
    auto* box = new CCountdownMsgBox(nullptr, MakeErrorNoticeContent(text));
    box->CreateModeless();
  }
  std::vector<CString> notices;
};

// A sound test without a player, as the program has none.
class NoPlayer : public IArrivalSoundTest {
 public:
  bool CanPlay() override { return false; }
  bool IsSoundPlaying() override { return false; }
  void StopSound() override {}
  void PlayFile(const CString&, HWND) override { ++played; }
  int played = 0;
};

std::set<CCountdownMsgBox*> OpenBoxes() {
  std::set<CCountdownMsgBox*> boxes;
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* box = dynamic_cast<CCountdownMsgBox*>(w); box && box->IsShown() && !box->IsBeingDeleted())
      boxes.insert(box);
  return boxes;
}

enum class Expect { Dialog, Box, Disabled, Runs };
const char* Name(Expect e) {
  switch (e) {
    case Expect::Dialog: return "opens a dialog";
    case Expect::Box: return "says why in a box";
    case Expect::Disabled: return "is disabled";
    case Expect::Runs: return "starts its program";
  }
  return "?";
}

// How the row's button is reached: a push button of the page, a command
// of a toolbar the page reports as a button event of that id, or a button
// of the new-arrival page's file rows (row in tool).
enum class Where { Button, PageCommand, ArrivalBrowse, ArrivalTest, DataFolderBar };

struct Row {
  ESheetTab tab;
  const wchar_t* label;  // the button's label (toolbar buttons: what it is)
  int id;                // its id or command
  Where where;
  Expect expect;
  const wchar_t* says;  // the box's text, the dialog's title or the program run: a part of it
  int tool = 0;         // the file row of an arrival toolbar
  const char* shot = nullptr;
};

// What one press did.
struct Outcome {
  bool enabled = true;
  std::vector<CString> dialogs;  // titles of the modal dialogs it opened
  std::vector<CString> boxes;    // texts of the boxes it showed
  std::vector<CString> runs;     // the runner's calls it made
  std::vector<CString> helpNotices;
  std::string Describe() const {
    std::string s = enabled ? "enabled" : "disabled";
    for (const CString& d : dialogs) s += "; dialog [" + std::string(ToUtf8(d).GetString()) + "]";
    for (const CString& b : boxes) s += "; box [" + std::string(ToUtf8(b).GetString()) + "]";
    for (const CString& r : runs) s += "; run [" + std::string(ToUtf8(r).GetString()) + "]";
    return s;
  }
};

class SettingsButtonsWindowTest : public testing::Test {
 protected:
  SettingsButtonsWindowTest() : store(dir.wfile("keystore")) {
    env = MakeTestAppEnvironment(dir, store);
    CShellPorts ports;
    ports.boxes = &boxes;
    app = std::make_unique<CQuillonApp>(ports, env);
  }
  ~SettingsButtonsWindowTest() override { app->ExitInstance(); }

  // Ends every modal dialog that is up (after pressing its ヘルプ, when it
  // has one), keeping their titles. A timer's, so that it runs inside the
  // dialog's own loop whenever that starts. The file and folder pickers
  // are the toolkit's own and not among wx's top-level windows: the open
  // dialogs are the window routines' list.
  void CloseModalDialogs(Outcome& out) {
    for (wxDialog* dlg : GetOpenDialogs()) {
      if (!dlg->IsModal()) continue;
      out.dialogs.push_back(FromWx(dlg->GetTitle()));
      const size_t before = boxes.notices.size();
      for (wxWindow* child : dlg->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(child); b && b->IsShown() && FromWx(b->GetLabel()) == L"ヘルプ")
          ClickButton(b);
      out.helpNotices.insert(out.helpNotices.end(), boxes.notices.begin() + static_cast<long>(before),
                             boxes.notices.end());
      dlg->EndModal(wxID_CANCEL);
    }
  }

  Outcome Press(CExPropertySheet* sheet, const Row& r) {
    CExPropertyPage* page = sheet->GetPage(static_cast<int>(r.tab));
    sheet->SetActivePageIndex(static_cast<int>(r.tab));
    EXPECT_TRUE(WaitUntilShown(page));
    Outcome out;
    const std::set<CCountdownMsgBox*> before = OpenBoxes();
    const size_t runsBefore = runner.calls.size();
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [this, &out](wxTimerEvent&) { CloseModalDialogs(out); });
    closer.Start(100);
    switch (r.where) {
      case Where::Button: {
        wxWindow* b = page->FindWindow(r.id);
        EXPECT_NE(b, nullptr) << ToUtf8(CString(r.label)).GetString();
        if (!b) break;
        out.enabled = b->IsEnabled();
        if (out.enabled) ClickButton(b);
        break;
      }
      case Where::PageCommand: {
        wxCommandEvent e(wxEVT_BUTTON, r.id);
        e.SetEventObject(page);
        page->ProcessWindowEvent(e);
        break;
      }
      case Where::ArrivalBrowse:
      case Where::ArrivalTest: {
        auto* arrival = dynamic_cast<CPropPageNewArrival*>(page);
        CExToolBarCtrl* bar = r.where == Where::ArrivalBrowse ? arrival->GetBrowseToolBar(r.tool)
                                                              : arrival->GetTestToolBar(r.tool);
        EXPECT_NE(bar, nullptr);
        if (!bar) break;
        out.enabled = bar->HasCommand(r.id) && bar->IsButtonEnabled(r.id);
        if (out.enabled) {
          EXPECT_EQ(bar->Click(bar->CommandToIndex(r.id)), static_cast<UINT>(r.id));
        }
        break;
      }
      case Where::DataFolderBar: {
        CExToolBarCtrl& bar = dynamic_cast<CPropPageData*>(page)->GetFolderBar();
        out.enabled = bar.IsButtonEnabled(r.id);
        if (out.enabled) bar.Click(bar.CommandToIndex(r.id));
        break;
      }
    }
    // Until the press has done what the row expects of it (a box of the
    // page's may come on a queued call).
    const auto newBoxes = [&before] {
      std::vector<CCountdownMsgBox*> opened;
      for (CCountdownMsgBox* box : OpenBoxes())
        if (!before.count(box)) opened.push_back(box);
      return opened;
    };
    RunWxLoopUntil([&] {
      switch (r.expect) {
        case Expect::Dialog: return !out.dialogs.empty();
        case Expect::Box: return !newBoxes().empty();
        case Expect::Runs: return runner.calls.size() > runsBefore;
        case Expect::Disabled: return true;
      }
      return true;
    });
    closer.Stop();
    const std::vector<CCountdownMsgBox*> opened = newBoxes();
    for (CCountdownMsgBox* box : opened) {
      out.boxes.push_back(box->GetContent().text);
      if (r.shot) {
        EXPECT_TRUE(WaitUntilShown(box));
        EXPECT_FALSE(SaveWindowScreenshot(box, r.shot).empty());
      }
      box->PressButton(kBoxButtonOk);
    }
    // The pressed boxes have gone before the next row opens its own.
    EXPECT_TRUE(RunWxLoopUntil([&] { return newBoxes().empty(); }));
    out.runs.assign(runner.calls.begin() + static_cast<long>(runsBefore), runner.calls.end());
    return out;
  }

  TempDir dir;
  CKeyStore store;
  CTestMessageLoop loop;
  ShowingBoxesPort boxes;
  CAppEnvironment env;
  std::unique_ptr<CQuillonApp> app;
  // What the pages work on; they outlive the sheet.
  FakeRunner runner;
  CActionSettings action;
  NoPlayer sound;
  CSystemDataFolderFileSystem fs;
};

bool AnyHas(const std::vector<CString>& texts, const wchar_t* part) {
  return std::any_of(texts.begin(), texts.end(), [&](const CString& t) { return t.Find(part) >= 0; });
}

TEST_F(SettingsButtonsWindowTest, EveryButtonOfEveryPageActsIsDisabledOrSaysWhy) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  ASSERT_TRUE(app->InitInstance({}));
  loop.RunUntilIdle();
  ASSERT_TRUE(app->WaitForSaveThread(30000));
  CMainWnd& wnd = *app->GetMainWnd();
  // No help page here: every help button must say so.
  TempDir noHelp;
  wnd.SetHelpFolder(noHelp.wpath());
  CAppSettingsPageContext context(*app, wnd);

  // The new-arrival page on files that exist, with every action on: each
  // row shows all its buttons.
  action = wnd.Settings().action;
  action.m_bBalloon = action.m_bMessage = action.m_bSound = action.m_bMailer = action.m_bApp = TRUE;
  action.m_strSoundFile = L"/usr/share/sounds/test.oga";
  action.m_strMailerFile = L"/usr/bin/mailer";
  action.m_strAppFile = L"/usr/bin/app";
  CNewArrivalPageDeps arrivalDeps{action, sound, runner, nullptr, nullptr, {}, [](const CString&) { return true; }};
  // The notification windows' dialogs, as the program links them: here
  // stand-ins of the same titles.
  auto standIn = [](wxWindow* page, const CString& title) {
    wxDialog dlg(page, wxID_ANY, wxString(title.GetString()));
    dlg.ShowModal();
  };
  arrivalDeps.dialogs.messageSettings = [standIn](wxWindow* page, wxWindow*) {
    standIn(page, L"グラフィックスメッセージの設定");
  };
  arrivalDeps.dialogs.soundSettings = [standIn](wxWindow* page, const CString& caption, const CString&) {
    standIn(page, caption);
  };
  arrivalDeps.dialogs.execSettings = [standIn](wxWindow* page, int, const CString& caption) {
    standIn(page, caption);
    return -1;
  };
  arrivalDeps.dialogs.balloonSettings = [standIn](wxWindow* page, wxWindow*) { standIn(page, L"バルーンの設定"); };

  auto* sheet = new CExPropertySheet(L"Quillon - 設定", nullptr, 0);
  sheet->AddExPage(MakeAccessPage(context), 0);
  sheet->AddExPage(MakeDialupPage(context), 0);
  sheet->AddExPage(MakeLanPage(context), 0);
  sheet->AddExPage(MakeMailPage(context), 0);
  sheet->AddExPage(new CPropPageNewArrival(arrivalDeps), 0);
  sheet->AddExPage(MakeViewPage(context), 0);
  sheet->AddExPage(MakeOptionPage(context), 0);
  sheet->AddExPage(new CPropPageData(context, &fs, &runner), 0);
  wxWeakRef<wxDialog> alive(sheet);
  ASSERT_TRUE(sheet->CreateModeless());
  ASSERT_TRUE(WaitUntilShown(sheet));

  using Is = Expect;
  using By = Where;
  using Tab = ESheetTab;
  // The schedule button is the access page's schedule panel's: on a fresh
  // profile the page shows another mode, and the button is disabled.
  const Row rows[] = {
      {Tab::Access, L"設定", kIdcAccessScheduleSet, By::Button, Is::Disabled, L""},
      {Tab::Dialup, L"新規", kIdcDialupNew, By::Button, Is::Disabled, L""},
      {Tab::Dialup, L"削除", kIdcDialupDelete, By::Button, Is::Disabled, L""},
      {Tab::Dialup, L"設定", kIdcDialupEdit, By::Button, Is::Disabled, L""},
      {Tab::Lan, L"新規", kIdcLanNew, By::Button, Is::Dialog, L"フィルタの設定"},
      {Tab::Lan, L"削除", kIdcLanDelete, By::Button, Is::Disabled, L""},
      {Tab::Lan, L"設定", kIdcLanEdit, By::Button, Is::Disabled, L""},
      {Tab::Lan, L"複製", kIdcLanCopy, By::Button, Is::Disabled, L""},
      {Tab::Lan, L"上へ", kIdcLanUp, By::Button, Is::Disabled, L""},
      {Tab::Lan, L"下へ", kIdcLanDown, By::Button, Is::Disabled, L""},
      {Tab::Mail, L"新規", 4, By::Button, Is::Dialog, L""},
      {Tab::Mail, L"削除", 5, By::Button, Is::Disabled, L""},
      {Tab::Mail, L"設定", 6, By::Button, Is::Disabled, L""},
      {Tab::Mail, L"複製", 7, By::Button, Is::Disabled, L""},
      {Tab::Mail, L"上へ", 1115, By::Button, Is::Disabled, L""},
      {Tab::Mail, L"下へ", 1116, By::Button, Is::Disabled, L""},
      {Tab::Mail, L"迷惑メールリスト編集", 1216, By::PageCommand, Is::Box, L"「迷惑メールリスト」はまだ使えません", 0,
       "settings_not_available_spam_list"},
      {Tab::Mail, L"除外URL", 8, By::Button, Is::Dialog, L""},
      {Tab::NewArrival, L"バルーン表示の設定", kIdcArrivalBalloonSetting, By::Button, Is::Dialog, L"バルーンの設定"},
      {Tab::NewArrival, L"グラフィックスメッセージ表示の設定", kIdcArrivalMessageSetting, By::Button, Is::Dialog,
       L"グラフィックスメッセージの設定"},
      {Tab::NewArrival, L"サウンドの選択", 102, By::ArrivalBrowse, Is::Dialog, L"", kArrivalRowSound},
      {Tab::NewArrival, L"サウンドの再生テスト", 103, By::ArrivalTest, Is::Box, L"「サウンドの再生テスト」はまだ使えません",
       kArrivalRowSound},
      {Tab::NewArrival, L"サウンドの設定", 545, By::ArrivalTest, Is::Dialog, L"サウンドの設定", kArrivalRowSound},
      {Tab::NewArrival, L"メールソフトの選択", 104, By::ArrivalBrowse, Is::Dialog, L"", kArrivalRowMailer},
      {Tab::NewArrival, L"メールソフトの起動テスト", 105, By::ArrivalTest, Is::Runs, L"start [/usr/bin/mailer]",
       kArrivalRowMailer},
      {Tab::NewArrival, L"メールソフトの設定", 543, By::ArrivalTest, Is::Dialog, L"メールソフトの設定", kArrivalRowMailer},
      {Tab::NewArrival, L"アプリケーションの選択", 106, By::ArrivalBrowse, Is::Dialog, L"", kArrivalRowApp},
      {Tab::NewArrival, L"アプリケーションの起動テスト", 107, By::ArrivalTest, Is::Runs, L"start [/usr/bin/app]",
       kArrivalRowApp},
      {Tab::NewArrival, L"アプリケーションの設定", 544, By::ArrivalTest, Is::Dialog, L"アプリケーションの設定",
       kArrivalRowApp},
      {Tab::View, L"タイトル", kCmdViewColorFirst, By::Button, Is::Dialog, L""},
      {Tab::View, L"アカウント", kCmdViewColorFirst + 1, By::Button, Is::Dialog, L""},
      {Tab::View, L"タイトル(削除)", kCmdViewColorFirst + 2, By::Button, Is::Dialog, L""},
      {Tab::View, L"アカウント(削除)", kCmdViewColorFirst + 3, By::Button, Is::Dialog, L""},
      {Tab::Data, L"ログの表示 (メールアクセス)", kIdcDataShowMailLog, By::Button, Is::Box,
       L"メールアクセスのログはまだありません", 0, "settings_data_log_not_written_yet"},
      {Tab::Data, L"ログの表示 (迷惑メール削除)", kIdcDataShowSpamLog, By::Button, Is::Box,
       L"迷惑メール削除のログはまだありません"},
      {Tab::Data, L"ログファイル保存場所を開く", kCmdDataOpenFolder, By::PageCommand, Is::Runs, L"open ["},
      {Tab::Data, L"データ保存用フォルダの選択", kCmdDataChooseFolder, By::DataFolderBar, Is::Dialog, L""},
      {Tab::Data, L"デフォルト値に戻す", kCmdDataDefaultFolder, By::DataFolderBar, Is::Disabled, L""},
      {Tab::Data, L"デフォルト値に戻すをキャンセルする", kCmdDataRememberedFolder, By::DataFolderBar, Is::Disabled, L""},
  };

  // Every push button a page shows is a row of the table.
  for (int tab = 0; tab < sheet->GetPageCount(); ++tab) {
    sheet->SetActivePageIndex(tab);
    EXPECT_TRUE(WaitUntilShown(sheet->GetPage(tab)));
    std::vector<wxWindow*> todo;
    for (wxWindow* c : sheet->GetPage(tab)->GetChildren()) todo.push_back(c);
    while (!todo.empty()) {
      wxWindow* w = todo.back();
      todo.pop_back();
      for (wxWindow* c : w->GetChildren()) todo.push_back(c);
      auto* b = dynamic_cast<wxButton*>(w);
      // A button without a label and with an id of the toolkit's own is a
      // part of a composite control (a combo box's arrow), not the page's.
      if (!b || !b->IsShown() || (b->GetLabel().empty() && b->GetId() < 0)) continue;
      const bool listed = std::any_of(std::begin(rows), std::end(rows), [&](const Row& r) {
        return static_cast<int>(r.tab) == tab && r.id == b->GetId();
      });
      EXPECT_TRUE(listed) << "tab " << tab << ": the button " << b->GetLabel().utf8_string() << " (" << b->GetId()
                          << ") is in no row";
    }
  }

  for (const Row& r : rows) {
    const Outcome out = Press(sheet, r);
    const std::string what = std::string(ToUtf8(CString(r.label)).GetString()) + " " + Name(r.expect) + ": " +
                             out.Describe();
    switch (r.expect) {
      case Expect::Disabled:
        EXPECT_FALSE(out.enabled) << what;
        break;
      case Expect::Dialog:
        EXPECT_TRUE(out.enabled) << what;
        EXPECT_EQ(out.dialogs.size(), 1u) << what;
        if (!out.dialogs.empty()) {
          EXPECT_GE(out.dialogs[0].Find(r.says), 0) << what;
        }
        EXPECT_TRUE(out.boxes.size() == out.helpNotices.size()) << what;
        break;
      case Expect::Box:
        EXPECT_TRUE(out.enabled) << what;
        EXPECT_TRUE(out.dialogs.empty()) << what;
        EXPECT_EQ(out.boxes.size(), 1u) << what;
        if (!out.boxes.empty()) {
          EXPECT_GE(out.boxes[0].Find(r.says), 0) << what;
        }
        EXPECT_TRUE(out.runs.empty()) << what;
        break;
      case Expect::Runs:
        EXPECT_TRUE(out.enabled) << what;
        EXPECT_TRUE(AnyHas(out.runs, r.says)) << what;
        EXPECT_TRUE(out.boxes.empty()) << what;
        break;
    }
    // A dialog's ヘルプ says that its page is missing, in a box.
    for (const CString& notice : out.helpNotices) EXPECT_EQ(notice.Find(L"ヘルプのページが見つかりません．"), 0) << what;
  }
  EXPECT_EQ(sound.played, 0);

  // The sheet's ヘルプ on every page: the page's own help, said missing in
  // a box through the boxes port.
  for (int tab = 0; tab < sheet->GetPageCount(); ++tab) {
    sheet->SetActivePageIndex(tab);
    EXPECT_TRUE(WaitUntilShown(sheet->GetPage(tab)));
    const CString page = sheet->GetActiveHelpPage();
    EXPECT_FALSE(page.IsEmpty()) << tab;
    const std::set<CCountdownMsgBox*> before = OpenBoxes();
    boxes.notices.clear();
    ClickButton(sheet->FindWindow(wxID_HELP));
    EXPECT_EQ(boxes.notices.size(), 1u) << tab;
    if (!boxes.notices.empty()) {
      EXPECT_EQ(boxes.notices[0], L"ヘルプのページが見つかりません．\r\n\r\n" + noHelp.wpath() + page);
    }
    for (CCountdownMsgBox* box : OpenBoxes()) {
      if (before.count(box)) continue;
      if (tab == static_cast<int>(ESheetTab::Data)) {
        EXPECT_TRUE(WaitUntilShown(box));
        EXPECT_FALSE(SaveWindowScreenshot(box, "settings_help_page_missing").empty());
      }
      box->PressButton(kBoxButtonOk);
    }
  }
  // Every page's help is a page of the table.
  for (int tab = 0; tab < sheet->GetPageCount(); ++tab) {
    const CString page = sheet->GetPage(tab)->GetHelpPage();
    const auto pages = HelpPages();
    EXPECT_TRUE(std::any_of(pages.begin(), pages.end(), [&](const CHelpPage& p) { return page == p.file; })) << tab;
  }

  sheet->Close();
  EXPECT_TRUE(RunWxLoopUntil([&] { return !alive; }));
}

}  // namespace
