#include "app/access_cycle.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "access/schedule.h"
#include "app/access_connector.h"
#include "app/access_planner.h"
#include "app/data_files.h"
#include "app/main_wnd.h"
#include "app/new_mail_actions.h"
#include "app/app_exit.h"
#include "app/command_ids.h"
#include "app/shell/arrival_list_port.h"
#include "app/shell/balloon_port.h"
#include "app/shell/boxes_port.h"
#include "core/app_services.h"
#include "core/log_file.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info_list.h"
#include "platform/cold_store.h"

namespace {

const wchar_t* const kWebMailHint =
    L"\r\nGmailで2段階認証を使う場合，Gmailアカウント設定にて\r\nアプリパスワードを作成してパスワード設定します。";

CTime CycleMinute(CTime t) { return CScheduleArray::TruncateToMinute(t); }

template <typename... A>
void ExLogTagged(int line, const char* fmt, const A&... args) {
  if (App().IsSysLogOn()) LogPrintfTagged(ExLog(), line, fmt, args...);
}

UINT ActionCommandThread(LPVOID param) {
  static_cast<CMailAccountArray*>(param)->ProcessActionCommandAll();
  return 0;
}

}  // namespace

int SelectErrorBoxBit(int code, int lastCode) {
  for (int bit : kErrorBoxBits) {
    if ((code & bit) && (lastCode & bit)) return bit;
  }
  return 0;
}

CString ErrorBoxText(int bit, bool webMailHint) {
  switch (bit) {
    case 0x100:
      return L"ネットワークアクセスが拒否されました。\r\nファイアウォールでQuillonの通信が許可されていない可能性があります。"
             L"\r\n";
    case 0x80:
      return L"メールサーバーに接続できませんでした。\r\nPOP3サーバーの設定に誤りがある可能性があります。\r\n";
    case 0x200:
      return L"メールサーバーへの接続にタイムアウトしました。\r\nネットワーク接続の支障、サーバーの障害、あるいはメールサーバの設"
             L"定でポート設定などに誤りがある可能性があります。\r\n";
    case 0x8000: {
      CString text(
          L"メールサーバーへのログインに失敗しました。\r\nアカウント名とパスワードの設定に誤りがあるかもしれません。\r\n");
      if (webMailHint) text += kWebMailHint;
      return text;
    }
    case 0x2000:
      return L"IMAP4認証（AUTHコマンド）に失敗しました。\r\nメールサーバーの認証機能が無効か、アカウント名とパスワードの設定に問"
             L"題があるかもしれません。\r\n";
    case 0x4000:
      return L"セキュリティ認証に失敗しました。\r\nメールサーバーがAPOPに対応してないか、アカウント名とパスワードの設定に問題があ"
             L"るかもしれません。\r\n";
    default:
      return CString();
  }
}

CAccessCycle::~CAccessCycle() { WaitForWorkers(); }

void CAccessCycle::WaitForWorkers() {
  if (m_probeThread.joinable()) m_probeThread.join();
  if (m_hActionThread) m_hActionThread.Wait(INFINITE);
}

// --- start and reports ----------------------------------------------------------------------

void CAccessCycle::BeginAccess(BOOL autoConnect) {
  CMainWnd& w = m_wnd;
  CLastAccessSettings& last = w.Settings().lastAccess;
  m_state.m_bAutoConnectAccess = autoConnect ? TRUE : FALSE;
  m_state.m_bMailAccessing = TRUE;
  m_state.m_bRasWaiting = FALSE;
  last.m_nLastExistNewMail = 0;
  m_state.m_nProgressCount = 0;
  last.m_nLastDeletedSpamMail = 0;
  w.StartAnimateIcon();
  w.UpdateTrayTip(FALSE);
  const CTime now = w.Now();
  if (IsOtherDate(CTime(last.m_nLastAccess), now)) {
    w.ResetDailyCounters(FALSE);
  }
  w.Accounts().ClearAccessCounts();
  // The mail model's threads read the last access under the settings lock.
  w.EditSettings([&](CAppSettings& s) { s.lastAccess.m_nLastAccess = static_cast<int>(CycleMinute(now).GetTime()); });
  w.SetTimer(kTimerAccessTimeouts, kTimerAccessTimeoutsMs);
}

