// Shift_JIS (code page 932, the "ANSI" code page of the program) into
// UTF-16, and the arithmetic that maps JIS X 0208 codes onto Shift_JIS.
//
// The conversion is table driven: the table is filled once, on first use,
// from the platform's code-page converter, so the characters are exactly
// those of platform/codepage; decoding itself is then a lookup per byte,
// which the line and body decoders need for megabytes of mail text. What
// the table cannot decode becomes U+FFFD: one for an unassigned pair, one
// for a lead byte whose next byte cannot be a trail byte (that byte is then
// read again on its own, so an ASCII character after a broken lead survives).
//
// All functions are safe on any thread; nothing is owned by the caller.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

// True for the bytes 0x81-0x9F and 0xE0-0xFC that start a two-byte character.
constexpr bool IsShiftJisLeadByte(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// True for the bytes 0x40-0x7E and 0x80-0xFC that may end one.
constexpr bool IsShiftJisTrailByte(BYTE b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Maps the JIS X 0208 code (row byte j1, cell byte j2, both 0x21-0x7E) to
// its two Shift_JIS bytes. False, with s1 and s2 untouched, when either
// byte is outside 0x21-0x7E.
bool JisToShiftJis(BYTE j1, BYTE j2, BYTE& s1, BYTE& s2);

// Appends the UTF-16 text of the Shift_JIS bytes to out. Every byte is
// consumed; a lead byte at the very end becomes U+FFFD.
void AppendShiftJisToWide(std::wstring& out, std::string_view bytes);

// The UTF-16 unit of one Shift_JIS pair, U+FFFD when the pair is unassigned
// or not a pair at all.
wchar_t ShiftJisPairToWide(BYTE lead, BYTE trail);

// The UTF-16 units of every JIS X 0208 code, row by row: entry
// (j1 - 0x21) * 94 + (j2 - 0x21) is ShiftJisPairToWide of the pair that
// JisToShiftJis(j1, j2) makes. Filled once, on first use; the JIS decoders
// take it once per text and look each character up there.
const wchar_t* JisToWideTable();
inline constexpr int kJisCells = 94;
