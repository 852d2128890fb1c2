// The entry property dialog on the screen, over a fake entry list: a new
// entry gets an address and two patterns, the test pane (collapsed at
// first) opens, tests the patterns against typed texts and gives its
// verdict, the data text editor shows the whole entry, and OK hands the
// entry to the list. Esc with a change asks first. Screenshots: the pane
// closed and open, the data text editor.
#include "spameditor/spam_prop_dlg_window.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/ex_list_ctrl_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/icon_menu_wx.h"
#include "controls/owner_draw_edit_window.h"
#include "controls/text_edit_dlg_window.h"
#include "controls/window_box.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/pattern_clipboard.h"
#include "spameditor/pattern_list_model.h"
#include "tests/spameditor/fake_prop_owner.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/wx_test.h"

namespace {

// The entry list as the dialog sees it: a new entry is stored in it.
class StoringPropOwner : public FakePropOwner {
 public:
  void ApplyPropDlgEntry() override {
    auto* entry = new CSpamMail;
    model->ApplyToEntry(*entry, CTime(2026, 12, 17, 21, 0, 0));
    list.AddEntry(entry, false);
    ++applied;
  }

  CSpamPropModel* model = nullptr;
};

// Matches at once, on the test's own thread.
class InlineRunner : public IPatternTestRunner {
 public:
  void Run(std::shared_ptr<const CPatternTestJob> job, std::function<void(CPatternTestOutcome)> done) override {
    done(RunPatternTestJob(*job));
  }
};

struct PropFixture {
  wxFrame* frame = nullptr;
  CSpamPropDlg* dlg = nullptr;
  StoringPropOwner owner;
  InlineRunner runner;
  uint64_t clock = 1000;
  int closedWith = 0;
  std::vector<CString> boxes;  // the texts of the boxes the dialog asked
  int boxAnswer = wxID_CANCEL;
  std::function<void(wxDialog&)> driveEditor;

  void Open() {
    frame = new wxFrame(nullptr, wxID_ANY, L"迷惑メールリスト", wxDefaultPosition, wxSize(900, 700));
    frame->Show();
    // On the screen before the dialog: a window manager stacks a window
    // it maps later above the dialog shown meanwhile.
    ASSERT_TRUE(WaitUntilShown(frame));
    CSpamPropDlgEnv env;
    env.runner = &runner;
    env.nowMs = [this] { return clock; };
    env.settings.m_nColumnWidth[1] = -1;
    env.settings.m_nPatternEditMode = 1;
    env.closed = [this](int result) { closedWith = result; };
    env.dialogHook = [this](wxDialog& box, const std::function<int()>& run) -> int {
      if (!dynamic_cast<CTextEditDlg*>(&box)) {
        // The dialog's own box: its text, answered in its terms.
        for (wxWindow* child : box.GetChildren())
          if (auto* text = dynamic_cast<wxStaticText*>(child)) boxes.push_back(FromWx(text->GetLabel()));
        return boxAnswer == wxID_OK ? IDOK : IDCANCEL;
      }
      if (driveEditor) return DriveModal(box, run, [this, &box] { driveEditor(box); });
      return wxID_CANCEL;
    };
    dlg = new CSpamPropDlg(frame, owner, std::move(env));
    owner.model = &dlg->Model();
    dlg->Model().BeginEdit(true, kSpamTypeBlack);
    ASSERT_TRUE(dlg->Create());
    dlg->ShowOverParent();
    ASSERT_TRUE(WaitUntilShown(dlg));
  }
  ~PropFixture() {
    if (closedWith == 0 && dlg) dlg->EndDialog(wxID_CANCEL);
    RunWxLoopUntil([] { return false; }, 50);
    if (frame) frame->Destroy();
  }
  void Type(wxTextCtrl* edit, const wchar_t* text) {
    edit->SetFocus();
    edit->SetValue(text);
  }
  // The pane's next pass, 200 ms on.
  void Pass() {
    clock += kTestPassPeriodMs;
    dlg->GetTestPane()->Tick();
  }
};

int ChoiceIndex(int column, int value) { return GetPatternChoiceIndex(column, value); }

TEST(SpamPropDlgWindow, ANewEntryWithTwoPatternsIsTestedAndStoredOnOk) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  RecordingAppServices app;
  PropFixture f;
  f.Open();
  CSpamPropDlg& dlg = *f.dlg;
  EXPECT_EQ(dlg.GetTitle(), wxString(L"無題 のプロパティ"));
  EXPECT_FALSE(f.frame->IsEnabled());  // modal to the spam window only
  EXPECT_TRUE(dlg.GetAddressEdit()->GetValue().empty());
  EXPECT_FALSE(dlg.GetApplyButton()->IsEnabled());
  CPatternTestChildDlg& pane = *dlg.GetTestPane();
  EXPECT_FALSE(pane.IsTestMode());
  EXPECT_FALSE(pane.GetEdit(kTestRowAddress)->IsShownOnScreen());

