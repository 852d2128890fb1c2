/*
 * Checks the charset layer from names to text. The first tests look up code pages by charset name
 * and names by code page; the next ones decode Shift_JIS, ISO-2022-JP and EUC-JP, whose
 * double-byte codes all meet in the Shift_JIS form. The CharsetToWide tests then choose the
 * decoder by code page, and the UTF-8 tests cover finding, measuring and encoding sequences.
 * Throughout, damaged input must cost as little text as possible: a bad sequence turns into U+FFFD
 * and the readable bytes after it are kept.
 */
#include "core/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "core/mail_decoder.h"
#include "core/shift_jis.h"
#include "platform/codepage.h"

namespace {

// Takes ints so that 0x00 and values above 0x7F can be listed plainly; in a literal a hex escape
// would run on into a following hex digit.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Goes straight to the conversion by code page, without the choice of decoder that
// CMailDecoder::CharsetToWide makes. The std::wstring result lets a comparison see past an
// embedded NUL.
std::wstring Decode(UINT codePage, std::string_view bytes) {
  CString out;
  ConvertBytesToWide(out, bytes, codePage);
  return out.str();
}

// The order matters beyond this test: GetCharsetName gives the first row of a code page, so moving
// a row can change the name that comes back.
TEST(CharsetTableTest, HasTheThirtySixRowsInOrder) {
  auto table = GetCharsetTable();
  ASSERT_EQ(table.size(), 36u);
  EXPECT_STREQ(table.front().mimeName, "ISO-2022-JP");
  EXPECT_STREQ(table.back().mimeName, "ISO-8859-10");
  EXPECT_EQ(table.back().codePage, 28600u);
}

struct LookupCase {
  const char* name;
  UINT codePage;
};

// Only letter case is forgiven. A trailing blank or a language suffix such as *ja makes the name
// unknown, which is 0, so a caller has to cut these off first.
TEST(CharsetTableTest, LookupIgnoresCaseOnly) {
  const LookupCase cases[] = {
      {"SHIFT_JIS", 932},      {"shift_jis", 932},    {"Shift_Jis", 932},   {"iso-2022-jp", 50220},
      {"UTF-8", 65001},        {"utf-16be", 1201},    {"EUC-JP", 51932},    {"koi8-R", 20866},
      {"UTF-8*ja", 0},         {"utf-8 ", 0},         {"", 0},              {"x-unknown", 0},
      {"GB18030", 54936},      {"ISO-8859-10", 28600}, {"windows-31j", 932}, {"CP-850", 850},
  };
  for (const auto& c : cases) EXPECT_EQ(LookupCharsetCodePage(c.name), c.codePage) << c.name;
}

TEST(CharsetTableTest, NamesOutsideTheTableAreAskedOfIconvSafely) {
  // For the ISO 8859 family the number is 28590 plus the part, so iso-8859-15 gives 28605. The
  // pattern alone is not enough: iso-8859-12 and windows-1259 fit it in form and still give 0.
  const LookupCase cases[] = {
      {"windows-1252", 1252},  {"WINDOWS-1250", 1250}, {"cp1258", 1258},      {"iso-8859-15", 28605},
      {"ISO8859-13", 28603},   {"iso_8859-2:1987", 28592}, {"latin9", 28605}, {"ks_c_5601-1987", 949},
      {"KS_C_5601-1989", 949}, {"x-gbk", 936},        {"cp932", 932},       {"koi8-u", 21866},
      {"iso-8859-12", 0},      {"iso-8859-1x", 0},    {"x-nobody", 0},      {"windows-1259", 0},
      // Path and option text never reaches iconv.
      {"utf-8//IGNORE", 0},    {"UTF-8//TRANSLIT", 0}, {"../../lib/x", 0},   {"-c", 0},
      {"big5 hkscs", 0},       {"big5-hkscs*zh", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LookupCharsetCodePage(c.name), c.codePage) << c.name;
  EXPECT_EQ(LookupCharsetCodePage(std::string(kMaxCharsetLabelLength + 1, 'a')), 0u);

  // A label only iconv knows gets a number of this process, the same for
  // every spelling of it, which converts by the label.
  const UINT hkscs = LookupCharsetCodePage("big5-hkscs");
  EXPECT_GE(hkscs, kFirstLabelCodePage);
  EXPECT_EQ(LookupCharsetCodePage("BIG5-HKSCS"), hkscs);
  EXPECT_TRUE(ReadsAsciiAsItself(hkscs));
  CString text;
  // B7 7C is 會 in Big5, so the number from the lookup is all that the conversion needs.
  ConvertBytesToWide(text, "\xB7\x7C", hkscs);
  EXPECT_EQ(text, L"\u6703");
  // Where ASCII does not read as itself, the label is not taken.
  for (const char* label : {"UTF-7", "UTF-32", "HZ-GB-2312", "IBM037"}) EXPECT_EQ(LookupCharsetCodePage(label), 0u) << label;
}

TEST(CharsetTableTest, NameOfCodePageIsTheFirstRow) {
  // Several names share page 932, among them SHIFT_JIS and windows-31j, and only one comes back.
  // Nor is this the reverse of the lookup: windows-1252 is found as 1252, yet 1252 has no name
  // here and gives an empty string, not null.
  EXPECT_STREQ(GetCharsetName(932), "SHIFT-JIS");
  EXPECT_STREQ(GetCharsetName(936), "GB2312");
  EXPECT_STREQ(GetCharsetName(850), "CP850");
  EXPECT_STREQ(GetCharsetName(50220), "ISO-2022-JP");
  EXPECT_STREQ(GetCharsetName(1252), "");
  EXPECT_STREQ(GetCharsetName(0), "");
}

TEST(CharsetTableTest, DisplayNames) {
  InitCharsetTables();
  EXPECT_EQ(GetCharsetDisplayName(L"utf-8"), L"UCS Transformation Format 8bit");
  EXPECT_EQ(GetCharsetDisplayName(L"Shift_JIS"), L"日本語 (シフト JIS)");
  EXPECT_EQ(GetCharsetDisplayName(L"GBK"), L"簡体字中国語 ");  // the blank belongs to the name
  EXPECT_EQ(GetCharsetDisplayName(L"csISO2022JP"), L"日本語 (JIS 1 バイト カタカナ可)");
  EXPECT_EQ(GetCharsetDisplayName(L"x-unknown"), L"");
  FreeCharsetTables();
  EXPECT_EQ(GetCharsetDisplayName(L"EUC-JP"), L"日本語 (EUC)");  // late readers still get an answer
}

// Two JIS rows share one lead byte, the odd row taking the lower trail bytes and the even row
// those from 0x9F. For 30 21 the lead is 0x81 + (0x30 - 0x21) / 2 = 0x88 and the trail 0x21 + 0x7E
// = 0x9F. In an odd row 0x5F + 0x1F = 0x7E, but 0x60 would land on 0x7F, which is no trail byte,
// and moves on to 0x80.
TEST(ShiftJisTest, JisToShiftJisArithmetic) {
  struct Case {
    BYTE j1, j2, s1, s2;
  };
  const Case cases[] = {
      {0x30, 0x21, 0x88, 0x9F},  // 亜
      {0x24, 0x22, 0x82, 0xA0},  // あ
      {0x21, 0x21, 0x81, 0x40},  // ideographic space
      {0x7E, 0x7E, 0xEF, 0xFC},  // last cell of the last row
      {0x21, 0x5F, 0x81, 0x7E},  // cell before the gap at 0x7F
      {0x21, 0x60, 0x81, 0x80},  // cell after it
  };
  for (const auto& c : cases) {
    BYTE s1 = 0, s2 = 0;
    ASSERT_TRUE(JisToShiftJis(c.j1, c.j2, s1, s2));
    EXPECT_EQ(s1, c.s1);
    EXPECT_EQ(s2, c.s2);
  }
  // Preset so that a refused code can be seen to leave s1 alone. 0x20 and 0x7F lie just outside
  // the valid range 0x21 to 0x7E.
  BYTE s1 = 1, s2 = 2;
  EXPECT_FALSE(JisToShiftJis(0x20, 0x21, s1, s2));
  EXPECT_FALSE(JisToShiftJis(0x21, 0x7F, s1, s2));
  EXPECT_EQ(s1, 1);
}

// Shared by the tables for Shift_JIS, ISO-2022-JP and EUC-JP. The members are string objects, not
// pointers, so that a case can carry a NUL.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::wstring text;
};

TEST(ShiftJisTest, TableDecoding) {
  // How much a bad pair consumes depends on its second byte. 0x20 cannot be a trail, so 82 20 41
  // loses only the lead and keeps the blank; 0x40 can be one, so 85 40 41 loses both bytes to a
  // single U+FFFD.
  const DecodeCase cases[] = {
      {"kana and kanji", Bytes({0x82, 0xA0, 0x88, 0x9F}), L"あ亜"},
      {"half-width katakana", Bytes({0xB1, 0xDF}), L"ｱﾟ"},
      {"ASCII and backslash", "a\\~", L"a\\~"},
      {"NEC row 13", Bytes({0x87, 0x40}), L"①"},
      {"lead with a blank after it keeps the blank", Bytes({0x82, 0x20, 0x41}), L"\xFFFD A"},
      {"unassigned pair is one U+FFFD", Bytes({0x85, 0x40, 0x41}), L"\xFFFD" L"A"},
      {"lead at the very end", Bytes({0x41, 0x82}), L"A\xFFFD"},
      {"embedded NUL survives", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(932, c.bytes), c.text) << c.what;
}

TEST(Iso2022JpTest, Cases) {
  // An escape decides what the same bytes mean: 30 21 is 亜 after ESC $ B but a single U+FFFD after
  // ESC $ D. In katakana mode the byte 0x31 becomes 0xB1, the Shift_JIS ｱ. A first byte followed
  // by ESC is given up alone, so that the escape still takes effect and abc reads as ASCII.
  const DecodeCase cases[] = {
      {"no escape is ASCII", "plain text", L"plain text"},
      {"kanji", "\x1b$B$\"$$$&\x1b(B", L"あいう"},
      {"ESC $ @ is kanji too", "\x1b$@F|K\\8l\x1b(J!", L"日本語!"},
      {"katakana mode sets bit 7", "\x1b(I1\x1b(B", L"ｱ"},
      {"blank between pairs passes", "\x1b$B$\" $$\x1b(B", L"あ い"},
      {"JIS X 0212 has no Shift_JIS form", "\x1b$D0!\x1b(Bx", L"\xFFFDx"},
      {"lone first byte does not swallow the escape", "\x1b$B$\x1b(Babc", L"\xFFFD" L"abc"},
      {"raw Shift_JIS inside passes through", "a\x82\xa0", L"aあ"},
      {"a raw lead pairs with the ASCII after it", "a\x81@bc", L"a\u3000bc"},
      {"long runs between escapes", std::string(300, 'x') + "\x1b$B$\"\x1b(B" + std::string(300, 'y'),
       std::wstring(300, L'x') + L"あ" + std::wstring(300, L'y')},
      {"unknown escape stays", "\x1b$(Q", L"\x1b$(Q"},
  };
  for (const auto& c : cases) {
    CString out;
    CMailDecoder::DecodeIso2022Jp(out, c.bytes);
    EXPECT_EQ(out.str(), c.text) << c.what;
  }
}

TEST(Iso2022JpTest, StopsInFrontOfAnEncodedWordOnlyWhenAsked) {
  const std::string line = "\x1b$B$\"\x1b(B=?UTF-8?Q?x?=";
  CString out;
  size_t stop = 0;
  CMailDecoder::DecodeIso2022Jp(out, line, &stop);
  EXPECT_EQ(out, L"あ");
  // The position counts input bytes, not decoded characters: 3 for the first escape, 2 for the
  // kanji-mode pair, 3 for the second escape.
  EXPECT_EQ(stop, 8u);
  CMailDecoder::DecodeIso2022Jp(out, line);
  EXPECT_EQ(out, L"あ=?UTF-8?Q?x?=");
  // A "=?" at the very first byte does not stop.
  CMailDecoder::DecodeIso2022Jp(out, "=?x", &stop);
  EXPECT_EQ(out, L"=?x");
  // A stop at 0 would mean no progress at all; the whole input is consumed instead and the
  // position is its length.
  EXPECT_EQ(stop, 3u);
}

TEST(EucJpTest, Cases) {
  // 8F announces two more bytes, and only when both are there do the three become one U+FFFD. In
  // 8F B0 41 the 8F and the B0 each fail on their own, which gives two, and the 41 survives as A.
  const DecodeCase cases[] = {
      {"kana and kanji", Bytes({0xA4, 0xA2, 0xB0, 0xA1}), L"あ亜"},
      {"SS2 half-width katakana", Bytes({0x8E, 0xB1, 0x41}), L"ｱA"},
      {"three-byte JIS X 0212 is one U+FFFD", Bytes({0x8F, 0xB0, 0xA1, 0x41, 0xA4, 0xA2}), L"\xFFFD" L"Aあ"},
      {"SS3 cut short", Bytes({0x8F, 0xB0, 0x41}), L"\xFFFD\xFFFD" L"A"},
      {"lead without second keeps the ASCII", Bytes({0xA4, 0x41}), L"\xFFFD" L"A"},
      {"stray byte", Bytes({0x90, 0x41}), L"\xFFFD" L"A"},
      {"lead at the end", Bytes({0x41, 0xA4}), L"A\xFFFD"},
      {"long runs around a kanji", std::string(300, 'x') + Bytes({0xB0, 0xA1}) + std::string(300, 'y'),
       std::wstring(300, L'x') + L"亜" + std::wstring(300, L'y')},
  };
  for (const auto& c : cases) {
    CString out;
    DecodeEucJp(out, c.bytes);
    EXPECT_EQ(out.str(), c.text) << c.what;
  }
  CString out;
  size_t stop = 0;
  DecodeEucJp(out, "\xa4\xa2=?x", &stop);
  EXPECT_EQ(out, L"あ");
  EXPECT_EQ(stop, 2u);
}

// Every JIS X 0208 code reads the same in ISO-2022-JP and in EUC-JP as its
// Shift_JIS form does.
TEST(JisCodesTest, EveryCodeReadsAsItsShiftJisForm) {
  // The escape stands only once, so kanji mode has to hold over all the pairs that follow.
  std::string jis = "\x1B$B";
  std::string euc;
  std::string sjis;
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      BYTE s1 = 0;
      BYTE s2 = 0;
      ASSERT_TRUE(JisToShiftJis(static_cast<BYTE>(j1), static_cast<BYTE>(j2), s1, s2));
      jis += Bytes({j1, j2});
      // EUC-JP is the JIS code with the top bit set in both bytes: 30 21 becomes B0 A1.
      euc += Bytes({j1 | 0x80, j2 | 0x80});
      sjis += Bytes({s1, s2});
    }
  }
  std::wstring expected;
  AppendShiftJisToWide(expected, sjis);
  // Unassigned codes count too: each must give exactly one unit, 8836 in all, or everything behind
  // it would shift.
  ASSERT_EQ(expected.size(), 94u * 94u);
  CString out;
  DecodeIso2022JpText(out, jis);
  EXPECT_EQ(out.str(), expected);
  DecodeEucJp(out, euc);
  EXPECT_EQ(out.str(), expected);
}

