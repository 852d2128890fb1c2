// The spam list window's tree: the entries of the spam list and of the
// removed-entries list (the trash) indexed by category and by domain.
// CMailAddressTree holds the five special nodes and the node the list
// shows; CMailAddressTreeNode is one node (a special node, a domain node
// or an entry node). The tree control and the list view are reached
// through two small interfaces, so the whole model runs without a
// display. GUI thread only; no locks.
#pragma once

#include <memory>
#include <vector>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CSpamMail;
class CSpamMailArray;
class CMailAddressTree;

// A tree control item; 0 is none.
using MailTreeItem = UINT_PTR;
// InsertItem's "after" for the end of the parent's items.
constexpr MailTreeItem kMailTreeItemLast = static_cast<MailTreeItem>(-1);

// The tree control as the nodes drive it.
class IMailAddressTreeControl {
 public:
  virtual ~IMailAddressTreeControl() = default;
  // A new item under parent, placed after the item after (0: first,
  // kMailTreeItemLast: last).
  virtual MailTreeItem InsertItem(MailTreeItem parent, MailTreeItem after, const CString& text, int image) = 0;
  virtual void DeleteItem(MailTreeItem item) = 0;
  virtual void SetItemText(MailTreeItem item, const CString& text) = 0;
  virtual void SetItemImage(MailTreeItem item, int image) = 0;
  virtual bool IsExpanded(MailTreeItem item) = 0;
  virtual void Expand(MailTreeItem item) = 0;
  // Selects the item and scrolls it into view.
  virtual void SelectItem(MailTreeItem item) = 0;
};

class CMailAddressTreeNode;

// The list view's rows as the node operations change them.
class IMailAddressRowSink {
 public:
  virtual ~IMailAddressRowSink() = default;
  // A row for the entry node, placed by the list's own order.
  virtual void AddEntryRow(CMailAddressTreeNode* node) = 0;
  // A row for the entry node at row.
  virtual void InsertEntryRow(CMailAddressTreeNode* node, int row) = 0;
  // Drops the rows of the node: an entry node's row, or a domain node's
  // entries.
  virtual void RemoveNodeRow(CMailAddressTreeNode* node) = 0;
  // The row that shows the entry node, -1 when none does.
  virtual int FindNodeRow(CMailAddressTreeNode* node) = 0;
  // The row now shows another entry node; rewritten.
  virtual void ReplaceRowNode(int row, CMailAddressTreeNode* node) = 0;
  virtual void RemoveRow(int row) = 0;
  // The node the list shows changed (the list fills itself anew).
  virtual void CurrentNodeChanged(CMailAddressTreeNode* node) = 0;
};

// The kinds InitSpecial makes.
enum class MailTreeSpecial { kRoot = 1, kTrash = 2, kWhiteList = 3, kActionList = 4, kPending = 5 };

// The tree images.
constexpr int kMailTreeImageRoot = 0;
constexpr int kMailTreeImageTopDomain = 2;
constexpr int kMailTreeImageInnerDomain = 4;
constexpr int kMailTreeImageLastLabel = 5;
constexpr int kMailTreeImageTrash = 6;
constexpr int kMailTreeImageWhite = 7;
constexpr int kMailTreeImageAction = 8;
constexpr int kMailTreeImagePending = 9;
constexpr int kMailTreeImageWhiteEmpty = 10;
constexpr int kMailTreeImageActionEmpty = 11;
constexpr int kMailTreeImagePendingEmpty = 12;

// The special nodes' names.
extern const wchar_t* const kMailTreeRootName;      // "すべてのドメイン"
extern const wchar_t* const kMailTreeTrashName;     // "ゴミ箱"
extern const wchar_t* const kMailTreeWhiteName;     // "ホワイトリスト"
extern const wchar_t* const kMailTreeActionName;    // "アクションリスト"
extern const wchar_t* const kMailTreePendingName;   // "保留パターン"

// The domain part of an address: "%" stays "%"; else the text after the
// first '@'; else the text after the first '.' (empty without one).
CString GetDomainPart(const CString& address);
// The labels in reverse order joined by '.', empty labels left out.
CString ReverseDomain(const CString& domain);

class CMailAddressTreeNode;
// The tooltip of a node's tree item: under the all-domains root, a view
// node's name and a top-level domain's description ("com" -> "商用",
// "Unknown" for a label not in the table); under the domain "jp", the
// second-level description ("co" -> "企業"); empty for every other node.
CString MailTreeNodeTip(const CMailAddressTreeNode& node);

class CMailAddressTreeNode {
 public:
  struct ViewIcons {
    int full = 0;
    int empty = 0;
  };

  explicit CMailAddressTreeNode(CMailAddressTree& tree);
  CMailAddressTreeNode(const CMailAddressTreeNode&) = delete;
  CMailAddressTreeNode& operator=(const CMailAddressTreeNode&) = delete;
  // Deletes the child nodes and, unless a view node, the entry nodes.
  ~CMailAddressTreeNode();

  void InitSpecial(const CString& name, MailTreeItem item, MailTreeSpecial kind, int fullIcon, int emptyIcon);

  // Called on the root: files the entry (the trash for a removed entry).
  CMailAddressTreeNode* AddEntryNode(CSpamMail* entry);
  CMailAddressTreeNode* InsertEntry(CSpamMail* entry, int mark, bool relabelNow, int row);
  // Called on the node's parent.
  bool RemoveNode(CMailAddressTreeNode* node, CMailAddressTreeNode* stop, bool relabelNow, bool deleteNode);
  // Called on the root: re-files the entry node for a replacement entry;
  // null when refused.
  CMailAddressTreeNode* MoveEntryNode(CMailAddressTreeNode* node, CMailAddressTreeNode* stop, CSpamMail* newEntry,
                                      int mark, bool relabelNow);
  // Whether MoveEntryNode would refuse the move.
  bool WouldRefuseMove(const CMailAddressTreeNode* node, const CMailAddressTreeNode* stop,
                       const CSpamMail* newEntry) const;

