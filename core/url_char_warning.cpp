/*
 * Walks an address once and gathers look-alike flags; the first "?" ends the walk and hands the
 * remainder to a search for a second web address.
 */
#include "core/url_char_warning.h"

namespace {

bool HasWebAddressFrom(std::u32string_view s, size_t from) {
  for (size_t p = s.find(U"http", from); p != std::u32string_view::npos; p = s.find(U"http", p + 1)) {
    const std::u32string_view after = s.substr(p + 4);
    if (after.starts_with(U"://") || after.starts_with(U"s://")) return true;
  }
  return false;
}

}  // namespace

DWORD GetUrlCharWarningFlags(std::u32string_view url, DWORD* pAccumulator) {
  DWORD flags = 0;
  for (size_t i = 0; i < url.size(); ++i) {
    const char32_t c = url[i];
    if (c == U'?') {
      if (HasWebAddressFrom(url, i)) flags |= kUrlWarnUrlInQuery;
      break;
    }
    if (c == 0x2044 || c == 0x2215 || c == 0x29F8) {
      flags |= kUrlWarnSlashLookalike;
    } else if ((c >= 0x2460 && c <= 0x24FF) || (c >= 0x1F100 && c <= 0x1F1FF)) {
      flags |= kUrlWarnEnclosedAlphanumeric;
    } else if (c >= 0x1D400 && c <= 0x1D7FF) {
      flags |= kUrlWarnMathAlphanumeric;
    }
  }
  if (pAccumulator) *pAccumulator |= flags;
  return flags;
}
