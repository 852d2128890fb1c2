// The jōyō kanji of 2010 that lie in the Basic Multilingual Plane: 2,135
// characters from U+4E00 to U+9F62, in the list's official forms (U+5861,
// U+525D and U+9830), without its single supplementary character. The
// Japanese-text test counts them as Japanese.
//
// The set is constant data built at compile time; the calls are safe on any
// thread at any time.
#pragma once

#include <string_view>

// All the characters, in code-point order.
std::wstring_view GetJoyoKanjiChars();

bool IsJoyoKanji(wchar_t c);

// Kept for the start-up and shutdown order of the charset tables: the set
// needs neither filling nor freeing.
void InitJoyoKanjiSet();
void FreeJoyoKanjiSet();