void CAccessCycle::OnAccessReport(LPARAM code) {
  CMainWnd& w = m_wnd;
  switch (code) {
    case kReportRasConnected:
      // Only the dial-up this program is making now may start a cycle.
      if (m_state.m_bRasConnecting && m_state.m_pRasDialer && !m_state.m_bMailAccessing) {
        w.Connector().OnRasConnected(TRUE, m_state.m_pAccessTarget);
      }
      break;
    case kReportRasFailed:
      if (m_state.m_bMailAccessing) {
        // The link dropped under a running cycle: its threads end and
        // their reports close it.
        w.Accounts().EndMailAccessAll();
      } else if (m_state.m_bRasConnecting && !m_state.m_bAccessClosed) {
        w.Connector().OnRasError();
      }
      break;
    case kMailAccessEndOk:
    case kMailAccessEndProblem:
      OnMailAccessThreadEnd();
      break;
    case kMailAccessProgress:
      OnMailAccessProgress();
      break;
    default:
      break;
  }
}

void CAccessCycle::OnMailAccessThreadEnd() {
  CMainWnd& w = m_wnd;
  if (m_state.m_bAccessClosed || !(m_state.m_bMailAccessing || m_state.m_bAppExiting)) return;
  if (!w.Accounts().EndCycleIfAllTerminated()) return;
  m_state.m_bAccessClosed = TRUE;
  ExitAllAccess();
}

void CAccessCycle::OnMailAccessProgress() {
  CMainWnd& w = m_wnd;
  CLastAccessSettings& last = w.Settings().lastAccess;
  int found = 0, read = 0, deleted = 0;
  w.Accounts().SumThreadCounters(found, read, deleted);
  last.m_nLastExistNewMail = found;
  m_state.m_nProgressCount = read;
  last.m_nLastDeletedSpamMail = deleted;
  w.UpdateTrayTip(FALSE);
}

// --- the closing --------------------------------------------------------------------------------

void CAccessCycle::HangUpDialer(CString& connectedTime) {
  m_state.m_pRasDialer->HangUp();
  connectedTime = m_state.m_pRasDialer->GetConnectedTimeText();
  m_state.m_pRasDialer.reset();
  m_state.m_bRasConnecting = FALSE;
}

void CAccessCycle::HangUpOwnLink() {
  if (!m_state.m_pRasDialer) return;
  SysAndUserLog("CMainWnd::AppExit() - hanging up the dial-up link of this program");
  m_state.m_pRasDialer->HangUp();
  m_state.m_pRasDialer.reset();
  m_state.m_bRasConnecting = FALSE;
}

void CAccessCycle::StartActionCommandThread() {
  if (m_hActionThread && m_hActionThread.Wait(0) != WAIT_OBJECT_0) return;  // still at the last cycle's commands
  CWinThread* thread =
      AfxBeginThread(ActionCommandThread, &m_wnd.Accounts(), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread) return;
  m_hActionThread = thread->m_hThread;
  thread->ResumeThread();
}

