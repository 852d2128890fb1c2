/*
 * Keeps the data and decisions of an in-place editable list as plain state, without touching a
 * window. Showing an editor goes in a fixed order: SetCurCell names the cell, PlanShowEditor works
 * out what has to happen without changing anything, and EditorShown records that it was done;
 * EditorClosed takes that record back. Column setters, cell access and row deletion check their
 * indexes and do nothing, or give an empty value, when these name no cell. Texts, column kinds and
 * drop-down items are parallel arrays, so a change of the column count resizes them together.
 */
#include "controls/ex_list_ctrl.h"

#include <algorithm>

// Rows 2 and 5 give 0x00050002. A row of -1 becomes 0xFFFF in its word, so a receiver has to read
// each half as a signed 16-bit value to get -1 back.
LPARAM MakeRowChangeParam(int prevRow, int newRow) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(prevRow), static_cast<WORD>(newRow)));
}

int FindDropDownItem(const std::vector<CString>& items, const CString& text) {
  const int n = static_cast<int>(items.size());
  for (int i = 0; i < n; ++i)
    if (items[i] == text) return i;
  for (int i = 0; i < n; ++i)
    if (items[i].CompareNoCase(text) == 0) return i;
  const int len = text.GetLength();
  // Starting at k = 1 makes the second item the first one tried: with three items the order is 1,
  // 2, 0. An empty text that equals no item is a prefix of them all and therefore picks item 1, or
  // item 0 in a list of one.
  for (int k = 1; k <= n; ++k) {
    const int i = k % n;
    if (items[i].GetLength() >= len && items[i].Left(len).CompareNoCase(text) == 0) return i;
  }
  return -1;
}

CString GetPatternWildcardHelp() {
  static const wchar_t* const kLines[] = {
      L"《ワイルドカード》", L"?   任意の1文字",     L"*   0個以上の任意文字", L"%  半角英数記号",
      L"     (空白・改行除く)", L"\\e  英文",          L"\\A  半角英字",         L"\\a  半角英数字",
      L"\\d  半角数字",         L"\\h  半角16進数字", L"\\0  空の文字",         L"\\?  ?文字",
      L"\\*  *文字",            L"\\% %文字",          L"\\\\  \\文字",          L"",
      L"《コードポイント》",    L"\\x00  16進2桁",    L"\\u0000  16進4桁",      L"\\u{00000}  16進5桁",
  };
  CString help;
  for (const wchar_t* line : kLines) {
    help += line;
    help += L"\r\n";
  }
  return help;
}

CCellInset GetCellTextInset(int column) {
  if (column == kExListPatternColumn) return {6, 1};
  return {4, 4};
}

// Resets the editor kind and the drop-down items of all columns, so editors have to be set again
// afterwards. Rows keep the texts of the columns that remain.
void CExListModel::SetColumnCount(int n) {
  n = std::max(n, 0);
  m_kinds.assign(n, EListEditor::None);
  m_items.assign(n, {});
  for (CExListRow& row : m_rows) row.texts.resize(n);
}

void CExListModel::AddColumn(int column) {
  if (column + 1 <= GetColumnCount()) return;
  m_kinds.resize(column + 1, EListEditor::None);
  m_items.resize(column + 1);
  for (CExListRow& row : m_rows) row.texts.resize(column + 1);
}

void CExListModel::SetColumnEdit(int column) {
  if (column < 0 || column >= GetColumnCount()) return;
  m_kinds[column] = EListEditor::Text;
}

void CExListModel::SetColumnComboBox(int column, const std::vector<CString>& items) {
  if (column < 0 || column >= GetColumnCount()) return;
  m_kinds[column] = EListEditor::DropDown;
  m_items[column] = items;
  m_bEditorsEnabled = true;
}

EListEditor CExListModel::GetColumnKind(int column) const {
  if (column < 0 || column >= GetColumnCount()) return EListEditor::None;
  return m_kinds[column];
}

const std::vector<CString>& CExListModel::GetColumnItems(int column) const {
  static const std::vector<CString> none;
  if (column < 0 || column >= GetColumnCount()) return none;
  return m_items[column];
}

