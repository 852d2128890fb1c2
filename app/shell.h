// IShell: everything the hidden main window asks of the visible windows,
// grouped by window. The program's wx shell implements it and drops what is
// meant for a window that has closed; tests use RecordingShell
// (tests/support/recording_shell.h). Called on the GUI thread only.
//
// Each group keeps the operation names the windows themselves use, so a
// call reads the same here as in the window's own code.
#pragma once

#include <vector>

#include "app/startup_shell.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CArrivalTreeItem;
struct CBalloonToolTipMailInfo;

class IShell : public IStartupShell {
 public:
  ~IShell() override = default;

  // --- Tray icon: state icon, tip, animation, menu ---------------------
  // The icon of the icon table shown in the tray now.
  virtual void SetTrayIcon(UINT iconId) = 0;
  // The fetch animation; it ends on its first frame and then, unless
  // noRefresh, posts kMsgUpdateTrayIcon to the main window.
  virtual void StartTrayAnimation() = 0;
  virtual void StopTrayAnimation(bool noRefresh) = 0;

  // --- Arrival list --------------------------------------------------------

  virtual BOOL IsArrivalMailDlgOpen() = 0;
  // The list's modal account dialog is open.
  virtual BOOL IsAccountDlgOpen() = 0;
  // The list's user-input flag: a key or button pressed since it opened.
  virtual BOOL HasUserInput() = 0;
  // A dialog box of the list is open.
  virtual BOOL FindChildDialog() = 0;
  // WM_CLOSE posted to the open list.
  virtual void CloseArrivalMailDlg() = 0;
  virtual void RefreshAddDelMove() = 0;
  virtual void UpdateAccountItems(BOOL flag) = 0;
  virtual void UpdateToolbarCounters(BOOL flag) = 0;
  virtual void RefreshArrivalTrees() = 0;
  // Commands 234 and 589, passed on with lParam 0.
  virtual void PostArrivalCommand(WPARAM command) = 0;
  virtual void SetStatusText(LPARAM value) = 0;
  virtual void InvalidateArrivalMailDlg() = 0;
  // Made and shown modeless, owned by the main window, under the wait
  // cursor. byArrival: opened for new mail; selectNewest: once its trees
  // are filled it selects the newest new mail.
  virtual void CreateArrivalMailDlg(BOOL byArrival, BOOL selectNewest) = 0;
  // The open list's tab (0 received, 1 deleted) selected.
  virtual void SelectTab(int tab) = 0;
  // The open list brought to the foreground, its tree given the focus.
  virtual void ActivateArrivalMailDlg() = 0;
  virtual void SelectNewestNewMail() = 0;
  // The item of the open list's selected row; null when none is selected.
  virtual CArrivalTreeItem* GetSelectedTreeItem() = 0;
  // A toolbar button of the open list checked and pressed, or cleared of
  // both.
  virtual void PressToolbarButton(int id, BOOL press) = 0;
  // The buttons that depend on the selection set anew.
  virtual void UpdateSelectionButtons() = 0;
  // The spam-removal switch shown on the toolbar, and every mail's icon of
  // both trees drawn anew for it.
  virtual void ShowSpamRemovalState(BOOL on) = 0;

  // --- Mail window -----------------------------------------------------------

  // --- Settings sheet --------------------------------------------------------

  virtual BOOL IsConfigDlgOpen() = 0;
  // lParam: 0 open or activate, 1..n a page, bit 0x1000 a hint code.
  virtual void ConfigDlg(LPARAM param) = 0;

  // --- Spam list editor ------------------------------------------------------

  virtual BOOL IsSpamWndOpen() = 0;
  // Brought to the foreground with the focus.
  virtual void ActivateSpamWnd() = 0;
  // Created and shown (its first display follows as command 177).
  virtual void OpenSpamWnd() = 0;
  // WM_COMMAND command (lParam 0) posted to the open window.
  virtual void PostSpamWndCommand(WPARAM command) = 0;
  // The open window shows its counts of entries anew.
  virtual void UpdateSpamWndStatusCounts() = 0;
  // Command 610: the re-match started (1) or ended (0).
  virtual void SetSpamStatusText(LPARAM started) = 0;

