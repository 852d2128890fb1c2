/*
 * Gets a mail access going over dial-up or LAN, or puts it off until it can run. AccessNow picks
 * the route and then uses an existing link, opens one or hands the request to Defer. Defer keeps
 * that request in m_state and arms kTimerWaitingAccess, whose handler OnTimeWaitingAccess feeds it
 * back into AccessNow. A cycle starts only after BeginCycleOrDefer has taken the save gate. On an
 * automatic dial-up this happens in RasAutoConnect, which also prepares the threads that
 * OnRasConnected later releases.
 */
#include "app/access_connector.h"

#include "app/access_cycle.h"
#include "app/access_planner.h"
#include "app/data_files.h"
#include "app/main_wnd.h"
#include "app/command_ids.h"
#include "app/shell/boxes_port.h"
#include "core/app_services.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/mail_account.h"
#include "platform/format.h"

const wchar_t* const kTextNoRasEntryName =
    L"自動接続のダイヤルアップ名を設定しておく必要があります。\n\n今すぐ設定しますか？";
const wchar_t* const kTextRasEntryNotFound =
    L"自動接続に設定されているダイヤルアップ名が見つかりません。\n\n無効なダイヤルアップ名を消去しました。再設定してください。";
const wchar_t* const kTextRasErrorTitle = L"Quillon －ダイヤルアップエラー";
// The doubled percent sign leaves a %s in the text once AskRedial has filled in the two counts;
// that one is for the box and its countdown.
const wchar_t* const kTextRedialCountdown = L"あと%%s でリダイヤルします（再試行%d/%d）";
const wchar_t* const kTextAccessCancelled = L"今回のアクセスはキャンセルされました。";

namespace {

const wchar_t* const kBoxTitle = L"Quillon";

// A null account is an access that names no particular account; the log then shows an empty name.
CStringA Name(const CMailAccount* account) { return account ? CStringA(account->m_strMailAddress) : CStringA(); }

const char* TrueFalse(BOOL b) { return b ? "TRUE" : "FALSE"; }

}  // namespace

// --- entry points -----------------------------------------------------------------------------

void CAccessConnector::AccessNowManual(CMailAccount* account) {
  SysAndUserLog("> CMainWnd::AccessNowManual(%s)...", Name(account));
  // A manual access starts a new series of redials. RetryAccessNow leaves the count alone, so the
  // series goes on there.
  m_state.m_nRedialCount = 0;
  if (!m_wnd.IsEnableToAccess()) {
    SysAndUserLog("< CMainWnd::AccessNowManual()...return - Cancel (not enable to access)");
    return;
  }
  // These checks come before AccessNow because it kills the access timers.
  if (m_wnd.Settings().autoConnect.m_bUseLan && m_state.m_bLanSenseAvailable) {
    // No LAN at all is no fault to report: the tick comes back later.
    if (!m_wnd.IsNetworkReady()) {
      SysAndUserLog("< CMainWnd::AccessNowManual()...return - Cancel (no LAN)");
      m_wnd.Planner().StartTimerAccess(FALSE);
      return;
    }
    // A LAN that cannot be sensed has told the user so.
    if (!m_wnd.NetSense().InitSnmp(TRUE)) {
      SysAndUserLog("< CMainWnd::AccessNowManual()...return - Cancel (LAN sensing not ready)");
      return;
    }
  }
  AccessNow(TRUE, account);
  SysAndUserLog("< CMainWnd::AccessNowManual()...return");
}

