// ISettingsSheetPort: the settings sheet as the main window reaches it.
// Its folder implements it; CNullSettingsSheetPort answers "closed". The
// help of its active page goes with its registered window
// (window_registry.h). GUI thread only.
#pragma once

#include "platform/types.h"

class ISettingsSheetPort {
 public:
  virtual ~ISettingsSheetPort() = default;
  virtual BOOL IsConfigDlgOpen() = 0;
  // lParam: 0 open or activate, 1..n a page, bit 0x1000 a hint code.
  virtual void ConfigDlg(LPARAM param) = 0;
  // Spam/DeleteSpamMail changed elsewhere: the open sheet's mail page
  // shows it (0 or 1). Nothing when the sheet is closed.
  virtual void SetSpamRemovalCheck(int check) = 0;
  // The open sheet asked to close, as its close box does (the list's
  // button 117 released); nothing when it is closed.
  virtual void CloseConfigDlg() {}
};

class CNullSettingsSheetPort : public ISettingsSheetPort {
 public:
  BOOL IsConfigDlgOpen() override { return FALSE; }
  void ConfigDlg(LPARAM) override {}
  void SetSpamRemovalCheck(int) override {}
};
