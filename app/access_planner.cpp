/*
 * Turns the stored last access time into two planned minutes, one for sensed access and one for
 * automatic connection, and acts on them from a repeating tick. Planning writes both times into
 * the shared CAccessState; the tick only compares them with the current minute and hands a due
 * access to the connector. The tick never moves a planned time itself, so planning has to run
 * again after the last access changes. Pausing, disabling and delaying stop timers, and the way
 * back leads through StartTimerAccess(TRUE), which plans before it starts the tick.
 */
#include "app/access_planner.h"

#include <algorithm>

#include "access/schedule.h"
#include "app/access_connector.h"
#include "app/main_wnd.h"
#include "core/app_services.h"
#include "core/log_file.h"
#include "core/main_wnd_messages.h"
#include "platform/message_loop.h"

// The row index picks the rule as well as the values: {24, 0} in row 0 means 24 hours after the
// last access, in row 9 the next midnight. Rows from kFirstClockRow on serve as divisors, so their
// hours, or minutes in the last two rows, must not be 0.
const CFrequencyRow kFrequencyTable[kFrequencyRowCount] = {
    {24, 0}, {18, 0}, {12, 0}, {6, 0}, {3, 0}, {1, 0}, {0, 30}, {0, 10},
    {0, 5},  {24, 0}, {12, 0}, {6, 0}, {3, 0}, {1, 0}, {0, 30}, {0, 10},
};

namespace {

constexpr int kFirstClockRow = 9;     // rows 9..13: whole multiples of hours
constexpr int kFirstMinuteRow = 14;   // rows 14, 15: whole multiples of minutes
constexpr LONGLONG kOneDay = 86400;
constexpr LONGLONG kLogCleanUpSeconds = 3600;

CTime PlanMinute(CTime t) { return CScheduleArray::TruncateToMinute(t); }

CStringA PlanText(BOOL on, CTime t) { return on ? t.FormatA("%m/%d %H:%M:%S") : CStringA("-"); }

// t must already be cut to the minute. A schedule kept strictly on time is due only during its
// planned minute: planned 10:00 is not due at 10:01, while in the other cases it stays due until
// planned anew.
bool IsDue(BOOL on, int mode, BOOL accessOnTime, CTime planned, CTime t) {
  if (!on) return false;
  if (mode == 2 && accessOnTime) return planned == t;
  return planned <= t;
}

}  // namespace

CTime PlanByFrequency(int row, CTime lastAccess, CTime previous) {
  if (row < 0 || row >= kFrequencyRowCount) return previous;
  const CFrequencyRow& r = kFrequencyTable[row];
  if (row < kFirstClockRow) return PlanMinute(lastAccess + CTimeSpan(0, r.hours, r.minutes, 0));
  struct tm tm {};
  if (!lastAccess.GetLocalTm(&tm)) return previous;
  if (row < kFirstMinuteRow) {
    // The remainder is never 0: at 14:20 with 12 hours it is 12 - 14 % 12 = 10, giving 00:20,
    // which the next line cuts to 00:00. A last access at exactly 12:00 moves a full 12 hours on.
    const CTime t = lastAccess + CTimeSpan(0, r.hours - tm.tm_hour % r.hours, 0, 0);
    return CTime(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), 0, 0);
  }
  // Same rule in minutes: 14:20 with a step of 30 adds 10 and gives 14:30.
  const CTime t = lastAccess + CTimeSpan(0, 0, r.minutes - tm.tm_min % r.minutes, 0);
  return CTime(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), 0);
}

CTime PlanByInterval(int minutes, CTime lastAccess) {
  return PlanMinute(lastAccess + CTimeSpan(0, minutes / 60, minutes % 60, 0));
}

// Computed in 64 bits, since the span from 0 to the largest int plus one does not fit an int. The
// added one includes the upper end and keeps the divisor above 0: 10 to 20 with random number 25
// gives 10 + 25 % 11 = 13.
int SenseDelaySeconds(BOOL random, int start1, int start2, unsigned randomNumber) {
  const long long first = std::max(start1, 0);
  if (!random) return static_cast<int>(first);
  const long long last = std::max<long long>(start2, first);
  const unsigned long long range = static_cast<unsigned long long>(last - first) + 1;
  return static_cast<int>(first + static_cast<long long>(randomNumber % range));
}

