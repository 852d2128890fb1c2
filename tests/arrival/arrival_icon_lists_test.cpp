// The arrived-mail list's icons: the larger mail icons from 168 dpi (175 %)
// up, every icon of the trees and the list's buttons with an image, and every base of a list carrying the same overlays as its partner
// of the other tab, so an overlay index means the same on both tabs.
#include "arrival/arrival_icon_lists.h"

#include <gtest/gtest.h>

#include "controls/icon_table.h"

namespace {

TEST(ArrivalIconLists, TheMailIconSizeByDpi) {
  struct Row {
    int dpi;
    int index;
  };
  const Row rows[] = {{96, 0}, {144, 0}, {167, 0}, {168, 1}, {192, 1}, {288, 1}};
  for (const Row& r : rows) EXPECT_EQ(SelectMailIconSizeIndex(r.dpi), r.index) << r.dpi;
}

TEST(ArrivalIconLists, BothTabsShareTheirOverlays) {
  const std::vector<CIconListBase>& mail = GetMailIconListPlan();
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(mail[0].overlayIds, mail[1].overlayIds);
  const std::vector<CIconListBase>& tree = GetTreeIconListPlan();
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[0].overlayIds, tree[1].overlayIds);  // the accounts
  EXPECT_EQ(tree[2].overlayIds, tree[3].overlayIds);  // the mails
}

// A row icon or mark without an image would be drawn blank.
TEST(ArrivalIconLists, EveryTreeIconAndButtonHasAnImage) {
  std::vector<int> ids = {146, 362, 171, 533, 621, 534, 535, 622, 618, 147, 149, 118, 157, 341, 156, 233, 524, 297, 296};
  for (const CIconListBase& b : GetTreeIconListPlan()) {
    ids.push_back(b.baseId);
    ids.insert(ids.end(), b.overlayIds.begin(), b.overlayIds.end());
  }
  for (int id : ids) EXPECT_FALSE(ResolveIconFile(static_cast<UINT>(id)).empty()) << "no image for icon " << id;
}

}  // namespace
