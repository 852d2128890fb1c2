/*
 * Checks which items the two popup menus, MailAccount and Mail, show for a given state, along with
 * their text, enabled flag and icon. A test fills a state struct, hands it with the menu to
 * PrepareAccountMenu or PrepareMailMenu, and compares the result, mostly through ShownItems, which
 * flattens the shown items to one string. The menus are loaded once per test and prepared several
 * times, so a preparation must fully replace the outcome of the one before.
 */
#include "app/arrival_menus.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_ids.h"
#include "app/context_menus.h"
#include "app/icon_menu.h"

namespace {

// The shown items as "text" or "-" (separator), "!" marking a disabled one.
std::wstring ShownItems(const CIconPopupMenu& menu) {
  std::wstring out;
  for (const CIconMenuItem* item : menu.GetShownItems()) {
    if (!out.empty()) out += L"|";
    if (item->IsSeparator()) {
      out += L"-";
      continue;
    }
    if (!item->m_bEnabled) out += L"!";
    // A text set during preparation wins; while it is empty the item's own text stands, so both
    // kinds compare alike.
    out += std::wstring(item->m_strShownText.IsEmpty() ? item->m_strText.view() : item->m_strShownText.view());
  }
  return out;
}

class ArrivalMenusTest : public testing::Test {
 protected:
  ArrivalMenusTest() : menus(LoadContextMenus()) {}
  CIconPopupMenu& Account() { return *menus->GetSubMenu(L"MailAccount"); }
  CIconPopupMenu& Mail() { return *menus->GetSubMenu(L"Mail"); }
  std::unique_ptr<CIconMenu> menus;
};

TEST_F(ArrivalMenusTest, AccountMenu) {
  struct Case {
    CAccountMenuState state;
    std::wstring shown;
  };
  CAccountMenuState onAccount;
  onAccount.onAccount = true;
  onAccount.enabledAccounts = 2;
  onAccount.mails = 3;
  // Copies the base state with its three mails; since all three are then checked, "check all" is
  // disabled and "uncheck all" enabled, the reverse of the base case.
  CAccountMenuState oneAccount = onAccount;
  oneAccount.enabledAccounts = 1;
  oneAccount.checked = 3;
  CAccountMenuState empty;
  empty.tab = 1;
  CAccountMenuState busy = onAccount;
  busy.enabled = false;
  const Case cases[] = {
      {onAccount,
       L"メールアカウントの設定|このサーバーを今すぐアクセス|-|全てチェックマークする|!全てチェックマーク解除する|-|"
       L"メール情報をクリア|検索"},
      // One enabled account: no "access this server now"; checked mails: the bulk clearing.
      {oneAccount, L"メールアカウントの設定|-|!全てチェックマークする|全てチェックマーク解除する|-|一括　メール情報をクリア|検索"},
      {empty, L"!全てチェックマークする|!全てチェックマーク解除する|-|!メール情報をクリア|!検索"},
      {busy,
       L"!メールアカウントの設定|!このサーバーを今すぐアクセス|-|!全てチェックマークする|!全てチェックマーク解除する|-|"
       L"!メール情報をクリア|検索"},
  };
  // The order matters: the third case hides the account items and the fourth expects them back in
  // the same menu object.
  for (const Case& c : cases) {
    PrepareAccountMenu(Account(), c.state);
    EXPECT_EQ(ShownItems(Account()), c.shown);
  }
}

TEST_F(ArrivalMenusTest, MailMenuSingleAndBulkItems) {
  CMailMenuState plain;
  plain.urlsNotExcluded = true;
  PrepareMailMenu(Mail(), plain);
  EXPECT_EQ(ShownItems(Mail()),
            L"迷惑メールに追加(メールアドレスで)|迷惑メールに追加(本文中URLで)|迷惑メールパターンのもとを作成・編集|"
            L"ホワイトリストに追加|-|サーバーから削除|-|メール情報をクリア|検索");

  // A checked mail gets only the bulk items.
  CMailMenuState checked = plain;
  checked.checked = true;
  // Mixed marks offer both directions, bulk add and bulk remove, while All for the deletion marks
  // leaves only the bulk undo.
  checked.exactSpamMarks = CMarkSpread::Mixed;
  checked.deletionMarks = CMarkSpread::All;
  PrepareMailMenu(Mail(), checked);
  EXPECT_EQ(ShownItems(Mail()),
            L"一括　迷惑メールに追加|一括　ホワイトリストに追加|一括　迷惑メールから除く|-|"
            L"一括　サーバーから削除を取り消す|-|一括　メール情報をクリア|検索");

  // The deleted tab has no deletion items; the flat display checks the
  // clicked mail's account.
  CMailMenuState deleted = plain;
  deleted.tab = 1;
  deleted.flat = true;
  deleted.accountMails = 2;
  // Two of two mails checked: nothing is left to check, so that item is disabled and only
  // unchecking stays enabled.
  deleted.accountChecked = 2;
  PrepareMailMenu(Mail(), deleted);
  EXPECT_EQ(ShownItems(Mail()),
            L"迷惑メールに追加(メールアドレスで)|迷惑メールに追加(本文中URLで)|迷惑メールパターンのもとを作成・編集|"
            L"ホワイトリストに追加|-|!全てチェックマークする|全てチェックマーク解除する|-|メール情報をクリア|検索");
}

TEST_F(ArrivalMenusTest, MailMenuTextsOfSpamMatches) {
  CMailMenuState spam;
  spam.exactSpam = true;
  spam.anySpam = true;
  // The count ends up in the item's text, here as "(2件)".
  spam.matchedEntries = 2;
  spam.attachments = true;
  spam.serverDelete = true;
  PrepareMailMenu(Mail(), spam);
  EXPECT_EQ(ShownItems(Mail()),
            L"添付ファイルを開く|添付ファイルの保存|-|マッチする迷惑メールリストを全て抽出 (2件)|迷惑メールリストを編集|"
            L"迷惑メールリストから除く|-|ホワイトリストに追加|-|サーバーから削除を取り消す|-|メール情報をクリア|検索");

  // The two URL flags choose the text: not excluded alone gives the plain one, both together add a
  // suffix, and excluded alone adds another suffix and disables the item.
  struct UrlCase {
    bool notExcluded, excluded, propDlg, enabled;
    const wchar_t* text;
    bool itemEnabled;
    UINT icon;
  } cases[] = {
      {true, false, false, true, L"迷惑メールに追加(本文中URLで)", true, kIconAddUrlToSpamList},
      {true, true, false, true, L"迷惑メールに追加(本文中URLで) ...(除外URLあり)", true, kIconAddUrlToSpamList},
      {false, true, false, true, L"迷惑メールに追加(本文中URLで) ...(すべて除外URLです)", false, kIconAddUrlToSpamList},
      // An open property dialog takes the URLs even while the list is busy.
      {true, false, true, false, L"迷惑メールに追加(本文中URLで)", true, kIconAddUrlToEditedEntry},
  };
  for (const UrlCase& c : cases) {
    CMailMenuState s;
    s.urlsNotExcluded = c.notExcluded;
    s.urlsExcluded = c.excluded;
    s.propDlgOpen = c.propDlg;
    s.enabled = c.enabled;
    PrepareMailMenu(Mail(), s);
    // Looked up by command id because the text is what varies between the cases.
    const CIconMenuItem* item = Mail().FindItem(kCmdAddUrlToSpamList);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::wstring(item->m_strShownText.IsEmpty() ? item->m_strText.view() : item->m_strShownText.view()),
              c.text);
    EXPECT_EQ(item->m_bEnabled, c.itemEnabled) << CStringA(CString(c.text));
    EXPECT_EQ(item->m_nIconId, c.icon);
  }
}

}  // namespace
