// The arrived-mail list's bookkeeping of mail records, without its window:
// a map from mail records to the list's item records, and the item records
// themselves. The main window owns one (through IMailModelServices); the
// arrived-mail list fills it, the accounts' list updates register every
// record that changes list so that the window applies the change, and the
// garbage clean-up spares the records still entered here while the window
// is open.
//
// The window side is the small interface IArrivalMailTree, which the
// arrived-mail list window implements and installs with SetTree while it
// is open. All of it runs on the GUI thread, under the main window's lock
// where the mail lists are touched; nothing here locks.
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
// trees. The window may derive its own item class from it.
class CArrivalMailTreeItem {
 public:
  CArrivalMailTreeItem(CArrivalMailItemMap* owner, CMailInfo* mail, int kind)
      : m_nKind(kind), m_pMailInfo(mail), m_pOwner(owner) {}
  virtual ~CArrivalMailTreeItem() = default;
  CArrivalMailTreeItem(const CArrivalMailTreeItem&) = delete;
  CArrivalMailTreeItem& operator=(const CArrivalMailTreeItem&) = delete;

  // With the window open, deletes this item's row from the tree of its tab
  // and returns true; false when the window is closed. The item record
  // stays (DeleteMailItem releases it).
  bool DeleteFromTree();

  int m_nKind;                 // kArrivalKindReceived or kArrivalKindDeleted
  BOOL m_bCurrent = FALSE;     // the tree's current item
  BOOL m_bShown = FALSE;       // its row is shown
  CMailInfo* m_pMailInfo;      // not owned
  void* m_pTreeHandle = nullptr;  // the window's own handle of the row

 private:
  CArrivalMailItemMap* m_pOwner;
};

// What the bookkeeping needs of the arrived-mail list window.
class IArrivalMailTree {
 public:
  virtual ~IArrivalMailTree() = default;
  virtual bool IsOpen() const = 0;
  // Removes the item's row from its tree; false when the window is closed.
  virtual bool DeleteTreeRow(CArrivalMailTreeItem& item) = 0;
};

class CArrivalMailItemMap {
 public:
  CArrivalMailItemMap() = default;
  CArrivalMailItemMap(const CArrivalMailItemMap&) = delete;
  CArrivalMailItemMap& operator=(const CArrivalMailItemMap&) = delete;
  ~CArrivalMailItemMap();

  // The window while it is open (not owned); nullptr when closed.
  void SetTree(IArrivalMailTree* tree) { m_pTree = tree; }
  IArrivalMailTree* GetTree() const { return m_pTree; }
  bool IsWindowOpen() const { return m_pTree && m_pTree->IsOpen(); }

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

  IArrivalMailTree* m_pTree = nullptr;
  std::unordered_map<const CMailInfo*, CArrivalMailTreeItem*> m_map;
  std::list<std::unique_ptr<CArrivalMailTreeItem>> m_items;
};

// "%d", with a "+" before a positive value (the counts of the list
// updates' log lines).
CStringA FormatSignedNumber(int value);
