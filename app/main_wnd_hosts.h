// CMainWndHosts: what the main window's collaborators ask of it (the
// new-mail actions, the save scheduler, the spam re-match and the exit),
// answered from the main window, its shell and the application object.
// One object for the four, owned by the main window, so that the
// collaborators never see more of the window than their host interface.
#pragma once

#include "app/app_exit.h"
#include "app/new_mail_actions.h"
#include "app/save_scheduler.h"
#include "app/spam_rematch.h"
#include "platform/clock.h"

class CMainWnd;
struct CAccessState;

class CMainWndHosts final : public INewMailActionsHost,
                            public ISaveSchedulerHost,
                            public ISpamRematchHost,
                            public IAppExitHost,
                            public IClock {
 public:
  CMainWndHosts(CMainWnd& wnd, CAccessState& state) : m_wnd(wnd), m_state(state) {}

  // --- IClock: the window's loop clock ---
  ULONGLONG NowMs() const override;
  long long NowSeconds() const override;

  // --- INewMailActionsHost ---
  CAppSettings& GetSettings() override;
  CMailAccountArray& GetMailAccountArray() override;
  BOOL PostCommand(WPARAM command, LPARAM lParam) override;
  void ReserveNeedSave(DWORD bits) override;
  void SetTimer(UINT_PTR id, UINT elapseMs) override;
  void KillTimer(UINT_PTR id) override;
  void GetReceivedMailCounts(int& newMark, int& total) override;
  CTime GetNextAutoTime() override;
  CTime GetNextSenseTime() override;
  BOOL IsAccessBusy() override;
  void SetNewMailFlag(BOOL on) override;
  void UpdateTrayIcon() override;

  // --- ISaveSchedulerHost ---
  void PostSaveReserved() override;
  void SetSaveTimer(UINT ms) override;
  void KillSaveTimer() override;
  bool IsNewArrivalRunning() const override;
  BOOL SaveSpamMailFile() override;
  BOOL SaveGarbageSpamMailFile() override;
  void RenumberSpamList() override;
  void SaveDataFile(DWORD flags) override;
  BOOL SaveLastAccessFile() override;
  BOOL SaveIniFile() override;
  void ClearSpamUpdatePending() override;

  // --- ISpamRematchHost ---
  bool RunSpamUpdatePass() override;
  void PostMainWndCommand(WPARAM id, LPARAM lParam) override;
  bool IsAccessBusy() const override;
  bool IsSpamWndOpen() const override;
  void ActivateSpamWnd() override;
  void OpenSpamWnd() override;
  void PostSpamWndCommand(WPARAM id) override;
  void UpdateSpamWndStatusCounts() override;

  // --- IAppExitHost ---
  bool IsMailAccessing() const override;
  bool IsUpdating() const override;
  bool IsRasConnecting() const override;
  bool IsSpamUpdatePending() const override;
  bool IsSaveRunning() const override;
  void KillPlanningTimers() override;
  void DisableAccess() override;
  void SetAppExiting() override;
  void SoundStop() override;
  void SetExitTimer(UINT_PTR id, UINT ms) override;
  void KillExitTimer(UINT_PTR id) override;
  void SetWaitCursor(bool on) override;
  void EndMailAccessAll() override;
  bool IsAllAccessTerminated() override;
  void CloseSoundPlayer() override;
  void StopIconAnimation() override;
  bool IsWorkerAlive(ExitWorker worker) const override;
  void ForgetWorker(ExitWorker worker) override;
  void SaveReserved() override;
  void PostCloseMainWnd() override;

 private:
  CMainWnd& m_wnd;
  CAccessState& m_state;
};
