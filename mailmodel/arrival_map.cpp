/*
 * Owns the tree items for arrived mails and finds them by mail pointer. One list holds the items,
 * a second map remembers each item's list position so it can be removed without a search, and list
 * window calls go through the host.
 */
#include "mailmodel/arrival_map.h"

#include "mailmodel/mail_model_host.h"

#include <iterator>

bool CArrivalMailTreeItem::DeleteFromTree() {
  IMailModelHost& host = MailModelHost();
  if (!host.IsArrivalListOpen()) return false;
  return host.DropArrivalRow(*this);
}

bool CArrivalMailItemMap::IsWindowOpen() const { return MailModelHost().IsArrivalListOpen(); }

CArrivalMailItemMap::~CArrivalMailItemMap() { RemoveAll(); }

// Creates a null slot when the mail is absent, so Contains can be true while Lookup returns null.
CArrivalMailTreeItem*& CArrivalMailItemMap::Register(CMailInfo* mail) { return m_map[mail]; }

bool CArrivalMailItemMap::Contains(const CMailInfo* mail) const { return m_map.find(mail) != m_map.end(); }

CArrivalMailTreeItem* CArrivalMailItemMap::Lookup(const CMailInfo* mail) const {
  auto it = m_map.find(mail);
  return it == m_map.end() ? nullptr : it->second;
}

void CArrivalMailItemMap::Remove(const CMailInfo* mail) { m_map.erase(mail); }

CArrivalMailTreeItem* CArrivalMailItemMap::CreateItem(CMailInfo* mail, int kind) {
  return AddItem(std::make_unique<CArrivalMailTreeItem>(this, mail, kind));
}

CArrivalMailTreeItem* CArrivalMailItemMap::AddItem(std::unique_ptr<CArrivalMailTreeItem> item) {
  if (!item) return nullptr;
  CArrivalMailTreeItem* p = item.get();
  m_items.push_back(std::move(item));
  m_where[p] = std::prev(m_items.end());
  // A second item for the same mail takes over the lookup; the earlier one stays owned.
  if (p->m_pMailInfo) m_map[p->m_pMailInfo] = p;
  return p;
}

void CArrivalMailItemMap::DeleteMailItem(CArrivalMailTreeItem* item) {
  if (!item) return;
  item->DeleteFromTree();
  auto entry = m_map.find(item->m_pMailInfo);
  // Leaves the entry alone when it already points to another item for this mail.
  if (entry != m_map.end() && (entry->second == item || entry->second == nullptr)) m_map.erase(entry);
  auto where = m_where.find(item);
  if (where == m_where.end()) return;
  ItemList::iterator it = where->second;
  m_where.erase(where);
  // Destroys the item, so this comes last and the caller's pointer dangles afterwards.
  m_items.erase(it);
}

void CArrivalMailItemMap::RemoveAll() {
  m_map.clear();
  m_where.clear();
  m_items.clear();
}

CStringA FormatSignedNumber(int value) {
  CStringA text;
  // 5 gives "+5", 0 gives "0", -3 gives "-3".
  text.Format(value > 0 ? "+%d" : "%d", value);
  return text;
}