void CAccessConnector::AccessNow(BOOL autoConnect, CMailAccount* account) {
  SysAndUserLog("> CMainWnd::AccessNow(AutoConnect=%d, Account=%s)...", autoConnect, Name(account));
  // Tested before the timers are killed, so a refusal here leaves the planned tick running.
  if (m_wnd.IsConfigWindowOpen() || !m_state.m_bNoModalDialog) {
    SysAndUserLog("< CMainWnd::AccessNow()...return - Cancel (config window open)");
    return;
  }
  // From here on no access timer runs. Each way out below has to start a cycle, defer the request,
  // ask the user or plan the next tick, or automatic access would stop.
  m_wnd.KillAccessTimers();
  if (m_wnd.GetNeedSave() != 0) {
    SysAndUserLog("< CMainWnd::AccessNow()...return - Chain WaitingAccessNow() (saving data file)");
    // A reservation nobody armed would keep the access waiting for ever.
    if (!m_wnd.IsSaveArmed()) m_wnd.ArmReservedSave();
    WaitingAccessNow(autoConnect, account);
    return;
  }
  if (m_wnd.IsSoundPlaying()) m_wnd.SoundStop(TRUE);
  m_boxes.CloseNoticeBox();

  if (m_wnd.IsDialupRoute()) {
    CRasEntryArray& entries = m_wnd.RasEntries();
    // A link that is already there is used, or waited for while it is still being set up; dialling
    // is left for when there is none.
    if (entries.FindActiveConnection()) {
      if (entries.GetConnectState() == RASCS_Connected) {
        // FALSE says that no dial-up of ours came before, so OnRasConnected takes the gate and
        // begins the threads itself.
        OnRasConnected(FALSE, account);
      } else {
        RasWaitingAccessNow(autoConnect, account);
      }
    } else {
      RasAutoConnect(account);
    }
  } else if (m_wnd.IsLanRoute()) {
    if (m_wnd.IsNetworkReady()) {
      // The connection is sensed only for an automatic request. If it is already there, the access
      // runs as on a connection found, not one made here.
      if (autoConnect && !m_wnd.NetSense().SenseConnection()) {
        LanAutoConnect(account);
      } else {
        OnLanConnected(FALSE, account);
      }
    } else {
      m_wnd.Planner().StartTimerAccess(FALSE);
    }
  } else {
    SysAndUserLog("CMainWnd::AccessNow() - neither dial-up nor LAN is chosen: no access");
    m_wnd.Planner().StartTimerAccess(FALSE);
  }
  SysAndUserLog("< CMainWnd::AccessNow()...return");
}

void CAccessConnector::RetryAccessNow() {
  SysAndUserLog("> CMainWnd::RetryAccessNow()...");
  if (m_wnd.IsEnableToAccess()) {
    AccessNow(TRUE, nullptr);
    SysAndUserLog("< CMainWnd::RetryAccessNow()...return");
  } else {
    SysAndUserLog("< CMainWnd::RetryAccessNow()...return - Cancel (not enable to access)");
  }
}

void CAccessConnector::Defer(BOOL autoConnect, CMailAccount* account, UINT ms) {
  // There is one slot: a second deferred request replaces the first. The interval is kept as well,
  // so that OnTimeWaitingAccess can wait again at the same pace.
  m_state.m_bWaitingAutoConnect = autoConnect;
  m_state.m_pWaitingAccount = account;
  m_state.m_bWaitingPending = TRUE;
  m_nWaitingMs = ms;
  m_wnd.SetTimer(kTimerWaitingAccess, ms);
}

void CAccessConnector::WaitingAccessNow(BOOL autoConnect, CMailAccount* account) {
  SysAndUserLog("> CMainWnd::WaitingAccessNow(AutoConnect=%d, Account=%s)...", autoConnect, Name(account));
  Defer(autoConnect, account, kTimerWaitingAccessMs);
  SysAndUserLog("< CMainWnd::WaitingAccessNow()...return");
}

void CAccessConnector::RasWaitingAccessNow(BOOL autoConnect, CMailAccount* account) {
  SysAndUserLog("> CMainWnd::RasWaitingAccessNow(AutoConnect=%d, Account=%s)...", autoConnect, Name(account));
  // This runs again at each poll while the link is coming up, so the icon and the tip are started
  // only the first time. RasAutoConnect clears the flag.
  if (!m_state.m_bRasWaiting) {
    m_state.m_bRasWaiting = TRUE;
    m_wnd.StartAnimateIcon();
    m_wnd.UpdateTrayTip(FALSE);
  }
  Defer(autoConnect, account, kTimerRasWaitingAccessMs);
  SysAndUserLog("< CMainWnd::RasWaitingAccessNow()...return");
}

