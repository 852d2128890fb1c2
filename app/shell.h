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

  // --- Message window --------------------------------------------------------

  // --- Sound -----------------------------------------------------------------

  // --- Boxes: notices, questions, countdowns ----------------------------------

  // --- Programs: the mail program, other programs, links --------------------
};
