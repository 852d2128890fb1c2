// The stored form of wide text that the mail lines and the records' compact
// texts share: each UTF-16 unit encoded on its own as UTF-8 would encode
// its value. A surrogate takes the three-byte form of its value (so a lone
// one survives the round trip), a whole code point past U+FFFF the four-,
// five- or six-byte form of the original UTF-8 design; only values with
// the top bit set, which no decoder makes, become U+FFFD. Every unit is
// one sequence, so a text's units are the bytes that begin a sequence.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes EncodeStoredUnit writes for c (1 to 6).
inline size_t StoredUnitSize(uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  if (c < 0x200000) return 4;
  if (c < 0x4000000) return 5;
  if (c < 0x80000000u) return 6;
  return 3;  // U+FFFD
}

// Writes c's stored form at out (room for six bytes) and returns its end.
inline char* EncodeStoredUnit(uint32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
    return out;
  }
  if (c >= 0x80000000u) c = 0xFFFD;
  const size_t n = StoredUnitSize(c);
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  out[0] = static_cast<char>(kLead[n] | (c >> (6 * (n - 1))));
  for (size_t k = 1; k < n; ++k) out[k] = static_cast<char>(0x80 | ((c >> (6 * (n - 1 - k))) & 0x3F));
  return out + n;
}

// The unit whose stored form starts at p (p < end), moving p past it; a
// sequence cut short by end gives what its bytes hold.
inline uint32_t NextStoredUnit(const unsigned char*& p, const unsigned char* end) {
  const unsigned lead = *p++;
  if (lead < 0x80) return lead;
  int more = 0;
  uint32_t c = 0;
  if (lead < 0xE0) {
    more = 1;
    c = lead & 0x1F;
  } else if (lead < 0xF0) {
    more = 2;
    c = lead & 0x0F;
  } else if (lead < 0xF8) {
    more = 3;
    c = lead & 0x07;
  } else if (lead < 0xFC) {
    more = 4;
    c = lead & 0x03;
  } else {
    more = 5;
    c = lead & 0x01;
  }
  for (; more > 0 && p < end; --more) c = (c << 6) | (*p++ & 0x3F);
  return c;
}
