// The pattern list of the entry dialog: its operations, the undo history
// they record and its replay, the clipboard, the patterns offered by the
// add-to-spam dialog, and the enable states.
#include "spameditor/pattern_list_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/pattern_mail_sample.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

class RecordingListener : public IPatternListListener {
 public:
  void RequestRetest(int target) override { retests.push_back(target); }
  void OnHoldsChanged(bool anyHeld) override { holds.push_back(anyHeld); }
  std::vector<int> retests;
  std::vector<bool> holds;
};

class RecordingButtons : public IEditHistoryButtons {
 public:
  void EnableButton(UINT command, bool enable) override { (command == kCmdPatternUndo ? undo : redo) = enable; }
  bool undo = true;
  bool redo = true;
};

class PatternListTest : public ::testing::Test {
 public:
  PatternListTest() { history.AttachToolbar(&buttons, kCmdPatternUndo, kCmdPatternRedo); }

  // Patterns "a".."f" (or the texts given), body, contains.
  void Fill(std::vector<std::wstring> texts = {L"a", L"b", L"c", L"d", L"e", L"f"}) {
    patterns.DeleteAll();
    for (const std::wstring& t : texts) {
      auto* p = new CSpamPattern;
      p->m_nTarget = kSpamTargetBody;
      p->SetText(CString(t.c_str()));
      patterns.Add(p);
    }
    patterns.CountTargets();
    model = std::make_unique<CPatternListModel>(patterns, history, clipboard, listener);
  }

  std::wstring Texts() const {
    std::wstring out;
    for (int i = 0; i < model->GetRowCount(); ++i) {
      if (i) out += L",";
      out += model->GetPattern(i).GetText().str();
    }
    return out;
  }

  // Rows counted from 1, as a user counts them.
  void SelectRows(std::vector<int> rows) {
    model->DeselectAll();
    for (int r : rows) model->Select(r - 1, true);
  }

  RecordingAppServices app;
  TestMailModelHost host;
  CSpamPatternArray patterns;
  CEditHistory history;
  RecordingButtons buttons;
  CPatternClipboard clipboard;
  RecordingListener listener;
  std::unique_ptr<CPatternListModel> model;
};

