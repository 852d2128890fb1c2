/*
 * Holds the mail page's working copies of the accounts and swaps them for the main window's
 * accounts on saving. Load copies each account's settings but shares its mail lists, so deleting
 * or replacing an account must take care not to destroy a list that is still in use. The edit
 * methods change the copies and mark them as changed; Save then moves the copies themselves into
 * the main array. The accounts they replace are set aside until ReleaseReplacedAccounts. The last
 * part converts the URL list to and from editable text.
 */
#include "settings/prop_page_mail.h"

#include <algorithm>
#include <unordered_set>

#include "access/mail_account_array.h"
#include "app/save_scheduler.h"
#include "mailmodel/mail_account.h"

// These members are defined where CMailAccount is a complete type, which the unique_ptr to the
// scratch account needs in order to destroy it.
CMailMultiEdit::CMailMultiEdit() = default;
CMailMultiEdit::~CMailMultiEdit() = default;
CMailMultiEdit::CMailMultiEdit(CMailMultiEdit&&) noexcept = default;
CMailMultiEdit& CMailMultiEdit::operator=(CMailMultiEdit&&) noexcept = default;

CPropPageMailModel::CPropPageMailModel() = default;

CPropPageMailModel::~CPropPageMailModel() {
  // The working copies share the main window's mail lists: they let go
  // of them before they are destroyed.
  while (m_accounts.GetSize() > 0) DeleteWorking(m_accounts.GetAt(m_accounts.GetSize() - 1));
  // After a save that moved the accounts, the loop above finds nothing to delete and the replaced
  // accounts are what is left to free.
  ReleaseReplacedAccounts();
}

void CPropPageMailModel::Load(CMailPageTarget& target) {
  // The target is kept beyond this call, because DeleteWorking compares mail lists with its
  // accounts.
  m_target = target;
  if (m_target.accounts) {
    for (CMailAccount* source : *m_target.accounts) {
      if (!source) continue;
      auto* copy = new CMailAccount;
      copy->CopySettingsFrom(*source);
      // The copy points at the same lists as its source; DeleteWorking and SaveTo both have to
      // allow for this.
      copy->AttachMailInfoLists(*source);
      m_accounts.Add(copy);
    }
  }
  m_bInitialised = TRUE;
}

CMailAccount& CPropPageMailModel::GetAccount(int index) const { return *m_accounts.GetAt(index); }

CString CPropPageMailModel::GetRowText(int index) const { return GetAccount(index).m_strMailAddress; }

int CPropPageMailModel::GetOverlay(const CMailAccount& account, bool spamRemovalChecked) {
  // A problem outranks the spam mark: an incomplete account with spam removal on still shows the
  // incomplete overlay.
  if (account.m_uProblem.load() != 0) return kMailOverlayIncomplete;
  if (account.m_bSpamDelete) return spamRemovalChecked ? kMailOverlaySpamOn : kMailOverlaySpamOff;
  return kMailOverlayNone;
}

CMailPageButtons CPropPageMailModel::GetButtons(int selectedCount) const {
  CMailPageButtons b;
  const bool any = selectedCount > 0;
  b.edit = b.remove = b.duplicate = any;
  // A single account has nowhere to move.
  b.up = b.down = any && GetCount() > 1;
  return b;
}

int CPropPageMailModel::AddNewAccount() {
  auto* account = new CMailAccount;
  // A new account is secure unless the user says otherwise.
  account->m_bSSL = TRUE;
  account->m_nPort = kPop3TlsPort;
  account->m_nAuthMethod = 0;
  account->m_bSpamDelete = TRUE;
  account->m_bEnabled = TRUE;
  account->m_bKeepInList = FALSE;
  // The account gets a fresh key of its own, as a duplicate does.
  account->m_strKey = CreateGuidString();
  m_accounts.Add(account);
  m_bAccountsChanged = TRUE;
  // The caller passes this index to EndNewAccount, which removes the account again if the dialog
  // changed nothing.
  return GetCount() - 1;
}

void CPropPageMailModel::EndNewAccount(int index, bool changed) {
  if (changed || index < 0 || index >= GetCount()) return;
  DeleteWorking(m_accounts.GetAt(index));
}