int CExListModel::GetFirstTextColumn() const {
  for (int c = 0; c < GetColumnCount(); ++c)
    if (m_kinds[c] == EListEditor::Text) return c;
  return -1;
}

// The hint also switches the tip on: without one the owner's provider is not even asked.
bool CExListModel::GetCellTip(int row, int column, CString& tip) const {
  if (column < 0 || column >= static_cast<int>(m_arrHints.size()) || m_arrHints[column].IsEmpty()) {
    tip.Empty();
    return false;
  }
  tip = m_fnTipText ? m_fnTipText(row, column) : CString();
  if (tip.IsEmpty()) tip = m_arrHints[column];
  return true;
}

int CExListModel::InsertRow(int index, const CString& text, int image) {
  index = std::clamp(index, 0, GetRowCount());
  CExListRow row;
  // At least one text is made even before any column exists, because the next line writes
  // texts[0].
  row.texts.resize(std::max(GetColumnCount(), 1));
  row.texts[0] = text;
  row.image = image;
  m_rows.insert(m_rows.begin() + index, std::move(row));
  return index;
}

void CExListModel::DeleteRow(int row) {
  if (!IsRow(row)) return;
  m_rows.erase(m_rows.begin() + row);
  // The current row follows its content: with row 5 current, deleting row 2 makes it 4, and
  // deleting row 5 itself leaves none.
  if (m_nCurRow == row) m_nCurRow = -1;
  else if (m_nCurRow > row) --m_nCurRow;
}

void CExListModel::DeleteAllRows() {
  m_rows.clear();
  m_nCurRow = -1;
}

CString CExListModel::GetCellText(int row, int column) const {
  if (!IsRow(row) || column < 0 || column >= static_cast<int>(m_rows[row].texts.size())) return CString();
  return m_rows[row].texts[column];
}

// Replaces -1 in place by the current row or column. If there is no current one the value stays -1
// and the check below fails.
bool CExListModel::ResolveCell(int& row, int& column) const {
  if (row == -1) row = m_nCurRow;
  if (column == -1) column = m_nCurCol;
  return IsRow(row) && column >= 0 && column < static_cast<int>(m_rows[row].texts.size());
}

bool CExListModel::SetCellText(int row, int column, const CString& text) {
  if (!ResolveCell(row, column)) return false;
  m_rows[row].texts[column] = text;
  return true;
}

void CExListModel::SetItemImage(int row, int image) {
  if (IsRow(row)) m_rows[row].image = image;
}

void CExListModel::SetItemOverlay(int row, int overlay, bool on) {
  // The mask keeps the low four bits, the range 0 to 15 that an overlay number may have.
  if (IsRow(row)) m_rows[row].overlay = on ? (overlay & 15) : 0;
}

int CExListModel::GetItemOverlay(int row) const { return IsRow(row) ? m_rows[row].overlay : 0; }

void CExListModel::SetItemData(int row, DWORD_PTR data) {
  if (IsRow(row)) m_rows[row].data = data;
}

// Moving row 1 to 3 saves row 1, copies 2 to 1 and 3 to 2, then writes the saved row to 3. Texts
// from column kExListMaxMoveColumns on stay where they are.
void CExListModel::MoveItem(int from, int to, CObArray* array) {
  if (!IsRow(from) || !IsRow(to) || from == to) return;
  // An array too short to hold both positions is left untouched, while the rows still move.
  if (array && (from >= array->GetSize() || to >= array->GetSize())) array = nullptr;
  const int columns = std::min(GetColumnCount(), kExListMaxMoveColumns);
  const int step = from < to ? 1 : -1;
  CExListRow saved = m_rows[from];
  CObject* savedElement = array ? array->GetAt(from) : nullptr;
  for (int i = from + step; i != to + step; i += step) {
    if (array) array->SetAt(i - step, array->GetAt(i));
    CExListRow& dst = m_rows[i - step];
    const CExListRow& src = m_rows[i];
    for (int c = 0; c < columns; ++c) dst.texts[c] = src.texts[c];
    dst.image = src.image;
    dst.overlay = src.overlay;
    dst.data = src.data;
    dst.selected = src.selected;
    dst.focused = src.focused;
  }
  if (array) array->SetAt(to, savedElement);
  CExListRow& dst = m_rows[to];
  for (int c = 0; c < columns; ++c) dst.texts[c] = saved.texts[c];
  dst.image = saved.image;
  dst.overlay = saved.overlay;
  dst.data = saved.data;
  dst.selected = saved.selected;
  dst.focused = saved.focused;
}