// UTF-8 is recognised even under a Latin-1 label: C3 A9 declared as 28591 gives é, not two
// characters, while a lone E9 is still read as Latin-1.
TEST(CharsetToWideTest, DispatchByCodePage) {
  const struct {
    UINT codePage;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {0, "caf\xC3\xA9", L"café"},          // UTF-8 inside text without a charset
      {20127, "caf\xC3\xA9", L"café"},      // ... or declared US-ASCII
      {28591, "caf\xE9", L"café"},          // Latin-1
      {28591, "caf\xC3\xA9", L"café"},
      {932, "\x88\x9f", L"亜"},
      {65001, "\xE3\x81\x82", L"あ"},
      {1200, Bytes({0x42, 0x30, 0x41, 0x00}), L"あA"},
      {1201, Bytes({0x30, 0x42, 0x00, 0x41}), L"あA"},
      {1201, Bytes({0x30, 0x42, 0x00}), L"あ\xFFFD"},  // odd last byte
      {50220, "\x1b$B0!\x1b(B", L"亜"},
      {51932, "\xb0\xa1", L"亜"},
      {28595, "\xB0", L"А"},                // Cyrillic
      {12345, "\x88\x9f", L"亜"},            // a code page nobody knows reads as ANSI text
  };
  for (const auto& c : cases) {
    CString out;
    // 99 is the length of no case, so an end position that is never written fails the check below.
    size_t end = 99;
    CMailDecoder::CharsetToWide(out, c.bytes.data(), static_cast<int>(c.bytes.size()), c.codePage, &end);
    EXPECT_EQ(out.str(), c.text) << c.codePage;
    EXPECT_EQ(end, c.bytes.size()) << c.codePage;
  }
}

