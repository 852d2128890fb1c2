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

  // --- Programs: the mail program, other programs, links --------------------
};
