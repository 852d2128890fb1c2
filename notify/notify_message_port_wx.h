// CNotifyMessagePortWx: the message window as the main window reaches it
// (IMessageWindowPort) and as the registry of windows sees it (exit closes
// it, rank 20). It makes at most one CNotifyMessageWnd, on the main
// window's Message settings, and forgets it as soon as it is told to
// close. GUI thread.
#pragma once

#include <memory>

#include <wx/weakref.h>

#include "app/shell/message_window_port.h"
#include "app/shell/window_registry.h"
#include "notify/notify_message_wnd_window.h"

class CMainWnd;
class CQuillonApp;

class CNotifyMessagePortWx : public IMessageWindowPort, public IRegisteredWindow {
 public:
  // windows: the registry the window is entered in while it is open (it
  // outlives the port).
  explicit CNotifyMessagePortWx(CWindowRegistry& windows);
  ~CNotifyMessagePortWx() override;

  // The application whose main window the window works for (not owned);
  // until then nothing is made.
  void Attach(CQuillonApp* app) { m_pApp = app; }

  // IMessageWindowPort
  BOOL NotifyMessageWndCreate(UINT id, const CString& text, BOOL resetPosition, BOOL sample) override;
  void NotifyMessageWndClose() override;
  void NotifyMessageWndSetColors(int textColor, int shadowColor) override;
  void NotifyMessageWndSetBlinkPeriod(int ms) override;
  void NotifyMessageWndSetAlpha(int percent) override;
  void NotifyMessageWndRedraw() override;
  void NotifyMessagePropDlgPosChange() override {}

  // IRegisteredWindow
  bool IsOpen() override { return m_pWnd != nullptr; }
  bool IsActive() override { return false; }
  bool Help(CString&) override { return false; }
  bool CloseForExit() override;

  // The open window, null when none.
  CNotifyMessageWnd* GetWindow() const { return m_pWnd.get(); }
  CMainWnd* MainWnd() const;

 private:
  CWindowRegistry& m_windows;
  CQuillonApp* m_pApp = nullptr;
  // False once the port is gone: a window deleted later asks it nothing.
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
  wxWeakRef<CNotifyMessageWnd> m_pWnd;
};
