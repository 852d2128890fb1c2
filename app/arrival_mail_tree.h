// The items the arrived-mail list's trees are filled from, without the
// tree: an item stands for an account (a group's head) or for a mail of
// one of the two lists, and keeps what the list needs of its row before
// and after the row exists. The main window builds them
// (CMainWnd::BuildArrivalMailTree); the list window only shows them.
// GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "mailmodel/arrival_map.h"
#include "platform/types.h"

class CMailAccount;
class CMailAccountArray;

// The list's toolbar buttons of the windows the main window opens: they
// stay pressed while their window is open.
constexpr int kArrivalButtonConfig = 117;
constexpr int kArrivalButtonSpamWnd = 172;
constexpr int kArrivalButtonMailWnd = 219;

class CArrivalTreeItem : public CArrivalMailTreeItem {
 public:
  // A mail's item, kept in owner (the main window's item map).
  CArrivalTreeItem(CArrivalMailItemMap* owner, CMailInfo* mail, int kind)
      : CArrivalMailTreeItem(owner, mail, kind) {}
  // An account's item: the head of that account's group in the tree.
  CArrivalTreeItem(CMailAccount* account, int kind)
      : CArrivalMailTreeItem(nullptr, nullptr, kind), m_pAccount(account) {}

  bool IsAccountItem() const { return m_pAccount != nullptr; }

  CMailAccount* m_pAccount = nullptr;  // not owned; null for a mail's item
  // The key (CSpamMail::GetEntryId) of the spam-list entry that matches
  // the mail while it is the list's selected one (the spam-list window
  // shows it); 0 for none.
  UINT_PTR m_nLinkedSpam = 0;
  // The item has no row yet, or its text is out of date: the list's next
  // refresh makes it.
  BOOL m_bNeedRefresh = FALSE;
};

// One group of a tree: an account's head item (none in the flat tree) and
// the mail items under it, newest first. The head is owned here; the mail
// items by the item map.
struct CArrivalTreeGroup {
  std::unique_ptr<CArrivalTreeItem> head;
  std::vector<CArrivalTreeItem*> mails;
};

// Orders a group's mail items newest first: the received list by the
// mail's date, the deleted list by when it was deleted. Mails with equal
// keys keep their list order.
void SortArrivalTreeItems(std::vector<CArrivalTreeItem*>& items, int kind);

// The groups of one tree: grouped, one per enabled account in account
// order; flat, one without a head holding the mails of every enabled
// account. Every mail item is new, waits for its row (m_bNeedRefresh) and
// is entered in map in place of the item the mail had before.
std::vector<CArrivalTreeGroup> BuildArrivalTreeGroups(const CMailAccountArray& accounts, int kind, bool grouped,
                                                      CArrivalMailItemMap& map);

// Enters item as the mail's item, deleting the one the map held for it.
void SetTreeItemOfMail(CArrivalMailItemMap& map, CMailInfo* mail, std::unique_ptr<CArrivalTreeItem> item);
