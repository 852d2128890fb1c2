/*
 * Files spam entries in a tree of lower-cased domain labels read from the right, next to a trash
 * node and three view nodes that only refer to entry nodes owned elsewhere. AddEntryNode places an
 * entry and raises the counts up the parent chain; InsertEntry, RemoveNode and MoveEntryNode build
 * on it or undo it, and keep item labels and list rows in step. The tree's current node decides
 * which rows the sink hears about, so it moves off a node before that node is freed.
 * InitSpecialNodes has to run before BuildFromLists, because a domain gets a control item only
 * when its parent already has one.
 */
#include "spameditor/mail_address_tree.h"

#include <algorithm>

#include "core/domain_names.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"

// These names are also compared in code: FindSpecial looks nodes up by them, and MailTreeNodeTip
// recognises the root by its name.
const wchar_t* const kMailTreeRootName = L"すべてのドメイン";
const wchar_t* const kMailTreeTrashName = L"ゴミ箱";
const wchar_t* const kMailTreeWhiteName = L"ホワイトリスト";
const wchar_t* const kMailTreeActionName = L"アクションリスト";
const wchar_t* const kMailTreePendingName = L"保留パターン";

namespace {

// Labels are compared and filed lower-cased (ASCII only: a domain's
// letters), so that "Example.JP" files under "example.jp".
CString LowerLabel(const CString& label) {
  CString lower(label);
  lower.MakeLower();
  return lower;
}

// Takes out the first match and keeps the order of the rest; the item itself is not deleted.
// RemoveViewRef relies on the false result to leave its count alone.
template <typename T>
bool EraseOne(std::vector<T*>& v, const T* item) {
  auto it = std::find(v.begin(), v.end(), item);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

}  // namespace

CString GetDomainPart(const CString& address) {
  if (address == L"%") return address;
  int at = address.Find(L'@');
  if (at >= 0) return address.Mid(at + 1);
  int dot = address.Find(L'.');
  if (dot >= 0) return address.Mid(dot + 1);
  return CString();
}

// Cuts labels off the end: "a.b.jp" gives "jp", then "b", then "a", joined as "jp.b.a". Empty
// labels are dropped, so "a..jp" becomes "jp.a".
CString ReverseDomain(const CString& domain) {
  CString out;
  int end = domain.GetLength();
  // Index -1 acts as a dot before the first character, so that the leftmost label is written too.
  // The i < 0 test comes first and keeps domain[-1] from being read.
  for (int i = domain.GetLength() - 1; i >= -1; --i) {
    if (i < 0 || domain[i] == L'.') {
      if (end - i - 1 > 0) {
        if (!out.IsEmpty()) out += L'.';
        out += domain.Mid(i + 1, end - i - 1);
      }
      end = i;
    }
  }
  return out;
}

CMailAddressTreeNode::CMailAddressTreeNode(CMailAddressTree& tree) : m_tree(tree) {}

// A node owns its children and entries, except that a view node's entries belong to the root's
// subtree or the trash and would be freed twice here.
CMailAddressTreeNode::~CMailAddressTreeNode() {
  for (CMailAddressTreeNode* child : m_children) delete child;
  if (!IsViewNode()) {
    for (CMailAddressTreeNode* entry : m_entries) delete entry;
  }
}

// View nodes get the root as parent but are not put among its children, so path searches and
// CollectEntryNodes on the root do not visit them.
void CMailAddressTreeNode::InitSpecial(const CString& name, MailTreeItem item, MailTreeSpecial kind, int fullIcon,
                                       int emptyIcon) {
  m_strName = name;
  m_hItem = item;
  if (kind == MailTreeSpecial::kWhiteList || kind == MailTreeSpecial::kActionList ||
      kind == MailTreeSpecial::kPending) {
    m_pParent = &m_tree.Root();
    m_pViewIcons = std::make_unique<ViewIcons>(ViewIcons{fullIcon, emptyIcon});
  }
  // With no current node, InsertEntry and AddViewRef send no rows, so the tree can be filled
  // before a node is selected.
  m_tree.SetCurrent(nullptr);
  UpdateLabel(true);
}

CString CMailAddressTreeNode::GetItemText() const {
  CString text;
  text.Format(L"%s  (%d)", (m_strLabel.IsEmpty() ? m_strName : m_strLabel).GetString(), m_nCount);
  return text;
}

int CMailAddressTreeNode::GetViewIcon() const {
  if (!m_pViewIcons) return -1;
  return m_nCount != 0 ? m_pViewIcons->full : m_pViewIcons->empty;
}

void CMailAddressTreeNode::UpdateViewIcon() {
  if (m_pViewIcons && m_hItem && m_tree.Control()) m_tree.Control()->SetItemImage(m_hItem, GetViewIcon());
}

// The dirty flag is cleared even when there is no item to write to.
void CMailAddressTreeNode::UpdateLabel(bool force) {
  if (!m_nDirty && !force) return;
  if (m_hItem && m_tree.Control()) m_tree.Control()->SetItemText(m_hItem, GetItemText());
  UpdateViewIcon();
  m_nDirty = 0;
}

// A clean node ends the descent for its whole subtree unless force is set.
void CMailAddressTreeNode::UpdateLabels(bool force) {
  if (!m_nDirty && !force) return;
  for (CMailAddressTreeNode* child : m_children) child->UpdateLabels(force);
  UpdateLabel(force);
}

void CMailAddressTreeNode::UpdateAncestorLabels(bool force) {
  for (CMailAddressTreeNode* node = this; node && (node->m_nDirty || force); node = node->m_pParent) {
    node->UpdateLabel(force);
  }
}

// A domain's count covers its whole subtree, so a change goes to this node and each ancestor.
// Without relabelNow the nodes stay dirty until a later label update.
void CMailAddressTreeNode::ChangeCounts(int delta, bool relabelNow) {
  for (CMailAddressTreeNode* node = this; node; node = node->m_pParent) {
    node->m_nCount += delta;
    node->m_nDirty = 1;
  }
  if (relabelNow) UpdateAncestorLabels(true);
}

// Full domains grow to the left: "example" under "jp" becomes "example.jp". lastLabel only affects
// the item's image.
CMailAddressTreeNode* CMailAddressTreeNode::AddDomainChild(const CString& label, bool lastLabel) {
  auto* node = new CMailAddressTreeNode(m_tree);
  node->m_strLabel = label;
  node->m_strFullDomain = m_strFullDomain.IsEmpty() ? label : label + L"." + m_strFullDomain;
  node->m_pParent = this;
  if (m_hItem && m_tree.Control()) {
    // Items stay sorted by label (ordinal) and above the view nodes, which
    // are not among the children.
    const CMailAddressTreeNode* after = nullptr;
    // Finds the greatest label not above the new one: for "com" among "net", "ab" and "jp" that is
    // "ab". The whole list is scanned because m_children stays in creation order; only the items
    // are sorted.
    for (const CMailAddressTreeNode* child : m_children) {
      if (child->m_strLabel.Compare(label) <= 0 && (!after || child->m_strLabel.Compare(after->m_strLabel) > 0)) {
        after = child;
      }
    }
    const int image = !m_pParent ? kMailTreeImageTopDomain : lastLabel ? kMailTreeImageLastLabel
                                                                       : kMailTreeImageInnerDomain;
    node->m_hItem = m_tree.Control()->InsertItem(m_hItem, after ? after->m_hItem : 0, label, image);
  }
  m_children.push_back(node);
  return node;
}

// For "jp.example" an existing "jp" is reused and "example" is created below it if missing. An
// empty path returns this node.
CMailAddressTreeNode* CMailAddressTreeNode::FindOrCreatePath(const CString& reversed) {
  CMailAddressTreeNode* node = this;
  int start = 0;
  while (start < reversed.GetLength()) {
    int dot = reversed.Find(L'.', start);
    const int end = dot < 0 ? reversed.GetLength() : dot;
    const CString label = LowerLabel(reversed.Mid(start, end - start));
    CMailAddressTreeNode* next = nullptr;
    for (CMailAddressTreeNode* child : node->m_children) {
      if (child->m_strLabel == label) {
        next = child;
        break;
      }
    }
    node = next ? next : node->AddDomainChild(label, dot < 0);
    start = end + 1;
  }
  return node;
}

// The path is walked from this node, so a full domain lands in its proper place only when the call
// is made on the root. The node keeps a pointer to the entry, not a copy.
CMailAddressTreeNode* CMailAddressTreeNode::AddEntryNode(CSpamMail* entry) {
  CMailAddressTreeNode* parent =
      entry->m_bRemovedEntry ? &m_tree.Trash() : FindOrCreatePath(ReverseDomain(GetDomainPart(entry->m_strAddress)));
  auto* node = new CMailAddressTreeNode(m_tree);
  node->m_pEntry = entry;
  node->m_strAddress = entry->m_strAddress;
  node->m_strFullDomain = parent->m_strFullDomain;
  node->m_pParent = parent;
  parent->m_entries.push_back(node);
  // Raises the counts without marking the nodes dirty; the callers repaint or mark the labels
  // themselves.
  for (CMailAddressTreeNode* p = parent; p; p = p->m_pParent) ++p->m_nCount;
  return node;
}

// An entry node's parents are domains, the root or the trash, so this is false while a view node
// is current; RemoveViewRef takes out the row in that case.
bool CMailAddressTreeNode::RowShownFor(const CMailAddressTreeNode* node) const {
  const CMailAddressTreeNode* current = m_tree.GetCurrent();
  return current && (!current->IsViewNode() || node->HasAncestor(current));
}

// A negative row leaves the position to the sink's AddEntryRow; otherwise the row goes in at the
// given index.
CMailAddressTreeNode* CMailAddressTreeNode::InsertEntry(CSpamMail* entry, int mark, bool relabelNow, int row) {
  CMailAddressTreeNode* node = AddEntryNode(entry);
  node->m_nMark = mark;
  const CMailAddressTreeNode* current = m_tree.GetCurrent();
  if (m_tree.Rows() && current &&
      ((!current->IsViewNode() && !entry->m_bRemovedEntry) || node->HasAncestor(current))) {
    if (row < 0) {
      m_tree.Rows()->AddEntryRow(node);
    } else {
      m_tree.Rows()->InsertEntryRow(node, row);
    }
  }
  CMailAddressTreeNode* parent = node->m_pParent;
  if (relabelNow) {
    parent->UpdateAncestorLabels(true);
  } else {
    // Only marks the chain. AddEntryNode has already raised the counts, so ChangeCounts would
    // count the entry twice.
    for (CMailAddressTreeNode* p = parent; p; p = p->m_pParent) p->m_nDirty = 1;
  }
  return node;
}

// Only forgets the handles of the subtree; RemoveNode has already deleted the top item in the
// control.
void CMailAddressTreeNode::DeleteItems() {
  for (CMailAddressTreeNode* child : m_children) child->DeleteItems();
  m_hItem = 0;
}

// Must be called on the node's own parent, and refuses stop, which also ends the pruning of
// emptied domains. With deleteNode false the detached node passes to the caller. Refs held by view
// nodes are left alone, so the caller has to drop them as well or they point at a freed node.
bool CMailAddressTreeNode::RemoveNode(CMailAddressTreeNode* node, CMailAddressTreeNode* stop, bool relabelNow,
                                      bool deleteNode) {
  if (!node || !node->m_pParent || node == stop || node->m_pParent != this) return false;
  auto& list = node->IsEntryNode() ? m_entries : m_children;
  if (std::find(list.begin(), list.end(), node) == list.end()) return false;
  // The node shown goes (a domain emptied by the move of its last entry):
  // its parent is shown instead, before anything reads the current node.
  if (const CMailAddressTreeNode* current = m_tree.GetCurrent();
      current && (current == node || current->HasAncestor(node)))
    m_tree.SelectTreeNode(this);
  // The sink finds the row by the node's pointer, so this comes before the node is detached and
  // freed.
  if (m_tree.Rows() && RowShownFor(node)) m_tree.Rows()->RemoveNodeRow(node);
  EraseOne(list, node);
  if (node->m_hItem && m_tree.Control()) m_tree.Control()->DeleteItem(node->m_hItem);
  node->DeleteItems();
  // Read before the delete: an entry counts as one, a domain as all entries below it.
  const int left = node->IsEntryNode() ? 1 : node->m_nCount;
  if (deleteNode) delete node;
  // Nothing else is left in this domain, so it goes too. If example.jp holds one entry and jp
  // five, example.jp has 1 == 1 and is removed through jp; there 5 differs from 1, so jp drops to
  // 4 and the root loses one. The parent's call frees this node, so no member may be touched after
  // it.
  if (IsDomainNode() && this != stop && m_pParent && m_nCount == left) {
    m_pParent->RemoveNode(this, stop, relabelNow, true);
    return true;
  }
  ChangeCounts(-left, relabelNow);
  return true;
}

// Refuses a node that is not in its parent's entry list, and a newEntry that already has another
// node where it would be filed, unless it is a wildcard. The const_cast is needed only because
// FindEntryNode is not const; it changes nothing.
bool CMailAddressTreeNode::WouldRefuseMove(const CMailAddressTreeNode* node, const CMailAddressTreeNode* stop,
                                           const CSpamMail* newEntry) const {
  if (!node || node == stop || !node->m_pParent) return true;
  const auto& list = node->m_pParent->m_entries;
  if (std::find(list.begin(), list.end(), node) == list.end()) return true;
  auto* self = const_cast<CMailAddressTreeNode*>(this);
  const CMailAddressTreeNode* other = self->FindEntryNode(newEntry, node->m_pEntry);
  return other && other != node && !other->m_pEntry->IsWildcard();
}

// The entry gets a new node and the old one is freed, so callers must continue with the returned
// pointer. On nullptr nothing has changed and the old node is still valid.
CMailAddressTreeNode* CMailAddressTreeNode::MoveEntryNode(CMailAddressTreeNode* node, CMailAddressTreeNode* stop,
                                                          CSpamMail* newEntry, int mark, bool relabelNow) {
  if (WouldRefuseMove(node, stop, newEntry)) return nullptr;
  IMailAddressRowSink* rows = m_tree.Rows();
  int oldRow = -1;
  const CMailAddressTreeNode* current = m_tree.GetCurrent();
  // Looked up before the tree changes, so that the moved entry can keep its place in the list.
  if (rows && current && node->HasAncestor(current)) oldRow = rows->FindNodeRow(node);
  CMailAddressTreeNode* parent = node->m_pParent;
  // Must precede the pruning: a domain's destructor deletes the entries still in its list, and
  // node is needed until the end. The parent's count still includes the entry, which is why 1
  // means that it is the last one.
  EraseOne(parent->m_entries, node);
  if (parent->IsDomainNode() && parent != stop && parent->m_pParent && parent->m_nCount == 1) {
    // The domain holds only this entry, whose row is dealt with below: the
    // pruning must not drop it.
    CMailAddressTreeNode* grand = parent->m_pParent;
    IMailAddressRowSink* saved = rows;
    m_tree.SetRowSink(nullptr);
    grand->RemoveNode(parent, stop, relabelNow, true);
    m_tree.SetRowSink(saved);
  } else {
    parent->ChangeCounts(-1, relabelNow);
  }
  CMailAddressTreeNode* moved = AddEntryNode(newEntry);
  moved->m_nMark = mark;
  if (relabelNow) {
    moved->m_pParent->UpdateAncestorLabels(true);
  } else {
    for (CMailAddressTreeNode* p = moved->m_pParent; p; p = p->m_pParent) p->m_nDirty = 1;
  }
  // Read again because pruning may have switched the current node to a parent of the removed
  // domain.
  current = m_tree.GetCurrent();
  const bool underCurrent = current && moved->HasAncestor(current);
  if (rows) {
    // An entry that stays below the current node keeps its row, one that leaves loses it, and one
    // that arrives is added.
    if (oldRow >= 0 && underCurrent) {
      rows->ReplaceRowNode(oldRow, moved);
    } else if (oldRow >= 0) {
      rows->RemoveRow(oldRow);
    } else if (underCurrent) {
      rows->AddEntryRow(moved);
    }
  }
  // Freed last, since until the sink has been told, its row still refers to the old node.
  delete node;
  return moved;
}

// Changes only the view's own count, as the root already counts the entry. Duplicates are not
// checked here; AddToPendingPatternNode does that before calling.
void CMailAddressTreeNode::AddViewRef(CMailAddressTreeNode* entryNode) {
  m_entries.push_back(entryNode);
  ++m_nCount;
  UpdateLabel(true);
  if (m_tree.Rows() && m_tree.GetCurrent() == this) m_tree.Rows()->AddEntryRow(entryNode);
}

// Without a ref to the node this does nothing, so the count cannot drift.
void CMailAddressTreeNode::RemoveViewRef(CMailAddressTreeNode* entryNode) {
  if (!EraseOne(m_entries, entryNode)) return;
  --m_nCount;
  UpdateLabel(true);
  if (m_tree.Rows() && m_tree.GetCurrent() == this) m_tree.Rows()->RemoveNodeRow(entryNode);
}

bool CMailAddressTreeNode::HasViewRef(const CMailAddressTreeNode* entryNode) const {
  return std::find(m_entries.begin(), m_entries.end(), entryNode) != m_entries.end();
}

// Same walk as FindOrCreatePath but creates nothing: the first missing label ends it with nullptr.
// An empty domain returns this node.
CMailAddressTreeNode* CMailAddressTreeNode::FindDomainNode(const CString& domain, bool reversed) {
  const CString path = reversed ? domain : ReverseDomain(domain);
  CMailAddressTreeNode* node = this;
  int start = 0;
  while (start < path.GetLength()) {
    int dot = path.Find(L'.', start);
    const int end = dot < 0 ? path.GetLength() : dot;
    const CString label = LowerLabel(path.Mid(start, end - start));
    CMailAddressTreeNode* next = nullptr;
    for (CMailAddressTreeNode* child : node->m_children) {
      if (child->m_strLabel == label) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    node = next;
    start = end + 1;
  }
  return node;
}

// Compares entry pointers, not addresses, within the single node where the entry should be filed.
// The address and removed flag must therefore still be those it was filed under, or the search
// looks in the wrong place.
CMailAddressTreeNode* CMailAddressTreeNode::FindEntryNode(const CSpamMail* entry, const CSpamMail* excluded) {
  if (!entry) return nullptr;
  CMailAddressTreeNode* where = nullptr;
  if (entry->m_bRemovedEntry) {
    where = &m_tree.Trash();
  } else {
    const CString domain = GetDomainPart(entry->m_strAddress);
    where = (m_strFullDomain == LowerLabel(domain)) ? this : m_tree.Root().FindDomainNode(domain, false);
  }
  if (!where) return nullptr;
  for (CMailAddressTreeNode* node : where->m_entries) {
    if (node->m_pEntry == entry && node->m_pEntry != excluded) return node;
  }
  return nullptr;
}

bool CMailAddressTreeNode::ContainsAddress(const CString& address) const {
  if (m_strFullDomain.IsEmpty()) return false;
  CString domain = LowerLabel(GetDomainPart(address));
  while (!domain.IsEmpty()) {
    if (domain == m_strFullDomain) return true;
    const int dot = domain.Find(L'.');
    domain = dot < 0 ? CString() : domain.Mid(dot + 1);
  }
  return false;
}

bool CMailAddressTreeNode::IsDomainOf(const CString& address) const {
  return LowerLabel(GetDomainPart(address)) == m_strFullDomain;
}

// A node is not its own ancestor, which is why RemoveNode tests for the current node itself
// separately.
bool CMailAddressTreeNode::HasAncestor(const CMailAddressTreeNode* node) const {
  for (const CMailAddressTreeNode* p = m_pParent; p; p = p->m_pParent) {
    if (p == node) return true;
  }
  return false;
}

void CMailAddressTreeNode::CollectEntryNodes(std::vector<CMailAddressTreeNode*>& out) const {
  out.insert(out.end(), m_entries.begin(), m_entries.end());
  for (const CMailAddressTreeNode* child : m_children) child->CollectEntryNodes(out);
}

// All entries are filed before any view ref is added, because a ref needs the finished entry node.
// One entry can appear in several views, for example as a white entry with a pending pattern.
void CMailAddressTreeNode::BuildFromLists(CSpamMailArray& spamList, CSpamMailArray& removedList) {
  for (INT_PTR i = 0; i < spamList.GetSize(); ++i) AddEntryNode(spamList[i]);
  for (INT_PTR i = 0; i < removedList.GetSize(); ++i) {
    // Set before filing, since this flag is what sends the entry to the trash.
    removedList[i]->m_bRemovedEntry = TRUE;
    AddEntryNode(removedList[i]);
  }
  for (INT_PTR i = 0; i < spamList.GetSize(); ++i) {
    CSpamMail* entry = spamList[i];
    CMailAddressTreeNode* node = FindEntryNode(entry, nullptr);
    if (!node) continue;
    if (entry->m_nType == kSpamTypeWhite) m_tree.WhiteList().AddViewRef(node);
    if (entry->m_nType == kSpamTypeAction) m_tree.ActionList().AddViewRef(node);
    if (entry->IsPatternPending()) m_tree.Pending().AddViewRef(node);
  }
  // Forced, because AddEntryNode raised the counts without setting the dirty flags.
  UpdateLabels(true);
  m_tree.WhiteList().UpdateLabel(true);
  m_tree.ActionList().UpdateLabel(true);
  m_tree.Pending().UpdateLabel(true);
  m_tree.Trash().UpdateLabels(true);
}

// Stops at a collapsed node, so expanded nodes below it are not recorded.
void CMailAddressTreeNode::CollectExpanded(CStringArray& lines) {
  IMailAddressTreeControl* control = m_tree.Control();
  if (!m_hItem || !control || !control->IsExpanded(m_hItem)) return;
  lines.Add(GetEnvName());
  for (CMailAddressTreeNode* child : m_children) child->CollectExpanded(lines);
}

// Visits all children whether or not this node was listed, and expands a parent before its
// children.
void CMailAddressTreeNode::RestoreExpanded(const CStringArray& lines) {
  IMailAddressTreeControl* control = m_tree.Control();
  const CString name = GetEnvName();
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
    if (lines[i] == name) {
      if (m_hItem && control) control->Expand(m_hItem);
      break;
    }
  }
  for (CMailAddressTreeNode* child : m_children) child->RestoreExpanded(lines);
}

// The nodes receive the tree while it is still being constructed; their constructor only stores
// the reference.
CMailAddressTree::CMailAddressTree()
    : m_pRoot(std::make_unique<CMailAddressTreeNode>(*this)),
      m_pTrash(std::make_unique<CMailAddressTreeNode>(*this)),
      m_pWhiteOwned(std::make_unique<CMailAddressTreeNode>(*this)),
      m_pActionOwned(std::make_unique<CMailAddressTreeNode>(*this)),
      m_pPendingOwned(std::make_unique<CMailAddressTreeNode>(*this)) {
  m_pWhite = m_pWhiteOwned.get();
  m_pAction = m_pActionOwned.get();
  m_pPending = m_pPendingOwned.get();
}

CMailAddressTree::~CMailAddressTree() {
  // The view nodes refer to entry nodes that the root and trash own.
  m_pWhiteOwned.reset();
  m_pActionOwned.reset();
  m_pPendingOwned.reset();
}

// Without a control the handles stay 0 and the tree works with no items.
void CMailAddressTree::InitSpecialNodes() {
  MailTreeItem root = 0, trash = 0, white = 0, action = 0, pending = 0;
  if (m_pControl) {
    root = m_pControl->InsertItem(0, 0, kMailTreeRootName, kMailTreeImageRoot);
    trash = m_pControl->InsertItem(0, root, kMailTreeTrashName, kMailTreeImageTrash);
    white = m_pControl->InsertItem(root, kMailTreeItemLast, kMailTreeWhiteName, kMailTreeImageWhite);
    action = m_pControl->InsertItem(root, kMailTreeItemLast, kMailTreeActionName, kMailTreeImageAction);
    pending =
        m_pControl->InsertItem(root, kMailTreeItemLast, kMailTreePendingName, kMailTreeImagePending);
  }
  m_pRoot->InitSpecial(kMailTreeRootName, root, MailTreeSpecial::kRoot, 0, 0);
  m_pTrash->InitSpecial(kMailTreeTrashName, trash, MailTreeSpecial::kTrash, 0, 0);
  m_pWhite->InitSpecial(kMailTreeWhiteName, white, MailTreeSpecial::kWhiteList, kMailTreeImageWhite,
                        kMailTreeImageWhiteEmpty);
  m_pAction->InitSpecial(kMailTreeActionName, action, MailTreeSpecial::kActionList, kMailTreeImageAction,
                         kMailTreeImageActionEmpty);
  m_pPending->InitSpecial(kMailTreePendingName, pending, MailTreeSpecial::kPending, kMailTreeImagePending,
                          kMailTreeImagePendingEmpty);
  if (m_pControl && root) m_pControl->Expand(root);
}

// Null selects the root. m_pCurrent is set before the control and the sink are called, so a nested
// call for the same node returns at once.
void CMailAddressTree::SelectTreeNode(CMailAddressTreeNode* node) {
  if (!node) node = m_pRoot.get();
  if (node == m_pCurrent) return;
  m_pCurrent = node;
  if (m_pControl && node->m_hItem) m_pControl->SelectItem(node->m_hItem);
  if (m_pRows) m_pRows->CurrentNodeChanged(node);
}

// A second ref to the same node would survive RemoveViewRef, which takes out only one.
void CMailAddressTree::AddToPendingPatternNode(const CSpamMail* entry) {
  CMailAddressTreeNode* node = m_pRoot->FindEntryNode(entry, nullptr);
  if (node && !m_pPending->HasViewRef(node)) m_pPending->AddViewRef(node);
}

// The node is found through the entry's address and removed flag, so this has to be called before
// either changes.
void CMailAddressTree::RemoveFromPendingPatternNode(const CSpamMail* entry) {
  CMailAddressTreeNode* node = m_pRoot->FindEntryNode(entry, nullptr);
  if (node) m_pPending->RemoveViewRef(node);
}

CMailAddressTreeNode* CMailAddressTree::FindSpecial(const CString& name) {
  for (CMailAddressTreeNode* node : {m_pRoot.get(), m_pTrash.get(), m_pWhite, m_pAction, m_pPending}) {
    if (node->m_strName == name) return node;
  }
  return nullptr;
}

// Only three kinds of node have a tip: view nodes, domains directly below the root, and domains
// directly below jp, such as "co". The trash has no parent and gets an empty text.
CString MailTreeNodeTip(const CMailAddressTreeNode& node) {
  const CMailAddressTreeNode* parent = node.m_pParent;
  if (!parent) return CString();
  if (!parent->m_pParent && parent->m_strName == kMailTreeRootName) {
    if (node.IsViewNode()) return node.m_strName;
    return node.IsDomainNode() ? GetTldDescription(node.m_strLabel) : CString();
  }
  if (node.IsDomainNode() && parent->m_strFullDomain == L"jp") return GetJpSecondLevelDescription(node.m_strLabel);
  return CString();
}
