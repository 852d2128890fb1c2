/*
 * Checks how the charset of undeclared bytes is guessed and what is then made of the text. Raw
 * bytes, from literals or from fixture files, go to GuessCharsetCodePage, and for whole bodies the
 * guessed page is handed on to CMailDecoder, so that a wrong guess shows as wrong text. The
 * remaining tests cover the helpers for damaged or mixed text: the mojibake ratio, UTF-8 mixed
 * with other encodings, the searches for a byte pair and for U+FFFD, and the joyo kanji set.
 */
#include "core/charset_guess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/charset.h"
#include "core/joyo_kanji.h"
#include "core/mail_decoder.h"

namespace {

// The body fixtures hold this one text in three encodings, so a single expectation serves them
// all, final newline included.
const wchar_t kBodyText[] = L"お世話になっております。明日の会議の資料を送ります。よろしくお願いします。\n";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened records a failure
// under its name and reads as empty; the calling test goes on.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(QUILLON_FIXTURES) + "/codecs/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GuessCharsetTest, Cases) {
  const struct {
    const char* what;
    std::string bytes;
    // -1 takes all the bytes, any other value only that many from the front. With a limit of 2, E3
    // 81 82 shrinks to E3 81, which is no whole UTF-8 sequence but is a valid Shift_JIS pair,
    // hence 932.
    int count;
    // 0 means that no candidate fits; empty and plain ASCII input give 20127 instead.
    UINT codePage;
  } cases[] = {
      {"empty", "", -1, 20127},
      {"plain ASCII", "Hello, world", -1, 20127},
      {"UTF-8", "\xE3\x81\x82", -1, 65001},
      {"ESC", "a\x1b$B$\"\x1b(B", -1, 50220},
      {"ESC after both Japanese sets are ruled out", "\x81\x20\x1b$B", -1, 0},
      {"Shift_JIS kanji", "\x88\x9f\x82\xa0", -1, 932},
      {"EUC-JP even when Shift_JIS also fits", "\xb0\xa1\xa4\xa2", -1, 51932},
      {"trail 0xFD rules Shift_JIS out", "\x81\xFD", -1, 54936},
      {"GB18030 four-byte form", "\x81\x30\x81\x30", -1, 54936},
      {"a lone 0x80", "\x80", -1, 0},
      {"lead at the very end", "ab\x88", -1, 0},
      {"limited to 0 bytes", "\xE3\x81\x82", 0, 20127},
      {"limited before the UTF-8", "abc\xE3\x81\x82", 3, 20127},
      {"limit cuts a UTF-8 sequence", "\xE3\x81\x82", 2, 932},
  };
  for (const auto& c : cases) EXPECT_EQ(GuessCharsetCodePage(c.bytes, c.count), c.codePage) << c.what;
}

TEST(GuessCharsetTest, JapaneseBodies) {
  EXPECT_EQ(GuessCharsetCodePage(ReadFixture("shift-jis-body.txt")), 932u);
  EXPECT_EQ(GuessCharsetCodePage(ReadFixture("euc-jp-body.txt")), 51932u);
  EXPECT_EQ(GuessCharsetCodePage(ReadFixture("mislabelled-utf8-body.txt")), 65001u);
  for (const char* name : {"shift-jis-body.txt", "euc-jp-body.txt", "mislabelled-utf8-body.txt"}) {
    const std::string bytes = ReadFixture(name);
    CString text;
    CMailDecoder::CharsetToWide(text, bytes, GuessCharsetCodePage(bytes));
    EXPECT_EQ(text.str(), kBodyText) << name;
  }
}

TEST(GuessCharsetTest, UndeclaredIso2022JpSubject) {
  const std::string line = ReadFixture("undeclared-iso2022jp-subject.txt");
  CMailDecoder decoder;
  CString subject;
  EXPECT_EQ(decoder.DecodeLine(subject, line, kDecodeHeader | kDecodeReportSubject, true, 0), 50220);
  EXPECT_EQ(subject, L"Subject: 会議のお知らせ (再送)");
}

// The three bytes have to be consumed together: taken as a pair, they would leave the third byte
// to join the lead of the next character and garble the rest of the line.
TEST(GuessCharsetTest, EucJpThreeByteCharacterIsOneReplacement) {
  const std::string bytes = ReadFixture("euc-jp-jisx0212.txt");
  CString text;
  DecodeEucJp(text, bytes);
  EXPECT_EQ(text, L"あ\xFFFDい\n");
}

