#include "app/save_scheduler.h"

#include "app/app_log.h"

void CSaveScheduler::ReserveNeedSave(DWORD bits) {
  AppLogLine("CMainWnd::ReserveNeedSave(0x%X)...", bits);
  m_nNeedSave.fetch_or(bits);
  m_host.PostSaveReserved();
}

void CSaveScheduler::OnSaveReserved() {
  m_host.KillSaveTimer();
  m_host.SetSaveTimer(kTimerNeedSaveMs);
}

void CSaveScheduler::OnTimer() {
  m_host.KillSaveTimer();
  NeedSave();
}

void CSaveScheduler::NeedSave() {
  // Taken whole before anything is written: what a worker reserves from
  // now on belongs to the next save.
  const DWORD bits = m_nNeedSave.exchange(0);
  AppLogLine("> CMainWnd::NeedSave(0x%X)...", bits);
  if (m_host.IsNewArrivalRunning()) {
    // The new-mail actions are under way; they may change what is to be
    // written, so the same bits wait another second.
    if (bits) ReserveNeedSave(bits);
    m_host.ClearSpamUpdatePending();
    return;
  }
  Write(bits);
  m_host.ClearSpamUpdatePending();
}

DWORD CSaveScheduler::SaveNow() {
  m_host.KillSaveTimer();
  const DWORD bits = m_nNeedSave.exchange(0);
  AppLogLine("> CMainWnd::NeedSave(0x%X)...", bits);
  Write(bits);
  m_host.ClearSpamUpdatePending();
  return bits;
}

void CSaveScheduler::Write(DWORD bits) {
  // The last-access file keeps the spam list's save stamp, so it follows a
  // written spam list even when it was not reserved.
  if ((bits & kNeedSaveSpamList) && m_host.SaveSpamMailFile()) bits |= kNeedSaveLastAccess;
  if (bits & kNeedSaveSpamGarbage) m_host.SaveGarbageSpamMailFile();
  if (bits & kNeedSaveDataFiles) {
    m_host.RenumberSpamList();
    m_host.SaveDataFile(bits & kNeedSaveDataFiles);
  } else if (bits & kNeedSaveLastAccess) {
    m_host.SaveLastAccessFile();
  }
  if (bits & kNeedSaveIni) m_host.SaveIniFile();
}
