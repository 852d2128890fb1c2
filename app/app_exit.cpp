#include "app/app_exit.h"

#include "app/app_log.h"
#include "platform/format.h"

const wchar_t* const kExitAccessNotice =
    L"ただいまメールアクセス中です\r\nサーバーとのセッションを安全に終えるため %d 秒ほどお待ちください．．．";
const wchar_t* const kExitSaveNotice = L"データファイルを保存中です．しばらくお待ちください．．．";

namespace {

struct WorkerName {
  ExitWorker worker;
  const char* wait;
};
constexpr WorkerName kWorkerOrder[] = {
    {ExitWorker::NewArrival, "::WaitForSingleObject(m_hNewArrivalThread, 10000)"},
    {ExitWorker::SpamUpdate, "::WaitForSingleObject(m_hSpamUpdateThread, 10000)"},
    {ExitWorker::Sound, "::WaitForSingleObject(m_Sound.m_hSoundThread, 10000)"},
    {ExitWorker::AccessThreads, "CMailAccountArray::WaitForTerminateAll(10000)"},
    {ExitWorker::AnimateIcon, "::WaitForSingleObject(m_hAnimateIconThread, 10000)"},
};
constexpr int kWorkerCount = static_cast<int>(std::size(kWorkerOrder));

}  // namespace

void CAppExit::AppExit() {
  AppLogLine("> CMainWnd::AppExit()...");
  if (m_state != State::Idle && m_state != State::WaitingCycle && m_state != State::ClosingWindows) {
    // The waits have begun; they end on their own timer.
    AppLogLine("< CMainWnd::AppExit()...ending");
    return;
  }
  m_host.KillExitTimer(kTimerAppExit);
  if (m_host.IsMailAccessing() || m_host.IsUpdating()) {
    // The cycle's closing asks for the exit again when it sees it under
    // way; the timer covers a closing that never comes.
    m_state = State::WaitingCycle;
    m_host.SetExitTimer(kTimerAppExit, kExitRetryBusyMs);
    AppLogLine("< CMainWnd::AppExit()...retry");
    return;
  }
  m_host.KillPlanningTimers();
  m_host.DisableAccess();
  m_host.SetAppExiting();
  m_host.SoundStop();
  if (!CloseAllWindow()) {
    m_state = State::ClosingWindows;
    m_host.SetExitTimer(kTimerAppExit, kExitRetryWindowsMs);
    AppLogLine("< CMainWnd::AppExit()...!CloseAllWindow()");
    return;
  }
  EndApplication();
}

BOOL CAppExit::CloseAllWindow() {
  AppLogLine("> CMainWnd::CloseAllWindow()...");
  bool anyOpen = false;
  // A copy: a window may take itself out of the registry as it closes.
  const std::vector<CWindowRegistry::Entry> windows = m_windows.InExitOrder();
  // The boxes and dialogs over another window end first. While any modal
  // loop still runs (one just ended returns only once this handler has) no
  // owner closes: the handler under that loop still works on its window,
  // and would return into one that is gone. A later round closes them.
  bool ownersWait = false;
  bool loopsAsked = false;
  auto endModalLoops = [&] {
    if (loopsAsked) return;
    loopsAsked = true;
    ownersWait = m_windows.EndModalLoops();
    if (ownersWait) AppLogLine("CLOSING: a modal dialog...ended; the windows under it close once its loop has returned");
  };
  for (const CWindowRegistry::Entry& w : windows) {
    if (w.exitRank >= kExitRankFirstOwner) endModalLoops();
    if (!w.window->IsOpen()) continue;
    anyOpen = true;
    if (ownersWait) {
      AppLogLine("CLOSING: %s...waits for the modal dialog over it", w.name);
      continue;
    }
    AppLogLine("CLOSING: %s...", w.name);
    if (w.window->CloseForExit()) {
      AppLogLine("CLOSED: %s...done", w.name);
    } else {
      AppLogLine("CLOSING: %s...refused", w.name);
    }
  }
  endModalLoops();
  // A loop still running holds the exit too, whoever's it is.
  const BOOL done = !anyOpen && !ownersWait && !m_host.IsSpamUpdatePending() && !m_host.IsSaveRunning();
  AppLogLine("< CMainWnd::CloseAllWindow()...return");
  return done;
}