// Also makes the row current and leaves the current column alone. Passing -1 clears the selection
// and the current row together.
void CExListModel::SelectOnly(int row) {
  for (int i = 0; i < GetRowCount(); ++i) {
    m_rows[i].selected = i == row;
    m_rows[i].focused = false;
  }
  m_nCurRow = row;
}

void CExListModel::SetItemSelected(int row, bool on) {
  if (IsRow(row)) m_rows[row].selected = on;
}

void CExListModel::DeselectAll() {
  for (CExListRow& row : m_rows) row.selected = row.focused = false;
}

bool CExListModel::IsItemSelected(int row) const { return IsRow(row) && m_rows[row].selected; }

int CExListModel::GetFirstSelectedItem() const {
  for (int i = 0; i < GetRowCount(); ++i)
    if (m_rows[i].selected) return i;
  return -1;
}

// With five columns, +1 from column 4 gives 5 and wraps to 1, and -1 from column 1 gives 0 and
// wraps to 4. The kind of the target column is not looked at, so it may be one without an editor.
int CExListModel::MoveEditorColumn(int delta) const {
  if (m_nCurCol < 0) return -1;
  int column = m_nCurCol + delta;
  if (column < 1) column = GetColumnCount() - 1;
  else if (column >= GetColumnCount()) column = 1;
  return column;
}

CExListModel::NewRowPlan CExListModel::AddNewRow(int column) {
  NewRowPlan plan;
  // An existing row with no pattern yet is reused together with its current column; the clicked
  // column counts only for an appended row.
  if (IsRow(m_nCurRow) && GetCellText(m_nCurRow, kExListPatternColumn).IsEmpty()) {
    plan.row = m_nCurRow;
    plan.column = m_nCurCol;
    return plan;
  }
  plan.append = true;
  plan.row = InsertRow(GetRowCount(), CString(), 0);
  plan.column = column;
  SetCurCell(plan.row, column);
  return plan;
}

CExListModel::EditorPlan CExListModel::PlanShowEditor() const {
  EditorPlan plan;
  const EListEditor target = IsRow(m_nCurRow) ? GetColumnKind(m_nCurCol) : EListEditor::None;
  plan.kind = target;
  plan.text = GetCellText(m_nCurRow, m_nCurCol);
  const bool sameEditor = target != EListEditor::None && m_activeKind == target && m_nActiveCol == m_nCurCol;
  // The open editor may stay when it is the same kind in the same column and the current row
  // equals the one last stored by RememberPrevRow. In other cases it has to be closed first.
  plan.endFirst = HasActiveEditor() && (!sameEditor || m_nCurRow != m_nPrevRow);
  if (target == EListEditor::DropDown) plan.select = FindDropDownItem(GetColumnItems(m_nCurCol), plan.text);
  return plan;
}

void CExListModel::EditorShown(const EditorPlan& plan) {
  m_activeKind = plan.kind;
  m_nActiveCol = plan.kind == EListEditor::None ? -1 : m_nCurCol;
  m_nActiveRow = m_nCurRow;
  // Only a text editor stores the original text and its row. Both outlive EditorClosed, so they
  // can still be read after the edit has ended.
  if (plan.kind == EListEditor::Text) {
    m_strOriginal = plan.text;
    m_nEditorRow = m_nCurRow;
  }
}

void CExListModel::EditorClosed() {
  m_activeKind = EListEditor::None;
  m_nActiveCol = -1;
  m_nActiveRow = -1;
  m_bJustShown = false;
}

// The first press uses up the chance whether or not it came in time. Shown at 1000, a press at
// 1200 zooms and one at 1201 does not. The comparison before the subtraction keeps the unsigned
// difference from wrapping if the clock went back.
bool CExListModel::PressOnTextEditor(ULONGLONG nowMs) {
  const bool zoom = m_bJustShown && nowMs >= m_nShownMs && nowMs - m_nShownMs <= kExListZoomShortcutMs;
  m_bJustShown = false;
  return zoom;
}
