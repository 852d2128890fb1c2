// CPropPageMail: the mail page of the settings sheet on wx (tab "メール"),
// laid out by res/xrc/settings/mail.xrc. It shows CPropPageMailModel
// (prop_page_mail.h): the accounts in a reorderable check list, the
// spam-removal switch and the pass phrase; its buttons open the
// mail-account dialog. Made by MakeMailPage (settings_pages_wx.h). GUI
// thread.
#pragma once

#include <memory>
#include <vector>

#include "app/help_pages.h"
#include "controls/ex_property_sheet_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "settings/prop_page_mail.h"
#include "settings/settings_page_context.h"
#include "settings/settings_page_links.h"

class CMailAccountDlg;
class CReorderListCtrl;
class wxButton;
class wxCheckBox;
class wxTextCtrl;

class CPropPageMail : public CExPropertyPage, public IMailPageLinks {
 public:
  // The page on the program's main window.
  explicit CPropPageMail(ISettingsPageContext& context);
  // The page on a target of the caller's (tests); context-free.
  explicit CPropPageMail(const CMailPageTarget& target);
  ~CPropPageMail() override;

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return CString(kHelpPageConfigMail); }
  void OnItemSelChanged(bool selected) override;

  // --- IMailPageLinks ---
  bool IsAccountListChanged() const override { return m_model.IsAccountsChanged() != FALSE; }
  bool IsSpamRemovalChanged() const override { return m_model.IsSpamSwitchChanged() != FALSE; }
  void ReleaseReplacedAccounts() override { m_model.ReleaseReplacedAccounts(); }
  void SetSpamRemovalCheck(int check) override;
  int GetAccountRowCount() const override;
  void SelectFirstIncompleteAccount() override;

  // The rows whose account is still incomplete (its state icon says so).
  int GetIncompleteAccountCount() const;
  // The button an account notice points at: "新規" (newButton) or "設定".
  wxWindow* GetHintTarget(bool newButton) const;
  // Called after each change of the account list (an account added,
  // edited, duplicated, removed or moved). Empty: none.
  void SetAccountsChangedHook(std::function<void()> hook) { m_accountsHook = std::move(hook); }

  // Edits one row's account in the dialog; true when OK changed it.
  bool EditAccount(int item);

  // Called with each mail-account dialog before it runs (tests answer its
  // questions or drive it). Empty: none.
  void SetDialogHook(std::function<void(CMailAccountDlg&)> hook) { m_dialogHook = std::move(hook); }

  CPropPageMailModel& GetModel() { return m_model; }
  CReorderListCtrl* GetList() const { return m_pList; }
  // The spam-list toolbar that stands in for its button (after Init).
  wxWindow* GetSpamListBar() const { return m_SpamListBar.GetWindow(); }

 protected:
  bool CreatePage(wxWindow* book) override;

 private:
  void UpdateButtons();
  void AccountsChanged();
  void UpdateAccountIcon(int item);
  void UpdateAllIcons();
  void InsertRow(int index);
  std::vector<int> SelectedRows() const;
  int RunDialog(CMailAccountDlg& dlg);
  bool AskOkCancel(const CString& text, const CString& caption);
  void OnNew();
  void OnEdit();
  void OnDuplicate();
  void OnDelete();
  void OnMove(int direction);
  void OnSpamList();
  void OnExcludeUrl();
  void EditSeveral(const std::vector<int>& rows);
  void AddToolTips();

  ISettingsPageContext* m_pContext = nullptr;
  CMailPageTarget m_target;
  CPropPageMailModel m_model;
  CExToolBarCtrl m_SpamListBar;
  std::function<void(CMailAccountDlg&)> m_dialogHook;
  std::function<void()> m_accountsHook;

  CReorderListCtrl* m_pList = nullptr;
  wxCheckBox* m_pSpam = nullptr;
  wxTextCtrl* m_pPassPhrase = nullptr;
  wxButton* m_pButtons[5] = {};  // edit, delete, duplicate, up, down
};
