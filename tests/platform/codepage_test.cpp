#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>

namespace {

// iconv read the way the conversion promises: each refused piece, and a
// character cut off at the end, is one U+FFFD, and the reading goes on
// after it: at the next byte where iconv stops in front of what it refuses,
// right where it stopped where it steps over it first (glibc's UHC).
std::wstring ReadThroughIconv(const char* name, const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-32LE", name);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
  std::wstring out;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  const char* failedAt = nullptr;  // a second refusal there skips the byte
  while (inLeft > 0) {
    char buffer[4096];
    char* outp = buffer;
    size_t outLeft = sizeof buffer;
    char* const before = in;
    const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    for (const char* p = buffer; p + 4 <= outp; p += 4) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      const char32_t cp = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<char32_t>(u[3]) << 24);
      out.push_back(static_cast<wchar_t>(cp));
    }
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (in == before && in == failedAt) {
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      } else {
        out.push_back(0xFFFD);
        failedAt = in;
      }
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

// A pair that glibc's UHC converter steps over before it refuses it is one
// U+FFFD: at the end of the text (where skipping a byte more would run past
// it) and before a byte that must not be lost.
TEST(CodePageTest, RefusedKoreanPairIsOneReplacement) {
  EXPECT_EQ(MultiByteToWideString(949, "\xA2\xE8"), L"\xFFFD");
  EXPECT_EQ(MultiByteToWideString(949, "\xA2\xE8" "A"), L"\xFFFD" L"A");
  EXPECT_EQ(MultiByteToWideString(949, "A\xA2\xE8\xA2\xE8"), L"A\xFFFD\xFFFD");
  EXPECT_EQ(MultiByteToWideString(949, "\xB0\xA1\xFF" "B"), L"\xAC00\xFFFD" L"B");
}

// Code pages read byte by byte (or lead byte and trail byte) read every
// text as iconv does: random bytes heavy in lead and trail bytes, cut at
// every length, so that leads meet every kind of next byte and the end.
TEST(CodePageTest, ByteWiseCodePagesReadAsIconvDoes) {
  const struct {
    UINT codePage;
    const char* name;
  } pages[] = {{936, "CP936"},         {949, "CP949"},        {950, "BIG5"},         {51936, "GB2312"},
               {51949, "EUC-KR"},      {1251, "CP1251"},      {1252, "CP1252"},      {28591, "ISO-8859-1"},
               {28595, "ISO-8859-5"},  {28597, "ISO-8859-7"}, {20866, "KOI8-R"},     {20127, "ASCII"},
               {874, "CP874"},         {866, "CP866"}};
  std::mt19937 rng(18);
  for (const auto& page : pages) {
    for (int round = 0; round < 40; ++round) {
      std::string bytes;
      const int length = 1 + static_cast<int>(rng() % 48);
      for (int i = 0; i < length; ++i) {
        const unsigned r = rng() % 8;
        bytes.push_back(static_cast<char>(r < 5 ? 0x80 + rng() % 0x80 : r < 7 ? 0x20 + rng() % 0x60 : rng() % 0x20));
      }
      for (size_t cut = 1; cut <= bytes.size(); ++cut) {
        const std::string text = bytes.substr(0, cut);
        ASSERT_EQ(MultiByteToWideString(page.codePage, text), ReadThroughIconv(page.name, text))
            << page.name << " round " << round << " cut " << cut;
      }
    }
  }
}

// Text that looks like plain ASCII is read as it stands only when it holds
// neither ESC nor '~', which some converters read otherwise (ESC shifts in
// ISO-2022-KR and -CN; UTF-7 has no '~'), wherever they stand among the
// bytes looked at together.
TEST(CodePageTest, ShiftBytesAnywhereInAsciiLookingTextGoThroughTheConverter) {
  const struct {
    UINT codePage;
    const char* name;
    std::string shift;
  } pages[] = {{50225, "ISO-2022-KR", "\x1B$)C\x0E"}, {50227, "ISO-2022-CN", "\x1B$)A\x0E"}, {65000, "UTF-7", "~"}};
  for (const auto& page : pages) {
    for (size_t at = 0; at <= 17; ++at) {
      std::string text(at, 'a');
      text += page.shift + "0!" + std::string(9, 'b');
      EXPECT_EQ(MultiByteToWideString(page.codePage, text), ReadThroughIconv(page.name, text)) << page.name << " at " << at;
    }
    const std::string plain(19, 'c');
    EXPECT_EQ(MultiByteToWideString(page.codePage, plain), std::wstring(19, L'c'));
  }
}

// Long texts of every kind of sequence read unit for unit: runs of ASCII
// of every length (the eight-byte steps), two-, three- and four-byte
// characters, and broken bytes, across many of the converter's own
// buffer lengths.
TEST(CodePageTest, LongUtf8TextsReadCharacterForCharacter) {
  std::mt19937 rng(30);
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    std::wstring expected;
    while (bytes.size() < 6000) {
      switch (rng() % 6) {
        case 0:
        case 1: {
          const size_t run = rng() % 20;
          for (size_t k = 0; k < run; ++k) {
            const char c = static_cast<char>(0x20 + rng() % 0x5F);
            bytes += c;
            expected += static_cast<wchar_t>(c);
          }
          break;
        }
        case 2:
          bytes += "\xC3\xA9";
          expected += L'\u00E9';
          break;
        case 3:
          bytes += "\xE3\x81\x82";
          expected += L'\u3042';
          break;
        case 4:
          bytes += "\xF0\x9F\x98\x80";
          expected += L"\xD83D\xDE00";
          break;
        default:
          bytes += "\xFF";
          expected += L'\uFFFD';
          break;
      }
    }
    ASSERT_EQ(Utf8ToWide(bytes), expected) << "round " << round;
  }
}