void CAppExit::EndApplication() {
  m_host.SetWaitCursor(true);
  AppLogLine("> CMainWnd::EndApplication()...");
  const bool accessing = m_host.IsMailAccessing();
  AppLogLine("m_bMailAccessing = %s", accessing ? "TRUE" : "FALSE");
  if (m_host.IsRasConnecting() || accessing) {
    m_host.EndMailAccessAll();
    if (!m_host.IsAllAccessTerminated()) {
      m_state = State::EndingAccess;
      m_accessStart = m_clock.NowMs();
      m_boxes.ShowExitNoticeBox(CString(FormatW(kExitAccessNotice, kExitAccessLimitSeconds)));
      AppLogLine("m_MailAccountArray.IsAllAccessTerminated() = FALSE");
      m_host.SetExitTimer(kTimerExitWait, kExitAccessPollMs);
      return;
    }
  }
  m_state = State::WaitingWorkers;
  m_nWorker = 0;
  BeginWorker();
}

void CAppExit::OnWaitTimer() {
  m_host.KillExitTimer(kTimerExitWait);
  Step();
}

void CAppExit::Step() {
  switch (m_state) {
    case State::EndingAccess: {
      const ULONGLONG spent = m_clock.NowMs() - m_accessStart;
      if (!m_host.IsAllAccessTerminated() && spent < kExitAccessLimitMs) {
        AppLogLine("m_MailAccountArray.IsAllAccessTerminated() = FALSE");
        m_host.SetExitTimer(kTimerExitWait, kExitAccessPollMs);
        return;
      }
      if (spent < kExitAccessLimitMs) {
        // The threads have ended; their sockets get a moment to close.
        m_state = State::AccessGrace;
        m_host.SetExitTimer(kTimerExitWait, kExitAccessPollMs);
        return;
      }
      m_boxes.MinimizeExitNoticeBox();
      m_state = State::WaitingWorkers;
      m_nWorker = 0;
      BeginWorker();
      return;
    }
    case State::AccessGrace:
      m_boxes.MinimizeExitNoticeBox();
      m_state = State::WaitingWorkers;
      m_nWorker = 0;
      BeginWorker();
      return;
    case State::WaitingWorkers: {
      const ExitWorker worker = kWorkerOrder[m_nWorker].worker;
      if (m_host.IsWorkerAlive(worker)) {
        if (Elapsed() < kExitThreadLimitMs) {
          m_host.SetExitTimer(kTimerExitWait, kExitThreadPollMs);
          return;
        }
        AppLogLine("%s - timed out", kWorkerOrder[m_nWorker].wait);
        m_host.ForgetWorker(worker);
      }
      ++m_nWorker;
      BeginWorker();
      return;
    }
    case State::WaitingSave:
      if (m_host.IsSaveRunning() && Elapsed() < kExitThreadLimitMs) {
        m_host.SetExitTimer(kTimerExitWait, kExitThreadPollMs);
        return;
      }
      if (m_host.IsSaveRunning()) AppLogLine("::WaitForSingleObject(m_hSaveDataFileThread, 10000) - timed out");
      m_boxes.MinimizeExitNoticeBox();
      Finish();
      return;
    default:
      return;
  }
}

void CAppExit::BeginWorker() {
  for (; m_nWorker < kWorkerCount; ++m_nWorker) {
    const ExitWorker worker = kWorkerOrder[m_nWorker].worker;
    if (worker == ExitWorker::Sound && m_host.IsWorkerAlive(worker)) m_host.CloseSoundPlayer();
    if (worker == ExitWorker::AnimateIcon) m_host.StopIconAnimation();
    if (!m_host.IsWorkerAlive(worker)) continue;
    AppLogLine("%s", kWorkerOrder[m_nWorker].wait);
    m_phaseStart = m_clock.NowMs();
    m_host.SetExitTimer(kTimerExitWait, kExitThreadPollMs);
    return;
  }
  BeginSave();
}

void CAppExit::BeginSave() {
  // The windows have closed and the threads that reserve have ended: what
  // they reserved is written now rather than lost with the save timer.
  m_host.SaveReserved();
  if (!m_host.IsSaveRunning()) {
    Finish();
    return;
  }
  m_state = State::WaitingSave;
  m_boxes.ShowExitNoticeBox(kExitSaveNotice);
  AppLogLine("::WaitForSingleObject(m_hSaveDataFileThread, 10000)");
  m_phaseStart = m_clock.NowMs();
  m_host.SetExitTimer(kTimerExitWait, kExitThreadPollMs);
}

void CAppExit::Finish() {
  AppLogLine("< CMainWnd::EndApplication()...return");
  m_host.SetWaitCursor(false);
  m_state = State::Closed;
  m_host.PostCloseMainWnd();
  AppLogLine("< CMainWnd::AppExit()...done");
}
