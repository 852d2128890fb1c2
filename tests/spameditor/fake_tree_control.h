// A tree control and a row list in memory, for the spam editor's tree and
// document tests: items with their texts, images, order and expansion,
// and the rows the list view would show.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "spameditor/mail_address_tree.h"

// Keeps a tree and a flat row list in memory so that the spam editor's code can run without real
// controls. The tree holds each item's data in one map and the order of children in another, keyed
// by parent, and insertion and deletion must keep the two in step. The row sink stores node
// pointers it does not own and refills them from the current node whenever that node changes.
class CFakeTreeControl : public IMailAddressTreeControl {
 public:
  struct Item {
    MailTreeItem parent = 0;
    CString text;
    int image = -1;
    bool expanded = false;
  };

  MailTreeItem InsertItem(MailTreeItem parent, MailTreeItem after, const CString& text, int image) override {
    // Handles start at 1 and are not reused, so 0 stays free to mean no item: as a parent it keys
    // the top level, as the position it means first.
    const MailTreeItem item = ++m_nNext;
    m_items[item] = Item{parent, text, image, false};
    std::vector<MailTreeItem>& order = m_children[parent];
    if (after == kMailTreeItemLast) {
      order.push_back(item);
    } else if (after == 0) {
      order.insert(order.begin(), item);
    } else {
      // Here the position must be an existing child of the same parent, since the new item goes
      // directly behind it. With children 1 and 2, inserting after 1 gives 1, 3, 2.
      order.insert(std::find(order.begin(), order.end(), after) + 1, item);
    }
    return item;
  }
  void DeleteItem(MailTreeItem item) override {
    // Loops over a copy, because each recursive call erases the child from the very vector being
    // walked.
    for (MailTreeItem child : std::vector<MailTreeItem>(m_children[item])) DeleteItem(child);
    std::vector<MailTreeItem>& order = m_children[m_items[item].parent];
    order.erase(std::remove(order.begin(), order.end(), item), order.end());
    m_items.erase(item);
    m_children.erase(item);
  }
  // Like the other accessors here, at() throws on a handle that was deleted or never given out, so
  // a stale handle fails the test instead of creating an item.
  void SetItemText(MailTreeItem item, const CString& text) override { m_items.at(item).text = text; }
  void SetItemImage(MailTreeItem item, int image) override { m_items.at(item).image = image; }
  bool IsExpanded(MailTreeItem item) override { return m_items.at(item).expanded; }
  void Expand(MailTreeItem item) override { m_items.at(item).expanded = true; }
  void SelectItem(MailTreeItem item) override { selected = item; }

  const Item& At(MailTreeItem item) const { return m_items.at(item); }
  bool Exists(MailTreeItem item) const { return m_items.count(item) != 0; }
  // The texts of an item's children in their order.
  std::vector<CString> ChildTexts(MailTreeItem parent) const {
    std::vector<CString> out;
    auto it = m_children.find(parent);
    if (it == m_children.end()) return out;
    for (MailTreeItem child : it->second) out.push_back(m_items.at(child).text);
    return out;
  }
  size_t ItemCount() const { return m_items.size(); }
  void SetExpanded(MailTreeItem item, bool expanded) { m_items.at(item).expanded = expanded; }

  MailTreeItem selected = 0;

 private:
  MailTreeItem m_nNext = 0;
  std::map<MailTreeItem, Item> m_items;
  std::map<MailTreeItem, std::vector<MailTreeItem>> m_children;
};

// The rows of the current node, kept as the list view keeps them.
class CFakeRowSink : public IMailAddressRowSink {
 public:
  void AddEntryRow(CMailAddressTreeNode* node) override { rows.push_back(node); }
  void InsertEntryRow(CMailAddressTreeNode* node, int row) override {
    // A row past the end is clamped, so row 5 in a list of 2 appends. A row of -1 becomes a huge
    // size_t and appends as well.
    rows.insert(rows.begin() + std::min<size_t>(static_cast<size_t>(row), rows.size()), node);
  }
  // An entry node removes its own row. Any other node has no row itself, so the rows of the
  // entries collected from it go instead.
  void RemoveNodeRow(CMailAddressTreeNode* node) override {
    std::vector<CMailAddressTreeNode*> gone;
    if (node->IsEntryNode()) {
      gone.push_back(node);
    } else {
      node->CollectEntryNodes(gone);
    }
    for (CMailAddressTreeNode* g : gone) rows.erase(std::remove(rows.begin(), rows.end(), g), rows.end());
  }
  int FindNodeRow(CMailAddressTreeNode* node) override {
    auto it = std::find(rows.begin(), rows.end(), node);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
  }
  void ReplaceRowNode(int row, CMailAddressTreeNode* node) override { rows[static_cast<size_t>(row)] = node; }
  void RemoveRow(int row) override { rows.erase(rows.begin() + row); }
  void CurrentNodeChanged(CMailAddressTreeNode* node) override {
    rows.clear();
    if (node) node->CollectEntryNodes(rows);
    // Counted even when the node is null, which just empties the rows.
    ++refills;
  }

  std::vector<CMailAddressTreeNode*> rows;
  int refills = 0;
};
