// CNewArrivalExecSettingDlg: the mail program's or the other program's
// button in the arrived-mail list and its arguments. Rules:
// new_arrival_exec_setting_dlg.h. GUI thread.
#pragma once

#include "controls/ex_dialog_window.h"
#include "notify/new_arrival_exec_setting_dlg.h"

class wxCheckBox;
class wxTextCtrl;

class CNewArrivalExecSettingDlg : public CExDialog {
 public:
  // settings: the Action settings the page edits; target: 1 the mail
  // program, 2 the other program; caption: the row's.
  CNewArrivalExecSettingDlg(CActionSettings& settings, int target, wxWindow* page, const CString& caption);
  bool IsLoaded() const { return m_bLoaded; }
  // The toolbar-changed flag after OK (0 or 1), -1 after Cancel.
  int RunModal();

 private:
  CNewArrivalExecSettingModel m_model;
  bool m_bLoaded = false;
  wxCheckBox* m_pDisp = nullptr;
  wxCheckBox* m_pClose = nullptr;
  wxTextCtrl* m_pArgs = nullptr;
  int m_nChanged = -1;
};
