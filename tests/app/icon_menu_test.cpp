#include "app/icon_menu.h"

#include <gtest/gtest.h>

#include "app/context_menus.h"

namespace {

// The shown items as "id" or "-" for a separator, joined by blanks.
std::string Shown(const CIconPopupMenu& m) {
  std::string s;
  for (const CIconMenuItem* i : m.GetShownItems()) {
    if (!s.empty()) s += ' ';
    s += i->IsSeparator() ? "-" : i->IsPopup() ? "sub" : std::to_string(i->m_nId);
  }
  return s;
}

CIconPopupMenu& Build(CIconPopupMenu& m) {
  m.AppendItem(1, L"one", 11);
  m.AppendSeparator();
  m.AppendItem(2, L"two");
  m.AppendItem(3, L"three", 13);
  m.AppendSeparator();
  m.AppendSeparator();
  m.AppendItem(4, L"four");
  m.AppendSeparator();
  return m;
}

TEST(IconMenu, HideAndShowKeepTheRecordedPlace) {
  CIconPopupMenu m;
  Build(m);
  m.ShowItem(3, false);
  m.ShowItem(1, false);
  EXPECT_EQ(Shown(m), "- 2 - - 4 -");
  m.ShowItem(3, true);
  EXPECT_EQ(Shown(m), "- 2 3 - - 4 -");
  EXPECT_EQ(m.FindItem(3)->m_nIconId, 13u);  // back with its image
  m.ShowItem(1, true);
  EXPECT_EQ(Shown(m), "1 - 2 3 - - 4 -");
}

TEST(IconMenu, NoStraySeparators) {
  struct Row {
    std::vector<UINT> hide;
    const char* shown;
  };
  const Row rows[] = {
      {{}, "1 - 2 3 - 4"},
      {{1}, "2 3 - 4"},        // no separator on top
      {{4}, "1 - 2 3"},        // none at the bottom
      {{2, 3}, "1 - 4"},       // none after another
      {{1, 2, 3, 4}, ""},
  };
  for (const Row& r : rows) {
    CIconPopupMenu m;
    Build(m);
    m.ResetItems();
    for (UINT id : r.hide) m.ShowItem(id, false);
    m.RemoveExtraSeparators();
    EXPECT_EQ(Shown(m), r.shown);
    // The next showing starts from the full menu again.
    m.ResetItems();
    EXPECT_EQ(Shown(m), "1 - 2 3 - - 4 -");
  }
}

TEST(IconMenu, TextsIdsAndCopies) {
  CIconPopupMenu m;
  Build(m);
  m.AppendItemText(2, L" (3)", true);
  EXPECT_EQ(m.FindItem(2)->m_strShownText, CString(L"two (3)"));
  m.SetItemText(4, L"FOUR", false);
  m.ResetItems();
  EXPECT_EQ(m.FindItem(2)->m_strShownText, CString(L"two"));  // the passing suffix is gone
  EXPECT_EQ(m.FindItem(4)->m_strShownText, CString(L"FOUR"));  // the lasting text stays
  // Only the low 16 bits of an id count.
  EXPECT_EQ(m.FindItem(0x10003), m.FindItem(3));
  EXPECT_EQ(m.FindItem(99), nullptr);
  EXPECT_FALSE(m.SetItemIcon(99, 5));

  CIconPopupMenu temp;
  ASSERT_TRUE(temp.CopyItem(m, 1));
  ASSERT_TRUE(temp.CopyItem(m, 2));
  EXPECT_FALSE(temp.CopyItem(m, 99));
  EXPECT_EQ(temp.FindItem(1)->m_nIconId, 11u);
  EXPECT_EQ(temp.FindItem(2)->m_nIconId, 0u);
}

TEST(ContextMenus, NamedPopupsAndStartIcons) {
  auto menu = LoadContextMenus();
  for (const wchar_t* title : {L"TrayMenu", L"MailAccount", L"Mail", L"Message", L"PatternListMenu", L"TextEdit", L"Html",
                               L"Spam", L"Log", L"ListBox", L"FindFilter", L"MailAddressListMenu"})
    EXPECT_NE(menu->GetSubMenu(title), nullptr) << CStringA(CString(title)).GetString();
  CIconPopupMenu& tray = *menu->GetSubMenu(L"TrayMenu");
  EXPECT_EQ(Shown(tray), "300 606 sub - 302 301 32835 - 57670 57664 57665");
  SetMenuIcons(*menu, 206, true);
  EXPECT_EQ(tray.FindItem(302)->m_nIconId, 206u);
  EXPECT_EQ(tray.FindItem(606)->m_nIconId, 118u);
  EXPECT_EQ(menu->GetSubMenu(L"Mail")->FindItem(32919)->m_nIconId, 272u);
  // Without /TEST the first command-0 item goes: the submenu's separator.
  const CIconPopupMenu& sub = *tray.Items()[2]->m_pSubMenu;
  EXPECT_EQ(Shown(sub), "304 305 306 307 32922");
  EXPECT_EQ(Shown(tray), "300 606 sub - 302 301 32835 - 57670 57664 57665");
}

// The spam list window's menus: the list's popup in its order, with the
// delete command of the node shown (the other hidden), and the menu bar.
TEST(ContextMenus, TheSpamListWindowsMenus) {
  auto menu = LoadContextMenus();
  SetMenuIcons(*menu, 206, false);
  CIconPopupMenu& list = *menu->GetSubMenu(L"MailAddressListMenu");
  EXPECT_EQ(Shown(list), "32810 32934 32811 32889 32882 - 32817 32812 32846 - 620 32840");
  list.ShowItem(32811, false);  // outside the trash
  EXPECT_EQ(Shown(list), "32810 32934 32889 32882 - 32817 32812 32846 - 620 32840");
  EXPECT_EQ(list.FindItem(32817)->m_nIconId, kIconTextEditor);
  EXPECT_EQ(list.FindItem(32840)->m_nIconId, 252u);

  auto bar = LoadSpamEditorMenuBar();
  std::vector<CString> titles;
  for (const auto& popup : bar->Popups()) titles.push_back(popup->GetTitle());
  EXPECT_EQ(titles, (std::vector<CString>{L"ファイル(&F)", L"編集(&E)", L"除去機能(&A)", L"オプション(&O)", L"ヘルプ(&H)"}));
  CIconPopupMenu& edit = *bar->GetSubMenu(L"編集(&E)");
  EXPECT_EQ(Shown(edit), "32794 32795 - 32810 32934 539 32811 32889 32882 - 620 - 32812");
  EXPECT_EQ(edit.FindItem(32882)->m_nIconId, 466u);
  EXPECT_EQ(bar->GetSubMenu(L"ファイル(&F)")->FindItem(32791)->m_nIconId, 251u);
  EXPECT_TRUE(bar->GetSubMenu(L"ヘルプ(&H)")->Items().empty());
}

}  // namespace
