// The blank test and the leading-integer reading that every text reader
// shares. The readers differ in which characters they take for blanks, and
// some file formats depend on that difference, so each use names its rule.
#pragma once

#include <climits>
#include <string_view>
#include <type_traits>
#include <vector>

enum class BlankRule {
  kNone,                 // nothing is a blank
  kSpaceTab,             // space and tab: folded header lines, record fields
  kSpaceTabCrLf,         // space, tab, CR and LF: tokens of a header value
  kCSpace,               // the C runtime's isspace in the "C" locale: space, tab, CR, LF, VT, FF
  kSpaceTabIdeographic,  // space, tab and the ideographic space U+3000
};

template <typename Ch>
constexpr bool IsBlank(Ch c, BlankRule rule = BlankRule::kSpaceTab) {
  const auto u = static_cast<unsigned long>(static_cast<std::make_unsigned_t<Ch>>(c));
  switch (rule) {
    case BlankRule::kNone:
      return false;
    case BlankRule::kSpaceTab:
      return u == ' ' || u == '\t';
    case BlankRule::kSpaceTabCrLf:
      return u == ' ' || u == '\t' || u == '\r' || u == '\n';
    case BlankRule::kCSpace:
      return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
    case BlankRule::kSpaceTabIdeographic:
      return u == ' ' || u == '\t' || u == 0x3000;
  }
  return false;
}

// The leading decimal integer of text as the C runtime's atoi reads it:
// the blanks of rule, an optional sign, then digits; 0 without digits. A
// value beyond int saturates at INT_MIN or INT_MAX instead of overflowing.
template <typename Ch>
constexpr int ReadLeadingInt(std::basic_string_view<Ch> text, BlankRule blanks) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i], blanks)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == Ch('+') || text[i] == Ch('-'))) negative = text[i++] == Ch('-');
  constexpr long long kBeyond = static_cast<long long>(INT_MAX) + 1;
  long long value = 0;
  for (; i < text.size() && text[i] >= Ch('0') && text[i] <= Ch('9'); ++i) {
    value = value * 10 + (text[i] - Ch('0'));
    if (value > kBeyond) value = kBeyond;
  }
  if (negative) return value >= kBeyond ? INT_MIN : static_cast<int>(-value);
  return value >= kBeyond ? INT_MAX : static_cast<int>(value);
}

inline int ReadLeadingInt(std::wstring_view text, BlankRule blanks) { return ReadLeadingInt<wchar_t>(text, blanks); }
inline int ReadLeadingInt(std::string_view text, BlankRule blanks) { return ReadLeadingInt<char>(text, blanks); }

// Bytes cut at LF into lines, each without its LF or a CR before it, as a
// server's reply reaches the parsers. The views borrow from bytes.
inline std::vector<std::string_view> SplitByteLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) lf = bytes.size();
    std::string_view line = bytes.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = lf + 1;
  }
  return lines;
}