TEST(CharsetToWideTest, BytesAfterANulAreKeptForEveryDecoder) {
  const std::string bytes("a\0b\xE3\x81\x82", 6);
  for (UINT cp : {0u, 20127u, 28591u, 932u, 65001u, 50220u, 51932u}) {
    CString out;
    CMailDecoder::CharsetToWide(out, bytes.data(), static_cast<int>(bytes.size()), cp);
    // Only a lower bound, because the three bytes after the b give a different number of units
    // from one code page to another. It is an ASSERT since the lines below index into the text.
    ASSERT_GE(out.GetLength(), 3) << cp;
    EXPECT_EQ(out[1], L'\0') << cp;
    EXPECT_EQ(out[2], L'b') << cp;
  }
  // The zero-terminated form stops at the NUL and reports its position.
  CString out;
  size_t end = 0;
  CMailDecoder::CharsetToWide(out, bytes.data(), -1, 0, &end);
  EXPECT_EQ(out, L"a");
  EXPECT_EQ(end, 1u);
}

TEST(CharsetToWideTest, CodePageToWideDropsOnlyTheTerminatingNul) {
  CString out;
  // A NUL counted as the last byte is taken for the terminator, so a length that includes it does
  // no harm; one in the middle is text and stays.
  CodePageToWide(28591, out, "ab\0", 3);
  EXPECT_EQ(out.str(), L"ab");
  CodePageToWide(28591, out, "a\0b", 3);
  EXPECT_EQ(out.str(), std::wstring(L"a\0b", 3));
}

