/*
 * Cleans, converts, searches, splits and joins wide text, and formats times. Removing and
 * detecting invisible characters share one scan, which also recognises them when they are spelled
 * as backslash escapes; the IsEscape tests guard the ParseEscape functions, which pass their
 * digits to HexDigitsToInt. The conversions between UTF-32 and surrogate pairs rest on
 * SurrogatesToCodePoint and CodePointToSurrogates, and FoldMathematicalLetters uses both
 * directions. Both split functions hand their pieces to AddTrimmedPiece. IsValidTimeFormat checks
 * the conversions of a format first and then tries it out with FormatTime.
 */
#include "core/unicode_text.h"

#include <cstring>

#include "core/text_fold_tables.h"
#include "core/transfer_decoding.h"
#include "platform/text_scan.h"
#include "platform/time.h"

namespace {

constexpr wchar_t kBackslash = L'\\';

// The unit at pos, NUL past the end (the text is read as if terminated).
inline wchar_t At(std::wstring_view s, size_t pos) { return pos < s.size() ? s[pos] : L'\0'; }

// True when count units from the given position exist and none is NUL. This is what lets the
// ParseEscape functions read their digits through a bare pointer.
bool Present(std::wstring_view s, size_t from, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    if (At(s, from + k) == L'\0') return false;
  }
  return true;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsAsciiLetter(wchar_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What an escape after the backslash at i removes: 6 or 9 units, 0 for none.
size_t InvisibleEscapeLength(std::wstring_view s, size_t i) {
  const long long u4 = ParseEscapeU4(s, i + 1);
  if (u4 >= 0 && IsInvisibleBmpChar(u4)) return 6;
  const long long braced = ParseEscapeBracedU(s, i + 1);
  if (braced >= 0 && IsInvisibleSupplementaryChar(braced)) return 9;
  return 0;
}

// Walks the text as RemoveInvisibleChars does; out (when given) receives
// what is kept. True when anything would be removed.
bool ScanInvisible(std::wstring_view s, std::wstring* out) {
  bool removed = false;
  size_t i = 0;
  while (i < s.size()) {
    const wchar_t c = s[i];
    if (IsInvisibleBmpChar(c)) {
      // Without an output the first find settles the answer, so the rest of the text is not read.
      if (!out) return true;
      removed = true;
      ++i;
      continue;
    }
    // Our text is UTF-32: a character past U+FFFF stands on its own. The
    // pair form still comes in from UTF-16 sources.
    if (static_cast<char32_t>(c) > 0xFFFF) {
      if (IsInvisibleSupplementaryChar(static_cast<char32_t>(c))) {
        if (!out) return true;
        removed = true;
      } else if (out) {
        out->push_back(c);
      }
      ++i;
      continue;
    }
    // Both halves are judged and kept or removed together. A surrogate without its partner falls
    // through to the end of the loop and is kept.
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      char32_t cp = 0;
      SurrogatesToCodePoint(c, s[i + 1], cp);
      if (IsInvisibleSupplementaryChar(cp)) {
        if (!out) return true;
        removed = true;
      } else if (out) {
        out->push_back(c);
        out->push_back(s[i + 1]);
      }
      i += 2;
      continue;
    }
    if (c == kBackslash) {
      if (size_t len = InvisibleEscapeLength(s, i)) {
        if (!out) return true;
        removed = true;
        i += len;
        continue;
      }
    }
    if (out) out->push_back(c);
    ++i;
  }
  return removed;
}

bool IsTimeConversion(wchar_t c) {
  // The test for NUL is needed because wcschr also finds the terminator of the list.
  return c != 0 && std::wcschr(L"aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%", c) != nullptr;
}

}  // namespace

