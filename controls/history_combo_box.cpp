/*
 * Keeps a list of distinct, non-empty texts, newest first, and a stack of deleted ones.
 * InitHistory fills the list, AddHistory moves texts to its front, and GetHistory copies it into
 * the owner's slots and reports changes. DeleteEntry and RestoreEntry work as a pair: they pass a
 * text between list and stack and share m_nItem, the line to go on from.
 */
#include "controls/history_combo_box.h"

#include <algorithm>

void CHistoryComboBoxLogic::InitHistory(const CString& current, std::span<const CString> texts, int slots) {
  m_arrHistory.clear();
  m_nHistoryMax = std::max(slots, 0);
  for (const CString& t : texts)
    if (!t.IsEmpty() && FindHistory(t) < 0) m_arrHistory.push_back(t);
  // The current text stands first, wherever it stood.
  AddHistory(current);
}

bool CHistoryComboBoxLogic::GetHistory(const CString& windowText, CString& current,
                                       std::span<CString> slots) const {
  bool changed = current != windowText;
  current = windowText;
  const size_t n = std::min(slots.size(), static_cast<size_t>(m_nHistoryMax));
  for (size_t i = 0; i < n; ++i) {
    // Past the end the value is an empty text, so slots left over from a longer history are
    // cleared.
    const CString& value = i < m_arrHistory.size() ? m_arrHistory[i] : CString();
    if (slots[i] != value) {
      slots[i] = value;
      changed = true;
    }
  }
  return changed;
}

bool CHistoryComboBoxLogic::AddHistory(const CString& text) {
  if (text.IsEmpty()) return false;
  const int at = FindHistory(text);
  if (at == 0) return false;
  if (at > 0) m_arrHistory.erase(m_arrHistory.begin() + at);
  m_arrHistory.insert(m_arrHistory.begin(), text);
  return true;
}

int CHistoryComboBoxLogic::FindHistory(const CString& text) const {
  for (size_t i = 0; i < m_arrHistory.size(); ++i)
    if (m_arrHistory[i] == text) return static_cast<int>(i);
  return -1;
}

std::vector<CString> CHistoryComboBoxLogic::ListEntries() const {
  if (m_arrHistory.empty()) return {CString()};
  return m_arrHistory;
}

CHistoryComboBoxLogic::Deleted CHistoryComboBoxLogic::DeleteEntry(int entry, const CString& windowText) {
  Deleted result;
  result.windowText = windowText;
  if (entry < 0 || entry >= static_cast<int>(m_arrHistory.size())) return result;
  const CString text = m_arrHistory[static_cast<size_t>(entry)];
  m_listDeleted.push_front(text);
  m_arrHistory.erase(m_arrHistory.begin() + entry);
  result.done = true;
  if (m_arrHistory.empty())
    result.windowText.Empty();
  else if (windowText == text)
    result.windowText = m_arrHistory.front();
  const int count = static_cast<int>(m_arrHistory.size());
  result.line = count == 0 ? -1 : std::min(entry, count - 1);
  m_nItem = std::max(result.line, 0);
  return result;
}

int CHistoryComboBoxLogic::RestoreEntry(int line) {
  if (m_listDeleted.empty()) return -1;
  const CString text = m_listDeleted.front();
  m_listDeleted.pop_front();
  int pos = line >= 0 ? line : m_nItem;
  // The text may have been typed in again meanwhile: the history keeps
  // one of each, at the place it is restored to.
  const int already = FindHistory(text);
  if (already >= 0) {
    m_arrHistory.erase(m_arrHistory.begin() + already);
    // Taking out an earlier entry shifts the target up: with the text at 1 and pos 3, it goes in
    // at 2, before the same neighbour.
    if (already < pos) --pos;
  }
  pos = std::clamp(pos, 0, static_cast<int>(m_arrHistory.size()));
  m_arrHistory.insert(m_arrHistory.begin() + pos, text);
  m_nItem = pos;
  return pos;
}
