/*
 * Builds and edits popup menus as trees of recorded items, where hiding an item only clears a flag
 * and its place is kept. Calls that take an id go through FindItem, which descends into submenus,
 * so one call on the top popup reaches a nested item. A showing starts with ResetItems, then sets
 * states and texts, then calls RemoveExtraSeparators, and GetShownItems reads the result.
 */
#include "app/icon_menu.h"

namespace {

// Only the low 16 bits count: 0x10005 and 5 are the same id.
bool SameId(UINT a, UINT b) { return (a & 0xFFFF) == (b & 0xFFFF); }

void ResetState(CIconMenuItem& item) {
  item.m_bShown = true;
  item.m_bEnabled = true;
  item.m_bChecked = false;
  item.m_strShownText = item.m_strText;
}

}  // namespace

// The item lives on the heap, so the returned reference survives later appends, until the item
// itself is removed.
CIconMenuItem& CIconPopupMenu::AppendItem(UINT id, const CString& text, UINT iconId) {
  auto item = std::make_unique<CIconMenuItem>();
  item->m_nId = id;
  item->m_strText = text;
  item->m_strShownText = text;
  item->m_nIconId = iconId;
  m_items.push_back(std::move(item));
  return *m_items.back();
}

void CIconPopupMenu::AppendSeparator() {
  auto item = std::make_unique<CIconMenuItem>();
  item->m_nFlags = kMenuItemSeparator;
  m_items.push_back(std::move(item));
}

CIconPopupMenu& CIconPopupMenu::AppendSubMenu(const CString& text) {
  CIconMenuItem& item = AppendItem(0, text);
  item.m_nFlags = kMenuItemPopup;
  item.m_pSubMenu = std::make_unique<CIconPopupMenu>(text);
  return *item.m_pSubMenu;
}

// The copy takes the recorded text, not a passing one, and starts shown, enabled and unchecked.
bool CIconPopupMenu::CopyItem(const CIconPopupMenu& source, UINT id) {
  const CIconMenuItem* from = source.FindItem(id);
  if (!from) return false;
  AppendItem(from->m_nId, from->m_strText, from->m_nIconId);
  return true;
}

CIconMenuItem* CIconPopupMenu::FindItem(UINT id) {
  return const_cast<CIconMenuItem*>(static_cast<const CIconPopupMenu*>(this)->FindItem(id));
}

const CIconMenuItem* CIconPopupMenu::FindItem(UINT id) const {
  for (const auto& item : m_items) {
    // A submenu's own entry is never returned, only what is inside it.
    if (item->IsPopup()) {
      if (const CIconMenuItem* inner = item->m_pSubMenu->FindItem(id)) return inner;
      continue;
    }
    // A separator has id 0 and is never what a caller looks for.
    if (!item->IsSeparator() && SameId(item->m_nId, id)) return item.get();
  }
  return nullptr;
}

bool CIconPopupMenu::EnableItem(UINT id, bool enable) {
  // Id 0 sets the flag on separators and submenu entries as well, then recurses with 0.
  if (id == 0) {
    for (auto& item : m_items) {
      item->m_bEnabled = enable;
      if (item->IsPopup()) item->m_pSubMenu->EnableItem(0, enable);
    }
    return true;
  }
  CIconMenuItem* item = FindItem(id);
  if (!item) return false;
  item->m_bEnabled = enable;
  return true;
}

bool CIconPopupMenu::CheckItem(UINT id, bool check) {
  CIconMenuItem* item = FindItem(id);
  if (!item) return false;
  item->m_bChecked = check;
  return true;
}

void CIconPopupMenu::ShowItem(UINT id, bool show) {
  CIconMenuItem* item = FindItem(id);
  if (!item) return;
  // An item already shown keeps its passing text and its enable and check state; only a hidden one
  // is reset when it comes back.
  if (item->m_bShown == show) return;
  item->m_bShown = show;
  if (show) {
    item->m_strShownText = item->m_strText;
    item->m_bEnabled = true;
    item->m_bChecked = false;
  }
}

void CIconPopupMenu::ResetItems() {
  for (auto& item : m_items) {
    ResetState(*item);
    if (item->IsPopup()) item->m_pSubMenu->ResetItems();
  }
}

void CIconPopupMenu::RemoveExtraSeparators() {
  // From the last shown item to the first, as the menu shrinks: a
  // separator goes when it is last, first, or right after another.
  std::vector<CIconMenuItem*> shown;
  for (auto& item : m_items)
    if (item->m_bShown) shown.push_back(item.get());
  for (size_t i = shown.size(); i-- > 0;) {
    if (!shown[i]->IsSeparator()) continue;
    // The next shown item after i, and the one before it.
    const CIconMenuItem* next = nullptr;
    for (size_t j = i + 1; j < shown.size(); ++j)
      if (shown[j]->m_bShown) {
        next = shown[j];
        break;
      }
    const CIconMenuItem* prev = nullptr;
    for (size_t j = i; j-- > 0;)
      if (shown[j]->m_bShown) {
        prev = shown[j];
        break;
      }
    // The neighbours are looked up by the current flag, so separators hidden earlier in this loop
    // no longer count. For A, sep, sep, B the second separator goes, because its predecessor is a
    // separator; the first then has A before it and B after it, and stays.
    if (!next || !prev || prev->IsSeparator()) shown[i]->m_bShown = false;
  }
  for (auto& item : m_items)
    if (item->IsPopup() && item->m_bShown) item->m_pSubMenu->RemoveExtraSeparators();
}

void CIconPopupMenu::SetItemText(UINT id, const CString& text, bool temporary) {
  CIconMenuItem* item = FindItem(id);
  if (!item) return;
  if (!temporary) item->m_strText = text;
  item->m_strShownText = text;
}

void CIconPopupMenu::AppendItemText(UINT id, const CString& suffix, bool temporary) {
  CIconMenuItem* item = FindItem(id);
  if (!item) return;
  // The suffix is joined to the recorded text, so temporary suffixes don't pile up: "Mail" with "
  // (3)" and later " (4)" shows "Mail (4)". With temporary false they do add up.
  const CString text = item->m_strText + suffix;
  if (!temporary) item->m_strText = text;
  item->m_strShownText = text;
}

bool CIconPopupMenu::GetItemText(UINT id, CString& text) const {
  const CIconMenuItem* item = FindItem(id);
  if (!item) return false;
  text = item->m_strText;
  return true;
}

bool CIconPopupMenu::SetItemIcon(UINT id, UINT iconId) {
  CIconMenuItem* item = FindItem(id);
  if (!item) return false;
  item->m_nIconId = iconId;
  return true;
}

bool CIconPopupMenu::RemoveFirstCommandZero() {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    // A submenu entry has id 0 itself, so it is searched inside and never erased.
    if ((*it)->IsPopup()) {
      if ((*it)->m_pSubMenu->RemoveFirstCommandZero()) return true;
      continue;
    }
    if ((*it)->m_nId == 0) {
      // The erase destroys the item and invalidates the iterator, so the loop must end here.
      m_items.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<const CIconMenuItem*> CIconPopupMenu::GetShownItems() const {
  std::vector<const CIconMenuItem*> shown;
  for (const auto& item : m_items)
    if (item->m_bShown) shown.push_back(item.get());
  return shown;
}

CIconPopupMenu& CIconMenu::AddPopup(const CString& title) {
  m_popups.push_back(std::make_unique<CIconPopupMenu>(title));
  return *m_popups.back();
}

CIconPopupMenu* CIconMenu::GetSubMenu(const CString& title) {
  for (auto& p : m_popups)
    if (p->GetTitle() == title) return p.get();
  return nullptr;
}