// Covers the soft hyphen, the combining grapheme joiner, zero-width characters and direction
// marks, direction embeddings, the word joiner block, variation selectors and the byte order mark.
// The wide parameter type lets values parsed from escapes be tested without being cut.
bool IsInvisibleBmpChar(long long c) {
  return c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// Covers the musical formatting controls, the tag characters and the supplementary variation
// selectors.
bool IsInvisibleSupplementaryChar(long long c) {
  return (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool RemoveInvisibleChars(const CString& text, CString& out) {
  std::wstring kept;
  kept.reserve(static_cast<size_t>(text.GetLength()));
  const bool removed = ScanInvisible(text.view(), &kept);
  // Assigned only after the scan, so text and out may be the same object.
  out = CString(std::move(kept));
  return removed;
}

bool HasInvisibleChars(const CString& text) { return ScanInvisible(text.view(), nullptr); }

// pos is the place of the letter, not of the backslash. Only the presence of the four units is
// tested, not that they are hexadecimal digits.
bool IsEscapeU4(std::wstring_view s, size_t pos) {
  const wchar_t c = At(s, pos);
  return (c == L'u' || c == L'X') && At(s, pos + 1) != L'{' && Present(s, pos + 1, 4);
}

// Exactly five units must stand between the braces, so "u{1F600}" matches and "u{200B}" does not.
bool IsEscapeBracedU(std::wstring_view s, size_t pos) {
  return At(s, pos) == L'u' && At(s, pos + 1) == L'{' && Present(s, pos + 2, 5) && At(s, pos + 7) == L'}';
}

bool IsEscapeX2(std::wstring_view s, size_t pos) { return At(s, pos) == L'x' && Present(s, pos + 1, 2); }

long long ParseEscapeU4(std::wstring_view s, size_t pos) {
  if (!IsEscapeU4(s, pos)) return -1;
  return HexDigitsToInt(s.data() + pos + 1, 4);
}

long long ParseEscapeBracedU(std::wstring_view s, size_t pos) {
  if (!IsEscapeBracedU(s, pos)) return -1;
  return HexDigitsToInt(s.data() + pos + 2, 5);
}

long long HexDigitsToInt(const wchar_t* digits, int count) {
  long long value = 0;
  for (int i = 0; i < count; ++i) {
    const wchar_t c = digits[i];
    long long d;
    if (c >= L'0' && c <= L'9') {
      d = c - L'0';
    } else if (c >= L'A' && c <= L'F') {
      d = c - L'A' + 10;
    } else if (c >= L'a' && c <= L'f') {
      d = c - L'a' + 10;
    } else {
      // A unit that is no hexadecimal digit counts as its code minus 0x30: "G" (0x47) adds 23 and
      // a blank adds -16. The result can therefore be negative, and callers must allow for that.
      d = static_cast<long long>(c) - 0x30;
    }
    value = value * 16 + d;
  }
  return value;
}

unsigned int ParseHex(std::wstring_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i], BlankRule::kCSpace)) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) {
    negative = s[i] == L'-';
    ++i;
  }
  // The prefix is skipped only before a hexadecimal digit; "0x" alone reads as the digit 0.
  if (i + 2 < s.size() && s[i] == L'0' && (s[i + 1] == L'x' || s[i + 1] == L'X') && HexValue(s[i + 2]) != 255) i += 2;
  unsigned long long v = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    const wchar_t c = s[i];
    unsigned d;
    if (c >= L'0' && c <= L'9') {
      d = static_cast<unsigned>(c - L'0');
    } else if (c >= L'A' && c <= L'F') {
      d = static_cast<unsigned>(c - L'A' + 10);
    } else if (c >= L'a' && c <= L'f') {
      d = static_cast<unsigned>(c - L'a' + 10);
    } else {
      break;
    }
    // Tested before the shift, as the top four bits would be lost by it. More than 64 bits give
    // 0xFFFFFFFF whatever the sign; between 32 and 64 bits the low 32 remain, so "100000001" gives
    // 1.
    if (v > (~0ULL >> 4)) overflow = true;
    v = (v << 4) | d;
  }
  if (overflow) return 0xFFFFFFFFu;
  // Negation wraps in unsigned arithmetic: "-1" gives 0xFFFFFFFF.
  if (negative) v = 0 - v;
  return static_cast<unsigned int>(v);
}

bool IsSurrogatePair(wchar_t high, wchar_t low) { return IsHighSurrogate(high) && IsLowSurrogate(low); }

// codePoint is left as it was when there is no pair at pos.
bool GetSurrogatePairCodePoint(std::wstring_view s, size_t pos, char32_t& codePoint) {
  if (pos + 1 >= s.size()) return false;
  return SurrogatesToCodePoint(s[pos], s[pos + 1], codePoint);
}

// Both bounds belong to the range.
bool IsSurrogatePairInRange(std::wstring_view s, size_t pos, char32_t lower, char32_t upper) {
  char32_t cp = 0;
  return GetSurrogatePairCodePoint(s, pos, cp) && cp >= lower && cp <= upper;
}

bool IsSupplementaryCodePoint(char32_t cp) { return cp >= 0x10000 && cp <= 0x10FFFF; }

bool SurrogatesToCodePoint(wchar_t high, wchar_t low, char32_t& codePoint) {
  if (!IsSurrogatePair(high, low)) return false;
  // Each half carries ten bits above 0x10000: 0xD835 and 0xDC1A give 0x10000 + 0xD400 + 0x1A =
  // 0x1D41A.
  codePoint = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
  return true;
}

bool CodePointToSurrogates(char32_t cp, wchar_t& high, wchar_t& low) {
  if (!IsSupplementaryCodePoint(cp)) return false;
  const char32_t v = cp - 0x10000;
  high = static_cast<wchar_t>(0xD800 + (v >> 10));
  low = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
  return true;
}

