// The image combo box's entries: pictures and tips belong to their own
// entry, and the tip shown is the one of the row under the mouse.
#include "controls/ex_combo_box.h"

#include <gtest/gtest.h>

namespace {

TEST(ExComboBox, EntriesKeepTheirOwnPictureAndTip) {
  CExComboBoxLogic c;
  EXPECT_EQ(c.InsertItem(0, L"標準", 316, L"いつもの形"), 0);
  // No picture: the later entries' pictures do not move.
  EXPECT_EQ(c.InsertItem(1, L"絵なし", 0, L""), 1);
  EXPECT_EQ(c.InsertItemIconRes(-1, L"空白", 0, L"空白の絵"), 2);
  EXPECT_EQ(c.InsertItem(5, L"遠すぎる", 316, L""), -1);
  const struct {
    int index;
    const wchar_t* text;
    UINT icon;
    const wchar_t* tip;
  } rows[] = {{0, L"標準", 316, L"いつもの形"}, {1, L"絵なし", 0, L""}, {2, L"空白", kIconBlank, L"空白の絵"}};
  ASSERT_EQ(c.GetCount(), 3);
  for (const auto& r : rows) {
    const auto* e = c.GetEntry(r.index);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, CString(r.text));
    EXPECT_EQ(e->iconId, r.icon);
    EXPECT_EQ(c.TipAt(r.index), CString(r.tip));
  }
  EXPECT_EQ(c.GetEntry(3), nullptr);
  EXPECT_EQ(c.TipAt(-1), CString());

  // Changing the last entry's picture: delete it and insert anew.
  EXPECT_TRUE(c.DeleteItem(2));
  EXPECT_EQ(c.InsertItemIconRes(2, L"空白", 505, L"新しい絵"), 2);
  EXPECT_EQ(c.GetEntry(2)->iconId, 505u);
  EXPECT_EQ(c.TipAt(2), CString(L"新しい絵"));
  EXPECT_FALSE(c.DeleteItem(3));
}

TEST(ExComboBox, TheRowUnderTheMouseCountsTheScrolledRows) {
  CExComboBoxLogic c;
  for (int i = 0; i < 6; ++i) c.InsertItem(-1, L"e", 316, L"");
  const struct {
    int y, first, height, row;
  } rows[] = {{0, 0, 20, 0}, {19, 0, 20, 0}, {20, 0, 20, 1}, {5, 3, 20, 3}, {45, 3, 20, 5}, {65, 3, 20, -1},
              {-1, 0, 20, -1}, {10, 0, 0, -1}};
  for (const auto& r : rows) EXPECT_EQ(c.RowAt(r.y, r.first, r.height), r.row) << r.y << " " << r.first;
}

}  // namespace