TEST(Utf8Test, MixedUtf8ToWide) {
  CString out;
  EXPECT_TRUE(MixedUtf8ToWide("\x63\x61\x66\xC3\xA9", out, 28591));
  EXPECT_EQ(out, L"café");
  // The result tells whether UTF-8 was found, not whether the conversion worked: out is filled
  // either way, here from the code page given. Unlike DecodeMixedUtf8, this function goes on
  // reading UTF-8 after a Shift_JIS character, as the next case shows.
  EXPECT_FALSE(MixedUtf8ToWide("\x63\x61\x66\xE9", out, 28591));
  EXPECT_EQ(out, L"café");
  EXPECT_TRUE(MixedUtf8ToWide("\x88\x9f\xE3\x81\x82\x88\x9f", out, 0));
  EXPECT_EQ(out, L"亜あ亜");
}

TEST(Utf8Test, FindMultiByteSequence) {
  // The search steps over bytes that start nothing. In 80 BF F8 88 C3 A9 the first four bytes are
  // continuation bytes without a lead or a lead that is not accepted, so the hit is at 4 with
  // length 2.
  const struct {
    std::string bytes;
    bool found;
    size_t pos, len;
  } cases[] = {
      {"\xC3\xC3\xA9", false, 0, 0},       // the second C3 breaks the first and is skipped
      {"ab\xE3\x81\x82", true, 2, 3},
      {"\xED\xA0\x80", false, 0, 0},        // an encoded surrogate
      {"\xED\x9F\xBF", true, 0, 3},         // U+D7FF is fine
      {"x\xF0\x9F\x98\x80", true, 1, 4},
      {"\xC0\x80", true, 0, 2},             // overlong forms are taken as they are
      {"\xE3\x81", false, 0, 0},            // cut short at the end
      {"\x80\xBF\xF8\x88\xC3\xA9", true, 4, 2},
      {"plain", false, 0, 0},
  };
  for (const auto& c : cases) {
    size_t pos = 0, len = 0;
    EXPECT_EQ(FindUtf8MultiByteSequence(c.bytes, &pos, &len), c.found) << c.bytes;
    if (c.found) {
      EXPECT_EQ(pos, c.pos);
      EXPECT_EQ(len, c.len);
    }
    EXPECT_EQ(ContainsUtf8MultiByte(c.bytes), c.found);
  }
}

