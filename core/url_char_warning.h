// Look-alike characters in a web address, for the link checks of the safe
// HTML display and the part records' link scan. Stateless; any thread.
#pragma once

#include <string_view>

#include "platform/types.h"

constexpr DWORD kUrlWarnEnclosedAlphanumeric = 0x100000;  // U+2460-U+24FF, U+1F100-U+1F1FF
constexpr DWORD kUrlWarnSlashLookalike = 0x200000;        // U+2044, U+2215, U+29F8
constexpr DWORD kUrlWarnMathAlphanumeric = 0x400000;      // U+1D400-U+1D7FF
constexpr DWORD kUrlWarnUrlInQuery = 0x800000;            // "http://" or "https://" after the "?"

// The warnings of the address up to its first "?"; with a "?", also
// whether another web address stands at or after it. The result is ORed
// into *pAccumulator when given.
DWORD GetUrlCharWarningFlags(std::u32string_view url, DWORD* pAccumulator = nullptr);
