/*
 * Applies the schedule dialog's clicks and edits to a working copy of one time list, held by
 * m_editor; the caller's list and flag change only in Save. Rows are looked up by number, but the
 * selection is a list of pointers to the records, so it follows a time whose row moves. Because of
 * that, code that can remove records must also drop their pointers. The hours and minutes are the
 * time the next Add uses, and selecting a row overwrites them.
 */
#include "settings/schedule_dlg.h"

const CScheduleDlgTexts& ScheduleDlgTexts() {
  static constexpr CScheduleDlgTexts kScheduleTexts = {
      L"アクセスする予定時刻。チェックを外した時刻にはアクセスしません",
      L"追加する時刻の「時」",
      L"追加する時刻の「分」",
      L"時刻を一覧に追加します",
      L"選択した時刻を編集します",
      L"選択した時刻を削除します",
      L"すべての時刻を削除します",
      L"Quillon",
      L"すべての予定時間を削除します。\n\nよろしいですか？",
  };
  return kScheduleTexts;
}

#include <algorithm>
#include <utility>

CScheduleDlgModel::CScheduleDlgModel(int panel, const CScheduleArray& list, BOOL accessOnTime)
    : m_editor(panel, list, accessOnTime ? 1 : 0) {}

int CScheduleDlgModel::GetCheckedRadio() const {
  return m_editor.GetAccessOnTime() ? kIdcScheduleOnTimeOnly : kIdcScheduleAfterLast;
}

// Any id other than kIdcScheduleOnTimeOnly sets the flag to 0.
void CScheduleDlgModel::OnRadio(int id) { m_editor.SetAccessOnTime(id == kIdcScheduleOnTimeOnly ? 1 : 0); }

std::vector<CScheduleRow> CScheduleDlgModel::GetRows() const {
  std::vector<CScheduleRow> rows;
  const CScheduleArray& list = m_editor.GetList();
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    const CSchedule* s = list.GetAt(i);
    CScheduleRow row;
    row.text = s->GetTimeText();
    row.checked = s->m_bEnabled ? TRUE : FALSE;
    row.selected = std::find(m_selected.begin(), m_selected.end(), s) != m_selected.end();
    rows.push_back(row);
  }
  return rows;
}

// Goes by list order, not by the order of selecting: with rows 3 and 1 selected in that order the
// result is 1.
int CScheduleDlgModel::GetFirstSelected() const {
  const CScheduleArray& list = m_editor.GetList();
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (std::find(m_selected.begin(), m_selected.end(), list.GetAt(i)) != m_selected.end())
      return static_cast<int>(i);
  }
  return -1;
}

void CScheduleDlgModel::OnSelectionChanged(const std::vector<int>& selected) {
  m_selected.clear();
  const CScheduleArray& list = m_editor.GetList();
  for (int row : selected) {
    // Row numbers outside the list are dropped, so the pointers kept all come from the working
    // copy.
    if (row >= 0 && row < list.GetSize()) m_selected.push_back(list.GetAt(row));
  }
  const int first = GetFirstSelected();
  // An emptied selection leaves the hours and minutes as they were.
  if (first < 0) return;
  const CSchedule* s = list.GetAt(first);
  m_nHours = s->GetHours();
  m_nMinutes = s->GetMinutes();
}

// A row outside the list, such as the -1 of a failed lookup, leaves nothing selected.
void CScheduleDlgModel::SelectOnly(int row) {
  m_selected.clear();
  if (row >= 0 && row < GetRowCount()) m_selected.push_back(m_editor.GetList().GetAt(row));
}

void CScheduleDlgModel::SetCheck(int row, BOOL checked) {
  if (row < 0 || row >= GetRowCount()) return;
  m_editor.GetList().GetAt(row)->m_bEnabled = checked ? TRUE : FALSE;
}

void CScheduleDlgModel::StepHours(int delta) {
  m_nHours = ScheduleSpinStep(m_nHours, delta, kScheduleHourStep, kScheduleHourMax);
}

void CScheduleDlgModel::StepMinutes(int delta) {
  m_nMinutes = ScheduleSpinStep(m_nMinutes, delta, kScheduleMinuteStep, kScheduleMinuteMax);
}

