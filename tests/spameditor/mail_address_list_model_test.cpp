// The rules of the spam list's entry list: column widths, row texts and
// icons, the filters and the "#" keyword syntax, the order of the rows,
// and the search.
#include "spameditor/mail_address_list_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/unicode_text.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_pattern.h"
#include "tests/spameditor/fake_tree_control.h"

namespace {

// Twips are 1/1440 inch, so at 96 dpi 1440 twips give 96 pixels. Fixed columns are converted first
// and the -1 columns then split the rest evenly, rounding down. In the second case 544 - 96 - 3 *
// 48 = 304, which gives two columns of 152. With six flexible columns 544 / 6 is cut to 90, and
// the 4 pixels left over go to no column.
TEST(SpamListLayoutTest, ColumnWidthsShareWhatIsLeft) {
  constexpr int kDpi = 96;
  const struct {
    const char* name;
    // -1 marks a flexible column; other values are fixed widths. The accepted range runs from 100
    // to the client width in twips, here 600 * 1440 / 96 = 9000. Both 99 and 9001 fall outside it
    // and are replaced by 400 twips, which is 26 pixels, while 100 is kept and gives 6.
    std::array<int, 6> twips;
    std::array<int, 6> pixels;
  } cases[] = {
      // 600 - 40 - 16 = 544 left for six flexible columns.
      {"all flexible", {-1, -1, -1, -1, -1, -1}, {90, 90, 90, 90, 90, 90}},
      {"two flexible", {-1, 1440, 720, 720, 720, -1}, {152, 96, 48, 48, 48, 152}},
      {"none flexible", {1440, 1440, 1440, 1440, 1440, 1440}, {96, 96, 96, 96, 96, 96}},
      // 99 twips, and one wider than the client area (9000), come back as 400.
      {"too narrow, too wide", {99, 100, 9001, -1, -1, -1}, {26, 6, 26, 162, 162, 162}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeSpamListColumnWidths(c.twips, 600, 40, 16, kDpi), c.pixels) << c.name;
  }
  // The flexible marker has to survive conversion in both directions. Plain arithmetic would turn
  // -1 twips into 0 pixels, and the column would lose its flexible state.
  EXPECT_EQ(TwipsToPixels(-1, 96), -1);
  EXPECT_EQ(PixelsToTwips(-1, 96), -1);
  EXPECT_EQ(PixelsToTwips(96, 96), 1440);
  EXPECT_EQ(TwipsToPixels(1440, 144), 144);
}

// The caller owns the entry. It is in no list and no tree, which is enough for the functions that
// look at a single entry.
std::unique_ptr<CSpamMail> Entry(const wchar_t* address, int type = kSpamTypeBlack) {
  auto entry = std::make_unique<CSpamMail>();
  entry->SetAddress(CString(address));
  entry->m_nType = type;
  return entry;
}

// The display text is the address, two spaces, then each pattern in brackets followed by a space,
// so an entry without patterns still ends in the two spaces. The summary alone is limited to 400
// UTF-16 units, the opening bracket included, and "..." is added after the cut.
TEST(SpamListRowTest, PatternSummaryIsCutAtWholeCharacters) {
  auto plain = Entry(L"a@example.jp");
  EXPECT_EQ(BuildDisplayText(*plain), CString(L"a@example.jp  "));

  auto two = Entry(L"%");
  two->AddPattern(kSpamTargetSubject, kSpamMethodContains, L"buy");
  two->AddPattern(kSpamTargetBody, kSpamMethodContains, L"now");
  EXPECT_EQ(BuildDisplayText(*two), CString(L"%  [buy] [now] "));

  // 398 characters before a character outside the basic plane, whose pair
  // would straddle the 400th: the cut leaves the pair out whole.
  auto longOne = Entry(L"%");
  // The bracket, 396 x and the two units of the pair make 399, so exactly one y still fits before
  // the cut at 400.
  CString text(L'x', 396);
  text += L"\xD83D\xDE00";  // U+1F600
  text += CString(L'y', 10);
  longOne->AddPattern(kSpamTargetSubject, kSpamMethodContains, text);
  const CString summary = BuildPatternSummary(*longOne);
  EXPECT_EQ(summary, L"[" + CString(L'x', 396) + L"\xD83D\xDE00" + L"y..." );
  auto longer = Entry(L"%");
  // Here the pair fills units 399 and 400. It fits whole and is kept, and only what follows it is
  // replaced by the dots.
  longer->AddPattern(kSpamTargetSubject, kSpamMethodContains, CString(L'x', 397) + L"\xD83D\xDE00");
  EXPECT_EQ(BuildPatternSummary(*longer), L"[" + CString(L'x', 397) + L"\xD83D\xDE00...");
  auto straddle = Entry(L"%");
  // Bracket and x take 399 units, so the pair would be units 400 and 401. Cutting at 400 would
  // leave half a surrogate pair, so the text stops at 399.
  straddle->AddPattern(kSpamTargetSubject, kSpamMethodContains, CString(L'x', 398) + L"\xD83D\xDE00zz");
  EXPECT_EQ(BuildPatternSummary(*straddle), L"[" + CString(L'x', 398) + L"...");
}

// The state number is 1 for a plain entry, 3 with patterns, 4 on hold and 5 when matched. Hold
// outranks a match: the held case passes matched as true and still gets 4. The overlay is 1 for
// both wildcard forms used here, "*@example.jp" and a bare "%".
TEST(SpamListRowTest, RowIcons) {
  struct Case {
    const char* name;
    int type;
    int param;
    const wchar_t* address;
    bool patterns;
    bool hold;
    bool trash;
    bool matched;
    CSpamRowIcons expected;
  };
  const Case cases[] = {
      {"black", kSpamTypeBlack, 1, L"a@example.jp", false, false, false, false, {1, 0, 0, false}},
      {"white 3", kSpamTypeWhite, 3, L"a@example.jp", false, false, false, false, {1, 3, 0, false}},
      {"action, wildcard", kSpamTypeAction, 1, L"*@example.jp", false, false, false, false, {1, 4, 1, false}},
      {"patterns", kSpamTypeBlack, 1, L"%", true, false, false, false, {3, 0, 1, false}},
      {"held", kSpamTypeBlack, 1, L"%", true, true, false, true, {4, 0, 1, false}},  // no matched variant
      {"matched", kSpamTypeBlack, 1, L"a@example.jp", false, false, false, true, {5, 0, 0, false}},
      {"trash", kSpamTypeBlack, 1, L"a@example.jp", false, false, true, false, {1, 0, 0, true}},
  };
  for (const Case& c : cases) {
    auto entry = Entry(c.address, c.type);
    entry->m_nParam = c.param;
    if (c.patterns) entry->AddPattern(kSpamTargetSubject, kSpamMethodContains, L"buy");
    entry->SetOnHold(c.hold);
    entry->m_bRemovedEntry = c.trash;
    const CSpamRowIcons icons = ComputeSpamRowIcons(*entry, c.matched);
    EXPECT_EQ(icons.state, c.expected.state) << c.name;
    EXPECT_EQ(icons.image, c.expected.image) << c.name;
    EXPECT_EQ(icons.overlay, c.expected.overlay) << c.name;
    EXPECT_EQ(icons.trashSet, c.expected.trashSet) << c.name;
  }
}

// A query has the form "#name=choice,choice". The name selects the column, and each choice sets
// bits in the set: the first case sets bits 2 and 3, so the set is 12. One choice can set more
// than one bit, as the second case shows with 6. When no choice is recognised, the column is -1
// and the set 0, and the keyword counts as plain text.
TEST(SpamListFilterTest, KeywordQueries) {
  const struct {
    const wchar_t* keyword;
    int column;
    DWORD set;
  } cases[] = {
      {L"#スペース=曖昧に,無視する", 5, (1u << 2) | (1u << 3)},
      {L"#対象=タイトル本文", 0, (1u << 1) | (1u << 2)},
      {L"#照合方法=一致,xyz", 2, 1u << 1},  // stops at the first unknown name
      {L"#対象=", -1, 0},                     // no choice: plain text
      {L"#対象=xyz", -1, 0},
      {L"#色=赤", -1, 0},
      {L"スペース=曖昧に", -1, 0},
      {L"", -1, 0},
  };
  for (const auto& c : cases) {
    // Both outputs start at a value no case expects, so the parser must write them even when the
    // keyword is not a query.
    int column = 99;
    DWORD set = 99;
    ParseSpamKeywordQuery(CString(c.keyword), column, set);
    EXPECT_EQ(column, c.column) << CStringA(CString(c.keyword)).GetString();
    EXPECT_EQ(set, c.set) << CStringA(CString(c.keyword)).GetString();
  }
}

// The span counts calendar days with today included, and the time of day is dropped. Seven days
// from 10 May therefore reach back six midnights, to 4 May 00:00.
TEST(SpamListFilterTest, OneDayMeansSinceMidnightToday) {
  const CTime now(2024, 5, 10, 15, 30, 0);
  EXPECT_EQ(SpamFilterLimit(now, SpamFilterSpanOfDays(1)), CTime(2024, 5, 10, 0, 0, 0));
  EXPECT_EQ(SpamFilterLimit(now, SpamFilterSpanOfDays(7)), CTime(2024, 5, 4, 0, 0, 0));
}

// Builds a real tree over a fake control. Tests add entries to the list, call BuildFromLists, and
// then fill, sort or search the rows. The control is declared before the tree, so it outlives the
// tree that points to it.
class SpamListFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.SetControl(&control);
    tree.InitSpecialNodes();
  }
  // The entries made by Add are plain allocations held by the list, so they are released here
  // through the list and tests must not delete them.
  void TearDown() override { list.RemoveAll(true); }
  // The returned pointer is only borrowed. Tests use it to finish the entry before the tree is
  // built.
  CSpamMail* Add(const wchar_t* address, CTime update = CTime(), const wchar_t* comment = L"") {
    auto* entry = new CSpamMail;
    entry->SetAddress(CString(address));
    entry->m_tUpdate = update;
    entry->m_strComment = comment;
    list.AddEntry(entry, false);
    return entry;
  }
  // Each call makes a new pass, so nothing carries over from one filter setting to the next. The
  // rows point to nodes owned by the tree. A null matched set means that no mail is being
  // synchronised.
  std::vector<CMailAddressTreeNode*> Fill(const CSpamListFilters& filters,
                                          const std::unordered_set<const CSpamMail*>* matched = nullptr) {
    std::vector<CMailAddressTreeNode*> rows;
    CSpamListFilterPass pass(filters, now, matched);
    FillSpamRows(tree.Root(), pass, rows);
    return rows;
  }
  static std::vector<CString> Addresses(const std::vector<CMailAddressTreeNode*>& rows) {
    std::vector<CString> out;
    for (const CMailAddressTreeNode* r : rows) out.push_back(r ? r->m_pEntry->m_strAddress : CString(L"(new)"));
    return out;
  }

  CFakeTreeControl control;
  CMailAddressTree tree;
  CSpamMailArray list;
  CSpamMailArray removed;
  // A fixed time keeps the day filter independent of the real clock.
  CTime now = CTime(2024, 5, 10, 15, 30, 0);
};

