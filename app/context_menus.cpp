/*
 * Keeps the program's popup menus as static tables and builds CIconMenu objects from them. The
 * context menus take two steps: LoadContextMenus creates the popups without icons, then
 * SetMenuIcons adds the icons from a second table, joined to the first by popup title and command
 * id. The spam editor's menu bar needs one step, since its rows carry their icons. The tables are
 * built once, on first use, and shared, while each load call returns a new menu that the caller
 * owns.
 */
#include "app/context_menus.h"

#include "app/command_ids.h"
#include "core/main_wnd_messages.h"

namespace {

// One line of a popup. LoadContextMenus reads the kind from id and text together: {0, text, 0}
// opens a submenu, {0, nullptr, 1} is a separator inside it, and a row with a nonzero id is a
// command.
struct Row {
  UINT id;  // 0 with text: a submenu opens; 0 without: a separator
  const wchar_t* text;
  int depth;  // 1: inside the submenu above
};

// The title is the key that the rows of MenuIconTable repeat to reach this popup. Renaming it here
// alone would leave the popup's items without their icons.
struct Popup {
  const wchar_t* title;
  std::vector<Row> rows;
};

// Rows are appended in the order written, so moving one moves the menu item. A command may stand
// in several popups, as kCmdFind does, and under different labels, as kCmdAccessNow does in
// TrayMenu and MailAccount. In Mail the edit commands for a mail and for a hit share their labels,
// and only the ids tell them apart.
const std::vector<Popup>& Popups() {
  static const std::vector<Popup> popups = {
      {L"TrayMenu",
       {{kCmdTogglePause, L"一時休止", 0},
        {kCmdAccessNow, L"今すぐアクセス", 0},
        {0, L"アクセス時間リセット", 0},
        {kCmdLastAccessBackOneDay, L"リセット", 1},
        {0, nullptr, 1},
        {kCmdAccessIn30s, L"30秒後にアクセス", 1},
        {kCmdAccessIn62s, L"1分後にアクセス", 1},
        {kCmdAccessIn70s, L"1分10秒後にアクセス", 1},
        {kCmdAccessIn10min, L"10分後にアクセス", 1},
        {0, nullptr, 0},
        {kCmdArrivalMailDlg, L"メール一覧", 0},
        {kCommandConfig, L"設定", 0},
        {kCommandSpamList, L"迷惑メールリスト", 0},
        {0, nullptr, 0},
        {kCommandHelp, L"ヘルプ", 0},
        {kCommandAppAbout, L"バージョン情報", 0},
        {kCommandAppExit, L"Quillon終了", 0}}},
      {L"MailAccount",
       {{kCmdAccountSettings, L"メールアカウントの設定", 0},
        {kCmdAccessNow, L"このサーバーを今すぐアクセス", 0},
        {0, nullptr, 0},
        {kCmdCheckAll, L"全てチェックマークする", 0},
        {kCmdUncheckAll, L"全てチェックマーク解除する", 0},
        {0, nullptr, 0},
        {kCmdClearMailInfo, L"メール情報をクリア", 0},
        {kCmdClearAllMailInfo, L"一括　メール情報をクリア", 0},
        {kCmdFind, L"検索", 0}}},
      {L"Mail",
       {{kCmdOpenAttachment, L"添付ファイルを開く", 0},
        {kCmdSaveAttachment, L"添付ファイルの保存", 0},
        {0, nullptr, 0},
        {kCmdExtractMatchingSpamEntries, L"マッチする迷惑メールリストを全て抽出", 0},
        {kCmdEditSpamEntryOfMail, L"迷惑メールリストを編集", 0},
        {kCmdEditWhiteEntryOfMail, L"ホワイトリストを編集", 0},
        {kCmdEditSpamEntryOfHit, L"迷惑メールリストを編集", 0},
        {kCmdEditWhiteEntryOfHit, L"ホワイトリストを編集", 0},
        {kCmdRemoveFromSpamList, L"迷惑メールリストから除く", 0},
        {kCmdUndoAddToSpamList, L"迷惑メールの追加取消", 0},
        {kCmdRemoveFromWhiteList, L"ホワイトリストから除く", 0},
        {0, nullptr, 0},
        {kCmdAddAddressToSpamList, L"迷惑メールに追加(メールアドレスで)", 0},
        {kCmdAddUrlToSpamList, L"迷惑メールに追加(本文中URLで)", 0},
        {kCmdMakeSpamPattern, L"迷惑メールパターンのもとを作成・編集", 0},
        {kCmdAddToWhiteList, L"ホワイトリストに追加", 0},
        {kCmdAddAllToSpamList, L"一括　迷惑メールに追加", 0},
        {kCmdAddAllToWhiteList, L"一括　ホワイトリストに追加", 0},
        {kCmdRemoveAllFromSpamList, L"一括　迷惑メールから除く", 0},
        {0, nullptr, 0},
        {kCmdDeleteFromServer, L"サーバーから削除", 0},
        {kCmdUndoDeleteFromServer, L"サーバーから削除を取り消す", 0},
        {kCmdDeleteAllFromServer, L"一括　サーバーから削除", 0},
        {kCmdUndoDeleteAllFromServer, L"一括　サーバーから削除を取り消す", 0},
        {0, nullptr, 0},
        {kCmdCheckAll, L"全てチェックマークする", 0},
        {kCmdUncheckAll, L"全てチェックマーク解除する", 0},
        {0, nullptr, 0},
        {kCmdClearMailInfo, L"メール情報をクリア", 0},
        {kCmdClearAllMailInfo, L"一括　メール情報をクリア", 0},
        {kCmdFind, L"検索", 0}}},
      {L"Message",
       {{kCmdArrivalMailDlg, L"メール一覧", 0}, {kCmdStartMailer, L"メールソフト起動", 0}, {kCmdCloseMessageWnd, L"閉じる", 0}}},
      {L"PatternListMenu",
       {{kCmdEditPattern, L"編集", 0},
        {kCmdInsertPattern, L"新規挿入", 0},
        {kCmdDeletePattern, L"削除", 0},
        {0, nullptr, 0},
        {kCmdCutPattern, L"切り取り", 0},
        {kCmdCopyPattern, L"コピー", 0},
        {kCmdPastePattern, L"貼り付け", 0},
        {0, nullptr, 0},
        {kCmdCopyFromMailList, L"メール一覧からコピー", 0}}},
      {L"TextEdit",
       {{kCmdAddAddressToSpamList, L"メールアドレスを迷惑メールに追加", 0},
        {kCmdAddSenderNameToSpamList, L"送信者名を迷惑メールに追加", 0},
        {kCmdAddSubjectToSpamList, L"タイトルを迷惑メールに追加", 0},
        {kCmdAddLinkToSpamList, L"URLを迷惑メールに追加", 0},
        {kCmdAddSelectionToSpamList, L"選択文字列を迷惑メールに追加", 0},
        {kCmdOpenInBrowser, L"ブラウザで開く", 0},
        {kCmdCopyLink, L"リンクのコピー", 0},
        {0, nullptr, 0},
        {kCmdShowHtmlSource, L"HTMLソースの表示", 0},
        {0, nullptr, 0},
        {kCmdEditRequested, L"編集", 0},
        {0, nullptr, 0},
        {kCmdEditUndo, L"元に戻す", 0},
        {kCmdEditRedo, L"やり直す", 0},
        {0, nullptr, 0},
        {kCmdEditCut, L"切り取り", 0},
        {kCmdEditCopy, L"コピー", 0},
        {kCmdEditPaste, L"貼り付け", 0},
        {0, nullptr, 0},
        {kCmdEditSelectAll, L"すべて選択", 0},
        {kCmdSelectLine, L"1行選択", 0},
        {kCmdEditFind, L"検索", 0},
        {0, nullptr, 0},
        {kCmdListOperations, L"リストの操作", 0}}},
      {L"Html",
       {{kCmdAddLinkToSpamList, L"URLを迷惑メールに追加", 0},
        {kCmdAddSelectionToSpamList, L"選択文字列を迷惑メールに追加", 0},
        {kCmdOpenInBrowser, L"ブラウザで開く", 0},
        {kCmdCopyLink, L"リンクのコピー", 0},
        {0, nullptr, 0},
        {kCmdRevealHidden, L"隠し要素をすべて可視化", 0},
        {kCmdShowAllImages, L"画像をすべて表示", 0},
        {kCmdShowImage, L"画像の表示", 0},
        {kCmdCopyImageUrl, L"画像URLのコピー", 0},
        {kCmdShowHtmlSource, L"HTMLソースの表示", 0},
        {0, nullptr, 0},
        {kCmdEditSelectAll, L"すべて選択", 0},
        {kCmdEditCopy, L"コピー", 0},
        {kCmdEditFind, L"検索", 0}}},
      {L"Spam",
       {{kCmdSpamRemovalOn, L"除去機能ON", 0},
        {kCmdSpamRemovalOff, L"除去機能OFF", 0},
        {0, nullptr, 0},
        {kCmdExcludedUrls, L"除外URL", 0}}},
      {L"Log", {{kCmdOpenLogInNotepad, L"システムログの表示", 0}}},
      {L"ListBox",
       {{kCmdDeleteSelectedItems, L"選択項目を削除", 0}, {kCmdRestoreDeletedItems, L"削除した項目を戻す", 0}}},
      {L"FindFilter", {{kCmdFind, L"検索", 0}}},
      {L"MailAddressListMenu",
       {{kCmdSpamNewEntry, L"新規作成", 0},
        {kCmdSpamDuplicate, L"複製", 0},
        {kCmdSpamDelete, L"削除", 0},
        {kCmdSpamDeleteToTrash, L"削除（ゴミ箱へ）", 0},
        {kCmdSpamRestore, L"ゴミ箱から戻す", 0},
        {0, nullptr, 0},
        {kCmdSpamJumpToLog, L"ログへジャンプ", 0},
        {kCmdSpamProperties, L"プロパティ", 0},
        {kCmdSpamSelectAll, L"全て選択", 0},
        {0, nullptr, 0},
        {kCmdSpamFind, L"検索", 0},
        {kCmdSpamExportSelection, L"選択エクスポート", 0}}},
  };
  return popups;
}

}  // namespace

