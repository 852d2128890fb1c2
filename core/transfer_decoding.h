// Stateless pieces of the transfer and header decoding: transfer-encoding
// codes and names, the Base64 and hexadecimal alphabets, quoted-printable,
// percent escapes, HTML numeric character references and line cutting.
// The stateful decoders (Base64 with its carry, encoded words, the line
// decoder) are members of CMailDecoder (core/mail_decoder.h).
//
// Inputs carry their length, so bytes after an embedded NUL are decoded
// like any other. All functions are safe on any thread.
#pragma once

#include <array>
#include <string_view>

#include "platform/cstring.h"
#include "platform/types.h"

// Transfer-encoding codes shared with the parsers and the part records.
constexpr int kEncodingNone = 0;
constexpr int kEncodingBase64 = 0x10000000;
constexpr int kEncodingQuotedPrintable = 0x20000000;
constexpr int kEncoding7Bit = 0x30000000;
constexpr int kEncoding8Bit = 0x40000000;

// Code of a Content-Transfer-Encoding value ("BASE64", "QUOTED-PRINTABLE",
// "7BIT", "8BIT", any case, surrounding blanks ignored); 0 when unknown.
int GetTransferEncodingCode(std::string_view value);
// "base64", "quoted-printable", "7bit", "8bit"; "" for any other code.
const char* GetTransferEncodingName(int code);
// The encoding of an encoded word's letter: "B" or "Q" in either case.
int GetEncodedWordEncoding(std::string_view letter);

namespace transfer_detail {

constexpr std::array<BYTE, 256> BuildBase64Values() {
  std::array<BYTE, 256> t{};
  for (auto& v : t) v = 255;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<BYTE>(i);
    t['a' + i] = static_cast<BYTE>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<BYTE>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  return t;
}

constexpr std::array<BYTE, 256> BuildHexValues() {
  std::array<BYTE, 256> t{};
  for (auto& v : t) v = 255;
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<BYTE>(i);
  for (int i = 0; i < 6; ++i) {
    t['A' + i] = static_cast<BYTE>(10 + i);
    t['a' + i] = static_cast<BYTE>(10 + i);
  }
  return t;
}

// Inline, as the decoders look up every byte of every encoded line.
inline constexpr std::array<BYTE, 256> kBase64Values = BuildBase64Values();
inline constexpr std::array<BYTE, 256> kHexValues = BuildHexValues();

}  // namespace transfer_detail

// 0-63 for a Base64 alphabet character, 255 otherwise.
inline BYTE Base64Value(char c) { return transfer_detail::kBase64Values[static_cast<unsigned char>(c)]; }
// 0-15 for a hexadecimal digit, 255 otherwise.
inline BYTE HexValue(char c) { return transfer_detail::kHexValues[static_cast<unsigned char>(c)]; }
BYTE HexValue(wchar_t c);

// Quoted-printable: "=XX" (either case) becomes the byte, "=" at the very
// end is a soft line break, any other "=" stays. With underscoreToBlank
// (Q-encoded header words) "_" becomes a blank.
CStringA DecodeQuotedPrintable(std::string_view text, bool underscoreToBlank);
// The same, appending the bytes to out (a buffer the caller reuses).
void DecodeQuotedPrintableAppend(std::string_view text, bool underscoreToBlank, std::string& out);

// True when the text at pos reads "=?".
bool IsEncodedWordStart(std::string_view text, size_t pos = 0);

// "%XX" becomes the byte; a "%" not followed by a hexadecimal digit is
// dropped, a "%" with a single digit loses that digit too.
CStringA PercentDecode(std::string_view text);
// The same on UTF-16 text: each decoded byte becomes one unit of its value.
CString PercentDecodeW(std::wstring_view text);

// Replaces "&#NNN;" and "&#xHHH;" references (the number read as strtol
// reads it, ending exactly at the first ";", at most 0x10FFFF) by their
// character; a reference to 0 is removed, one to a surrogate becomes
// U+FFFD, every other reference stays as it was.
void DecodeHtmlNumericEntities(CString& text);

// The line at pos, up to the next LF (a CR in front of the LF in a non-empty
// line is cut too); pos moves past the LF, or to the end when there is none.
// The view points into text.
std::wstring_view CutNextLine(std::wstring_view text, size_t& pos);
// The same on a zero-terminated buffer, which is cut in place: the line is
// terminated where its CR or LF stood and pos moves to the next line (or to
// the terminating NUL).
wchar_t* CutNextLine(wchar_t*& pos);