  f.Type(dlg.GetAddressEdit(), L"  Spam@Example.JP\u3000 ");
  EXPECT_TRUE(dlg.GetApplyButton()->IsEnabled());
  auto* uses = CXrcForm::Find<wxCheckBox>(&dlg, "IDC_PROP_USE_PATTERNS");
  ASSERT_NE(uses, nullptr);
  uses->SetValue(true);
  wxCommandEvent check(wxEVT_CHECKBOX, uses->GetId());
  check.SetEventObject(uses);
  uses->GetEventHandler()->ProcessEvent(check);

  // Two new rows: a body pattern, then a subject pattern.
  CExListCtrl& list = *dlg.GetList();
  dlg.OnCommand(kCmdPatternNew);
  ASSERT_EQ(list.GetItemCount(), 1);
  ASSERT_EQ(list.GetModel().GetCurCol(), kExListPatternColumn);
  EXPECT_TRUE(list.IsRowGrey(0));  // no text yet
  list.SetCellText(-1, -1, L"*未承諾広告*", true);
  EXPECT_FALSE(list.IsRowGrey(0));
  dlg.OnCommand(kCmdPatternNew);
  ASSERT_EQ(list.GetItemCount(), 2);
  list.SetCellText(-1, -1, L"*当選*", true);
  list.BeginEdit(1, 1);
  list.SetCellText(-1, -1, GetPatternChoiceName(0, ChoiceIndex(0, kSpamTargetSubject)), true);
  list.EndEdit();
  CPatternListModel& rows = dlg.Model().GetPatternList();
  ASSERT_EQ(rows.GetRowCount(), 2);
  EXPECT_EQ(rows.GetPattern(0).m_nTarget, kSpamTargetBody);
  EXPECT_EQ(rows.GetPattern(1).m_nTarget, kSpamTargetSubject);
  EXPECT_TRUE(dlg.GetPatternBar()->IsButtonEnabled(kCmdPatternUndo));
  const std::string closedShot = SaveWindowScreenshot(&dlg, "spam_prop_dlg_test_closed");
  EXPECT_FALSE(closedShot.empty());

  // The test pane opens: the dialog grows by its rows.
  const int closedHeight = dlg.GetSize().y;
  pane.GetModeBar()->Click(0);
  ASSERT_TRUE(pane.IsTestMode());
  EXPECT_GT(dlg.GetSize().y, closedHeight + 100);
  f.Type(pane.GetEdit(kTestRowAddress), L"spam@example.jp");
  f.Type(pane.GetEdit(kSpamTargetBody + 1), L"本日限り\r\n未承諾広告のお知らせ");
  f.Type(pane.GetEdit(kSpamTargetSubject + 1), L"ご当選おめでとうございます");
  f.Pass();
  EXPECT_TRUE(pane.IsVerdictShown());
  EXPECT_EQ(pane.GetVerdictText(), wxString(L"マッチしました！"));
  EXPECT_NE(list.GetItemOverlay(0), 0);
  EXPECT_NE(list.GetItemOverlay(1), 0);
  // A subject that does not match: the verdict with it, the row's flag off.
  f.Type(pane.GetEdit(kSpamTargetSubject + 1), L"お知らせ");
  f.Pass();
  EXPECT_EQ(pane.GetVerdictText(), wxString(L"マッチしてません"));
  EXPECT_NE(list.GetItemOverlay(0), 0);
  EXPECT_EQ(list.GetItemOverlay(1), 0);
  const std::string openShot = SaveWindowScreenshot(&dlg, "spam_prop_dlg_test_open");
  EXPECT_FALSE(openShot.empty());
  // And closed again: back to the height it had.
  pane.GetModeBar()->Click(0);
  EXPECT_FALSE(pane.IsTestMode());
  EXPECT_EQ(dlg.GetSize().y, closedHeight);