void CAccessConnector::OnTimeWaitingAccess() {
  // The timer would go on firing, so it is stopped first; Defer arms it again if the request has
  // to wait longer.
  m_wnd.KillTimer(kTimerWaitingAccess);
  m_state.m_bWaitingPending = FALSE;
  CMailAccount* account = m_state.m_pWaitingAccount;
  // The account may have been deleted while the request waited, so the kept pointer must be found
  // in the list before it is used.
  if (account && !m_wnd.Accounts().Contains(account)) {
    SysAndUserLog("CMainWnd::OnTimer() - nIDEvent == 3 : the waiting access was cancelled (the account is gone)");
    return;
  }
  if (m_wnd.IsEnableToAccess()) {
    AccessNow(m_state.m_bWaitingAutoConnect, account);
    return;
  }
  // Waiting longer does not help in these states, so the request is dropped rather than deferred
  // again.
  if (m_state.m_bAppExiting || !m_state.m_bEnableAccess || !m_state.m_bExistAccount) {
    SysAndUserLog("CMainWnd::OnTimer() - nIDEvent == 3 : the waiting access was cancelled (Enable=%d, Exist=%d)",
                  m_state.m_bEnableAccess, m_state.m_bExistAccount);
    return;
  }
  // Busy for now (a cycle, its closing, a dial-up, an open settings
  // window): the access waits on.
  Defer(m_state.m_bWaitingAutoConnect, account, m_nWaitingMs ? m_nWaitingMs : kTimerWaitingAccessMs);
}

// --- the dial-up route --------------------------------------------------------------------------

bool CAccessConnector::BeginCycleOrDefer(BOOL autoConnect, CMailAccount* account) {
  // A save is writing the lists: the cycle waits its turn on timer 3 and
  // the GUI thread does not wait for the save.
  if (m_wnd.SaveGate().TryBeginCycle()) return true;
  // On false the request is already stored and timed, so the caller must simply return. Timer 3
  // brings it back through AccessNow, which chooses the route anew.
  SysAndUserLog("CMainWnd::AccessNow() - Chain WaitingAccessNow() (a save is in)");
  WaitingAccessNow(autoConnect, account);
  return false;
}

void CAccessConnector::BeginThreads(BOOL waitForDialUp, CMailAccount* account) {
  // Reset before the threads begin, because OnRasError leaves it set and their reports would find
  // the closing already done.
  m_state.m_bAccessClosed = FALSE;
  m_state.m_pAccessTarget = account;
  m_wnd.Accounts().BeginMailAccessThreadAll(waitForDialUp, account);
}

void CAccessConnector::OpenArrivalSound() {
  if (!m_wnd.Settings().action.m_bSound) return;
  if (m_wnd.IsSoundPlaying()) m_wnd.SoundStop(TRUE);
  m_wnd.SoundOpen(TRUE);
}

void CAccessConnector::RasAutoConnect(CMailAccount* account) {
  // A reference to the setting itself, so that Empty() below clears the stored name and not a
  // copy.
  CString& entryName = m_wnd.Settings().autoConnect.m_strRasEntryName;
  if (entryName.IsEmpty()) {
    // The tick stays off until the answer (timer 1 was killed to get here).
    m_wnd.BeginQuestion();
    m_boxes.AskOkCancel(kTextNoRasEntryName, kBoxTitle, m_wnd.AnswerAs(kCmdAnswerNoDialupEntry));
    return;
  }
  if (!m_wnd.RasEntries().Contains(entryName)) {
    m_boxes.ShowInformation(kTextRasEntryNotFound, kBoxTitle);
    entryName.Empty();
    m_wnd.Planner().StartTimerAccess(TRUE);
    return;
  }
  // The gate comes before the flags: a deferred request leaves m_state as it was, without a
  // dial-up that never began.
  if (!BeginCycleOrDefer(TRUE, account)) return;
  SysAndUserLog("CMainWnd::RasAutoConnect(%s)", Name(account));
  m_state.m_bAutoConnectAccess = TRUE;
  m_state.m_bRasConnecting = TRUE;
  m_state.m_bRasWaiting = FALSE;
  m_state.m_bAccessPending = TRUE;
  m_wnd.StartAnimateIcon();
  m_wnd.UpdateTrayTip(FALSE);
  m_state.m_pRasDialer = m_wnd.MakeDialer(entryName);
  m_state.m_pRasDialer->Dial();
  // The threads are prepared while the dialler works and wait for the link. OnRasConnected(TRUE)
  // releases them and OnRasError ends them.
  BeginThreads(TRUE, account);
}

