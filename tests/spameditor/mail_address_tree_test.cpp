// The spam list window's domain tree: filing, pruning, labels, the view
// nodes, and the domain descriptions its tooltips show.
#include "spameditor/mail_address_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/domain_names.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/spameditor/fake_tree_control.h"

namespace {

// Runs the domain tree against a fake control and a fake row sink, so the tests read the labels,
// images and rows the tree pushed out as well as its nodes. Entries go into the spam or removed
// list, BuildFromLists files them, and a test then finds nodes by domain or entry and inserts,
// moves or removes them. The control and the row sink are attached before the special nodes are
// made. Entries handed straight to the tree are deleted by the test that made them, after their
// nodes are removed.
CSpamMail* NewEntry(const wchar_t* address, int type = kSpamTypeBlack) {
  auto* entry = new CSpamMail;
  entry->SetAddress(CString(address));
  entry->m_nType = type;
  return entry;
}

TEST(MailAddressTreeTest, DomainPartAndReversal) {
  const struct {
    const wchar_t* address;
    const wchar_t* domain;
    const wchar_t* reversed;
  } cases[] = {
      {L"user@mail.example.jp", L"mail.example.jp", L"jp.example.mail"},
      {L"%.example.jp", L"example.jp", L"jp.example"},
      {L"example.jp", L"jp", L"jp"},
      {L"%", L"%", L"%"},
      {L"nodomain", L"", L""},
      {L"a@b@c.jp", L"b@c.jp", L"jp.b@c"},
      {L"x@.a..b.", L".a..b.", L"b.a"},
      {L"x@...", L"...", L""},
  };
  for (const auto& c : cases) {
    const CString domain = GetDomainPart(CString(c.address));
    EXPECT_EQ(domain, CString(c.domain)) << CStringA(CString(c.address)).GetString();
    EXPECT_EQ(ReverseDomain(domain), CString(c.reversed)) << CStringA(CString(c.address)).GetString();
  }
}

class TreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.SetControl(&control);
    tree.SetRowSink(&rows);
    tree.InitSpecialNodes();
  }
  void TearDown() override {
    spamList.RemoveAll(true);
    removedList.RemoveAll(true);
  }
  CSpamMail* Add(const wchar_t* address, int type = kSpamTypeBlack) {
    CSpamMail* entry = NewEntry(address, type);
    spamList.AddEntry(entry, false);
    return entry;
  }
  void Build() { tree.Root().BuildFromLists(spamList, removedList); }
  // Gives null when the domain has no node, which is how the tests see that a branch was pruned.
  // Check the result before using it where the node may be absent.
  CMailAddressTreeNode* Domain(const wchar_t* domain) { return tree.Root().FindDomainNode(CString(domain), false); }
  // Reads the control's copy of the label, so a count that changed in the node but never reached
  // the control fails the test.
  CString Text(const CMailAddressTreeNode* node) { return control.At(node->m_hItem).text; }

  // Members are destroyed in reverse order: the control and the row sink come before the tree so
  // that they outlive the tree that was given their addresses.
  CFakeTreeControl control;
  CFakeRowSink rows;
  CMailAddressTree tree;
  CSpamMailArray spamList;
  CSpamMailArray removedList;
};

