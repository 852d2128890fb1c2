// Small routines on UTF-16 text: invisible characters (also written as
// "\u200B" or "\u{E0041}" escapes), surrogate pairs and UTF-32 strings,
// folding of mathematical look-alike letters, the half-width upper-case
// comparison text, and splitting, joining and reformatting of strings.
// Stateless; safe on any thread. Text positions are offsets into a view;
// reading past its end counts as reading a NUL.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Invisible characters of the Basic Multilingual Plane (U+00AD, U+034F,
// U+200B-U+200F, U+202A-U+202E, U+2060-U+206F, U+FE00-U+FE0F, U+FEFF) and
// beyond it (U+1D173-U+1D17A, U+E0000-U+E007F, U+E0100-U+E01EF).
bool IsInvisibleBmpChar(long long c);
bool IsInvisibleSupplementaryChar(long long c);

// Copies text into out without invisible characters and without the
// escapes of them; true when anything was removed.
bool RemoveInvisibleChars(const CString& text, CString& out);
bool HasInvisibleChars(const CString& text);

// At pos (just after a backslash): "u" or "X" and four characters, the
// first not "{" (IsEscapeU4); "u{", five characters and "}"
// (IsEscapeBracedU); "x" and two characters (IsEscapeX2). The Parse forms
// give the value of the digits, -1 when the shape is not there.
bool IsEscapeU4(std::wstring_view text, size_t pos);
bool IsEscapeBracedU(std::wstring_view text, size_t pos);
bool IsEscapeX2(std::wstring_view text, size_t pos);
long long ParseEscapeU4(std::wstring_view text, size_t pos);
long long ParseEscapeBracedU(std::wstring_view text, size_t pos);
// Value of count digits: 0-9, A-F and a-f as hexadecimal, any other
// character c as (c - 0x30), so that such escapes match no range.
long long HexDigitsToInt(const wchar_t* digits, int count);
// What "%x" reads from the text (blanks, a sign and "0x" allowed); 0 when
// there is no number.
unsigned int ParseHex(std::wstring_view text);

// Surrogate pairs and UTF-32 (one code point per element).
bool IsSurrogatePair(wchar_t high, wchar_t low);
bool GetSurrogatePairCodePoint(std::wstring_view text, size_t pos, char32_t& codePoint);
bool IsSurrogatePairInRange(std::wstring_view text, size_t pos, char32_t lower, char32_t upper);
bool IsSupplementaryCodePoint(char32_t codePoint);
bool SurrogatesToCodePoint(wchar_t high, wchar_t low, char32_t& codePoint);
bool CodePointToSurrogates(char32_t codePoint, wchar_t& high, wchar_t& low);
// False when a high surrogate is not followed by a low one (out then holds
// what came before it); a lone low surrogate is copied as it is.
bool WStringToU32(std::wstring_view text, std::u32string& out);
// Supplementary code points become pairs; a value above U+10FFFF, which
// UTF-16 cannot hold, becomes U+FFFD.
void U32ToWString(std::u32string_view text, std::wstring& out);
void CodePointToWString(char32_t codePoint, std::wstring& out);

// In a text that holds mathematical alphanumerics (U+1D400-U+1D7FF): the
// bold and sans-serif bold letters become ASCII letters and the slash
// look-alikes U+2044, U+2215, U+29F8 become "/". True when anything changed.
bool FoldMathematicalLetters(CString& text);
// The comparison text: half-width forms, then upper case. length < 0 maps
// the whole text, else its first length units.
void ToHalfWidthUpper(const CString& text, CString& out, int length = -1);
// True when every character is an ASCII letter (also for the empty text).
bool IsAsciiAlphaOnly(const CString& text);
// True when word occurs in text; with wholeWord, only where no ASCII letter
// stands directly before or after it.
bool FindWord(std::wstring_view text, std::wstring_view word, bool wholeWord);

// Lists and lines.
CString JoinLines(const CStringArray& lines);
void AppendWithSeparator(CString& text, const CString& separator, const CString& item);
void AppendWithSeparatorChar(CString& text, wchar_t separator, const CString& item);
void AppendWithSeparatorStd(std::wstring& text, std::wstring_view separator, std::wstring_view item);
// Pieces between separators, trimmed of white space, empty ones left out.
void SplitString(const CString& text, wchar_t separator, CStringArray& out);
// The same with CR LF as the separator; a lone CR or LF stays in its piece.
void SplitLines(const CString& text, CStringArray& out);
// Puts a CR before every LF.
void ConvertLfToCrLf(const CString& text, CString& out);
// Removes every CR and LF from the end.
void TrimTrailingCrLf(CStringA& text);

// Formatting (8-bit printf-style formatting is FormatA of platform/format.h).
constexpr int kTimeTextChars = 100;
// The local time formatted into buffer (kTimeTextChars characters, always
// terminated); the number of characters written, 0 when it did not fit.
int FormatTime(wchar_t* buffer, const wchar_t* format, std::time_t time);
// True when format uses only known conversions and formats the current
// local time into a non-empty text that fits kTimeTextChars characters.
bool IsValidTimeFormat(const CString& format);
