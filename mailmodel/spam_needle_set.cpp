#include "mailmodel/spam_needle_set.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// More anchors than this are looked for byte by byte: past it the
// sixteen-byte compares cost more than the table look-up they replace.
constexpr size_t kMaxVectorAnchors = 8;
// The furthest into a run its anchor may stand (the offsets' bit width).
constexpr size_t kAnchorReach = 8;
// What a byte that is not an anchor yet adds to a run's choice: a new
// anchor costs every sixteen bytes of every text, not only where it stands.
constexpr int kNewAnchorCost = 25;

// How common a byte is in mail text, 0 to 100: the body's English and
// Japanese (UTF-8: a lead byte, then continuation bytes) and its markup.
int Commonness(unsigned char b) {
  // a to z, by their share of English letters.
  static constexpr unsigned char kLetters[26] = {92, 50, 70, 74, 99, 62, 58, 80, 90, 12, 35, 75, 66,
                                                 89, 91, 60, 10, 87, 88, 95, 68, 40, 57, 15, 56, 9};
  if (b >= 'a' && b <= 'z') return kLetters[b - 'a'];
  if (b >= 'A' && b <= 'Z') return kLetters[b - 'A'] / 3;
  if (b >= '0' && b <= '9') return 45;
  if (b == ' ') return 100;
  if (b >= 0x80 && b <= 0xBF) return 90;  // continuation bytes
  if (b == 0xE3) return 95;               // kana and CJK punctuation
  if (b >= 0xE4 && b <= 0xE9) return 70;  // kanji
  if (b >= 0xC0) return 30;
  if (b == '.' || b == ',' || b == '-' || b == ':' || b == '/' || b == '=' || b == '\t' || b == '"' || b == '<' ||
      b == '>') {
    return 40;
  }
  if (b < 0x20) return 5;
  return 20;
}

bool IsUpper(unsigned char b) { return b >= 'A' && b <= 'Z'; }
bool IsLower(unsigned char b) { return b >= 'a' && b <= 'z'; }
unsigned char LowerByte(unsigned char b) { return IsUpper(b) ? static_cast<unsigned char>(b + ('a' - 'A')) : b; }

// The four bytes with their ASCII capitals in lower case.
uint32_t Lower4(uint32_t x) {
  const uint32_t low = x & 0x7F7F7F7Fu;
  const uint32_t fromA = low + 0x3F3F3F3Fu;  // bit 7: at least 'A'
  const uint32_t pastZ = low + 0x25252525u;  // bit 7: past 'Z'
  const uint32_t upper = fromA & ~pastZ & ~x & 0x80808080u;
  return x | (upper >> 2);
}

uint32_t Head4(const unsigned char* bytes, bool caseless) {
  uint32_t h4;
  std::memcpy(&h4, bytes, 4);
  return caseless ? Lower4(h4) : h4;
}

#if defined(__x86_64__)
// Calls at(position) for every place in the text where one of the N
// anchors stands, sixteen bytes at a time; stops when at says so. Returns
// where the bytes it has not looked at begin.
template <size_t N, class At>
size_t FindAnchors(const unsigned char* text, size_t size, const uint8_t* anchors, At&& at) {
  __m128i wanted[N];
  for (size_t j = 0; j < N; ++j) wanted[j] = _mm_set1_epi8(static_cast<char>(anchors[j]));
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i hits = _mm_cmpeq_epi8(v, wanted[0]);
    for (size_t j = 1; j < N; ++j) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, wanted[j]));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
    while (bits) {
      if (at(i + static_cast<size_t>(std::countr_zero(bits)))) return size;
      bits &= bits - 1;
    }
  }
  return i;
}
#endif

}  // namespace

