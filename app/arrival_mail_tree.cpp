/*
 * Turns the accounts' mail lists into groups of item pointers, ready to fill a tree. Each mail
 * gets a fresh item that the map takes over, while the group keeps a plain pointer to it, so a
 * group is usable just as long as the map holds those items. Sorting comes after the accounts are
 * gathered, which puts the flat display in date order across accounts.
 */
#include "app/arrival_mail_tree.h"

#include <algorithm>

#include "access/mail_account_array.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"

void SortArrivalTreeItems(std::vector<CArrivalTreeItem*>& items, int kind) {
  auto key = [kind](const CArrivalTreeItem* item) {
    const CMailInfo& mail = *item->m_pMailInfo;
    return kind == kArrivalKindDeleted ? mail.m_tDeleted.GetTime() : mail.m_tDate.GetTime();
  };
  // Stable, so that a rebuild does not shuffle mails of the same minute.
  std::stable_sort(items.begin(), items.end(),
                   [&key](const CArrivalTreeItem* a, const CArrivalTreeItem* b) { return key(a) > key(b); });
}

void SetTreeItemOfMail(CArrivalMailItemMap& map, CMailInfo* mail, std::unique_ptr<CArrivalTreeItem> item) {
  if (CArrivalMailTreeItem* old = map.Lookup(mail)) map.DeleteMailItem(old);
  if (item) {
    item->m_pMailInfo = mail;
    map.AddItem(std::move(item));
  }
}

namespace {

void AppendMailItems(const CMailAccount& account, int kind, CArrivalMailItemMap& map,
                     std::vector<CArrivalTreeItem*>& out) {
  const CMailInfoList* list = account.GetMailInfoList(kind);
  if (!list) return;
  for (CObject* p : *list) {
    auto* mail = static_cast<CMailInfo*>(p);
    auto item = std::make_unique<CArrivalTreeItem>(&map, mail, kind);
    item->m_bNeedRefresh = TRUE;
    // Taken before the move, which leaves item empty; the map owns the object from the next line
    // on.
    CArrivalTreeItem* raw = item.get();
    SetTreeItemOfMail(map, mail, std::move(item));
    out.push_back(raw);
  }
}

}  // namespace

std::vector<CArrivalTreeGroup> BuildArrivalTreeGroups(const CMailAccountArray& accounts, int kind, bool grouped,
                                                      CArrivalMailItemMap& map) {
  std::vector<CArrivalTreeGroup> groups;
  if (kind != kArrivalKindReceived && kind != kArrivalKindDeleted) return groups;
  // The flat display gets its one group here because the loop adds none and groups.back() needs
  // one; it exists even when no account is enabled.
  if (!grouped) groups.emplace_back();
  for (CMailAccount* account : accounts) {
    if (!account->m_bEnabled) continue;
    if (grouped) {
      groups.emplace_back();
      groups.back().head = std::make_unique<CArrivalTreeItem>(account, kind);
    }
    AppendMailItems(*account, kind, map, groups.back().mails);
  }
  for (CArrivalTreeGroup& group : groups) SortArrivalTreeItems(group.mails, kind);
  return groups;
}