  // --- Balloon ---------------------------------------------------------------
  // Hides the balloon; byUser runs the user's close (its notices), and
  // stopTimers ends its display timers.
  virtual void NotifyBalloonClose(BOOL byUser, BOOL stopTimers) = 0;
  // Shows the items at the tray icon, sized anew, and restarts its timers.
  virtual void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>& items) = 0;
  virtual void NotifyBalloonStartTimers() = 0;
  // Applies the changed settings the flags name.
  virtual void NotifyBalloonApplySettings(UINT flags) = 0;
  virtual BOOL NotifyBalloonIsVisible() = 0;
  // Shortens the item's display lines with "..." to width pixels.
  virtual void NotifyBalloonFitText(CBalloonToolTipMailInfo& item, int width) = 0;
  // The balloon's left margin plus its width, in pixels.
  virtual double NotifyBalloonGetRightEdge() = 0;

  // --- Message window --------------------------------------------------------
  // Creates the message window with the text and the Message settings; with
  // resetPosition it is placed by the work area. FALSE when it cannot be
  // created. The window reports its end, with id, through
  // CNewMailActions::OnNotifyWndDestroyed.
  virtual BOOL NotifyMessageWndCreate(UINT id, const CString& text, BOOL resetPosition, BOOL sample) = 0;
  virtual void NotifyMessageWndClose() = 0;
  virtual void NotifyMessageWndSetColors(int textColor, int shadowColor) = 0;
  virtual void NotifyMessageWndSetBlinkPeriod(int ms) = 0;
  virtual void NotifyMessageWndSetAlpha(int percent) = 0;
  virtual void NotifyMessageWndRedraw() = 0;
  // The message settings dialog, when it is open, follows the window's
  // position.
  virtual void NotifyMessagePropDlgPosChange() = 0;

  // --- Sound: the player behind ISoundPlayer (app/sound_player.h) -------------

  // --- Boxes: notices, questions, countdowns ----------------------------------

  // The modeless notice of a wait at exit (title "Quillon", the
  // information icon, one button "OK", no countdown); it takes the place
  // of the one shown before, and stays until the program ends.
  virtual void ShowExitNoticeBox(const CString& text) = 0;
  // The exit's notice box is minimised.
  virtual void MinimizeExitNoticeBox() = 0;

  // A question with OK and Cancel; TRUE for OK.
  virtual BOOL AskOkCancel(const CString& text, const CString& caption) = 0;
  virtual void ShowInformation(const CString& text, const CString& caption) = 0;
  // The modal redial box counting down seconds; TRUE when it ends with its
  // first button (chosen, or the end of the countdown).
  virtual BOOL ShowRedialBox(const CString& title, const CString& text, const CString& countdownLine,
                             int seconds) = 0;
  // The modeless final box after the last failed dial-up; it replaces any
  // notice box the main window shows.
  virtual void ShowNoticeBox(const CString& title, const CString& text, const CString& line) = 0;
  virtual void CloseNoticeBox() = 0;
  // The modal auto-disconnect countdown; TRUE when it ends with "keep the
  // connection", FALSE for "disconnect now" or the end of the countdown.
  virtual BOOL ShowAutoDisconnectBox(int seconds, BOOL minimised) = 0;
  virtual void ShowAboutBox() = 0;

  // --- Programs: the mail program, other programs, links --------------------

  // The mail program and the other program are started through
  // IProcessRunner (app/process_runner.h), the monitor woken through
  // IDisplayPowerPort.
  // Which of the program's windows is active (the help follows it). The
  // hidden main window counts as active when none of the others is, as
  // after a click on the tray icon; None: the program has no active window.
  enum class ActiveWindow {
    None,
    ArrivalList,
    MailWindow,
    MailViewSheet,  // the mail window's display settings sheet
    SettingsSheet,
    SpamWnd,
    // A window whose parent is the list, the settings sheet, the spam-list
    // window or the spam entry's property dialog.
    OwnedWindow,
    MainWindow,
  };
  virtual ActiveWindow GetActiveWindow() = 0;
  // The help page of the active page of the active sheet (settings sheet or
  // mail view sheet); empty when it has none.
  virtual CString GetActivePageHelp() = 0;
  // WM_COMMAND 9 (a window's own help) posted to the active window.
  virtual void PostHelpCommand() = 0;

  // --- Closing windows ---------------------------------------------------------

  // The windows that exit closes, in the order it closes them.
  enum class ClosingWindow {
    SpamEditor,     // m_pMailAddressEditorFrm
    MessageWindow,  // m_pNotifyWnd
    SettingsSheet,  // m_pMainDlg
    MailWindow,     // m_pMailInfoDlg
    ArrivalList,    // m_pArrivalMailDlg
    AboutBox,       // m_pAboutDlg
  };

  virtual bool IsWindowOpen(ClosingWindow window) const = 0;
  // Closes the window synchronously, so that its own closing (its position
  // and state saved) has run when this returns: the spam editor's
  // entry-property dialog first (when that refuses, the editor stays),
  // the settings sheet's own dialog cancelled first, the about box ended
  // with 0. False when the window is still open.
  virtual bool CloseWindowForExit(ClosingWindow window) = 0;
};
