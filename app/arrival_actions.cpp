/*
 * Carries out the commands of the arrived-mail list: clearing mail records, marking mails for
 * deletion on the server, and adding or removing spam-list and white-list entries. Questions,
 * windows and saving go through m_host; a command asks first, then changes the data, then has the
 * host save or re-match. A change to the spam list is offered to the spam window when that is open
 * or may open, and is made on the list here when the window does not take it. ChangeSpamList
 * records the tab in m_nTab before anything else, because ConfirmSpamChange counts the checked
 * mails of that tab. AddToSpamList is a separate route with its own dialog.
 */
#include "app/arrival_actions.h"

#include "access/mail_account_array.h"
#include "app/app_log.h"
#include "core/unicode_text.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_pattern.h"
#include "mailmodel/spam_source.h"

namespace {

// String 439: an entry of such an address alone would catch every mail.
constexpr const wchar_t* kDangerousWildcardText =
    L"そのようなワイルドカードによるメールアドレスのみの設定は危険です！\r\nパターンマッチも使用してください";

int ListSize(const CMailAccount& account, int tab) {
  const CMailInfoList* list = account.GetMailInfoList(tab);
  return list ? static_cast<int>(list->GetCount()) : 0;
}

CString SubjectAndSender(const CMailInfo& mail) {
  return CString(mail.m_strSubject) + L"\r\n" + CString(mail.m_strFrom);
}

// Looks at the exact slot only, so a wildcard entry that matched the mail is not found here.
// Removal relies on this when the request names no entry: it does not take away a wildcard that
// may cover other senders.
CSpamMail* OwnExactEntry(const CMailInfo& mail, bool white) {
  return mail.Extras().m_pFirstSpamMail[white ? kSlotWhiteExact : kSlotBlackExact];
}

}  // namespace

// Mails of disabled accounts are passed over even when checked. The callback runs in the middle of
// the list walk, so it must not add or remove mails.
template <typename F>
void CArrivalActions::ForEachCheckedMail(int tab, F f) const {
  for (CMailAccount* account : m_host.Accounts()) {
    if (!account->m_bEnabled) continue;
    const CMailInfoList* list = account->GetMailInfoList(tab);
    if (!list) continue;
    for (CObject* p : *list) {
      auto* mail = static_cast<CMailInfo*>(p);
      if (mail->m_bChecked) f(*mail);
    }
  }
}

// Uses the same walk as the actions on checked mails, so the number in a question matches what
// they will touch.
int CArrivalActions::CountCheckedMails(int tab) const {
  int n = 0;
  ForEachCheckedMail(tab, [&n](CMailInfo&) { ++n; });
  return n;
}

// --- clearing ---------------------------------------------------------------------