// The history's edge cases, each from six rows "a".."f": what the steps
// leave, and what the buttons then say.
TEST_F(PatternListTest, HistoryStepsReplayAsOneUndoStepEach) {
  struct Case {
    const char* name;
    std::function<void(PatternListTest&)> steps;
    std::wstring expected;
    bool undo;
    bool redo;
  };
  auto edit = [](PatternListTest& t, int row, int column, const wchar_t* text) {
    t.model->EditCell(row - 1, column, text);
  };
  const Case cases[] = {
      {"delete rows 2, 5 and 6, undo", [](PatternListTest& t) {
         t.SelectRows({2, 5, 6});
         t.model->DeleteSelected();
         EXPECT_EQ(t.Texts(), L"a,c,d");
         t.model->Undo();
       }, L"a,b,c,d,e,f", false, true},
      {"move 3-4 up, undo, redo", [](PatternListTest& t) {
         t.SelectRows({3, 4});
         t.model->MoveSelected(-1);
         EXPECT_EQ(t.Texts(), L"a,c,d,b,e,f");
         t.model->Undo();
         EXPECT_EQ(t.Texts(), L"a,b,c,d,e,f");
         t.model->Redo();
       }, L"a,c,d,b,e,f", true, false},
      {"move 3-4 down, undo", [](PatternListTest& t) {
         t.SelectRows({3, 4});
         t.model->MoveSelected(1);
         EXPECT_EQ(t.Texts(), L"a,b,e,c,d,f");
         t.model->Undo();
       }, L"a,b,c,d,e,f", false, true},
      {"edits of rows 2 and 4 are two steps", [edit](PatternListTest& t) {
         edit(t, 2, 1, L"B");
         edit(t, 4, 1, L"D");
         t.model->Undo();
         EXPECT_EQ(t.Texts(), L"a,B,c,d,e,f");
       }, L"a,B,c,d,e,f", true, true},
      {"row 2 twice then its target is one step", [edit](PatternListTest& t) {
         edit(t, 2, 1, L"x");
         edit(t, 2, 1, L"xy");
         edit(t, 2, 0, L"タイトル");
         t.model->Undo();
         EXPECT_EQ(t.model->GetPattern(1).m_nTarget, kSpamTargetBody);
       }, L"a,b,c,d,e,f", false, true},
      {"a new row with its typing is one step", [edit](PatternListTest& t) {
         const int row = t.model->NewRow();
         EXPECT_EQ(row, 6);
         edit(t, row + 1, 1, L"new");
         edit(t, row + 1, 0, L"ヘッダ");
         EXPECT_EQ(t.Texts(), L"a,b,c,d,e,f,new");
         t.model->Undo();
       }, L"a,b,c,d,e,f", false, true},
      {"paste 3 and undo", [](PatternListTest& t) {
         t.SelectRows({1, 2, 3});
         t.model->CopySelected();
         t.SelectRows({5});
         t.model->Paste();
         EXPECT_EQ(t.Texts(), L"a,b,c,d,a,b,c,e,f");
         t.model->Undo();
       }, L"a,b,c,d,e,f", false, true},
      {"a new group after two undos drops redo", [edit](PatternListTest& t) {
         edit(t, 1, 1, L"A");
         edit(t, 3, 1, L"C");
         t.model->Undo();
         t.model->Undo();
         t.SelectRows({6});
         t.model->DeleteSelected();
         EXPECT_FALSE(t.model->Redo());
       }, L"a,b,c,d,e", true, false},
      {"undo and redo with nothing recorded", [](PatternListTest& t) {
         EXPECT_FALSE(t.model->Undo());
         EXPECT_FALSE(t.model->Redo());
       }, L"a,b,c,d,e,f", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    history.Clear();
    Fill();
    c.steps(*this);
    EXPECT_EQ(Texts(), c.expected);
    EXPECT_EQ(buttons.undo, c.undo);
    EXPECT_EQ(buttons.redo, c.redo);
  }
}

// Rows that go without the user's doing (an empty row left, the check on
// OK, the data text editor) keep the history in step: a later undo never
// removes or replaces another pattern.
TEST_F(PatternListTest, UndoAfterEmptyRowsWentOrTextEditingTouchesOnlyItsOwnRows) {
  // A new row left empty cancels its own insert; the edit before it is
  // the next undo.
  Fill({L"a", L"b", L"c"});
  model->EditCell(2, 1, L"C");
  const int row = model->NewRow();
  EXPECT_TRUE(model->DeleteRowIfEmpty(row));
  EXPECT_FALSE(buttons.redo);
  EXPECT_TRUE(model->Undo());
  EXPECT_EQ(Texts(), L"a,b,c");

  // Empty rows removed by the check come back by undo, before the edits
  // behind them are undone at their own rows.
  history.Clear();
  Fill({L"a", L"", L"c", L"", L"e"});
  model->EditCell(4, 1, L"E");
  EXPECT_EQ(model->RemoveEmptyRows(), 2);
  EXPECT_EQ(Texts(), L"a,c,E");
  EXPECT_TRUE(model->Undo());
  EXPECT_EQ(Texts(), L"a,,c,,E");
  EXPECT_TRUE(model->Undo());
  EXPECT_EQ(Texts(), L"a,,c,,e");

  // The data text editor replaces every pattern: nothing before it can be
  // undone any more.
  history.Clear();
  Fill({L"a", L"b"});
  model->EditCell(0, 1, L"A");
  CSpamPatternArray replaced;
  auto* p = new CSpamPattern;
  p->SetText(L"x");
  replaced.Add(p);
  model->ReplaceAll(replaced);
  EXPECT_FALSE(model->Undo());
  EXPECT_EQ(Texts(), L"x");
  EXPECT_FALSE(buttons.undo);
}

TEST_F(PatternListTest, ClipboardCopiesCutsAndPastes) {
  // Copy 2 and paste twice: four copies.
  Fill({L"a", L"b", L"c"});
  SelectRows({1, 2});
  model->CopySelected();
  model->DeselectAll();
  model->Paste();
  model->DeselectAll();
  model->Paste();
  EXPECT_EQ(Texts(), L"a,b,c,a,b,a,b");
  EXPECT_FALSE(clipboard.IsEmpty());

  // Cut and paste moves them and empties the clipboard.
  Fill({L"a", L"b", L"c", L"d"});
  SelectRows({1, 2});
  model->CutSelected();
  EXPECT_TRUE(clipboard.IsCut());
  EXPECT_EQ(Texts(), L"c,d");
  SelectRows({2});
  model->Paste();
  EXPECT_EQ(Texts(), L"c,a,b,d");
  EXPECT_TRUE(clipboard.IsEmpty());
  EXPECT_FALSE(model->GetCommandStates().toolbarPaste);
  // One undo takes the paste back, the next the cut.
  model->Undo();
  EXPECT_EQ(Texts(), L"c,d");
  model->Undo();
  EXPECT_EQ(Texts(), L"a,b,c,d");
}

TEST_F(PatternListTest, PasteWithNothingSelectedAppends) {
  Fill({L"a", L"b"});
  SelectRows({1});
  model->CopySelected();
  model->DeselectAll();
  model->Paste();
  EXPECT_EQ(Texts(), L"a,b,a");
  EXPECT_TRUE(model->IsSelected(2));
}

TEST_F(PatternListTest, PatternOfferedTwiceGoesInOnce) {
  Fill({L"a"});
  CSpamSourceInfo source;
  source.m_strAddress = L"x@example.com";
  source.m_strSubject = L"win";
  source.m_strBodyTexts.Add(L"http://spam.example/");
  EXPECT_EQ(model->AddPatternsFromEntry(source), 2);
  EXPECT_EQ(model->AddPatternsFromEntry(source), 0);
  EXPECT_EQ(Texts(), L"a,win,http://spam.example/");
  // Until the list has the focus, the next ones follow the last added.
  CSpamSourceInfo more;
  more.m_strHost = L"relay.example";
  model->SelectOnly(0);
  model->AddPatternsFromEntry(more);  // the selection was taken by the last add
  EXPECT_EQ(Texts(), L"a,win,http://spam.example/,relay.example");
  model->NoteListFocused();
  model->SelectOnly(0);
  CSpamSourceInfo first;
  first.m_strSenderName = L"Spammer";
  model->AddPatternsFromEntry(first);
  EXPECT_EQ(Texts(), L"Spammer,a,win,http://spam.example/,relay.example");
  // All of one offer is one undo step.
  model->Undo();
  EXPECT_EQ(Texts(), L"a,win,http://spam.example/,relay.example");
}

TEST_F(PatternListTest, RowIconsFollowThePatternAndTheTest) {
  Fill({L"plain", L"", L"wild*"});
  model->EditCell(0, 2, L"一致");
  model->EditCell(2, 2, L"一致");
  patterns.GetAt(2)->SetOnHold(true);
  model->SetMatched(0, true);
  model->SetMatched(2, true);
  const int icons[] = {267, 310, 578};
  const int overlays[] = {265, 0, 0};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(PatternRowIconId(model->GetRow(row).state), icons[row]);
    EXPECT_EQ(PatternRowOverlayId(model->GetRow(row).state), overlays[row]);
  }
  EXPECT_TRUE(model->GetRow(1).state.grey);
  model->EditCell(0, 2, L"を含む");
  EXPECT_EQ(PatternRowIconId(model->GetRow(0).state), 269);
}

