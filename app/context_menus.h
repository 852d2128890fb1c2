// The program's named context menus (the menu resource every window looks
// its menu up in by title) and the icons start-up gives their items.
#pragma once

#include <memory>
#include <vector>

#include "app/icon_menu.h"
#include "platform/types.h"

// The icon of the "Log" menu's item: the desktop's text editor.
constexpr UINT kIconTextEditor = 9001;

// Every named popup with its items, in menu order; items without icons.
std::unique_ptr<CIconMenu> LoadContextMenus();

struct CMenuIconRow {
  const wchar_t* popup;
  UINT command;
  UINT icon;  // 0: the mail-state icon of the moment
};
// The icons given at start-up, popup by popup.
const std::vector<CMenuIconRow>& MenuIconTable();

// Gives the items their icons; mailStateIcon for the tray menu's list item.
// With removeFirstCommandZero, the first item of command 0 (a separator,
// searched depth-first) is removed from the tray menu, as the program does
// unless started with /TEST.
void SetMenuIcons(CIconMenu& menu, UINT mailStateIcon, bool removeFirstCommandZero);

// The spam list window's menu bar: "ファイル(&F)", "編集(&E)", "除去機能(&A)",
// "オプション(&O)", with their items' icons, and last an empty popup titled
// kSpamEditorHelpTitle for the bar's own item (command kCmdSpamHelp).
inline constexpr const wchar_t* kSpamEditorHelpTitle = L"ヘルプ(&H)";
std::unique_ptr<CIconMenu> LoadSpamEditorMenuBar();
