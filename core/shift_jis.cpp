#include "core/shift_jis.h"

#include <array>
#include <iterator>
#include <memory>

#include "platform/codepage.h"

namespace {

// Marks a byte after a lead byte that cannot be a trail byte at all.
constexpr wchar_t kNotATrail = 0xFFFF;
constexpr wchar_t kReplacement = 0xFFFD;

struct ShiftJisTable {
  std::array<wchar_t, 256> single{};
  // Indexed by lead byte; only lead bytes have a row.
  std::array<std::unique_ptr<std::array<wchar_t, 256>>, 256> pairs{};
};

wchar_t ConvertOne(const char* bytes, size_t n) {
  std::wstring w = MultiByteToWideString(kAnsiCodePage, std::string_view(bytes, n));
  if (w.size() != 1) return kReplacement;
  return w[0];
}

std::unique_ptr<ShiftJisTable> BuildTable() {
  auto table = std::make_unique<ShiftJisTable>();
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) {
      table->single[b] = static_cast<wchar_t>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      table->single[b] = static_cast<wchar_t>(0xFF61 + (b - 0xA1));
    } else if (IsShiftJisLeadByte(static_cast<BYTE>(b))) {
      table->single[b] = kReplacement;  // a lead byte with nothing after it
    } else {
      char c = static_cast<char>(b);
      table->single[b] = ConvertOne(&c, 1);
    }
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsShiftJisLeadByte(static_cast<BYTE>(lead))) continue;
    auto row = std::make_unique<std::array<wchar_t, 256>>();
    for (int trail = 0; trail < 256; ++trail) {
      if (!IsShiftJisTrailByte(static_cast<BYTE>(trail))) {
        (*row)[trail] = kNotATrail;
        continue;
      }
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      (*row)[trail] = ConvertOne(pair, 2);
    }
    table->pairs[lead] = std::move(row);
  }
  return table;
}

const ShiftJisTable& Table() {
  static const std::unique_ptr<ShiftJisTable> table = BuildTable();
  return *table;
}

}  // namespace

bool JisToShiftJis(BYTE j1, BYTE j2, BYTE& s1, BYTE& s2) {
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return false;
  int first = ((j1 - 0x21) >> 1) + 0x81;
  if (first > 0x9F) first += 0x40;
  int second;
  if (j1 & 1) {
    second = j2 + 0x1F;
    if (second >= 0x7F) ++second;
  } else {
    second = j2 + 0x7E;
  }
  s1 = static_cast<BYTE>(first);
  s2 = static_cast<BYTE>(second);
  return true;
}

wchar_t ShiftJisPairToWide(BYTE lead, BYTE trail) {
  const auto& row = Table().pairs[lead];
  if (!row) return kReplacement;
  wchar_t w = (*row)[trail];
  return w == kNotATrail ? kReplacement : w;
}

const wchar_t* JisToWideTable() {
  static const std::unique_ptr<std::array<wchar_t, kJisCells * kJisCells>> table = [] {
    auto t = std::make_unique<std::array<wchar_t, kJisCells * kJisCells>>();
    for (int row = 0; row < kJisCells; ++row) {
      for (int cell = 0; cell < kJisCells; ++cell) {
        BYTE s1 = 0;
        BYTE s2 = 0;
        const bool mapped = JisToShiftJis(static_cast<BYTE>(0x21 + row), static_cast<BYTE>(0x21 + cell), s1, s2);
        (*t)[static_cast<size_t>(row * kJisCells + cell)] = mapped ? ShiftJisPairToWide(s1, s2) : kReplacement;
      }
    }
    return t;
  }();
  return table->data();
}

void AppendShiftJisToWide(std::wstring& out, std::string_view bytes) {
  const ShiftJisTable& table = Table();
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  const size_t n = bytes.size();
  // Every byte gives at most one unit. Written through a buffer of our own
  // and appended by the run, not a character at a time; the room reserved
  // is written only as far as the text goes.
  out.reserve(out.size() + n);
  wchar_t buffer[1024];
  size_t used = 0;
  size_t i = 0;
  while (i < n) {
    if (used == std::size(buffer)) {
      out.append(buffer, used);
      used = 0;
    }
    BYTE b = p[i];
    if (b < 0x80) {
      buffer[used++] = static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    const auto& row = table.pairs[b];
    if (!row) {
      buffer[used++] = table.single[b];
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      buffer[used++] = kReplacement;
      ++i;
      continue;
    }
    wchar_t c = (*row)[p[i + 1]];
    if (c == kNotATrail) {
      // Read the next byte again on its own: it may be an ordinary character.
      buffer[used++] = kReplacement;
      ++i;
    } else {
      buffer[used++] = c;
      i += 2;
    }
  }
  out.append(buffer, used);
}
