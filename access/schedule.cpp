/*
 * Keeps lists of times of day, works out from them the next minute at which an access is due, and
 * does the arithmetic for the dialogs that edit them. Text from settings rows and in-place edits,
 * like the spans read from an archive, goes through SetTime, which admits whole minutes of one
 * day. GetNextAccessTime needs ascending order: the editor keeps it with InsertSorted and
 * SortByTime, while AddIniRecord takes the rows as they come. CScheduleEditor changes a copy of
 * its own, and the caller's list is touched only in Apply.
 */
#include "access/schedule.h"

#include <algorithm>
#include <cwchar>

#include "core/app_services.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_log.h"
#include "platform/text_scan.h"

IMPLEMENT_SERIAL(CSchedule, CObject, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_DYNAMIC(CScheduleArray, CObArray)

namespace {

// Old data files carry schedules from this data version on.
constexpr DWORD kScheduleFirstDataVersion = 560;
constexpr LONGLONG kSecondsPerDay = 86400;

// Rounds towards minus infinity, where the plain division rounds towards zero. FloorDiv(-3, 5)
// starts with q = 0, finds a remainder and different signs, and gives -1.
int FloorDiv(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// --- CSchedule ---------------------------------------------------------------------

CSchedule::CSchedule(int hours, int minutes, BOOL enabled) : m_bEnabled(enabled) { SetTime(hours, minutes); }

void CSchedule::SetTime(int hours, int minutes) {
  // Each part falls back on its own: 24:30 becomes 0:30, not 0:00.
  if (hours < 0 || hours > 23) hours = 0;
  if (minutes < 0 || minutes > 59) minutes = 0;
  m_time = CTimeSpan(0, hours, minutes, 0);
}

void CSchedule::SetTimeText(const CString& text) {
  // "7:5" gives 07:05, and "12" without a colon gives 12:00.
  const int colon = text.Find(L':');
  CString hours = colon < 0 ? text : text.Left(colon);
  CString minutes = colon < 0 ? CString() : text.Mid(colon + 1);
  SetTime(ReadLeadingInt(hours.view(), BlankRule::kSpaceTab), ReadLeadingInt(minutes.view(), BlankRule::kSpaceTab));
}

CString CSchedule::GetTimeText() const { return m_time.Format(L"%H:%M"); }

void CSchedule::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      ar << m_time << static_cast<DWORD>(m_bEnabled);
      return;
    }
    const CMailDataFormat& format = CurrentMailDataFormat();
    // The data version is looked at only for schema 0. One newer than the program throws, because
    // its layout is unknown here.
    if (format.fileSchema == 0) {
      if (format.dataVersion > App().GetProgramDataVersion()) {
        CString text;
        text.Format(L"Version:%X  Object:Serialize", format.dataVersion);
        AfxThrowArchiveException(CArchiveException::badSchema, text);
      }
      // Such a file holds no schedule data, so nothing may be read: the bytes that follow belong
      // to something else. The record keeps the values it had.
      if (format.dataVersion < kScheduleFirstDataVersion) return;
    }
    CTimeSpan time;
    DWORD enabled = 0;
    ar >> time >> enabled;
    // A stored span is trusted only as a time of day; anything else would
    // plan accesses on other days.
    const LONGLONG seconds = time.GetTotalSeconds();
    // 27000 seconds give hour 7 and minute 450 % 60 = 30, so 7:30. Odd seconds are dropped by the
    // divisions.
    if (seconds >= 0 && seconds < kSecondsPerDay) {
      SetTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60));
    } else {
      SetTime(0, 0);
    }
    m_bEnabled = enabled ? TRUE : FALSE;
  } catch (CException& e) {
    // Logged here for the position in the archive, then passed on, so that the caller still sees
    // the load fail.
    MailModelLog("CSchedule::Serialize() - CException : " + ArchiveExceptionText(e, ar));
    throw;
  }
}

// --- CScheduleArray ------------------------------------------------------------------

void CScheduleArray::SortByTime() {
  // Each position in turn takes the earliest of the smallest later times.
  // Moving it forward (rather than swapping) keeps equal times in their
  // order, so the first of them is still the first after the sort and
  // SortAndRemoveDuplicates keeps its flag.
  const INT_PTR n = GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    INT_PTR best = i;
    for (INT_PTR j = i + 1; j < n; ++j) {
      // The strict comparison leaves best on the first of equal times.
      if (GetAt(j)->m_time < GetAt(best)->m_time) best = j;
    }
    if (best != i) {
      CSchedule* s = GetAt(best);
      // RemoveAt only takes the pointer out; the same record goes back in at i. DeleteAt would
      // destroy it.
      RemoveAt(best);
      InsertAt(i, s);
    }
  }
}

