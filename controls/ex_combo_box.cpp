/*
 * Keeps the combo box's entries in a vector and answers by index, with range checks that turn a
 * bad index into -1, false, null or an empty tip.
 */
#include "controls/ex_combo_box.h"

int CExComboBoxLogic::InsertItem(int index, const CString& text, UINT iconId, const CString& tip) {
  const int count = GetCount();
  if (index < 0) index = count;
  if (index > count) return -1;
  m_entries.insert(m_entries.begin() + index, Entry{text, iconId, tip});
  return index;
}

bool CExComboBoxLogic::DeleteItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  m_entries.erase(m_entries.begin() + index);
  return true;
}

const CExComboBoxLogic::Entry* CExComboBoxLogic::GetEntry(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &m_entries[static_cast<size_t>(index)];
}

CString CExComboBoxLogic::TipAt(int row) const {
  const Entry* e = GetEntry(row);
  return e ? e->tip : CString();
}

// With rows 20 high and row 3 at the top, y = 45 gives 3 + 45 / 20 = 5, or -1 if there are only
// five entries.
int CExComboBoxLogic::RowAt(int y, int firstRow, int rowHeight) const {
  if (y < 0 || rowHeight <= 0) return -1;
  const int row = firstRow + y / rowHeight;
  return row < GetCount() ? row : -1;
}
