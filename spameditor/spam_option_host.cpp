/*
 * Carries the spam options to and from the main window's settings; without a main window a read
 * gives default values, and a store or a re-match does nothing.
 */
#include "spameditor/spam_option_host.h"

#include <mutex>

#include "app/main_wnd.h"
#include "app/save_scheduler.h"
#include "app/spam_rematch.h"

CSpamOptionValues CMainWndSpamOptionHost::GetSpamOptions() {
  CMainWnd* wnd = m_fnMainWnd ? m_fnMainWnd() : nullptr;
  if (!wnd) return {};
  std::lock_guard<std::recursive_mutex> lock(wnd->SettingsLock());
  // The lock is held until the values have been copied out.
  return ReadSpamOptions(wnd->Settings());
}

void CMainWndSpamOptionHost::StoreSpamOptions(const CSpamOptionValues& values) {
  CMainWnd* wnd = m_fnMainWnd ? m_fnMainWnd() : nullptr;
  if (!wnd) return;
  wnd->EditSettings([&values](CAppSettings& s) { WriteSpamOptions(values, s); });
  wnd->ReserveNeedSave(kNeedSaveIni);
}

void CMainWndSpamOptionHost::StartSpamUpdateThread() {
  if (CMainWnd* wnd = m_fnMainWnd ? m_fnMainWnd() : nullptr) wnd->SpamRematch().StartSpamUpdateThread();
}