void CScheduleArray::SortAndRemoveDuplicates() {
  SortByTime();
  // Runs from the end, so that a deletion does not shift the positions still to be compared. Of
  // 7:00 off and 7:00 on, in that order, the one that is off stays.
  for (INT_PTR i = GetSize() - 1; i > 0; --i) {
    if (*GetAt(i) == *GetAt(i - 1)) DeleteAt(i);
  }
}

INT_PTR CScheduleArray::InsertSorted(const CSchedule& schedule) {
  INT_PTR i = 0;
  while (i < GetSize() && !(schedule.m_time < GetAt(i)->m_time)) ++i;
  InsertAt(i, new CSchedule(schedule));
  return i;
}

CTime CScheduleArray::TruncateToMinute(CTime time) {
  LONGLONG t = time.GetTime();
  LONGLONG r = t % 60;
  // The remainder is negative for times before 1970. For t = -30 it becomes 30, and the result is
  // -60, the start of that minute rather than its end.
  if (r < 0) r += 60;
  return CTime(t - r);
}

BOOL CScheduleArray::GetNextAccessTime(CTime now, CTime lastAccess, BOOL accessOnTime, CTime& next) const {
  const CTime nowMinute = TruncateToMinute(now);
  const CTime lastMinute = TruncateToMinute(lastAccess);
  CTime reference = accessOnTime ? nowMinute : lastMinute;
  // Steps past the minute that has just been served, or the same entry would be planned again.
  // With an access at 7:00:20, now 7:00:40 and entries 7:00 and 12:00, the reference is 7:01 and
  // 12:00 is chosen.
  if (lastMinute == nowMinute) reference += CTimeSpan(60);

  struct tm tm {};
  if (!reference.GetLocalTm(&tm)) return FALSE;
  const CTimeSpan referenceTime(0, tm.tm_hour, tm.tm_min, 0);

  const CSchedule* chosen = nullptr;
  const CSchedule* first = nullptr;
  for (const CSchedule* s : *this) {
    if (!s->m_bEnabled) continue;
    if (!first) first = s;
    // Stopping at the first match gives the nearest time only because the list is ascending.
    // Without accessOnTime the result may lie in the past: last access 6:00, now 8:00 and an entry
    // at 7:00 plan 7:00 today, which IsAccessDue then reports as due.
    if (!(s->m_time < referenceTime)) {
      chosen = s;
      break;
    }
  }
  if (!first) return FALSE;
  int day = tm.tm_mday;
  if (!chosen) {
    chosen = first;
    // On the last day of a month this passes its end, for example 32 in January, so the CTime
    // constructor below has to carry it into the next month.
    ++day;
  }
  // Built as a local time of day, not as midnight plus seconds, so that a
  // day with a summer-time change still gets the wall-clock time.
  next = CTime(tm.tm_year + 1900, tm.tm_mon + 1, day, chosen->GetHours(), chosen->GetMinutes(), 0);
  next = TruncateToMinute(next);
  return TRUE;
}

BOOL CScheduleArray::IsAccessDue(CTime planned, CTime now, BOOL accessOnTime) {
  const CTime t = TruncateToMinute(now);
  // Only now is cut to the minute, so planned must already be a whole minute, as GetNextAccessTime
  // delivers it. Planned for 7:00, an access is no longer due at 7:01:05 in this mode.
  if (accessOnTime) return planned == t ? TRUE : FALSE;
  return planned <= t ? TRUE : FALSE;
}

void CScheduleArray::AddIniRecord(CIniRowReader& row) {
  auto* s = new CSchedule;
  // The fields are read in the order in which WriteIniRecord adds them.
  s->SetTimeText(row.ReadField());
  s->m_bEnabled = row.ReadIntField() ? TRUE : FALSE;
  Add(s);
}

void CScheduleArray::WriteIniRecord(int index, CIniRowWriter& row) {
  const CSchedule* s = GetAt(index);
  row.AddTextField(s->GetTimeText());
  row.AddIntField(s->m_bEnabled ? 1 : 0);
}

// --- dialog logic --------------------------------------------------------------------

int ScheduleSpinStep(int value, int delta, int step, int max) {
  if (step <= 0) step = 1;
  int result;
  if (delta < 0) {
    // With step 5, 7 rises to 10. From 55 it reaches 60, which is above 59 and wraps to 0 below.
    result = (FloorDiv(value, step) + 1) * step;
  } else {
    const int floor = FloorDiv(value, step) * step;
    // With step 5, 7 drops to 5 and 10 to 5. From 0 it reaches -5, and the wrap gives 55 for a max
    // of 59.
    result = floor == value ? value - step : floor;
  }
  if (result > max) return 0;
  if (result < 0) return FloorDiv(max, step) * step;
  return result;
}