TEST_F(PatternListTest, EditingAHeldPatternReleasesIt) {
  Fill({L"a", L"b"});
  patterns.GetAt(0)->SetOnHold(true);
  EXPECT_EQ(model->GetRowTip(0, 0), kHeldPatternRowTip);
  EXPECT_EQ(model->GetRow(0).state.icon, CSpamPatternRowIcon::kHeld);
  model->EditCell(0, 2, L"一致");
  EXPECT_FALSE(model->GetPattern(0).IsOnHold());
  EXPECT_EQ(model->GetRowTip(0, 0), L"");
  ASSERT_FALSE(listener.holds.empty());
  EXPECT_FALSE(listener.holds.back());
  EXPECT_EQ(model->GetPattern(0).m_nMethod, kSpamMethodEquals);
}

TEST_F(PatternListTest, EditRetestsTheOldAndTheNewTarget) {
  Fill({L"a"});
  model->EditCell(0, 0, L"タイトル");
  EXPECT_EQ(listener.retests, (std::vector<int>{kSpamTargetBody, kSpamTargetSubject}));
  // The next new row takes the last edited row's target.
  const int row = model->NewRow();
  EXPECT_EQ(model->GetPattern(row).m_nTarget, kSpamTargetSubject);
  EXPECT_EQ(model->GetPattern(row).m_nMethod, kSpamMethodContains);
  // A new row while the current row is still empty reuses it.
  EXPECT_EQ(model->NewRow(), row);
  EXPECT_EQ(model->GetRowCount(), 2);
}