std::unique_ptr<CIconMenu> LoadContextMenus() {
  auto menu = std::make_unique<CIconMenu>();
  for (const Popup& p : Popups()) {
    CIconPopupMenu& popup = menu->AddPopup(p.title);
    // Starts as null for each popup, so a depth 1 row cannot land in a submenu of the popup before
    // it.
    CIconPopupMenu* sub = nullptr;
    for (const Row& r : p.rows) {
      // A depth 1 row goes to the submenu opened last, or to the popup itself when none is open.
      // In TrayMenu the third row opens a submenu, the next six rows have depth 1 and fill it, and
      // the separator after them has depth 0 and goes to the popup again.
      CIconPopupMenu& target = (r.depth == 1 && sub) ? *sub : popup;
      // The test for text has to come before the plain id 0 case, or a submenu row would turn into
      // a separator.
      if (r.id == 0 && r.text) {
        // The submenu is attached to the popup, not to target, so menus nest one level deep at
        // most. The pointer is kept while further rows are appended to the popup, so the returned
        // object must stay at its address until the popup is complete.
        sub = &popup.AppendSubMenu(r.text);
      } else if (r.id == 0) {
        target.AppendSeparator();
      } else {
        target.AppendItem(r.id, r.text);
      }
    }
  }
  return menu;
}

