// IStartupShell: what the start-up and the exit of the application object
// ask of the visible side: another running copy, the tray icon, the menus'
// icons, the shared cursors, the notice boxes and the one question the
// start-up may ask. The program implements it with its windows; a test
// records the calls. GUI thread only.
#pragma once

#include "platform/cstring.h"

class IStartupShell {
 public:
  virtual ~IStartupShell() = default;

  // Asks a copy of the program that runs already to close (it keeps asking
  // for a while, and start-up goes on whether it closed or not).
  virtual void CloseRunningInstance() = 0;
  // The tray icon with its tip and menu; false when it cannot be made (the
  // start-up then fails as without a main window).
  virtual bool AddTrayIcon(const CString& tip) = 0;
  virtual void SetTrayTip(const CString& tip) = 0;
  // The icon lists of the main window and the context menus' icons; with
  // removeFirstItem the menu's first item (command 0) goes.
  virtual void SetMenuIcons(bool removeFirstItem) = 0;
  // The four shared system cursors (size, wait, hand, text).
  virtual void LoadCursors() = 0;
  virtual void ReleaseCursors() = 0;
  // A notice box with the text (the error display).
  virtual void ShowNotice(const CString& text) = 0;
  // A yes/no question with the information icon; true for yes.
  virtual bool AskYesNo(const CString& text, const CString& caption) = 0;
  // The tray icon goes (at exit).
  virtual void RemoveTrayIcon() = 0;
};
