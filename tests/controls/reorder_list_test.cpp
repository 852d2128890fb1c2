// The reorderable check list: moving the selected rows moves the owner's
// array alike and keeps each row's marks; a check toggles only on a press
// and release on the same row's mark.
#include "controls/reorder_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CEntry : CObject {
  explicit CEntry(int n) : id(n) {}
  int id;
};

// Four rows "a".."d" with array elements 0..3, every other one checked.
struct Fixture {
  CReorderList list;
  std::vector<std::unique_ptr<CEntry>> entries;
  CObArray array;
  Fixture() {
    list.SetIconCount(1);
    const wchar_t* names[] = {L"a", L"b", L"c", L"d"};
    for (int i = 0; i < 4; ++i) {
      list.InsertItem(i, names[i], 0);
      list.SetCheck(i, i % 2 == 0);
      entries.push_back(std::make_unique<CEntry>(i));
      array.Add(entries.back().get());
    }
  }
  void Select(std::initializer_list<int> rows) {
    for (int r : rows) list.SetItemSelected(r, TRUE);
  }
  std::string Rows() const {
    std::string s;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      s += CStringA(list.GetCellText(i, 0)).GetString();
      s += std::to_string(static_cast<const CEntry*>(array.GetAt(i))->id);
      s += list.GetCheck(i) ? "+" : "-";
      s += list.IsItemSelected(i) ? "*" : "";
      s += " ";
    }
    return s;
  }
};

TEST(ReorderList, MovesCarryTheOwnersArrayAndStopAtTheEnds) {
  const struct {
    std::initializer_list<int> selected;
    int direction;
    BOOL moved;
    const char* after;
  } rows[] = {
      {{1, 3}, -1, TRUE, "b1-* a0+ d3-* c2+ "},
      {{0, 2}, -1, FALSE, "a0+* b1- c2+* d3- "},  // the top row is at the end: nothing moves
      {{3}, +1, FALSE, "a0+ b1- c2+ d3-* "},
      {{0, 1}, +1, TRUE, "c2+ a0+* b1-* d3- "},
      {{2}, +1, TRUE, "a0+ b1- d3- c2+* "},
      {{}, -1, FALSE, "a0+ b1- c2+ d3- "},
  };
  for (const auto& r : rows) {
    Fixture f;
    f.Select(r.selected);
    EXPECT_EQ(f.list.MoveSelectedItems(r.direction, &f.array), r.moved) << r.after;
    EXPECT_EQ(f.Rows(), r.after);
  }
}

TEST(ReorderList, AMovedRowKeepsItsOverlayDataAndColumns) {
  Fixture f;
  f.list.InsertColumn(2);
  f.list.SetItemTextEx(2, 2, L"third");
  f.list.SetItemOverlayIndex(2, 3, TRUE);
  f.list.SetItemData(2, 77);
  f.list.SelectOnly(2);
  int last = -1;
  EXPECT_TRUE(f.list.MoveSelectedItems(-1, nullptr, &last));
  EXPECT_EQ(last, 1);
  EXPECT_EQ(f.list.GetCellText(1, 2), CString(L"third"));
  EXPECT_EQ(f.list.GetItemOverlay(1), 3);
  EXPECT_EQ(f.list.GetItemData(1), 77u);
  EXPECT_TRUE(f.list.IsItemFocused(1));
  EXPECT_EQ(f.list.GetFocusedItem(), 1);
  EXPECT_EQ(f.list.GetItemOverlay(2), 0);
  // Clearing another overlay number leaves this one.
  f.list.SetItemOverlayIndex(1, 2, FALSE);
  EXPECT_EQ(f.list.GetItemOverlay(1), 3);
  f.list.SetItemOverlayIndex(1, 3, FALSE);
  EXPECT_EQ(f.list.GetItemOverlay(1), 0);

  // An array shorter than the list moves the rows and leaves it alone.
  CObArray shorter;
  shorter.Add(f.entries[0].get());
  EXPECT_TRUE(f.list.MoveSelectedItems(+1, &shorter));
  EXPECT_EQ(shorter.GetAt(0), f.entries[0].get());
}

TEST(ReorderList, ACheckTogglesOnlyOnOneRowsMark) {
  const struct {
    bool toggleOnClick;
    int down;
    bool downOnMark;
    int up;
    bool upOnMark;
    bool toggles;
  } rows[] = {
      {true, 1, true, 1, true, true},
      {true, 1, true, 2, true, false},  // released on another row's mark
      {true, 1, false, 1, true, false}, // pressed on the text
      {true, 1, true, 1, false, false}, // released on the text
      {false, 1, true, 1, true, false}, // the LAN page's list does not toggle
      {true, -1, true, 1, true, false},
  };
  for (const auto& r : rows) {
    Fixture f;
    f.list.SetToggleOnClick(r.toggleOnClick);
    f.list.OnButtonDown(r.down, r.downOnMark);
    EXPECT_EQ(f.list.OnButtonUp(r.up, r.upOnMark), r.toggles);
    EXPECT_EQ(f.list.GetCheck(1), r.toggles ? TRUE : FALSE);
  }
  // A second release without a press toggles nothing more.
  Fixture f;
  f.list.SetToggleOnClick(true);
  f.list.OnButtonDown(0, true);
  EXPECT_TRUE(f.list.OnButtonUp(0, true));
  EXPECT_FALSE(f.list.OnButtonUp(0, true));
}

TEST(ReorderList, RowColours) {
  EXPECT_EQ(CReorderList::RowColours(true, true).background, 0xFFE8CCu);
  EXPECT_EQ(CReorderList::RowColours(false, true).background, 0xFFFFFFu);
  EXPECT_TRUE(CReorderList::RowColours(true, false).grayText);
  EXPECT_FALSE(CReorderList::RowColours(true, true).grayText);
}

}  // namespace
