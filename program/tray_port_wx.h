// CTrayPortWx: the tray port on wx. It keeps the tray icon (or, on a
// desktop without a tray, the small window with the same menu), the
// context menus and their icons, and the tray's fetch animation, and asks
// a running copy of the program to close. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>

#include "app/icon_menu.h"
#include "app/shell/tray_port.h"
#include "app/tray_icon_logic.h"
#include "program/tray_icon.h"

class CTrayPortWx : public ITrayPort, public wxEvtHandler {
 public:
  // host: the tray's clicks and commands; socketPath: the single-instance
  // socket a second start asks the running copy through.
  CTrayPortWx(ITrayHost& host, std::string socketPath);
  ~CTrayPortWx() override;

  void CloseRunningInstance() override;
  bool AddTrayIcon(const CString& tip) override;
  void SetTrayTip(const CString& tip) override;
  void SetTrayIcon(UINT iconId) override;
  void StartTrayAnimation() override;
  void StopTrayAnimation(bool noRefresh) override;
  void RemoveTrayIcon() override;
  void SetMenuIcons(bool removeFirstItem) override;
  void LoadCursors() override;
  void ReleaseCursors() override;

  CIconMenu* GetContextMenus() { return m_menus.get(); }
  CTrayIconView* GetTrayView() { return m_tray.get(); }
  bool HasTray() const { return m_bHasTray; }
  // The small window that stands in for the tray, null when there is a tray.
  CTrayFallbackFrame* GetFallbackFrame() { return m_fallback.get(); }
  // Closes the box that said the desktop has no tray; false when none is up.
  bool CloseTrayNotice();
  // Called when the animation has ended and wants the state icon again.
  void SetAnimationEndCallback(std::function<void()> cb) { m_onAnimationEnd = std::move(cb); }

 private:
  void OnAnimationTimer(wxTimerEvent&);
  void ShowTrayState();

  ITrayHost& m_host;
  std::string m_socketPath;
  std::unique_ptr<CIconMenu> m_menus;
  std::unique_ptr<CTrayIconView> m_tray;
  wxWeakRef<CTrayFallbackFrame> m_fallback;
  wxWeakRef<wxDialog> m_trayNotice;
  bool m_bHasTray = false;
  UINT m_nStateIcon = kIconIdle;
  UINT m_nShownIcon = kIconIdle;
  wxString m_strTip = "Quillon";
  CTrayAnimation m_anim;
  wxTimer m_animTimer;
  std::function<void()> m_onAnimationEnd;
};