uint32_t CSpamNeedleSet::Add(std::string_view needle) {
  const auto [it, added] = m_ids.try_emplace(std::string(needle), static_cast<uint32_t>(m_needles.size()));
  if (!added) return it->second;
  const uint32_t id = it->second;
  m_needles.emplace_back(it->first);
  if (needle.find('\n') != std::string_view::npos) m_bLineFeed = true;
  if (needle.size() < 4) {
    m_short.push_back(id);
    m_shortLetters.push_back(std::any_of(needle.begin(), needle.end(), [](char c) {
      return IsLower(static_cast<unsigned char>(c)) || IsUpper(static_cast<unsigned char>(c));
    }));
    return id;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(needle.data());
  const uint32_t h4 = Head4(bytes, m_bCaseless);
  const unsigned h2 = h4 & 0xFFFF;
  if (m_heads.empty()) m_heads.assign(65536 / 64, 0);
  m_heads[h2 / 64] |= uint64_t{1} << (h2 % 64);
  m_byHead[h4].push_back(id);
  // The anchor: the byte least common in mail text among the run's first
  // ones, favouring bytes that anchor another run already.
  size_t best = 0;
  int bestCost = 0;
  for (size_t k = 0; k < std::min(needle.size(), kAnchorReach); ++k) {
    const unsigned char b = bytes[k];
    const bool twoCases = m_bCaseless && IsLower(b);
    int cost = Commonness(b) + (twoCases ? Commonness(static_cast<unsigned char>(b - ('a' - 'A'))) : 0);
    if (!m_anchorOffsets[b]) cost += kNewAnchorCost * (twoCases ? 2 : 1);
    if (k == 0 || cost < bestCost) {
      best = k;
      bestCost = cost;
    }
  }
  auto addAnchor = [&](unsigned char b) {
    if (!m_anchorOffsets[b]) m_anchorBytes.push_back(b);
    m_anchorOffsets[b] |= static_cast<uint8_t>(1u << best);
  };
  const unsigned char anchor = bytes[best];
  addAnchor(anchor);
  if (m_bCaseless && IsLower(anchor)) addAnchor(static_cast<unsigned char>(anchor - ('a' - 'A')));
  return id;
}

bool CSpamNeedleSet::Crosses(std::span<const size_t> ends, size_t at, size_t length) {
  if (ends.empty()) return false;
  const auto line = std::upper_bound(ends.begin(), ends.end(), at);
  return line == ends.end() || at + length > *line;
}

bool CSpamNeedleSet::Matches(const unsigned char* text, std::string_view needle) const {
  if (!m_bCaseless) return std::memcmp(text, needle.data(), needle.size()) == 0;
  for (size_t i = 0; i < needle.size(); ++i) {
    if (LowerByte(text[i]) != static_cast<unsigned char>(needle[i])) return false;
  }
  return true;
}

void CSpamNeedleSet::Check(const unsigned char* text, size_t size, size_t at, std::span<const size_t> ends,
                           Found& found) const {
  // Each offset at which this byte anchors some run: where that run would
  // begin. Any run with the bytes found there counts, whatever its anchor.
  for (unsigned offsets = m_anchorOffsets[text[at]]; offsets; offsets &= offsets - 1) {
    const auto k = static_cast<size_t>(std::countr_zero(offsets));
    if (k > at) break;
    const size_t start = at - k;
    if (size - start < 4) continue;
    const uint32_t h4 = Head4(text + start, m_bCaseless);
    const unsigned h2 = h4 & 0xFFFF;
    if (!(m_heads[h2 / 64] >> (h2 % 64) & 1)) continue;
    const auto it = m_byHead.find(h4);
    if (it == m_byHead.end()) continue;
    for (const uint32_t id : it->second) {
      if (found.flags[id]) continue;
      const std::string_view needle = m_needles[id];
      if (size - start < needle.size() || !Matches(text + start, needle) || Crosses(ends, start, needle.size())) {
        continue;
      }
      found.flags[id] = 1;
      ++found.count;
    }
  }
}

void CSpamNeedleSet::SearchShort(std::string_view text, std::span<const size_t> ends, Found& found) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t k = 0; k < m_short.size(); ++k) {
    const uint32_t id = m_short[k];
    if (found.flags[id]) continue;
    const std::string_view needle = m_needles[id];
    if (needle.size() > text.size()) continue;
    bool hit = false;
    // A run without letters compares alike in either case.
    if (!m_bCaseless || !m_shortLetters[k]) {
      for (size_t from = 0; !hit && from + needle.size() <= text.size();) {
        const void* at = memmem(t + from, text.size() - from, needle.data(), needle.size());
        if (!at) break;
        const auto start = static_cast<size_t>(static_cast<const unsigned char*>(at) - t);
        hit = !Crosses(ends, start, needle.size());
        from = start + 1;
      }
    } else {
      for (size_t start = 0; !hit && start + needle.size() <= text.size(); ++start) {
        hit = Matches(t + start, needle) && !Crosses(ends, start, needle.size());
      }
    }
    if (hit) {
      found.flags[id] = 1;
      ++found.count;
    }
  }
}

bool CSpamNeedleSet::Search(std::string_view text, std::span<const size_t> ends, Found& found) const {
  if (found.flags.size() != m_needles.size()) found.Reset(m_needles.size());
  if (found.All()) return true;
  SearchShort(text, ends, found);
  if (m_byHead.empty() || text.size() < 4 || found.All()) return found.All();
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  auto at = [&](size_t position) {
    Check(t, size, position, ends, found);
    return found.All();
  };
  size_t i = 0;
#if defined(__x86_64__)
  const uint8_t* anchors = m_anchorBytes.data();
  switch (m_anchorBytes.size()) {
    case 1: i = FindAnchors<1>(t, size, anchors, at); break;
    case 2: i = FindAnchors<2>(t, size, anchors, at); break;
    case 3: i = FindAnchors<3>(t, size, anchors, at); break;
    case 4: i = FindAnchors<4>(t, size, anchors, at); break;
    case 5: i = FindAnchors<5>(t, size, anchors, at); break;
    case 6: i = FindAnchors<6>(t, size, anchors, at); break;
    case 7: i = FindAnchors<7>(t, size, anchors, at); break;
    case 8: i = FindAnchors<8>(t, size, anchors, at); break;
    default: break;
  }
  static_assert(kMaxVectorAnchors == 8, "one case per count of anchors");
#endif
  for (; i < size; ++i) {
    if (m_anchorOffsets[t[i]] && at(i)) break;
  }
  return found.All();
}