// Each row names a popup, a command in it and the icon for that item. The popup is part of the key
// because one command can stand in several popups, so a command shared by two popups needs a row
// for each. An item without a row gets no icon from this table, as with all of Message and Spam.
// An icon of 0 is not "none": SetMenuIcons replaces it with the caller's mail state icon, as for
// the mail list in TrayMenu.
const std::vector<CMenuIconRow>& MenuIconTable() {
  static const std::vector<CMenuIconRow> rows = {
      {L"TrayMenu", kCmdAccessNow, 118},
      {L"TrayMenu", kCmdArrivalMailDlg, 0},
      {L"TrayMenu", kCommandConfig, 157},
      {L"TrayMenu", kCommandSpamList, 233},
      {L"MailAccount", kCmdClearMailInfo, 209},
      {L"MailAccount", kCmdClearAllMailInfo, 557},
      {L"MailAccount", kCmdAccountSettings, 167},
      {L"MailAccount", kCmdAccessNow, 118},
      {L"MailAccount", kCmdCheckAll, 264},
      {L"MailAccount", kCmdUncheckAll, 141},
      {L"MailAccount", kCmdFind, 477},
      {L"Mail", kCmdOpenAttachment, 521},
      {L"Mail", kCmdSaveAttachment, 520},
      {L"Mail", kCmdExtractMatchingSpamEntries, 500},
      {L"Mail", kCmdEditSpamEntryOfMail, 250},
      {L"Mail", kCmdEditWhiteEntryOfMail, 281},
      {L"Mail", kCmdClearMailInfo, 209},
      {L"Mail", kCmdClearAllMailInfo, 557},
      {L"Mail", kCmdAddAddressToSpamList, 316},
      {L"Mail", kCmdAddUrlToSpamList, 315},
      {L"Mail", kCmdMakeSpamPattern, 335},
      {L"Mail", kCmdAddToWhiteList, 276},
      {L"Mail", kCmdRemoveFromSpamList, 272},
      {L"Mail", kCmdUndoAddToSpamList, 272},
      {L"Mail", kCmdRemoveFromWhiteList, 280},
      {L"Mail", kCmdDeleteFromServer, 229},
      {L"Mail", kCmdUndoDeleteFromServer, 279},
      {L"Mail", kCmdAddAllToSpamList, 261},
      {L"Mail", kCmdAddAllToWhiteList, 505},
      {L"Mail", kCmdRemoveAllFromSpamList, 262},
      {L"Mail", kCmdDeleteAllFromServer, 263},
      {L"Mail", kCmdUndoDeleteAllFromServer, 372},
      {L"Mail", kCmdCheckAll, 264},
      {L"Mail", kCmdUncheckAll, 141},
      {L"Mail", kCmdFind, 477},
      {L"PatternListMenu", kCmdDeletePattern, 229},
      {L"PatternListMenu", kCmdEditPattern, 201},
      {L"PatternListMenu", kCmdInsertPattern, 349},
      {L"PatternListMenu", kCmdCopyFromMailList, 308},
      {L"PatternListMenu", kCmdCutPattern, 311},
      {L"PatternListMenu", kCmdCopyPattern, 313},
      {L"PatternListMenu", kCmdPastePattern, 312},
      {L"TextEdit", kCmdOpenInBrowser, 510},
      {L"TextEdit", kCmdCopyLink, 592},
      {L"TextEdit", kCmdEditRequested, 201},
      {L"TextEdit", kCmdEditUndo, 234},
      {L"TextEdit", kCmdEditRedo, 235},
      {L"TextEdit", kCmdEditCopy, 313},
      {L"TextEdit", kCmdEditCut, 311},
      {L"TextEdit", kCmdEditPaste, 312},
      {L"TextEdit", kCmdEditFind, 477},
      {L"TextEdit", kCmdAddAddressToSpamList, 316},
      {L"TextEdit", kCmdAddSenderNameToSpamList, 657},
      {L"TextEdit", kCmdAddSubjectToSpamList, 661},
      {L"TextEdit", kCmdAddLinkToSpamList, 315},
      {L"TextEdit", kCmdAddSelectionToSpamList, 525},
      {L"TextEdit", kCmdListOperations, 619},
      {L"Html", kCmdOpenInBrowser, 510},
      {L"Html", kCmdCopyLink, 592},
      {L"Html", kCmdShowImage, 517},
      {L"Html", kCmdShowAllImages, 517},
      {L"Html", kCmdRevealHidden, 532},
      {L"Html", kCmdEditCopy, 313},
      {L"Html", kCmdEditFind, 477},
      {L"Html", kCmdAddLinkToSpamList, 315},
      {L"Html", kCmdAddSelectionToSpamList, 525},
      {L"ListBox", kCmdDeleteSelectedItems, 229},
      {L"ListBox", kCmdRestoreDeletedItems, 279},
      {L"FindFilter", kCmdFind, 477},
      {L"Log", kCmdOpenLogInNotepad, kIconTextEditor},
      {L"MailAddressListMenu", kCmdSpamNewEntry, 271},
      {L"MailAddressListMenu", kCmdSpamDuplicate, 626},
      {L"MailAddressListMenu", kCmdSpamDelete, 229},
      {L"MailAddressListMenu", kCmdSpamDeleteToTrash, 229},
      {L"MailAddressListMenu", kCmdSpamRestore, 466},
      {L"MailAddressListMenu", kCmdSpamJumpToLog, kIconTextEditor},
      {L"MailAddressListMenu", kCmdSpamProperties, 233},
      {L"MailAddressListMenu", kCmdSpamFind, 477},
      {L"MailAddressListMenu", kCmdSpamExportSelection, 252},
  };
  return rows;
}