  // The data text editor shows the entry line and both patterns; OK keeps
  // them.
  CString editorText;
  f.driveEditor = [&](wxDialog& box) {
    auto* editor = dynamic_cast<CTextEditDlg*>(&box);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WaitUntilShown(editor));
    EXPECT_EQ(editor->GetEditMode(), 1);
    editor->GetText(editorText, false);
    EXPECT_FALSE(SaveWindowScreenshot(editor, "spam_prop_dlg_data_text").empty());
    editor->OnOk();
  };
  dlg.OnCommand(kCmdPatternDataEdit);
  EXPECT_NE(editorText.Find(L"未承諾広告"), -1);
  EXPECT_NE(editorText.Find(L"当選"), -1);
  EXPECT_EQ(rows.GetRowCount(), 2);

  dlg.OnOK();
  ASSERT_TRUE(RunWxLoopUntil([&] { return f.closedWith != 0; }));
  EXPECT_EQ(f.closedWith, wxID_OK);
  f.dlg = nullptr;
  EXPECT_TRUE(f.frame->IsEnabled());
  EXPECT_TRUE(f.owner.warnings.empty());
  ASSERT_EQ(f.owner.applied, 1);
  ASSERT_EQ(f.owner.list.GetSize(), 1);
  const CSpamMail& stored = *f.owner.list.GetAt(0);
  EXPECT_EQ(stored.GetAddress(), CString(L"spam@example.jp"));
  EXPECT_EQ(stored.m_nType, kSpamTypeBlack);
  EXPECT_TRUE(stored.m_bUsePatterns);
  ASSERT_EQ(stored.GetPatternCount(), 2);
  EXPECT_EQ(stored.GetPatterns()->GetAt(0)->GetText(), CString(L"*未承諾広告*"));
  EXPECT_EQ(stored.GetPatterns()->GetAt(1)->m_nTarget, kSpamTargetSubject);
  EXPECT_FALSE(stored.IsUpdateTimeEmpty());  // a new black entry: now
}

// Real clicks of the X server (xdotool): the pointer's button at a point
// of the screen, pressed the times given.
bool ClickAt(const wxPoint& at, int button, int times) {
  const std::string line = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                           " click --repeat " + std::to_string(times) + " --delay 40 " + std::to_string(button);
  return std::system(line.c_str()) == 0;
}

