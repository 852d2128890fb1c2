// CAccessPlanner: the main window's timers of automatic access and the
// planning of the next access times: the frequency table, intervals and
// schedules of the two kinds (sensed access and automatic connection), the
// 3-second tick that decides when an access starts, the sense delay, the
// daily-counter reset and the hourly log clean-up, and the operations that
// pause, disable, delay and restart automatic access.
//
// GUI thread only; owned by the main window.
#pragma once

#include "platform/time.h"
#include "platform/types.h"

class CMainWnd;
struct CAccessState;
class CScheduleArray;

// One row of the frequency table: hours and minutes.
struct CFrequencyRow {
  int hours;
  int minutes;
};
constexpr int kFrequencyRowCount = 16;
extern const CFrequencyRow kFrequencyTable[kFrequencyRowCount];

// Planning mode 0 with row r from the last access L: the next planned time
// (whole minutes), or `previous` for a row past the table.
CTime PlanByFrequency(int row, CTime lastAccess, CTime previous);
// Mode 1: L + minutes.
CTime PlanByInterval(int minutes, CTime lastAccess);
// The sense delay in seconds: Start1, or with random a whole number from
// Start1 to Start2. Start2 below Start1 counts as Start1, a negative
// Start1 as 0.
int SenseDelaySeconds(BOOL random, int start1, int start2, unsigned randomNumber);
// The two dates differ (local calendar dates, not the day of the month).
bool IsOtherDate(CTime a, CTime b);

class CAccessPlanner {
 public:
  // state: the main window's access state, beside the window.
  CAccessPlanner(CMainWnd& wnd, CAccessState& state) : m_wnd(wnd), m_state(state) {}
  CAccessPlanner(const CAccessPlanner&) = delete;
  CAccessPlanner& operator=(const CAccessPlanner&) = delete;

  void StartTimerAccess(BOOL plan);
  void PlanningAccessTime();
  // Plans one kind (auto: the automatic connection); FALSE when nothing
  // was planned and the kind was switched off.
  BOOL PlanNextTime(BOOL autoKind);
  BOOL PlanBySchedule(const CScheduleArray& schedule, BOOL accessOnTime, CTime& next);
  void AppSleep(BOOL pause, BOOL save);
  void EnableAccessTimer(BOOL enable);
  void DelayPlanning(int seconds);
  // Command 304: the last access one day earlier, then planning.
  void MoveLastAccessBackOneDay();
  // Commands 305, 306, 307 and 32922: access in ms (a pending one is
  // replaced).
  void AccessLater(UINT ms);

  // The tick (timer 1).
  void OnTimeAccess();
  // The sense delay of timers 2 and 4, in milliseconds.
  UINT SenseDelayMs() const;

  // The timers this class handles; FALSE for any other id.
  BOOL OnTimer(UINT_PTR id);

 private:
  // Daily counters to 0 when the date changed since the last access and
  // since the last reset.
  void CheckDayChange(CTime now);
  void CleanUpLogsHourly(CTime now);

  CMainWnd& m_wnd;
  CAccessState& m_state;
};