bool WStringToU32(std::wstring_view s, std::u32string& out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (IsHighSurrogate(c)) {
      // A high surrogate without its partner fails the conversion and leaves out with the part
      // read so far. A low surrogate on its own is not refused but copied as it is.
      if (i + 1 >= s.size() || !IsLowSurrogate(s[i + 1])) return false;
      char32_t cp = 0;
      SurrogatesToCodePoint(c, s[i + 1], cp);
      out.push_back(cp);
      ++i;
      continue;
    }
    out.push_back(static_cast<char32_t>(c));
  }
  return true;
}

void U32ToWString(std::u32string_view text, std::wstring& out) {
  out.clear();
  out.reserve(text.size());
  for (char32_t cp : text) {
    wchar_t high = 0;
    wchar_t low = 0;
    // Characters past U+FFFF are always split into a pair, whatever the width of wchar_t, so the
    // result can be longer than the input. Values beyond the Unicode range become U+FFFD.
    if (CodePointToSurrogates(cp, high, low)) {
      out.push_back(high);
      out.push_back(low);
    } else if (cp > 0x10FFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
}

// The contents of out are replaced, not extended.
void CodePointToWString(char32_t cp, std::wstring& out) { U32ToWString(std::u32string_view(&cp, 1), out); }

bool FoldMathematicalLetters(CString& text) {
  const std::wstring& s = text.str();
  // 0xD835 is the high surrogate of U+1D400 to U+1D7FF, where the letters folded below lie. As its
  // absence ends the function, the slash forms are folded only in a text that also holds this
  // unit.
  if (s.find(static_cast<wchar_t>(0xD835)) == std::wstring::npos) return false;
  // Converted leniently: a broken pair stays as it is instead of stopping
  // the fold.
  std::u32string u;
  u.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = 0;
    if (i + 1 < s.size() && SurrogatesToCodePoint(s[i], s[i + 1], cp)) {
      u.push_back(cp);
      ++i;
    } else {
      u.push_back(static_cast<char32_t>(s[i]));
    }
  }
  bool changed = false;
  for (char32_t& c : u) {
    char32_t f = c;
    // The four ranges are the bold and the sans-serif bold capitals and small letters, each in
    // alphabetical order, so the distance from the start of the range picks the letter: U+1D41B
    // gives "b". Other mathematical styles stay.
    if (c >= 0x1D400 && c <= 0x1D419) {
      f = U'A' + (c - 0x1D400);
    } else if (c >= 0x1D41A && c <= 0x1D433) {
      f = U'a' + (c - 0x1D41A);
    } else if (c >= 0x1D5D4 && c <= 0x1D5ED) {
      f = U'A' + (c - 0x1D5D4);
    } else if (c >= 0x1D5EE && c <= 0x1D607) {
      f = U'a' + (c - 0x1D5EE);
    } else if (c == 0x2044 || c == 0x2215 || c == 0x29F8) {
      f = U'/';
    }
    if (f != c) {
      c = f;
      changed = true;
    }
  }
  // Returning here keeps text exactly as it was when no character was folded.
  if (!changed) return false;
  std::wstring folded;
  U32ToWString(u, folded);
  text = CString(std::move(folded));
  return true;
}

void ToHalfWidthUpper(const CString& text, CString& out, int length) {
  std::wstring_view s = text.view();
  // length counts units of the input, and a negative one means the whole text. The result can be
  // longer than length, because a voiced katakana becomes two units.
  if (length >= 0 && static_cast<size_t>(length) < s.size()) s = s.substr(0, static_cast<size_t>(length));
  std::wstring half;
  half.reserve(s.size());
  for (wchar_t c : s) AppendHalfWidth(half, c);
  for (wchar_t& c : half) c = ToUpperSimple(c);
  out = CString(std::move(half));
}

// An empty text counts as letters only.
bool IsAsciiAlphaOnly(const CString& text) {
  for (wchar_t c : text.str()) {
    if (!IsAsciiLetter(c)) return false;
  }
  return true;
}

bool FindWord(std::wstring_view text, std::wstring_view word, bool wholeWord) {
  if (word.empty()) return false;
  size_t pos = text.find(word);
  if (!wholeWord) return pos != std::wstring_view::npos;
  // Every occurrence is tried: a later one may stand alone when the first
  // is part of a longer word.
  while (pos != std::wstring_view::npos) {
    // Only ASCII letters extend a word; digits, underscores and letters outside ASCII count as
    // borders. In "concat cat2" the first "cat" is refused for the "n" before it, and the second
    // is accepted.
    const bool before = pos > 0 && IsAsciiLetter(text[pos - 1]);
    const size_t end = pos + word.size();
    const bool after = end < text.size() && IsAsciiLetter(text[end]);
    if (!before && !after) return true;
    pos = text.find(word, pos + 1);
  }
  return false;
}

CString JoinLines(const CStringArray& lines) {
  std::wstring out;
  bool first = true;
  for (const CString& line : lines) {
    // The flag, not the emptiness of out, decides on the line break, so an empty first line keeps
    // its place: "" and "a" give a break followed by "a".
    if (!first) out += L"\r\n";
    out += line.str();
    first = false;
  }
  return CString(std::move(out));
}

// The separator depends only on text being non-empty: an empty first item leaves no trace, while
// an empty later one leaves its separator at the end.
void AppendWithSeparator(CString& text, const CString& separator, const CString& item) {
  if (!text.IsEmpty()) text += separator;
  text += item;
}

void AppendWithSeparatorChar(CString& text, wchar_t separator, const CString& item) {
  if (!text.IsEmpty()) text += separator;
  text += item;
}

void AppendWithSeparatorStd(std::wstring& text, std::wstring_view separator, std::wstring_view item) {
  if (!text.empty()) text += separator;
  text += item;
}

namespace {

// Pieces that are empty after trimming are dropped, so positions in the array need not match
// positions in the source text.
void AddTrimmedPiece(std::wstring_view piece, CStringArray& out) {
  size_t b = 0;
  size_t e = piece.size();
  while (b < e && IsBlank(piece[b], BlankRule::kCSpace)) ++b;
  while (e > b && IsBlank(piece[e - 1], BlankRule::kCSpace)) --e;
  if (e > b) out.Add(CString(std::wstring(piece.substr(b, e - b))));
}

}  // namespace

void SplitString(const CString& text, wchar_t separator, CStringArray& out) {
  // Emptied before text is read, so text must not be an element of out.
  out.RemoveAll();
  std::wstring_view s = text.view();
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(separator, start);
    // After a separator at the very end start equals the size; substr allows that and gives an
    // empty piece, which is dropped. "a; ;b" split at ";" gives "a" and "b".
    AddTrimmedPiece(s.substr(start, p == std::wstring_view::npos ? std::wstring_view::npos : p - start), out);
    if (p == std::wstring_view::npos) break;
    start = p + 1;
  }
}

