/*
 * Exercises CMailDecoder and DecodeQuotedPrintable on mail text: Base64 fed in pieces,
 * quoted-printable, encoded words in header and body lines, raw eight-bit text whose charset is
 * guessed, and extended file-name parameters. Most tests walk a table of inputs with the exact
 * bytes, wide text and return value expected. The decoder keeps state between calls, such as a
 * Base64 carry and pending bytes, so table rows build a fresh decoder and only tests about
 * continuation reuse one. Base64 input goes through DecodeLines, which flags the first piece, and
 * line decoding mostly goes through DecodeOne, which also checks that nothing is left pending.
 */
#include "core/mail_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>

namespace {

// Sizes the buffer for four characters per started group of three bytes, plus the NUL that
// EVP_EncodeBlock writes. The returned count leaves the NUL out, so the resize cuts it off: 57
// bytes need 4 * 19 + 1 = 77 places and give 76 characters.
std::string EncodeBase64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Decodes lines one call each, as the body parser does.
std::string DecodeLines(CMailDecoder& decoder, const std::vector<std::string>& lines) {
  std::string out;
  bool first = true;
  for (const auto& line : lines) {
    // Only the first call passes true. Later calls continue the same text, so characters left over
    // from one line complete a group with the next.
    out += decoder.DecodeBase64(line, first).str();
    first = false;
  }
  return out;
}

struct Base64Case {
  const char* what;
  std::vector<std::string> lines;
  std::string bytes;
  // Characters of an unfinished group of four that the decoder should still hold after the last
  // line; they have produced no output yet.
  int carry;
};

TEST(Base64Test, LinesAndCarry) {
  const std::string line76 = EncodeBase64(std::string(57, 'x'));
  ASSERT_EQ(line76.size(), 76u);
  // In "odd lengths" the pieces hold 1 + 4 + 3 + 2 = 10 characters: two full groups give the six
  // bytes ABCDEF and the last two characters stay as a carry of 2. Stray characters and empty
  // lines must not count towards a group, while padding closes one and leaves a carry of 0.
  const Base64Case cases[] = {
      {"3 then 5 characters", {"QUJ", "DRA=="}, "ABCD", 0},
      {"one padded line", {"QUJDRA=="}, "ABCD", 0},
      {"76 characters leave no carry", {line76}, std::string(57, 'x'), 0},
      {"odd lengths", {"Q", "UJDR", "EVG", "SA"}, "ABCDEF", 2},
      {"blank inside a line", {"QU JD", "REVG"}, "ABCDEF", 0},
      {"foreign character inside a line", {"QUJD\xE3\x81\x82RE", "VG"}, "ABCDEF", 0},
      {"CR at the end of each line", {"QUJ\r", "DREVG\r"}, "ABCDEF", 0},
      {"padding in the middle starts a new group", {"QQ==Qg=="}, "AB", 0},
      {"padding on the next line", {"QQ", "=="}, "A", 0},
      {"empty line keeps the carry", {"QU", "", "JD"}, "ABC", 0},
      {"whole groups after a carry and a stray blank", {"QUJ", "DRE VGR0hJSktMTU5P"}, "ABCDEFGHIJKLMNO", 0},
  };
  for (const auto& c : cases) {
    CMailDecoder decoder;
    EXPECT_EQ(DecodeLines(decoder, c.lines), c.bytes) << c.what;
    EXPECT_EQ(decoder.m_nBase64Carry, c.carry) << c.what;
  }
}

TEST(Base64Test, TinyPiecesWithStrayCharactersMatchTheWholeInput) {
  // The fixed seed gives the same data on every run. 3000 bytes divide evenly by three, so the
  // encoded text is 4000 characters without any padding and can be cut anywhere.
  std::mt19937 rng(42);
  std::string data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<char>(rng() & 0xFF));
  const std::string encoded = EncodeBase64(data);

  CMailDecoder whole;
  ASSERT_EQ(whole.DecodeBase64(encoded, true).str(), data);

