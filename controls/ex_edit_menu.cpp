/*
 * Decides what the edit's context menu shows and what a chosen command means, both from a
 * CExEditMenuFacts the caller has filled in. ApplyExEditMenuState sets up the popup before it
 * opens, and ExEditMenuAction turns the command picked into a description of the work, which the
 * caller then carries out. The host is kept separately, in one pointer shared by the whole
 * program.
 */
#include "controls/ex_edit_menu.h"

#include "app/command_ids.h"
#include "app/icon_menu.h"
#include "controls/ex_edit.h"

namespace {

// Built on first use and kept for the life of the program, so GetExEditHost has something to
// return while no host is set.
IExEditHost& DefaultHost() {
  static IExEditHost host;
  return host;
}
// Not owned: a host must stay alive until SetExEditHost replaces it or clears it with null, which
// brings the default back.
IExEditHost* g_pHost = nullptr;

// The five add items: their texts and icons, ordinary and while a spam
// entry's property dialog is open.
struct CAddItem {
  UINT id;
  const wchar_t* text;
  UINT icon;
  const wchar_t* editingText;
  UINT editingIcon;
};
// The loop in ApplyExEditMenuState writes both text and icon for each row, so changing between
// ordinary and editing state leaves nothing behind from the other.
constexpr CAddItem kAddItems[] = {
    {kCmdAddAddressToSpamList, L"メールアドレスを迷惑メールに追加", 316, L"メールアドレスを編集中迷惑メールに設定", 620},
    {kCmdAddSenderNameToSpamList, L"送信者名を迷惑メールに追加", 657, L"送信者名を編集中迷惑メールに追加", 658},
    {kCmdAddSubjectToSpamList, L"タイトルを迷惑メールに追加", 661, L"タイトルを編集中迷惑メールに追加", 662},
    {kCmdAddLinkToSpamList, L"選択URLを迷惑メールに追加", 315, L"選択URLを編集中迷惑メールに追加", 526},
    {kCmdAddSelectionToSpamList, L"選択文字列を迷惑メールに追加", 525, L"選択文字列を編集中迷惑メールに追加", 527},
};

// The field kinds the add items pass: the address, sender name and title
// their own, the link and the selection the kind the edit last reported.
constexpr int kFieldKindAddress = -1;
constexpr int kFieldKindTitle = 0;
constexpr int kFieldKindSender = 7;

}  // namespace

IExEditHost& GetExEditHost() { return g_pHost ? *g_pHost : DefaultHost(); }
void SetExEditHost(IExEditHost* host) { g_pHost = host; }

void ApplyExEditMenuState(CIconPopupMenu& popup, const CExEditMenuFacts& f) {
  popup.ResetItems();
  popup.ShowItem(kCmdShowHtmlSource, f.hasHtmlView);
  popup.ShowItem(kCmdAddSelectionToSpamList, f.hasMail || f.spamFieldKind != kSpamFieldKindNone);
  popup.ShowItem(kCmdAddAddressToSpamList, f.hasMail);
  popup.ShowItem(kCmdAddSenderNameToSpamList, f.hasMail);
  popup.ShowItem(kCmdAddSubjectToSpamList, f.hasMail);
  // An empty link hides the open, copy and add-link items together.
  const bool hasLink = !f.link.IsEmpty();
  popup.ShowItem(kCmdOpenInBrowser, hasLink);
  popup.ShowItem(kCmdCopyLink, hasLink);
  popup.ShowItem(kCmdAddLinkToSpamList, hasLink);
  popup.ShowItem(kCmdEditRequested, f.showEditCmd);

  for (const CAddItem& item : kAddItems) {
    popup.SetItemText(item.id, f.spamEntryDialogOpen ? item.editingText : item.text, false);
    popup.SetItemIcon(item.id, f.spamEntryDialogOpen ? item.editingIcon : item.icon);
  }

  popup.EnableItem(kCmdEditCopy, !f.selectionEmpty);
  // Read-only hides the changing commands instead of greying them. Copy stays and depends just on
  // the selection.
  if (f.readOnly) {
    popup.ShowItem(kCmdEditUndo, false);
    popup.ShowItem(kCmdEditRedo, false);
    popup.ShowItem(kCmdEditCut, false);
    popup.ShowItem(kCmdEditPaste, false);
  } else {
    popup.EnableItem(kCmdEditUndo, f.canUndo);
    popup.EnableItem(kCmdEditRedo, f.canRedo);
    popup.EnableItem(kCmdEditCut, !f.selectionEmpty);
    popup.EnableItem(kCmdEditPaste, f.clipboardHasText);
  }

  // Has to follow the loop above, which sets this item's text anew and would wipe out the suffix.
  if (f.excluded) popup.AppendItemText(kCmdAddLinkToSpamList, kExcludedUrlSuffix, true);

  popup.EnableItem(kCmdAddAddressToSpamList, !f.busy);
  popup.EnableItem(kCmdAddSubjectToSpamList, !f.busy);
  // Needs a sender name as well, as a mail may come without one.
  popup.EnableItem(kCmdAddSenderNameToSpamList, !f.busy && !f.senderName.IsEmpty());
  popup.EnableItem(kCmdAddLinkToSpamList, !f.busy && !f.excluded);
  popup.EnableItem(kCmdAddSelectionToSpamList, !f.busy && !f.selectionEmpty);

  popup.ShowItem(kCmdListOperations, f.hasListOp);
  // Comes after the last ShowItem, because hiding items is what can leave separators with nothing
  // between them.
  popup.RemoveExtraSeparators();
}

