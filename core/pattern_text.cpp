/*
 * One pass over the text gives each character to the first rule that fits: pattern sign, line
 * break, plain character, then hex escape.
 */
#include "core/pattern_text.h"

#include <string>

CString EscapeControlChars(const CString& text, bool keepLineBreaks) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  const std::wstring_view in = text.view();
  std::wstring out;
  out.reserve(in.size() + in.size() / 8);
  for (size_t i = 0; i < in.size(); ++i) {
    const wchar_t c = in[i];
    switch (c) {
      case L'\\':
      case L'*':
      case L'%':
      case L'?':
        out += L'\\';
        out += c;
        continue;
      default:
        break;
    }
    if (c == L'\r' && i + 1 < in.size() && in[i + 1] == L'\n') {
      if (keepLineBreaks) {
        out += L"\r\n";
      } else {
        out += L"\\n";
      }
      // Steps over the LF already handled with its CR; otherwise the pair would produce two line
      // breaks.
      ++i;
      continue;
    }
    if (c == L'\n') {
      out += keepLineBreaks ? L"\n" : L"\\n";
      continue;
    }
    if (c == L'\t' || (c >= 0x20 && c <= 0x7E) || c > 0xA0) {
      out += c;
      continue;
    }
    // What is left is below U+0100: controls, DEL, the C1 range and U+00A0.
    out += L"\\x";
    // High digit first, then low: DEL, 0x7F, gives 7 and f, so "\x7f".
    out += kHex[(c >> 4) & 0xF];
    out += kHex[c & 0xF];
  }
  return CString(std::move(out));
}
