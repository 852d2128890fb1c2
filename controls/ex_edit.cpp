/*
 * Holds the text rules of an edit control apart from its window: escaping, line ends, word ends,
 * searches, the choice of key actions and the undo history. Change notices come in as
 * OnBeforeChange followed by OnDeleted or OnInserted, gather in m_pending, and EndAction turns
 * them into one entry of m_UndoList. Undo, Redo and DeleteWordRight write through IExEditText with
 * m_bReplaying set, so the notices of their own writes are dropped. Text for pasting has its line
 * ends made uniform before it is escaped.
 */
#include "controls/ex_edit.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "core/unicode_text.h"

// --- escape pairs ------------------------------------------------------------------

CExEditEscapes::CExEditEscapes()
    : m_pairs{{L"\\", L"\\\\"}, {L"*", L"\\*"}, {L"%", L"\\%"}, {L"?", L"\\?"}, {L"\r\n", L"\\n"}, {L"\n", L"\\n"}} {}

// Matches the whole text of a pair, so CR LF and LF are removed separately. With only the CR LF
// pair gone, EscapeText leaves the CR as it is and still turns the LF into its escape form.
bool CExEditEscapes::Remove(const CString& text) {
  auto it = std::find_if(m_pairs.begin(), m_pairs.end(), [&](const auto& p) { return p.first == text; });
  if (it == m_pairs.end()) return false;
  m_pairs.erase(it);
  return true;
}

// The pointer leads into m_pairs, so a later Remove can invalidate it.
const CString* CExEditEscapes::Find(const CString& text) const {
  for (const auto& p : m_pairs)
    if (p.first == text) return &p.second;
  return nullptr;
}

namespace {

bool IsHigh(wchar_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::wstring InvisibleForm(char32_t cp) {
  wchar_t buf[16];
  std::swprintf(buf, 16, cp < 0x10000 ? L"\\u%04X" : L"\\u{%05X}", static_cast<unsigned>(cp));
  return buf;
}

bool IsInvisible(char32_t cp) {
  return cp < 0x10000 ? IsInvisibleBmpChar(cp) : IsInvisibleSupplementaryChar(cp);
}

// Length of an invisible character's escape form, exactly as the table
// writes it, at s[pos] (a backslash); 0 when none stands there.
size_t InvisibleFormAt(std::wstring_view s, size_t pos) {
  if (pos + 1 >= s.size() || s[pos + 1] != L'u') return 0;
  const bool braced = pos + 2 < s.size() && s[pos + 2] == L'{';
  const size_t len = braced ? 9 : 6;
  if (pos + len > s.size()) return 0;
  const long long value = braced ? ParseEscapeBracedU(s, pos + 1) : ParseEscapeU4(s, pos + 1);
  if (value < 0 || !IsInvisible(static_cast<char32_t>(value))) return 0;
  // Writing the value again and comparing demands the exact spelling: upper-case digits and, in
  // the braced form, the closing brace. Anything else counts as an ordinary backslash.
  return s.substr(pos, len) == InvisibleForm(static_cast<char32_t>(value)) ? len : 0;
}

// Tab, LF and CR are left out of the ranges, so they stay in the text unless a pair replaces them.
bool IsControlToEscape(char32_t c) {
  return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0xA0);
}

// Wider than class 0 of GetCharClass: FindWordEnd also skips blanks such as U+2003 after a word,
// although they belong to class 2 there.
bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f' || c == 0xA0 ||
         c == 0x3000 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F;
}

CString Upper(const CString& s) {
  CString u = s;
  u.MakeUpper();
  return u;
}

}  // namespace

CString ToCrLfLineEnds(const CString& text) {
  const std::wstring& s = text.str();
  std::wstring out;
  out.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\r') {
      out += L"\r\n";
      // Skips the LF of a pair already complete, so "a\r\r\nb" becomes two line ends, not three.
      if (i + 1 < s.size() && s[i + 1] == L'\n') ++i;
    } else if (s[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += s[i];
    }
  }
  return CString(out);
}

