// The reorderable check list on the screen: a click on a row's mark
// toggles it, a press and release on different rows' marks does not, and
// a move carries the owner's array.
#include "controls/reorder_list_window.h"

#include <wx/frame.h>
#include <wx/uiaction.h>

#include <memory>
#include <vector>

#include "tests/support/wx_test.h"

namespace {

struct CEntry : CObject {};

// The middle of row's check mark, on the screen.
wxPoint MarkOf(CReorderListCtrl* list, int row) {
  const wxRect r = list->GetItemRect(static_cast<size_t>(row));
  return list->ClientToScreen(wxPoint(2 + 8, r.y + r.height / 2));
}

void MoveTo(wxUIActionSimulator& sim, const wxPoint& at) {
  sim.MouseMove(at);
  RunWxLoopUntil([&] { return wxGetMousePosition() == at; }, 1000);
}

TEST(ReorderListWindow, MarksToggleOnOneRowAndMovesCarryTheArray) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  wxFrame frame(nullptr, wxID_ANY, L"list", wxPoint(60, 60), wxSize(260, 140));
  auto* list = new CReorderListCtrl(&frame, wxID_ANY, wxPoint(0, 0), wxSize(260, 140));
  list->Init(nullptr);
  list->AddIcon(141, 16, 16);
  list->AddOverlayIcon(233, 16, 16);
  list->SetCheckIcons(16, 16, TRUE, 128, 130);
  std::vector<std::unique_ptr<CEntry>> entries;
  CObArray array;
  const wchar_t* names[] = {L"自宅 (pop.example.jp)", L"会社 (mail.example.com)", L"予備のアカウント"};
  for (int i = 0; i < 3; ++i) {
    list->InsertItem(i, names[i], 0);
    list->SetCheck(i, i != 1);
    entries.push_back(std::make_unique<CEntry>());
    array.Add(entries.back().get());
  }
  list->SetItemOverlayIndex(2, 1, TRUE);
  frame.Show();
  ASSERT_TRUE(WaitUntilShown(&frame));

  wxUIActionSimulator sim;
  MoveTo(sim, MarkOf(list, 0));
  sim.MouseClick();
  ASSERT_TRUE(RunWxLoopUntil([&] { return !list->GetCheck(0); }));

  // Pressed on row 1's mark, released on row 2's: nothing changes.
  MoveTo(sim, MarkOf(list, 1));
  sim.MouseDown();
  MoveTo(sim, MarkOf(list, 2));
  sim.MouseUp();
  RunWxLoopUntil([&] { return false; }, 200);
  EXPECT_FALSE(list->GetCheck(1));
  EXPECT_TRUE(list->GetCheck(2));

  list->SelectOnly(2);
  EXPECT_TRUE(list->MoveSelectedItems(-1, &array));
  EXPECT_EQ(list->GetCellText(1, 0), CString(L"予備のアカウント"));
  EXPECT_EQ(array.GetAt(1), entries[2].get());
  EXPECT_TRUE(list->GetCheck(1));
  EXPECT_EQ(list->GetItemOverlay(1), 1);
  EXPECT_TRUE(list->IsItemSelected(1));
  EXPECT_FALSE(SaveWindowScreenshot(&frame, "reorder-list").empty());
}

}  // namespace
