// Conversion between Windows code pages and wide text (UTF-16 code units in
// wchar_t). Table code pages go through iconv; UTF-8 and UTF-16 are done
// here. Bytes that cannot be decoded become U+FFFD and decoding goes on;
// characters that a code page cannot hold become '?' (the Windows default
// character). Code page 0 (CP_ACP) means 932. Safe from any thread: each
// thread keeps its own iconv descriptors.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

// Bytes in codePage -> wide text. Never fails; an unknown code page decodes
// as Latin-1 so no byte is lost.
std::wstring MultiByteToWideString(UINT codePage, std::string_view bytes);

// Wide text -> bytes in codePage. *lossy (when given) tells whether any
// character had to be replaced by '?'.
std::string WideToMultiByteString(UINT codePage, std::wstring_view text, bool* lossy = nullptr);

// True when conversions from codePage are available on this system.
bool IsCodePageSupported(UINT codePage);

// The iconv name used for a Windows code page, or nullptr when none is known.
const char* CodePageIconvName(UINT codePage);

// UTF-8 <-> UTF-16 (surrogate pairs for code points above U+FFFF). Invalid
// UTF-8 sequences and lone surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view bytes);

// The UTF-8 encoder: the bytes of code point cp into out (room for four)
// and their count; 0 beyond U+10FFFF. Surrogate code points are encoded as
// they are; the callers that meet them decide what stands for them.
int EncodeUtf8(char32_t cp, char* out);
// Appends the UTF-8 of cp to out; U+FFFD for a value beyond U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp);

// Strict UTF-8: the length of the valid sequence at bytes[i] and its code
// point in *cp; 0 when no valid sequence starts there (overlong forms and
// surrogates included).
size_t DecodeUtf8Sequence(std::string_view bytes, size_t i, char32_t* cp);

// UTF-16 units <-> code points (for the window layer, whose wchar_t strings
// hold code points).
std::u32string WideToCodePoints(std::wstring_view text);
std::wstring CodePointsToWide(std::u32string_view text);