TEST_F(SpamListFillTest, FiltersCombineAndSimilarWithoutReferenceShowsNothing) {
  // Stamped exactly at the limit, which still counts as today; the next entry is one minute too
  // old.
  Add(L"today@example.jp", CTime(2024, 5, 10, 0, 0, 0), L"Sale");
  Add(L"yesterday@example.jp", CTime(2024, 5, 9, 23, 59, 0), L"sale");
  CSpamMail* patterned = Add(L"%");
  patterned->AddPattern(kSpamTargetBody, kSpamMethodContains, L"x");
  // This setting is what the "#" query further down looks for; its choice 無視する is bit 3.
  patterned->GetPatterns()->GetAt(0)->m_nSpace = kSpamSpaceIgnore;
  tree.Root().BuildFromLists(list, removed);

  CSpamListFilters filters;
  EXPECT_EQ(Fill(filters).size(), 3u);
  filters.updatedWithin = true;
  filters.spanSeconds = SpamFilterSpanOfDays(1);
  EXPECT_EQ(Addresses(Fill(filters)), std::vector<CString>{L"today@example.jp"});
  filters.updatedWithin = false;
  filters.keyword = true;
  // Keyword and comment are both folded for width and case, so this finds "Sale" as well as
  // "sale".
  filters.keywordText = L"ｓａｌｅ";  // full-width, lower case
  EXPECT_EQ(Fill(filters).size(), 2u);
  filters.keywordText = L"#スペース=曖昧に,無視する";
  EXPECT_EQ(Addresses(Fill(filters)), std::vector<CString>{L"%"});
  filters.keyword = false;
  filters.similarOnly = true;  // no reference entry: every similarity is 0
  EXPECT_TRUE(Fill(filters).empty());

  filters.similarOnly = false;
  filters.mailSync = true;
  const std::unordered_set<const CSpamMail*> matched = {patterned};
  const auto synced = Fill(filters, &matched);
  EXPECT_EQ(Addresses(synced), std::vector<CString>{L"%"});
  // Filling also writes to the node: a row kept because of the mail match carries the mark.
  EXPECT_EQ(synced[0]->m_nSyncMark, 1);
}

