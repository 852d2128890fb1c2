// The spam list window's own settings: read at opening, written back at
// closing, and whether the closing asks for a save.
#include "spameditor/spam_window_settings.h"

#include <gtest/gtest.h>

namespace {

// Baseline for the tests below. The numbers all differ, so a value read from or written to the
// wrong field shows up in a comparison.
CSpamSettings Stored() {
  CSpamSettings s;
  s.m_nPosX = 10;
  s.m_nPosY = 20;
  s.m_nPosWidth = 900;
  s.m_nPosHeight = 600;
  s.m_nPosTreeWidth = 150;
  // ColumnWidth0..5: address, count, time, comment, host, host IP
  const int twips[6] = {-1, 700, 1300, -2, 1400, 1500};
  // Filled in key order, not in the order shown: the comment's -2 sits at index 3 here but comes
  // last in the window's columnTwips.
  for (int i = 0; i < 6; ++i) s.m_nColumnWidth[i] = twips[i];
  s.m_bSortSwitch = FALSE;
  s.m_nSortSubItem = 5;
  s.m_bVisibleSameness = FALSE;
  s.m_bInsertTop = FALSE;
  s.m_strSpamFilterKeyword = L"ABC";
  s.m_strFilterKeywordList[0] = L"ABC";
  s.m_strFilterKeywordList[1] = L"XYZ";
  return s;
}

TEST(SpamWindowSettings, ShownColumnsMapToTheirKeysWithTheCommentLast) {
  // Shown columns count from 1, and -1 marks a column with no key, here 0 and 7. Column 6 gives
  // key 3, so columnTwips[5] holds m_nColumnWidth[3].
  const int expected[] = {-1, 0, 1, 2, 4, 5, 3, -1};
  for (int c = 0; c <= 7; ++c) EXPECT_EQ(SpamColumnSettingIndex(c), expected[c]) << c;
  const CSpamWindowState w = SpamWindowStateFrom(Stored());
  EXPECT_EQ(w.columnTwips, (std::array<int, 6>{-1, 700, 1300, 1400, 1500, -2}));
}

TEST(SpamWindowSettings, OpeningTakesPlaceSortSwitchesAndKeywords) {
  const CSpamWindowState w = SpamWindowStateFrom(Stored());
  EXPECT_EQ(w.posX, 10);
  EXPECT_EQ(w.posY, 20);
  EXPECT_EQ(w.width, 900);
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.treeWidth, 150);
  EXPECT_EQ(w.sort.column, 5);
  EXPECT_FALSE(w.sort.direction);
  EXPECT_FALSE(w.visibleSameness);
  EXPECT_FALSE(w.insertTop);
  EXPECT_EQ(w.keyword, CString(L"ABC"));
  // An ASSERT, since history[1] below would be read out of range if fewer than two entries came
  // back.
  ASSERT_EQ(w.history.size(), 2u) << "empty history keys are no entries";
  EXPECT_EQ(w.history[1], CString(L"XYZ"));
}

TEST(SpamWindowSettings, ClosingStoresWhatChangedAndSaysSo) {
  struct Case {
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    const char* name;
    void (*edit)(CSpamWindowState&);
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](CSpamWindowState&) {}, false},
      {"moved", [](CSpamWindowState& w) { w.posX = 11; }, true},
      {"tree", [](CSpamWindowState& w) { w.treeWidth = 151; }, true},
      {"comment column", [](CSpamWindowState& w) { w.columnTwips[5] = 900; }, true},
      {"sort", [](CSpamWindowState& w) { w.sort.direction = true; }, true},
      {"colouring", [](CSpamWindowState& w) { w.visibleSameness = true; }, true},
      {"keyword", [](CSpamWindowState& w) { w.keyword = L"Q"; }, true},
      {"history", [](CSpamWindowState& w) { w.history.insert(w.history.begin(), CString(L"Q")); }, true},
      {"insert top is the options'", [](CSpamWindowState& w) { w.insertTop = true; }, false},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, so that one edit cannot make the next case report a change.
    CSpamSettings s = Stored();
    CSpamWindowState w = SpamWindowStateFrom(s);
    c.edit(w);
    EXPECT_EQ(StoreSpamWindowState(s, w), c.changed) << c.name;
    // Reading the settings back checks both directions of the mapping: the comment column's 900
    // has to return to columnTwips[5].
    const CSpamWindowState again = SpamWindowStateFrom(s);
    EXPECT_EQ(again.posX, w.posX) << c.name;
    EXPECT_EQ(again.columnTwips, w.columnTwips) << c.name;
    EXPECT_EQ(again.history, w.history) << c.name;
    // Holds for the last case too, where the window's insertTop is true: closing neither stores
    // that switch nor counts it as a change.
    EXPECT_FALSE(s.m_bInsertTop) << c.name;
  }
}

TEST(SpamWindowSettings, AShorterHistoryClearsTheKeysBehindIt) {
  CSpamSettings s = Stored();
  CSpamWindowState w = SpamWindowStateFrom(s);
  w.history = {CString(L"ONLY")};
  EXPECT_TRUE(StoreSpamWindowState(s, w));
  EXPECT_EQ(s.m_strFilterKeywordList[0], CString(L"ONLY"));
  // Were "XYZ" left in this slot, the next opening would bring it back as a second entry.
  EXPECT_TRUE(s.m_strFilterKeywordList[1].IsEmpty());
}

}  // namespace
