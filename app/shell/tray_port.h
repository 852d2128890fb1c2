// ITrayPort: the program's own part of the visible side: the tray icon (or
// the small window standing in for it), the context menus' icons, the
// shared cursors, and another running copy of the program. program/
// implements it; CNullTrayPort drops everything. GUI thread only.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class ITrayPort {
 public:
  virtual ~ITrayPort() = default;

  // Asks a copy of the program that runs already to close (it keeps asking
  // for a while, and start-up goes on whether it closed or not).
  virtual void CloseRunningInstance() = 0;
  // The tray icon with its tip and menu; false when it cannot be made (the
  // start-up then fails as without a main window).
  virtual bool AddTrayIcon(const CString& tip) = 0;
  virtual void SetTrayTip(const CString& tip) = 0;
  // The icon of the icon table shown in the tray now.
  virtual void SetTrayIcon(UINT iconId) = 0;
  // The fetch animation; it ends on its first frame and then, unless
  // noRefresh, posts kMsgUpdateTrayIcon to the main window.
  virtual void StartTrayAnimation() = 0;
  virtual void StopTrayAnimation(bool noRefresh) = 0;
  // The tray icon goes (at exit).
  virtual void RemoveTrayIcon() = 0;
  // The icon lists of the main window and the context menus' icons; with
  // removeFirstItem the menu's first item (command 0) goes.
  virtual void SetMenuIcons(bool removeFirstItem) = 0;
  // The four shared system cursors (size, wait, hand, text).
  virtual void LoadCursors() = 0;
  virtual void ReleaseCursors() = 0;
};

class CNullTrayPort : public ITrayPort {
 public:
  void CloseRunningInstance() override {}
  bool AddTrayIcon(const CString&) override { return true; }
  void SetTrayTip(const CString&) override {}
  void SetTrayIcon(UINT) override {}
  void StartTrayAnimation() override {}
  void StopTrayAnimation(bool) override {}
  void RemoveTrayIcon() override {}
  void SetMenuIcons(bool) override {}
  void LoadCursors() override {}
  void ReleaseCursors() override {}
};