bool CArrivalActions::FlushMailInfoList(int kind, int tab, CMailAccount* account, CMailInfo* mail, bool checkedOnly) {
  // False means nothing was cleared: an access is running, there was nothing to clear, or the user
  // declined. True means the clearing step ran, even if it removed 0 mails.
  if (m_host.IsAccessBusy()) return false;
  // What is counted is what will go: the enabled accounts' mails only.
  int count = 0;
  CString name;
  // checkedOnly overrides kind here and again at the removal below, so both tests must keep the
  // same order.
  if (checkedOnly) {
    count = CountCheckedMails(tab);
  } else if (kind == kFlushAccount && account) {
    count = ListSize(*account, tab);
    name = account->m_strMailAddress;
  } else if (kind == kFlushMail && mail) {
    count = 1;
    if (mail->m_pMailAccount) name = mail->m_pMailAccount->m_strMailAddress;
  } else {
    // Also reached when kFlushAccount or kFlushMail comes without its pointer. Rewriting kind
    // sends the later branches to "all accounts", so they do not follow a null account or mail.
    kind = kFlushAllAccounts;
    for (CMailAccount* a : m_host.Accounts())
      if (a->m_bEnabled) count += ListSize(*a, tab);
    name = L"全てのメールアカウント";
  }
  if (count == 0) {
    // A single mail always counts 1, so the box appears for an empty account or for all accounts,
    // while having no checked mails ends silently.
    if (!checkedOnly && kind != kFlushMail) {
      CString text;
      text.Format(tab == 0 ? L"%s から読み取ったメール情報はありません。" : L"%s から削除したメール情報はありません。",
                  name.GetString());
      m_host.Ask(CArrivalBox::Information, text);
    }
    return false;
  }
  CString question;
  if (checkedOnly) {
    question.Format(L"チェックマークのついたメール情報%d 件をクリアします。\nメールサーバーに保存されているメールには影響しません。\n\nよろしいですか？",
                    count);
  } else if (tab == 0) {
    question.Format(L"%s から読み取ったメール情報%d 件をクリアします。\nメールサーバーに保存されているメールには影響しません。\n\nよろしいですか？",
                    name.GetString(), count);
  } else {
    question.Format(L"%s から削除したメール情報%d 件をクリアします。\n\nよろしいですか？", name.GetString(), count);
  }
  if (m_host.Ask(CArrivalBox::OkCancelQuestion, question) != kAnswerOk) return false;

  int removed = 0;
  if (checkedOnly) {
    removed = m_host.Accounts().RemoveCheckedMailInfo(tab);
    AppLogLine("CArrivalMailDlg::FlushMailInfoList() - SELECT_MAIL_CHECKED, Flashed=%d", removed);
  } else if (kind == kFlushAccount) {
    removed = account->RemoveAllMailInfo(tab);
    AppLogLine("CArrivalMailDlg::FlushMailInfoList() - SELECT_MAIL_ACCOUNT, Flashed=%d", removed);
  } else if (kind == kFlushMail) {
    // A mail without an account cannot be removed and counts 0. The pointer is not used again
    // after RemoveMailInfo.
    removed = (mail->m_pMailAccount && mail->m_pMailAccount->RemoveMailInfo(mail)) ? 1 : 0;
    AppLogLine("CArrivalMailDlg::FlushMailInfoList() - SELECT_MAIL_INFO, Flashed=%d", removed);
  } else {
    removed = m_host.Accounts().RemoveAllMailInfo(tab);
    AppLogLine("CArrivalMailDlg::FlushMailInfoList() - SELECT_SPACE_AREA, Flashed=%d", removed);
  }
  m_host.AfterClearing();
  // The flag follows the tab: 4 for tab 0, 8 for the other. SetServerDeletionMark reserves 4 as
  // well, since it works on tab 0.
  m_host.ReserveSave(tab == 0 ? 4 : 8);
  return true;
}

// --- server-deletion marks ----------------------------------------------------------

bool CArrivalActions::SetServerDeletionMark(bool mark, CMailInfo* mail) {
  // Only setting the mark needs consent, as it leads to the mail being deleted from the server;
  // taking it off asks nothing. Without a mail the command covers the checked mails of tab 0.
  if (mark) {
    CString question;
    if (mail) {
      question.Format(L"次回のメールチェック時に、このメールをメールサーバーから完全に削除します。よろしいですか？\n\nタイトル:\t%s\nアドレス:\t%s",
                      CString(mail->m_strSubject).GetString(), CString(mail->m_strFrom).GetString());
    } else {
      question.Format(L"次回のメールチェック時に、これら%d 件のメールをメールサーバーから完全に削除します。\n\nよろしいですか？",
                      CountCheckedMails(0));
    }
    if (m_host.Ask(CArrivalBox::OkCancelWarning, question) != kAnswerOk) return false;
  }
  if (mail) {
    mail->m_bDeleteOnServer = mark ? TRUE : FALSE;
  } else {
    ForEachCheckedMail(0, [mark](CMailInfo& m) { m.m_bDeleteOnServer = mark ? TRUE : FALSE; });
  }
  m_host.ReserveSave(4);
  return true;
}

// --- the spam list ------------------------------------------------------------------------