TEST_F(PatternListTest, CommandStatesFollowTheSelection) {
  Fill({L"a", L"b", L"c"});
  struct Case {
    std::vector<int> rows;
    bool edit, del, up, down, copyFromMail, menuNew;
  };
  const Case cases[] = {
      {{}, false, false, false, false, false, true},
      {{1}, true, true, false, true, true, true},
      {{2, 3}, false, true, true, false, false, false},
      {{2}, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SelectRows(c.rows);
    const CPatternCommandStates s = model->GetCommandStates();
    SCOPED_TRACE(c.rows.size());
    EXPECT_EQ(s.toolbarEdit, c.edit);
    EXPECT_EQ(s.toolbarDelete, c.del);
    EXPECT_EQ(s.toolbarUp, c.up);
    EXPECT_EQ(s.toolbarDown, c.down);
    EXPECT_EQ(s.toolbarCopyFromMail, c.copyFromMail);
    EXPECT_EQ(s.menuNew, c.menuNew);
  }
  // Moves that would leave the list do nothing.
  SelectRows({1, 2});
  model->MoveSelected(-1);
  EXPECT_EQ(Texts(), L"a,b,c");
  EXPECT_FALSE(history.CanUndo());
}

// The list's right-click menu by the selected rows and the clipboard:
// 編集 and メール一覧からコピー for one row, 新規挿入 for fewer than two,
// 削除, 切り取り and コピー for any, 貼り付け with something to paste.
TEST_F(PatternListTest, TheListMenusItemsFollowTheSelection) {
  Fill({L"a", L"b", L"c"});
  const std::unique_ptr<CIconMenu> menus = LoadContextMenus();
  CIconPopupMenu* menu = menus->GetSubMenu(L"PatternListMenu");
  ASSERT_NE(menu, nullptr);
  struct Case {
    std::vector<int> rows;
    bool copied;
    // 編集, 新規挿入, 削除, 切り取り, コピー, 貼り付け, メール一覧からコピー
    std::vector<bool> enabled;
  };
  const Case cases[] = {
      {{}, false, {false, true, false, false, false, false, false}},
      {{2}, false, {true, true, true, true, true, false, true}},
      {{1, 3}, false, {false, false, true, true, true, false, false}},
      {{1, 3}, true, {false, false, true, true, true, true, false}},
      {{}, true, {false, true, false, false, false, true, false}},
  };
  const UINT commands[] = {32834, 32866, 32830, 32867, 32868, 32871, 201};
  for (const Case& c : cases) {
    if (c.copied) {
      SelectRows({1});
      model->CopySelected();
    } else {
      clipboard.Clear();
    }
    SelectRows(c.rows);
    menu->ResetItems();
    EnablePatternListMenu(*menu, model->GetCommandStates());
    std::vector<bool> enabled;
    for (UINT command : commands) enabled.push_back(menu->FindItem(command)->m_bEnabled);
    EXPECT_EQ(enabled, c.enabled) << c.rows.size() << " rows, copied " << c.copied;
  }
  // Every item of the menu has its rule.
  int items = 0;
  for (const auto& item : menu->Items()) items += item->IsSeparator() ? 0 : 1;
  EXPECT_EQ(items, 7);
}

TEST_F(PatternListTest, CopyFromMailTakesTheRowTargetsTextEscaped) {
  Fill({L"a", L"b"});
  model->EditCell(1, 0, L"添付ファイル名");
  CPatternMailSample mail;
  mail.texts[kSpamTargetBody] = L"50% off\r\nnow*";
  mail.attachmentNames.Add(L"a.exe");
  mail.attachmentNames.Add(L"b.zip");
  SelectRows({1});
  CPatternMailCopy body = model->CopyFromMail(&mail);
  EXPECT_TRUE(body.zoom);
  EXPECT_EQ(body.text, L"50\\% off\\nnow\\*");
  SelectRows({2});
  CPatternMailCopy name = model->CopyFromMail(&mail);
  EXPECT_FALSE(name.zoom);
  EXPECT_EQ(name.text, L"a.exe");
  EXPECT_TRUE(model->CopyFromMail(nullptr).noMail);
}

}  // namespace
