/*
 * Turns mail text into a form where characters that normally show nothing become visible blanks,
 * and maps positions in that form back to the original. One pass decodes the source and fills
 * parallel lists of start offsets, code points and mark positions; the lookups then read only
 * those lists. They stay consistent because each build clears and refills all of them together.
 */
#include "arrival/info_edit.h"

#include <algorithm>

#include "htmlview/invisible_char_table.h"

namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character at i and how many units it takes.
char32_t ReadChar(std::wstring_view s, size_t i, int& units) {
  units = 1;
  const wchar_t c = s[i];
  // An unpaired surrogate falls through and counts as a character of its own, one unit long.
  if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
    units = 2;
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
  }
  return static_cast<char32_t>(c);
}

}  // namespace

bool IsMarkedInvisible(char32_t c) {
  return c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool HasMarkedInvisible(std::wstring_view s) {
  for (size_t i = 0; i < s.size();) {
    int units = 1;
    if (IsMarkedInvisible(ReadChar(s, i, units))) return true;
    i += units;
  }
  return false;
}

void CInfoTextMarks::Build(const CString& text) {
  m_strSource = text;
  m_strDisplay.Empty();
  m_srcStart.clear();
  m_codePoints.clear();
  m_marks.clear();
  const std::wstring_view s = text.view();
  std::wstring display;
  display.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    int units = 1;
    const char32_t c = ReadChar(s, i, units);
    m_srcStart.push_back(static_cast<int>(i));
    m_codePoints.push_back(c);
    if (IsMarkedInvisible(c)) {
      // The index is taken before the blank is appended, so m_marks comes out ascending, which the
      // binary search in IsMark needs.
      m_marks.push_back(static_cast<int>(display.size()));
      display += L' ';
    } else {
      // One shown character, whichever way it was stored.
      display += static_cast<wchar_t>(c);
    }
    i += units;
  }
  // This extra entry lets SourceOf look up the end of the last character like any other.
  m_srcStart.push_back(static_cast<int>(s.size()));
  m_strDisplay = CString(display.c_str(), static_cast<int>(display.size()));
}

bool CInfoTextMarks::IsMark(int index) const { return std::binary_search(m_marks.begin(), m_marks.end(), index); }

char32_t CInfoTextMarks::CodePointAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_codePoints.size())) return 0;
  return m_codePoints[index];
}

CString CInfoTextMarks::SourceOf(int start, int end) const {
  const int count = static_cast<int>(m_codePoints.size());
  if (start < 0) start = 0;
  if (end < 0 || end > count) end = count;
  if (start >= end) return CString();
  // With "a", an invisible surrogate pair and "b", m_srcStart is 0, 1, 3, 4, so the range [1, 2)
  // copies both units of the pair.
  const int from = m_srcStart[start], to = m_srcStart[end];
  return m_strSource.Mid(from, to - from);
}

CString CInfoTextMarks::ReasonAt(int index) const {
  if (!IsMark(index)) return CString();
  CString reason;
  reason.Format(L"（不可視文字: %s）", GetInvisibleCharName(CodePointAt(index)).c_str());
  return reason;
}
