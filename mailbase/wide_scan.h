// Small scanners over wide text that the HTML steps share: white space and
// line ends as the steps' patterns read "\s" and line terminators
// (ECMAScript), and ASCII-case-insensitive matching of lower-case needles.
#pragma once

#include <string_view>

namespace wide_scan {

inline bool IsScriptSpace(wchar_t c) {
  switch (c) {
    case L'\t': case L'\n': case 0x0B: case L'\f': case L'\r': case L' ': case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

inline bool IsLineTerminator(wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029; }

inline wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// needle is lower-case ASCII.
inline bool MatchesNoCaseAt(std::wstring_view text, size_t pos, std::wstring_view needle) {
  if (pos > text.size() || needle.size() > text.size() - pos) return false;
  for (size_t k = 0; k < needle.size(); ++k) {
    if (LowerAscii(text[pos + k]) != needle[k]) return false;
  }
  return true;
}

}  // namespace wide_scan
