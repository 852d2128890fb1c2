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

  // --- Mail window -----------------------------------------------------------

  // --- Settings sheet --------------------------------------------------------

  // --- Spam list editor ------------------------------------------------------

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

  // --- Sound -----------------------------------------------------------------

  // --- Boxes: notices, questions, countdowns ----------------------------------

  // The modeless notice of a wait at exit (title "Quillon", the
  // information icon, one button "OK", no countdown); it takes the place
  // of the one shown before, and stays until the program ends.
  virtual void ShowExitNoticeBox(const CString& text) = 0;
  // The exit's notice box is minimised.
  virtual void MinimizeExitNoticeBox() = 0;

  // --- Programs: the mail program, other programs, links --------------------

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
