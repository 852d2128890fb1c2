/*
 * Checks the decoders for mail transfer encodings, percent escapes and numeric HTML references,
 * and the line cutter. Most tests are tables of input and expected output, with malformed input
 * beside the well-formed, because what happens to broken text is part of the contract: percent
 * decoding drops a broken escape, while a broken HTML reference stays as written.
 */
#include "core/transfer_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TransferEncodingTest, CodesAndNames) {
  // Case and surrounding blanks do not matter, but the whole word must match. Binary, empty and
  // unknown values share kEncodingNone.
  const struct {
    const char* value;
    int code;
  } cases[] = {
      {"base64", kEncodingBase64},  {"BASE64", kEncodingBase64},     {" Base64\t", kEncodingBase64},
      {"quoted-printable", kEncodingQuotedPrintable}, {"7bit", kEncoding7Bit}, {"8BIT", kEncoding8Bit},
      {"binary", kEncodingNone},    {"", kEncodingNone},             {"base64x", kEncodingNone},
  };
  for (const auto& c : cases) EXPECT_EQ(GetTransferEncodingCode(c.value), c.code) << c.value;
  EXPECT_STREQ(GetTransferEncodingName(kEncodingBase64), "base64");
  EXPECT_STREQ(GetTransferEncodingName(kEncodingQuotedPrintable), "quoted-printable");
  EXPECT_STREQ(GetTransferEncodingName(kEncoding8Bit), "8bit");
  EXPECT_STREQ(GetTransferEncodingName(0x50000000), "");
  EXPECT_EQ(GetEncodedWordEncoding("b"), kEncodingBase64);
  EXPECT_EQ(GetEncodedWordEncoding("Q"), kEncodingQuotedPrintable);
  EXPECT_EQ(GetEncodedWordEncoding("BQ"), kEncodingNone);
  EXPECT_EQ(GetEncodedWordEncoding(""), kEncodingNone);
}

TEST(AlphabetTest, Base64AndHexValues) {
  EXPECT_EQ(Base64Value('A'), 0);
  EXPECT_EQ(Base64Value('z'), 51);
  EXPECT_EQ(Base64Value('9'), 61);
  EXPECT_EQ(Base64Value('+'), 62);
  EXPECT_EQ(Base64Value('/'), 63);
  EXPECT_EQ(Base64Value('='), 255);
  // This byte is negative where char is signed, so it must not be used directly as a table index.
  EXPECT_EQ(Base64Value('\x82'), 255);
  EXPECT_EQ(HexValue('f'), 15);
  EXPECT_EQ(HexValue('A'), 10);
  EXPECT_EQ(HexValue('g'), 255);
  EXPECT_EQ(HexValue(L'7'), 7);
  EXPECT_EQ(HexValue(static_cast<wchar_t>(0xFF10)), 255);  // full-width digit
  EXPECT_TRUE(IsEncodedWordStart("a=?", 1));
  // The text ends right after "=", so looking for the "?" must stop at the end.
  EXPECT_FALSE(IsEncodedWordStart("a=", 1));
}

TEST(PercentDecodeTest, Cases) {
  // A "%" without two hex digits is dropped together with a single digit after it, so "%4x" leaves
  // "x". In "%%41" the first "%" goes and "%41" still decodes. The last row passes a length
  // because its result begins with a null.
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"%E3%81%82", "\xE3\x81\x82"}, {"a%20b", "a b"},  {"100%", "100"}, {"%zz", "zz"},
      {"%4x", "x"},                  {"%4", ""},         {"%%41", "A"},   {"plain", "plain"},
      {"%00a", std::string("\0a", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.text).str(), c.bytes) << c.text;
  // Each escape becomes one wide character; the bytes are not joined as UTF-8.
  EXPECT_EQ(PercentDecodeW(L"%E3%41x%").str(), std::wstring(L"\xE3" L"Ax"));
}

TEST(HtmlEntitiesTest, NumericReferences) {
  // A reference needs a number that runs right up to the ";" and is at most 0x10FFFF, otherwise it
  // stays. Zero vanishes and a lone surrogate becomes U+FFFD. After a failed "&#" the scan goes on
  // directly behind it, so the "&#x41;" in the last row is still found.
  const struct {
    std::wstring text;
    std::wstring decoded;
  } cases[] = {
      {L"&#x3042;", L"あ"},
      {L"&#12354;", L"あ"},
      {L"&#X41;&#66;", L"AB"},
      {L"&#x110000;", L"&#x110000;"},
      {L"&#65 more;", L"&#65 more;"},  // the number does not end at the ";"
      {L"&#65", L"&#65"},
      {L"&#-65;", L"&#-65;"},
      {L"&# 65;", L"A"},                // leading blanks are read as strtol reads them
      {L"&#;", L"&#;"},
      {L"&#0;x", L"x"},
      {L"&#x1F600;", L"\xD83D\xDE00"},
      {L"&#xD800;", L"\xFFFD"},
      {L"&#99999999999999999999;", L"&#99999999999999999999;"},
      {L"a &amp; b", L"a &amp; b"},
      {L"&#&#x41;", L"&#A"},
  };
  for (const auto& c : cases) {
    CString text(c.text);
    DecodeHtmlNumericEntities(text);
    EXPECT_EQ(text.str(), c.decoded);
  }
}

TEST(CutNextLineTest, ViewAndBuffer) {
  const std::wstring text = L"one\r\ntwo\n\r\nlast\r";
  std::vector<std::wstring> lines;
  // CutNextLine moves pos past the line feed it consumed, so the loop ends when pos reaches the
  // end of the text.
  size_t pos = 0;
  while (pos < text.size()) lines.emplace_back(CutNextLine(text, pos));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], L"one");
  EXPECT_EQ(lines[1], L"two");
  EXPECT_EQ(lines[2], L"");
  EXPECT_EQ(lines[3], L"last\r");  // no LF after it: the rest is the line

  wchar_t buffer[] = L"a\r\nb";
  wchar_t* p = buffer;
  EXPECT_STREQ(CutNextLine(p), L"a");
  EXPECT_STREQ(CutNextLine(p), L"b");
  // After the last line p rests on the terminating null, which lets a caller loop on *p.
  EXPECT_EQ(*p, L'\0');
}

}  // namespace
