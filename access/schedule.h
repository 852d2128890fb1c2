// CSchedule and CScheduleArray: the fixed times of day at which an access
// is planned, once for accesses with automatic connection ("TimeScheduleAuto")
// and once for accesses that follow a sensed connection ("TimeSchedule").
// The array is kept in ascending order of time, reads and writes its own
// settings rows, and plans the next access from the current time, the last
// access and the kind's "AccessOnTime" flag (1: only exactly at a scheduled
// minute; 0: also when a scheduled time has passed since the last access).
//
// Below the records sits the widget-free logic of the schedule dialogs (the
// spin steps, the interval editor's conversions and CScheduleEditor, the
// dialog's working copy), so that the windows only bind controls to it.
//
// Everything here runs on the GUI thread; the arrays own their records.
#pragma once

#include <vector>

#include "core/ini_file.h"
#include "core/main_wnd_messages.h"
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/types.h"

class CSchedule : public CObject {
  DECLARE_SERIAL(CSchedule)

 public:
  // 0:00, enabled.
  CSchedule() = default;
  CSchedule(int hours, int minutes, BOOL enabled = TRUE);
  CSchedule(const CSchedule&) = default;
  CSchedule& operator=(const CSchedule&) = default;

  // "h:m": the hours before the first colon, the minutes after it (no
  // colon: all hours, no minutes), each read like atoi. Hours outside 0..23
  // and minutes outside 0..59 become 0.
  void SetTimeText(const CString& text);
  // "%H:%M", two digits each.
  CString GetTimeText() const;

  int GetHours() const { return static_cast<int>(m_time.GetTotalHours()); }
  int GetMinutes() const { return m_time.GetMinutes(); }
  // Any other time of day becomes 0:00 (a time is whole minutes of one day).
  void SetTime(int hours, int minutes);

  // Times only; the enabled flag does not take part.
  bool operator==(const CSchedule& other) const { return m_time == other.m_time; }

  // Stores the time as 32-bit seconds and the flag as a DWORD. Loading
  // follows the layout of the data file being read (CurrentMailDataFormat);
  // a span that is not a time of day loads as 0:00.
  void Serialize(CArchive& ar) override;

  // The time of day: hours and minutes after midnight, seconds 0.
  CTimeSpan m_time;
  BOOL m_bEnabled = TRUE;
};

class CScheduleArray : public COwningArray<CSchedule>, public IIniRecordArray {
  DECLARE_DYNAMIC(CScheduleArray)

 public:
  CScheduleArray() = default;
  CScheduleArray(const CScheduleArray&) = delete;
  CScheduleArray& operator=(const CScheduleArray&) = delete;

  // DeleteAll, DeleteAt, CopyFrom (copies of src's records, in order) and
  // the archive form (count, then each record as an object, CSchedule
  // objects only, each once) come from COwningArray.
  // Ascending by time; records already in order keep their order, and of
  // equal times the earlier record stays first.
  void SortByTime();
  // SortByTime, then removes every record whose time equals its
  // predecessor's, so the first of equal times stays with its flag.
  void SortAndRemoveDuplicates();
  // Inserts a copy of the time before the first record with a later time
  // (after any equal ones); returns its index.
  INT_PTR InsertSorted(const CSchedule& schedule);

  // The next planned access (always whole minutes), or FALSE when nothing
  // can be planned: the list is empty or no entry is enabled, and the kind
  // is then switched off by the caller. The reference is now (accessOnTime
  // set) or the last access (seconds dropped from both), one minute later
  // when both are the same minute; the first enabled entry not earlier than
  // the reference's time of day is taken on the reference's date, else the
  // first enabled entry on the next day.
  BOOL GetNextAccessTime(CTime now, CTime lastAccess, BOOL accessOnTime, CTime& next) const;
  // A planned access is due at now (seconds dropped): with accessOnTime
  // only during its very minute, otherwise once it is not later than now.
  static BOOL IsAccessDue(CTime planned, CTime now, BOOL accessOnTime);
  // The time with its seconds removed.
  static CTime TruncateToMinute(CTime time);

  // The settings rows: "%H:%M" text, enabled flag.
  void RemoveAllIniRecords() override { DeleteAll(); }
  void AddIniRecord(CIniRowReader& row) override;
  int GetIniRecordCount() const override { return static_cast<int>(GetSize()); }
  void WriteIniRecord(int index, CIniRowWriter& row) override;
};