int CArrivalActions::ConfirmSpamChange(bool add, CMailInfo* mail, bool white, CSpamChangeRequest* request,
                                       CSpamSourceInfo* info) {
  // The result's meaning depends on the path: adding one mail returns the dialog's kAppend values,
  // the other paths kAnswerOk, kAnswerCancel or kSpamChangeGoOn. Callers therefore test for the
  // cancel value of their own path and let everything else proceed.
  if (add && mail && request && info) {
    CSpamAppendRequest dialog;
    dialog.kind = request->kind;
    dialog.text = SubjectAndSender(*mail);
    if (request->kind == kSpamAddPattern) {
      CString body;
      CMailTextViews(*mail).GetBodyTextCrLf(body, TRUE);
      dialog.text += L"\r\n" + body;
    }
    dialog.address = info->m_strAddress;
    dialog.mode = 1;
    if (request->kind == kSpamAddUrls) dialog.strings.Copy(info->m_strBodyTexts);
    const int result = m_host.RunAppendDialog(dialog);
    // The user's edits reach info only on an add answer; any other result leaves it as the caller
    // filled it.
    if (result == kAppendAdd || result == kAppendAddAndEdit) {
      info->m_strAddress = dialog.address;
      if (request->kind == kSpamAddUrls) info->m_strBodyTexts.Copy(dialog.strings);
      // Checked on what came back, since the user may have changed the address or the strings.
      // Returning cancel makes ChangeForMail stop after this one warning.
      if (IsCatchAllSource(*info)) {
        m_host.Ask(CArrivalBox::Information, kDangerousWildcardText);
        return kAppendCancel;
      }
    }
    return result;
  }
  if (add) {
    CString question;
    question.Format(white ? L"これら%d 件のメールアドレスをホワイトリストに追加して保護対象にします。\n\nよろしいですか？"
                          : L"これら%d 件のメールアドレスを迷惑メールリストに追加して削除対象にします。\n\nよろしいですか？",
                    CountCheckedMails(m_nTab));
    return m_host.Ask(CArrivalBox::OkCancelInformation, question) == kAnswerOk ? kAnswerOk : kAnswerCancel;
  }
  if (mail) {
    // ChangeSpamList has already asked about the removal, so a black entry goes on unasked; a
    // white one needs a second yes.
    if (!white) return kSpamChangeGoOn;
    return m_host.Ask(CArrivalBox::OkCancelInformation, L"これはホワイトリストのエントリです。\r\nリストから除いてもよろしいですか？") ==
                   kAnswerOk
               ? kAnswerOk
               : kAnswerCancel;
  }
  bool anyWhite = false;
  // One white-matched mail is enough: with 5 checked and 1 of them white, a single question covers
  // all 5.
  ForEachCheckedMail(m_nTab, [&anyWhite](CMailInfo& m) { anyWhite = anyWhite || m.IsWhiteMatched(); });
  if (!anyWhite) return kSpamChangeGoOn;
  return m_host.Ask(CArrivalBox::OkCancelInformation,
                    L"ホワイトリストのエントリを含んでいますが\r\nこれらすべてリストから除いてもよろしいですか？") == kAnswerOk
             ? kAnswerOk
             : kAnswerCancel;
}

// Fills what the kinds of entry have in common and leaves the address and match texts to the
// caller. info keeps a pointer to the mail, not a copy, so the mail must outlive its use.
void CArrivalActions::FillSource(CSpamSourceInfo& info, const CMailInfo& mail, int kind, bool white) {
  info.m_nCommand = kind;
  info.m_strComment = m_host.CommentUpdateSubject() ? CString(mail.m_strSubject) : CString();
  info.m_strReceived = mail.m_strReceivedHost;
  info.m_nType = white ? kSpamTypeWhite : kSpamTypeBlack;
  info.m_pMail = const_cast<CMailInfo*>(&mail);
}

CSpamChangeResult CArrivalActions::ChangeSpamList(const CSpamChangeRequest& request, int tab) {
  // Must precede the confirmations, which count and inspect the checked mails through m_nTab.
  m_nTab = tab;
  if (!request.add) {
    const wchar_t* question = request.white ? L"これをホワイトリストから削除します。\r\nよろしいですか？"
                                            : L"これを迷惑メールリストから削除します。\r\nよろしいですか？";
    if (m_host.Ask(CArrivalBox::OkCancelInformation, question) != kAnswerOk) return {};
  }
  // Read before the change, because the change itself may open the window.
  const bool windowWasOpen = m_host.IsSpamWndOpen();
  CSpamChangeResult result;
  bool changed = false;
  if (request.bulk) {
    changed = ChangeForCheckedMails(request, tab);
  } else {
    result = ChangeForMail(request);
    changed = result.added || result.removed;
  }
  // Needed only for changes made here. When the window took the request, changed is false and the
  // returned result is empty, so an empty result does not prove that nothing will happen. A bulk
  // change also returns an empty result.
  if (changed) m_host.StartSpamUpdateThread();
  // Depends on how the add began, not on its outcome: planning is put off even if no entry went
  // in.
  if (request.add && !windowWasOpen && !m_host.AutoOpenSpamWnd()) m_host.DelayPlanning(10);
  return result;
}

