// The blank test and the leading-integer reading that every text reader
// shares. The readers differ in which characters they take for blanks, and
// some file formats depend on that difference, so each use names its rule.
#pragma once

#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

// A byte that ends plain text: NUL, ESC or any byte past ASCII. Plain
// text reads as itself in every code page that reads ASCII as ASCII; the
// scans below and the stored lines' plain prefix share this one rule.
inline bool IsNonPlainByte(unsigned char b) { return b == 0 || b >= 0x80 || b == 0x1B; }

// Byte searches eight bytes of a little-endian word at a time: the top bit
// of every byte of word that equals c, and no other bit (exact, with no
// false flag above a true one, so every flag is a match and the lowest the
// first).
inline uint64_t BytesEqualFlags(uint64_t word, unsigned char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = kOnes * 0x7F;
  const uint64_t y = word ^ (kOnes * c);
  return ~(((y & kLow7) + kLow7) | y | kLow7);
}

// The top bit of every byte of word below c (c at most 0x80), and no
// other bit: exact for every byte, as no byte's sum carries into the next.
inline uint64_t BytesBelowFlags(uint64_t word, unsigned char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  return ~(((word & (kOnes * 0x7F)) + kOnes * (0x80 - c)) | word) & (kOnes * 0x80);
}

// What the steps that store a line of text ask of it, found in one pass
// instead of one pass per question: every stored line is read here.
struct TextFacts {
  // Leading bytes from 0x01 to 0x7F that are not ESC: text that reads as
  // itself in every code page that reads ASCII as ASCII.
  size_t plainPrefix = 0;
  // A line feed anywhere.
  bool lineFeed = false;
  // "&#" anywhere (where a numeric character reference may begin).
  bool reference = false;
};

namespace text_scan_detail {

inline void ScanFactsBytewise(const unsigned char* p, size_t n, TextFacts& facts) {
  facts.plainPrefix = n;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (IsNonPlainByte(b) && facts.plainPrefix == n) facts.plainPrefix = i;
    if (b == '\n') facts.lineFeed = true;
    if (b == '#' && i > 0 && p[i - 1] == '&') facts.reference = true;
  }
}

#if defined(__x86_64__)
// One bit per byte of x: those that are not plain; those that are a line
// feed or '&'.
inline unsigned OtherMask(__m128i x) {
  const __m128i nul = _mm_cmpeq_epi8(x, _mm_setzero_si128());
  const __m128i esc = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x1B));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(x, _mm_or_si128(nul, esc))));
}

inline unsigned MarkMask(__m128i x) {
  const __m128i lf = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
  const __m128i amp = _mm_cmpeq_epi8(x, _mm_set1_epi8('&'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(lf, amp)));
}
#endif

}  // namespace text_scan_detail

#if defined(__x86_64__)
// One bit per byte of x that is c: the step of every walk that reads bytes
// sixteen at a time, these here and the HTML searches.
inline unsigned ByteMask(__m128i x, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))));
}
#endif

namespace text_scan_detail {

// A set of one to four bytes as four (a smaller set repeats its first
// byte), for the walks that look for any of them at once.
struct SmallByteSet {
  explicit SmallByteSet(std::string_view set) {
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = set[k < set.size() ? k : 0];
  }
#if defined(__x86_64__)
  // One bit per byte of x that is in the set.
  unsigned Mask(__m128i x) const {
    return ByteMask(x, bytes[0]) | ByteMask(x, bytes[1]) | ByteMask(x, bytes[2]) | ByteMask(x, bytes[3]);
  }
#endif
  std::array<char, 4> bytes{};
};

}  // namespace text_scan_detail

// Sixteen bytes at a time where the target has the instructions: the
// usual line is plain and holds neither a line feed nor '&', and costs
// two tests a stretch.
inline TextFacts ScanTextFacts(std::string_view text) {
  TextFacts facts;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
#if defined(__x86_64__)
  using namespace text_scan_detail;
  if (n >= 8) {
    bool plain = true;
    bool ampBefore = false;  // '&' as the last byte of the stretch before
    // Stretches of sixteen; the last one is the last sixteen bytes, which
    // may overlap what was read already: every answer but the plain prefix
    // is a union, and an overlapped byte that is not plain would have
    // ended the prefix before. Under sixteen bytes, the first eight and
    // the last eight stand for the sixteen (they overlap, so every pair of
    // neighbours stands together in one of the halves).
    for (size_t i = 0;;) {
      __m128i x;
      size_t at;
      unsigned seam = 0;  // the one neighbour pair of bits that is none of the text's
      if (n < 16) {
        x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8)));
        at = 0;
        seam = 1u << 8;
      } else {
        at = i + 16 <= n ? i : n - 16;
        x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      }
      if (plain) {
        const unsigned other = OtherMask(x);
        if (other != 0) {
          plain = false;
          const auto first = static_cast<size_t>(std::countr_zero(other));
          facts.plainPrefix = n < 16 && first >= 8 ? n - 16 + first : at + first;
        }
      }
      const unsigned marks = MarkMask(x);
      if (marks != 0 || ampBefore) {
        if (ByteMask(x, '\n') != 0) facts.lineFeed = true;
        const unsigned amps = ByteMask(x, '&');
        const unsigned follows = ((amps << 1) | (ampBefore && at == i ? 1u : 0u)) & ~seam;
        if ((follows & ByteMask(x, '#')) != 0) facts.reference = true;
        ampBefore = (amps >> 15) != 0;
      }
      if (n < 16 || at + 16 == n) break;
      i = at + 16;
    }
    if (plain) facts.plainPrefix = n;
    return facts;
  }
