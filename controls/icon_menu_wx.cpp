/*
 * Builds a wxMenu from the menu model, submenus by recursion, and keeps the two maps that lead
 * from a command to its wx id and back. Both maps grow together and are never emptied, so a
 * command keeps its id from one menu to the next.
 */
#include "controls/icon_menu_wx.h"

#include <map>

#include "app/icon_menu.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"
#include "platform/cstring.h"

namespace {
// Items that carry a check mark in this program's menus.
bool IsCheckable(UINT id) { return id == 300; }

// Above the stock ids; the table stays far below 0x7FFF.
constexpr int kFirstWxMenuId = 20000;
std::map<UINT, int>& ByCommand() {
  static std::map<UINT, int> m;
  return m;
}
std::map<int, UINT>& ByWxId() {
  static std::map<int, UINT> m;
  return m;
}
}  // namespace

int WxMenuIdFor(UINT command) {
  auto it = ByCommand().find(command);
  if (it != ByCommand().end()) return it->second;
  // Taken before the insert, so the map's size is the next free number: the first command gets
  // 20000, the second 20001.
  const int id = kFirstWxMenuId + static_cast<int>(ByCommand().size());
  ByCommand()[command] = id;
  ByWxId()[id] = command;
  return id;
}

UINT CommandFromWxMenuId(int wxId) {
  auto it = ByWxId().find(wxId);
  return it == ByWxId().end() ? 0 : it->second;
}

wxMenu* BuildWxMenu(const CIconPopupMenu& model, int iconPx) {
  auto* menu = new wxMenu;
  for (const CIconMenuItem* item : model.GetShownItems()) {
    if (item->IsSeparator()) {
      menu->AppendSeparator();
      continue;
    }
    if (item->IsPopup()) {
      // The parent menu owns the submenu from here on.
      wxMenuItem* sub = menu->AppendSubMenu(BuildWxMenu(*item->m_pSubMenu, iconPx), ToWx(item->m_strShownText));
      sub->Enable(item->m_bEnabled);
      continue;
    }
    // Only the low 16 bits make the command that CommandFromWxMenuId gives back.
    const int id = WxMenuIdFor(item->m_nId & 0xFFFF);
    auto* mi = new wxMenuItem(menu, id, ToWx(item->m_strShownText), wxEmptyString,
                              IsCheckable(item->m_nId) ? wxITEM_CHECK : wxITEM_NORMAL);
    // A checkable item shows its mark in place of a picture.
    if (item->m_nIconId && !IsCheckable(item->m_nId)) {
      const wxBitmap bmp = GetIconBitmap(item->m_nIconId, iconPx);
      if (bmp.IsOk()) mi->SetBitmap(bmp);
    }
    menu->Append(mi);
    mi->Enable(item->m_bEnabled);
    if (IsCheckable(item->m_nId)) mi->Check(item->m_bChecked);
  }
  return menu;
}
