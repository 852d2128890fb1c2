/*
 * Adapts the main window to the host interfaces through which new-mail actions, save scheduling,
 * spam rematching and program exit reach it. Calls are mostly forwarded to m_wnd or the helpers it
 * holds, while m_state supplies counts, times and status flags and takes the exit flags. Work that
 * should run later is posted to the window as WM_COMMAND, and the rest is called directly. File
 * saves that belong to the application go ahead only while m_wnd is its current main window.
 */
#include "app/main_wnd_hosts.h"

#include "app/access_cycle.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/shell/shell_ports.h"
#include "app/sound_player.h"
#include "core/main_wnd_messages.h"

// --- IClock -----------------------------------------------------------------------------------

ULONGLONG CMainWndHosts::NowMs() const { return m_wnd.NowMs(); }
// Integer division drops the remainder, so 1999 ms gives 1 second, not 2.
long long CMainWndHosts::NowSeconds() const { return static_cast<long long>(m_wnd.NowMs() / 1000); }

// --- INewMailActionsHost -------------------------------------------------------------------

CAppSettings& CMainWndHosts::GetSettings() { return m_wnd.Settings(); }
// Like GetSettings, this hands out a reference, so a caller's changes are made in place and not on
// a copy.
CMailAccountArray& CMainWndHosts::GetMailAccountArray() { return m_wnd.Accounts(); }

// A nonzero result means the command was queued, not that the window has handled it.
BOOL CMainWndHosts::PostCommand(WPARAM command, LPARAM lParam) {
  // Workers post here: the handle, not the object, crosses the thread.
  return ::PostMessage(m_wnd.GetSafeHwnd(), WM_COMMAND, command, lParam);
}

void CMainWndHosts::ReserveNeedSave(DWORD bits) { m_wnd.ReserveNeedSave(bits); }
void CMainWndHosts::SetTimer(UINT_PTR id, UINT elapseMs) { m_wnd.SetTimer(id, elapseMs); }
void CMainWndHosts::KillTimer(UINT_PTR id) { m_wnd.KillTimer(id); }

void CMainWndHosts::GetReceivedMailCounts(int& newMark, int& total) {
  newMark = m_state.m_nNewMarkMail;
  total = m_state.m_nTotalMail;
}

CTime CMainWndHosts::GetNextAutoTime() { return m_state.m_timeNextAuto; }
CTime CMainWndHosts::GetNextSenseTime() { return m_state.m_timeNextSense; }
BOOL CMainWndHosts::IsAccessBusy() { return m_wnd.IsAccessBusy(); }
void CMainWndHosts::SetNewMailFlag(BOOL on) { m_wnd.SetNewMailFlag(on); }
void CMainWndHosts::UpdateTrayIcon() { m_wnd.UpdateTrayIcon(); }

// --- ISaveSchedulerHost ------------------------------------------------------------------------

void CMainWndHosts::PostSaveReserved() { ::PostMessage(m_wnd.GetSafeHwnd(), WM_COMMAND, kCmdArmSave, 0); }

// The flag changes together with the timer here and in KillSaveTimer. Starting or stopping
// kTimerNeedSave elsewhere would leave m_bSaveArmed out of step unless it is updated too.
void CMainWndHosts::SetSaveTimer(UINT ms) {
  m_wnd.SetTimer(kTimerNeedSave, ms);
  m_wnd.m_bSaveArmed = TRUE;
}

void CMainWndHosts::KillSaveTimer() {
  m_wnd.KillTimer(kTimerNeedSave);
  m_wnd.m_bSaveArmed = FALSE;
}

bool CMainWndHosts::IsNewArrivalRunning() const { return m_wnd.m_pActions->IsNewArrivalRunning() != FALSE; }
BOOL CMainWndHosts::SaveSpamMailFile() { return m_wnd.SpamList().SaveFile(false); }
BOOL CMainWndHosts::SaveGarbageSpamMailFile() { return m_wnd.RemovedSpamList().SaveFile(true); }
void CMainWndHosts::RenumberSpamList() { m_wnd.SpamList().Renumber(); }

void CMainWndHosts::SaveDataFile(DWORD flags) {
  // Does nothing, and reports nothing, when there is no application object or its main window is
  // another one.
  if (CQuillonApp* app = GetQuillonApp(); app && app->GetMainWnd() == &m_wnd) app->SaveDataFile(flags);
}

BOOL CMainWndHosts::SaveLastAccessFile() {
  // The TRUE below says that the call was made; it carries no result from the write.
  m_wnd.SaveLastAccessFile();
  return TRUE;
}

BOOL CMainWndHosts::SaveIniFile() {
  // FALSE therefore covers two cases: the application's own save returned it, or this window is
  // not the application's main window.
  if (CQuillonApp* app = GetQuillonApp(); app && app->GetMainWnd() == &m_wnd) return app->SaveIniFile();
  return FALSE;
}

void CMainWndHosts::ClearSpamUpdatePending() { m_wnd.m_pRematch->ClearPendingUnlessRunning(); }

// --- ISpamRematchHost ----------------------------------------------------------------------------

bool CMainWndHosts::RunSpamUpdatePass() { return m_wnd.SpamList().RunSpamUpdate(); }

// Unlike PostCommand, this drops the result of PostMessage, so the caller does not learn whether
// the command was queued.
void CMainWndHosts::PostMainWndCommand(WPARAM id, LPARAM lParam) {
  ::PostMessage(m_wnd.GetSafeHwnd(), WM_COMMAND, id, lParam);
}