TEST_F(TreeFixture, FilesByDomainAndPrunesEmptyDomains) {
  Add(L"a@a.example.jp");
  CSpamMail* b = Add(L"b@b.example.jp");
  Build();

  CMailAddressTreeNode* jp = Domain(L"jp");
  ASSERT_NE(jp, nullptr);
  // A label shows only the domain's own part, and its count covers the whole branch: both entries
  // lie below jp and example, one each below a and b.
  EXPECT_EQ(Text(jp), CString(L"jp  (2)"));
  EXPECT_EQ(Text(Domain(L"example.jp")), CString(L"example  (2)"));
  EXPECT_EQ(Text(Domain(L"a.example.jp")), CString(L"a  (1)"));
  EXPECT_EQ(Text(Domain(L"b.example.jp")), CString(L"b  (1)"));
  EXPECT_EQ(Domain(L"b.example.jp")->m_strFullDomain, CString(L"b.example.jp"));
  EXPECT_EQ(control.At(jp->m_hItem).image, kMailTreeImageTopDomain);
  EXPECT_EQ(control.At(Domain(L"example.jp")->m_hItem).image, kMailTreeImageInnerDomain);
  EXPECT_EQ(control.At(Domain(L"a.example.jp")->m_hItem).image, kMailTreeImageLastLabel);
  EXPECT_EQ(Text(&tree.Root()), CString(L"すべてのドメイン  (2)"));

  CMailAddressTreeNode* bNode = tree.Root().FindEntryNode(b, nullptr);
  ASSERT_NE(bNode, nullptr);
  // The item is noted before the removal, because afterwards there is no node left to ask for it.
  const MailTreeItem bItem = Domain(L"b.example.jp")->m_hItem;
  EXPECT_TRUE(bNode->m_pParent->RemoveNode(bNode, nullptr, true, true));
  EXPECT_EQ(Domain(L"b.example.jp"), nullptr);
  EXPECT_FALSE(control.Exists(bItem));
  EXPECT_EQ(Text(Domain(L"example.jp")), CString(L"example  (1)"));
  EXPECT_EQ(Text(&tree.Root()), CString(L"すべてのドメイン  (1)"));

  CMailAddressTreeNode* aNode = Domain(L"a.example.jp")->GetEntries().front();
  const MailTreeItem jpItem = jp->m_hItem;
  // This was the last entry under jp, so the removal empties a, example and jp in turn and all of
  // them go. The jp pointer must not be used after this; the root stays, with a count of 0.
  EXPECT_TRUE(aNode->m_pParent->RemoveNode(aNode, nullptr, true, true));
  EXPECT_EQ(Domain(L"jp"), nullptr);
  EXPECT_FALSE(control.Exists(jpItem));
  EXPECT_EQ(tree.Root().m_nCount, 0);
  EXPECT_EQ(Text(&tree.Root()), CString(L"すべてのドメイン  (0)"));
}

TEST_F(TreeFixture, WildcardsBareDomainsAndCaseFileTogether) {
  CSpamMail* percent = Add(L"%");
  Add(L"example.jp");
  CSpamMail* upper = NewEntry(L"x@host.example.jp");
  // Set on the field directly, past SetAddress, so that the mixed case reaches the tree as it
  // stands.
  upper->m_strAddress = L"x@HOST.Example.JP";  // as an import may carry it
  spamList.AddEntry(upper, false);
  Build();

  CMailAddressTreeNode* any = Domain(L"%");
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(tree.Root().FindEntryNode(percent, nullptr)->m_pParent, any);
  EXPECT_EQ(GetTldDescription(any->m_strLabel), CString(L"Any"));
  EXPECT_EQ(Domain(L"jp")->GetEntries().size(), 1u);  // example.jp files under jp
  // One entry is filed at jp itself and one lies deeper, under host.example.jp. GetEntries above
  // counts only the first, the label both.
  EXPECT_EQ(Text(Domain(L"jp")), CString(L"jp  (2)"));
  CMailAddressTreeNode* host = Domain(L"host.example.jp");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetEntries().size(), 1u);
  EXPECT_EQ(Domain(L"JP"), host->m_pParent->m_pParent);
  EXPECT_TRUE(host->IsDomainOf(CString(L"y@Host.Example.jp")));
  // No node exists for deep.host.example.jp: the test compares the address with the domain's name,
  // not with what is filed. The root has no domain and so contains no address, even one whose
  // domain is in the tree.
  EXPECT_TRUE(Domain(L"example.jp")->ContainsAddress(CString(L"y@deep.host.example.jp")));
  EXPECT_FALSE(Domain(L"example.jp")->ContainsAddress(CString(L"y@example.com")));
  EXPECT_FALSE(tree.Root().ContainsAddress(CString(L"y@example.jp")));
}

