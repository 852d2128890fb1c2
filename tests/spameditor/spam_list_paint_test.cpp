// The spam list's cell painting decisions, its similar-host marking and
// its cell tooltips.
#include "spameditor/spam_list_paint.h"

#include <gtest/gtest.h>

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_tree.h"
#include "tests/spameditor/fake_tree_control.h"

namespace {

// The colours of an ordinary row. The text is blue so that it can be told from the black that a
// selected row gets.
constexpr CRgb kWindow{255, 255, 255};
constexpr CRgb kText{0, 0, 128};

// A row both matched and selected takes the mean of the two backgrounds, rounded down: red
// (255+204)/2 gives 229, green (255+232)/2 gives 243 and blue (180+255)/2 gives 217. Selection
// alone decides the text colour, and the secondary grey is the same in all four cases.
TEST(SpamListPaintTest, RowColours) {
  const struct {
    bool matched;
    bool selected;
    CRgb background;
    CRgb text;
  } cases[] = {
      {false, false, kWindow, kText},
      {true, false, {255, 255, 180}, kText},
      {false, true, {204, 232, 255}, {0, 0, 0}},
      {true, true, {229, 243, 217}, {0, 0, 0}},  // the blend of the two
  };
  for (const auto& c : cases) {
    const CSpamRowColours colours = ChooseSpamRowColours(c.matched, c.selected, kWindow, kText);
    EXPECT_EQ(colours.background, c.background) << c.matched << c.selected;
    EXPECT_EQ(colours.text, c.text) << c.matched << c.selected;
    EXPECT_EQ(colours.secondary, (CRgb{127, 127, 127}));
  }
}

// Writes each piece behind a tag for its colour, <1> for the first and <2> for the second, so one
// string comparison checks the split, the order and the colours.
CString Joined(const std::vector<CCellPiece>& pieces) {
  CString out;
  for (const CCellPiece& p : pieces) out += (p.first ? L"<1>" : L"<2>") + p.text;
  return out;
}

// Parses the received text into the entry's host, from which the IP cell and the similarity are
// worked out. An empty text serves tests that need no host.
std::unique_ptr<CSpamMail> WithHost(const wchar_t* address, const wchar_t* received) {
  auto entry = std::make_unique<CSpamMail>();
  entry->SetAddress(CString(address));
  entry->m_Host.Parse(received);
  return entry;
}

TEST(SpamListPaintTest, CellPieces) {
  // The blanks before and after the bracket stay in the second piece, so the pieces joined
  // together give the cell's text unchanged.
  EXPECT_EQ(Joined(SplitAddressCell(CString(L"a@example.jp  [buy] "))), CString(L"<1>a@example.jp<2>  [buy] "));
  EXPECT_EQ(Joined(SplitAddressCell(CString(L"a@example.jp"))), CString(L"<1>a@example.jp"));
  // The numbers are a start and a length: 5 skips "from " and 14 covers mx.example.com. A start of
  // -1 means no host was found, and the whole text takes the second colour.
  EXPECT_EQ(Joined(SplitHostCell(CString(L"from mx.example.com"), 5, 14)), CString(L"<2>from <1>mx.example.com"));
  EXPECT_EQ(Joined(SplitHostCell(CString(L"abc"), -1, 0)), CString(L"<2>abc"));

  const struct {
    const wchar_t* ip;
    const wchar_t* pieces;
  } cases[] = {
      {L"203.0.113.5", L"<1>203.0.113<2>.5"},  // class C: three network octets
      {L"8.8.8.8", L"<1>8<2>.8.8.8"},          // class A
      {L"10.1.2.3", L"<2>10.1.2.3"},           // private
      {L"192.168.0.1", L"<2>192.168.0.1"},
      {L"172.16.5.4", L"<2>172.16.5.4"},
      {L"127.0.0.1", L"<2>127.0.0.1"},
      {L"224.0.0.1", L"<2>224.0.0.1"},  // class D
      {L"240.0.0.1", L"<2>240.0.0.1"},  // class E
  };
  for (const auto& c : cases) {
    // The address reaches the cell through the parser, which finds it in the square brackets of
    // the received text.
    const CString received = CString(L"host.example.net (host.example.net [") + c.ip + L"]) by mx";
    auto entry = WithHost(L"a@example.jp", received);
    EXPECT_EQ(Joined(SplitIpCell(*entry)), CString(c.pieces)) << CStringA(CString(c.ip)).GetString();
  }
}

// With the switch on, a level above 0 brings its own colours, such as white and light grey text at
// level 4. With it off, even level 4 keeps the row's background, and the second piece takes the
// row's text colour. Level 0 with the switch on uses the row's secondary colour instead.
TEST(SpamListPaintTest, SimilarityColoursFollowTheSwitch) {
  const CSpamRowColours row{kWindow, kText, kSpamSecondaryText};
  EXPECT_EQ(SimilarityCellColours(1, true, row).background, (CRgb{255, 213, 226}));
  EXPECT_EQ(SimilarityCellColours(4, true, row).first, (CRgb{255, 255, 255}));
  EXPECT_EQ(SimilarityCellColours(4, true, row).second, (CRgb{200, 200, 200}));
  EXPECT_EQ(SimilarityCellColours(4, false, row).background, kWindow);
  EXPECT_EQ(SimilarityCellColours(4, false, row).second, kText);
  EXPECT_EQ(SimilarityCellColours(0, true, row).second, kSpamSecondaryText);
}

// The limit passes through SpamCleanUpLimitForPaint, which yields one that no time exceeds when
// the clean-up is off. An entry with no update time does not count as expired, although an unset
// CTime is earlier than any real limit.
TEST(SpamListPaintTest, TheTimeIsRedOnlyWhileTheCleanUpIsOn) {
  auto entry = WithHost(L"a@example.jp", L"");
  entry->m_tUpdate = CTime(2020, 1, 1, 0, 0, 0);
  const CTime limit(2024, 1, 1, 0, 0, 0);
  EXPECT_TRUE(IsSpamUpdateTimeExpired(*entry, SpamCleanUpLimitForPaint(true, limit)));
  EXPECT_FALSE(IsSpamUpdateTimeExpired(*entry, SpamCleanUpLimitForPaint(false, limit)));
  entry->m_tUpdate = CTime(2024, 6, 1, 0, 0, 0);
  EXPECT_FALSE(IsSpamUpdateTimeExpired(*entry, limit));
  entry->m_tUpdate = CTime();
  EXPECT_FALSE(IsSpamUpdateTimeExpired(*entry, limit));
}

// Keeps a list, a trash list and a tree over both. The special nodes must exist before a test
// builds the tree, and the lists are emptied while the tree is still there.
class SimilarityFixture : public ::testing::Test {
 protected:
  void SetUp() override { tree.InitSpecialNodes(); }
  void TearDown() override {
    list.RemoveAll(true);
    removed.RemoveAll(true);
  }
  // The unique_ptr gives up the entry here, as the list holds it from now on and TearDown removes
  // it.
  CSpamMail* Add(CSpamMailArray& to, const wchar_t* address, const wchar_t* received) {
    CSpamMail* entry = WithHost(address, received).release();
    to.AddEntry(entry, false);
    return entry;
  }
  // Finds a node only after BuildFromLists has put the entry into the tree.
  CMailAddressTreeNode* Node(const CSpamMail* entry) { return tree.Root().FindEntryNode(entry, nullptr); }

