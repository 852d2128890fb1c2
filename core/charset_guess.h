// Deciding the code page of unlabelled or mislabelled mail bytes, and the
// tests on decoded text that the parsers use to correct a charset.
// Stateless; safe on any thread.
#pragma once

#include <string_view>

#include "platform/cstring.h"
#include "platform/types.h"

// The code page the bytes are most likely in: 20127 (plain ASCII), 65001
// (UTF-8), 50220 (ISO-2022-JP: an ESC met), 51932 (EUC-JP, which wins when
// Shift_JIS also fits), 932 (Shift_JIS), 54936 (GB18030), 0 (nothing fits).
// With count >= 0 each pass examines at most that many bytes.
UINT GuessCharsetCodePage(std::string_view bytes, int count = -1);

// Share of the four characters U+7E32, U+7E3A, U+7E5D, U+7E67 among the CJK
// ideographs U+4E00-U+9FFF (0 without ideographs). Japanese UTF-8 read as
// Shift_JIS turns its kana into these; 0.2 or more marks such text.
double GetMojibakeRatio(const CString& text);

// Header text that mixes UTF-8 with another code page: UTF-8 sequences as
// UTF-8, the bytes between them by their guessed code page; when bytes in
// front of a sequence guess as Shift_JIS, the whole text is read as
// Shift_JIS. out is replaced.
void DecodeMixedUtf8(std::string_view bytes, CString& out);

// True when first and second stand next to each other and the byte n - 1
// places after first lies inside the text and is not zero (the header
// parser asks for E2 80 and n = 3: the UTF-8 form of U+2000-U+203F).
bool FindCharPair(std::string_view bytes, BYTE first, BYTE second, int n);

// Index of the first U+FFFD, -1 when there is none.
int FindReplacementChar(const CString& text);