TEST_F(SpamListFillTest, OrderFlipsOnASecondClickKeepsMarksAndPinsThePlaceholder) {
  Add(L"b@example.jp", CTime(2024, 1, 2, 0, 0, 0));
  Add(L"a@example.jp", CTime(2024, 1, 3, 0, 0, 0));
  Add(L"c@example.jp", CTime(2024, 1, 1, 0, 0, 0));
  tree.Root().BuildFromLists(list, removed);
  std::vector<CMailAddressTreeNode*> rows = Fill({});
  rows.push_back(nullptr);  // the new-entry placeholder
  CSpamSortState sort;      // update time, newest first
  // The last argument decides whether marked rows are lifted to the top. No row is marked yet, so
  // it has no effect here.
  SortSpamRows(rows, sort, true);
  const std::vector<CString> newestFirst = {L"a@example.jp", L"b@example.jp", L"c@example.jp", L"(new)"};
  EXPECT_EQ(Addresses(rows), newestFirst);

  sort.Click(3);  // same column: reversed
  SortSpamRows(rows, sort, true);
  const std::vector<CString> oldestFirst = {L"c@example.jp", L"b@example.jp", L"a@example.jp", L"(new)"};
  EXPECT_EQ(Addresses(rows), oldestFirst);
  sort.Click(1);  // another column keeps the direction (now descending)
  // False means oldest first in the time column and descending in the address column.
  EXPECT_FALSE(sort.direction);
  SortSpamRows(rows, sort, true);
  const std::vector<CString> descending = {L"c@example.jp", L"b@example.jp", L"a@example.jp", L"(new)"};
  EXPECT_EQ(Addresses(rows), descending);

  rows[2]->m_nMark = 1;  // a@ was just added
  SortSpamRows(rows, sort, true);
  EXPECT_EQ(Addresses(rows)[0], CString(L"a@example.jp"));
  // The mark is still set but no longer counts, so a@ falls back to its place by address, ahead of
  // the placeholder.
  SortSpamRows(rows, sort, false);
  EXPECT_EQ(Addresses(rows)[2], CString(L"a@example.jp"));
  EXPECT_EQ(Addresses(rows)[3], CString(L"(new)"));

  // A strict order: the placeholder never compares equal to a row.
  for (const CMailAddressTreeNode* r : rows) {
    if (!r) continue;
    EXPECT_LT(CompareSpamRows(r, nullptr, sort, true), 0);
    EXPECT_GT(CompareSpamRows(nullptr, r, sort, true), 0);
  }
  EXPECT_EQ(CompareSpamRows(nullptr, nullptr, sort, true), 0);
}

