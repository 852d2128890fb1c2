/*
 * Turns transfer-encoding names into codes and back, undoes quoted-printable, percent escapes and
 * HTML numeric references, and cuts lines off a text. The decoders test digits through HexValue,
 * where 255 means "no digit", before they build a value. Malformed input is not reported: each
 * decoder has its own rule for what stays and what is dropped. DecodeQuotedPrintable wraps the
 * appending form, and DecodeHtmlNumericEntities gets its numbers from ReadLong. Both CutNextLine
 * forms keep their place in the caller's pos, so a text is read by calling them again with the
 * same variable.
 */
#include "core/transfer_decoding.h"

#include <array>
#include <cstring>

#include "platform/codepage.h"
#include "platform/text_scan.h"

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Reads a number the way strtol does (leading white space, a sign, "0x" in
// base 16), saturating instead of overflowing. Returns the position after
// the digits; digits tells whether there were any.
size_t ReadLong(std::wstring_view s, size_t pos, int base, long long& value, bool& digits) {
  size_t i = pos;
  while (i < s.size() && IsBlank(s[i], BlankRule::kCSpace)) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // The prefix is skipped only when a hexadecimal digit follows it. Otherwise the "0" is read as
  // the number and reading stops at the "x".
  if (base == 16 && i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      HexValue(s[i + 2]) != 255) {
    i += 2;
  }
  constexpr long long kLimit = 0x7FFFFFFFFFFFLL;
  long long v = 0;
  digits = false;
  for (; i < s.size(); ++i) {
    BYTE d = HexValue(s[i]);
    if (d == 255 || d >= base) break;
    digits = true;
    // From the limit on, digits are still consumed but no longer added. The value cannot overflow,
    // the returned position still lies behind the whole number, and the result stays far above any
    // code point.
    if (v < kLimit) v = v * base + d;
  }
  value = negative ? -v : v;
  return digits ? i : pos;
}

}  // namespace

int GetTransferEncodingCode(std::string_view value) {
  value = TrimBlanks(value);
  if (EqualsNoCase(value, "BASE64")) return kEncodingBase64;
  if (EqualsNoCase(value, "QUOTED-PRINTABLE")) return kEncodingQuotedPrintable;
  if (EqualsNoCase(value, "7BIT")) return kEncoding7Bit;
  if (EqualsNoCase(value, "8BIT")) return kEncoding8Bit;
  return kEncodingNone;
}

const char* GetTransferEncodingName(int code) {
  switch (code) {
    case kEncodingBase64:
      return "base64";
    case kEncodingQuotedPrintable:
      return "quoted-printable";
    case kEncoding7Bit:
      return "7bit";
    case kEncoding8Bit:
      return "8bit";
    default:
      return "";
  }
}

int GetEncodedWordEncoding(std::string_view letter) {
  if (letter == "B" || letter == "b") return kEncodingBase64;
  if (letter == "Q" || letter == "q") return kEncodingQuotedPrintable;
  return kEncodingNone;
}

// The range test must come before the lookup, since a wide unit can lie outside the 256 entries of
// the table.
BYTE HexValue(wchar_t c) {
  if (c < 0 || c > 0x7F) return 255;
  return transfer_detail::kHexValues[static_cast<size_t>(c)];
}

CStringA DecodeQuotedPrintable(std::string_view text, bool underscoreToBlank) {
  std::string out;
  DecodeQuotedPrintableAppend(text, underscoreToBlank, out);
  return CStringA(std::move(out));
}

void DecodeQuotedPrintableAppend(std::string_view text, bool underscoreToBlank, std::string& out) {
  // Written in place: the decoded text is never longer than the encoded.
  const size_t before = out.size();
  // The resize may move the buffer, so text must not point into out. The surplus is cut off at the
  // end, when the decoded length is known.
  out.resize(before + text.size());
  char* w = out.data() + before;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Escapes one after another (the bytes of a text outside ASCII) are
    // read in one loop.
    while (p + 2 < end && *p == '=') {
      const BYTE high = HexValue(p[1]);
      const BYTE low = HexValue(p[2]);
      // An escape with a bad digit is left for the code below, which decides whether its "="
      // stays.
      if (high == 255 || low == 255) break;
      *w++ = static_cast<char>((high << 4) | low);
      p += 3;
    }
    if (p == end) break;
    // The run up to the next escape (or underscore) is copied whole; an
    // escape right after an escape (a character of several bytes) is read
    // at once.
    const char* stop = *p == '=' ? p : static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!stop) stop = end;
    if (underscoreToBlank) {
      const char* blank = static_cast<const char*>(std::memchr(p, '_', static_cast<size_t>(stop - p)));
      if (blank) stop = blank;
    }
    const size_t run = static_cast<size_t>(stop - p);
    if (run != 0) std::memcpy(w, p, run);
    w += run;
    p = stop;
    if (p == end) break;
    if (*p == '_') {
      *w++ = ' ';
      ++p;
      continue;
    }
    // "=" at the very end is a soft line break.
    if (p + 1 == end) break;
    // This takes an escape that follows plain text. A "=" that begins no valid escape is copied
    // alone and reading goes on with the next byte, so "=4G" comes out unchanged.
    if (p + 2 < end && HexValue(p[1]) != 255 && HexValue(p[2]) != 255) {
      *w++ = static_cast<char>((HexValue(p[1]) << 4) | HexValue(p[2]));
      p += 3;
      continue;
    }
    *w++ = '=';
    ++p;
  }
  out.resize(static_cast<size_t>(w - out.data()));
}

