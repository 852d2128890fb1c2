// The character tables behind the comparison text of the pattern matcher
// and the text routines: the half-width forms (full-width ASCII, the
// ideographic space, katakana with their sound marks split off, Hangul
// letters, a few symbols) and simple upper-case mapping of the Basic
// Multilingual Plane. Both follow the Unicode Character Database
// (<wide>/<narrow> decompositions and simple case mappings, Unicode 14).
// Constant data; safe on any thread.
#pragma once

#include <string>

// Appends the half-width form of c (one or two units: a voiced katakana
// becomes its base letter and U+FF9E or U+FF9F), or c itself.
void AppendHalfWidth(std::wstring& out, wchar_t c);
// The simple upper-case mapping of c, or c itself.
wchar_t ToUpperSimple(wchar_t c);
