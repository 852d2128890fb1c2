// CSpamOptionDlg: the spam options (the log, the clean-up of the black
// list, adding from a mail, closing with the parent, pattern matching).
// The check boxes, their values and the spin steps are in
// spameditor/spam_bulk_regist.h; OK stores the values through the host
// and applies their effects on the list. GUI thread.
#pragma once

#include "controls/ex_dialog_window.h"
#include "spameditor/spam_bulk_regist.h"

class CDurationEdit;
class CIntSpinEdit;
class CSpamMailArray;
class wxCheckBox;

class CSpamOptionDlg : public CExDialog {
 public:
  CSpamOptionDlg(wxWindow* parent, ISpamOptionHost& host, CSpamMailArray& list);

  // Runs the dialog: wxID_OK after the values were stored, else
  // wxID_CANCEL (also when the form could not load).
  int DoModal();
  bool IsLoaded() const { return m_bLoaded; }
  // What the controls hold now.
  CSpamOptionValues GetValues() const;
  // The controls set from values (the tests edit them so).
  void SetValues(const CSpamOptionValues& values);
  const CSpamOptionEffects& GetEffects() const { return m_effects; }

 private:
  void SyncCleanPeriod();

  ISpamOptionHost& m_host;
  CSpamMailArray& m_list;
  bool m_bLoaded = false;
  CSpamOptionEffects m_effects;
  wxCheckBox* m_pChecks[std::size(kSpamOptionChecks)] = {};
  CDurationEdit* m_pPeriod = nullptr;
  CIntSpinEdit* m_pLimit = nullptr;
};