// The search text must already be folded by ToHalfWidthUpper. A start of -1 means no current row;
// otherwise the search begins beside the given row and wraps round the end. The result is a row
// index, or -1 when nothing matches.
TEST_F(SpamListFillTest, SearchWrapsAndStartsWhereTheFlagsSay) {
  Add(L"one@example.jp", CTime(2024, 1, 3, 0, 0, 0), L"first");
  Add(L"two@example.jp", CTime(2024, 1, 2, 0, 0, 0), L"second");
  Add(L"three@example.com", CTime(2024, 1, 1, 0, 0, 0), L"example");
  tree.Root().BuildFromLists(list, removed);
  std::vector<CMailAddressTreeNode*> rows = Fill({});
  SortSpamRows(rows, CSpamSortState{}, true);  // one, two, three
  CString text;
  ToHalfWidthUpper(CString(L"example"), text);
  const DWORD flags = kSpamSearchDefaultFlags;
  EXPECT_EQ(SearchSpamRows(rows, -1, true, flags, text, false), 0);
  EXPECT_EQ(SearchSpamRows(rows, -1, false, flags, text, false), 2);  // backward from the last row
  EXPECT_EQ(SearchSpamRows(rows, 2, true, flags, text, false), 0);    // wraps
  EXPECT_EQ(SearchSpamRows(rows, 1, false, flags | kSpamSearchFromTop, text, false), 0);
  ToHalfWidthUpper(CString(L"second"), text);
  // The word occurs only in a comment, so the flags alone decide between no hit here and row 1
  // below.
  EXPECT_EQ(SearchSpamRows(rows, -1, true, kSpamSearchAddress, text, false), -1);
  EXPECT_EQ(SearchSpamRows(rows, -1, true, kSpamSearchComment, text, false), 1);
  ToHalfWidthUpper(CString(L"exam"), text);
  EXPECT_EQ(SearchSpamRows(rows, -1, true, kSpamSearchAddress, text, true), -1);  // whole words only
  EXPECT_EQ(SearchSpamRows({}, -1, true, flags, text, false), -1);
}

}  // namespace