CString EscapeText(const CString& text, bool keepLineBreaks, const CExEditEscapes& escapes) {
  const std::wstring_view s(text.GetString(), static_cast<size_t>(text.GetLength()));
  std::wstring out;
  out.reserve(s.size() + s.size() / 8);
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == L'\\') {
      // An escape form already present is copied whole. Otherwise the pair for the backslash would
      // double its first character, and escaping the same text twice would change it.
      if (const size_t len = InvisibleFormAt(s, i)) {
        out.append(s.substr(i, len));
        i += len;
        continue;
      }
    }
    char32_t cp = static_cast<char32_t>(s[i]);
    size_t units = 1;
    if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) {
      SurrogatesToCodePoint(s[i], s[i + 1], cp);
      units = 2;
    }
    if (IsInvisible(cp)) {
      out += InvisibleForm(cp);
      i += units;
      continue;
    }
    if (units == 1) {
      const CString* form = nullptr;
      size_t taken = 0;
      if (i + 1 < s.size()) {
        // The two-character text is tried first, so CR LF becomes one "\n" form. Trying single
        // characters first would leave the CR in place and escape just the LF.
        form = escapes.Find(CString(std::wstring(s.substr(i, 2))));
        taken = 2;
      }
      if (!form) {
        form = escapes.Find(CString(std::wstring(1, s[i])));
        taken = 1;
      }
      if (form) {
        // A line break is a lone LF or a CR LF matched as a pair. It is copied as taken when
        // keepLineBreaks is set, even though a pair was found for it.
        const bool lineBreak = s[i] == L'\n' || (taken == 2 && s[i] == L'\r' && s[i + 1] == L'\n');
        if (keepLineBreaks && lineBreak)
          out.append(s.substr(i, taken));
        else
          out += form->str();
        i += taken;
        continue;
      }
    }
    if (IsControlToEscape(cp)) {
      wchar_t buf[8];
      // U+001B becomes "\x1b", always with two digits, since the range ends at U+00A0.
      std::swprintf(buf, 8, L"\\%c%02x", L'x', static_cast<unsigned>(cp));
      out += buf;
      i += units;
      continue;
    }
    out += static_cast<wchar_t>(cp);
    i += units;
  }
  return CString(out);
}

int GetCharClass(wchar_t c) {
  switch (c) {
    case L' ': case 0xA0: case L'\t': case 0x3000: case L'\r': case L'\n':
      return 0;
    case L',': case L'.': case L';': case L':': case L'(': case L')': case L'<': case L'>': case L'{': case L'}':
    case L'\'': case L'"':
      return 1;
    default:
      return 2;
  }
}

// In "foo, bar", position 0 gives 3, as the comma is neither of the word's class nor blank, and
// position 3 gives 5, past the comma and the space.
int FindWordEnd(const CString& text, int pos) {
  const int n = text.GetLength();
  if (pos < 0) pos = 0;
  if (pos >= n) return pos;
  const int cls = GetCharClass(text[pos]);
  int i = pos;
  while (i < n && GetCharClass(text[i]) == cls) ++i;
  while (i < n && IsBlank(text[i])) ++i;
  return i;
}

