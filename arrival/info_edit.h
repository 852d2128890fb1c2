// The rules of the text control that reveals invisible characters
// (CInfoEditCtrl, info_edit_ctrl_window.h): the text as shown, where each
// invisible character is one blank in a mark box, the way back from a
// shown range to the real text (so a copy is exact), and what pointing at
// a mark explains. A character above U+FFFF may come as one code unit or
// as a surrogate pair; either is one character here. Stateless apart from
// the built text; GUI thread.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

// The colours of a mark (0xRRGGBB): a dashed outline on a pink fill.
constexpr unsigned kInvisibleMarkOutline = 0xEE6699;
constexpr unsigned kInvisibleMarkFill = 0xFFE0FF;

// A code point of the invisible set (soft hyphen, joiners, direction
// marks, variation selectors, tags...).
bool IsMarkedInvisible(char32_t c);
// The text holds a character of the set.
bool HasMarkedInvisible(std::wstring_view text);

class CInfoTextMarks {
 public:
  // The shown form of text: each invisible character one blank.
  void Build(const CString& text);

  const CString& Source() const { return m_strSource; }
  const CString& Display() const { return m_strDisplay; }
  bool HasMarks() const { return !m_marks.empty(); }
  // Indexes of the shown blanks that stand for invisible characters.
  const std::vector<int>& Marks() const { return m_marks; }
  bool IsMark(int displayIndex) const;
  // The code point shown at a display index; 0 outside the text.
  char32_t CodePointAt(int displayIndex) const;
  // The real text behind the shown range [start, end); end -1 is the end
  // of the text (a selection to the end keeps its last character).
  CString SourceOf(int start, int end) const;
  // What pointing at the shown character explains: "（不可視文字: name）",
  // empty when it is not a mark.
  CString ReasonAt(int displayIndex) const;

 private:
  CString m_strSource;
  CString m_strDisplay;
  // Per shown character, where its text starts in the source; one more
  // entry for the end.
  std::vector<int> m_srcStart;
  std::vector<char32_t> m_codePoints;
  std::vector<int> m_marks;
};