bool CArrivalActions::ChangeForCheckedMails(const CSpamChangeRequest& request, int tab) {
  if (ConfirmSpamChange(request.add, nullptr, request.white, nullptr, nullptr) == kAnswerCancel) return false;
  // Through the window when it is open or opens for it; else (an access
  // keeps it closed) the list is changed here.
  if ((m_host.IsSpamWndOpen() || (request.add && m_host.AutoOpenSpamWnd())) &&
      m_host.PostSpamWndWith(request.add ? (request.white ? kSpamWndAddCheckedWhite : kSpamWndAddChecked)
                                         : kSpamWndRemoveChecked,
                             tab)) {
    // False although the change is under way: the window has taken it over, so the caller must not
    // start the update thread for it.
    return false;
  }
  bool changed = false;
  CSpamMailArray& list = m_host.SpamList();
  std::vector<CMailInfo*> mails;
  // Collected first, so the walk over the accounts' lists is finished before entries are added or
  // removed.
  ForEachCheckedMail(tab, [&mails](CMailInfo& m) { mails.push_back(&m); });
  for (CMailInfo* mail : mails) {
    if (request.add) {
      CSpamSourceInfo info;
      FillSource(info, *mail, request.kind, request.white);
      if (request.kind == kSpamAddAddress) info.m_strAddress = mail->m_strFromAddress;
      if (list.AddNewEntry(info)) changed = true;
    } else if (CSpamMail* entry = OwnExactEntry(*mail, request.white)) {
      if (list.RemoveEntry(entry, true)) changed = true;
    }
  }
  return changed;
}

// The exact entry is preferred and a wildcard is shown only in its absence. The window gets the
// entry's id rather than its pointer. False means there is no entry or the window did not take the
// request.
bool CArrivalActions::EditEntryOfMail(const CMailInfo& mail, bool white) {
  CSpamMail* entry = OwnExactEntry(mail, white);
  if (!entry) entry = mail.Extras().m_pFirstSpamMail[white ? kSlotWhiteWildcard : kSlotBlackWildcard];
  if (!entry) return false;
  return m_host.PostSpamWndEntry(kSpamWndShowEntry, entry->GetEntryId());
}

CSpamChangeResult CArrivalActions::ChangeForMail(CSpamChangeRequest request) {
  CMailInfo* mail = request.mail;
  if (!mail) return {};
  CSpamMailArray& list = m_host.SpamList();
  if (!request.add) {
    if (ConfirmSpamChange(false, mail, request.white, &request, nullptr) == kAnswerCancel) return {};
    // An entry named in the request wins over the one found through the mail.
    CSpamMail* entry = request.entry ? request.entry : OwnExactEntry(*mail, request.white);
    if (!entry) return {};
    // An open window does the removal itself, and the empty result keeps the caller from starting
    // an update. Unlike an add, a removal does not try to open the window.
    if (m_host.IsSpamWndOpen() && m_host.PostSpamWndEntry(kSpamWndRemove, entry->GetEntryId())) return {};
    return {nullptr, list.RemoveEntry(entry, true) != nullptr};
  }

  CSpamSourceInfo info;
  FillSource(info, *mail, request.kind, request.white);
  bool edit = request.pattern;
  switch (request.kind) {
    case kSpamAddUrls:
      // A URL entry is meant to match by its texts whoever the sender is, so the address is the
      // wildcard and the method is "contains".
      info.m_strAddress = L"%";
      m_host.GetMailUrls(*mail, info.m_strBodyTexts);
      info.m_nMethod = kSpamMethodContains;
      break;
    case kSpamAddPattern:
      info.m_strAddress = mail->m_strFromAddress;
      info.SetFromMail(*mail, MailModelHost().GetSettings().bMatchStopInAttach != FALSE);
      // A pattern always goes to the editor, whatever the request says.
      edit = true;
      break;
    default:
      info.m_strAddress = mail->m_strFromAddress;
      break;
  }
  if (m_host.VerifySpamChange()) {
    const int answer = ConfirmSpamChange(true, mail, request.white, &request, &info);
    if (answer == kAppendCancel) return {};
    if (answer == kAppendAddAndEdit) edit = true;
  }
  // Repeated here because the check in ConfirmSpamChange is skipped when verification is off.
  if (IsCatchAllSource(info)) {
    m_host.Ask(CArrivalBox::Information, kDangerousWildcardText);
    return {};
  }
  // Only an entry made of an address alone is compared here; one with match data may share its
  // address with another entry. Whether or not the user wants to see the duplicate, the add ends.
  if (!info.HasData()) {
    if (CSpamMail* same = list.FindDuplicate(info.m_strAddress, false, nullptr)) {
      CString question;
      question.Format(L"同じメールアドレスのエントリが登録済みです．それを表示しますか？\r\n\r\nアドレス: %s",
                      same->GetAddress().GetString());
      if (m_host.Ask(CArrivalBox::YesNoInformation, question) == kAnswerYes)
        m_host.PostSpamWndEntry(kSpamWndShowDuplicate, same->GetEntryId());
      return {};
    }
  }
  // The order matters: AutoOpenSpamWnd is called only when the window is closed and no editing is
  // wanted. An entry to be edited is offered to the window in any case.
  if (m_host.IsSpamWndOpen() || edit || m_host.AutoOpenSpamWnd()) {
    info.m_nFlag = edit ? 1 : 0;
    if (m_host.PostSpamWndRecord(edit ? kSpamWndAddAndEdit : kSpamWndAdd, info)) return {};
    // The window cannot open now: the entry goes in without it.
    info.m_nFlag = 0;
  }
  return {list.AddNewEntry(info), false};
}

