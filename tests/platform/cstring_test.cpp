/*
 * Pins down CString, the printf-style formatters and the code page conversions with literal
 * expected values. Formatting follows Windows rules whatever the local C library does: long has 32
 * bits, and %S takes text of the other width. Narrow text means code page 932 unless the call
 * names UTF-8, and wide text is made of UTF-16 units, so a character beyond 16 bits is a pair.
 */
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/compact_text.h"
#include "platform/format.h"

TEST(CString, FindMidLeftRightClamp) {
  CString s(L"abcdef");
  EXPECT_EQ(s.Find(L'z'), -1);
  EXPECT_EQ(s.Find(L"cd"), 2);
  EXPECT_EQ(s.Find(L'a', 10), -1);
  EXPECT_EQ(s.Mid(4), L"ef");
  // The negative start becomes 0 and the count stays 3; shortening the count as well would give
  // only "a".
  EXPECT_EQ(s.Mid(-2, 3), L"abc");
  EXPECT_EQ(s.Mid(10), L"");
  EXPECT_EQ(s.Left(100), L"abcdef");
  EXPECT_EQ(s.Right(2), L"ef");
  EXPECT_EQ(s.Right(-1), L"");
  EXPECT_EQ(s.ReverseFind(L'c'), 2);
}

TEST(CString, TokenizeSkipsEmptyTokensAndEndsWithMinusOne) {
  CString s(L",a,,b,");
  // Tokenize keeps its place in pos, which starts at 0 and is handed back untouched. Empty fields
  // are skipped, so an empty result with pos at -1 means the end.
  int pos = 0;
  EXPECT_EQ(s.Tokenize(L",", pos), L"a");
  EXPECT_EQ(s.Tokenize(L",", pos), L"b");
  EXPECT_EQ(s.Tokenize(L",", pos), L"");
  EXPECT_EQ(pos, -1);
}

TEST(CString, ReplaceRemoveInsertDeleteTrim) {
  CString s(L"  a.b.c  ");
  s.Trim();
  EXPECT_EQ(s, L"a.b.c");
  EXPECT_EQ(s.Replace(L".", L"::"), 2);
  EXPECT_EQ(s, L"a::b::c");
  EXPECT_EQ(s.Remove(L':'), 4);
  // Replace and Remove return how many they changed, Insert and Delete the new length: abc becomes
  // a-bc, length 4, then bc, length 2.
  EXPECT_EQ(s.Insert(1, L"-"), 4);
  EXPECT_EQ(s.Delete(0, 2), 2);
  EXPECT_EQ(s, L"bc");
  EXPECT_EQ(CString(L"ABC").CompareNoCase(L"abc"), 0);
  EXPECT_LT(CString(L"ABC").CompareNoCase(L"abd"), 0);
}

struct FormatCase {
  const char* fmt;
  std::string expected;
};

TEST(Format, NarrowConversionsFollowWindowsRules) {
  CString wide(L"wide");
  EXPECT_EQ(FormatA("%s|%S", "narrow", wide), "narrow|wide");
  EXPECT_EQ(FormatA("%6lu|%5X|%5d", 12u, 0xABCu, -7), "    12|  ABC|   -7");
  EXPECT_EQ(FormatA("%I64d %lld", 1234567890123ll, -5ll), "1234567890123 -5");
  EXPECT_EQ(FormatA("%lu", 0x1FFFFFFFFull), "4294967295");  // long is 32-bit
  // 2.25 is exact in binary, so one decimal is a tie and goes to the even digit, 2.2.
  EXPECT_EQ(FormatA("%-5s|%.2s|%5.1f", "ab", "xyz", 2.25), "ab   |xy|  2.2");
  EXPECT_EQ(FormatA("%d %s", "oops", 3), "0 ");  // mismatches are harmless
  EXPECT_EQ(FormatA("%d %d", 1), "1 0");         // missing arguments too
  EXPECT_EQ(FormatA("100%% %", 1), "100% %");
  // %n writes nothing yet uses up its argument, so 5 is skipped and %d gets 6.
  EXPECT_EQ(FormatA("%n%d", 5, 6), "6");
}