TEST(MojibakeRatioTest, MislabelledUtf8Body) {
  const std::string utf8 = ReadFixture("mislabelled-utf8-body.txt");
  CString asShiftJis;
  CMailDecoder::CharsetToWide(asShiftJis, utf8, 932);
  EXPECT_GE(GetMojibakeRatio(asShiftJis), 0.2);
  CString proper;
  CMailDecoder::CharsetToWide(proper, ReadFixture("shift-jis-body.txt"), 932);
  EXPECT_LT(GetMojibakeRatio(proper), 0.2);
  // Without ideographs there is nothing to take a share of, and the result must be 0.0, not the
  // NaN of zero divided by zero.
  EXPECT_EQ(GetMojibakeRatio(CString(L"no ideographs here")), 0.0);
  EXPECT_DOUBLE_EQ(GetMojibakeRatio(CString(L"\x7E32\x4E00")), 0.5);
}

TEST(DecodeMixedUtf8Test, Cases) {
  const struct {
    const char* what;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"ASCII around UTF-8", "abc\xE3\x81\x82" "def", L"abcあdef"},
      {"empty", "", L""},
      {"ISO-2022-JP before UTF-8", "\x1b$B$\"\x1b(B\xE3\x81\x84", L"あい"},
      {"no UTF-8 at all", "\x88\x9f", L"亜"},
  };
  for (const auto& c : cases) {
    // The old content shows that the result replaces what was there, also when the input is empty.
    CString out(L"old");
    DecodeMixedUtf8(c.bytes, out);
    EXPECT_EQ(out.str(), c.text) << c.what;
  }
  // Shift_JIS in front: the whole text is Shift_JIS, also the bytes that
  // looked like UTF-8.
  const std::string mixed = "\x82\xa0\xE3\x81\x82";
  // 82 A0 reads as あ, E3 81 as one pair, and the last 82 is a lead with nothing after it, so no
  // second あ comes out.
  CString expected;
  AnsiToWide(expected, mixed);
  CString out;
  DecodeMixedUtf8(mixed, out);
  EXPECT_EQ(out, expected);
}

TEST(FindCharPairTest, Cases) {
  EXPECT_TRUE(FindCharPair("a \xE2\x80\x94 b", 0xE2, 0x80, 3));
  EXPECT_TRUE(FindCharPair("Hello \xE2\x80\x94", 0xE2, 0x80, 3));  // at the very end
  EXPECT_FALSE(FindCharPair("Hello \xE2\x80", 0xE2, 0x80, 3));
  // The length 4 is given so that the string keeps its NUL and the x behind it; a NUL as third
  // byte is no match.
  EXPECT_FALSE(FindCharPair(std::string("\xE2\x80\0x", 4), 0xE2, 0x80, 3));
  EXPECT_FALSE(FindCharPair("plain", 0xE2, 0x80, 3));
}

TEST(FindReplacementCharTest, Index) {
  // The literal is split because the c would otherwise be read as one more hex digit of the
  // escape.
  EXPECT_EQ(FindReplacementChar(CString(L"ab\xFFFD" L"c\xFFFD")), 2);
  EXPECT_EQ(FindReplacementChar(CString(L"abc")), -1);
}

TEST(JoyoKanjiTest, TheSet) {
  const std::wstring_view chars = GetJoyoKanjiChars();
  ASSERT_EQ(chars.size(), 2135u);
  // Strictly ascending order also rules out duplicates, so the size above counts different
  // characters.
  for (size_t i = 1; i < chars.size(); ++i) ASSERT_LT(chars[i - 1], chars[i]);
  for (wchar_t c : chars) ASSERT_TRUE(IsJoyoKanji(c));
  const struct {
    wchar_t c;
    bool member;
  } cases[] = {
      {0x4E00, true},   {0x9F62, true},  {0x5861, true},  {0x525D, true}, {0x9830, true},
      {0x586B, false},  {0x5265, false}, {0x982C, false}, {0x53F1, false}, {0x3042, false},
      {L'A', false},    {0x4E02, false}, {0x9F63, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsJoyoKanji(c.c), c.member) << std::hex << static_cast<int>(c.c);
}

}  // namespace
