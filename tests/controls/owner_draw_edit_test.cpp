// The owner-drawn control's rules: the marks of the spam-pattern table,
// where links end, and the double click that snaps to a mark.
#include "controls/owner_draw_edit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

COwnerDrawMarks PatternMarks() {
  COwnerDrawMarks marks;
  marks.AddMarkTable(kSpamPatternMarks);
  return marks;
}

TEST(OwnerDrawMarks, TheSpamPatternTableMeasuresEachEscapeAsOneMark) {
  const COwnerDrawMarks marks = PatternMarks();
  ASSERT_EQ(marks.GetCount(), 21);
  struct Case {
    const wchar_t* text;
    int length;
  };
  const Case cases[] = {
      {L"\\u{E0041}x", 9},  // the brace row comes before the four-digit one
      {L"\\u200Bx", 6},
      {L"\\x1Fx", 4},
      {L"\\X00E9x", 6},
      {L"\\\\x", 2},   // an escaped backslash, not the start of "\x"
      {L"\\\"x", 2},
      {L"*x", 1},
      {L"\\qx", 0},    // no row
      {L"abc", 0},
      {L"\\u{E00", 6},     // an unclosed brace runs to the end
      {L"\\u20\r\nAB", 4},  // a mark never covers a line break
      {L"\\u{E0\r\n041}", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(marks.GetMarkLength(c.text, 0), c.length) << std::wstring(c.text);
  EXPECT_EQ(marks.GetMarkLength(L"ab", 2), 0);
  EXPECT_EQ(marks.GetMarkLength(L"ab", -1), 0);
}

TEST(OwnerDrawMarks, AScanSkipsWhatAMarkCoversAndTheTableStopsAtThirtyRows) {
  const COwnerDrawMarks marks = PatternMarks();
  // "\\*" is an escaped backslash and then a wildcard, not "\" and "\*".
  const std::vector<CTextRange> found = marks.FindMarks(L"a\\\\*b\\u200Bc");
  const std::vector<CTextRange> expected = {{1, 3}, {3, 4}, {5, 11}};
  EXPECT_EQ(found, expected);

  COwnerDrawMarks full;
  for (int i = 0; i < kMaxMarkRows; ++i) EXPECT_TRUE(full.AddMark(L"#", 0));
  EXPECT_FALSE(full.AddMark(L"@", 0));
}

TEST(OwnerDrawMarks, ADoubleClickSnapsToTheMarkInTheWord) {
  const COwnerDrawMarks marks = PatternMarks();
  // The control's own word selection stops at punctuation: "E0041" of
  // "ab\u{E0041}cd" is the word [6, 11).
  const std::wstring text = L"ab\\u{E0041}cd";
  EXPECT_EQ(marks.SnapSelection(text, 0, 7, 6, 11), (CTextRange{2, 11}));
  // "u200Bxyz" is one word; a click on the escape takes the escape, a
  // click after it the rest of the word.
  const std::wstring word = L" \\u200Bxyz ";
  EXPECT_EQ(marks.SnapSelection(word, 0, 3, 2, 10), (CTextRange{1, 7}));
  EXPECT_EQ(marks.SnapSelection(word, 0, 8, 2, 10), (CTextRange{7, 10}));
  // A click before a mark inside the word: the word up to the mark.
  const std::wstring before = L"abc\\x1F";
  EXPECT_EQ(marks.SnapSelection(before, 0, 1, 0, 7), (CTextRange{0, 3}));
  // Without a mark the word stays.
  EXPECT_EQ(marks.SnapSelection(L"plain words", 0, 2, 0, 5), (CTextRange{0, 5}));
}

TEST(OwnerDrawLinks, ALinkEndsBeforeAFinalPeriodAndAtItsClosingQuote) {
  struct Case {
    const wchar_t* text;
    int pos;  // a character inside the link
    CTextRange link;
  };
  const Case cases[] = {
      {L"See https://example.com/a.", 8, {4, 25}},
      {L"See https://example.com/a.b c", 8, {4, 27}},
      {L"url=\"http://a.example/x y\" next", 10, {5, 23}},
      {L"'https://a.example/(1)' z", 3, {1, 22}},
      {L"(http://a.example/x) z", 5, {1, 19}},
      {L"http://a.example/日本", 3, {0, 17}},
      {L"x:https://a.example", 4, {2, 19}},
      {L"xhttp://a.example", 3, {}},   // not at a word's start
      {L"httpx://a.example", 2, {}},
      {L"https://a.example next", 19, {}},  // after the link
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLinkAt(c.text, c.pos), c.link) << std::wstring(c.text);
    if (!c.link.IsEmpty()) {
      EXPECT_EQ(FindLinkEnd(c.text, c.link.start), c.link.end) << std::wstring(c.text);
    }
  }
}

TEST(OwnerDrawLinks, EveryLinkOfATextIsFoundInOrder) {
  const std::wstring text = L"a http://x.example/1. \"https://y.example/2\" xhttp://no.example";
  const std::vector<CTextRange> expected = {{2, 20}, {23, 42}};
  EXPECT_EQ(FindLinks(text), expected);
  EXPECT_TRUE(FindLinks(L"").empty());
  EXPECT_TRUE(FindLinks(L"http:/").empty());
}

}  // namespace
