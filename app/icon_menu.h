// CIconMenu, CIconPopupMenu, CIconMenuItem: the context menus as a model
// that no toolkit sees. A popup records every item it was built with, so
// an item can be hidden and shown again in its own place, get a passing
// text, an icon, an enable and a check state; the visible menu is built
// from the items shown at that moment (controls/icon_menu_wx.*). Items
// carry icon ids of the program's icon table, not bitmaps.
//
// GUI thread only. A CIconMenu owns its popups; a popup owns its items and
// the submenus they open.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CIconPopupMenu;

constexpr UINT kMenuItemString = 0;
constexpr UINT kMenuItemSeparator = 0x800;  // MF_SEPARATOR
constexpr UINT kMenuItemPopup = 0x10;       // MF_POPUP

class CIconMenuItem {
 public:
  UINT m_nId = 0;          // the command id (0 for a separator or a submenu)
  CString m_strText;       // the recorded text
  UINT m_nFlags = kMenuItemString;
  UINT m_nIconId = 0;      // 0: no image
  bool m_bShown = true;    // in the menu now
  // The state of the current showing (ResetItems sets it back).
  CString m_strShownText;
  bool m_bEnabled = true;
  bool m_bChecked = false;
  std::unique_ptr<CIconPopupMenu> m_pSubMenu;  // for kMenuItemPopup

  bool IsSeparator() const { return m_nFlags == kMenuItemSeparator; }
  bool IsPopup() const { return m_nFlags == kMenuItemPopup; }
};

class CIconPopupMenu {
 public:
  explicit CIconPopupMenu(CString title = CString()) : m_strTitle(std::move(title)) {}
  CIconPopupMenu(const CIconPopupMenu&) = delete;
  CIconPopupMenu& operator=(const CIconPopupMenu&) = delete;

  const CString& GetTitle() const { return m_strTitle; }

  // Records a new item at the end, shown.
  CIconMenuItem& AppendItem(UINT id, const CString& text, UINT iconId = 0);
  void AppendSeparator();
  // A submenu item; the returned popup is owned by the item.
  CIconPopupMenu& AppendSubMenu(const CString& text);
  // Appends the source's recorded item with its id, text and icon; false
  // when the source has no such item.
  bool CopyItem(const CIconPopupMenu& source, UINT id);

  // By command id, low 16 bits compared, first recorded match; searches
  // submenus too. Null when none.
  CIconMenuItem* FindItem(UINT id);
  const CIconMenuItem* FindItem(UINT id) const;

  // With id 0 every item (submenus included). Returns whether an item was
  // found (id 0: always).
  bool EnableItem(UINT id, bool enable);
  bool CheckItem(UINT id, bool check);
  // Hides the item or puts it back at its recorded place.
  void ShowItem(UINT id, bool show);
  // Every recorded item shown again with its recorded text and icon,
  // enabled and unchecked. Callers call it before setting the state of
  // this showing.
  void ResetItems();
  // Drops separators that would stand first, last or after another
  // separator among the shown items (they stay recorded).
  void RemoveExtraSeparators();
  // temporary: only this showing's text; otherwise the recorded text too.
  void SetItemText(UINT id, const CString& text, bool temporary);
  void AppendItemText(UINT id, const CString& suffix, bool temporary);
  bool GetItemText(UINT id, CString& text) const;
  // The item's image; false when the item is not recorded.
  bool SetItemIcon(UINT id, UINT iconId);

  // Drops the first recorded item of command 0 (a separator), submenus
  // searched depth-first; false when there is none.
  bool RemoveFirstCommandZero();

  const std::vector<std::unique_ptr<CIconMenuItem>>& Items() const { return m_items; }
  // The items as the menu shows them now, in order.
  std::vector<const CIconMenuItem*> GetShownItems() const;

 private:
  CString m_strTitle;
  std::vector<std::unique_ptr<CIconMenuItem>> m_items;
};

// A container of named popups (the program's context-menu resource).
class CIconMenu {
 public:
  CIconPopupMenu& AddPopup(const CString& title);
  // The first popup of that title, or null.
  CIconPopupMenu* GetSubMenu(const CString& title);
  const std::vector<std::unique_ptr<CIconPopupMenu>>& Popups() const { return m_popups; }

 private:
  std::vector<std::unique_ptr<CIconPopupMenu>> m_popups;
};
