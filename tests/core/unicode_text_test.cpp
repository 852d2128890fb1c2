/*
 * Checks the wide-text helpers: finding and removing invisible characters, reading escapes,
 * converting surrogates, folding look-alike letters, and splitting, joining and formatting text.
 * Supplementary characters appear here as surrogate pairs and sometimes as one UTF-32 unit, and
 * both forms must work. The conversion tests reuse their output variables, so they also show that
 * old contents are replaced.
 */
#include "core/unicode_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

TEST(InvisibleCharsTest, RemoveAndDetect) {
  const struct {
    const char* what;
    std::wstring text;
    std::wstring kept;
    bool removed;
  } cases[] = {
      {"zero-width space", L"A\x200B" L"B", L"AB", true},
      {"soft hyphen and BOM", L"\xAD" L"a\xFEFF", L"a", true},
      {"four-digit escape, lower-case digits", L"x\\u200by", L"xy", true},
      {"X form", L"x\\X200Dy", L"xy", true},
      {"braced escape of a tag character", L"x\\u{E0041}y", L"xy", true},
      {"braced escape of a BMP character stays", L"\\u{0200B}", L"\\u{0200B}", false},
      {"other escape stays", L"a\\nb", L"a\\nb", false},
      {"escape of a visible character stays", L"\\u0041", L"\\u0041", false},
      {"tag character U+E0001", L"a\xDB40\xDC01" L"b", L"ab", true},
      {"U+E007F", L"\xDB40\xDC7F", L"", true},
      {"U+E0080 is visible", L"\xDB40\xDC80", L"\xDB40\xDC80", false},
      {"U+1D173", L"\xD834\xDD73", L"", true},
      {"U+1D17B is visible", L"\xD834\xDD7B", L"\xD834\xDD7B", false},
      {"variation selector supplement", L"\xDB40\xDD00", L"", true},
      {"tag character as one UTF-32 character", L"a\U000E0041b", L"ab", true},
      {"visible character past U+FFFF stays", L"\U0001F600", L"\U0001F600", false},
      {"lone surrogates stay", L"\xD800" L"a\xDC00", L"\xD800" L"a\xDC00", false},
      {"escape cut short at the end", L"\\u20", L"\\u20", false},
      {"non-hex digits match nothing", L"\\uZZZZ", L"\\uZZZZ", false},
  };
  for (const auto& c : cases) {
    CString out;
    EXPECT_EQ(RemoveInvisibleChars(CString(c.text), out), c.removed) << c.what;
    EXPECT_EQ(out.str(), c.kept) << c.what;
    // Detection has to agree with removal for every row, so both are checked against the same
    // flag.
    EXPECT_EQ(HasInvisibleChars(CString(c.text)), c.removed) << c.what;
  }
}

TEST(EscapeTest, Shapes) {
  // The index names the letter after the backslash, not the backslash itself; that is why the
  // parse calls below pass 1 for text that starts with one.
  EXPECT_TRUE(IsEscapeU4(L"u200B", 0));
  EXPECT_FALSE(IsEscapeU4(L"u{200B}", 0));
  EXPECT_FALSE(IsEscapeU4(L"u20", 0));
  EXPECT_TRUE(IsEscapeBracedU(L"u{E0041}", 0));
  EXPECT_FALSE(IsEscapeBracedU(L"u{E0041", 0));
  EXPECT_TRUE(IsEscapeX2(L"x41", 0));
  EXPECT_FALSE(IsEscapeX2(L"x4", 0));
  EXPECT_EQ(ParseEscapeU4(L"\\u200b", 1), 0x200B);
  EXPECT_EQ(ParseEscapeBracedU(L"\\u{e0041}", 1), 0xE0041);
  EXPECT_EQ(ParseEscapeU4(L"\\n", 1), -1);
  const wchar_t digits[] = L"G";
  // The digits are not validated here: 'G' simply counts as 0x47 - 0x30 = 23. Callers must check
  // the escape's shape first.
  EXPECT_EQ(HexDigitsToInt(digits, 1), 'G' - 0x30);
  // Five non-hex digits of high value must not wrap into a range of interest.
  const wchar_t big[] = L"\xFFFF\xFFFF\xFFFF\xFFFF\xFFFF";
  // Each character is worth 0xFFFF - 0x30 = 65487, and five of them in base 16 add up to 65487 *
  // 69905 = 4577868735. That is past 32 bits, so the result type must be wider.
  EXPECT_GT(HexDigitsToInt(big, 5), 0xFFFFFFFFLL);
}