void CAccessCycle::ExitAllAccess() {
  CMainWnd& w = m_wnd;
  IArrivalListPort& list = m_arrival;
  CAppSettings& s = w.Settings();
  CMailAccountArray& accounts = w.Accounts();
  CLastAccessSettings& last = s.lastAccess;

  // 1.
  ExLogTagged(__LINE__, "> CMainWnd::ExitAllAccess1()...");
  SysAndUserLog("> CMainWnd::ExitAllAccess()...");
  w.KillTimer(kTimerAccessTimeouts);
  const CString elapsed = accounts.GetAccessElapsedText();
  m_state.m_bRasWaiting = FALSE;

  // 2. The dial-up link.
  CString rasError, connectedTime;
  bool linkKept = false;
  if (m_state.m_pRasDialer && !m_state.m_bAppExiting) {
    if (m_state.m_pRasDialer->GetLastError() != 0) {
      rasError = m_state.m_pRasDialer->GetRasErrorText(m_state.m_pRasDialer->GetLastError());
      HangUpDialer(connectedTime);
    } else if (s.option.m_bAutoDisconnectWait) {
      linkKept = true;
    } else {
      HangUpDialer(connectedTime);
    }
  }

  // 3.
  SysAndUserLog("---------------------------------------");
  SysAndUserLog("ALL MAIL ACCESS TERMINATED");
  if (!elapsed.IsEmpty()) SysAndUserLog("MAIL TOTAL ACCESS TIME = %s", CStringA(elapsed));
  if (!connectedTime.IsEmpty()) SysAndUserLog("RAS AUTO CONNECT TIME = %s", CStringA(connectedTime));
  SysAndUserLog("---------------------------------------");

  // 4.
  int arrived = 0, spam = 0;
  accounts.GetAccessCounts(arrived, spam);
  last.m_nArrivalMailToday += arrived;
  last.m_nDeletedSpamMailToday += spam;

  // 5.-6.
  DWORD saveFlags = 1;
  BOOL listChanged = FALSE;
  const bool threadsRan = m_state.m_bMailAccessing != FALSE;
  const BOOL listOpen = list.IsArrivalMailDlgOpen();
  if (threadsRan) {
    m_state.m_bMailAccessing = FALSE;
    m_state.m_bUpdating = TRUE;
    w.UpdateTrayTip(FALSE);
    accounts.CleanUpDeletedMailByTimeOver(FALSE);
    accounts.CleanUpDeletedMailByCountLimit(FALSE);
    if (listOpen) list.RefreshAddDelMove();
    accounts.MailItemMapClear();
    {
      // Free at once: the save thread takes it only after the gate below
      // has opened, and no other GUI-thread holder spans loop turns.
      CSingleLock lock(&w.AccessLock(), TRUE);
      listChanged = accounts.UpdateMailInfoList();
      saveFlags = w.CleanUpSpamListByTime() | static_cast<DWORD>(listChanged) | 1;
      if (!listOpen) accounts.CleanGarbageMailInfoList();
    }
    m_state.m_bUpdating = FALSE;
  }
  w.SaveGate().EndCycle();
  // What the cycle read of the stored mails (a judgement, a look-up) goes
  // back to the file.
  ReleaseColdStore();

  // 7. Exit during the cycle: only the lists and the save, then the exit
  // goes on.
  if (m_state.m_bAppExiting) {
    HangUpOwnLink();
    w.ReserveNeedSave(saveFlags);
    w.SendMessage(WM_COMMAND, kCmdArmSave, 0);
    w.PostMessage(WM_COMMAND, kCommandAppExit, 0);
    SysAndUserLog(" CMainWnd::ExitAllAccess() : Enable sleep");
    ExLogTagged(__LINE__, "> CMainWnd::ExitAllAccess1()... return (AppExit)");
    return;
  }

  int newMail = 0;
  if (threadsRan) {
    // 8.
    const int code = accounts.GetCombinedProblemCode();
    w.SetProblem(code != 0);
    accounts.CountNewMail(TRUE);
    if (listOpen && listChanged) list.UpdateAccountItems(TRUE);
    if (CMailAccount* target = m_state.m_pAccessTarget; target && accounts.Contains(target)) {
      const CMailInfoList* list = target->GetMailInfoList(kMailListReceived);
      newMail = list ? list->GetNewLastAccessCount() : 0;
    } else {
      newMail = accounts.GetNewLastAccess(kMailListReceived);
    }
    const int unseen = accounts.GetNewMark(kMailListReceived);
    const bool itemsChanged = newMail > 0 || unseen != m_state.m_nNewMarkMail;
    accounts.PublishNewMailCount();
    m_state.m_nTotalMail = accounts.GetTotal(kMailListReceived);
    m_state.m_nNewMarkMail = unseen;

    // The balloon items are collected anew, and with new mail the
    // new-arrival thread and the sound start.
    CNewMailActions& actions = w.NewMailActions();
    if (newMail > 0) w.SetNewMailFlag(TRUE);
    actions.OnCycleClosed(newMail > 0 ? TRUE : FALSE);
    if (newMail == 0) {
      w.SetNewMailFlag(unseen > 0);
      if (unseen > 0 && actions.IsNotifyWndOpen()) w.PostMessage(WM_COMMAND, kCmdNotifyWnd, kNotifyWndArrival);
      if (unseen == 0 && listOpen && !list.HasUserInput()) {
        if (actions.IsNotifyWndOpen()) actions.NotifyWnd(kNotifyWndClose);
        if (actions.IsListByArrival() && !list.FindChildDialog()) list.CloseArrivalMailDlg();
      }
      if (m_balloon.NotifyBalloonIsVisible()) {
        if (unseen > 0) {
          if (itemsChanged) actions.RebuildBalloon();
        } else {
          actions.TrayBalloonTooltip(kBalloonUserClose);
        }
      }
    }
    if (accounts.HasPendingActionCommand()) StartActionCommandThread();
    w.StopAnimateIcon();
    w.Planner().StartTimerAccess(TRUE);
    w.UpdateTrayTip(FALSE);
    if (code != 0) SysAndUserLog("CMainWnd::ExitAllAccess() - Problem code = %X", code);

    // 10.-11. The probe tells a network failure from a server failure; it
    // runs on a worker, and the box rule waits for its answer.
    const int common = code ? accounts.GetCommonResultFlags(0xff0) : 0;
    if ((common & (0x200 | 0x80)) && !m_state.m_strProbeHost.IsEmpty() && s.option.m_bDispMailAccessError) {
      if (m_probeThread.joinable()) m_probeThread.join();
      m_nProbeCode = code;
      const HWND hwnd = w.GetSafeHwnd();
      const CString host = m_state.m_strProbeHost;
      m_probeThread = std::thread([hwnd, host] {
        const int error = TestInternetConnect(host, kProbeTimeoutMs);
        ::PostMessage(hwnd, kMsgProbeDone, 0, static_cast<LPARAM>(error));
      });
    } else {
      m_state.m_nProbeError = 0;
      ApplyErrorBoxRule(code, 0);
    }
  } else {
    // 9. The cycle ended while dialling. The redial question's answer
    // decides what follows (OnRedialAnswer); the closing goes on meanwhile.
    bool redialAsked = false;
    if (m_state.m_bAutoConnectAccess && !rasError.IsEmpty()) {
      const int minute = static_cast<int>(CycleMinute(w.Now()).GetTime());
      w.EditSettings([minute](CAppSettings& s) { s.lastAccess.m_nLastAccess = minute; });
      ++m_state.m_nRedialCount;
      if (m_state.m_nRedialCount <= kMaxRedialCount) {
        m_awaiting = Awaiting::Redial;
        w.BeginQuestion();
        redialAsked = true;
        w.Connector().AskRedial(rasError);
      } else {
        w.Connector().ShowRasFinalBox(rasError);
      }
    }
    if (!redialAsked) ResumePlanning();
  }

  // 10.
  if (listOpen) list.UpdateToolbarCounters(FALSE);
  // 11.-12. The link left up: kept by the user's choice, or hung up.
  if (linkKept) {
    m_state.m_bRasConnecting = FALSE;
    if (newMail > 0 && m_awaiting == Awaiting::None) {
      const int seconds =
          s.option.m_nAutoDisconnectWaitTime > 0 ? s.option.m_nAutoDisconnectWaitTime : kAutoDisconnectDefaultSeconds;
      // The closing ends at the answer (OnAutoDisconnectAnswer).
      m_awaiting = Awaiting::AutoDisconnect;
      m_nClosingSaveFlags = saveFlags;
      m_nClosingNewMail = newMail;
      w.BeginQuestion();
      m_boxes.AskAutoDisconnect(seconds, s.option.m_bAutoDisconnectWaitShowIcon != FALSE,
                                w.AnswerAs(kCmdAnswerAutoDisconnect));
      ExLogTagged(__LINE__, "< CMainWnd::ExitAllAccess1()... return (auto-disconnect asked)");
      return;
    }
    if (m_state.m_pRasDialer) m_state.m_pRasDialer->HangUp();
    m_state.m_pRasDialer.reset();
    w.UpdateTrayTip(FALSE);
  }
  FinishClosing(saveFlags, newMail);
}