void CAccessConnector::OnNoDialupEntryAnswer(bool setNow) {
  m_wnd.EndQuestion();
  // An exit that began meanwhile closed the box: nothing is planned again.
  if (m_state.m_bAppExiting) return;
  // Yes opens the settings by a posted command and plans nothing here. No restarts the tick that
  // was stopped for the question.
  if (setNow) {
    m_wnd.PostMessage(WM_COMMAND, kCommandConfig, kConfigHintNoDialupEntry);
  } else {
    m_wnd.Planner().StartTimerAccess(TRUE);
  }
}

void CAccessConnector::OnRasConnected(BOOL autoConnect, CMailAccount* account) {
  // An automatic dial-up took the gate before it dialled.
  if (!autoConnect && !BeginCycleOrDefer(autoConnect, account)) return;
  SysAndUserLog("CMainWnd::OnRasConnected(AutoConnect=%s)", TrueFalse(autoConnect));
  m_wnd.Cycle().BeginAccess(autoConnect);
  // After an automatic dial-up the threads already exist and are only released; BeginThreads here
  // would start a second set.
  if (autoConnect) {
    m_wnd.Accounts().StartMailAccessAll();
  } else {
    BeginThreads(FALSE, account);
  }
  OpenArrivalSound();
}

void CAccessConnector::OnRasError() {
  m_wnd.Accounts().EndMailAccessAll();
  // The prepared threads' own reports come after the closing and find it
  // done.
  m_state.m_bAccessClosed = TRUE;
  m_wnd.Cycle().ExitAllAccess();
}

void CAccessConnector::OnTimeRasWait() {
  // The delay set by OnTimeRasConnectionSence is over; the timer is meant to fire once.
  m_wnd.KillTimer(kTimerRasWait);
  SysAndUserLog("CMainWnd::OnTimer() - nIDEvent == 2 : IsEnableToAccess=%d, m_bRasWaiting=%d, IsAppSleeping=%d",
                m_wnd.IsEnableToAccess(), m_state.m_bRasWaiting, m_wnd.IsAppSleeping());
  if (!m_wnd.IsEnableToAccess() || m_state.m_bRasWaiting || m_wnd.IsAppSleeping()) return;
  // The link may have dropped during the delay, so its state is read again through the handle that
  // FindActiveConnection kept.
  if (m_wnd.RasEntries().GetConnectState() == RASCS_Connected) {
    OnRasConnected(FALSE, nullptr);
    return;
  }
  SysAndUserLog("RAS CONNECTION LOST");
  m_wnd.StopAnimateIcon();
  m_wnd.Planner().StartTimerAccess(TRUE);
  m_wnd.UpdateTrayTip(TRUE);
}

void CAccessConnector::AskRedial(const CString& errorText) {
  const CString line(FormatW(kTextRedialCountdown, m_state.m_nRedialCount, kMaxRedialCount));
  m_boxes.AskRedial(kTextRasErrorTitle, errorText, line, kRedialCountdownSeconds, m_wnd.AnswerAs(kCmdAnswerRedial));
}

void CAccessConnector::ShowRasFinalBox(const CString& errorText) {
  m_boxes.ShowNoticeBox(kTextRasErrorTitle, errorText, kTextAccessCancelled);
}

