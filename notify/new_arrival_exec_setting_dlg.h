// The rules of a started program's settings dialog
// (CNewArrivalExecSettingDlg): for the mail program (target 1) or the
// other program (target 2), the list's toolbar button, whether it also
// closes the list, and the arguments; OK says whether the toolbar option
// changed (the list's toolbar is then laid out again). Pure; GUI thread.
#pragma once

#include "app/app_settings.h"
#include "app/help_pages.h"
#include "platform/cstring.h"

constexpr int kIdcExecDispToolBar = 1352;
constexpr int kIdcExecCloseByButton = 1353;
constexpr int kIdcExecArgs = 1354;
constexpr int kExecTargetMailer = 1;
constexpr int kExecTargetApp = 2;
inline constexpr const wchar_t* kNewArrivalExecHelpPage = kHelpPageNewArrivalExec;

struct CNewArrivalExecTexts {
  const wchar_t* dispToolBar;
  const wchar_t* closeByButton;
  const wchar_t* argsLabel;
};
const CNewArrivalExecTexts& NewArrivalExecTexts();

class CNewArrivalExecSettingModel {
 public:
  CNewArrivalExecSettingModel(CActionSettings& settings, int target);

  // The dialog's working values, taken from the target's settings.
  bool dispToolBar = false;
  bool closeByButton = false;
  CString args;

  // OK: the values stored; returns the toolbar-changed flag (1 when the
  // toolbar option differs from what was stored, else 0).
  int Ok();

 private:
  BOOL& DispToolBar();
  BOOL& CloseByButton();
  CString& Args();
  CActionSettings& m_s;
  int m_nTarget;
};
