// IShell: everything the hidden main window asks of the visible windows,
// grouped by window. The program's wx shell implements it and drops what is
// meant for a window that has closed; tests use RecordingShell
// (tests/support/recording_shell.h). Called on the GUI thread only.
//
// Each group keeps the operation names the windows themselves use, so a
// call reads the same here as in the window's own code.
#pragma once

#include "app/startup_shell.h"
#include "platform/cstring.h"
#include "platform/types.h"

class IShell : public IStartupShell {
 public:
  ~IShell() override = default;

  // --- Tray icon: state icon, tip, animation, menu ---------------------

  // --- Arrival list --------------------------------------------------------

  // --- Mail window -----------------------------------------------------------

  // --- Settings sheet --------------------------------------------------------

  // --- Spam list editor ------------------------------------------------------

  // --- Balloon ---------------------------------------------------------------

  // --- Message window --------------------------------------------------------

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
