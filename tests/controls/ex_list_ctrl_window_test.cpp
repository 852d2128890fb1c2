// The in-place editing list on the screen, set up as a pattern list: a
// click on a pattern cell opens its editor over the cell, typing reaches
// the cell at once, and Escape brings back the text it opened with.
#include "controls/ex_list_ctrl_window.h"

#include <wx/frame.h>
#include <wx/uiaction.h>

#include "tests/support/wx_test.h"

namespace {

// A frame holding one list with seven columns and three filled rows, plus counters fed by the
// events the list sends to the frame. The test reads row and column state from the list, drives it
// with simulated mouse and key input, and runs the event loop until each effect shows before it
// checks the counters.
struct CPatternFrame {
  wxFrame* frame;
  CExListCtrl* list;
  int endEdits = 0;
  int itemChanges = 0;
  int rowChanges = 0;
  long lastRowChange = 0;

  CPatternFrame() {
    frame = new wxFrame(nullptr, wxID_ANY, L"パターン", wxDefaultPosition, wxSize(760, 240));
    list = new CExListCtrl(frame, wxID_ANY, wxDefaultPosition, frame->GetClientSize());
    for (const wchar_t* hint : {L"", L"対象", L"パターン", L"条件", L"大文字", L"全角", L"かな"})
      list->AddHintString(hint);
    list->AddIcon(233, 16, 16);
    list->AddIcon(242, 16, 16);
    list->AddOverlayIcon(272, 16, 16);
    list->Init(frame);
    list->SetColumnCount(7);
    list->SetColSize(0, 26);
    const wchar_t* titles[] = {L"対象", L"パターン", L"条件", L"大文字", L"全角", L"かな"};
    const int widths[] = {90, 260, 90, 80, 80, 80};
    // Column 0 has no title, so the arrays start at column 1: c = 2 takes titles[1], "パターン", and
    // width 260.
    for (int c = 1; c < 7; ++c) list->InsertColumn(c, titles[c - 1], widths[c - 1]);
    list->SetColumnEdit(2);
    list->SetColumnComboBox(1, {L"件名", L"差出人", L"本文"});
    for (int c : {3, 4, 5, 6}) list->SetColumnComboBox(c, {L"含む", L"含まない"});
    const wchar_t* patterns[] = {L"*未承諾広告*", L"*@example.com", L"当選*"};
    for (int r = 0; r < 3; ++r) {
      // The images alternate: rows 0, 1 and 2 get 0, 1 and 0.
      list->InsertItem(r, L"", r % 2);
      list->SetCellText(r, 1, r == 1 ? L"差出人" : L"件名", false);
      list->SetCellText(r, 2, patterns[r], false);
      for (int c = 3; c < 7; ++c) list->SetCellText(r, c, L"含む", false);
    }
    // The overlay is named by the number given to AddOverlayIcon, not by its position.
    list->SetItemOverlay(2, 272, true);
    frame->Bind(EVT_EXLIST_END_EDIT, [this](wxCommandEvent&) { ++endEdits; });
    frame->Bind(EVT_EXLIST_ITEM_CHANGED, [this](wxCommandEvent&) { ++itemChanges; });
    frame->Bind(EVT_EXLIST_ROW_CHANGED, [this](wxCommandEvent& e) {
      ++rowChanges;
      lastRowChange = e.GetInt();
    });
    frame->Show();
  }
  // The list is the frame's child and goes with it, so it needs no delete of its own.
  ~CPatternFrame() { frame->Destroy(); }

  // Only the height is halved; across, the point lies 30 pixels from the cell's left edge. The
  // rectangle is converted through the inner grid window, not the list.
  wxPoint CellCentreOnScreen(int row, int column) const {
    const wxRect rect = list->GetCellRect(row, column);
    return list->GetGridWindow()->ClientToScreen(wxPoint(rect.x + 30, rect.y + rect.height / 2));
  }
};

TEST(ExListCtrlWindow, AClickOnAPatternOpensItsEditorAndEscapeRestoresTheText) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CPatternFrame f;
  ASSERT_TRUE(WaitUntilShown(f.frame));
  CExListCtrlEdit* edit = f.list->GetColumnEdit(2);
  ASSERT_NE(edit, nullptr);

  wxUIActionSimulator sim;
  ASSERT_TRUE(ClickAt(sim, f.CellCentreOnScreen(1, 2)));
  ASSERT_TRUE(RunWxLoopUntil([&] { return f.list->GetActiveEditor() == edit && edit->IsShown(); }));
  EXPECT_EQ(edit->GetWindowText(), CString(L"*@example.com"));
  EXPECT_EQ(f.list->GetModel().GetCurRow(), 1);
  EXPECT_EQ(f.list->GetModel().GetCurCol(), 2);
  EXPECT_TRUE(f.list->IsItemSelected(1));
  EXPECT_EQ(f.rowChanges, 1);  // posted: it has arrived by now
  // The parameter carries the old row and the new one: -1, as no row was current, then 1.
  EXPECT_EQ(f.lastRowChange, static_cast<long>(MakeRowChangeParam(-1, 1)));
  // The editor lies over the cell.
  const wxRect cell = f.list->GetCellRect(1, 2);
  EXPECT_EQ(edit->GetPosition(), cell.GetPosition());

  // What is typed is in the cell at once.
  ASSERT_TRUE(RunWxLoopUntil([&] { return edit->HasFocus(); }));
  // "*@example.com" has 13 characters, so this puts the caret at its end with nothing selected,
  // and "zz" is appended.
  edit->SetSel(13, 13);
  sim.Text("zz");
  ASSERT_TRUE(RunWxLoopUntil([&] { return f.list->GetCellText(1, 2) == CString(L"*@example.comzz"); }))
      << edit->GetValue();
  EXPECT_GT(f.itemChanges, 0);
  EXPECT_FALSE(SaveWindowScreenshot(f.frame, "ex-list-pattern-editing").empty());

  sim.Char(WXK_ESCAPE);
  ASSERT_TRUE(RunWxLoopUntil([&] { return !edit->IsShown(); }));
  // The cell already held the text with "zz", so closing the editor alone would not pass here.
  EXPECT_EQ(f.list->GetCellText(1, 2), CString(L"*@example.com"));
  EXPECT_EQ(f.list->GetActiveEditor(), nullptr);
  EXPECT_EQ(f.endEdits, 1);
  EXPECT_TRUE(f.list->IsItemSelected(1));
  EXPECT_FALSE(SaveWindowScreenshot(f.frame, "ex-list-pattern-after-escape").empty());
}

}  // namespace