  // None of these is in the standard Base64 alphabet, so the decoder has to skip each one. '=' is
  // left out because it would end a group early and change the result.
  const char strays[] = {' ', '\t', '\r', '*', '\x82', '-', '.'};
  std::vector<std::string> pieces;
  for (size_t i = 0; i < encoded.size();) {
    size_t n = 1 + rng() % 7;
    std::string piece = encoded.substr(i, n);
    // The position may equal the piece's length, so a stray can also stand first or last, right
    // beside a carry.
    if (rng() % 3 == 0) piece.insert(rng() % (piece.size() + 1), 1, strays[rng() % std::size(strays)]);
    pieces.push_back(piece);
    // Advances by the encoded characters taken, not by the piece's length, which may include a
    // stray. The last step may pass the end; substr has already shortened that piece.
    i += n;
  }
  CMailDecoder split;
  EXPECT_EQ(DecodeLines(split, pieces), data);
}

// Long runs are decoded many characters at a time: every byte value at
// every place of such a run, and runs that start after a carry, decode as
// the same text fed one character a call does.
TEST(Base64Test, EveryByteAnywhereInALongRunDecodesAsCharacterByCharacter) {
  std::mt19937 rng(7);
  std::string data;
  for (int i = 0; i < 90; ++i) data.push_back(static_cast<char>(rng() & 0xFF));
  const std::string encoded = EncodeBase64(data);  // 120 characters
  // Reference result: with one character a call, no run is ever longer than one, so each group is
  // built up through the carry. The final carry is returned too, for comparison.
  auto oneByOne = [](const std::string& text) {
    CMailDecoder decoder;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) out += decoder.DecodeBase64(text.substr(i, 1), i == 0).str();
    return std::make_pair(out, decoder.m_nBase64Carry);
  };
  // The step of 5 shares no factor with 4 or 16, so the 24 positions tried reach every place
  // within a group of four and within a block of sixteen characters.
  for (size_t at = 0; at < encoded.size(); at += 5) {
    for (int value = 0; value < 256; ++value) {
      std::string text = encoded;
      text[at] = static_cast<char>(value);
      CMailDecoder whole;
      const std::string decoded = whole.DecodeBase64(text, true).str();
      const auto expected = oneByOne(text);
      ASSERT_EQ(decoded, expected.first) << at << " " << value;
      // Equal bytes alone could hide a skipped or doubled character at the end; the carry shows
      // it.
      ASSERT_EQ(whole.m_nBase64Carry, expected.second) << at << " " << value;
    }
  }
  // Carries of one, two and three characters shift the long run against the group boundary in each
  // way possible.
  for (const char* carried : {"Q", "QU", "QUJ"}) {
    CMailDecoder lines;
    std::string out = lines.DecodeBase64(carried, true).str();
    out += lines.DecodeBase64(encoded, false).str();
    EXPECT_EQ(out, oneByOne(carried + encoded).first) << carried;
  }
}

TEST(Base64Test, ResetDropsTheCarry) {
  CMailDecoder decoder;
  EXPECT_EQ(decoder.DecodeBase64("QUJDR", true), CStringA("ABC"));
  EXPECT_EQ(decoder.m_nBase64Carry, 1);
  decoder.ResetBase64();
  // Passing false marks this as a continuation, so only ResetBase64 can have removed the carried
  // 'R'. Were it still held, the groups would start one character early and the bytes would not be
  // ABC.
  EXPECT_EQ(decoder.DecodeBase64("QUJD", false), CStringA("ABC"));
}