bool IsEncodedWordStart(std::string_view text, size_t pos) {
  return pos + 1 < text.size() && text[pos] == '=' && text[pos + 1] == '?';
}

CStringA PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 >= n || HexValue(text[i + 1]) == 255) continue;  // a lone "%" is dropped
    // The index is moved onto the digit and the loop then steps past it, so "%4G" leaves "G".
    if (i + 2 >= n || HexValue(text[i + 2]) == 255) {
      ++i;  // "%" and its single digit are dropped
      continue;
    }
    out.push_back(static_cast<char>((HexValue(text[i + 1]) << 4) | HexValue(text[i + 2])));
    i += 2;
  }
  return CStringA(std::move(out));
}

CString PercentDecodeW(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != L'%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 >= n || HexValue(text[i + 1]) == 255) continue;
    if (i + 2 >= n || HexValue(text[i + 2]) == 255) {
      ++i;
      continue;
    }
    // Bytes are not joined into characters: "%C3%A9" gives the two units 0xC3 and 0xA9, not
    // U+00E9.
    out.push_back(static_cast<wchar_t>((HexValue(text[i + 1]) << 4) | HexValue(text[i + 2])));
    i += 2;
  }
  return CString(std::move(out));
}

// Builds the result in a separate string, since s refers to the contents of text until the
// assignment at the end. A text without "&#" is left untouched.
void DecodeHtmlNumericEntities(CString& text) {
  const std::wstring& s = text.str();
  if (s.find(L"&#") == std::wstring::npos) return;
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find(L"&#", i);
    if (amp == std::wstring::npos) {
      out.append(s, i, std::wstring::npos);
      break;
    }
    out.append(s, i, amp - i);
    size_t numStart = amp + 2;
    int base = 10;
    if (numStart < s.size() && (s[numStart] == L'x' || s[numStart] == L'X')) {
      base = 16;
      ++numStart;
    }
    const size_t semicolon = s.find(L';', numStart);
    bool replaced = false;
    if (semicolon != std::wstring::npos) {
      long long value = 0;
      bool digits = false;
      // The view ends at the semicolon, so the number cannot run past it. Requiring end ==
      // semicolon refuses references with anything between the digits and the ";", such as
      // "&#65a;".
      size_t end = ReadLong(std::wstring_view(s).substr(0, semicolon), numStart, base, value, digits);
      if (digits && end == semicolon && value >= 0 && value <= 0x10FFFF) {
        if (value >= 0xD800 && value <= 0xDFFF) {
          out.push_back(0xFFFD);  // what the UTF-8 round trip makes of a surrogate
        } else if (value >= 0x10000) {
          // Characters past U+FFFF are written as a surrogate pair: 0x1F600 gives v = 0xF600 and
          // the units 0xD83D and 0xDE00.
          const long long v = value - 0x10000;
          out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
          out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
        } else if (value != 0) {
          out.push_back(static_cast<wchar_t>(value));
        }
        i = semicolon + 1;
        replaced = true;
      }
    }
    // Only the "&#" is copied and the search resumes right behind it, so a valid reference inside
    // a broken one is still found: "&#&#65;" becomes "&#A".
    if (!replaced) {
      out.append(L"&#");
      i = amp + 2;
    }
  }
  text = CString(std::move(out));
}

std::wstring_view CutNextLine(std::wstring_view text, size_t& pos) {
  // At the end the result is an empty view, just as for an empty line, so a caller tells them
  // apart by comparing pos with the size before the call.
  if (pos >= text.size()) {
    pos = text.size();
    return std::wstring_view();
  }
  const size_t lf = text.find(L'\n', pos);
  if (lf == std::wstring_view::npos) {
    std::wstring_view line = text.substr(pos);
    pos = text.size();
    return line;
  }
  size_t end = lf;
  // The test against pos keeps an empty line from looking at the unit before its start. A CR at
  // the end of a text without LF stays in the line.
  if (end > pos && text[end - 1] == L'\r') --end;
  std::wstring_view line = text.substr(pos, end - pos);
  pos = lf + 1;
  return line;
}

// The returned pointer is the old pos, and the buffer must be writable. The text is used up when
// pos points at a NUL before the call, as an empty line also returns an empty string.
wchar_t* CutNextLine(wchar_t*& pos) {
  wchar_t* line = pos;
  wchar_t* p = pos;
  while (*p && *p != L'\n') ++p;
  if (*p == L'\n') {
    if (p > line && p[-1] == L'\r') p[-1] = 0;
    *p = 0;
    pos = p + 1;
  } else {
    pos = p;
  }
  return line;
}
