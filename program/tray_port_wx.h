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
#include <vector>

#include "app/icon_menu.h"
#include "app/shell/tray_port.h"
#include "app/tray_icon_logic.h"
#include "program/tray_icon.h"

// Where a notice of that size goes on the work area: beside the anchor
// (the window it points at: below it, else right of it) where that is
// clear of the others; else at the clear place nearest to it; where none
// is clear, over the least of the others and never over their button rows
// (their bottom band). Never over the anchor.
wxPoint PlaceNoticeBeside(const wxSize& box, const wxRect& anchor, const wxRect& area,
                          const std::vector<wxRect>& others);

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
  // That box while it is up; null when none.
  wxDialog* GetTrayNotice() { return m_trayNotice.get(); }
  // Called when the animation has ended and wants the state icon again.
  void SetAnimationEndCallback(std::function<void()> cb) { m_onAnimationEnd = std::move(cb); }

 private:
  void OnAnimationTimer(wxTimerEvent&);
  // The box that says the desktop has no tray, placed clear of the windows
  // up.
  void ShowTrayNotice();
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
