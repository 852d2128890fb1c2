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
#include "app/null_shell.h"
#include "app/shell.h"
#include "app/tray_icon_logic.h"
#include "program/tray_icon.h"

class CAboutDlg;

class CWxShell : public CNullShell, public wxEvtHandler {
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

  // The arrival list, the settings sheet, the spam list editor, the balloon
  // and the message window are not part of the program yet: what is meant
  // for them is dropped (CNullShell), and the list is always closed, so
  // the main window's list operations end at its questions.

  // --- Programs ---
  // None of the other windows exists yet: the hidden main window stands
  // for the active one (a click on the tray icon made it so).
  ActiveWindow GetActiveWindow() override { return ActiveWindow::MainWindow; }

  // --- Boxes ---
  void ShowExitNoticeBox(const CString& text) override;
  void MinimizeExitNoticeBox() override;
  BOOL AskOkCancel(const CString& text, const CString& caption) override;
  void ShowInformation(const CString& text, const CString& caption) override;
  BOOL ShowRedialBox(const CString& title, const CString& text, const CString& countdownLine, int seconds) override;
  void ShowNoticeBox(const CString& title, const CString& text, const CString& line) override;
  void CloseNoticeBox() override;
  BOOL ShowAutoDisconnectBox(int seconds, BOOL minimised) override;

  // --- Closing windows ---
  bool IsWindowOpen(ClosingWindow window) const override;
  bool CloseWindowForExit(ClosingWindow window) override;

  // The about box, modal; a second call while it is up raises it.
  void ShowAboutBox() override;
  bool IsAboutBoxOpen() const { return m_about.get() != nullptr; }
  CIconMenu* GetContextMenus() { return m_menus.get(); }
  CTrayIconView* GetTrayView() { return m_tray.get(); }
  CAboutDlg* GetAboutBox() { return m_about.get(); }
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
  wxWeakRef<CAboutDlg> m_about;
  wxWeakRef<wxDialog> m_exitNotice;
  wxWeakRef<wxDialog> m_noticeBox;
  wxWeakRef<wxDialog> m_trayNotice;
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
