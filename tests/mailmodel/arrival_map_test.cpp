#include "mailmodel/arrival_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "mailmodel/mail_account.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

namespace {

TEST(ArrivalMap, RegisterIsInsertIfMissing) {
  CArrivalMailItemMap map;
  CMailInfo a, b;
  EXPECT_FALSE(map.Contains(&a));
  EXPECT_EQ(map.Register(&a), nullptr);  // an entry without an item
  EXPECT_TRUE(map.Contains(&a));
  EXPECT_EQ(map.Lookup(&a), nullptr);
  CArrivalMailTreeItem* item = map.CreateItem(&b, kArrivalKindDeleted);
  EXPECT_EQ(map.Register(&b), item);  // an existing entry keeps its item
  EXPECT_EQ(map.Lookup(&b), item);
  EXPECT_EQ(map.GetCount(), 2u);
  map.Remove(&a);
  EXPECT_FALSE(map.Contains(&a));
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0u);
  EXPECT_TRUE(map.GetItems().empty());
}

TEST(ArrivalMap, DeletingAnItemNeedsTheWindowOnlyForItsRow) {
  TestMailModelHost model;
  CArrivalMailItemMap map;
  TestArrivalTree tree;
  CMailInfo mail;
  CArrivalMailTreeItem* item = map.CreateItem(&mail, kArrivalKindReceived);
  EXPECT_FALSE(item->DeleteFromTree());  // no window
  model.tree = &tree;
  EXPECT_TRUE(map.IsWindowOpen());
  EXPECT_TRUE(item->DeleteFromTree());
  map.DeleteMailItem(item);
  EXPECT_EQ(tree.deletedRows.size(), 2u);
  EXPECT_FALSE(map.Contains(&mail));
  EXPECT_TRUE(map.GetItems().empty());
  tree.open = false;
  EXPECT_FALSE(map.IsWindowOpen());
}

// Items deleted out of their order leave the rest in the order they were
// made; an item the map does not hold (deleted already) changes nothing.
TEST(ArrivalMap, DeletingItemsInAnyOrderKeepsTheOthersInOrder) {
  CArrivalMailItemMap map;
  CMailInfo mails[5];
  CArrivalMailTreeItem* items[5];
  for (int i = 0; i < 5; ++i) items[i] = map.CreateItem(&mails[i], kArrivalKindReceived);
  map.DeleteMailItem(items[3]);
  map.DeleteMailItem(items[0]);
  std::vector<CArrivalMailTreeItem*> left;
  for (const auto& item : map.GetItems()) left.push_back(item.get());
  EXPECT_EQ(left, (std::vector<CArrivalMailTreeItem*>{items[1], items[2], items[4]}));
  EXPECT_FALSE(map.Contains(&mails[3]));
  EXPECT_EQ(map.Lookup(&mails[4]), items[4]);
  map.RemoveAll();
  EXPECT_TRUE(map.GetItems().empty());
}

TEST(ArrivalMap, SignedNumbers) {
  EXPECT_EQ(FormatSignedNumber(3), "+3");
  EXPECT_EQ(FormatSignedNumber(0), "0");
  EXPECT_EQ(FormatSignedNumber(-2), "-2");
}

// An account that goes away in the middle of an access frees the new
// records only its result list holds, and nothing twice.
TEST(ArrivalMap, AccountDestroyedWithAPendingResult) {
  RecordingAppServices app;
  TestMailModelHost model;
  auto account = std::make_unique<CMailAccount>();
  auto* shared = new CMailInfo;
  auto* fresh = new CMailInfo;
  account->GetMailInfoList(kMailListReceived)->AddTail(shared);
  account->m_MailInfoListTmp.AddTail(shared);
  account->m_MailInfoListTmp.AddTail(fresh);
  account.reset();  // ASan tells a leak or a double delete
}

}  // namespace