// The tooltips over the items: the top-level domains and the second
// level under jp say what they are; deeper domains and the two top-level
// items say nothing.
TEST_F(TreeFixture, ItemTipsDescribeTheDomainsNextToTheRootAndUnderJp) {
  Add(L"a@mail.example.com");
  Add(L"b@shop.co.jp");
  Add(L"c@example.zz");
  Add(L"%");
  // A white entry is filed under its domain too; it alone gives example.jp a node here.
  Add(L"d@example.jp", kSpamTypeWhite);
  Build();
  // An unlisted name is treated by level: zz next to the root says Unknown, while example.jp under
  // jp says nothing. The lookups run as the table is built, so it has to come after Build.
  const struct {
    CMailAddressTreeNode* node;
    const wchar_t* tip;
  } cases[] = {
      {Domain(L"com"), L"商用"},
      {Domain(L"jp"), L"日本"},
      {Domain(L"co.jp"), L"企業"},
      {Domain(L"example.jp"), L""},  // not in the second-level table
      {Domain(L"shop.co.jp"), L""},
      {Domain(L"example.com"), L""},
      {Domain(L"zz"), L"Unknown"},
      {Domain(L"%"), L"Any"},
      {&tree.WhiteList(), L"ホワイトリスト"},
      {&tree.Pending(), L"保留パターン"},
      {&tree.Root(), L""},
      {&tree.Trash(), L""},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.node, nullptr) << CStringA(CString(c.tip)).GetString();
    EXPECT_EQ(MailTreeNodeTip(*c.node), CString(c.tip)) << CStringA(c.node->GetEnvName()).GetString();
  }
}

TEST_F(TreeFixture, TopLevelItemsStaySortedAboveTheViewNodes) {
  Add(L"a@x.net");
  Add(L"a@x.com");
  Build();
  // These arrive after the build, so each new domain has to find its own place: aa before com, jp
  // between com and net, zz after net but still above the view nodes.
  tree.Root().InsertEntry(NewEntry(L"b@y.jp"), 1, true, -1);
  tree.Root().InsertEntry(NewEntry(L"b@y.aa"), 1, true, -1);
  tree.Root().InsertEntry(NewEntry(L"b@y.zz"), 1, true, -1);
  const std::vector<CString> expected = {L"aa  (1)", L"com  (1)", L"jp  (1)", L"net  (1)", L"zz  (1)",
                                         L"ホワイトリスト  (0)", L"アクションリスト  (0)", L"保留パターン  (0)"};
  EXPECT_EQ(control.ChildTexts(tree.Root().m_hItem), expected);
  // The entries made here are owned by the tree only.
  for (const wchar_t* d : {L"y.jp", L"y.aa", L"y.zz"}) {
    CMailAddressTreeNode* node = Domain(d)->GetEntries().front();
    CSpamMail* entry = node->m_pEntry;
    // The node goes before its entry is deleted, so the tree is never left pointing at a freed
    // entry.
    node->m_pParent->RemoveNode(node, nullptr, true, true);
    delete entry;
  }
}