bool IsOtherDate(CTime a, CTime b) {
  struct tm ta {}, tb {};
  // A time that cannot be converted counts as the same date, so a failure never triggers a daily
  // reset.
  if (!a.GetLocalTm(&ta) || !b.GetLocalTm(&tb)) return false;
  return ta.tm_year != tb.tm_year || ta.tm_mon != tb.tm_mon || ta.tm_mday != tb.tm_mday;
}

// --- planning -------------------------------------------------------------------------------

void CAccessPlanner::StartTimerAccess(BOOL plan) {
  if (m_wnd.IsConfigWindowOpen()) return;
  if (plan) {
    m_state.m_bExistAccount = m_wnd.Accounts().HasAccessibleAccount();
    PlanningAccessTime();
    // While paused the times are planned, but the tick stays off.
    if (m_wnd.IsAppSleeping()) return;
    if (m_state.m_bLanSenseAvailable) m_wnd.NetSense().RequestRefresh();
  }
  m_wnd.SetTimer(kTimerAccessTick, kTimerAccessTickMs);
}

void CAccessPlanner::PlanningAccessTime() {
  PlanNextTime(TRUE);
  PlanNextTime(FALSE);
  const CAppSettings& s = m_wnd.Settings();
  SysAndUserLog("CMainWnd::PlanningAccessTime() - Last=%s, NextAuto=%s, NextSense=%s",
                CTime(s.lastAccess.m_nLastAccess).FormatA("%m/%d %H:%M:%S"),
                PlanText(s.autoConnect.m_bAutoConnect, m_state.m_timeNextAuto),
                PlanText(s.autoConnect.m_bSenseConnect, m_state.m_timeNextSense));
}

// An empty schedule returns FALSE, which makes PlanNextTime switch that kind off. Otherwise the
// last access is stored back without its seconds, even if no next time is found.
BOOL CAccessPlanner::PlanBySchedule(const CScheduleArray& schedule, BOOL accessOnTime, CTime& next) {
  if (schedule.IsEmpty()) return FALSE;
  const CTime lastMinute = PlanMinute(CTime(m_wnd.Settings().lastAccess.m_nLastAccess));
  m_wnd.EditSettings([&](CAppSettings& s) { s.lastAccess.m_nLastAccess = static_cast<int>(lastMinute.GetTime()); });
  return schedule.GetNextAccessTime(m_wnd.Now(), lastMinute, accessOnTime, next);
}

BOOL CAccessPlanner::PlanNextTime(BOOL autoKind) {
  CAppSettings& s = m_wnd.Settings();
  const CTimingSettings& t = s.timing;
  const int mode = autoKind ? t.m_nModeAuto : t.m_nMode;
  // A reference into the shared state: the old value goes in as the fallback for a bad row, and
  // the result replaces it in place.
  CTime& next = autoKind ? m_state.m_timeNextAuto : m_state.m_timeNextSense;
  const CTime last(s.lastAccess.m_nLastAccess);
  BOOL planned = FALSE;
  switch (mode) {
    case 0:
      next = PlanByFrequency(autoKind ? t.m_nFrequencyAuto : t.m_nFrequency, last, next);
      planned = TRUE;
      break;
    case 1:
      next = PlanByInterval(autoKind ? t.m_nMinuteAuto : t.m_nMinute, last);
      planned = TRUE;
      break;
    case 2:
      planned = PlanBySchedule(autoKind ? m_wnd.AutoConnectSchedules() : m_wnd.SenseSchedules(),
                               autoKind ? t.m_bAccessOnTimeAuto : t.m_bAccessOnTime, next);
      break;
    default:
      // An unknown mode keeps the automatic kind on and switches sensing off.
      if (!autoKind) s.autoConnect.m_bSenseConnect = FALSE;
      return FALSE;
  }
  // IsDue may test for equality with a whole minute, so no seconds may remain here.
  next = PlanMinute(next);
  if (!planned) {
    if (autoKind) {
      s.autoConnect.m_bAutoConnect = FALSE;
    } else {
      s.autoConnect.m_bSenseConnect = FALSE;
    }
  }
  return planned;
}