// Null covers more than failure: it is also returned when the user cancels and when the window
// accepts the record and adds the entry itself.
CSpamMail* CArrivalActions::AddToSpamList(int kind, int mode, CMailInfo* mail, const CString& text) {
  if (!mail) return nullptr;
  CSpamAppendRequest dialog;
  dialog.kind = kind;
  dialog.message = L"迷惑メールリストに追加して削除対象にします。";
  dialog.text = SubjectAndSender(*mail);
  dialog.mode = mode;
  dialog.address = kind == kSpamAddAddress ? CString(mail->m_strFromAddress) : CString(L"%");
  if (!text.IsEmpty()) {
    // Mode 3 holds attachment names, so "a.zip,b.exe" becomes two strings. In the other modes a
    // comma belongs to the text, which stays one string.
    if (mode == 3) {
      SplitString(text, L',', dialog.strings);
    } else {
      dialog.strings.Add(text);
    }
  } else if (kind == kSpamAddSenderName) {
    dialog.strings.Add(mail->GetSenderName());
  } else if (kind == kSpamAddSubject) {
    dialog.strings.Add(mail->m_strSubject);
  }
  dialog.target = kind == kSpamAddSenderName ? kSpamTargetSenderName : kind == kSpamAddSubject ? kSpamTargetSubject : mode;
  const int result = m_host.RunAppendDialog(dialog);
  if (result != kAppendAdd && result != kAppendAddAndEdit) return nullptr;

  CSpamSourceInfo info;
  info.m_nCommand = kind;
  info.m_strAddress = dialog.address;
  info.m_nType = kSpamTypeBlack;
  info.m_nMethod = kSpamMethodContains;
  info.m_pMail = mail;
  const CStringArray& items = dialog.strings;
  // The subject, host and sender-name fields hold one text, so they take the first string and
  // ignore the rest; the list fields copy them all.
  const CString first = items.IsEmpty() ? CString() : items[0];
  // A string's part of the mail is the one chosen in the dialog.
  const bool stringKind = kind == kSpamAddString || kind == kSpamAddSenderName || kind == kSpamAddSubject;
  // Read after the dialog, so its choice counts for the string kinds: called with mode 1 but set
  // to target 0 there, the text goes to the subject instead of the body. Other kinds keep the
  // caller's mode. A value outside 0 to 7 fills no text field, leaving the address to the
  // catch-all check below.
  switch (stringKind ? dialog.target : mode) {
    case 0: info.m_strSubject = first; break;
    case 1: info.m_strBodyTexts.Copy(items); break;
    case 2: info.m_strHost = first; break;
    case 3: info.m_strAttachmentNames.Copy(items); break;
    case 4: info.m_strHeaderTexts.Copy(items); break;
    case 5: info.m_strArchiveNames.Copy(items); break;
    case 6: info.m_strHtmlTexts.Copy(items); break;
    case 7: info.m_strSenderName = first; break;
    default: break;
  }
  if (IsCatchAllSource(info)) {
    m_host.Ask(CArrivalBox::Information, kDangerousWildcardText);
    return nullptr;
  }
  if (m_host.IsSpamWndOpen() || result == kAppendAddAndEdit || m_host.AutoOpenSpamWnd()) {
    info.m_nFlag = result == kAppendAddAndEdit ? 1 : 0;
    if (m_host.PostSpamWndRecord(result == kAppendAddAndEdit ? kSpamWndAddAndEdit : kSpamWndAdd, info)) return nullptr;
    // The window did not take the record, so the edit request is dropped and the entry is added as
    // it is.
    info.m_nFlag = 0;
  }
  CSpamMail* added = m_host.SpamList().AddNewEntry(info);
  // Started here because this route does not pass through ChangeSpamList, which does it for the
  // other changes.
  if (added) m_host.StartSpamUpdateThread();
  return added;
}
