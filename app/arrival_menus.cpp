/*
 * Translates a snapshot of the list into the look of its two popups. Both setups run in the same
 * order: reset the menu to its full item list, set what shows and what is enabled for each
 * command, then remove the separators that hidden items leave behind. Showing and enabling are
 * decided apart, so a command can stay visible but greyed while the list is busy. Mail facts come
 * from FillMailMenuState; the caller supplies the other fields.
 */
#include "app/arrival_menus.h"

#include "app/command_ids.h"
#include "app/icon_menu.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/mail_info.h"
#include "platform/collections.h"

namespace {

void Set(CIconPopupMenu& menu, UINT id, bool shown, bool enabled) {
  menu.ShowItem(id, shown);
  menu.EnableItem(id, enabled);
}

}  // namespace

void PrepareAccountMenu(CIconPopupMenu& menu, const CAccountMenuState& s) {
  menu.ResetItems();
  const bool e = s.enabled;
  const int n = s.mails;
  const int c = s.checked;
  Set(menu, kCmdAccountSettings, s.onAccount, e);
  Set(menu, kCmdAccessNow, s.onAccount && s.tab == 0 && s.enabledAccounts > 1, e);
  // With 5 mails and 2 checked both commands work; at 5 of 5 checking greys, at 0 of 5 unchecking
  // does, and an empty list greys both.
  Set(menu, kCmdCheckAll, true, e && n > 0 && c != n);
  Set(menu, kCmdUncheckAll, true, e && n > 0 && c > 0);
  Set(menu, kCmdClearMailInfo, c == 0, e && n > 0);
  Set(menu, kCmdClearAllMailInfo, c > 0, e && n > 0);
  Set(menu, kCmdFind, true, n > 0);
  menu.RemoveExtraSeparators();
}

void PrepareMailMenu(CIconPopupMenu& menu, const CMailMenuState& s) {
  menu.ResetItems();
  const bool e = s.enabled;
  const bool c = s.checked;
  // A mail matched by nothing but a wildcard spam entry can still be added; an exact spam entry or
  // a white match rules it out.
  const bool canAdd = !s.exactSpam && !s.anyWhite;
  const bool received = s.tab == 0;
  Set(menu, kCmdOpenAttachment, s.attachments, true);
  Set(menu, kCmdSaveAttachment, s.attachments, true);

  Set(menu, kCmdExtractMatchingSpamEntries, s.matchedEntries >= 1, e && s.matchedEntries >= 1);
  // Three matched entries turn the item's text into that text plus (3件).
  if (s.matchedEntries >= 1) {
    CString text;
    menu.GetItemText(kCmdExtractMatchingSpamEntries, text);
    CString withCount;
    withCount.Format(L"%s (%d件)", text.GetString(), s.matchedEntries);
    menu.SetItemText(kCmdExtractMatchingSpamEntries, withCount, true);
  }
  Set(menu, kCmdEditSpamEntryOfMail, s.anySpam, e && s.anySpam);
  Set(menu, kCmdEditWhiteEntryOfMail, s.anyWhite, e && s.anyWhite);
  Set(menu, kCmdEditSpamEntryOfHit, false, false);
  Set(menu, kCmdEditWhiteEntryOfHit, false, false);
  Set(menu, kCmdRemoveFromSpamList, !c && s.exactSpam, e && s.exactSpam);
  Set(menu, kCmdUndoAddToSpamList, !c && s.linkedIsWildcardEntry, e && s.linkedIsWildcardEntry);
  Set(menu, kCmdRemoveFromWhiteList, !c && s.exactWhite, e && s.exactWhite);

  Set(menu, kCmdAddAddressToSpamList, !c && canAdd, e && canAdd);
  // An open property dialog keeps this usable although the list is otherwise disabled, but a mail
  // whose URLs are all excluded leaves it greyed.
  Set(menu, kCmdAddUrlToSpamList, !c && canAdd, (e || s.propDlgOpen) && canAdd && s.urlsNotExcluded);
  if (s.urlsExcluded) {
    menu.AppendItemText(kCmdAddUrlToSpamList, s.urlsNotExcluded ? L" ...(除外URLあり)" : L" ...(すべて除外URLです)", true);
  }
  menu.SetItemIcon(kCmdAddUrlToSpamList, s.propDlgOpen ? kIconAddUrlToEditedEntry : kIconAddUrlToSpamList);
  Set(menu, kCmdMakeSpamPattern, !c && canAdd, e && canAdd);
  Set(menu, kCmdAddToWhiteList, !c && !s.exactWhite, e && !s.exactWhite);
  // The spread of the marks decides which bulk commands show: Mixed shows adding and removing
  // together, All just removing, None just adding.
  Set(menu, kCmdAddAllToSpamList, c && s.exactSpamMarks != CMarkSpread::All, e);
  Set(menu, kCmdAddAllToWhiteList, c && s.exactSpamMarks != CMarkSpread::All, e);
  Set(menu, kCmdRemoveAllFromSpamList, c && s.exactSpamMarks != CMarkSpread::None, e);

  // Deletion from the server: the received tab only.
  Set(menu, kCmdDeleteFromServer, received && !c && !s.serverDelete, e && !s.serverDelete);
  Set(menu, kCmdUndoDeleteFromServer, received && !c && s.serverDelete, e && s.serverDelete);
  Set(menu, kCmdDeleteAllFromServer, received && c && s.deletionMarks != CMarkSpread::All, e);
  Set(menu, kCmdUndoDeleteAllFromServer, received && c && s.deletionMarks != CMarkSpread::None, e);

  const int n = s.accountMails;
  const int checkedInAccount = s.accountChecked;
  // The flat display has no account rows to click, so the account's check commands appear in the
  // mail's menu there.
  Set(menu, kCmdCheckAll, s.flat, e && n > 0 && checkedInAccount != n);
  Set(menu, kCmdUncheckAll, s.flat, e && n > 0 && checkedInAccount > 0);
  Set(menu, kCmdClearMailInfo, !c, e);
  Set(menu, kCmdClearAllMailInfo, c, e);
  Set(menu, kCmdFind, true, true);
  menu.RemoveExtraSeparators();
}

void FillMailMenuState(const CMailInfo& mail, CMailMenuState& s) {
  s.checked = mail.m_bChecked != FALSE;
  s.exactSpam = mail.Extras().m_pFirstSpamMail[kSlotBlackExact] != nullptr;
  s.exactWhite = mail.Extras().m_pFirstSpamMail[kSlotWhiteExact] != nullptr;
  s.anySpam = mail.IsBlackMatched() != FALSE;
  s.anyWhite = mail.IsWhiteMatched() != FALSE;
  s.serverDelete = mail.m_bDeleteOnServer != FALSE;
  s.matchedEntries = static_cast<int>(mail.Extras().m_SpamMails.GetSize());
  s.attachments = mail.HasAttachmentNames() != FALSE;
}