// --- pause, enable, delay ------------------------------------------------------------------

void CAccessPlanner::AppSleep(BOOL pause, BOOL save) {
  SysAndUserLog("> CMainWnd::AppSleep(%d, %d)...", pause, save);
  m_wnd.SetPause(pause);
  const BOOL sleeping = m_wnd.Settings().general.m_bSleeping;
  // Compared before the next statement overwrites the old flag; both sides are reduced to TRUE or
  // FALSE because a BOOL may hold other nonzero values.
  if (save && (pause ? TRUE : FALSE) != (sleeping ? TRUE : FALSE)) m_wnd.ReserveSave(2);
  m_wnd.EditSettings([pause](CAppSettings& s) { s.general.m_bSleeping = pause ? TRUE : FALSE; });
  if (pause) {
    m_wnd.KillAccessTimers();
  } else {
    StartTimerAccess(TRUE);
  }
  m_wnd.UpdateTrayTip(TRUE);
  SysAndUserLog("< CMainWnd::AppSleep()...return");
}

void CAccessPlanner::EnableAccessTimer(BOOL enable) {
  m_state.m_bEnableAccess = enable ? TRUE : FALSE;
  if (enable) {
    StartTimerAccess(TRUE);
  } else {
    m_wnd.KillAccessTimers();
  }
  m_wnd.UpdateTrayTip(TRUE);
}

void CAccessPlanner::DelayPlanning(int seconds) {
  m_wnd.KillPlanningTimers();
  m_state.m_bPlanningDelayed = TRUE;
  m_wnd.SetTimer(kTimerPlanningDelayed, static_cast<UINT>(std::max(seconds, 0)) * 1000);
}

void CAccessPlanner::MoveLastAccessBackOneDay() {
  m_wnd.EditSettings([](CAppSettings& s) {
    int& last = s.lastAccess.m_nLastAccess;
    // Subtracted in 64 bits and held at the lowest int, so a very early time cannot wrap. With the
    // 24-hour row 0 the new plan falls on the former last access, which is due at once.
    last = static_cast<int>(std::max<LONGLONG>(static_cast<LONGLONG>(last) - kOneDay, INT32_MIN));
  });
  StartTimerAccess(TRUE);
}

void CAccessPlanner::AccessLater(UINT ms) { m_wnd.SetTimer(kTimerAccessLater, ms); }