void SplitLines(const CString& text, CStringArray& out) {
  out.RemoveAll();
  std::wstring_view s = text.view();
  size_t start = 0;
  for (;;) {
    // Only CR LF ends a line; a lone LF inside a line stays, so "a\nb" remains one piece.
    const size_t p = s.find(L"\r\n", start);
    AddTrimmedPiece(s.substr(start, p == std::wstring_view::npos ? std::wstring_view::npos : p - start), out);
    if (p == std::wstring_view::npos) break;
    start = p + 2;
  }
}

void ConvertLfToCrLf(const CString& text, CString& out) {
  std::wstring r;
  r.reserve(static_cast<size_t>(text.GetLength()) + 16);
  for (wchar_t c : text.str()) {
    // The preceding unit is not looked at, so the input must use bare LF: an existing CR LF would
    // come out as CR CR LF.
    if (c == L'\n') r.push_back(L'\r');
    r.push_back(c);
  }
  out = CString(std::move(r));
}

void TrimTrailingCrLf(CStringA& text) { text.TrimRight("\r\n"); }

int FormatTime(wchar_t* buffer, const wchar_t* format, std::time_t time) {
  // Cleared first, so that each return of 0 leaves an empty string. The buffer must have room for
  // kTimeTextChars units.
  buffer[0] = L'\0';
  if (!format) return 0;
  const CString text = CTime(static_cast<LONGLONG>(time)).Format(format);
  // A text of exactly kTimeTextChars units is refused too, as its terminating NUL would no longer
  // fit. Nothing is cut short.
  if (text.GetLength() >= kTimeTextChars) return 0;
  std::wmemcpy(buffer, text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
  return text.GetLength();
}

bool IsValidTimeFormat(const CString& format) {
  const std::wstring& f = format.str();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != L'%') continue;
    size_t k = i + 1;
    // One "#" flag may stand before the conversion letter, so "%#d" passes, while "%5d" and a "%"
    // at the end fail.
    if (k < f.size() && f[k] == L'#') ++k;
    if (k >= f.size() || !IsTimeConversion(f[k])) return false;
    // Continuing behind the conversion keeps the second "%" of "%%" from being taken for a new
    // start.
    i = k;
  }
  wchar_t buffer[kTimeTextChars];
  // The trial run also refuses formats whose text is empty or too long for the buffer, since both
  // give 0.
  return FormatTime(buffer, f.c_str(), std::time(nullptr)) > 0;
}
