#include "app/tray_wnd.h"

void CTrayWnd::SetProblem(BOOL problem) {
  const BOOL p = problem ? TRUE : FALSE;
  if (p == m_bProblem) return;
  m_bProblem = p;
  UpdateTrayIcon();
}

void CTrayWnd::SetPause(BOOL pause) {
  const BOOL p = pause ? TRUE : FALSE;
  if (p == m_bSleeping) return;
  m_bSleeping = p;
  UpdateTrayIcon();
}

void CTrayWnd::OnTimer(UINT_PTR id) {
  // The icon calls go through the tray port, which retries them itself; a
  // retry timer left from elsewhere has nothing to do here.
  if (id == kTimerTrayRetry) KillTimer(id);
}