// The bare %d, %u and %s of a log line are written without printf: each
// reads as printf (and the code page) would have written it.
TEST(Format, BareDirectivesReadAsPrintfWritesThem) {
  const CCompactText ascii(L"id-1");
  const CCompactText withNul(std::wstring_view(L"ab\0cd", 5));
  const CCompactText kana(L"\u3042x");
  const CCompactText pair(std::wstring_view(L"\xD83D\xDE00", 2));
  const char* none = nullptr;
  // Size prefixes keep only the low bits: 70000 as %hd is 70000 - 65536 = 4464, and 300 as %hhd is
  // 300 - 256 = 44.
  const struct {
    const char* name;
    std::string made;
    std::string expected;
  } cases[] = {
      {"int extremes", FormatA("%d|%i|%d", INT_MIN, INT_MAX, 0), "-2147483648|2147483647|0"},
      {"unsigned of a negative", FormatA("%u", -1), "4294967295"},
      {"64-bit", FormatA("%I64d|%lld|%I64u", -1234567890123ll, LLONG_MIN, ~0ull),
       "-1234567890123|-9223372036854775808|18446744073709551615"},
      {"int of a wider value", FormatA("%d|%u", 0x1FFFFFFFFll, 0x1FFFFFFFFull), "-1|4294967295"},
      {"short and char sizes", FormatA("%hd|%hu|%hhd", 70000, -1, 300), "4464|65535|44"},
      {"text around", FormatA("Total=%d, NewMail=%d.", 5000, 0), "Total=5000, NewMail=0."},
      {"narrow text and null", FormatA("[%s][%s]", "abc", none), "[abc][(null)]"},
      {"narrow text cut at its NUL", FormatA("[%s]", CStringA("ab\0cd", 5)), "[ab]"},
      {"stored ASCII", FormatA("[%s]", ascii), "[id-1]"},
      {"stored text cut at its NUL", FormatA("[%s]", withNul), "[ab]"},
      {"stored kana in code page 932", FormatA("[%s]", kana), "[\x82\xa0x]"},
      {"stored kana in UTF-8", FormatUtf8("[%s]", kana), "[\xe3\x81\x82x]"},
      {"stored surrogate pair in UTF-8", FormatUtf8("[%s]", pair), "[\xf0\x9f\x98\x80]"},
      {"missing argument", FormatA("[%s][%d]"), "[][0]"},
      {"pointer as text", FormatA("[%s]", static_cast<const void*>(nullptr)), "[(null)]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.made, c.expected) << c.name;
  CString wide;
  wide.Format(L"%d|%u|%s", -5, -1, L"\u3042");
  EXPECT_EQ(wide, L"-5|4294967295|\u3042");
}

TEST(Format, WideFormatTakesNarrowAsCodePage932) {
  CString s;
  // In a wide format %s is wide and %S narrow, the reverse of FormatA.
  s.Format(L"%s-%S-%d", L"\u3042", "\x82\xa0", 5);
  EXPECT_EQ(s, L"\u3042-\u3042-5");
  CStringA a(s);
  EXPECT_EQ(a, "\x82\xa0-\x82\xa0-5");
}

TEST(CodePage, InvalidBytesBecomeReplacementAndDecodingGoesOn) {
  // The literal is split because A would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(MultiByteToWideString(932, "\x82\xa0\xff" "A"), L"\u3042\uFFFDA");
  // The two bytes of the unfinished sequence give one replacement character, not two.
  EXPECT_EQ(MultiByteToWideString(65001, "\xe3\x81" "A"), L"\uFFFDA");
  EXPECT_EQ(Utf8ToWide("\xf0\x9f\x98\x80"), std::wstring(L"\xD83D\xDE00"));
  EXPECT_EQ(WideToUtf8(std::wstring(L"\xD83D\xDE00")), "\xf0\x9f\x98\x80");
  bool lossy = false;
  // Code page 932 has no é, so it becomes a question mark and sets the flag.
  EXPECT_EQ(WideToMultiByteString(932, L"a\u00e9b", &lossy), "a?b");
  EXPECT_TRUE(lossy);
}