TEST(EscapeTest, ParseHexLikeScanf) {
  // As with scanf, leading blanks and a 0x prefix are accepted and reading stops at the first
  // other character. No digits give 0, a minus sign wraps, and too large a number is held at the
  // maximum.
  EXPECT_EQ(ParseHex(L"1f"), 0x1Fu);
  EXPECT_EQ(ParseHex(L"  0x1F rest"), 0x1Fu);
  EXPECT_EQ(ParseHex(L"zz"), 0u);
  EXPECT_EQ(ParseHex(L"-1"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseHex(L"FFFFFFFFFFFFFFFFFFFF"), 0xFFFFFFFFu);
}

TEST(SurrogateTest, PairsAndCodePoints) {
  EXPECT_TRUE(IsSurrogatePair(0xD83D, 0xDE00));
  EXPECT_FALSE(IsSurrogatePair(0xDE00, 0xD83D));
  char32_t cp = 0;
  EXPECT_TRUE(GetSurrogatePairCodePoint(L"a\xD83D\xDE00", 1, cp));
  EXPECT_EQ(cp, 0x1F600u);
  EXPECT_FALSE(GetSurrogatePairCodePoint(L"\xD83D", 0, cp));
  EXPECT_TRUE(IsSurrogatePairInRange(L"\xD835\xDC00", 0, 0x1D400, 0x1D7FF));
  EXPECT_FALSE(IsSurrogatePairInRange(L"\xD83D\xDE00", 0, 0x1D400, 0x1D7FF));
  EXPECT_TRUE(IsSupplementaryCodePoint(0x10000));
  EXPECT_FALSE(IsSupplementaryCodePoint(0x110000));
  wchar_t hi = 0, lo = 0;
  // 0x10FFFF - 0x10000 is 0xFFFFF, so both ten-bit halves are 0x3FF and give the highest surrogate
  // on each side.
  EXPECT_TRUE(CodePointToSurrogates(0x10FFFF, hi, lo));
  EXPECT_EQ(hi, 0xDBFF);
  EXPECT_EQ(lo, 0xDFFF);
  EXPECT_FALSE(CodePointToSurrogates(0xFFFF, hi, lo));
}

TEST(SurrogateTest, Utf32Conversions) {
  std::u32string u;
  EXPECT_TRUE(WStringToU32(L"a\xD83D\xDE00" L"b", u));
  EXPECT_EQ(u, std::u32string(U"a\U0001F600b"));
  // A high surrogate must be followed by a low one; at the end of the text or before another
  // character the conversion fails. A low surrogate on its own is let through.
  EXPECT_FALSE(WStringToU32(L"ab\xD83D", u));
  EXPECT_FALSE(WStringToU32(L"\xD83D" L"a", u));
  EXPECT_TRUE(WStringToU32(L"\xDC00", u));  // a lone low surrogate is copied
  EXPECT_EQ(u, std::u32string(1, 0xDC00));
  std::wstring w;
  U32ToWString(U"a\U0001F600", w);
  EXPECT_EQ(w, L"a\xD83D\xDE00");
  U32ToWString(std::u32string(1, 0x110000), w);
  // Values above 0x10FFFF have no surrogate form and become the replacement character.
  EXPECT_EQ(w, L"\xFFFD");
  CodePointToWString(0x3042, w);
  EXPECT_EQ(w, L"あ");
}

TEST(FoldTest, MathematicalLetters) {
  // Bold h, t, t, p, then "://".
  CString text(L"\xD835\xDC21\xD835\xDC2D\xD835\xDC2D\xD835\xDC29://x\x2215y");
  // The return value tells whether a letter was folded. U+2215 turns into "/" only along with such
  // a letter, so the slash-only text below stays unchanged and gives false.
  EXPECT_TRUE(FoldMathematicalLetters(text));
  EXPECT_EQ(text, L"http://x/y");
  CString sans(L"\xD835\xDDD4\xD835\xDE07");  // sans-serif bold A and z
  EXPECT_TRUE(FoldMathematicalLetters(sans));
  EXPECT_EQ(sans, L"Az");
  CString slashOnly(L"a\x2215" L"b");
  EXPECT_FALSE(FoldMathematicalLetters(slashOnly));
  EXPECT_EQ(slashOnly, L"a\x2215" L"b");
  CString script(L"\xD835\xDC9C");  // script A: in the block but not folded
  EXPECT_FALSE(FoldMathematicalLetters(script));
  EXPECT_EQ(script, L"\xD835\xDC9C");
}

TEST(FoldTest, HalfWidthUpper) {
  // A voiced kana becomes two characters, base and mark, so the output can be longer than the
  // input: three turn into six for ガギグ. Hiragana and kanji have no half-width form and stay, as
  // does ß, which has no single upper-case letter.
  const struct {
    std::wstring text;
    std::wstring folded;
  } cases[] = {
      {L"ＡＢＣａｂｃ１２３", L"ABCABC123"},
      {L"abc", L"ABC"},
      {L"カタカナ", L"ｶﾀｶﾅ"},
      {L"ガギグ", L"ｶﾞｷﾞｸﾞ"},
      {L"パ", L"ﾊﾟ"},
      {L"ひらがな", L"ひらがな"},
      {L"　。「」", L" ｡｢｣"},
      {L"éß", L"Éß"},
      {L"ωя", L"ΩЯ"},
      {L"漢字", L"漢字"},
  };
  for (const auto& c : cases) {
    CString out;
    ToHalfWidthUpper(CString(c.text), out);
    EXPECT_EQ(out.str(), c.folded);
  }
  CString out;
  ToHalfWidthUpper(CString(L"abcd"), out, 2);
  EXPECT_EQ(out, L"AB");
}

TEST(WordTest, AsciiAlphaAndFindWord) {
  // An empty text counts as letters only, so callers that need at least one letter must test for
  // that themselves.
  EXPECT_TRUE(IsAsciiAlphaOnly(CString(L"")));
  EXPECT_TRUE(IsAsciiAlphaOnly(CString(L"Viagra")));
  EXPECT_FALSE(IsAsciiAlphaOnly(CString(L"abc1")));
  EXPECT_FALSE(IsAsciiAlphaOnly(CString(L"ａ")));
  const struct {
    const wchar_t* text;
    const wchar_t* word;
    bool whole;
    bool found;
  } cases[] = {
      {L"buy cheap now", L"cheap", true, true},
      {L"cheapest", L"cheap", true, false},
      {L"cheapest", L"cheap", false, true},
      {L"concat cat", L"cat", true, true},  // the second occurrence stands alone
      {L"_cat_", L"cat", true, true},
      {L"1cat2", L"cat", true, true},
      {L"安いcat", L"cat", true, true},
      {L"dog", L"cat", false, false},
  };
  // With whole set, only a neighbouring letter blocks a match in these rows; underscores, digits
  // and Japanese text count as word ends. A blocked occurrence does not end the search, as "concat
  // cat" shows.
  for (const auto& c : cases) EXPECT_EQ(FindWord(c.text, c.word, c.whole), c.found) << c.text;
}

TEST(ListTest, SplitJoinAppend) {
  CStringArray items;
  // Pieces are trimmed and blank ones dropped, so " a ; ;b " gives two items.
  SplitString(CString(L" a ; ;b "), L';', items);
  ASSERT_EQ(items.GetSize(), 2);
  EXPECT_EQ(items[0], L"a");
  EXPECT_EQ(items[1], L"b");
  // The array is refilled, not extended. Lines end at the line feed, so a carriage return inside a
  // line stays part of it.
  SplitLines(CString(L"one\r\n\r\n two\rx \r\nthree\n"), items);
  ASSERT_EQ(items.GetSize(), 3);
  EXPECT_EQ(items[1], L"two\rx");
  EXPECT_EQ(items[2], L"three");
  EXPECT_EQ(JoinLines(items), L"one\r\ntwo\rx\r\nthree");
  CString text;
  // No separator is written while the target is still empty, which lets a loop build a list
  // without a special first step.
  AppendWithSeparator(text, CString(L", "), CString(L"a"));
  AppendWithSeparator(text, CString(L", "), CString(L"b"));
  AppendWithSeparatorChar(text, L';', CString(L"c"));
  EXPECT_EQ(text, L"a, b;c");
  std::wstring s;
  AppendWithSeparatorStd(s, L"|", L"x");
  AppendWithSeparatorStd(s, L"|", L"y");
  EXPECT_EQ(s, L"x|y");
}

TEST(ListTest, LineEnds) {
  CString out;
  ConvertLfToCrLf(CString(L"a\nb\r\nc"), out);
  // Every line feed gets a carriage return, even one that already has it, so the input must use
  // bare line feeds.
  EXPECT_EQ(out, L"a\r\nb\r\r\nc");
  CStringA line("abc\r\n\r\n");
  // The whole run of trailing line ends goes, not just one pair.
  TrimTrailingCrLf(line);
  EXPECT_EQ(line, CStringA("abc"));
  CStringA inner("a\rb");
  TrimTrailingCrLf(inner);
  EXPECT_EQ(inner, CStringA("a\rb"));
}

TEST(TimeFormatTest, FormatAndValidate) {
  wchar_t buffer[kTimeTextChars];
  const std::time_t t = 1704132245;  // 2024-01-02 03:04:05 in Tokyo
  std::tm local{};
  // The expected text is built from the host's own local time, so the test holds in any time zone.
  ASSERT_NE(localtime_r(&t, &local), nullptr);
  wchar_t expected[kTimeTextChars];
  std::swprintf(expected, kTimeTextChars, L"%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_EQ(FormatTime(buffer, L"%Y/%m/%d %H:%M:%S", t), 19);
  EXPECT_STREQ(buffer, expected);
  EXPECT_TRUE(IsValidTimeFormat(CString(L"%Y-%m-%d")));
  EXPECT_TRUE(IsValidTimeFormat(CString(L"%#d day")));
  EXPECT_FALSE(IsValidTimeFormat(CString(L"%Q")));
  // A "%" at the end has no conversion letter after it and makes the format invalid.
  EXPECT_FALSE(IsValidTimeFormat(CString(L"100%")));
  EXPECT_FALSE(IsValidTimeFormat(CString(L"")));
  const CString tooLong(std::wstring(120, L'x'));
  EXPECT_FALSE(IsValidTimeFormat(tooLong));
  // The buffer still holds the date from above, so this also shows that a result that does not fit
  // leaves an empty string, not old text.
  EXPECT_EQ(FormatTime(buffer, tooLong.GetString(), t), 0);
  EXPECT_STREQ(buffer, L"");
}

}  // namespace
