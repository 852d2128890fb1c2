/*
 * Puts the on-screen message window up for the main window and takes it down again. A create call
 * closes the previous window, makes a new one and enters the port in the window registry; the
 * setters then pass values on to the window and do nothing when none is open. The window reports
 * back through the Host callbacks given at creation, and the weak pointer turns null by itself if
 * the window is deleted elsewhere.
 */
#include "notify/notify_message_port_wx.h"

#include "app/main_wnd.h"
#include "app/new_mail_actions.h"
#include "app/quillon_app.h"
#include "core/app_services.h"
#include "core/main_wnd_messages.h"

CNotifyMessagePortWx::CNotifyMessagePortWx(CWindowRegistry& windows) : m_windows(windows) {}

// The alive flag is cleared first, so that a destroyed callback set off by the delete returns
// before it touches the port.
CNotifyMessagePortWx::~CNotifyMessagePortWx() {
  *m_pAlive = false;
  m_pApp = nullptr;
  if (CNotifyMessageWnd* w = m_pWnd.get()) delete w;
  m_windows.Remove(*this);
}

CMainWnd* CNotifyMessagePortWx::MainWnd() const { return m_pApp ? m_pApp->GetMainWnd() : nullptr; }

BOOL CNotifyMessagePortWx::NotifyMessageWndCreate(UINT id, const CString& text, BOOL resetPosition, BOOL /*sample*/) {
  CMainWnd* wnd = MainWnd();
  if (!wnd) return FALSE;
  NotifyMessageWndClose();
  CNotifyMessageWnd::Host host;
  CMainWnd* main = wnd;
  CQuillonApp* app = m_pApp;
  host.postCommand = [main](WPARAM command, LPARAM l) { main->PostMessage(WM_COMMAND, command, l); };
  host.reserveSave = [main] { main->ReserveNeedSave(2); };
  host.isScreenCovered = [] { return App().IsScreenCovered(); };
  // The actions hear of the end once the window has gone, unless the
  // program is going too.
  host.destroyed = [this, alive = m_pAlive, app, id] {
    // The flag is tested first because m_pApp may be read only while the port exists.
    if (!*alive || m_pApp != app || !app) return;
    if (CMainWnd* w = app->GetMainWnd()) w->NewMailActions().OnNotifyWndDestroyed(id);
  };
  auto* window = new CNotifyMessageWnd(wnd->Settings().message, std::move(host));
  // m_pWnd is still null from the close above, so a failed creation leaves no window recorded.
  if (!window->CreateMessage(text, resetPosition != FALSE, nullptr)) {
    window->Destroy();
    return FALSE;
  }
  m_pWnd = window;
  m_windows.Add(*this, "CNotifyMessageWnd", kExitRankMessageWindow);
  const wxRect r = window->GetScreenRect();
  SysAndUserLog("CNotifyMessagePortWx - message window %u shown at %d,%d %dx%d, %d lines", id, r.x, r.y, r.width,
                r.height, static_cast<int>(window->GetLayout().lines.size()));
  return TRUE;
}

// The pointer and the registry entry are dropped before CloseMessage, so whatever that call sets
// off already finds the port closed.
void CNotifyMessagePortWx::NotifyMessageWndClose() {
  CNotifyMessageWnd* w = m_pWnd.get();
  m_pWnd = nullptr;
  m_windows.Remove(*this);
  if (w) w->CloseMessage();
}

void CNotifyMessagePortWx::NotifyMessageWndSetColors(int textColor, int shadowColor) {
  if (CNotifyMessageWnd* w = m_pWnd.get()) w->SetColors(textColor, shadowColor);
}

void CNotifyMessagePortWx::NotifyMessageWndSetBlinkPeriod(int ms) {
  if (CNotifyMessageWnd* w = m_pWnd.get()) w->SetBlinkPeriod(ms);
}

void CNotifyMessagePortWx::NotifyMessageWndSetAlpha(int percent) {
  if (CNotifyMessageWnd* w = m_pWnd.get()) w->SetAlpha(percent);
}

void CNotifyMessagePortWx::NotifyMessageWndRedraw() {
  if (CNotifyMessageWnd* w = m_pWnd.get()) w->Redraw();
}

bool CNotifyMessagePortWx::CloseForExit() {
  // Through the main window, which forgets it as its user would.
  if (CMainWnd* wnd = MainWnd()) {
    wnd->SendMessage(WM_COMMAND, kCmdNotifyWnd, kNotifyWndClose);
  }
  // Still set when there is no main window or the command left the window open.
  if (m_pWnd) NotifyMessageWndClose();
  return true;
}