void CAccessCycle::ResumePlanning() {
  m_wnd.StopAnimateIcon();
  m_wnd.Planner().StartTimerAccess(TRUE);
  m_wnd.UpdateTrayTip(FALSE);
}

void CAccessCycle::FinishClosing(DWORD saveFlags, int newMail) {
  CMainWnd& w = m_wnd;
  // 13.-15.
  m_state.m_bAccessPending = FALSE;
  w.ReserveSave(saveFlags);
  if (newMail == 0) w.PostMessage(WM_COMMAND, kCmdActionsEnded, 0);
  SysAndUserLog(" CMainWnd::ExitAllAccess() : Enable sleep");
  w.SetTimer(kTimerArrivalTrees, kTimerArrivalTreesMs);
  ExLogTagged(__LINE__, "< CMainWnd::ExitAllAccess1()... return");
  SysAndUserLog("< CMainWnd::ExitAllAccess()...return");
}

void CAccessCycle::OnRedialAnswer(bool redial) {
  if (m_awaiting != Awaiting::Redial) return;
  m_awaiting = Awaiting::None;
  m_wnd.EndQuestion();
  // An exit waits for this answer; it is not met by a new dial-up.
  if (redial && !m_wnd.Exit().IsUnderWay() && !m_state.m_bAppExiting) {
    m_wnd.PostMessage(WM_COMMAND, kCmdRetryAccessNow, 0);
    return;
  }
  ResumePlanning();
}

