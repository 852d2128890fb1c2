// The program's charset table (MIME names, Windows code pages, Japanese
// display names) with its lookups, and the conversions of mail bytes into
// UTF-16 by code page: our own decoders for ISO-2022-JP and EUC-JP (both
// pass through Shift_JIS), Shift_JIS by table (core/shift_jis.h), UTF-8
// and UTF-16 here, every other table code page through platform/codepage.
//
// Code pages are Windows code page numbers; 0 means "none" in lookups and
// the ANSI code page (932) when passed to a converter.
//
// Every converter takes its input with a length, so bytes after an
// embedded NUL are converted like any other; the zero-terminated forms
// (a count of -1) stop at the first NUL. Undecodable input becomes U+FFFD
// and conversion goes on; nothing here throws or fails.
//
// Stateless apart from constant tables; safe on any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/cstring.h"
#include "platform/types.h"

constexpr UINT kCodePageShiftJis = 932;
constexpr UINT kCodePageUtf16Le = 1200;
constexpr UINT kCodePageUtf16Be = 1201;
constexpr UINT kCodePageUsAscii = 20127;
constexpr UINT kCodePageLatin1 = 28591;
constexpr UINT kCodePageLatin6 = 28600;
constexpr UINT kCodePageIso2022Jp = 50220;
constexpr UINT kCodePageEucJp = 51932;
constexpr UINT kCodePageGb18030 = 54936;
constexpr UINT kCodePageUtf8 = 65001;

// One row of the charset table; the texts are UTF-8 in the program.
struct CharsetEntry {
  const char* mimeName;
  UINT codePage;
  const char* displayName;
};

// The 36 rows, in lookup order.
std::span<const CharsetEntry> GetCharsetTable();

// Code page of the first row whose MIME name equals name ignoring ASCII
// case; for a name the table does not hold, the code page iconv reads it
// by (CodePageFromCharsetLabel: Windows numbers for the usual aliases,
// numbers of this process for other labels). 0 when nobody knows the name
// (also for a name with an RFC 2231 language suffix).
UINT LookupCharsetCodePage(std::string_view name);
// MIME name of the first row with that code page ("SHIFT-JIS" for 932), ""
// when none. The text is static.
const char* GetCharsetName(UINT codePage);
// Display name for a charset name (any case), "" when the name is unknown.
CString GetCharsetDisplayName(const CString& name);

// Builds the wide charset table and the kanji set ahead of the first mail,
// so that no access thread pays for it. The tables are constant and are
// also built on first use; FreeCharsetTables is kept for the shutdown
// order and leaves nothing dangling for a late reader.
void InitCharsetTables();
void FreeCharsetTables();

// Converts bytes by code page with the dispatch of the mail decoder: 0,
// 20127 and 28591-28600 by MixedUtf8ToWide, 932 by table, 1200/1201 as
// UTF-16, 50220 and 51932 by our own decoders, the rest by the platform.
// out is replaced. With pEnd given, the ISO-2022-JP and EUC-JP decoders
// stop in front of a later "=?" and *pEnd receives the offset after the
// converted bytes; every other code page consumes all the bytes.
void ConvertBytesToWide(CString& out, std::string_view bytes, UINT codePage, size_t* pEnd = nullptr);

// True for the code pages in which every byte from 0x01 to 0x7F but ESC
// converts to the unit of the same value (ConvertBytesToWide): the ASCII
// supersets. False for UTF-16, and for the code pages whose ASCII range
// shifts (ISO-2022-KR's SO and SI, UTF-7's "+") or is not ASCII at all.
bool ReadsAsciiAsItself(UINT codePage);
// ISO-2022-JP (ESC $ @, ESC $ B, ESC ( I, ESC ( J, ESC ( B). With pStop
// given, stops in front of a "=?" met outside a kanji pair (not at the
// first byte) and stores its offset, else the offset of the end. Codes of
// JIS X 0212 (ESC $ D) and codes outside JIS X 0208 become U+FFFD.
void DecodeIso2022JpText(CString& out, std::string_view bytes, size_t* pStop = nullptr);
// EUC-JP; a three-byte JIS X 0212 character (lead 0x8F) becomes one U+FFFD.
// pStop as for DecodeIso2022JpText.
void DecodeEucJp(CString& out, std::string_view bytes, size_t* pStop = nullptr);

// Conversion by code page through the platform (count -1: up to the first
// NUL); out is replaced and never ends with the terminating NUL. A code page
// the platform cannot convert is read as ANSI text, so no text is lost.
void CodePageToWide(UINT codePage, CString& out, const char* bytes, int count = -1, size_t* pEnd = nullptr);
// The bytes as ANSI (Shift_JIS) text; out is replaced.
void AnsiToWide(CString& out, std::string_view bytes, size_t* pEnd = nullptr);
// count / 2 UTF-16 units, byte-swapped when big-endian; an odd last byte
// becomes U+FFFD. out is replaced.
void Utf16BytesToWide(CString& out, const char* bytes, int count, bool littleEndian);
// UTF-8 sequences as UTF-8, all other bytes by codePage; out is replaced.
// True when at least one UTF-8 sequence was met.
bool MixedUtf8ToWide(std::string_view bytes, CString& out, UINT codePage);
// UTF-8 to UTF-16 (count -1: up to the first NUL); out is replaced.
void Utf8ToWide(const char* bytes, CString& out, int count = -1);
// UTF-16 text to UTF-8 bytes. Only for CString: std::wstring_view text goes
// to the platform's WideToUtf8.
template <typename T>
  requires std::is_same_v<T, CString>
CStringA WideToUtf8(const T& text) {
  return CStringA(WideToUtf8(text.view()));
}

// The first complete multi-byte UTF-8 sequence: leads 0xC0-0xDF (2 bytes),
// 0xE0-0xEF (3), 0xF0-0xF7 (4) with their continuation bytes; an encoded
// surrogate (0xED followed by 0xA0-0xBF) is skipped. A byte that breaks a
// sequence is skipped too. Offset and length of the sequence, or false.
bool FindUtf8MultiByteSequence(std::string_view bytes, size_t* pPos, size_t* pLen);
// 2, 3 or 4 when the bytes start with a complete multi-byte sequence, else 0.
int GetUtf8SequenceLength(std::string_view bytes);
bool ContainsUtf8MultiByte(std::string_view bytes);