TEST_F(TreeFixture, ViewNodesShowTheirCountAndFadedIconWhenEmpty) {
  CSpamMail* white = Add(L"friend@example.jp", kSpamTypeWhite);
  Add(L"act@example.jp", kSpamTypeAction);
  Build();
  EXPECT_EQ(Text(&tree.WhiteList()), CString(L"ホワイトリスト  (1)"));
  EXPECT_EQ(control.At(tree.WhiteList().m_hItem).image, kMailTreeImageWhite);
  EXPECT_EQ(Text(&tree.Pending()), CString(L"保留パターン  (0)"));
  EXPECT_EQ(control.At(tree.Pending().m_hItem).image, kMailTreeImagePendingEmpty);

  CMailAddressTreeNode* node = tree.Root().FindEntryNode(white, nullptr);
  tree.SelectTreeNode(&tree.WhiteList());
  // The view's row is the very node filed under example.jp, not a second one made for the view.
  EXPECT_EQ(rows.rows, std::vector<CMailAddressTreeNode*>{node});
  // The view is the current selection, so dropping the reference has to take the row away as well
  // as update the count and the icon.
  tree.WhiteList().RemoveViewRef(node);
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(Text(&tree.WhiteList()), CString(L"ホワイトリスト  (0)"));
  EXPECT_EQ(control.At(tree.WhiteList().m_hItem).image, kMailTreeImageWhiteEmpty);

  tree.AddToPendingPatternNode(white);
  tree.AddToPendingPatternNode(white);  // once only
  EXPECT_EQ(tree.Pending().m_nCount, 1);
  EXPECT_EQ(control.At(tree.Pending().m_hItem).image, kMailTreeImagePending);
  tree.RemoveFromPendingPatternNode(white);
  EXPECT_EQ(tree.Pending().m_nCount, 0);
}

TEST_F(TreeFixture, MovingAnEntryFollowsTheCurrentNodesRows) {
  CSpamMail* a = Add(L"a@one.example.jp");
  CSpamMail* b = Add(L"b@two.example.jp");
  Build();
  // Selecting a domain lists the entries of its whole branch, here one from each of two
  // subdomains.
  tree.SelectTreeNode(Domain(L"example.jp"));
  ASSERT_EQ(rows.rows.size(), 2u);

  CMailAddressTreeNode* old = tree.Root().FindEntryNode(a, nullptr);
  CSpamMail* same = NewEntry(L"a@three.example.jp");
  // The replacement stays below the shown example.jp, so its row is kept in place; the later move
  // to example.com leaves that domain and loses the row.
  CMailAddressTreeNode* moved = tree.Root().MoveEntryNode(old, nullptr, same, 1, true);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Domain(L"one.example.jp"), nullptr);  // pruned with its only entry
  EXPECT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.FindNodeRow(moved), 0);  // the old row carries the new node

  CSpamMail* away = NewEntry(L"a@example.com");
  CMailAddressTreeNode* movedAway = tree.Root().MoveEntryNode(moved, nullptr, away, 1, true);
  ASSERT_NE(movedAway, nullptr);
  EXPECT_EQ(rows.rows.size(), 1u);  // the row left the shown domain
  EXPECT_EQ(Text(Domain(L"example.jp")), CString(L"example  (1)"));
  EXPECT_EQ(Text(Domain(L"com")), CString(L"com  (1)"));
  EXPECT_EQ(tree.Root().m_nCount, 2);

  // A replacement that is filed already under a node of its own is refused.
  EXPECT_EQ(tree.Root().MoveEntryNode(movedAway, nullptr, b, 1, true), nullptr);
  // The refused move changed nothing: b and the node at example.com are both still filed, and
  // movedAway stays valid for the removal below.
  EXPECT_EQ(tree.Root().m_nCount, 2);

  // The list owns a; the tree's replacements are ours to free.
  movedAway->m_pParent->RemoveNode(movedAway, nullptr, true, true);
  delete same;
  delete away;
}

TEST_F(TreeFixture, TrashEntriesGoDirectlyUnderTheTrash) {
  CSpamMail* removed = NewEntry(L"old@example.jp");
  removedList.AddEntry(removed, false);
  Add(L"new@example.jp");
  Build();
  EXPECT_EQ(Text(&tree.Trash()), CString(L"ゴミ箱  (1)"));
  EXPECT_TRUE(removed->m_bRemovedEntry);
  // The search from the root reaches into the trash, although the root's own count leaves trashed
  // entries out and shows 1 for the new entry alone.
  EXPECT_EQ(tree.Root().FindEntryNode(removed, nullptr)->m_pParent, &tree.Trash());
  EXPECT_EQ(Text(&tree.Root()), CString(L"すべてのドメイン  (1)"));
}

}  // namespace