TEST(QuotedPrintableTest, Cases) {
  // A lone '=' at the very end is dropped as a soft line break, but an '=' not followed by two hex
  // digits stays text. In "=E3=81==82=8" the third '=' is kept because "=8" is no hex pair, the
  // next escape still decodes, and the cut-off "=8" stays.
  const struct {
    std::string text;
    // When set, a literal '_' becomes a blank. An underscore written as "=5F" must survive, so the
    // replacement applies to the input and not to the decoded bytes.
    bool underscore;
    std::string bytes;
  } cases[] = {
      {"=41=4a", false, "AJ"},
      {"=4G", false, "=4G"},
      {"abc=", false, "abc"},
      {"=", false, ""},
      {"a=\t", false, "a=\t"},
      {"=e3=81=82", false, "\xE3\x81\x82"},
      {"=E3=81==82=8", false, "\xE3\x81=\x82=8"},
      {"a_b", true, "a b"},
      {"a_b", false, "a_b"},
      {"=5F", true, "_"},
      {std::string("a\0=41", 5), false, std::string("a\0A", 3)},
      {"_=41__b=", true, " A  b"},
      {"plain run=3D=3dmore=", false, "plain run==more"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeQuotedPrintable(c.text, c.underscore).str(), c.bytes) << c.text;
}

struct LineCase {
  const char* what;
  std::string line;
  // Mode 2 is header decoding: underscores in Q words become blanks, and any run of blanks between
  // words vanishes. Mode 1 keeps underscores and drops only a single blank. Mode 10 also reports
  // the code page guessed for raw text.
  int mode;
  std::wstring text;
  // The encoding of the first word, or in mode 10 the guessed code page, or 0 when there is
  // neither.
  int result;
};

std::wstring DecodeOne(const std::string& line, int mode, int* result = nullptr, UINT codePage = 0) {
  CMailDecoder decoder;
  CString out;
  int r = decoder.DecodeLine(out, line, mode, true, codePage);
  if (result) *result = r;
  // A finished line must leave no bytes waiting, or they would leak into the next one. EXPECT is
  // used because ASSERT cannot return from a function that has a value to give back.
  EXPECT_TRUE(decoder.m_strPending.IsEmpty());
  return out.str();
}

TEST(DecodeLineTest, EncodedWords) {
  const int B = kEncodingBase64;
  const int Q = kEncodingQuotedPrintable;
  // Neighbouring words of one charset are joined as bytes before conversion: E3, 81 and 82 in
  // three words make one あ, where converting each word alone would give broken characters. Words
  // of different charsets are converted separately. ISO-2022-JP keeps its underscores because 0x5F
  // can be half of a two-byte character there. The unknown-charset row expects the Shift_JIS
  // reading of 88 9F, so it depends on that being the ANSI code page.
  const LineCase cases[] = {
      {"UTF-8 Base64", "=?UTF-8?B?44GC44GE44GG?=", 2, L"あいう", B},
      {"ISO-2022-JP Base64", "=?ISO-2022-JP?B?GyRCJCIkJCQmGyhC?=", 2, L"あいう", B},
      {"Shift_JIS Base64", "=?Shift_JIS?B?gqCCooKk?=", 2, L"あいう", B},
      {"lower-case letter", "=?utf-8?b?44GC?=", 2, L"あ", B},
      {"character split across words", "=?UTF-8?B?44E=?= =?UTF-8?B?gg==?=", 2, L"あ", B},
      {"split across three words", "=?UTF-8?Q?=E3?==?UTF-8?Q?=81?= =?UTF-8?Q?=82?=", 2, L"あ", Q},
      {"Q underscore in a header", "=?UTF-8?Q?a_b?=", 2, L"a b", Q},
      {"ISO-2022-JP keeps the underscore", "=?ISO-2022-JP?Q?a_b?=", 2, L"a_b", Q},
      {"body mode keeps the underscore", "=?UTF-8?Q?a_b?=", 1, L"a_b", Q},
      {"one blank between words is dropped", "=?UTF-8?Q?a?= =?UTF-8?Q?b?=", 1, L"ab", Q},
      {"two blanks join in a header", "=?UTF-8?Q?a?=  \t=?UTF-8?Q?b?=", 2, L"ab", Q},
      {"two blanks stay elsewhere", "=?UTF-8?Q?a?=  =?UTF-8?Q?b?=", 1, L"a  b", Q},
      {"different charsets each by their own", "=?UTF-8?B?44GC?==?Shift_JIS?B?gqA=?=", 2, L"ああ", B},
      {"unknown encoding letter gives nothing", "x=?UTF-8?X?abc?=y", 2, L"xy", 0},
      {"unknown charset reads as ANSI", "=?x-unknown?Q?abc=88=9F?=", 2, L"abc亜", Q},
      {"language suffix is ignored", "=?UTF-8*ja?Q?=E3=81=82?=", 2, L"あ", Q},
      {"text around words", "Re: =?UTF-8?B?44GC?= (2)", 2, L"Re: あ (2)", B},
      {"a \"=?\" that is no word follows", "=?UTF-8?Q?a?==?bad", 2, L"a=?bad", Q},
      {"broken word stays text", "=?UTF-8?Q?abc", 2, L"=?UTF-8?Q?abc", 0},
      {"first word decides the result", "=?UTF-8?Q?a?= =?UTF-8?B?Yg==?=", 2, L"ab", Q},
  };
  for (const auto& c : cases) {
    int result = -1;
    EXPECT_EQ(DecodeOne(c.line, c.mode, &result), c.text) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
}

TEST(DecodeLineTest, RawEightBitText) {
  // The order of guesses matters because the encodings overlap. B0 A1 A4 A2 is two EUC-JP
  // characters but also four half-width Shift_JIS ones, and C3 A9 fits UTF-8, EUC-JP and Shift_JIS
  // alike. The rows settle it: UTF-8 wins for the latter and EUC-JP beats Shift_JIS for the
  // former.
  const LineCase cases[] = {
      {"undeclared ISO-2022-JP before a word", "ab \x1b$B$\"\x1b(B=?UTF-8?Q?x?=", 10, L"ab あx", 50220},
      {"Shift_JIS", "Subject \x88\x9f\x82\xa0", 10, L"Subject 亜あ", 932},
      {"EUC-JP wins when both fit", "\xb0\xa1\xa4\xa2", 10, L"亜あ", 51932},
      {"UTF-8", "caf\xC3\xA9", 10, L"café", 65001},
      {"nothing fits reads as ANSI", "\x80\x41", 10, L"\x80" L"A", 0},
      {"EUC-JP split by words", "\xa4\xa2=?UTF-8?Q?x?=\xa4\xa4", 10, L"あxい", 51932},
      {"guess not reported in header mode", "\x88\x9f", 2, L"亜", 0},
  };
  for (const auto& c : cases) {
    int result = -1;
    std::wstring text = DecodeOne(c.line, c.mode, &result);
    if (c.line == "\x80\x41") {
      // 0x80 has no Shift_JIS character: whatever stands there, the 'A' after it survives.
      EXPECT_EQ(text.back(), L'A') << c.what;
    } else {
      EXPECT_EQ(text, c.text) << c.what;
    }
    EXPECT_EQ(result, c.result) << c.what;
  }
}

TEST(DecodeLineTest, DeclaredCodePageAndNoWords) {
  CMailDecoder decoder;
  CString out;
  // The false argument leaves encoded words as literal text, so the result is 0 and only the raw
  // bytes are converted, by the declared code page 932.
  EXPECT_EQ(decoder.DecodeBodyLine(out, "=?UTF-8?B?44GC?= \x88\x9f", false, 932), 0);
  EXPECT_EQ(out, L"=?UTF-8?B?44GC?= 亜");
  // Decoding appends to its output, so the string has to be emptied between checks.
  out.Empty();
  decoder.DecodeBodyLine(out, "\x1b$B$\"\x1b(B =?x \x1b$B$$\x1b(B", false, 50220);
  EXPECT_EQ(out, L"あ =?x い");
}

TEST(DecodeLineTest, OutputIsAppendedAndNullFlushes) {
  CMailDecoder decoder;
  CString out(L"[");
  decoder.DecodeHeaderLine(out, "=?UTF-8?B?44GC?=", true, 0);
  EXPECT_EQ(out, L"[あ");
  // Pending bytes are set by hand, since a normally decoded line leaves none. They need their code
  // page beside them to be converted later.
  decoder.m_strPending = "\xE3\x81\x84";
  decoder.m_nPendingCodePage = 65001;
  // A null line carries no text and only flushes: the three pending bytes become one い at the end
  // of the output.
  EXPECT_EQ(decoder.DecodeLine(out, nullptr, 2, true, 0), 0);
  EXPECT_EQ(out, L"[あい");
  EXPECT_TRUE(decoder.m_strPending.IsEmpty());
  // An empty line adds nothing. A second い here would mean that the flush had not cleared the
  // pending bytes.
  EXPECT_EQ(decoder.DecodeLine(out, "", 2, true, 0), 0);
  EXPECT_EQ(out, L"[あい");
}

TEST(DecodeLineTest, FeedingALineByBytesOfAStringWithNul) {
  // The explicit length of 18 covers 'a', the NUL and the 16 characters of the word. Built from
  // the literal alone, the string would end at the NUL and the word would never be reached.
  const std::string line("a\0=?UTF-8?B?44GC?=", 18);
  CMailDecoder decoder;
  CString out;
  decoder.DecodeLine(out, line, 2, true, 0);
  EXPECT_EQ(out.str(), std::wstring(L"a\0あ", 3));
}

TEST(DecodeLineTest, HostileLinesFinish) {
  // Many starts of words that never end, and raw runs between them: each
  // would cost a scan of the whole rest if it were searched again.
  std::string broken;
  for (int i = 0; i < 200000; ++i) broken += "=?a?b?";
  std::string raw;
  // This gives 100,000 starts in 400,000 bytes and no "?=" at all. Searching the rest again from
  // each start would take about 20 billion steps.
  for (int i = 0; i < 100000; ++i) raw += "\xa4\xa2=?";
  for (const std::string* line : {&broken, &raw}) {
    CMailDecoder decoder;
    CString out;
    // Mode 10 brings in charset guessing as well, so its cost over the raw runs is part of the
    // test. Only some output is checked; a slow scan shows as a test that does not finish in
    // reasonable time.
    decoder.DecodeLine(out, *line, 10, true, 0);
    EXPECT_GT(out.GetLength(), 0);
  }
}

TEST(HeaderValueTest, FoldedSubjectAndDoubleEncoding) {
  CMailDecoder decoder;
  CString out;
  // A folded subject: its continuation is joined without the folding blank
  // (or keeps a tab), and a character is split across the fold.
  EXPECT_EQ(decoder.DecodeHeaderValue(out, "=?UTF-8?B?5pel5pys6A==?==?UTF-8?B?qp7jga7ku7blkI3jgafjgZk=?="),
            kEncodingBase64);
  EXPECT_EQ(out, L"日本語の件名です");
  out.Empty();
  EXPECT_EQ(decoder.DecodeHeaderValue(out, "=?UTF-8?B?5pel5pys6A==?=\t=?UTF-8?B?qp7jga7ku7blkI3jgafjgZk=?="),
            kEncodingBase64);
  // A tab between the words counts as a blank there and vanishes, so the output equals that of the
  // directly joined words.
  EXPECT_EQ(out, L"日本語の件名です");
  out.Empty();
  // Encoded twice: the decoded text is itself an encoded word.
  decoder.DecodeHeaderValue(out, "=?UTF-8?B?PT9JU08tMjAyMi1KUD9CP0d5UkNKVVlsT1NWSUd5aEM/PQ==?=");
  EXPECT_EQ(out, L"テスト");
}

TEST(HeaderValueTest, GetHeaderWordEncoding) {
  CMailDecoder decoder;
  EXPECT_EQ(decoder.GetHeaderWordEncoding("=?UTF-8?Q?x?="), kEncodingQuotedPrintable);
  // Plain text before a word is passed over, and the first word decides even when a later one uses
  // the other encoding.
  EXPECT_EQ(decoder.GetHeaderWordEncoding("a =?UTF-8?B?eA==?= =?UTF-8?Q?x?="), kEncodingBase64);
  // Raw eight-bit text gives 0: no guessed code page is reported here.
  EXPECT_EQ(decoder.GetHeaderWordEncoding("plain \x88\x9f"), 0);
}

TEST(DecodeMimeHeaderTest, Cases) {
  // Unlike DecodeLine, the last word's encoding is returned, and underscores stay as they are. The
  // result is 0 as soon as text stands beside the words, although the words in it are still
  // decoded.
  const struct {
    const char* what;
    std::string value;
    std::wstring text;
    int result;
  } cases[] = {
      {"words only", "=?UTF-8?B?44GC?= =?UTF-8?B?44GE?=", L"あい", kEncodingBase64},
      {"split character", "=?UTF-8?B?44E=?= =?UTF-8?B?gg==?=", L"あ", kEncodingBase64},
      {"last word's encoding", "=?UTF-8?B?44GC?==?UTF-8?Q?=E3=81=84?=", L"あい", kEncodingQuotedPrintable},
      {"underscores stay", "=?UTF-8?Q?a_b?=", L"a_b", kEncodingQuotedPrintable},
      {"not a word: unchanged", "name \x88\x9f.txt", L"name 亜.txt", 0},
      {"word then text: nothing lost", "=?UTF-8?B?44GC?= abc =?UTF-8?B?44GE?=", L"あ abc い", 0},
  };
  for (const auto& c : cases) {
    CMailDecoder decoder;
    // The old content must be gone afterwards: this method replaces its output, where DecodeLine
    // appends.
    CString out(L"old");
    EXPECT_EQ(decoder.DecodeMimeHeader(out, c.value), c.result) << c.what;
    EXPECT_EQ(out.str(), c.text) << c.what;
  }
}

TEST(Rfc2231Test, Values) {
  // Percent decoding depends on the name: it must end in '*', with nothing or a piece number
  // before that. "filename*0" and "filename*x*" therefore return their value untouched. A charset
  // is read only from a value with the quoted prefix; otherwise the code page stays 0.
  const struct {
    const char* what;
    const char* name;
    std::string value;
    std::string bytes;
    UINT codePage;
  } cases[] = {
      {"charset, empty language", "filename*", "UTF-8''%E3%81%82", "\xE3\x81\x82", 65001},
      {"first numbered piece", "filename*0*", "ISO-2022-JP'ja'%1B%24B%24%22%1B%28B", "\x1b$B$\"\x1b(B", 50220},
      {"continuation that begins with %", "filename*1*", "%E3%81%84", "\xE3\x81\x84", 0},
      {"continuation with plain text", "filename*1*", "def%E3%81%84.txt", "def\xE3\x81\x84.txt", 0},
      {"two-digit piece number", "filename*12*", "x%41", "xA", 0},
      {"not extended: unchanged", "filename*0", "a%41", "a%41", 0},
      {"plain name: unchanged", "filename", "a%41", "a%41", 0},
      {"first piece without quotes", "filename*", "a%41", "aA", 0},
      {"odd suffix: unchanged", "filename*x*", "a%41", "a%41", 0},
  };
  for (const auto& c : cases) {
    CMailDecoder decoder;
    UINT cp = 0;
    EXPECT_EQ(decoder.DecodeRfc2231Value(c.name, c.value, cp).str(), c.bytes) << c.what;
    EXPECT_EQ(cp, c.codePage) << c.what;
  }
}

TEST(Rfc2231Test, ContinuedPercentEncodedFileName) {
  const struct {
    const char* name;
    const char* value;
  } pieces[] = {
      {"filename*0*", "UTF-8''%E6%97%A5%E6%9C"},
      {"filename*1*", "%AC%E8%AA%9E"},
      {"filename*2*", "%20report.txt"},
  };
  CMailDecoder decoder;
  // Kept outside the loop because only the first piece names the charset; the later pieces must
  // leave it as it is.
  UINT cp = 0;
  std::string bytes;
  for (const auto& p : pieces) bytes += decoder.DecodeRfc2231Value(p.name, p.value, cp).str();
  CString name;
  // Conversion waits until all pieces are joined. The first piece ends with E6 9C and the second
  // begins with AC, which only together form 本, so converting piece by piece would break it.
  CMailDecoder::CharsetToWide(name, bytes, cp);
  EXPECT_EQ(name, L"日本語 report.txt");
}

TEST(ParseEncodedWordTest, PartsAndEnd) {
  CStringA text;
  size_t end = 0;
  UINT cp = 0;
  int enc = 0;
  // The word starts at offset 1 and is 16 characters long, so it ends at 17; passing over the two
  // blanks moves the end to 19. ASSERT is used because the checks below read the outputs.
  ASSERT_TRUE(CMailDecoder::ParseEncodedWord("x=?UTF-8?B?YQ==?=  =?", 1, text, end, cp, enc, true));
  EXPECT_EQ(text, CStringA("YQ=="));
  EXPECT_EQ(cp, 65001u);
  EXPECT_EQ(enc, kEncodingBase64);
  EXPECT_EQ(end, 19u);  // the blanks before the next "=?" are passed over
  ASSERT_TRUE(CMailDecoder::ParseEncodedWord("=?UTF-8?B?YQ==?=  =?", 0, text, end, cp, enc, false));
  EXPECT_EQ(end, 16u);  // without any-blanks, two blanks stay text
  EXPECT_FALSE(CMailDecoder::ParseEncodedWord("=?UTF-8?B", 0, text, end, cp, enc, false));
  // Parsing is tied to the given offset: 'x' stands at 0, and the word behind it is not searched
  // for.
  EXPECT_FALSE(CMailDecoder::ParseEncodedWord("x=?a?b?c?=", 0, text, end, cp, enc, false));
}

TEST(LooksJapaneseTest, Cases) {
  // A run of three Japanese characters is enough even against ten letters; otherwise they must be
  // at least as many as the letters. "123" passes with zero of both, while the empty string, with
  // the same zero counts, must give false and so is a case of its own.
  const struct {
    std::wstring text;
    bool japanese;
  } cases[] = {
      {L"abc", false},
      {L"abcdefghijあいう", true},  // a run of three
      {L"123", true},               // neither letters nor Japanese
      {L"", false},
      {L"ab日", false},
      {L"a日本", true},             // as many Japanese characters as letters
      {L"ab叱c", false},            // not in the set (the list has the other form)
      {L"Re: 会議のお知らせ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(CMailDecoder::LooksJapanese(CString(c.text)), c.japanese) << c.text.size();
}

TEST(MailDecoderTest, StateHelpers) {
  CMailDecoder decoder;
  EXPECT_TRUE(decoder.IsKindOf(RUNTIME_CLASS(CMailDecoder)));
  decoder.m_strWork1 = "a";
  decoder.m_strWork2 = "b";
  decoder.m_nWork = 3;
  // Clears both work strings and also the work number, which the name does not suggest.
  decoder.ClearStrings();
  EXPECT_TRUE(decoder.m_strWork1.IsEmpty());
  EXPECT_TRUE(decoder.m_strWork2.IsEmpty());
  EXPECT_EQ(decoder.m_nWork, 0);
  // With the flag false the answer is false whatever the code page. With it true, 50220, the
  // ISO-2022-JP code page, still gives false while UTF-8 gives true.
  EXPECT_TRUE(CMailDecoder::IsNonJisCharset(true, 65001));
  EXPECT_FALSE(CMailDecoder::IsNonJisCharset(true, 50220));
  EXPECT_FALSE(CMailDecoder::IsNonJisCharset(false, 65001));
}

}  // namespace