// A double click on the disabled list turns pattern matching on and makes
// a new row; a right click on a row brings the list's menu, its items
// enabled by the rows selected, and its 新規挿入 makes a row.
TEST(SpamPropDlgWindow, TheListsMenuAndADoubleClickOnTheDisabledList) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  if (std::system("xdotool version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  RecordingAppServices app;
  PropFixture f;
  f.Open();
  CSpamPropDlg& dlg = *f.dlg;
  CExListCtrl& list = *dlg.GetList();
  auto* uses = CXrcForm::Find<wxCheckBox>(&dlg, "IDC_PROP_USE_PATTERNS");
  ASSERT_NE(uses, nullptr);
  ASSERT_FALSE(list.IsEnabled());
  WaitUntilPainted(&dlg);
  const wxRect listRect = list.GetScreenRect();
  ASSERT_TRUE(ClickAt(listRect.GetPosition() + wxPoint(listRect.width / 2, listRect.height / 2), 1, 2));
  ASSERT_TRUE(RunWxLoopUntil([&] { return list.GetItemCount() == 1; }, 5000));
  EXPECT_TRUE(uses->GetValue());
  EXPECT_TRUE(list.IsEnabled());
  EXPECT_EQ(list.GetModel().GetCurCol(), kExListPatternColumn);  // its text edited
  list.SetCellText(-1, -1, L"*未承諾広告*", true);
  dlg.OnCommand(kCmdPatternNew);
  list.SetCellText(-1, -1, L"*当選*", true);
  list.EndEdit();
  ASSERT_EQ(dlg.Model().GetPatternList().GetRowCount(), 2);

  // Right clicks on a row: that row alone selected, the menu up with its
  // items as the rule says, and an item chosen.
  std::vector<std::pair<UINT, bool>> shown;
  UINT choose = 0;
  std::string shot;
  const std::string before = SaveWindowScreenshot(&dlg, "spam_prop_pattern_rows");
  dlg.SetMenuShownHook([&](wxMenu& menu) {
    auto* poll = new wxTimer;
    poll->Bind(wxEVT_TIMER, [&, poll, m = &menu](wxTimerEvent&) {
      if (!IsMenuShown(*m)) return;
      poll->Stop();
      shown.clear();
      for (UINT command : {32834u, 32866u, 32830u, 32867u, 32868u, 32871u, 201u})
        shown.emplace_back(command, m->FindItem(WxMenuIdFor(command))->IsEnabled());
      if (shot.empty() && SaveScreen("spam_prop_pattern_menu", before)) shot = before;
      if (!ChooseMenuItem(*m, WxMenuIdFor(choose))) CloseMenu(*m);
      wxTheApp->CallAfter([poll] { delete poll; });
    });
    poll->Start(50);
  });
  auto rightClick = [&](int row) {
    const wxRect cell = list.GetCellRect(row, kExListPatternColumn);
    return ClickAt(list.GetGridWindow()->ClientToScreen(cell.GetPosition() + wxPoint(10, cell.height / 2)), 3, 1);
  };
  // 新規挿入 on the second row: a third row.
  choose = 32866;
  ASSERT_TRUE(rightClick(1));
  ASSERT_TRUE(RunWxLoopUntil([&] { return list.GetItemCount() == 3; }, 5000));
  const std::vector<std::pair<UINT, bool>> one = {{32834u, true}, {32866u, true}, {32830u, true}, {32867u, true},
                                                  {32868u, true}, {32871u, false}, {201u, true}};
  EXPECT_EQ(shown, one);
  EXPECT_FALSE(shot.empty());
  list.SetCellText(-1, -1, L"*至急*", true);
  list.EndEdit();
  // 削除 on the first row: the row the click selected goes, the menu's
  // focus notwithstanding.
  choose = 32830;
  ASSERT_TRUE(rightClick(0));
  ASSERT_TRUE(RunWxLoopUntil([&] { return list.GetItemCount() == 2; }, 5000));
  EXPECT_EQ(dlg.Model().GetPatternList().GetPattern(0).GetText(), CString(L"*当選*"));
  EXPECT_EQ(shown, one);
}

TEST(SpamPropDlgWindow, EscapeWithAChangeAsksAndClosesOnlyOnOk) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  RecordingAppServices app;
  PropFixture f;
  f.Open();
  CSpamPropDlg& dlg = *f.dlg;
  f.Type(dlg.GetAddressEdit(), L"a@example.jp");
  f.boxAnswer = wxID_CANCEL;
  dlg.OnCloseRequest();
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_NE(f.boxes[0].Find(L"編集内容を保存せずに閉じてよろしいですか"), -1);
  EXPECT_EQ(f.closedWith, 0);
  EXPECT_FALSE(dlg.QueryClose());  // the frame's close: it asks (posted)
  f.boxAnswer = wxID_OK;
  ASSERT_TRUE(RunWxLoopUntil([&] { return f.closedWith != 0; }));
  EXPECT_EQ(f.closedWith, wxID_CANCEL);
  f.dlg = nullptr;
  EXPECT_EQ(f.owner.applied, 0);
  EXPECT_TRUE(f.frame->IsEnabled());
}

}  // namespace