BOOL CAccessConnector::OnTimeRasConnectionSence() {
  CRasEntryArray& entries = m_wnd.RasEntries();
  // FALSE means that there is no link at all, so the caller may go on to dial. A link that is not
  // usable still gives TRUE.
  if (!entries.FindActiveConnection()) return FALSE;
  const RASCONNSTATE state = entries.GetConnectState();
  const BOOL selected = entries.IsEntrySelected(entries.m_strConnectingEntryName);
  SysAndUserLog("CMainWnd::OnTimeRasConnectionSence() - RasConnState = %d, bEnabledRasEntry = %d, "
                "m_strConnectingEntryName=%s",
                state, selected, CStringA(entries.m_strConnectingEntryName));
  // A link exists: nothing is dialled beside it, and only a selected
  // entry's link is used.
  if (state != RASCS_Connected || !selected) return TRUE;
  m_wnd.KillTimer(kTimerAccessTick);
  SysAndUserLog("RAS CONNECTION SENSED... (%s)", CStringA(entries.m_strConnectingEntryName));
  m_state.m_bAccessPending = TRUE;
  // The access starts only after the delay, in OnTimeRasWait. Until then m_bAccessPending marks it
  // as on its way.
  m_wnd.SetTimer(kTimerRasWait, m_wnd.Planner().SenseDelayMs());
  return TRUE;
}

void CAccessConnector::OnTimeRasAutoConnect() {
  m_wnd.KillTimer(kTimerAccessTick);
  if (!m_wnd.IsDialupRoute()) return;
  // A planned dial-up has its full number of redials, whatever an earlier one used up.
  m_state.m_nRedialCount = 0;
  RasAutoConnect(nullptr);
}

// --- the LAN route -----------------------------------------------------------------------------

BOOL CAccessConnector::OnTimeLanConnectionSence() {
  // The tick is stopped only once a connection is sensed; on FALSE it keeps running for the next
  // try.
  if (!m_wnd.NetSense().SenseConnection()) return FALSE;
  m_wnd.KillTimer(kTimerAccessTick);
  m_state.m_bAccessPending = TRUE;
  m_wnd.SetTimer(kTimerLanSensed, m_wnd.Planner().SenseDelayMs());
  return TRUE;
}

void CAccessConnector::OnTimeLanAutoConnect() {
  m_wnd.KillTimer(kTimerAccessTick);
  LanAutoConnect(nullptr);
}

void CAccessConnector::LanAutoConnect(CMailAccount* account) {
  // Without sensing or a network no cycle is begun, and the next tick is planned instead.
  // AccessNowManual passes TRUE to InitSnmp, this automatic path FALSE.
  if (!m_wnd.NetSense().InitSnmp(FALSE) || !m_wnd.IsNetworkReady()) {
    m_wnd.Planner().StartTimerAccess(FALSE);
    return;
  }
  if (!BeginCycleOrDefer(TRUE, account)) return;
  SysAndUserLog("CMainWnd::LanAutoConnect(%s)", Name(account));
  m_state.m_bAccessPending = TRUE;
  m_state.m_bAutoConnectAccess = TRUE;
  // The cycle is opened before the threads, so that it is in place when they begin to report.
  m_wnd.Cycle().BeginAccess(TRUE);
  BeginThreads(FALSE, account);
  OpenArrivalSound();
}

void CAccessConnector::OnLanConnected(BOOL autoConnect, CMailAccount* account) {
  if (!m_wnd.IsNetworkReady()) {
    m_wnd.Planner().StartTimerAccess(FALSE);
    return;
  }
  // Unlike in OnRasConnected, the gate is taken for either value of autoConnect, since no earlier
  // step on this route has done so.
  if (!BeginCycleOrDefer(autoConnect, account)) return;
  SysAndUserLog("CMainWnd::OnLanConnected(AutoConnect=%s)", TrueFalse(autoConnect));
  m_wnd.Cycle().BeginAccess(autoConnect);
  BeginThreads(FALSE, account);
  OpenArrivalSound();
}
