// Conversion between Windows code pages and wide text (UTF-16 code units in
// wchar_t). Table code pages go through iconv; UTF-8 and UTF-16 are done
// here. Bytes that cannot be decoded become U+FFFD and decoding goes on;
// characters that a code page cannot hold become '?' (the Windows default
// character). Code page 0 (CP_ACP) means 932. Safe from any thread: each
// thread keeps its own iconv descriptors.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

// Bytes in codePage -> wide text. Never fails; an unknown code page decodes
// as Latin-1 so no byte is lost.
std::wstring MultiByteToWideString(UINT codePage, std::string_view bytes);

// Wide text -> bytes in codePage. *lossy (when given) tells whether any
// character had to be replaced by '?'.
std::string WideToMultiByteString(UINT codePage, std::wstring_view text, bool* lossy = nullptr);

// True when conversions from codePage are available on this system.
bool IsCodePageSupported(UINT codePage);

// The iconv name used for a Windows code page, or nullptr when none is known.
const char* CodePageIconvName(UINT codePage);

// The code page for a MIME charset label that the program's own charset
// table does not hold: the Windows code page of a well-known alias
// ("windows-1252", "iso-8859-15", "ks_c_5601-1987"...), else, for a label
// that iconv converts and in which ASCII reads as itself, a code page of
// this process (kFirstLabelCodePage and up, never stored) that converts
// through iconv by that label. 0 for a label nobody knows, and for one with
// a character outside the charset-name set (letters, digits, "-_.:+"): a
// label from a mail never reaches iconv with a path or option text. Any
// thread; the answers are kept for the process.
UINT CodePageFromCharsetLabel(std::string_view label);
constexpr UINT kFirstLabelCodePage = 0x00100000;
constexpr size_t kMaxCharsetLabelLength = 40;

// UTF-8 <-> UTF-16 (surrogate pairs for code points above U+FFFF). Invalid
// UTF-8 sequences and lone surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view bytes);

// The UTF-8 encoder: the bytes of code point cp into out (room for four)
// and their count; 0 beyond U+10FFFF. Surrogate code points are encoded as
// they are; the callers that meet them decide what stands for them.
int EncodeUtf8(char32_t cp, char* out);
// Appends the UTF-8 of cp to out; U+FFFD for a value beyond U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp);

// Strict UTF-8: the length of the valid sequence at bytes[i] and its code
// point in *cp; 0 when no valid sequence starts there (overlong forms and
// surrogates included).
inline size_t DecodeUtf8Sequence(std::string_view bytes, size_t i, char32_t* cp) {
  if (i >= bytes.size()) return 0;
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len;
  char32_t value;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > bytes.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

// Where DecodeUtf8Sequence finds no valid sequence at bytes[i]: how many
// bytes one U+FFFD stands for, the lead byte and the continuation bytes
// after it up to the length it announces (1 for a byte that leads nothing),
// so that decoding picks up again at the next possible lead byte.
inline size_t Utf8InvalidSkip(std::string_view bytes, size_t i) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  const size_t len = (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3 : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 1;
  size_t k = 1;
  while (k < len && i + k < bytes.size() && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80) ++k;
  return k;
}

// UTF-16 units <-> code points (for the window layer, whose wchar_t strings
// hold code points).
std::u32string WideToCodePoints(std::wstring_view text);
std::wstring CodePointsToWide(std::u32string_view text);