void CAccessCycle::OnAutoDisconnectAnswer(bool keep) {
  if (m_awaiting != Awaiting::AutoDisconnect) return;
  m_awaiting = Awaiting::None;
  m_wnd.EndQuestion();
  CMainWnd& w = m_wnd;
  // The link is hung up unless the user keeps it; the dialer goes either
  // way. It may be gone already, when something else hung it up meanwhile.
  if (!keep && m_state.m_pRasDialer) m_state.m_pRasDialer->HangUp();
  m_state.m_pRasDialer.reset();
  w.UpdateTrayTip(FALSE);
  FinishClosing(m_nClosingSaveFlags, m_nClosingNewMail);
}

void CAccessCycle::OnProbeDone(int error) {
  if (m_probeThread.joinable()) m_probeThread.join();
  m_state.m_nProbeError = error;
  if (error != 0) SysAndUserLog("◆◆◆ SOCKET ERROR : %s (%d) : %s", strerror(error), error, "CMainWnd::TestInternetConnect()");
  ApplyErrorBoxRule(m_nProbeCode, error);
}

void CAccessCycle::ApplyErrorBoxRule(int code, int probeError) {
  CMainWnd& w = m_wnd;
  // A failed probe means the network is down: no box, and the code stays
  // for the next closing to compare with.
  if (!w.Settings().option.m_bDispMailAccessError || probeError != 0) return;
  if (code != 0) {
    if (const int bit = SelectErrorBoxBit(code, m_state.m_nLastProblemCode)) {
      const bool hint = bit == 0x8000 && !m_state.m_strWebMailDomain.IsEmpty() &&
                        (w.Accounts().GetResultFlagsByServer(m_state.m_strWebMailDomain) & 0x8000);
      App().PostErrorMessage(ErrorBoxText(bit, hint), TRUE, TRUE);
    }
  }
  m_state.m_nLastProblemCode = code;
}

int CAccessCycle::TestInternetConnect(const CString& host, DWORD timeoutMs) {
  SysAndUserLog("> CMainWnd::TestInternetConnect()...");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const CStringA name(host);
  if (getaddrinfo(name.GetString(), std::to_string(kProbePort).c_str(), &hints, &found) != 0 || !found) {
    SysAndUserLog("CMainWnd::TestInternetConnect(): Failed gethostbyname(%s)", name);
    SysAndUserLog("< CMainWnd::TestInternetConnect()...return");
    return EHOSTUNREACH;
  }
  int error = ETIMEDOUT;
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      error = 0;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(timeoutMs));
      if (ready == 1) {
        int soError = 0;
        socklen_t len = sizeof soError;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        error = soError;
      } else {
        error = ETIMEDOUT;
      }
    } else {
      error = errno;
    }
    close(fd);
    if (error == 0) break;
  }
  freeaddrinfo(found);
  SysAndUserLog("< CMainWnd::TestInternetConnect()...return");
  return error;
}