std::vector<int> CPropPageMailModel::DuplicateAccounts(const std::vector<int>& rows) {
  std::vector<int> added;
  // The sources are gathered as pointers before any copy is added. Rows outside the list are
  // dropped. With three accounts, rows 0 and 2 give copies at 3 and 4, and those indexes are
  // returned.
  std::vector<CMailAccount*> sources;
  for (int row : rows)
    if (row >= 0 && row < GetCount()) sources.push_back(m_accounts.GetAt(row));
  for (CMailAccount* source : sources) {
    auto* copy = new CMailAccount;
    // Unlike Load, this attaches no mail lists from the source, so the duplicate does not share
    // its mail.
    copy->CopySettingsFrom(*source);
    copy->m_strKey = CreateGuidString();
    m_accounts.Add(copy);
    added.push_back(GetCount() - 1);
  }
  if (!sources.empty()) m_bAccountsChanged = TRUE;
  return added;
}

const CMailPageTexts& MailPageTexts() {
  static constexpr CMailPageTexts kMailTexts = {
      L"メール",
      L"迷惑メールリスト",
      L"Quillon －警告",
      L"このメールアカウントを削除してもよろしいですか？",
      L"%s を削除してもよろしいですか？",
      L"複数メールアカウントの削除の確認",
      L"これら%d 個のメールアカウントを削除してもよろしいですか？",
      L"メールアカウントの設定",
  };
  return kMailTexts;
}

CMailPageQuestion CPropPageMailModel::GetDeleteQuestion(const std::vector<int>& rows) const {
  CMailPageQuestion q;
  const CMailPageTexts& t = MailPageTexts();
  // A single row must be a valid index, as GetAccount does not check it. An empty selection gives
  // a question with no caption and no text.
  if (rows.size() == 1) {
    q.caption = t.deleteOneCaption;
    const CString& address = GetAccount(rows.front()).m_strMailAddress;
    if (address.IsEmpty())
      q.text = t.deleteUnnamedText;
    else
      q.text.Format(t.deleteOneText, static_cast<LPCTSTR>(address));
  } else if (rows.size() > 1) {
    q.caption = t.deleteManyCaption;
    q.text.Format(t.deleteManyText, static_cast<int>(rows.size()));
  }
  return q;
}

void CPropPageMailModel::DeleteAccounts(const std::vector<int>& rows) {
  // The accounts are picked out first and then removed by identity, so
  // no removal shifts the row of another.
  std::vector<CMailAccount*> doomed;
  for (int row : rows)
    if (row >= 0 && row < GetCount()) doomed.push_back(m_accounts.GetAt(row));
  // Sorting brings equal pointers together so that unique can drop them. With four accounts, rows
  // 2, 2 and 5 come down to one deletion: 5 is out of range and the second 2 is a repeat.
  std::sort(doomed.begin(), doomed.end());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  for (CMailAccount* account : doomed) DeleteWorking(account);
  if (!doomed.empty()) m_bAccountsChanged = TRUE;
}

// Takes the account out of the array and deletes it; an account that is not in the array is left
// alone.
void CPropPageMailModel::DeleteWorking(CMailAccount* account) {
  for (INT_PTR i = 0; i < m_accounts.GetSize(); ++i) {
    if (m_accounts.GetAt(i) != account) continue;
    m_accounts.RemoveAt(i);
    // A list it shares belongs to a main window's account.
    bool shared = false;
    if (m_target.accounts)
      for (CMailAccount* source : *m_target.accounts)
        for (int kind = 0; kind < 2; ++kind)
          if (source && account->m_pMailInfoList[kind] && account->m_pMailInfoList[kind] == source->m_pMailInfoList[kind])
            shared = true;
    // Detaching has to come before the delete, so that the main window's account keeps its list.
    if (shared) account->DetachMailInfoLists();
    delete account;
    return;
  }
}

bool CPropPageMailModel::EndSingleEdit(int index, bool changed) {
  CMailAccount& account = GetAccount(index);
  if (changed) {
    account.UpdateEnabledState();
    m_bAccountsChanged = TRUE;
  }
  // True asks the caller to show the incomplete notice. The problem state is read after
  // UpdateEnabledState has run on the edited account.
  return changed && account.m_uProblem.load() != 0;
}

CString CPropPageMailModel::GetIncompleteNotice(int index) const { return GetAccount(index).GetStatusText(); }

CString CPropPageMailModel::GetIncompleteCaption() { return CString(MailPageTexts().incompleteCaption); }

