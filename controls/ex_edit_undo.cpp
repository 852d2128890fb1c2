/*
 * Replays recorded edits backwards and forwards through IExEditText. Each entry stores absolute
 * character positions, which hold only while the text is exactly as the neighbouring entry left
 * it, so entries have to run strictly newest first on undo and in the order made on redo.
 * CExEditUndoList keeps that order by moving an entry between the fronts of its two lists, and it
 * keeps one running total of the sizes held by both, which must change with every entry that
 * comes, goes or changes size.
 */
#include "controls/ex_edit_undo.h"

#include <algorithm>

namespace {
int Clamp(int pos, int length) { return std::clamp(pos, 0, length); }
}  // namespace

// A reversed or empty range gives an empty string. With a text of 5 characters, 3 to 9 is clamped
// to 3 to 5 and gives 2 characters.
CString GetTextBetween(const IExEditText& text, int start, int end) {
  const CString all = text.GetText();
  const int n = all.GetLength();
  start = Clamp(start, n);
  end = Clamp(end, n);
  if (end <= start) return CString();
  return all.Mid(start, end - start);
}

void CExEditUndoInsert::Undo(IExEditText& text) {
  text.ReplaceRange(m_nPos, m_nPos + m_strText.GetLength(), CString());
  text.SetSel(m_nPos, m_nPos);
}

// Inserting "abc" at 2 leaves the caret at 5, behind the new text.
void CExEditUndoInsert::Redo(IExEditText& text) {
  text.ReplaceRange(m_nPos, m_nPos, m_strText);
  const int caret = m_nPos + m_strText.GetLength();
  text.SetSel(caret, caret);
}

void CExEditUndoDelete::Undo(IExEditText& text) {
  text.ReplaceRange(m_nStart, m_nStart, m_strText);
  if (m_nCaretRule == kSelectAgain)
    text.SetSel(m_nStart, m_nEnd);
  else
    text.SetSel(m_nStart, m_nStart);
}

void CExEditUndoDelete::Redo(IExEditText& text) {
  // Undo inserts m_strText but redo removes up to m_nEnd, so the entry needs m_nEnd - m_nStart to
  // equal the length of m_strText.
  text.ReplaceRange(m_nStart, m_nEnd, CString());
  text.SetSel(m_nStart, m_nStart);
}

void CExEditUndoDeleteChar::Undo(IExEditText& text) {
  text.ReplaceRange(m_nPos, m_nPos, m_strText);
  // For a character at 4, Backspace had the caret at 5 and Delete had it at 4.
  const int caret = m_bBackspace ? m_nPos + m_strText.GetLength() : m_nPos;
  text.SetSel(caret, caret);
}

void CExEditUndoDeleteChar::Redo(IExEditText& text) {
  text.ReplaceRange(m_nPos, m_nPos + m_strText.GetLength(), CString());
  text.SetSel(m_nPos, m_nPos);
}

// The insertion was made after the deletion, at a place the deletion had freed, so it has to come
// out first. The selection left behind is the one the deletion's caret rule sets.
void CExEditUndoReplace::Undo(IExEditText& text) {
  m_pInsert->Undo(text);
  m_pDelete->Undo(text);
}

void CExEditUndoReplace::Redo(IExEditText& text) {
  m_pDelete->Redo(text);
  m_pInsert->Redo(text);
}

// One stored text serves both directions: each call leaves the text it replaced in the entry. The
// former text must be read before the replacement, and its length gives the range to replace.
void CExEditUndoText::Swap(IExEditText& text) {
  CString former = text.GetText();
  text.ReplaceRange(0, former.GetLength(), m_strText);
  m_strText = std::move(former);
  text.SetSel(0, text.GetTextLength());
}

void CExEditUndoGroup::Undo(IExEditText& text) {
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) (*it)->Undo(text);
}

void CExEditUndoGroup::Redo(IExEditText& text) {
  for (auto& entry : m_entries) entry->Redo(text);
}

size_t CExEditUndoGroup::GetSize() const {
  // The group itself counts as 1, so even an empty one adds to the held total.
  size_t n = 1;
  for (const auto& entry : m_entries) n += entry->GetSize();
  return n;
}

void CExEditUndoList::Add(std::unique_ptr<CExEditUndo> entry) {
  // The redo entries' sizes leave the total before the list is cleared; afterwards they could no
  // longer be asked.
  for (const auto& e : m_redo) m_nHeld -= e->GetSize();
  m_redo.clear();
  m_nHeld += entry->GetSize();
  m_undo.push_front(std::move(entry));
  Trim();
}

// A text of 4194304 characters counts as 4194305, one over kMaxChars. All older entries are then
// dropped first and finally the new one too, which leaves the list empty.
void CExEditUndoList::Trim() {
  // The oldest go first; the redo list is empty whenever an entry is added,
  // so what is left still replays against the text in order.
  while (!m_undo.empty() && (m_undo.size() > kMaxEntries || m_nHeld > kMaxChars)) {
    m_nHeld -= m_undo.back()->GetSize();
    m_undo.pop_back();
  }
}

bool CExEditUndoList::Undo(IExEditText& text) {
  if (m_undo.empty()) return false;
  std::unique_ptr<CExEditUndo> entry = std::move(m_undo.front());
  m_undo.pop_front();
  // Taken before the replay, because Swap changes the size. An entry holding 10 characters swapped
  // with a text of 100 goes from 11 to 101, and the total rises by 90.
  const size_t before = entry->GetSize();
  entry->Undo(text);
  // A whole-text entry swaps its text: its size changes with it.
  m_nHeld = m_nHeld - before + entry->GetSize();
  m_redo.push_front(std::move(entry));
  return true;
}

bool CExEditUndoList::Redo(IExEditText& text) {
  if (m_redo.empty()) return false;
  std::unique_ptr<CExEditUndo> entry = std::move(m_redo.front());
  m_redo.pop_front();
  const size_t before = entry->GetSize();
  entry->Redo(text);
  m_nHeld = m_nHeld - before + entry->GetSize();
  m_undo.push_front(std::move(entry));
  return true;
}

void CExEditUndoList::Clear() {
  m_undo.clear();
  m_redo.clear();
  m_nHeld = 0;
}

// The caller owns the entry afterwards and its size has left the total. The redo list stays as it
// is here, but putting the entry back through Add empties it.
std::unique_ptr<CExEditUndo> CExEditUndoList::TakeNewest() {
  if (m_undo.empty()) return nullptr;
  std::unique_ptr<CExEditUndo> entry = std::move(m_undo.front());
  m_undo.pop_front();
  m_nHeld -= entry->GetSize();
  return entry;
}
