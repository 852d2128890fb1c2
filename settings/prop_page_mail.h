// CPropPageMailModel: the mail page's rules without a window. It holds the
// working copies of the main window's accounts (sharing their mail lists
// until Save), adds, duplicates, deletes and edits them, tells the list's
// overlays and the buttons' states, and in Save hands the accounts, the
// spam-removal switch and the pass phrase back to the main window. The
// page window (prop_page_mail_window.h) shows what it says and forwards
// the user's input. wx-free; GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "controls/property_page.h"
#include "platform/types.h"
#include "settings/mail_account_dlg.h"

class CMailAccount;
class CMailAccountArray;

// What the page edits of the main window, all owned by the caller and
// outliving the model.
struct CMailPageTarget {
  CMailAccountArray* accounts = nullptr;
  BOOL* deleteSpamMail = nullptr;  // Spam/DeleteSpamMail
  CString* passPhrase = nullptr;   // the cipher's key text in memory
  // Stores a new pass phrase in the per-user profile (Info\SavePassword);
  // false when it could not be written. Empty: nothing stored.
  std::function<bool(const CString&)> storePassPhrase;
};

// The page's controls (the system's ids).
constexpr int kIdcMailList = 1028;
constexpr int kIdcMailNew = 4;
constexpr int kIdcMailDelete = 5;
constexpr int kIdcMailEdit = 6;
constexpr int kIdcMailDuplicate = 7;
constexpr int kIdcMailExcludeUrl = 8;
constexpr int kIdcMailUp = 1115;
constexpr int kIdcMailDown = 1116;
constexpr int kIdcMailSpamRemoval = 1148;
constexpr int kIdcMailSpamList = 1216;
constexpr int kIdcMailPassPhrase = 1324;

// The list's overlay images of an account's row.
constexpr int kMailOverlayNone = 0;
constexpr int kMailOverlayIncomplete = 1;  // settings incomplete (problem bits set)
constexpr int kMailOverlaySpamOn = 2;      // removes spam, and removal is on
constexpr int kMailOverlaySpamOff = 3;     // removes spam, but removal is off

// Which of the page's buttons are enabled.
struct CMailPageButtons {
  bool edit = false;       // 6 "設定"
  bool remove = false;     // 5 "削除"
  bool duplicate = false;  // 7 "複製"
  bool up = false;         // 1115 "上へ"
  bool down = false;       // 1116 "下へ"
  bool operator==(const CMailPageButtons&) const = default;
};

using CMailPageQuestion = CPageQuestion;

// The page's texts, in one place (its tips: GetMailPageToolTip).
struct CMailPageTexts {
  const wchar_t* title;
  const wchar_t* spamListName;  // what the page says is not available
  const wchar_t* deleteOneCaption;
  const wchar_t* deleteUnnamedText;
  const wchar_t* deleteOneText;  // %s: the address
  const wchar_t* deleteManyCaption;
  const wchar_t* deleteManyText;  // %d: how many
  const wchar_t* incompleteCaption;
};
const CMailPageTexts& MailPageTexts();

// The several-accounts edit: the scratch account with the shared values
// and which fields they share.
struct CMailMultiEdit {
  std::unique_ptr<CMailAccount> scratch;
  CMailAccountEnables same;
  CMailMultiEdit();
  ~CMailMultiEdit();
  CMailMultiEdit(CMailMultiEdit&&) noexcept;
  CMailMultiEdit& operator=(CMailMultiEdit&&) noexcept;
};

class CPropPageMailModel : public IPropertyPageModel<CMailPageTarget> {
 public:
  CPropPageMailModel();
  // Cancel: the working copies go without touching the main window's
  // accounts or their mail; accounts replaced by a Save and not yet
  // released go too.
  ~CPropPageMailModel();
  CPropPageMailModel(const CPropPageMailModel&) = delete;
  CPropPageMailModel& operator=(const CPropPageMailModel&) = delete;

