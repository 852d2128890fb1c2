/*
 * Checks the tables and text escaping behind the HTML view: invisible characters with their names
 * and escape spellings, substitution of special characters, and CSS colour keywords. EditMap
 * builds the substitutions for the escaping rows, and ToW turns the UTF-32 result into UTF-16
 * units so that it can be compared with wide literals. The tests share no state.
 */
#include <gtest/gtest.h>

#include "htmlview/css_color_names.h"
#include "htmlview/invisible_char_table.h"

namespace {

std::wstring ToW(const std::u32string& s) {
  std::wstring w;
  for (char32_t c : s) {
    if (c >= 0x10000) {
      // U+E0041 less 0x10000 is 0xD0041: the upper bits give 0x340 and the lower ten 0x41, so the
      // pair is DB40 DC41, as the escaping rows spell it.
      w += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      w += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      w += static_cast<wchar_t>(c);
    }
  }
  return w;
}

// The edit control's map.
CharSubstitutionMap EditMap() {
  CharSubstitutionMap m;
  m.Set(L"\\", L"\\\\");
  m.Set(L"*", L"\\*");
  m.Set(L"%", L"\\%");
  m.Set(L"?", L"\\?");
  // The pair has an entry of its own beside the lone line feed, so a CR LF gives one \n and not a
  // stray carriage return before it.
  m.Set(L"\r\n", L"\\n");
  m.Set(L"\n", L"\\n");
  return m;
}

TEST(InvisibleCharTable, HoldsEveryRunWithItsNames) {
  const auto& t = InvisibleCharTable();
  EXPECT_EQ(421u, t.size());
  EXPECT_EQ(421u, InvisibleCharEscapes().size());
  // The map back from escape to character is as large as the table, so no two characters share an
  // escape.
  EXPECT_EQ(421u, InvisibleCharByEscape().size());
  for (const auto& [c, name] : t) EXPECT_TRUE(IsInvisibleCodePoint(c)) << std::hex << static_cast<unsigned>(c);
  const struct {
    char32_t c;
    const wchar_t* name;
  } rows[] = {
      {0x200B, L"ゼロ幅スペース U+200B"},         {0x00AD, L"ソフトハイフン U+00AD"},
      {0xFE00, L"字形選択子1 U+FE00"},             {0xFE0F, L"字形選択子16 U+FE0F"},
      {0xE0100, L"字形選択子17 U+E0100"},          {0xE01EF, L"字形選択子256 U+E01EF"},
      {0xE0041, L"タグA U+E0041"},                 {0xE007A, L"タグz U+E007A"},
      {0xE0030, L"タグ0 U+E0030"},                 {0xE0023, L"タグナンバーサイン U+E0023"},
      {0xE007D, L"タグ右中かっこ U+E007D"},        {0xE0000, L"未割当てTagsブロック U+E0000"},
      {0xE001F, L"未割当てTagsブロック U+E001F"},  {0xE0001, L"言語タグ U+E0001"},
      {0xE007F, L"タグをキャンセル U+E007F"},      {0x1D17A, L"音楽記号終了フレーズ U+1D17A"},
      {0x206F, L"名目上数字のシェーピング U+206F"}, {0xFEFF, L"ゼロ幅非改行スペース U+FEFF"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.name, GetInvisibleCharName(r.c)) << std::hex << static_cast<unsigned>(r.c);
  // A character outside the table gives an empty name, not an error.
  EXPECT_EQ(L"", GetInvisibleCharName(U'A'));
  EXPECT_FALSE(IsInvisibleCodePoint(0x2010));
  // Four hex digits do up to U+FFFF; characters above it need the form with braces.
  EXPECT_EQ(L"\\u200B", InvisibleCharEscapes().at(0x200B));
  EXPECT_EQ(L"\\u{E0041}", InvisibleCharEscapes().at(0xE0041));
  EXPECT_EQ(0xE0041u, InvisibleCharByEscape().at(L"\\u{E0041}"));
}

TEST(EscapeSpecialChars, Table) {
  const CharSubstitutionMap map = EditMap();
  const struct {
    std::wstring in;
    bool keep;
    std::wstring out;
  } rows[] = {
      {L"", false, L""},
      {L"a\\u200Bb", false, L"a\\u200Bb"},          // typed form kept
      {L"a\\u200bb", false, L"a\\\\u200bb"},        // not a table form: backslash doubled
      {L"x\u200By", false, L"x\\u200By"},
      {L"\xDB40\xDC41", false, L"\\u{E0041}"},      // U+E0041
      {L"\\u{E0041}", false, L"\\u{E0041}"},
      {L"\uFEFF", false, L"\\uFEFF"},
      {L"\u00A0\u007F\u001B\t", false, L"\\xa0\\x7f\\x1b\t"},
      {L"a\r\nb\nc", true, L"a\r\nb\nc"},
      {L"a\r\nb\nc", false, L"a\\nb\\nc"},
      {L"\xD83D\xDE00*", false, L"\xD83D\xDE00\\*"},  // emoji, then a key
      {L"end*", false, L"end\\*"},
      {L"end\n", false, L"end\\n"},
      {L"50%?", false, L"50\\%\\?"},
      // A lone surrogate is escaped and the text after it kept.
      {L"a\xD800\u200Bz", false, L"a\\uD800\\u200Bz"},
      {L"a\xDC00z", false, L"a\\uDC00z"},
  };
  // With keep set, line breaks pass through although the map has entries for them.
  for (const auto& r : rows) EXPECT_EQ(r.out, ToW(EscapeSpecialChars(map, r.in, r.keep))) << testing::PrintToString(r.in);
  // Set replaces, Remove forgets.
  CharSubstitutionMap m2 = map;
  m2.Set(L"*", L"[star]");
  m2.Remove(L"?");
  m2.Remove(L"not there");
  // Without its entry the question mark is copied as it is, and removing an absent key changes
  // nothing.
  EXPECT_EQ(L"[star]?", ToW(EscapeSpecialChars(m2, L"*?", false)));
}

TEST(CssColorNames, KeywordsAndTheFiveAbsent) {
  EXPECT_EQ(143u, CssColorNames().size());
  EXPECT_EQ(0x000080, LookUpCssColorName(L"navy"));
  EXPECT_EQ(0xF0F8FF, LookUpCssColorName(L"aliceblue"));
  EXPECT_EQ(0x808080, LookUpCssColorName(L"grey"));
  EXPECT_EQ(0xD3D3D3, LookUpCssColorName(L"lightgray"));
  for (const wchar_t* absent : {L"rebeccapurple", L"limegreen", L"Navy", L"darkslategray", L"darkslategrey",
                                L"mediumaquamarine", L"transparent"}) {
    // The lookup is case-sensitive, so "Navy" misses where "navy" hits. A miss is -1, which no
    // colour from 0 to 0xFFFFFF can equal.
    EXPECT_EQ(-1, LookUpCssColorName(absent)) << absent;
  }
}

}  // namespace
