// CWxShell: the application's shell on wx. It keeps the tray icon (or, on
// a desktop without a tray, the small window with the same menu), the
// context menus and their icons, the notice boxes, the about box and the
// tray's animation, and holds every window it opened by a weak reference,
// so a call meant for a window that has closed is dropped. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>

#include "app/error_box_list.h"
#include "app/icon_menu.h"
#include "app/shell.h"
#include "app/tray_icon_logic.h"
#include "program/tray_icon.h"

class CAboutDlg;

class CWxShell : public IShell, public wxEvtHandler {
 public:
  // host: the tray's clicks and commands; socketPath: the single-instance
  // socket a second start asks the running copy through.
  CWxShell(ITrayHost& host, std::string socketPath);
  ~CWxShell() override;

  // --- IStartupShell ---
  void CloseRunningInstance() override;
  bool AddTrayIcon(const CString& tip) override;
  void SetTrayTip(const CString& tip) override;
  void SetMenuIcons(bool removeFirstItem) override;
  void LoadCursors() override;
  void ReleaseCursors() override;
  void ShowNotice(const CString& text) override;
  bool AskYesNo(const CString& text, const CString& caption) override;
  void RemoveTrayIcon() override;

  // --- Tray icon ---
  void SetTrayIcon(UINT iconId) override;
  void StartTrayAnimation() override;
  void StopTrayAnimation(bool noRefresh) override;

  // --- Balloon, message window ---
  void NotifyBalloonClose(BOOL byUser, BOOL stopTimers) override;
  void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>& items) override;
  void NotifyBalloonStartTimers() override;
  void NotifyBalloonApplySettings(UINT flags) override;
  BOOL NotifyBalloonIsVisible() override;
  void NotifyBalloonFitText(CBalloonToolTipMailInfo& item, int width) override;
  double NotifyBalloonGetRightEdge() override;
  BOOL NotifyMessageWndCreate(UINT id, const CString& text, BOOL resetPosition, BOOL sample) override;
  void NotifyMessageWndClose() override;
  void NotifyMessageWndSetColors(int textColor, int shadowColor) override;
  void NotifyMessageWndSetBlinkPeriod(int ms) override;
  void NotifyMessageWndSetAlpha(int percent) override;
  void NotifyMessageWndRedraw() override;
  void NotifyMessagePropDlgPosChange() override;

  // --- Boxes ---
  void ShowExitNoticeBox(const CString& text) override;
  void MinimizeExitNoticeBox() override;

  // --- Closing windows ---
  bool IsWindowOpen(ClosingWindow window) const override;
  bool CloseWindowForExit(ClosingWindow window) override;

  // The about box, modal; a second call while it is up raises it.
  void ShowAboutBox();
  bool IsAboutBoxOpen() const { return m_about.get() != nullptr; }
  CIconMenu* GetContextMenus() { return m_menus.get(); }
  CTrayIconView* GetTrayView() { return m_tray.get(); }
  CAboutDlg* GetAboutBox() { return m_about.get(); }
  bool HasTray() const { return m_bHasTray; }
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
  wxWeakRef<CAboutDlg> m_about;
  wxWeakRef<wxDialog> m_exitNotice;
  bool m_bHasTray = false;
  UINT m_nStateIcon = kIconIdle;
  UINT m_nShownIcon = kIconIdle;
  wxString m_strTip = "Quillon";
  // The notice boxes open now: one per text, five at most.
  CErrorBoxList m_noticeList;
  std::map<UINT, wxWeakRef<wxDialog>> m_notices;
  CTrayAnimation m_anim;
  wxTimer m_animTimer;
  std::function<void()> m_onAnimationEnd;
};