  void AddViewRef(CMailAddressTreeNode* entryNode);
  void RemoveViewRef(CMailAddressTreeNode* entryNode);
  bool HasViewRef(const CMailAddressTreeNode* entryNode) const;

  CMailAddressTreeNode* FindDomainNode(const CString& domain, bool reversed);
  CMailAddressTreeNode* FindEntryNode(const CSpamMail* entry, const CSpamMail* excluded);
  bool ContainsAddress(const CString& address) const;
  bool IsDomainOf(const CString& address) const;
  bool HasAncestor(const CMailAddressTreeNode* node) const;

  void UpdateLabel(bool force);
  void UpdateLabels(bool force);
  void UpdateAncestorLabels(bool force);
  // The item text: "label  (count)" (the name when there is no label).
  CString GetItemText() const;

  // Builds the whole tree from both lists (called on the root).
  void BuildFromLists(CSpamMailArray& spamList, CSpamMailArray& removedList);

  // The node's name in the view-state file.
  CString GetEnvName() const { return m_strFullDomain.IsEmpty() ? m_strName : m_strFullDomain; }
  void CollectExpanded(CStringArray& lines);
  void RestoreExpanded(const CStringArray& lines);

  bool IsViewNode() const { return m_pViewIcons != nullptr; }
  bool IsEntryNode() const { return m_pEntry != nullptr; }
  bool IsDomainNode() const { return !m_strLabel.IsEmpty(); }
  int GetViewIcon() const;

  const std::vector<CMailAddressTreeNode*>& GetChildren() const { return m_children; }
  const std::vector<CMailAddressTreeNode*>& GetEntries() const { return m_entries; }
  // The entry nodes the list shows for this node: its own, then those of
  // its child domains depth first.
  void CollectEntryNodes(std::vector<CMailAddressTreeNode*>& out) const;

  CString m_strName;
  CString m_strFullDomain;
  CString m_strLabel;
  CString m_strAddress;
  CSpamMail* m_pEntry = nullptr;
  int m_nMark = 0;
  CMailAddressTreeNode* m_pParent = nullptr;
  int m_nCount = 0;
  int m_nSyncMark = 0;
  std::unique_ptr<ViewIcons> m_pViewIcons;
  MailTreeItem m_hItem = 0;
  int m_nDirty = 1;

 private:
  CMailAddressTreeNode* FindOrCreatePath(const CString& reversed);
  CMailAddressTreeNode* AddDomainChild(const CString& label, bool lastLabel);
  void ChangeCounts(int delta, bool relabelNow);
  void UpdateViewIcon();
  void DeleteItems();
  bool RowShownFor(const CMailAddressTreeNode* node) const;

  CMailAddressTree& m_tree;
  std::vector<CMailAddressTreeNode*> m_children;
  std::vector<CMailAddressTreeNode*> m_entries;
};

// The five special nodes, the node the list shows, and the two sinks.
class CMailAddressTree {
 public:
  CMailAddressTree();
  ~CMailAddressTree();

  void SetControl(IMailAddressTreeControl* control) { m_pControl = control; }
  void SetRowSink(IMailAddressRowSink* sink) { m_pRows = sink; }
  IMailAddressTreeControl* Control() const { return m_pControl; }
  IMailAddressRowSink* Rows() const { return m_pRows; }

  // Inserts the special items into the control (when there is one) and
  // makes the five special nodes.
  void InitSpecialNodes();

  CMailAddressTreeNode& Root() { return *m_pRoot; }
  CMailAddressTreeNode& Trash() { return *m_pTrash; }
  CMailAddressTreeNode& WhiteList() { return *m_pWhite; }
  CMailAddressTreeNode& ActionList() { return *m_pAction; }
  CMailAddressTreeNode& Pending() { return *m_pPending; }

  CMailAddressTreeNode* GetCurrent() const { return m_pCurrent; }
  void SetCurrent(CMailAddressTreeNode* node) { m_pCurrent = node; }
  // With none, the root; nothing when it is current already; else it
  // becomes the current node and its item is selected.
  void SelectTreeNode(CMailAddressTreeNode* node);

  // The entry's node (a reference is added once) under "保留パターン".
  void AddToPendingPatternNode(const CSpamMail* entry);
  void RemoveFromPendingPatternNode(const CSpamMail* entry);

  // The special node of a view-state name, or null.
  CMailAddressTreeNode* FindSpecial(const CString& name);

 private:
  IMailAddressTreeControl* m_pControl = nullptr;
  IMailAddressRowSink* m_pRows = nullptr;
  std::unique_ptr<CMailAddressTreeNode> m_pRoot;
  std::unique_ptr<CMailAddressTreeNode> m_pTrash;
  CMailAddressTreeNode* m_pWhite = nullptr;    // children of the root
  CMailAddressTreeNode* m_pAction = nullptr;
  CMailAddressTreeNode* m_pPending = nullptr;
  std::unique_ptr<CMailAddressTreeNode> m_pWhiteOwned;
  std::unique_ptr<CMailAddressTreeNode> m_pActionOwned;
  std::unique_ptr<CMailAddressTreeNode> m_pPendingOwned;
  CMailAddressTreeNode* m_pCurrent = nullptr;
};