void CScheduleDlgModel::LeaveHours(int typed) { m_nHours = ScheduleEditValue(typed, kScheduleHourMax); }

void CScheduleDlgModel::LeaveMinutes(int typed) { m_nMinutes = ScheduleEditValue(typed, kScheduleMinuteMax); }

int CScheduleDlgModel::Add() {
  const int row = static_cast<int>(m_editor.Add(m_nHours, m_nMinutes));
  SelectOnly(row);
  return row;
}

int CScheduleDlgModel::EndEdit(int row, const CString& text) {
  if (row < 0 || row >= GetRowCount()) return -1;
  // Taken before the edit, since afterwards the row number may belong to another time.
  const CSchedule* edited = m_editor.GetList().GetAt(row);
  const int now = static_cast<int>(m_editor.EndEdit(row, text));
  if (now < 0) {
    // The time went with its text; a pointer to it must not stay behind.
    m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), edited), m_selected.end());
    return -1;
  }
  SelectOnly(now);
  return now;
}

// The row numbers are gathered first because finding them needs the pointers, which are then
// cleared before the editor removes the records.
int CScheduleDlgModel::DeleteSelected() {
  std::vector<INT_PTR> rows;
  const CScheduleArray& list = m_editor.GetList();
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (std::find(m_selected.begin(), m_selected.end(), list.GetAt(i)) != m_selected.end()) rows.push_back(i);
  }
  m_selected.clear();
  const int next = static_cast<int>(m_editor.DeleteSelected(rows));
  SelectOnly(next);
  return next;
}

void CScheduleDlgModel::DeleteAll() {
  m_selected.clear();
  m_editor.DeleteAll();
}

// Edit and Delete hang on the selection, Delete All on the editor's list; an id not handled here
// counts as enabled.
bool CScheduleDlgModel::IsEnabled(int id) const {
  switch (id) {
    case kIdcScheduleEdit:
    case kIdcScheduleDelete:
      return CScheduleEditor::CanEdit(GetFirstSelected()) != FALSE;
    case kIdcScheduleDeleteAll:
      return m_editor.CanDeleteAll() != FALSE;
    default:
      return true;
  }
}

CPageEnables CScheduleDlgModel::Enables() const {
  CPageEnables enables;
  for (int id : {kIdcScheduleEdit, kIdcScheduleDelete, kIdcScheduleDeleteAll}) enables.push_back({id, IsEnabled(id)});
  return enables;
}

namespace {

// The times and their flags, in order.
std::vector<std::pair<CString, BOOL>> TimesOf(const CScheduleArray& list) {
  // Texts and flags are copied out as values, so the result stays usable after the list itself is
  // replaced.
  std::vector<std::pair<CString, BOOL>> times;
  for (INT_PTR i = 0; i < list.GetSize(); ++i)
    times.emplace_back(list.GetAt(i)->GetTimeText(), list.GetAt(i)->m_bEnabled);
  return times;
}

}  // namespace

bool CScheduleDlgModel::Save(CScheduleDlgValue& value) {
  // Must be taken before Apply, which overwrites value.list.
  const auto before = TimesOf(value.list);
  const BOOL flagBefore = value.accessOnTime ? TRUE : FALSE;
  std::vector<BOOL> checks;
  const CScheduleArray& list = m_editor.GetList();
  for (INT_PTR i = 0; i < list.GetSize(); ++i) checks.push_back(list.GetAt(i)->m_bEnabled);
  // Apply may drop duplicate records, so no pointer to one is kept past this point.
  m_selected.clear();
  int flag = value.accessOnTime ? 1 : 0;
  m_editor.Apply(checks, value.list, flag);
  value.accessOnTime = flag ? TRUE : FALSE;
  // Both flags are TRUE or FALSE by now, so a caller's 2 that comes back as 1 is no change. The
  // lists are compared in order: 12:00, 08:00 saved as 08:00, 12:00 counts as changed.
  return value.accessOnTime != flagBefore || TimesOf(value.list) != before;
}