int FindNoCase(const CString& text, const CString& what, int start) {
  if (what.IsEmpty() || start < 0 || start > text.GetLength()) return -1;
  // The index found in the upper-cased copy is returned as an index into the original, so the
  // mapping has to keep the length of the text.
  const size_t p = Upper(text).str().find(Upper(what).str(), static_cast<size_t>(start));
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int FindNoCaseReverse(const CString& text, const CString& what, int start) {
  const int len = what.GetLength();
  start = std::min(start, text.GetLength());
  if (len == 0 || start < len) return -1;
  // The search begins at the last place where a match still ends by start. For "abc" in "abcabc"
  // with start 5 that is index 2, so the result is 0; the match at 3 would end at 6.
  const size_t p = Upper(text).str().rfind(Upper(what).str(), static_cast<size_t>(start - len));
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

EExEditKey ExEditKeyAction(int key, bool ctrl, bool shift, bool readOnlyEx, bool findBoxOpen) {
  // A refused command is Consumed rather than Default, since Default would let the control carry
  // it out itself.
  auto unlessReadOnly = [&](EExEditKey action) { return readOnlyEx ? EExEditKey::Consumed : action; };
  if (ctrl) {
    switch (key) {
      case 'A': return EExEditKey::SelectAll;
      case 'C': return EExEditKey::Copy;
      case 'F': return EExEditKey::OpenFind;
      case 'V': return unlessReadOnly(EExEditKey::Paste);
      case 'X': return unlessReadOnly(EExEditKey::Cut);
      case 'Y': return unlessReadOnly(EExEditKey::Redo);
      case 'Z': return unlessReadOnly(EExEditKey::Undo);
      case kExKeyInsert: return shift ? EExEditKey::Default : EExEditKey::Copy;
      case kExKeyDelete: return shift ? EExEditKey::Default : EExEditKey::DeleteWordRight;
      default:
        // The control's own Ctrl+letter commands (duplicate, cut or swap a
        // line, change case) are no text box's.
        return key >= 'A' && key <= 'Z' ? EExEditKey::Consumed : EExEditKey::Default;
    }
  }
  if (key == kExKeyF3) return shift ? EExEditKey::FindPrev : EExEditKey::FindNext;
  if (key == kExKeyEscape && findBoxOpen) return EExEditKey::CloseFind;
  // The control's own clipboard keys would bypass the tag and the paste
  // modes.
  if (shift && key == kExKeyDelete) return unlessReadOnly(EExEditKey::Cut);
  if (shift && key == kExKeyInsert) return unlessReadOnly(EExEditKey::Paste);
  return EExEditKey::Default;
}

bool ExEditSwallowsChar(wchar_t c, bool ctrl) { return ctrl && c < 0x20; }

// --- the history ---------------------------------------------------------------------

void CExEditModel::BeginAction() {
  // A change from outside a bracket may have left an action open. Closing it first keeps it from
  // merging with the new one.
  if (m_bInAction) EndAction();
  m_bInAction = true;
}

// May be called with no action open. A single change is stored as it is, several become one group
// in the order they happened, so one undo step covers them.
void CExEditModel::EndAction() {
  m_bInAction = false;
  if (m_pending.empty()) return;
  if (m_pending.size() == 1) {
    AddChange(std::move(m_pending.front()));
  } else {
    auto group = std::make_unique<CExEditUndoGroup>();
    for (auto& entry : m_pending) group->m_entries.push_back(std::move(entry));
    AddChange(std::move(group));
  }
  m_pending.clear();
}

void CExEditModel::OnBeforeChange(int selStart, int selEnd) {
  if (m_bReplaying) return;
  if (!m_bInAction) m_bInAction = true;
  // Put in order because MakeDeleteEntry relies on start not exceeding end, while a selection may
  // be made backwards.
  m_nSelStartBefore = std::min(selStart, selEnd);
  m_nSelEndBefore = std::max(selStart, selEnd);
  m_bHaveSelBefore = true;
}

// Works out what kind of deletion it was by comparing the removed range with the selection before
// it. Without a matching selection the entry is a plain deletion with the caret rule for the
// start.
std::unique_ptr<CExEditUndo> CExEditModel::MakeDeleteEntry(int pos, const CString& text) const {
  const int len = text.GetLength();
  const int s = m_nSelStartBefore;
  const int e = m_nSelEndBefore;
  if (m_bHaveSelBefore) {
    if (s != e && s == pos && e - s == len)
      return std::make_unique<CExEditUndoDelete>(pos, pos + len, text, CExEditUndoDelete::kSelectAgain);
    // The caret stood behind the removed text, as after Backspace: caret 5, one character removed
    // at 4, and 4 + 1 is 5.
    if (s == e && s == pos + len) return std::make_unique<CExEditUndoDeleteChar>(text, pos, true);
    // The caret stood before the removed text, as after Delete. Two characters are allowed so that
    // a CR LF counts as one press.
    if (s == e && s == pos && len <= 2) return std::make_unique<CExEditUndoDeleteChar>(text, pos, false);
  }
  return std::make_unique<CExEditUndoDelete>(pos, pos + len, text, CExEditUndoDelete::kCaretAtStart);
}

void CExEditModel::OnDeleted(int pos, const CString& text) {
  if (m_bReplaying || text.IsEmpty()) return;
  if (!m_bInAction) m_bInAction = true;
  m_pending.push_back(MakeDeleteEntry(pos, text));
  // The saved selection describes one change only. A further deletion without a new OnBeforeChange
  // must not be judged by it.
  m_bHaveSelBefore = false;
}

void CExEditModel::OnInserted(int pos, const CString& text) {
  if (m_bReplaying || text.IsEmpty()) return;
  if (!m_bInAction) m_bInAction = true;
  auto insert = std::make_unique<CExEditUndoInsert>(text, pos);
  m_bHaveSelBefore = false;
  if (!m_pending.empty()) {
    // An input method hands its result over a character at a time: text
    // that goes on where the action's text ended is one insertion.
    CExEditUndoInsert* last = dynamic_cast<CExEditUndoInsert*>(m_pending.back().get());
    // Text typed after a replacement extends the replacement's inserted half. With 2 to 4
    // selected, typing "x" then "y" inserts at 2 and 3, and 2 + 1 is 3, so both end up in one
    // entry.
    if (auto* rep = dynamic_cast<CExEditUndoReplace*>(m_pending.back().get())) last = rep->m_pInsert.get();
    if (last && last->m_nPos + last->m_strText.GetLength() == pos) {
      last->m_strText += text;
      return;
    }
    // Text put in place of what was just deleted: one replacement.
    if (auto* del = dynamic_cast<CExEditUndoDelete*>(m_pending.back().get()); del && del->m_nStart == pos) {
      // Ownership moves out of the vector before the emptied slot is popped; popping first would
      // destroy the deletion.
      std::unique_ptr<CExEditUndoDelete> owned(static_cast<CExEditUndoDelete*>(m_pending.back().release()));
      m_pending.pop_back();
      owned->m_nCaretRule = CExEditUndoDelete::kSelectAgain;
      m_pending.push_back(std::make_unique<CExEditUndoReplace>(std::move(owned), std::move(insert)));
      return;
    }
  }
  m_pending.push_back(std::move(insert));
}

void CExEditModel::AddChange(std::unique_ptr<CExEditUndo> entry) { m_UndoList.Add(std::move(entry)); }

bool CExEditModel::Undo(IExEditText& text) {
  // Changes still pending become an entry first, so they are what this undo takes back.
  EndAction();
  // The flag covers just this call, so the control's notices must arrive before it returns; later
  // ones would be recorded as new changes.
  m_bReplaying = true;
  const bool done = m_UndoList.Undo(text);
  m_bReplaying = false;
  return done;
}

bool CExEditModel::Redo(IExEditText& text) {
  EndAction();
  m_bReplaying = true;
  const bool done = m_UndoList.Redo(text);
  m_bReplaying = false;
  return done;
}

void CExEditModel::RecordSetText(const CString& oldText) {
  EndAction();
  AddChange(std::make_unique<CExEditUndoText>(oldText));
}

bool CExEditModel::DeleteWordRight(IExEditText& text) {
  EndAction();
  int s = 0;
  int e = 0;
  text.GetSel(s, e);
  if (s > e) std::swap(s, e);
  const CString all = text.GetText();
  if (e >= all.GetLength()) return false;
  const int end = FindWordEnd(all, e);
  // The entry's own Redo performs the deletion, so first run and later redo share one path. In
  // "foo bar" with 1 to 2 selected, the word ends at 4 and "oo " goes, leaving "fbar".
  auto entry = std::make_unique<CExEditUndoDelete>(s, end, all.Mid(s, end - s), CExEditUndoDelete::kCaretAtStart);
  m_bReplaying = true;
  entry->Redo(text);
  m_bReplaying = false;
  AddChange(std::move(entry));
  return true;
}

// --- clipboard ----------------------------------------------------------------------

int CExEditModel::GetPasteMode(const CString* tag) const {
  if (!tag) return m_nPasteDefault;
  auto it = m_mapPasteMode.find(*tag);
  return it == m_mapPasteMode.end() ? m_nPasteDefault : it->second;
}

CString CExEditModel::PrepareClipboardText(const CString& text, const CString* tag, bool singleLine) const {
  // Done before escaping, so a lone CR also becomes a CR LF that the pairs can match.
  CString out = ToCrLfLineEnds(text);
  if (GetPasteMode(tag) != kPasteAsIs) out = EscapeText(out, false);
  if (singleLine) {
    // Cuts at the first line end, so "a" and "b" on two lines paste as "a". In the escaped mode
    // the breaks have normally become text by now, and nothing is cut.
    const int br = out.Find(L"\r\n");
    if (br >= 0) out = out.Left(br);
  }
  return out;
}

// --- find ---------------------------------------------------------------------------

CExEditFindResult CExEditModel::FindNext(IExEditText& text) const {
  CExEditFindResult r;
  if (m_strFind.IsEmpty()) return r;
  const CString all = text.GetText();
  int s = 0;
  int e = 0;
  text.GetSel(s, e);
  e = std::max(s, e);
  // With the selection at the very end the search starts over at once.
  const int start = e >= all.GetLength() ? 0 : e;
  int p = FindNoCase(all, m_strFind, start);
  // The second pass covers the whole text, so it also finds a match that begins before the
  // selection end, even the selected one itself.
  if (p < 0) p = FindNoCase(all, m_strFind, 0);
  if (p < 0) {
    r.failed = true;
    return r;
  }
  r.found = true;
  r.start = p;
  r.end = p + m_strFind.GetLength();
  text.SetSel(r.start, r.end);
  return r;
}

CExEditFindResult CExEditModel::FindPrev(IExEditText& text) const {
  CExEditFindResult r;
  if (m_strFind.IsEmpty()) return r;
  const CString all = text.GetText();
  int s = 0;
  int e = 0;
  text.GetSel(s, e);
  s = std::min(s, e);
  // At the start of the text nothing lies before the selection, so the search runs from the end.
  // In "ab ab", searching "ab" from 3 finds 0, and the next search wraps to 3.
  const int start = s == 0 ? all.GetLength() : s;
  int p = FindNoCaseReverse(all, m_strFind, start);
  if (p < 0) p = FindNoCaseReverse(all, m_strFind, all.GetLength());
  if (p < 0) {
    // Set only after both passes; an empty search text returns earlier with both flags false.
    r.failed = true;
    return r;
  }
  r.found = true;
  r.start = p;
  r.end = p + m_strFind.GetLength();
  text.SetSel(r.start, r.end);
  return r;
}
