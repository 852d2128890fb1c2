/*
 * Finds two kinds of ranges in a text: marks, which begin with a text from a table of rows, and
 * http or https links. AddMark fills the table, GetMarkLength measures a mark at one position,
 * FindMarks walks the text with it, and SnapSelection uses those marks to adjust a double click's
 * word. The link functions need no table and share FindLinkEnd for where an address stops.
 */
#include "controls/owner_draw_edit.h"

#include <algorithm>

#include "core/url_util.h"

const CMarkRow kSpamPatternMarks[] = {
    {L"*", kMarkOwnLength},    {L"%", kMarkOwnLength},   {L"?", kMarkOwnLength},   {L"\\\\", kMarkOwnLength},
    {L"\\*", kMarkOwnLength},  {L"\\%", kMarkOwnLength}, {L"\\?", kMarkOwnLength}, {L"\\e", kMarkOwnLength},
    {L"\\A", kMarkOwnLength},  {L"\\a", kMarkOwnLength}, {L"\\d", kMarkOwnLength}, {L"\\H", kMarkOwnLength},
    {L"\\K", kMarkOwnLength},  {L"\\h", kMarkOwnLength}, {L"\\n", kMarkOwnLength}, {L"\\0", kMarkOwnLength},
    {L"\\\"", kMarkOwnLength}, {L"\\x", 4},              {L"\\X", 6},              {L"\\u{", kMarkToBrace},
    {L"\\u", 6},               {nullptr, 0},
};

namespace {

bool IsMarkLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

// The end of a mark that may run to end: never past the text nor over a
// line break.
int ClampMarkToLine(std::wstring_view text, int pos, int end) {
  const int size = static_cast<int>(text.size());
  end = std::min(end, size);
  for (int i = pos; i < end; ++i)
    if (IsMarkLineBreak(text[static_cast<size_t>(i)])) return i;
  return end;
}

bool IsLinkBlank(wchar_t c) { return c <= 0x20 || c == 0xA0 || c == 0x3000; }

bool ReadsLinkAt(std::wstring_view text, size_t i) {
  // Case counts. A match also proves that i + 4 lies within the text; beyond the end, compare
  // would throw.
  if (text.compare(i, 4, L"http") != 0) return false;
  return text.compare(i + 4, 3, L"://") == 0 || text.compare(i + 4, 4, L"s://") == 0;
}

// Where a link may start: the text's start, after ":", after a character
// that ends an address, or after the "=" of src= or href=.
bool IsLinkStartAt(std::wstring_view text, size_t i) {
  if (!ReadsLinkAt(text, i)) return false;
  if (i == 0) return true;
  const wchar_t before = text[i - 1];
  return before == L':' || IsUrlDelimiterCodePoint(static_cast<char32_t>(before)) != 0 ||
         IsAfterSrcOrHref(text, i - 1);
}

}  // namespace

// An empty text would match at every position, so it is refused. The own length is resolved here,
// which leaves kMarkToBrace as the one special case later.
bool COwnerDrawMarks::AddMark(const CString& text, int length) {
  if (text.IsEmpty() || GetCount() >= kMaxMarkRows) return false;
  m_rows.push_back({text, length == kMarkOwnLength ? text.GetLength() : length});
  return true;
}

void COwnerDrawMarks::AddMarkTable(const CMarkRow* rows) {
  for (; rows && rows->text; ++rows) AddMark(rows->text, rows->length);
}

int COwnerDrawMarks::GetMarkLength(std::wstring_view text, int pos) const {
  if (pos < 0 || pos >= static_cast<int>(text.size())) return 0;
  const std::wstring_view rest = text.substr(static_cast<size_t>(pos));
  for (const Row& row : m_rows) {
    if (!rest.starts_with(row.text.view())) continue;
    if (row.length != kMarkToBrace) return ClampMarkToLine(text, pos, pos + row.length) - pos;
    const size_t brace = rest.find(L'}', static_cast<size_t>(row.text.GetLength()));
    const int end = brace == std::wstring_view::npos ? static_cast<int>(text.size()) : pos + static_cast<int>(brace) + 1;
    return ClampMarkToLine(text, pos, end) - pos;
  }
  return 0;
}

std::vector<CTextRange> COwnerDrawMarks::FindMarks(std::wstring_view text, int from, int to) const {
  std::vector<CTextRange> marks;
  const int size = static_cast<int>(text.size());
  if (to < 0 || to > size) to = size;
  for (int i = std::max(from, 0); i < to;) {
    const int length = GetMarkLength(text, i);
    if (length > 0) {
      marks.push_back({i, i + length});
      i += length;
    } else {
      ++i;
    }
  }
  return marks;
}

CTextRange COwnerDrawMarks::SnapSelection(std::wstring_view text, int scanFrom, int click, int wordStart,
                                          int wordEnd) const {
  const CTextRange word{wordStart, wordEnd};
  const CTextRange* first = nullptr;
  // Marks that start up to a brace escape's length before the word, so
  // that "\u{" ahead of a word of hex digits is seen.
  const std::vector<CTextRange> marks = FindMarks(text, std::min(scanFrom, wordStart), std::max(wordEnd, click + 1));
  for (const CTextRange& m : marks) {
    const bool touches = m.end > wordStart && m.start < wordEnd;
    // The mark under the click wins over an earlier one kept in first, so the loop cannot stop at
    // the first touch.
    if (m.Contains(click)) return m;
    if (touches && !first) first = &m;
  }
  if (!first) return word;
  // For ab*cd with the word 0 to 5 and the mark 2 to 3, click 4 gives 3 to 5 and click 0 gives 0
  // to 2.
  if (click >= first->end) return {first->end, wordEnd};
  return {wordStart, first->start};
}

int FindLinkEnd(std::wstring_view text, int start) {
  if (start < 0 || static_cast<size_t>(start) >= text.size() || !ReadsLinkAt(text, static_cast<size_t>(start)))
    return start;
  const size_t begin = static_cast<size_t>(start);
  const wchar_t before = begin > 0 ? text[begin - 1] : 0;
  const bool quoted = before == L'"' || before == L'\'';
  size_t end = begin;
  for (; end < text.size(); ++end) {
    const wchar_t c = text[end];
    if (quoted ? (c == before || IsLinkBlank(c)) : IsUrlDelimiterCodePoint(static_cast<char32_t>(c)) != 0) break;
  }
  // The period that ends a sentence.
  if (end > begin && text[end - 1] == L'.') --end;
  return static_cast<int>(end);
}

CTextRange FindLinkAt(std::wstring_view text, int pos) {
  if (pos < 0 || static_cast<size_t>(pos) >= text.size()) return {};
  const int start = FindUrlStart(text, static_cast<size_t>(pos));
  if (start < 0) return {};
  const int end = FindLinkEnd(text, start);
  // The start found backwards may belong to a link that ended before pos.
  if (pos >= end) return {};
  return {start, end};
}

std::vector<CTextRange> FindLinks(std::wstring_view text) {
  std::vector<CTextRange> links;
  for (size_t i = 0; i + 7 <= text.size();) {
    const size_t next = text.find(L"http", i);
    if (next == std::wstring_view::npos) break;
    if (IsLinkStartAt(text, next)) {
      const int end = FindLinkEnd(text, static_cast<int>(next));
      links.push_back({static_cast<int>(next), end});
      i = static_cast<size_t>(end);
    } else {
      i = next + 1;
    }
  }
  return links;
}