int ScheduleEditValue(int value, int max) { return (value < 0 || value > max) ? 0 : value; }

int CAccessInterval::GetValue() const { return std::max(hours * 60 + minutes, 1); }

void CAccessInterval::SetValue(int value) {
  if (value <= 0) value = 1;
  hours = value / 60;
  minutes = value % 60;
}

void CAccessInterval::StepHours(int delta) {
  // Worked out in 64 bits, so that no delta can overflow before the clamp.
  long long h = static_cast<long long>(hours) - delta;
  hours = static_cast<int>(std::clamp<long long>(h, 0, kIntervalHourMax));
  if (hours == 0 && minutes == 0) minutes = 1;
}

void CAccessInterval::StepMinutes(int delta) {
  long long m = static_cast<long long>(minutes) - delta;
  // Minutes do not carry into the hours: a step up from 59 stays at 59.
  if (m >= 60) {
    minutes = kIntervalMinuteMax;
  } else if (m <= 0) {
    minutes = hours == 0 ? 1 : 0;
  } else {
    minutes = static_cast<int>(m);
  }
}

CScheduleEditor::CScheduleEditor(int panel, const CScheduleArray& list, int accessOnTime)
    : m_nPanel(panel), m_nAccessOnTime(accessOnTime ? 1 : 0) {
  m_list.CopyFrom(list);
}

CString CScheduleEditor::GetTitle() const {
  return m_nPanel == kAccessPanelSense ? CString(L"接続感知のタイムスケジュール") : CString(L"自動接続のタイムスケジュール");
}

CString CScheduleEditor::GetModeGroupText() const {
  return m_nPanel == kAccessPanelSense ? CString(L"接続感知時のアクセス") : CString(L"Quillon 起動時のアクセス");
}

INT_PTR CScheduleEditor::Add(int hours, int minutes) {
  return m_list.InsertSorted(CSchedule(ScheduleEditValue(hours, kScheduleHourMax),
                                       ScheduleEditValue(minutes, kScheduleMinuteMax), TRUE));
}

INT_PTR CScheduleEditor::EndEdit(INT_PTR index, const CString& text) {
  if (index < 0 || index >= m_list.GetSize()) return -1;
  CString trimmed = text;
  trimmed.Trim();
  if (trimmed.IsEmpty()) {
    m_list.DeleteAt(index);
    return -1;
  }
  // The record is followed by its pointer, because sorting moves it and another record may have
  // the same time. Such duplicates stay in the list until Apply.
  CSchedule* edited = m_list.GetAt(index);
  edited->SetTimeText(trimmed);
  m_list.SortByTime();
  for (INT_PTR i = 0; i < m_list.GetSize(); ++i) {
    if (m_list.GetAt(i) == edited) return i;
  }
  return -1;
}

INT_PTR CScheduleEditor::DeleteSelected(std::vector<INT_PTR> indexes) {
  // Sorted and without repeats, the indexes can be deleted from the highest down, which keeps the
  // lower ones valid. For {3, 1, 1} of five records, 3 and then 1 go, and index 1 is selected
  // among the three left.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  INT_PTR lowest = -1;
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (*it < 0 || *it >= m_list.GetSize()) continue;
    m_list.DeleteAt(*it);
    lowest = *it;
  }
  if (lowest < 0 || m_list.GetSize() == 0) return -1;
  return std::min(lowest, m_list.GetSize() - 1);
}

void CScheduleEditor::Apply(const std::vector<BOOL>& checks, CScheduleArray& target, int& accessOnTime) {
  // The checks belong to the current positions, so they must be taken over before the sort moves
  // records. They also decide which flag survives among equal times.
  for (INT_PTR i = 0; i < m_list.GetSize() && static_cast<size_t>(i) < checks.size(); ++i) {
    m_list.GetAt(i)->m_bEnabled = checks[static_cast<size_t>(i)] ? TRUE : FALSE;
  }
  m_list.SortAndRemoveDuplicates();
  target.CopyFrom(m_list);
  accessOnTime = m_nAccessOnTime;
  App().ReserveNeedSave(2);
}

BOOL NotifyIfScheduleEmpty(const CScheduleArray& list) {
  if (list.GetSize() > 0) return FALSE;
  App().PostMainWndMessage(WM_COMMAND, kCommandConfig, kConfigHintEmptySchedule);
  return TRUE;
}
