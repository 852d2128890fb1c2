// The characters this system treats as invisible in mail text, with their
// display names and escape forms, and the escaping of a text for the edit
// controls. The tables are built once on first use and never change, so
// any thread may read them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

// Code point -> "name U+XXXX" (421 entries).
const std::unordered_map<char32_t, std::wstring>& InvisibleCharTable();
// Code point -> "\uXXXX" or "\u{XXXXX}", and back; the same 421 entries.
const std::unordered_map<char32_t, std::wstring>& InvisibleCharEscapes();
const std::unordered_map<std::wstring, char32_t>& InvisibleCharByEscape();

// The display name, or "" when the code point is not in the table.
std::wstring GetInvisibleCharName(char32_t codePoint);
// True for a code point of the table (a range test, no lookup).
bool IsInvisibleCodePoint(char32_t codePoint);

// Builds the escape maps; later calls do nothing. The maps above build
// themselves on first use too, so calling this is only a warm-up.
void BuildInvisibleCharEscapes();

// Key texts of one or two UTF-16 units and their replacements, owned by
// the control that escapes with them.
class CharSubstitutionMap {
 public:
  void Set(const std::wstring& key, const std::wstring& replacement) { m_map[key] = replacement; }
  void Remove(const std::wstring& key) { m_map.erase(key); }
  // The replacement of key, or nullptr.
  const std::wstring* Find(std::wstring_view key) const;
  bool IsEmpty() const { return m_map.empty(); }

 private:
  std::unordered_map<std::wstring, std::wstring> m_map;
};

// The escaped copy of a UTF-16 text as code points: escape forms already
// present are kept, table characters become their escape forms, keys of
// map their replacements (line breaks kept when keepLineBreaks), control
// characters "\xhh". A lone surrogate is escaped as "\uXXXX" and the text
// after it is kept.
std::u32string EscapeSpecialChars(const CharSubstitutionMap& map, std::wstring_view text, bool keepLineBreaks);