CExEditMenuAction ExEditMenuAction(UINT command, const CExEditMenuFacts& f, CMailInfo* mail,
                                   const CString& escapedLink, const CString& selection) {
  using K = CExEditMenuAction::Kind;
  CExEditMenuAction a;
  auto add = [&](int code, int fieldKind, const CString& text) {
    // Without a mail the action stays as constructed, whatever add command was chosen.
    if (!mail) return;
    a.kind = K::AddToSpam;
    a.request.code = code;
    a.request.fieldKind = fieldKind;
    a.request.mail = mail;
    a.request.text = text;
  };
  switch (command) {
    case kCmdAddAddressToSpamList: add(kSpamCodeAddress, kFieldKindAddress, CString()); break;
    case kCmdAddSenderNameToSpamList: add(kSpamCodeSenderName, kFieldKindSender, CString()); break;
    case kCmdAddSubjectToSpamList: add(kSpamCodeTitle, kFieldKindTitle, CString()); break;
    case kCmdAddLinkToSpamList: add(kSpamCodeLink, f.spamFieldKind, escapedLink); break;
    case kCmdAddSelectionToSpamList:
      // Kind -1 is the address's own, and selected text is not passed under it: -1 becomes 7, the
      // sender's kind, while other values such as 0 go through unchanged.
      add(kSpamCodeSelection, f.spamFieldKind == -1 ? kFieldKindSender : f.spamFieldKind, selection);
      break;
    case kCmdOpenInBrowser: a.kind = K::OpenUrl; a.text = f.link; break;
    case kCmdCopyLink: a.kind = K::CopyLink; a.text = f.link; break;
    // Repeats the condition that shows the item, so the command yields no action when there is no
    // HTML view. The list operation below is guarded the same way.
    case kCmdShowHtmlSource: if (f.hasHtmlView) a.kind = K::ViewSource; break;
    case kCmdEditRequested: a.kind = K::PostEditCmd; break;
    case kCmdSelectLine: a.kind = K::SelectLine; break;
    case kCmdListOperations: if (f.hasListOp) a.kind = K::ListOp; break;
    case kCmdEditCopy: a.kind = K::Copy; break;
    case kCmdEditCut: a.kind = K::Cut; break;
    case kCmdEditFind: a.kind = K::Find; break;
    case kCmdEditPaste: a.kind = K::Paste; break;
    case kCmdEditSelectAll: a.kind = K::SelectAll; break;
    case kCmdEditUndo: a.kind = K::Undo; break;
    case kCmdEditRedo: a.kind = K::Redo; break;
    default: break;
  }
  return a;
}