  CMailAddressTree tree;
  CSpamMailArray list;
  CSpamMailArray removed;
  CSpamSimilarity similarity;
};

// Against the reference, the same host and address give level 4; mx2 for mx1 and .9 for .5 give
// level 2; a foreign host gives 0. The count of 2 leaves out the reference itself, and the changed
// flag is set only where a level was given.
TEST_F(SimilarityFixture, AReferenceMarksSimilarHostsAndItselfWithTheMaximum) {
  CSpamMail* ref = Add(list, L"a@example.jp", L"mx1.spam.example (mx1.spam.example [203.0.113.5]) by x");
  CSpamMail* sameText = Add(list, L"b@example.jp", L"mx1.spam.example (mx1.spam.example [203.0.113.5]) by x");
  CSpamMail* shape = Add(list, L"c@example.jp", L"mx2.spam.example (mx2.spam.example [203.0.113.9]) by x");
  CSpamMail* other = Add(list, L"d@example.jp", L"mail.other.test (mail.other.test [198.51.100.1]) by x");
  CSpamMail* trashed = Add(removed, L"e@example.jp", L"mx1.spam.example (mx1.spam.example [203.0.113.5]) by x");
  tree.Root().BuildFromLists(list, removed);

  similarity.Compute(list, *Node(ref), &tree.Trash());
  EXPECT_EQ(similarity.GetReference(), ref);
  EXPECT_EQ(sameText->m_Host.m_nSimilarityLevel, 4);
  EXPECT_EQ(shape->m_Host.m_nSimilarityLevel, 2);
  EXPECT_EQ(other->m_Host.m_nSimilarityLevel, 0);
  EXPECT_EQ(ref->m_Host.m_nSimilarityLevel, 4);  // the strongest found
  EXPECT_EQ(similarity.GetHostCount(), 2);
  EXPECT_NE(shape->m_nEditorFlags & kSpamEditorHostLevelChanged, 0);
  EXPECT_EQ(other->m_nEditorFlags & kSpamEditorHostLevelChanged, 0);

  // Column 4 is the host column. Only the reference's tip adds the number of similar hosts; a
  // marked entry shows its level alone, and an unmarked one has no title.
  const CCellTip refTip = ComputeSpamCellTip(*ref, 4, similarity, CTime());
  EXPECT_EQ(refTip.title, CString(L"mx1.spam.example"));
  EXPECT_EQ(refTip.text, CString(L"類似度: 一致\r\n類似するホスト : 2 件"));
  EXPECT_EQ(ComputeSpamCellTip(*shape, 4, similarity, CTime()).text, CString(L"類似度: 中"));
  EXPECT_EQ(ComputeSpamCellTip(*other, 4, similarity, CTime()).title, CString());

  // Clearing resets the levels as well as the reference, so the next Compute starts from unmarked
  // hosts.
  similarity.Clear(list);
  EXPECT_EQ(similarity.GetReference(), nullptr);
  EXPECT_EQ(sameText->m_Host.m_nSimilarityLevel, 0);

  // An entry of the trash marks nothing.
  similarity.Compute(list, *Node(trashed), &tree.Trash());
  EXPECT_EQ(similarity.GetReference(), nullptr);
  EXPECT_EQ(sameText->m_Host.m_nSimilarityLevel, 0);

  // A host that matches no other leaves no reference.
  similarity.Compute(list, *Node(other), &tree.Trash());
  EXPECT_EQ(similarity.GetReference(), nullptr);
}

// Columns 1, 3 and 6 give tips for the address, the update time and the comment; column 2 has
// none. The expiry title needs both a time before the limit and m_bRemovedEntry, so the same old
// time has no title until that flag is set.
TEST(SpamListTipTest, TimeAndTextTips) {
  CSpamSimilarity none;
  CSpamMail entry;
  entry.SetAddress(L"a@example.jp");
  entry.m_strComment = L"note";
  const CTime limit(2024, 1, 1, 0, 0, 0);
  EXPECT_FALSE(ComputeSpamCellTip(entry, 3, none, limit).shown);  // no update time
  entry.m_tUpdate = CTime(2020, 1, 1, 0, 0, 0);
  EXPECT_EQ(ComputeSpamCellTip(entry, 3, none, limit).title, CString());
  entry.m_bRemovedEntry = TRUE;
  EXPECT_EQ(ComputeSpamCellTip(entry, 3, none, limit).title, CString(L"期限超過(一定期間ヒットしなかった)"));
  EXPECT_EQ(ComputeSpamCellTip(entry, 6, none, limit).text, CString(L"note"));
  EXPECT_FALSE(ComputeSpamCellTip(entry, 2, none, limit).shown);
  EXPECT_EQ(ComputeSpamCellTip(entry, 1, none, limit).text, CString(L"a@example.jp"));
  const wchar_t* const texts[] = {L"類似度: 低", L"類似度: 中", L"類似度: 高", L"類似度: 一致"};
  // Levels with a text start at 1, hence the shift by one into the array.
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(SimilarityText(level), CString(texts[level - 1]));
}

}  // namespace
