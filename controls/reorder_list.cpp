/*
 * Keeps a list's rows with their check marks, selection and focus, and reorders them without any
 * drawing. Row accessors pass their index through Checked, which throws when it is out of range.
 * Moving the selection goes row by row through MoveRow, which shifts the owner's array in step. A
 * check mark toggles over two calls, OnButtonDown remembering the press that OnButtonUp compares
 * with.
 */
#include "controls/reorder_list.h"

#include <utility>

#include "platform/exceptions.h"

size_t CReorderList::Checked(int item) const {
  if (item < 0 || item >= GetItemCount()) AfxThrowInvalidArgException();
  return static_cast<size_t>(item);
}

int CReorderList::InsertItem(int index, const CString& text, int image) {
  // A negative index appends as well, so the returned index can differ from the one asked for.
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  Row row;
  row.texts[0] = text;
  // While no icons are counted the row keeps image -1, and icons added later do not bring the
  // number back.
  if (m_nIcons > 0) row.image = image;
  m_rows.insert(m_rows.begin() + index, std::move(row));
  return index;
}

void CReorderList::DeleteItem(int item) { m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(Checked(item))); }

CString CReorderList::GetCellText(int item, int column) const {
  if (column < 0 || column >= kMaxColumns) return CString();
  return GetRow(item).texts[column];
}

void CReorderList::SetItemTextEx(int item, int column, const CString& text) {
  if (column < 0 || column >= kMaxColumns) return;
  m_rows[Checked(item)].texts[column] = text;
}

void CReorderList::SetItemOverlayIndex(int item, int overlay, BOOL on) {
  Row& row = m_rows[Checked(item)];
  if (on)
    row.overlay = overlay;
  else if (row.overlay == overlay)
    row.overlay = 0;
}

int CReorderList::GetFirstSelectedItem() const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (m_rows[i].selected) return i;
  return -1;
}

int CReorderList::GetFocusedItem() const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (m_rows[i].focused) return i;
  return -1;
}

int CReorderList::GetSelectedCount() const {
  int n = 0;
  for (const Row& r : m_rows) n += r.selected ? 1 : 0;
  return n;
}

void CReorderList::SetFocusItem(int item) {
  // Checked before anything changes, so a bad index throws with the old focus intact.
  Checked(item);
  // One row has the focus.
  for (Row& r : m_rows) r.focused = false;
  m_rows[item].focused = true;
}

void CReorderList::SelectOnly(int item) {
  Checked(item);
  for (Row& r : m_rows) r.selected = r.focused = false;
  m_rows[item].selected = m_rows[item].focused = true;
}

// Takes the row out and shifts those between by one: moving 1 to 3 in A B C D gives A C D B. The
// row indexes are not checked here; the caller keeps them in range.
void CReorderList::MoveRow(int from, int to, CObArray* array) {
  const int step = from < to ? 1 : -1;
  // An array shorter than the list (an owner's mistake) moves the rows
  // alone rather than reading past its end.
  const bool withArray = array && from < array->GetSize() && to < array->GetSize();
  Row saved = m_rows[from];
  CObject* savedElement = withArray ? array->GetAt(from) : nullptr;
  for (int i = from + step; i != to + step; i += step) {
    m_rows[i - step] = m_rows[i];
    if (withArray) array->SetAt(i - step, array->GetAt(i));
  }
  m_rows[to] = std::move(saved);
  if (withArray) array->SetAt(to, savedElement);
}

BOOL CReorderList::MoveSelectedItems(int direction, CObArray* array, int* lastMoved) {
  if (direction != -1 && direction != 1) return FALSE;
  BOOL moved = FALSE;
  const int n = GetItemCount();
  // Scanned against the direction of the move, so that a row moves into a
  // place the scan has already left.
  for (int k = 0; k < n; ++k) {
    // With B and C selected in A B C D, moving up gives B A C D, then B C A D. The other order
    // would swap the selected rows with each other.
    const int r = direction < 0 ? k : n - 1 - k;
    if (!m_rows[r].selected) continue;
    const int target = r + direction;
    // With rows 0 and 2 selected, moving up stops at row 0, so row 2 stays too and the result is
    // FALSE.
    if (target < 0 || target >= n) break;
    MoveRow(r, target, array);
    moved = TRUE;
    if (lastMoved) *lastMoved = target;
  }
  return moved;
}

void CReorderList::OnButtonDown(int item, bool onStateIcon) {
  m_nDownItem = item;
  m_bDownOnStateIcon = item >= 0 && onStateIcon;
}

bool CReorderList::OnButtonUp(int item, bool onStateIcon) {
  bool toggled = false;
  if (m_bDownOnStateIcon && onStateIcon && item >= 0 && item == m_nDownItem && m_bToggleOnClick &&
      item < GetItemCount()) {
    SetCheck(item, !GetCheck(item));
    toggled = true;
  }
  // Cleared after every release, so another release without a new press cannot toggle.
  m_bDownOnStateIcon = false;
  m_nDownItem = item;
  return toggled;
}

CReorderRowColours CReorderList::RowColours(bool selected, bool enabled) {
  // A disabled list shows no selection: this case comes before selected is looked at.
  if (!enabled) return {0xFFFFFF, 0, true};
  return {selected ? 0xFFE8CCu : 0xFFFFFFu, 0, false};
}