CMailMultiEdit CPropPageMailModel::BeginMultiEdit(const std::vector<int>& rows) const {
  CMailMultiEdit edit;
  edit.scratch = std::make_unique<CMailAccount>();
  if (rows.empty()) return edit;
  CMailAccount& s = *edit.scratch;
  // The scratch account starts as the first row, and each further row is compared with it. A field
  // that differs is blanked and its flag cleared for good. With ports 995, 995 and 110, the third
  // row sets the port to -1 and same.port to FALSE.
  s.CopySettingsFrom(GetAccount(rows.front()));
  // The first account's password must not appear as if it belonged to the whole selection.
  s.m_strPassword.Empty();
  s.m_strPasswordCipher.Empty();
  s.m_uProblem = 0;
  s.m_uProblemTemp = 0;
  CMailAccountEnables& same = edit.same;
  for (size_t i = 1; i < rows.size(); ++i) {
    const CMailAccount& a = GetAccount(rows[i]);
    if (same.server && a.m_strServer != s.m_strServer) {
      s.m_strServer.Empty();
      same.server = FALSE;
    }
    if (same.address && a.m_strMailAddress != s.m_strMailAddress) {
      s.m_strMailAddress.Empty();
      same.address = FALSE;
    }
    if (same.account && a.m_strAccount != s.m_strAccount) {
      s.m_strAccount.Empty();
      same.account = FALSE;
    }
    if (same.auth && a.m_nAuthMethod != s.m_nAuthMethod) {
      // New accounts also start with 0, so it is same.auth, not the value, that tells a mixed
      // selection apart.
      s.m_nAuthMethod = 0;
      same.auth = FALSE;
    }
    if (same.spam && a.m_bSpamDelete != s.m_bSpamDelete) {
      // The value -1 is neither TRUE nor FALSE and marks a switch on which the accounts disagree.
      s.m_bSpamDelete = -1;
      same.spam = FALSE;
    }
    if (same.port && a.m_nPort != s.m_nPort) {
      s.m_nPort = -1;
      same.port = FALSE;
    }
    if (same.ssl && a.m_bSSL != s.m_bSSL) {
      s.m_bSSL = -1;
      same.ssl = FALSE;
    }
    if (same.keep && a.m_bKeepInList != s.m_bKeepInList) {
      s.m_bKeepInList = -1;
      same.keep = FALSE;
    }
  }
  same.password = FALSE;
  return edit;
}

void CPropPageMailModel::ApplyMultiEdit(const std::vector<int>& rows, const CMailMultiEdit& edit) {
  if (!edit.scratch) return;
  const CMailAccount& s = *edit.scratch;
  const CMailAccountEnables& same = edit.same;
  for (int row : rows) {
    if (row < 0 || row >= GetCount()) continue;
    CMailAccount& a = GetAccount(row);
    // A field is written where its flag is set; otherwise each account keeps its own value. That
    // lets a mixed selection change the server, say, without levelling the ports.
    if (same.server) a.m_strServer = s.m_strServer;
    if (same.address) a.m_strMailAddress = s.m_strMailAddress;
    if (same.account) a.m_strAccount = s.m_strAccount;
    if (same.auth) a.m_nAuthMethod = s.m_nAuthMethod;
    if (same.spam) a.m_bSpamDelete = s.m_bSpamDelete;
    if (same.port) a.m_nPort = s.m_nPort;
    if (same.ssl) a.m_bSSL = s.m_bSSL;
    if (same.keep) a.m_bKeepInList = s.m_bKeepInList;
    a.EncryptPassword();
    a.UpdateEnabledState();
  }
  m_bAccountsChanged = TRUE;
}

CPageEnables CPropPageMailModel::Enables() const {
  // The answer depends on m_nSelectedCount, which has to match the list at the time of the call.
  const CMailPageButtons b = GetButtons(m_nSelectedCount);
  return {{kIdcMailEdit, b.edit}, {kIdcMailDelete, b.remove}, {kIdcMailDuplicate, b.duplicate},
          {kIdcMailUp, b.up},     {kIdcMailDown, b.down}};
}

PageChanges CPropPageMailModel::Save(CMailPageTarget& target) {
  if (!m_bInitialised) return 0;
  m_target = target;
  // Edits set the account flag well before Save, so its earlier value counts as well. The spam
  // switch counts when SaveTo itself raises the flag. A new pass phrase raises the account flag
  // and so asks for both kinds of save.
  const bool accountsBefore = m_bAccountsChanged != FALSE;
  const bool spamBefore = m_bSpamSwitchChanged != FALSE;
  SaveTo();
  PageChanges changes = 0;
  if (m_bSpamSwitchChanged && !spamBefore) changes |= kNeedSaveIni;
  if (m_bAccountsChanged || accountsBefore) changes |= kNeedSaveIni | kNeedSaveDataFiles;
  return changes;
}