UINT CAccessPlanner::SenseDelayMs() const {
  const CTimingSettings& t = m_wnd.Settings().timing;
  const unsigned seed = static_cast<unsigned>(m_wnd.Now().GetTime());
  const unsigned number = t.m_bRandom ? m_wnd.Random(seed) : 0;
  const long long ms = static_cast<long long>(SenseDelaySeconds(t.m_bRandom, t.m_nStart1, t.m_nStart2, number)) * 1000;
  // A delay of 0 seconds becomes the shortest period a Windows timer accepts, and very long ones
  // stop at the longest.
  return static_cast<UINT>(std::clamp<long long>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
}

// --- the tick ---------------------------------------------------------------------------------

void CAccessPlanner::CheckDayChange(CTime now) {
  CLastAccessSettings& last = m_wnd.Settings().lastAccess;
  // The last access alone would ask for a reset at each tick until the first access of the new
  // day; the day stamp ends that once it carries today's date.
  if (!IsOtherDate(CTime(last.m_nLastAccess), now) || !IsOtherDate(now, m_state.m_timeDayStamp)) return;
  m_wnd.ResetDailyCounters(TRUE);
}

void CAccessPlanner::CleanUpLogsHourly(CTime now) {
  if ((now - m_state.m_timeLogCleanUp).GetTotalSeconds() < kLogCleanUpSeconds) return;
  IAppServices& app = App();
  if (app.IsSysLogOn()) {
    SysLog().WriteLine("m_DebugSysLogFile.CleanUpOldLine()");
    SysLog().CleanUpLine();
    ExLog().CleanUpLine();
  }
  if (app.IsMailLogOn()) {
    if (app.IsSysLogOn()) SysLog().WriteLine("m_DebugMailLogFile.CleanUpOldLine()");
    MailLog().CleanUpBlock();
  }
  // Stamped even when both logs are off, so the next look comes an hour later.
  m_state.m_timeLogCleanUp = now;
}

void CAccessPlanner::OnTimeAccess() {
  CAppSettings& s = m_wnd.Settings();
  if (m_wnd.IsAppSleeping() || m_state.m_bRasWaiting) return;
  if (s.option.m_bDisableAccessOnScreenSaver && m_wnd.IsScreenSaverDetected()) return;
  const CTime now = m_wnd.Now();
  CheckDayChange(now);
  // A pending access postpones the clean-up without stamping it, so a later tick catches up.
  if (!m_state.m_bAccessPending) CleanUpLogsHourly(now);
  const CTime t = PlanMinute(now);
  const CTimingSettings& timing = s.timing;
  const bool senseDue =
      IsDue(s.autoConnect.m_bSenseConnect, timing.m_nMode, timing.m_bAccessOnTime, m_state.m_timeNextSense, t);
  const bool autoDue =
      IsDue(s.autoConnect.m_bAutoConnect, timing.m_nModeAuto, timing.m_bAccessOnTimeAuto, m_state.m_timeNextAuto, t);
  if (!senseDue && !autoDue) return;

  CAccessConnector& connector = m_wnd.Connector();
  const BOOL dialup = m_wnd.IsDialupRoute();
  const BOOL lan = m_wnd.IsLanRoute();
  BOOL enable = m_wnd.IsEnableToAccess();
  SysAndUserLog(
      "CMainWnd::OnTimer() - IsEnableToAccess() : Config=%d, Enable=%d, Accessing=%d, Updating=%d, Ras=%d, Exist=%d",
      m_wnd.IsConfigWindowOpen(), m_state.m_bEnableAccess, m_state.m_bMailAccessing, m_state.m_bUpdating,
      m_state.m_bRasConnecting, m_state.m_bExistAccount);
  // Sensing is tried even when only the automatic kind is due: a connection already found ends the
  // tick, and none is opened on top of it.
  if (enable) {
    if (dialup) {
      const BOOL found = connector.OnTimeRasConnectionSence();
      SysAndUserLog("CMainWnd::OnTimeRasConnectionSence() = %s", found ? "TRUE" : "FALSE");
      if (found) return;
    } else if (lan) {
      const BOOL found = connector.OnTimeLanConnectionSence();
      SysAndUserLog("CMainWnd::OnTimeLanConnectionSence() = %s", found ? "TRUE" : "FALSE");
      if (found) return;
    }
  } else if (!m_wnd.IsProblem()) {
    m_wnd.SetProblem(TRUE);
  }
  if (!autoDue) return;
  // Asked anew because connector code has run since the first answer.
  enable = m_wnd.IsEnableToAccess();
  // An open modal dialog holds back the connection without marking a problem; a time still due is
  // tried again at the next tick.
  if (enable && m_state.m_bNoModalDialog) {
    if (dialup) {
      SysAndUserLog("CMainWnd::OnTimeRasAutoConnect()");
      connector.OnTimeRasAutoConnect();
    } else if (lan) {
      SysAndUserLog("CMainWnd::OnTimeLanAutoConnect()");
      connector.OnTimeLanAutoConnect();
    }
  } else if (!enable && !m_wnd.IsProblem()) {
    m_wnd.SetProblem(TRUE);
  }
}

BOOL CAccessPlanner::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerAccessTick:
      OnTimeAccess();
      return TRUE;
    case kTimerAccessLater:
      // Windows timers repeat until killed, so this makes the delay fire once. The command is
      // posted and runs after this handler has returned.
      m_wnd.KillTimer(kTimerAccessLater);
      m_wnd.PostMessage(WM_COMMAND, kCmdAccessNow, 0);
      return TRUE;
    case kTimerStartup:
      m_wnd.KillTimer(kTimerStartup);
      StartTimerAccess(TRUE);
      return TRUE;
    case kTimerPlanningDelayed:
      m_wnd.KillTimer(kTimerPlanningDelayed);
      m_state.m_bPlanningDelayed = FALSE;
      StartTimerAccess(TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}
