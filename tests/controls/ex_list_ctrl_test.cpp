// The in-place editing list's rules, laid out as the spam entry dialog's
// pattern list: column 0 the icon, column 2 the pattern text, the others
// drop-down choices.
#include "controls/ex_list_ctrl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct COwnerRow : CObject {};

// Seven columns: 0 no editor, 2 text, 1 and 3-6 drop-downs.
CExListModel PatternList() {
  CExListModel list;
  list.SetColumnCount(7);
  list.SetColumnEdit(2);
  for (int c : {1, 3, 4, 5, 6}) list.SetColumnComboBox(c, {L"含む", L"含まない"});
  return list;
}

TEST(ExListModel, EditorNavigationWrapsAndNeverReachesColumnZero) {
  CExListModel list = PatternList();
  const struct {
    int current;
    int delta;
    int expected;
  } rows[] = {
      {6, +1, 1},   // Tab on the last column goes to 1
      {1, -1, 6},   // Shift+Tab on column 1 goes to the last
      {3, +1, 4},
      {3, -1, 2},
      {2, -1, 1},
      {0, -1, 6},   // from the icon column too, never to 0
      {-1, +1, -1}, // without a current column nothing moves
  };
  for (const auto& r : rows) {
    list.SetCurCell(0, r.current);
    EXPECT_EQ(list.MoveEditorColumn(r.delta), r.expected) << r.current << " " << r.delta;
  }
}

TEST(ExListModel, MoveItemZeroToThreeShiftsTheRowsAndTheArray) {
  CExListModel list = PatternList();
  CObArray owners;
  std::vector<COwnerRow> objects(5);
  for (int i = 0; i < 5; ++i) {
    const CString n = CString(L"p") + CString(static_cast<wchar_t>(L'0' + i));
    list.InsertRow(i, L"", i);
    list.SetCellText(i, 2, n);
    list.SetCellText(i, 6, n + L"x");
    list.SetItemData(i, 100 + i);
    list.SetItemOverlay(i, i == 0 ? 2 : 0, true);
    owners.Add(&objects[i]);
  }
  list.SelectOnly(0);

  list.MoveItem(0, 3, &owners);

  const wchar_t* const order[] = {L"p1", L"p2", L"p3", L"p0", L"p4"};
  const int from[] = {1, 2, 3, 0, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.GetCellText(i, 2), CString(order[i])) << i;
    EXPECT_EQ(list.GetCellText(i, 6), CString(order[i]) + L"x") << i;
    EXPECT_EQ(list.GetRow(i).image, from[i]) << i;
    EXPECT_EQ(list.GetRow(i).data, static_cast<DWORD_PTR>(100 + from[i])) << i;
    EXPECT_EQ(owners[i], &objects[from[i]]) << i;
  }
  EXPECT_EQ(list.GetItemOverlay(3), 2);
  EXPECT_TRUE(list.IsItemSelected(3));
  EXPECT_EQ(list.GetFirstSelectedItem(), 3);

  // And back, with no array.
  list.MoveItem(3, 0, nullptr);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(list.GetCellText(i, 2), CString(L"p") + CString(static_cast<wchar_t>(L'0' + i))) << i;
  EXPECT_TRUE(list.IsItemSelected(0));
}

TEST(ExListModel, ANewRowOnlyWhenTheCurrentPatternIsNotEmpty) {
  CExListModel list = PatternList();
  // No row yet: one is added and edited in the clicked column.
  CExListModel::NewRowPlan plan = list.AddNewRow(4);
  EXPECT_TRUE(plan.append);
  EXPECT_EQ(plan.row, 0);
  EXPECT_EQ(list.GetRowCount(), 1);
  EXPECT_EQ(list.GetCurRow(), 0);
  EXPECT_EQ(list.GetCurCol(), 4);

  // Its pattern is still empty: no row, the current cell is edited again.
  list.SetCurCell(0, 2);
  plan = list.AddNewRow(5);
  EXPECT_FALSE(plan.append);
  EXPECT_EQ(plan.row, 0);
  EXPECT_EQ(plan.column, 2);
  EXPECT_EQ(list.GetRowCount(), 1);

  // Text in another column does not count; the pattern does.
  list.SetCellText(0, 3, L"含む");
  EXPECT_FALSE(list.AddNewRow(5).append);
  list.SetCellText(0, 2, L"*spam*");
  plan = list.AddNewRow(5);
  EXPECT_TRUE(plan.append);
  EXPECT_EQ(plan.row, 1);
  EXPECT_EQ(list.GetRowCount(), 2);
  EXPECT_EQ(list.GetCurCol(), 5);
}