// --- logic of the schedule dialogs ---------------------------------------------

// The panels of the access page: 0 automatic connection, 1 sensed connection.
constexpr int kAccessPanelAuto = 0;
constexpr int kAccessPanelSense = 1;

// The spin edits of the schedule dialog: hours step by 1 up to 23, minutes
// by 5 up to 59.
constexpr int kScheduleHourStep = 1;
constexpr int kScheduleHourMax = 23;
constexpr int kScheduleMinuteStep = 5;
constexpr int kScheduleMinuteMax = 59;

// One spin step: a negative delta (a step towards larger values) raises the
// value to the next multiple of step, any other lowers it to the previous
// multiple (a value on a multiple drops by a whole step). Above max the
// value wraps to 0, below 0 to the largest multiple of step not above max.
int ScheduleSpinStep(int value, int delta, int step, int max);
// Leaving an edit: a value below 0 or above max becomes 0.
int ScheduleEditValue(int value, int max);

// The interval editor: 0..240 hours, 0..59 minutes, never 0:00.
constexpr int kIntervalHourMax = 240;
constexpr int kIntervalMinuteMax = 59;

struct CAccessInterval {
  int hours = 0;
  int minutes = 1;

  // hours x 60 + minutes, at least 1.
  int GetValue() const;
  // A value of 0 or less is taken as 1.
  void SetValue(int value);
  // The spin edits' delta is negated and added; delta 0 applies the rules
  // to the value as typed (leaving the edit). Hours are clamped to 0..240,
  // and 0 hours with 0 minutes make the minutes 1.
  void StepHours(int delta);
  // A sum of 60 or more gives 59; 0 or less gives 1 with 0 hours, else 0.
  void StepMinutes(int delta);
};

// The working copy of one schedule list while its dialog is open: the
// dialog's buttons map onto these calls, and Apply hands the result back.
class CScheduleEditor {
 public:
  // Copies the list; accessOnTime is the kind's flag (the dialog's radio
  // buttons: 0 "最後にアクセスしてから予定時刻が過ぎていればアクセスする", 1 "予定時刻ちょうどでないとアクセスしない").
  CScheduleEditor(int panel, const CScheduleArray& list, int accessOnTime);
  CScheduleEditor(const CScheduleEditor&) = delete;
  CScheduleEditor& operator=(const CScheduleEditor&) = delete;

  // Strings 406 / 407 for the title, and the text of the mode group
  // (string 408 for the sensed panel).
  CString GetTitle() const;
  CString GetModeGroupText() const;

  const CScheduleArray& GetList() const { return m_list; }
  CScheduleArray& GetList() { return m_list; }
  int GetAccessOnTime() const { return m_nAccessOnTime; }
  void SetAccessOnTime(int accessOnTime) { m_nAccessOnTime = accessOnTime ? 1 : 0; }

  // A new enabled time before the first later one; its index.
  INT_PTR Add(int hours, int minutes);
  // The end of in-place editing of the item at index: empty text (after
  // trimming) deletes the record and gives -1; any other text sets the time
  // and re-sorts, and the record's new index is returned.
  INT_PTR EndEdit(INT_PTR index, const CString& text);
  // Deletes the records at the given indexes; the index to select then
  // (the item now at the lowest removed position, or the last one), or -1
  // when nothing was removed or nothing is left.
  INT_PTR DeleteSelected(std::vector<INT_PTR> indexes);
  void DeleteAll() { m_list.DeleteAll(); }

  // Edit and Delete want a selection; Delete all a non-empty list.
  static BOOL CanEdit(INT_PTR selected) { return selected >= 0 ? TRUE : FALSE; }
  BOOL CanDeleteAll() const { return m_list.GetSize() > 0 ? TRUE : FALSE; }

  // OK: the enabled flags from the check boxes (one per record, in order;
  // missing ones leave the flag), sort and drop duplicates, copy into
  // target, store the mode flag in accessOnTime, and reserve a save of the
  // settings file.
  void Apply(const std::vector<BOOL>& checks, CScheduleArray& target, int& accessOnTime);

 private:
  int m_nPanel;
  int m_nAccessOnTime;
  CScheduleArray m_list;
};

// The schedule-list launcher after its dialog closed: an empty list posts
// WM_COMMAND 301 with 0x1004 to the main window, which shows the settings
// sheet's hint that the schedule has no time. TRUE when it posted.
BOOL NotifyIfScheduleEmpty(const CScheduleArray& list);
