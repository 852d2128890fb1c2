// CMailAccountDlg: the mail-account dialog on wx, a CExDialog laid out by
// res/xrc/settings/mail_account_dlg.xrc. It shows CMailAccountDlgModel
// (mail_account_dlg.h) and forwards the user's input to them; OK writes
// the values into the account given, which the caller reads with
// IsChanged. GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "controls/ex_dialog_window.h"
#include "settings/mail_account_dlg.h"

class CInfoPaneDlg;
class CMailAccount;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class CMailAccountDlg : public CExDialog {
 public:
  // account: edited in place on OK, not owned; it must outlive the dialog.
  // anchor: the control the dialog opens over ("設定" of the page).
  CMailAccountDlg(CMailAccount* account, wxWindow* parent, wxWindow* anchor);
  // anchorRect: a rectangle of parent's client area (a row of the list).
  CMailAccountDlg(CMailAccount* account, wxWindow* parent, const PlacementRect& anchorRect);
  ~CMailAccountDlg() override;

  // Several accounts at once: only the fields they share are enabled.
  void SetMultiEdit(const CMailAccountEnables& enables);

  // wxID_OK or wxID_CANCEL.
  int DoModal();
  // OK found a value that differs from the account's.
  bool IsChanged() const { return m_model.IsChanged(); }

  // The question OK asks of a connection in the clear: true goes on and
  // closes. The program's box by default; a test or a guided first start
  // may answer it itself.
  using Confirm = std::function<bool(const CString& text, const CString& caption)>;
  void SetConfirm(Confirm confirm) { m_confirm = std::move(confirm); }

  const CMailAccountDlgModel& GetModel() const { return m_model; }

 private:
  void Build(wxWindow* parent);
  void OnInitDialog();
  void ShowValues();
  void TakeValues();
  void OnOK();
  void OnTlsClicked();
  void OnServerText();

  CMailAccount& m_account;
  CMailAccountDlgModel m_model;
  Confirm m_confirm;
  bool m_bInitialised = false;
  int m_nInfoRows = 0;

  wxTextCtrl* m_pServer = nullptr;
  wxTextCtrl* m_pAddress = nullptr;
  wxTextCtrl* m_pAccount = nullptr;
  wxTextCtrl* m_pPassword = nullptr;
  wxTextCtrl* m_pPort = nullptr;
  wxCheckBox* m_pTls = nullptr;
  wxCheckBox* m_pApop = nullptr;
  wxCheckBox* m_pAuth = nullptr;
  wxCheckBox* m_pSpam = nullptr;
  wxCheckBox* m_pKeep = nullptr;
  wxWindow* m_pStatusPlace = nullptr;
  CInfoPaneDlg* m_pStatus = nullptr;
};