TEST(ExListModel, DropDownMatchPrefersTheExactItem) {
  const struct {
    std::vector<CString> items;
    const wchar_t* text;
    int expected;
  } rows[] = {
      {{L"AB", L"A"}, L"A", 1},            // exact beats an earlier prefix
      {{L"A", L"AB"}, L"A", 0},            // the search from the second item found "AB"
      {{L"abc", L"ABC"}, L"ABC", 1},       // exact as written first
      {{L"x", L"abc"}, L"ABC", 1},         // then ignoring case
      {{L"件名", L"件名を含む", L"本文"}, L"件名を", 1},  // prefix
      {{L"Ab", L"x", L"Ac"}, L"a", 2},     // a prefix search starts at the second item
      {{L"Ab", L"x", L"y"}, L"a", 0},      // ... and wraps to the first
      {{L"A", L"B"}, L"C", -1},
      {{}, L"A", -1},
  };
  int i = 0;
  for (const auto& r : rows) EXPECT_EQ(FindDropDownItem(r.items, r.text), r.expected) << "row " << i++;
}

TEST(ExListModel, ShowingAnEditorAndTheCellTextItOpenedWith) {
  CExListModel list = PatternList();
  list.InsertRow(0, L"", 0);
  list.InsertRow(1, L"", 0);
  list.SetCellText(0, 2, L"old");
  list.SetCellText(0, 3, L"含まない");

  // No current row: no editor.
  list.SetCurCell(-1, 2);
  EXPECT_EQ(list.PlanShowEditor().kind, EListEditor::None);
  // The icon column has none either.
  list.SetCurCell(0, 0);
  EXPECT_EQ(list.PlanShowEditor().kind, EListEditor::None);

  list.RememberPrevRow();
  list.SetCurCell(0, 2);
  CExListModel::EditorPlan plan = list.PlanShowEditor();
  ASSERT_EQ(plan.kind, EListEditor::Text);
  EXPECT_FALSE(plan.endFirst);
  list.EditorShown(plan);
  // Typing reaches the cell at once; the original stays for Escape.
  EXPECT_TRUE(list.SetCellText(-1, -1, L"new"));
  EXPECT_EQ(list.GetCellText(0, 2), CString(L"new"));
  EXPECT_EQ(list.GetOriginalText(), CString(L"old"));

  // The drop-down of the next column: the text editor closes first, the
  // cell's item is selected.
  list.RememberPrevRow();
  list.SetCurCell(0, 3);
  plan = list.PlanShowEditor();
  EXPECT_EQ(plan.kind, EListEditor::DropDown);
  EXPECT_TRUE(plan.endFirst);
  EXPECT_EQ(plan.select, 1);
  list.EditorShown(plan);
  // The same column on another row closes it too.
  list.RememberPrevRow();
  list.SetCurCell(1, 3);
  EXPECT_TRUE(list.PlanShowEditor().endFirst);
  list.EditorClosed();
  EXPECT_FALSE(list.HasActiveEditor());
  // Cells that do not exist are left alone.
  EXPECT_FALSE(list.SetCellText(5, 2, L"x"));
  EXPECT_FALSE(list.SetCellText(0, 9, L"x"));
}

TEST(ExListModel, OnlyAQuickFirstPressOpensTheZoomEditor) {
  CExListModel list = PatternList();
  list.TextEditorShownAt(1000);
  EXPECT_TRUE(list.PressOnTextEditor(1200));
  EXPECT_FALSE(list.PressOnTextEditor(1201));  // the second press is an ordinary one
  list.TextEditorShownAt(5000);
  EXPECT_FALSE(list.PressOnTextEditor(5201));
}

TEST(ExListModel, CellTips) {
  CExListModel list = PatternList();
  list.AddHint(L"");
  list.AddHint(L"対象");
  list.AddHint(L"パターン");
  list.SetTipTextProvider([](int row, int column) { return row == 1 && column == 2 ? CString(L"owner") : CString(); });
  CString tip;
  EXPECT_TRUE(list.GetCellTip(1, 2, tip));
  EXPECT_EQ(tip, CString(L"owner"));
  EXPECT_TRUE(list.GetCellTip(0, 2, tip));  // the provider gives nothing: the hint
  EXPECT_EQ(tip, CString(L"パターン"));
  EXPECT_FALSE(list.GetCellTip(0, 0, tip));  // no hint, no tip
  EXPECT_FALSE(list.GetCellTip(0, 5, tip));  // beyond the hints
}

}  // namespace