#endif
  text_scan_detail::ScanFactsBytewise(p, n, facts);
  return facts;
}

// Calls at(i) for every place i of text that holds one of the bytes of
// set, in order: one pass for a few bytes that would otherwise each be
// searched for on their own (sixteen bytes at a time for up to four).
template <typename At>
void ForEachByteOf(std::string_view text, std::string_view set, At at) {
  if (set.empty()) return;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
#if defined(__x86_64__)
  const text_scan_detail::SmallByteSet bytes(set);
  for (; set.size() <= bytes.bytes.size() && i + 16 <= n; i += 16) {
    unsigned found = bytes.Mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    for (; found != 0; found &= found - 1) at(i + static_cast<size_t>(std::countr_zero(found)));
  }
#endif
  for (; i < n; ++i) {
    if (set.find(static_cast<char>(p[i])) != std::string_view::npos) at(i);
  }
}

// The first place at or after from that holds one of the bytes of set, or
// the text's end when none does: for one to four bytes sixteen at a time
// (eight where the target lacks the instructions), so that the short runs
// between markup, or the short lines of a text, take one step; a longer
// set is read byte by byte.
inline size_t FindFirstByteOf(std::string_view text, size_t from, std::string_view set) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = from;
  auto inSet = [set](unsigned char b) {
    for (const char c : set) {
      if (b == static_cast<unsigned char>(c)) return true;
    }
    return false;
  };
  if (!set.empty() && set.size() <= 4) {
    const text_scan_detail::SmallByteSet small(set);
#if defined(__x86_64__)
    for (; i + 16 <= n; i += 16) {
      if (const unsigned found = small.Mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) {
        return i + static_cast<size_t>(std::countr_zero(found));
      }
    }
#else
    const std::array<char, 4>& bytes = small.bytes;
    if constexpr (std::endian::native == std::endian::little) {
      for (uint64_t word = 0; i + 8 <= n; i += 8) {
        std::memcpy(&word, p + i, sizeof word);
        const uint64_t flags = BytesEqualFlags(word, static_cast<unsigned char>(bytes[0])) |
                               BytesEqualFlags(word, static_cast<unsigned char>(bytes[1])) |
                               BytesEqualFlags(word, static_cast<unsigned char>(bytes[2])) |
                               BytesEqualFlags(word, static_cast<unsigned char>(bytes[3]));
        if (flags != 0) return i + static_cast<size_t>(std::countr_zero(flags)) / 8;
      }
    }
#endif
  }
  while (i < n && !inSet(p[i])) ++i;
  return i < n ? i : n;
}

// The first line feed in bytes (npos when there is none), and the facts of
// the line before it (its lineFeed is false). The intake cuts every
// received line here, so the steps after it need not read the line again
// to learn what it holds.
inline size_t FindLineEnd(std::string_view bytes, TextFacts& facts) {
  facts = TextFacts{};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  bool plain = true;
  size_t i = 0;
#if defined(__x86_64__)
  using namespace text_scan_detail;
  // Sixteen bytes at a time while they stand in bytes; a stretch may run
  // past the line into the next one, whose bytes are masked off.
  bool ampBefore = false;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned lf = ByteMask(x, '\n');
    const unsigned line = lf != 0 ? (lf & (0u - lf)) - 1 : 0xFFFFu;  // the bytes before the line feed
    if (plain) {
      const unsigned other = OtherMask(x) & line;
      if (other != 0) {
        plain = false;
        facts.plainPrefix = i + static_cast<size_t>(std::countr_zero(other));
      }
    }
    const unsigned amps = ByteMask(x, '&') & line;
    if (amps != 0 || ampBefore) {
      if ((((amps << 1) | (ampBefore ? 1u : 0u)) & ByteMask(x, '#') & line) != 0) facts.reference = true;
      ampBefore = (amps >> 15) != 0;
    }
    if (lf != 0) {
      const size_t end = i + static_cast<size_t>(std::countr_zero(lf));
      if (plain) facts.plainPrefix = end;
      return end;
    }
  }
#endif
  for (; i < n; ++i) {
    const unsigned char b = p[i];
    if (b == '\n') {
      if (plain) facts.plainPrefix = i;
      return i;
    }
    if (plain && IsNonPlainByte(b)) {
      facts.plainPrefix = i;
      plain = false;
    }
    if (b == '#' && i > 0 && p[i - 1] == '&') facts.reference = true;
  }
  if (plain) facts.plainPrefix = n;
  return std::string_view::npos;
}
