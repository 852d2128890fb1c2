// The rules of the schedule dialog "自動接続のタイムスケジュール" /
// "接続感知のタイムスケジュール" apart from its window: the working copy of
// one time list (CScheduleEditor, access/schedule.h) with the list's rows,
// their check marks and selection, the two spin edits of the time to add,
// the buttons' enable states and the access-on-time radio pair, as an
// IDialogModel of the list and its flag (CScheduleDlgValue). The
// window (schedule_dlg_window.h) shows the rows and forwards every click
// and edit; OK hands the result to the main window's list. Pure rules;
// GUI thread.
#pragma once

#include <vector>

#include "access/schedule.h"
#include "controls/property_page.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The dialog's controls (the system's ids).
constexpr int kIdcScheduleList = 1147;
constexpr int kIdcScheduleHours = 1154;
constexpr int kIdcScheduleMinutes = 1155;
constexpr int kIdcScheduleAdd = 1148;
constexpr int kIdcScheduleEdit = 1150;
constexpr int kIdcScheduleDelete = 1149;
constexpr int kIdcScheduleDeleteAll = 1151;
constexpr int kIdcScheduleModeGroup = 1162;
constexpr int kIdcScheduleAfterLast = 1160;
constexpr int kIdcScheduleOnTimeOnly = 1161;

// The dialog's texts, in one place (its title and group: CScheduleEditor).
struct CScheduleDlgTexts {
  const wchar_t* listTip;
  const wchar_t* hoursTip;
  const wchar_t* minutesTip;
  const wchar_t* addTip;
  const wchar_t* editTip;
  const wchar_t* deleteTip;
  const wchar_t* deleteAllTip;
  const wchar_t* deleteAllCaption;
  const wchar_t* deleteAllQuestion;
};
const CScheduleDlgTexts& ScheduleDlgTexts();

// One row of the list as the window shows it.
struct CScheduleRow {
  CString text;  // "%H:%M"
  BOOL checked = TRUE;
  bool selected = false;
};

// What the dialog edits: one time list and its "AccessOnTime" flag, both
// the caller's.
struct CScheduleDlgValue {
  CScheduleArray& list;
  BOOL& accessOnTime;
};

class CScheduleDlgModel : public IDialogModel<CScheduleDlgValue> {
 public:
  // Works on a copy of list; accessOnTime is the list's "AccessOnTime"
  // flag. Both spin edits start at 0 and nothing is selected.
  CScheduleDlgModel(int panel, const CScheduleArray& list, BOOL accessOnTime);

  CString GetTitle() const { return m_editor.GetTitle(); }
  CString GetModeGroupText() const { return m_editor.GetModeGroupText(); }
  // The radio checked: 1160 for flag 0, 1161 for flag 1.
  int GetCheckedRadio() const;
  void OnRadio(int id);

  // The rows in list order, from the working copy.
  std::vector<CScheduleRow> GetRows() const;
  int GetRowCount() const { return static_cast<int>(m_editor.GetList().GetSize()); }
  int GetFirstSelected() const;

  // The user changed the list's selection (the selected rows, any order):
  // the first selected time goes into the spin edits.
  void OnSelectionChanged(const std::vector<int>& selected);
  // A row's check mark was toggled.
  void SetCheck(int row, BOOL checked);

  // The spin edits' values, and what a step (negative delta: towards
  // larger values) or leaving the edit with a typed value makes of them.
  int GetHours() const { return m_nHours; }
  int GetMinutes() const { return m_nMinutes; }
  void StepHours(int delta);
  void StepMinutes(int delta);
  void LeaveHours(int typed);
  void LeaveMinutes(int typed);

  // "追加": the spin edits' time as a new checked row before the first
  // later time (after equal ones), which alone is selected; its row.
  int Add();
  // "編集": the row whose text is edited in place, -1 when none is
  // selected.
  int BeginEdit() const { return GetFirstSelected(); }
  // The in-place edit of row ended with text: empty text deletes the time,
  // other text is read as "h:m" and the list is sorted again. The row the
  // edited time is on now (selected alone), -1 when it was deleted.
  int EndEdit(int row, const CString& text);
  // "削除": every selected row goes; the row selected then, -1 when none.
  int DeleteSelected();
  // "すべて削除", after the user agreed to DeleteAllQuestion().
  void DeleteAll();
  static CString DeleteAllQuestion() { return ScheduleDlgTexts().deleteAllQuestion; }

  // Whether the button of that id is enabled now.
  bool IsEnabled(int id) const;
  // The enable states of 1150, 1149 and 1151.
  CPageEnables Enables() const override;

  // OK: the checks become the enabled flags, the times are sorted with
  // duplicates dropped (the first of equal times stays, with its flag), and
  // the result replaces the value's list and flag; a save of the settings
  // file is reserved. Whether a time, its flag or the list's flag differs
  // from what the value held.
  bool Save(CScheduleDlgValue& value) override;

  const CScheduleArray& GetList() const { return m_editor.GetList(); }

 private:
  void SelectOnly(int row);

  CScheduleEditor m_editor;
  std::vector<const CSchedule*> m_selected;  // records, so a re-sort keeps them
  int m_nHours = 0;
  int m_nMinutes = 0;
};