// Looks only at the start of the text. 0 stands for ASCII and for empty, broken or surrogate input
// alike, so a loop that advances by this result has to step over such bytes itself.
TEST(Utf8Test, SequenceLength) {
  EXPECT_EQ(GetUtf8SequenceLength("\xC3\xA9"), 2);
  EXPECT_EQ(GetUtf8SequenceLength("\xE3\x81\x82z"), 3);
  EXPECT_EQ(GetUtf8SequenceLength("\xF0\x9F\x98\x80"), 4);
  EXPECT_EQ(GetUtf8SequenceLength("A"), 0);
  EXPECT_EQ(GetUtf8SequenceLength("\xE3\x81"), 0);
  EXPECT_EQ(GetUtf8SequenceLength("\xED\xB0\x80"), 0);
  EXPECT_EQ(GetUtf8SequenceLength(""), 0);
}

// 0x7FF, 0xFFFF and 0x10FFFF are the last code points that take two, three and four bytes.
TEST(Utf8Test, Encode) {
  const struct {
    UINT cp;
    std::string bytes;
  } cases[] = {
      {0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"}, {0x3042, "\xE3\x81\x82"},
      {0xFFFF, "\xEF\xBF\xBF"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    char buffer[4] = {};
    int n = CMailDecoder::Utf8Encode(buffer, c.cp);
    // The returned count is the only length to go by, since a four-byte result fills the buffer
    // and leaves no room for a terminator.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.bytes) << c.cp;
  }
  // Filled so that a write would show: one past the last code point must give 0 and leave the
  // buffer as it was.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(CMailDecoder::Utf8Encode(buffer, 0x110000), 0);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(Utf8Test, WideToUtf8OfCString) {
  // D83D DE00 is the surrogate pair of U+1F600 and has to be joined into one four-byte sequence;
  // encoding each half alone would give two invalid three-byte ones.
  const CString text(L"aあ\xD83D\xDE00");
  EXPECT_EQ(WideToUtf8(text), CStringA("a\xE3\x81\x82\xF0\x9F\x98\x80"));
  CString back;
  Utf8ToWide("a\xE3\x81\x82\xF0\x9F\x98\x80", back);
  EXPECT_EQ(back, text);
}

}  // namespace

// The parser stores plain ASCII text as it came on the strength of this:
// in every code page that claims it, and as ANSI text, each byte 0x01-0x7F
// but ESC is the unit of the same value (0x5C and 0x7E included).
TEST(CharsetToWideTest, AsciiReadsAsItselfWhereTheTableSaysSo) {
  std::string ascii;
  std::wstring units;
  for (int b = 1; b < 0x80; ++b) {
    // ESC opens a mode switch in the ISO-2022 encodings, so it cannot stand for itself there.
    if (b == 0x1B) continue;
    ascii.push_back(static_cast<char>(b));
    units.push_back(static_cast<wchar_t>(b));
  }
  EXPECT_EQ(CString(CStringA(ascii)).str(), units);
  for (const CharsetEntry& row : GetCharsetTable()) {
    if (!ReadsAsciiAsItself(row.codePage)) continue;
    EXPECT_EQ(Decode(row.codePage, ascii), units) << row.mimeName;
  }
  for (UINT cp : {0u, 1250u, 1252u, 1258u, 21866u, 437u, 852u, 855u, 866u, 874u, 28601u, 28603u, 28605u, 28606u}) {
    ASSERT_TRUE(ReadsAsciiAsItself(cp)) << cp;
    EXPECT_EQ(Decode(cp, ascii), units) << cp;
  }
  // Where the same bytes read otherwise, the claim is not made.
  for (UINT cp : {1200u, 1201u, 50225u, 65000u}) {
    EXPECT_FALSE(ReadsAsciiAsItself(cp)) << cp;
    if (cp != 65000u) {
      // In UTF-16 two bytes make one unit: under 1200 the first two, 01 02, become U+0201.
      EXPECT_NE(Decode(cp, ascii), units) << cp;
    }
  }
}