void CPropPageMailModel::SaveTo() {
  const std::vector<BOOL>& checks = m_arrChecks;
  const bool spamRemovalChecked = m_bSpamRemovalChecked;
  const CString& passPhrase = m_strPassPhraseText;
  // Checks and accounts are matched by position. If there are fewer checks than accounts, the
  // remaining accounts keep their state.
  for (int i = 0; i < GetCount() && i < static_cast<int>(checks.size()); ++i) {
    CMailAccount& a = GetAccount(i);
    const BOOL enabled = checks[i] ? TRUE : FALSE;
    if (a.m_bEnabled != enabled) {
      a.m_bEnabled = enabled;
      m_bAccountsChanged = TRUE;
    }
  }
  if (m_target.deleteSpamMail) {
    const BOOL spam = spamRemovalChecked ? TRUE : FALSE;
    if (*m_target.deleteSpamMail != spam) {
      *m_target.deleteSpamMail = spam;
      m_bSpamSwitchChanged = TRUE;
    }
  }
  // The phrase is stored before the accounts are moved, because EncryptPassword runs for each of
  // them further down and has to see the new one.
  if (m_target.passPhrase && *m_target.passPhrase != passPhrase) {
    *m_target.passPhrase = passPhrase;
    if (m_target.storePassPhrase) m_target.storePassPhrase(passPhrase);
    // Every stored password follows the new phrase.
    m_bAccountsChanged = TRUE;
  }
  // Without a change the copies stay in the model and the main window keeps its own account
  // objects.
  if (!m_bAccountsChanged || !m_target.accounts) return;

  CMailAccountArray& main = *m_target.accounts;
  // The lists in use are collected before the old accounts are touched, since the next loop needs
  // the full set to decide which pointers to clear.
  std::unordered_set<const CMailInfoList*> kept;
  for (CMailAccount* a : m_accounts)
    for (CMailInfoList* list : a->m_pMailInfoList)
      if (list) kept.insert(list);
  for (CMailAccount* old : main) {
    if (!old) continue;
    // The lists a working copy shares move on with it.
    for (CMailInfoList*& list : old->m_pMailInfoList)
      if (kept.count(list)) list = nullptr;
    // Old accounts are set aside, not deleted, so pointers to them stay valid until
    // ReleaseReplacedAccounts.
    m_replaced.push_back(old);
  }
  main.RemoveAll();
  for (CMailAccount* a : m_accounts) {
    a->EncryptPassword();
    main.Add(a);
  }
  // This runs once the array is complete, so it covers all the accounts just moved in.
  main.SetMailInfoOwnerAll();
  m_accounts.RemoveAll();  // owned by the main window now
}

void CPropPageMailModel::ReleaseReplacedAccounts() {
  for (CMailAccount* old : m_replaced) delete old;
  // Clearing the array makes a second call harmless, such as the one from the destructor.
  m_replaced.clear();
}

CString GetMailPageToolTip(int controlId) {
  switch (controlId) {
    case kIdcMailList:
      return L"アクセス対象外は左のチェックをオフにして下さい";
    case kIdcMailDelete:
      return L"選択したメールアカウントを削除します";
    case kIdcMailEdit:
      return L"選択したメールアカウントの設定を変更します";
    case kIdcMailDuplicate:
      return L"選択したメールアカウントを複製します";
    case kIdcMailNew:
      return L"新しいメールアカウントを追加します";
    case kIdcMailUp:
      return L"選択したメールアカウントを上へ移動します";
    case kIdcMailDown:
      return L"選択したメールアカウントを下へ移動します";
    case kIdcMailSpamRemoval:
      return L"迷惑メールをサーバーから除去します（アカウントごとの設定も必要です）";
    case kIdcMailPassPhrase:
      return L"保存するパスワードの暗号化に使う文字列です．変更すると全てのパスワードを暗号化し直します";
    case kIdcMailExcludeUrl:
      return L"迷惑メール追加時に抽出対象から除外するURLリストを編集します";
    case kIdcMailSpamList:
      return L"迷惑メールリストを編集します";
    default:
      return CString();
  }
}

CString JoinMailPageUrlList(const CStringArray& list) {
  CString text;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    text += list.GetAt(i);
    // Each entry, the last included, ends with a line break; an empty list gives an empty string.
    text += L"\r\n";
  }
  return text;
}

void SplitMailPageUrlList(const CString& text, CStringArray& list) {
  list.RemoveAll();
  CString line;
  auto flush = [&] {
    line.Trim();
    // Blank lines vanish here, including the empty one between the CR and LF of a single break.
    // The text " a \r\n\r\nb" gives "a" and "b".
    if (!line.IsEmpty()) list.Add(line);
    line.Empty();
  };
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n')
      flush();
    else
      line += c;
  }
  // The last line may have no break after it and would be lost without this call.
  flush();
}