// Expects the popup titles that LoadContextMenus gives. It can be called again with another
// mailStateIcon, and then sets the icons anew.
void SetMenuIcons(CIconMenu& menu, UINT mailStateIcon, bool removeFirstCommandZero) {
  for (const CMenuIconRow& row : MenuIconTable()) {
    CIconPopupMenu* popup = menu.GetSubMenu(row.popup);
    // A popup missing from the menu is skipped with its rows. An icon of 118 is passed on as it
    // is, while 0 becomes mailStateIcon.
    if (popup) popup->SetItemIcon(row.command, row.icon ? row.icon : mailStateIcon);
  }
  // The popups are tried in order, and the loop ends at the first whose RemoveFirstCommandZero
  // returns true, so the ones after it are left alone.
  if (!removeFirstCommandZero) return;
  for (const auto& popup : menu.Popups())
    if (popup->RemoveFirstCommandZero()) break;
}

// Builds the whole bar, icons included, so no call to SetMenuIcons has to follow. The titles are
// the visible texts, with the letter after "&" as the access key.
std::unique_ptr<CIconMenu> LoadSpamEditorMenuBar() {
  // Unlike Row it has no depth, as the bar's popups hold no submenus, and an id of 0 means a
  // separator whatever the text is.
  struct BarRow {
    UINT id;
    const wchar_t* text;
    UINT icon;
  };
  struct BarPopup {
    const wchar_t* title;
    std::vector<BarRow> rows;
  };
  // The order here is the order in which the popups are added to the bar. Several commands also
  // stand in MailAddressListMenu, with their icons in MenuIconTable: kCmdSpamRestore has 466 in
  // both places. A changed icon or label has to be changed in both tables to keep the two menus
  // alike.
  static const std::vector<BarPopup> bar = {
      {L"ファイル(&F)",
       {{kCmdSpamImport, L"インポート", 251}, {kCmdSpamExport, L"エクスポート", 252}, {0, nullptr, 0},
        {kCmdSpamClose, L"閉じる", 0}}},
      {L"編集(&E)",
       {{kCmdSpamUndo, L"元に戻す", 234},
        {kCmdSpamRedo, L"やり直す", 235},
        {0, nullptr, 0},
        {kCmdSpamNewEntry, L"新規作成", 271},
        {kCmdSpamDuplicate, L"複製", 626},
        {kCmdSpamBulkRegist, L"アドレスの一括登録", 503},
        {kCmdSpamDelete, L"削除", 229},
        {kCmdSpamDeleteToTrash, L"削除（ゴミ箱へ）", 229},
        {kCmdSpamRestore, L"ゴミ箱から戻す", 466},
        {0, nullptr, 0},
        {kCmdSpamFind, L"検索", 477},
        {0, nullptr, 0},
        {kCmdSpamProperties, L"プロパティ", 233}}},
      {L"除去機能(&A)", {{kCmdSpamRemovalOn, L"除去機能ON", 253}, {kCmdSpamRemovalOff, L"除去機能OFF", 254}}},
      {L"オプション(&O)",
       {{kCmdSpamShowLog, L"ログの表示・編集", kIconTextEditor}, {kCmdSpamOptions, L"オプション", 214}}},
      // A popup without items stands for the bar's own item "ヘルプ(&H)".
      {kSpamEditorHelpTitle, {}},
  };
  auto menu = std::make_unique<CIconMenu>();
  for (const BarPopup& p : bar) {
    CIconPopupMenu& popup = menu->AddPopup(p.title);
    // With no rows, as for the help title, the loop does nothing and the popup stays empty, which
    // is what marks it as a plain item of the bar.
    for (const BarRow& r : p.rows) {
      if (r.id == 0) {
        popup.AppendSeparator();
      } else {
        // The icon goes through unchanged, so the 0 of kCmdSpamClose is not replaced by a mail
        // state icon as it would be in SetMenuIcons.
        popup.AppendItem(r.id, r.text, r.icon);
      }
    }
  }
  return menu;
}
