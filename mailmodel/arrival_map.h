// The arrived-mail list's bookkeeping of mail records, without its window:
// a map from mail records to the list's item records, and the item records
// themselves. The main window owns one (through IMailModelServices); the
// arrived-mail list fills it, the accounts' list updates register every
// record that changes list so that the window applies the change, and the
// garbage clean-up spares the records still entered here while the window
// is open.
//
// Whether the list is open and the removal of an item's row are the
// mail-model host's (IsArrivalListOpen, DropArrivalRow): the application
// decides what the window does. All of it runs on the GUI thread, under the
// main window's lock where the mail lists are touched; nothing here locks.
#pragma once

#include <list>
#include <memory>
#include <unordered_map>

#include "platform/cstring.h"
#include "platform/types.h"

class CMailInfo;
class CArrivalMailItemMap;

// Which list an item shows its mail in.
constexpr int kArrivalKindReceived = 0;
constexpr int kArrivalKindDeleted = 1;

// One item of the arrived-mail list: the record behind a row of one of its
// trees. The window derives its own item class from it for what it keeps
// of the row.
class CArrivalMailTreeItem {
 public:
  CArrivalMailTreeItem(CArrivalMailItemMap* owner, CMailInfo* mail, int kind)
      : m_nKind(kind), m_pMailInfo(mail), m_pOwner(owner) {}
  virtual ~CArrivalMailTreeItem() = default;
  CArrivalMailTreeItem(const CArrivalMailTreeItem&) = delete;
  CArrivalMailTreeItem& operator=(const CArrivalMailTreeItem&) = delete;

  // With the list open, has its row dropped (the host's DropArrivalRow) and
  // returns what that says; false when the list is closed. The item record
  // stays (DeleteMailItem releases it).
  bool DeleteFromTree();
  // The map the item was made for.
  CArrivalMailItemMap* GetOwner() const { return m_pOwner; }

  int m_nKind;                 // kArrivalKindReceived or kArrivalKindDeleted
  BOOL m_bCurrent = FALSE;     // the tree's current item
  BOOL m_bShown = FALSE;       // its row is shown
  CMailInfo* m_pMailInfo;      // not owned

 private:
  CArrivalMailItemMap* m_pOwner;
};

class CArrivalMailItemMap {
 public:
  CArrivalMailItemMap() = default;
  CArrivalMailItemMap(const CArrivalMailItemMap&) = delete;
  CArrivalMailItemMap& operator=(const CArrivalMailItemMap&) = delete;
  ~CArrivalMailItemMap();

  // The arrived-mail list is open (MailModelHost().IsArrivalListOpen()).
  bool IsWindowOpen() const;

  // Insert-if-missing: the entry for mail, created with a null item when
  // the record had none. The reference stays valid until the entry goes.
  CArrivalMailTreeItem*& Register(CMailInfo* mail);
  bool Contains(const CMailInfo* mail) const;
  // The entry's item, nullptr when there is no entry or it has no item.
  CArrivalMailTreeItem* Lookup(const CMailInfo* mail) const;
  // Drops the entry of a record the list no longer shows (its item record,
  // if any, stays until DeleteMailItem or RemoveAll).
  void Remove(const CMailInfo* mail);
  size_t GetCount() const { return m_map.size(); }

  // A new item record for mail, entered in the map (replacing the entry's
  // item). Owned by the map.
  CArrivalMailTreeItem* CreateItem(CMailInfo* mail, int kind);
  // The same for an item of the window's own class (made with this map as
  // its owner).
  CArrivalMailTreeItem* AddItem(std::unique_ptr<CArrivalMailTreeItem> item);
  // As the window's tree deletes a mail item: its row (when the window is
  // open), its map entry and its item record.
  void DeleteMailItem(CArrivalMailTreeItem* item);
  // Deletes every item record and empties the map (the main window's
  // DeleteAllTreeItems).
  void RemoveAll();

  // The item records, in the order they were created.
  const std::list<std::unique_ptr<CArrivalMailTreeItem>>& GetItems() const { return m_items; }

 private:
  friend class CArrivalMailTreeItem;

  using ItemList = std::list<std::unique_ptr<CArrivalMailTreeItem>>;

  std::unordered_map<const CMailInfo*, CArrivalMailTreeItem*> m_map;
  ItemList m_items;
  // Where each item record stands in m_items: a rebuild of a list of tens
  // of thousands of mails deletes as many items, each in constant time.
  std::unordered_map<const CArrivalMailTreeItem*, ItemList::iterator> m_where;
};

// "%d", with a "+" before a positive value (the counts of the list
// updates' log lines).
CStringA FormatSignedNumber(int value);
