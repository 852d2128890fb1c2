// The reorderable check list on the screen: a click on a row's mark
// toggles it, a press and release on different rows' marks does not, and
// a move carries the owner's array.
#include "controls/reorder_list_window.h"

#include <wx/frame.h>

#include <memory>
#include <vector>

#include "tests/support/wx_test.h"

namespace {

struct CEntry : CObject {};

// The middle of row's check mark.
wxPoint MarkOf(CReorderListCtrl* list, int row) {
  const wxRect r = list->GetItemRect(static_cast<size_t>(row));
  return wxPoint(2 + 8, r.y + r.height / 2);
}

// A left button press or release at a point of the list, as the toolkit
// delivers it (not through the display's one pointer, which the other
// window tests of a parallel run share).
void Button(CReorderListCtrl* list, wxEventType type, const wxPoint& at) {
  wxMouseEvent e(type);
  e.SetPosition(at);
  e.SetEventObject(list);
  e.m_leftDown = type == wxEVT_LEFT_DOWN;
  list->GetEventHandler()->SafelyProcessEvent(e);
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

  Button(list, wxEVT_LEFT_DOWN, MarkOf(list, 0));
  Button(list, wxEVT_LEFT_UP, MarkOf(list, 0));
  EXPECT_FALSE(list->GetCheck(0));

  // Pressed on row 1's mark, released on row 2's: nothing changes.
  Button(list, wxEVT_LEFT_DOWN, MarkOf(list, 1));
  Button(list, wxEVT_LEFT_UP, MarkOf(list, 2));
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