  // Copies every account of target (settings, and the same mail lists).
  void Load(CMailPageTarget& target) override;
  bool IsLoaded() const override { return m_bInitialised != FALSE; }
  // The buttons for the rows selected now (m_nSelectedCount).
  CPageEnables Enables() const override;
  int m_nSelectedCount = 0;

  int GetCount() const { return static_cast<int>(m_accounts.GetSize()); }
  CMailAccount& GetAccount(int index) const;
  // The working copies, for the list's moves (CReorderListCtrl).
  CObArray& GetAccountArray() { return m_accounts; }
  // The row's text: the mail address.
  CString GetRowText(int index) const;
  static int GetOverlay(const CMailAccount& account, bool spamRemovalChecked);

  // The buttons for the number of selected rows.
  CMailPageButtons GetButtons(int selectedCount) const;

  // "新規": a new account at the end (TLS on port 995, login USER/PASS,
  // spam removal on, enabled, a new key); its row index. The caller edits
  // it and calls EndNewAccount with the edit's outcome.
  int AddNewAccount();
  // An account the edit left unchanged is dropped again.
  void EndNewAccount(int index, bool changed);

  // "複製": a copy of each row given (ascending), appended in that order
  // with a new key; their row indices.
  std::vector<int> DuplicateAccounts(const std::vector<int>& rows);
  // The question before "削除" of these rows (none given: empty text).
  CMailPageQuestion GetDeleteQuestion(const std::vector<int>& rows) const;
  // Removes these rows' accounts (the mail lists stay with the main
  // window's accounts until Save); indices need no order.
  void DeleteAccounts(const std::vector<int>& rows);

  // After one account was edited with OK: its state is brought up to date;
  // whether its settings are still incomplete (the page then tells the
  // status text).
  bool EndSingleEdit(int index, bool changed);
  CString GetIncompleteNotice(int index) const;
  static CString GetIncompleteCaption();

  // Several rows edited at once: the scratch account from the first
  // (password cleared, no problem bits), fields that differ emptied (text),
  // 0 (login) or -1 (number, check); then, after OK with a change,
  // ApplyMultiEdit copies each shared field into every row's account.
  CMailMultiEdit BeginMultiEdit(const std::vector<int>& rows) const;
  void ApplyMultiEdit(const std::vector<int>& rows, const CMailMultiEdit& edit);

  // The list moved rows (the accounts moved with them), or anything else
  // changed the list.
  void MarkAccountsChanged() { m_bAccountsChanged = TRUE; }

  // What the controls show when OK is pressed: each row's check box, in
  // row order; box 1148; edit 1324's text.
  std::vector<BOOL> m_arrChecks;
  bool m_bSpamRemovalChecked = false;
  CString m_strPassPhraseText;
  // OK of the sheet, on the target loaded. A changed phrase is stored and
  // every password enciphered again with it. With any account change the
  // main window's list is replaced by the working copies; the accounts
  // taken out are kept until ReleaseReplacedAccounts. The bits: the
  // settings and both data files for a new account list, the settings for
  // the spam switch.
  PageChanges Save(CMailPageTarget& target) override;
  BOOL IsAccountsChanged() const { return m_bAccountsChanged; }
  BOOL IsSpamSwitchChanged() const { return m_bSpamSwitchChanged; }
  void ReleaseReplacedAccounts();

 private:
  void DeleteWorking(CMailAccount* account);
  void SaveTo();

  CMailPageTarget m_target;
  COwningArray<CMailAccount> m_accounts;
  std::vector<CMailAccount*> m_replaced;
  BOOL m_bAccountsChanged = FALSE;
  BOOL m_bSpamSwitchChanged = FALSE;
  BOOL m_bInitialised = FALSE;
};

// The tip of a page control, by its id (the list 1028 included).
CString GetMailPageToolTip(int controlId);
// The body-URL exclusion list as the text editor shows it (one entry a
// line) and back; empty lines are dropped.
CString JoinMailPageUrlList(const CStringArray& list);
void SplitMailPageUrlList(const CString& text, CStringArray& list);