// Differs from the other IsAccessBusy by const and by returning bool. A call on a non-const
// CMainWndHosts picks the BOOL one.
bool CMainWndHosts::IsAccessBusy() const { return m_wnd.IsAccessBusy() != FALSE; }
bool CMainWndHosts::IsSpamWndOpen() const { return m_wnd.Ports().SpamEditor().IsSpamWndOpen() != FALSE; }
void CMainWndHosts::ActivateSpamWnd() { m_wnd.Ports().SpamEditor().ActivateSpamWnd(); }

void CMainWndHosts::OpenSpamWnd() {
  m_wnd.Ports().SpamEditor().OpenSpamWnd();
  // The open call's outcome is read back from the port, so the first-show command is posted only
  // to a window that is really there.
  if (m_wnd.Ports().SpamEditor().IsSpamWndOpen()) m_wnd.Ports().SpamEditor().PostSpamWndCommand(kCmdSpamWndFirstShow);
}

void CMainWndHosts::PostSpamWndCommand(WPARAM id) { m_wnd.Ports().SpamEditor().PostSpamWndCommand(id); }
void CMainWndHosts::UpdateSpamWndStatusCounts() { m_wnd.Ports().SpamEditor().UpdateSpamWndStatusCounts(); }

// --- IAppExitHost --------------------------------------------------------------------------------

bool CMainWndHosts::IsMailAccessing() const { return m_state.m_bMailAccessing != FALSE; }
// A closing that waits for the user's answer is still closing: exit waits
// for it rather than pulling the dial-up link from under it.
bool CMainWndHosts::IsUpdating() const { return m_state.m_bUpdating != FALSE || m_wnd.m_pCycle->IsAwaitingAnswer(); }
bool CMainWndHosts::IsRasConnecting() const { return m_state.m_bRasConnecting != FALSE; }
bool CMainWndHosts::IsSpamUpdatePending() const { return m_wnd.m_pRematch->IsSpamUpdatePending(); }

bool CMainWndHosts::IsSaveRunning() const {
  CQuillonApp* app = GetQuillonApp();
  // The tests run left to right, so a null application gives false before anything is
  // dereferenced.
  return app && app->GetMainWnd() == &m_wnd && app->IsSaveDataFileThreadRunning();
}

void CMainWndHosts::KillPlanningTimers() { m_wnd.KillPlanningTimers(); }
void CMainWndHosts::DisableAccess() { m_state.m_bEnableAccess = FALSE; }
void CMainWndHosts::SetAppExiting() { m_state.m_bAppExiting = TRUE; }

void CMainWndHosts::SoundStop() {
  // The watch would show the message window over a closing program.
  m_wnd.m_pActions->StopScreenSaverWatch();
  m_wnd.m_pActions->SoundStop(TRUE);
}

// Exit timers, the save timer and those set through SetTimer all live on the same window, so their
// ids must differ from one another.
void CMainWndHosts::SetExitTimer(UINT_PTR id, UINT ms) { m_wnd.SetTimer(id, ms); }
void CMainWndHosts::KillExitTimer(UINT_PTR id) { m_wnd.KillTimer(id); }
// The wait cursor is left alone: the argument is unnamed because it is ignored.
void CMainWndHosts::SetWaitCursor(bool) {}

void CMainWndHosts::EndMailAccessAll() {
  // The accounts are told to end before the link is dropped.
  m_wnd.Accounts().EndMailAccessAll();
  // A dial-up link the program opened does not outlive it.
  m_wnd.m_pCycle->HangUpOwnLink();
}

// This is the call that answers for the access threads, since IsWorkerAlive reports false for
// them.
bool CMainWndHosts::IsAllAccessTerminated() { return m_wnd.Accounts().IsAllAccessTerminated(FALSE) != FALSE; }

void CMainWndHosts::CloseSoundPlayer() {
  // The player may be absent, as IsWorkerAlive also allows. The actions, rematch, cycle and
  // scheduler pointers are used unchecked, so they must be set before these methods are called.
  if (m_wnd.m_pSoundPlayer) m_wnd.m_pSoundPlayer->Close(TRUE);
}

void CMainWndHosts::StopIconAnimation() { m_wnd.StopAnimateIcon(); }

bool CMainWndHosts::IsWorkerAlive(ExitWorker worker) const {
  switch (worker) {
    case ExitWorker::NewArrival:
      // Asks HasRunningWorkers, not the IsNewArrivalRunning that the save side uses; do not treat
      // the two as interchangeable.
      return m_wnd.m_pActions->HasRunningWorkers() != FALSE;
    case ExitWorker::SpamUpdate:
      return m_wnd.m_pRematch->IsThreadAlive();
    case ExitWorker::Sound:
      return m_wnd.m_pSoundPlayer && m_wnd.m_pSoundPlayer->IsOpen();
    case ExitWorker::AccessThreads:
    case ExitWorker::AnimateIcon:
      // The access threads have their own wait; the animation belongs to
      // the tray port, which stops it at once.
      return false;
  }
  // Reached only by a value outside the cases above. With no default label, compilers can warn
  // when a new ExitWorker has no case.
  return false;
}

void CMainWndHosts::ForgetWorker(ExitWorker worker) {
  // Other workers are ignored, as nothing is forgotten for them here.
  if (worker == ExitWorker::SpamUpdate) m_wnd.m_pRematch->ForgetThreads();
}

// Calls the scheduler directly, whereas PostSaveReserved queues a command for later.
void CMainWndHosts::SaveReserved() { m_wnd.m_pScheduler->SaveNow(); }
void CMainWndHosts::PostCloseMainWnd() {
  // A link kept up after the last cycle goes with the program too.
  m_wnd.m_pCycle->HangUpOwnLink();
  // Posted rather than sent, so this returns to its caller before the window handles the close.
  m_wnd.PostMessage(WM_CLOSE);
}
