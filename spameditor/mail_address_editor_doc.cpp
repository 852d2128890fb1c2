/*
 * Changes entries in three places at once: the domain tree, the owning list (spam or removed) and
 * the undo history. Add, remove, replace and trash moves change the tree first or alongside,
 * record themselves if asked, and update the lists last. Replay runs the same methods with
 * recording off, so undo and redo take the same path as a user's change. An entry's removed flag
 * selects its list, so it has to be right before a list call. The rest restores and saves the
 * tree's view state and moves entries in and out of files.
 */
#include "spameditor/mail_address_editor_doc.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/safe_file.h"
#include "mailmodel/spam_mail.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "spameditor/entry_file_text.h"

const wchar_t* const kSpamEditorLoadingText = L"データを読み込んでいます．．．";
const wchar_t* const kSpamEditorImportedFormat = L"%d件のエントリを読み込みました";
const wchar_t* const kSpamEditorImportedDupFormat = L"%d件のエントリを読み込みました（重複する%d件を除く）";
const wchar_t* const kSpamEditorExportedFormat = L"%d件のエントリを保存しました";
const wchar_t* const kSpamEditorUntitledAddress = L"無題";

namespace {

// Compares pointers, not contents: the question is whether this very object waits in the list.
bool IsPendingRemoval(const CSpamMailArray& list, const CSpamMail* entry) {
  const auto& removed = list.GetPendingRemovals();
  return std::find(removed.begin(), removed.end(), entry) != removed.end();
}

// The UTF-16LE bytes of the text's units.
void AppendUtf16Le(std::string& out, const CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    // The low byte goes first: 0x3042 is written as 42 30.
    const auto unit = static_cast<unsigned>(text[i]);
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
  }
}

}  // namespace

// The history gives up entries through ReleaseEntry, because the document is what can tell whether
// a list still holds them.
CMailAddressEditorDoc::CMailAddressEditorDoc(IMailAddressEditorHost& host)
    : m_host(host), m_undo([this](CSpamMail* entry) { ReleaseEntry(entry); }) {}

CMailAddressEditorDoc::~CMailAddressEditorDoc() {
  // The views and the tree go before the history releases what it owns.
  m_views.clear();
  m_tree.SetRowSink(nullptr);
  m_tree.SetControl(nullptr);
  // Cleared in the body, while all members still exist: the release callback uses the selection as
  // well as the lists.
  m_undo.Clear();
}

void CMailAddressEditorDoc::RemoveView(IMailAddressEditorDocView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

// Ends the history's hold on an entry, with one of three results: an entry in a list is left
// alone, a pending removal is marked for later deletion, and one that nobody holds is deleted
// here.
void CMailAddressEditorDoc::ReleaseEntry(CSpamMail* entry) {
  if (!entry) return;
  CSpamMailArray& spam = SpamList();
  CSpamMailArray& removed = RemovedList();
  if (spam.Contains(entry) || removed.Contains(entry)) return;  // a list owns it
  if (IsPendingRemoval(spam, entry)) {
    // Stored mail may still point to it until the re-judgement has run.
    entry->m_bDeleteOnUnlink = TRUE;
    return;
  }
  // Takes the pointer out of the selection first, since a selection export would otherwise read a
  // deleted entry.
  std::erase(m_selection, entry);
  delete entry;
}

// The spam list records its changes for the re-judgement of the stored
// mail, which may link to its entries. No mail links to an entry of the
// removed-entries list, so its changes are not recorded: an entry is thus
// a pending removal of one list at most, and the one owner of an abandoned
// entry is the spam list's re-judgement.
void CMailAddressEditorDoc::ListAdd(CSpamMail* entry) {
  // The entry's flag picks the list, so a caller that moves an entry between lists must change the
  // flag between ListRemove and ListAdd.
  if (entry->m_bRemovedEntry) {
    RemovedList().AddEntry(entry, false);
    RemovedList().SetChanged(TRUE);
  } else {
    SpamList().AddEntry(entry, true);
  }
}

void CMailAddressEditorDoc::ListRemove(CSpamMail* entry) {
  if (entry->m_bRemovedEntry) {
    // The list counts as changed only if the entry was really in it.
    if (RemovedList().RemoveEntry(entry, false)) RemovedList().SetChanged(TRUE);
  } else {
    SpamList().RemoveEntry(entry, true);
  }
}

// Falls back to the root when nothing is selected, so callers can use the result without a null
// check.
CMailAddressTreeNode* CMailAddressEditorDoc::Current() {
  CMailAddressTreeNode* current = m_tree.GetCurrent();
  return current ? current : &m_tree.Root();
}

CString CMailAddressEditorDoc::CurrentNodeName() { return Current()->m_strFullDomain; }

CMailAddressTreeNode* CMailAddressEditorDoc::FindEntryNode(CSpamMail* entry) {
  return m_tree.Root().FindEntryNode(entry, nullptr);
}

// Climbs from the current node towards the root and takes the first node that contains the
// address, so the selection moves no further than needed. If none does, the topmost node reached
// is returned, not null.
CMailAddressTreeNode* CMailAddressEditorDoc::FindNodeForAddress(const CString& address) {
  CMailAddressTreeNode* node = Current();
  CMailAddressTreeNode* last = node;
  for (; node; node = node->m_pParent) {
    if (node->ContainsAddress(address)) return node;
    last = node;
  }
  return last;
}

// Puts the entry's node into the special views it belongs to; an entry in the trash gets none. An
// entry can be in two of them: a pending white-list entry is added to the white list and then to
// the pending view, and lastRef ends on the latter. A view that already has the node is skipped
// and leaves lastRef alone.
void CMailAddressEditorDoc::AddViewRefs(CMailAddressTreeNode* node, CMailAddressTreeNode** lastRef) {
  CSpamMail* entry = node->m_pEntry;
  if (entry->m_bRemovedEntry) return;
  auto add = [&](CMailAddressTreeNode& view) {
    if (view.HasViewRef(node)) return;
    view.AddViewRef(node);
    if (lastRef) *lastRef = &view;
  };
  if (entry->m_nType == kSpamTypeWhite) add(m_tree.WhiteList());
  if (entry->m_nType == kSpamTypeAction) add(m_tree.ActionList());
  if (entry->IsPatternPending()) add(m_tree.Pending());
}

// Tries all three views without asking the entry, whose type or pending state may differ from when
// the references were added. It has to run before the node is removed, or a view would keep a
// reference to a node that has left the tree.
void CMailAddressEditorDoc::RemoveViewRefs(CMailAddressTreeNode* node) {
  m_tree.WhiteList().RemoveViewRef(node);
  m_tree.ActionList().RemoveViewRef(node);
  m_tree.Pending().RemoveViewRef(node);
}

// Puts the entry into the tree, then into its list if list is set. Without recordUndo the target
// starts as the current node, so the selection can move only when a special view receives the
// node.
bool CMailAddressEditorDoc::AddEntry(CSpamMail* entry, bool recordUndo, bool list, bool selectRow, int mark,
                                     bool relabelNow, int row) {
  CMailAddressTreeNode* toSelect = Current();
  if (recordUndo) {
    toSelect = entry->m_bRemovedEntry ? &m_tree.Trash() : FindNodeForAddress(entry->m_strAddress);
    // The group opens before the selection changes and closes after it, so its records name the
    // node shown before and the one shown after.
    BeginUndoGroup();
    RecordUndo(kUndoAdd, entry, nullptr);
  }
  CMailAddressTreeNode* node = m_tree.Root().InsertEntry(entry, mark, relabelNow, row);
  AddViewRefs(node, &toSelect);
  // A selected domain node is not left for a special view: adding a white-list entry there keeps
  // the node on show. From a special view, the selection may go anywhere.
  if ((Current()->IsViewNode() || !toSelect->IsViewNode()) && toSelect != Current()) m_tree.SelectTreeNode(toSelect);
  if (recordUndo) EndUndoGroup();
  if (selectRow) ForViews([&](IMailAddressEditorDocView& v) { v.SelectEntryRow(node); });
  if (list) ListAdd(entry);
  return true;
}

// Takes the entry out of the tree and, with list set, out of its list. The entry itself is not
// deleted, so an undo can bring the same object back. An entry without a node returns false with
// its list untouched.
bool CMailAddressEditorDoc::RemoveEntry(CSpamMail* entry, bool recordUndo, bool list, bool relabelNow) {
  CMailAddressTreeNode* node = FindEntryNode(entry);
  if (!node) return false;
  // The trash has no view references to take back, as AddViewRefs makes none for it.
  if (!entry->m_bRemovedEntry) RemoveViewRefs(node);
  if (recordUndo) {
    BeginUndoGroup();
    RecordUndo(kUndoRemove, entry, nullptr);
  }
  node->m_pParent->RemoveNode(node, nullptr, relabelNow, true);
  // Closed after the removal, so the node name recorded as the later one is the selection that the
  // removal leaves.
  if (recordUndo) EndUndoGroup();
  if (list) ListRemove(entry);
  return true;
}

// Puts newEntry in the place of oldEntry. The node is reused when the domain stays the same and
// moved when it changes; the lists follow in both cases. Both entries stay alive, since undo swaps
// them back.
bool CMailAddressEditorDoc::ReplaceEntry(CSpamMail* oldEntry, CSpamMail* newEntry, bool recordUndo, bool list,
                                         bool selectRow, int mark, bool relabelNow) {
  CMailAddressTreeNode* node = FindEntryNode(oldEntry);
  if (!node || !newEntry) return false;
  // Copied first, because the view references and both list calls below go by this flag, so old
  // and new use the same list.
  newEntry->m_bRemovedEntry = oldEntry->m_bRemovedEntry;
  // The new domain is lowered before the comparison, so a change from example.com to Example.COM
  // keeps the node. In the trash, a new domain does not move the node either.
  const bool sameDomain =
      oldEntry->m_bRemovedEntry || node->m_strFullDomain == CString(GetDomainPart(newEntry->m_strAddress)).MakeLower();
  CMailAddressTreeNode* current = Current();
  CMailAddressTreeNode* toSelect;
  if (current->IsViewNode()) {
    toSelect = newEntry->m_nType == kSpamTypeWhite    ? &m_tree.WhiteList()
               : newEntry->m_nType == kSpamTypeAction ? &m_tree.ActionList()
                                                      : &m_tree.Root();
  } else {
    toSelect = sameDomain ? current : FindNodeForAddress(newEntry->m_strAddress);
  }
  // Removed while the node still stands for the old entry, and added again below by the new
  // entry's type.
  if (!oldEntry->m_bRemovedEntry) RemoveViewRefs(node);
  CMailAddressTreeNode* newNode = node;
  if (sameDomain) {
    IMailAddressRowSink* rows = m_tree.Rows();
    // The node object stays the same, so pointers to it remain valid; it needs new contents and,
    // if it is on show, a fresh row.
    node->m_pEntry = newEntry;
    node->m_strAddress = newEntry->m_strAddress;
    node->m_nMark = mark;
    if (rows) {
      const int row = rows->FindNodeRow(node);
      // A negative row means that the node is not in the rows shown, so there is nothing to
      // replace.
      if (row >= 0) rows->ReplaceRowNode(row, node);
    }
    if (recordUndo) {
      BeginUndoGroup();
      RecordUndo(kUndoReplace, oldEntry, newEntry);
      EndUndoGroup();
    }
  } else {
    // Asked before anything is recorded or moved, so a refusal needs no undo record taken back,
    // just the view references removed above.
    if (m_tree.Root().WouldRefuseMove(node, nullptr, newEntry)) {
      if (!oldEntry->m_bRemovedEntry) AddViewRefs(node, nullptr);
      return false;
    }
    if (recordUndo) {
      BeginUndoGroup();
      RecordUndo(kUndoReplace, oldEntry, newEntry);
    }
    newNode = m_tree.Root().MoveEntryNode(node, nullptr, newEntry, mark, relabelNow);
    if (recordUndo) {
      const bool viewHeldOld = current->IsViewNode();
      // Selected before the group closes, so that a redo finds the new node's name in the record.
      if (!viewHeldOld && toSelect != Current()) m_tree.SelectTreeNode(toSelect);
      EndUndoGroup();
    }
  }
  if (!newEntry->m_bRemovedEntry) AddViewRefs(newNode, nullptr);
  if (selectRow) ForViews([&](IMailAddressEditorDocView& v) { v.SelectEntryRow(newNode); });
  if (list) {
    // The old entry leaves before the new one enters, both in the list that the shared flag names.
    ListRemove(oldEntry);
    ListAdd(newEntry);
  }
  return true;
}

// Moves an entry across the border of the trash as a removal and an addition around the change of
// its flag. It returns false if the entry has no node or is already on the wanted side.
bool CMailAddressEditorDoc::MoveTrashFlag(CSpamMail* entry, bool toTrash, bool recordUndo, bool list,
                                          bool selectRow, int mark, bool relabelNow) {
  if (!FindEntryNode(entry) || (entry->m_bRemovedEntry != FALSE) == toTrash) return false;
  if (recordUndo) {
    BeginUndoGroup();
    RecordUndo(toTrash ? kUndoMoveToTrash : kUndoRestore, entry, nullptr);
  }
  // The order matters: the removal goes by the old flag and finds the old list and views, the
  // addition goes by the new one. Both run with recording off, so the history gets one record for
  // the move instead of two.
  RemoveEntry(entry, false, list, relabelNow);
  entry->m_bRemovedEntry = toTrash ? TRUE : FALSE;
  AddEntry(entry, false, list, selectRow, mark, relabelNow);
  if (recordUndo) EndUndoGroup();
  return true;
}

bool CMailAddressEditorDoc::MoveToTrash(CSpamMail* entry, bool recordUndo, bool list, bool selectRow, int mark,
                                        bool relabelNow) {
  return MoveTrashFlag(entry, true, recordUndo, list, selectRow, mark, relabelNow);
}

bool CMailAddressEditorDoc::RestoreFromTrash(CSpamMail* entry, bool recordUndo, bool list, bool selectRow, int mark,
                                             bool relabelNow) {
  return MoveTrashFlag(entry, false, recordUndo, list, selectRow, mark, relabelNow);
}

// Groups nest, and just the outermost call notes where the group starts. With depths 1, 2, 1, 0,
// all the records made in between form one undo step.
void CMailAddressEditorDoc::BeginUndoGroup() {
  if (++m_nUndoDepth != 1) return;
  m_undo.m_nGroupFirst = m_undo.GetPosition();
  m_undo.m_strStartNode = CurrentNodeName();
  m_undo.m_bStartTrash = Current() == &m_tree.Trash();
}

void CMailAddressEditorDoc::EndUndoGroup() {
  // Ignores a call without a matching begin, and leaves the work to the outermost end.
  if (m_nUndoDepth <= 0 || --m_nUndoDepth != 0) return;
  const int first = m_undo.m_nGroupFirst;
  const int last = m_undo.GetPosition() - 1;
  // Nothing was recorded, so there is no group to stamp.
  if (last < first) return;
  m_undo.m_nGroupLast = last;
  const int size = last - first + 1;
  const CString after = CurrentNodeName();
  // The size and the names go into both end records, because undo enters a group at its last
  // record and redo at its first. Three records begun at position 4 lie at 4 to 6: undo from
  // position 7 reads record 6, redo from position 4 reads record 4.
  for (int i : {first, last}) {
    CMailAddressUndoRecord& record = m_undo.At(i);
    record.m_nGroupSize = size;
    record.m_strNodeBefore = m_undo.m_strStartNode;
    record.m_strNodeAfter = after;
    record.m_bTrash = m_undo.m_bStartTrash ? 1 : 0;
  }
}

void CMailAddressEditorDoc::RecordUndo(int kind, CSpamMail* entry, CSpamMail* replacement) {
  m_undo.Record(kind, entry, replacement);
}

// Repeats one record or takes it back, without recording it again and with the labels left to
// Replay. The result says whether the rows now show an entry that the filters have to be applied
// to: true after a replacement, a restore or an addition that worked, false after a removal.
bool CMailAddressEditorDoc::ApplyAction(int kind, bool redo, CMailAddressUndoRecord& record) {
  CSpamMail* entry = record.m_pEntry;
  switch (kind) {
    case kUndoAdd:
      if (redo) return AddEntry(entry, false, true, false, 1, false);
      RemoveEntry(entry, false, true, false);
      // The entry has just left its list, so the host is told to drop its link to it.
      m_host.ResetArrivalMailDlgLinkedMail(entry);
      return false;
    case kUndoRemove:
      if (!redo) return AddEntry(entry, false, true, false, 1, false);
      RemoveEntry(entry, false, true, false);
      m_host.ResetArrivalMailDlgLinkedMail(entry);
      return false;
    case kUndoMoveToTrash:
    case kUndoRestore:
      // Redoing a move to the trash and undoing a restore both end in the trash; the other two
      // combinations bring the entry back.
      if ((kind == kUndoMoveToTrash) == redo) {
        MoveToTrash(entry, false, true, false, 1, false);
        m_host.ResetArrivalMailDlgLinkedMail(entry);
        return false;
      }
      RestoreFromTrash(entry, false, true, false, 1, false);
      return true;
    case kUndoReplace:
      if (redo) {
        ReplaceEntry(entry, record.m_pReplacement, false, true, false, 1, false);
      } else {
        // For an undo the roles are swapped: the replacement is in the tree and gives way to the
        // original.
        ReplaceEntry(record.m_pReplacement, entry, false, true, false, 1, false);
      }
      return true;
    default:
      return false;
  }
}

// Plays one group backwards or forwards from the current position. With position 7 and size 3,
// undo handles records 6, 5 and 4 and ends at 4; redo from there handles 4, 5 and 6 and ends at 7.
void CMailAddressEditorDoc::Replay(bool redo, bool refresh) {
  const int position = m_undo.GetPosition();
  const int at = redo ? position : position - 1;
  if (at < 0 || at >= m_undo.GetSize()) return;
  // Limited to the records that exist in the given direction, so the loop cannot leave the
  // history.
  const int size = std::min(m_undo.At(at).m_nGroupSize, redo ? m_undo.GetSize() - position : position);
  if (size <= 0) return;
  // A single record is drawn directly; a larger group is drawn once at the end.
  const bool quiet = size > 1 && refresh;
  if (quiet) ForViews([](IMailAddressEditorDocView& v) { v.SetRedraw(false); });
  ForViews([](IMailAddressEditorDocView& v) { v.DeselectAll(); });
  bool lastAdded = false;
  int lastKind = 0;
  CMailAddressUndoRecord* last = nullptr;
  for (int i = 0; i < size; ++i) {
    const int index = redo ? position + i : position - 1 - i;
    CMailAddressUndoRecord& record = m_undo.At(index);
    // Each record by its own kind: a group may mix them.
    lastAdded = ApplyAction(record.m_nKind, redo, record);
    lastKind = record.m_nKind;
    last = &record;
    // Moves along with each record, so the position matches what has been applied at every step.
    m_undo.SetPosition(redo ? index + 1 : index);
  }
  CMailAddressTreeNode* show = nullptr;
  // last is the record at the far end of the group, which EndUndoGroup stamped as well. If the
  // group began in the trash, undo returns there; redo does so just for a removal or a
  // replacement, which leave the entry's place there.
  if (last->m_bTrash && (!redo || lastKind == kUndoRemove || lastKind == kUndoReplace)) {
    show = &m_tree.Trash();
  } else {
    const CString& name = redo ? last->m_strNodeAfter : last->m_strNodeBefore;
    show = name.IsEmpty() ? nullptr : m_tree.Root().FindDomainNode(name, false);
    // The domain may have gone with its last entry, or the name may be empty; the root then takes
    // its place.
    if (!show) show = &m_tree.Root();
  }
  // A special view that is on show stays selected, whatever domain the group recorded.
  if (show != m_tree.GetCurrent() && !Current()->IsViewNode()) m_tree.SelectTreeNode(show);
  // ApplyAction left the labels alone, so they are brought up to date once for the whole group.
  m_tree.Root().UpdateLabels(false);
  m_tree.Trash().UpdateLabel(false);
  if (quiet) ForViews([](IMailAddressEditorDocView& v) { v.SetRedraw(true); });
  if (lastAdded) ForViews([](IMailAddressEditorDocView& v) { v.PostReapplyFilters(); });
  // Started after the last list change, so the re-judgement covers the whole group.
  m_host.StartSpamUpdateThread();
}

// Carries out the newest group after it has merely been recorded: the position goes back to before
// its first record and the group is replayed as a redo. At position 7 with size 3 it goes to 4 and
// ends at 7 again.
void CMailAddressEditorDoc::ApplyRecordedGroup(bool several) {
  const int position = m_undo.GetPosition();
  if (position <= 0) return;
  const int size = m_undo.At(position - 1).m_nGroupSize;
  m_undo.SetPosition(position - std::min(size, position));
  Replay(true, several);
}

void CMailAddressEditorDoc::DropUndoneRecord() { m_undo.DropAtPosition(); }

void CMailAddressEditorDoc::OnUndo() {
  if (!CanUndo()) return;
  UndoLastGroup(true);
  ForViews([](IMailAddressEditorDocView& v) { v.ClearSimilarity(true); });
}

void CMailAddressEditorDoc::OnRedo() {
  if (!CanRedo()) return;
  Replay(true, true);
  ForViews([](IMailAddressEditorDocView& v) { v.ClearSimilarity(true); });
}

// --- opening and the view-state file ---------------------------------------------

void CMailAddressEditorDoc::LoadView(const CString& envPath) {
  // The nodes have to exist before the view-state file can expand and select them.
  m_tree.Root().BuildFromLists(SpamList(), RemovedList());
  ForViews([](IMailAddressEditorDocView& v) { v.RefreshStatusCounts(); });
  LoadEnvFile(envPath);
  // LoadEnvFile returns without a selection when the file exists but cannot be opened.
  if (!m_tree.GetCurrent()) m_tree.SelectTreeNode(&m_tree.Root());
  ForViews([](IMailAddressEditorDocView& v) { v.ViewLoaded(); });
}

// Reads one line per expanded node, followed by the selected node as the last line. A missing file
// is no error: it gives no lines and selects the root.
void CMailAddressEditorDoc::LoadEnvFile(const CString& path) {
  SysAndUserLog("> CMailAddressEditorDoc::LoadEnvFile()... - Loading %s", CStringA(path));
  // Emptied first, so that after a failed load the next save finds a difference and writes the
  // file.
  m_loadedEnvLines.RemoveAll();
  CStringArray lines;
  CSafeFile file(path);
  CFileException fe;
  if (!file.Open(CFile::modeRead | CFile::shareDenyWrite | CFile::typeText | CFile::typeUnicode, &fe)) {
    if (fe.m_cause != CFileException::fileNotFound) {
      SysAndUserLog("! CMailAddressEditorDoc::LoadEnvFile() - CFileException: %s", GetExceptionMessage(fe, path));
      SysAndUserLog("< CMailAddressEditorDoc::LoadEnvFile()...return");
      return;
    }
  } else {
    // Read to its end, the file closes as complete; only a read that broke
    // off is told as an incomplete load.
    bool complete = false;
    try {
      CString line;
      while (file.ReadString(line)) lines.Add(line.IsEmpty() ? CString(kMailTreeRootName) : line);
      complete = true;
    } catch (CArchiveException& e) {
      SysAndUserLog("! CMailAddressEditorDoc::LoadEnvFile() - CArchiveException: %s", GetExceptionMessage(e, path));
    } catch (CException& e) {
      SysAndUserLog("! CMailAddressEditorDoc::LoadEnvFile() - CException: %s", GetExceptionMessage(e, path));
    }
    file.Close(complete ? TRUE : FALSE);
  }
  // Copied before the selected line is split off, because SaveEnvFile compares the complete set.
  m_loadedEnvLines.Copy(lines);
  CMailAddressTreeNode* selected = nullptr;
  if (lines.GetSize() > 0) {
    const CString selectedLine = lines[lines.GetSize() - 1];
    lines.RemoveAt(lines.GetSize() - 1);
    m_tree.Root().RestoreExpanded(lines);
    // The special nodes are tried before the domains; a domain that no longer exists leads to the
    // root.
    selected = m_tree.FindSpecial(selectedLine);
    if (!selected) selected = m_tree.Root().FindDomainNode(selectedLine, false);
  }
  m_tree.SelectTreeNode(selected ? selected : &m_tree.Root());
  SysAndUserLog("< CMailAddressEditorDoc::LoadEnvFile()...return - Loaded %d entries",
                static_cast<int>(m_loadedEnvLines.GetSize()));
}

// Writes the order that LoadEnvFile expects: the selection has to come last.
CStringArray CMailAddressEditorDoc::CollectEnvLines() {
  CStringArray lines;
  m_tree.Root().CollectExpanded(lines);
  lines.Add(Current()->GetEnvName());
  return lines;
}

// Writes the state as UTF-16LE with its mark, and skips the write when the lines equal those last
// loaded or saved. It returns false after a failure.
bool CMailAddressEditorDoc::SaveEnvFile(const CString& path, const CStringArray& lines) {
  bool same = lines.GetSize() == m_loadedEnvLines.GetSize();
  for (INT_PTR i = 0; same && i < lines.GetSize(); ++i) same = lines[i] == m_loadedEnvLines[i];
  if (same) return true;
  SysAndUserLog("> CMailAddressEditorDoc::SaveEnvFile()... - Loading %s", CStringA(path));
  std::string bytes("\xFF\xFE", 2);
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) AppendUtf16Le(bytes, lines[i] + L"\r\n");
  CSafeFile file(path);
  CFileException fe;
  if (!file.Open(CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite, &fe)) {
    PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::SaveEnvFile()- CFileException: %s",
                       GetExceptionMessage(fe, path));
    return false;
  }
  bool written = false;
  try {
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    written = file.Close(TRUE) != FALSE;
  } catch (CException& e) {
    PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::SaveEnvFile() - CException: %s", GetExceptionMessage(e, path));
    // The exception may come from the write or from Close, so the file may still be open; closing
    // with FALSE gives up the unfinished file.
    if (file.IsOpen()) file.Close(FALSE);
    return false;
  }
  if (written) {
    // Remembered only after a successful save, so a failed one is tried again next time.
    m_loadedEnvLines.Copy(lines);
    SysAndUserLog("< CMailAddressEditorDoc::SaveEnvFile - Saved %d entries", static_cast<int>(lines.GetSize()));
  }
  return written;
}

// --- import and export -----------------------------------------------------------

CEntryFileResult CMailAddressEditorDoc::ImportFile(const CString& path) {
  CEntryFileResult result;
  std::string bytes;
  {
    CFile file;
    CFileException fe;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
      result.error = CString(GetExceptionMessage(fe, path));
      PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::Serialize() - CException: %s", GetExceptionMessage(fe, path));
      return result;
    }
    try {
      char buffer[65536];
      for (;;) {
        const UINT n = file.Read(buffer, sizeof buffer);
        if (n == 0) break;
        bytes.append(buffer, n);
        // One block beyond the limit is enough: DecodeEntryFileText then refuses the file as too
        // large. A file of exactly the limit passes.
        if (bytes.size() > kMaxEntryFileBytes) break;
      }
    } catch (CException& e) {
      result.error = CString(GetExceptionMessage(e, path));
      PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::Serialize() - CException: %s", GetExceptionMessage(e, path));
      return result;
    }
  }
  const CEntryFileText text = DecodeEntryFileText(bytes);
  if (text.encoding == EntryFileEncoding::kRefused) {
    result.error = text.error;
    PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::Serialize() - CException: %s: %s",
                       CStringA(CSafeFile::FileNameForLogA(path)), ToUtf8(text.error));
    return result;
  }
  m_bImporting = true;
  ImportLines(text.lines, result);
  m_bImporting = false;
  // A file without new entries also counts as a success, with both counts telling what happened.
  result.ok = true;
  ForViews([](IMailAddressEditorDocView& v) { v.ClearSimilarity(false); });
  m_host.StartSpamUpdateThread();
  m_tree.Root().UpdateLabels(true);
  return result;
}

void CMailAddressEditorDoc::ImportLines(const std::vector<CString>& lines, CEntryFileResult& result) {
  ForViews([](IMailAddressEditorDocView& v) {
    v.SetStatusText(kSpamEditorLoadingText);
    v.SetRedraw(false);
    v.DeselectAll();
  });
  // Opened before the root is selected, so an undo returns to the node the user was on. The whole
  // import becomes one undo step.
  BeginUndoGroup();
  m_tree.SelectTreeNode(&m_tree.Root());
  // Only the list as it was before the import is compared: two equal
  // entries of one file both go in.
  CSpamMailArray snapshot;
  snapshot.CopyFrom(SpamList());
  snapshot.ResetPatternStates();
  size_t next = 0;
  CSpamListReader reader(
      [&](CString& line) {
        // Feeds the decoded lines to the reader one at a time, with FALSE as the end of the input.
        if (next >= lines.size()) return FALSE;
        line = lines[next++];
        return TRUE;
      },
      CString());
  for (;;) {
    auto entry = std::make_unique<CSpamMail>();
    // The first entry that cannot be read ends the loop; those imported before it stay.
    if (!entry->ReadSpamMail(reader)) break;
    if (snapshot.FindSameEntry(*entry)) {
      ++result.duplicates;
      continue;
    }
    // The list and the history take over from here. A duplicate does not get this far and is freed
    // with its unique_ptr.
    CSpamMail* added = entry.release();
    // Set before the insertion, so the entry goes to its domain and its special views, not to the
    // trash.
    added->m_bRemovedEntry = FALSE;
    CMailAddressTreeNode* node = m_tree.Root().InsertEntry(added, 1, false, -1);
    // Without a lastRef, so the selection stays on the root during the import.
    AddViewRefs(node, nullptr);
    RecordUndo(kUndoAdd, added, nullptr);
    SpamList().AddEntry(added, true);
    // Keeps the counts moving during a long import: with 23 entries they are refreshed at 10 and
    // 20, then once more at the end.
    if (++result.entries % 10 == 0) ForViews([](IMailAddressEditorDocView& v) { v.RefreshStatusCounts(); });
  }
  EndUndoGroup();
  CString status;
  if (result.duplicates > 0) {
    status.Format(kSpamEditorImportedDupFormat, result.entries, result.duplicates);
  } else {
    status.Format(kSpamEditorImportedFormat, result.entries);
  }
  m_tree.Root().UpdateLabels(false);
  m_tree.WhiteList().UpdateLabel(false);
  m_tree.ActionList().UpdateLabel(false);
  m_tree.Pending().UpdateLabel(false);
  ForViews([&](IMailAddressEditorDocView& v) {
    v.RefreshStatusCounts();
    // The rows are selected while drawing is still off, so the views are redrawn once, with the
    // selection in place.
    v.SelectMarkedRows();
    v.SetRedraw(true);
    v.SetStatusText(status);
  });
}

// Writes either the selected entries or the whole spam list; the removed entries are not part of
// the latter. The selection flag is set for the duration of the call and reset on both ways out.
CEntryFileResult CMailAddressEditorDoc::ExportEntries(const CString& path, bool selection) {
  CEntryFileResult result;
  m_bSelectionExport = selection;
  std::vector<const CSpamMail*> entries;
  if (selection) {
    entries.assign(m_selection.begin(), m_selection.end());
  } else {
    for (const CSpamMail* e : SpamList()) entries.push_back(e);
  }
  // The safe file writes beside the path and swaps the new file in only
  // when it is complete: a failed export leaves an existing file as it was.
  CSafeFile file(path);
  CFileException fe;
  if (!file.Open(CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &fe)) {
    result.error = CString(GetExceptionMessage(fe, path));
    PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::Serialize() - CException: %s", GetExceptionMessage(fe, path));
    m_bSelectionExport = false;
    return result;
  }
  bool written = false;
  try {
    CArchive ar(&file, CArchive::store, 4096);
    ar.m_strFileName = path;
    ar.WriteString(L"\xFEFF");
    ar.WriteString(FormatSpamListVersionLine(App().GetProgramDataVersion()) + L"\r\n");
    for (const CSpamMail* entry : entries) entry->WriteSpamMail(ar);
    // Closing the archive flushes its buffer, so a write error shows up here, before the file is
    // taken as complete.
    ar.Close();
    written = true;
  } catch (CException& e) {
    result.error = CString(GetExceptionMessage(e, path));
    PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::Serialize() - CException: %s", GetExceptionMessage(e, path));
  }
  try {
    // TRUE puts the new file in place, FALSE gives it up. The file is closed even after a failed
    // write, and success needs both the write and the close.
    written = file.Close(written ? TRUE : FALSE) != FALSE && written;
  } catch (CException& e) {
    result.error = CString(GetExceptionMessage(e, path));
    PostErrorMessageFA(TRUE, "! CMailAddressEditorDoc::Serialize() - CException: %s", GetExceptionMessage(e, path));
    written = false;
  }
  m_bSelectionExport = false;
  if (!written) return result;
  result.ok = true;
  // Counts what was handed to the writer, and is set after the file is in place, so a failed
  // export reports no entries.
  result.entries = static_cast<int>(entries.size());
  CString status;
  status.Format(kSpamEditorExportedFormat, result.entries);
  ForViews([&](IMailAddressEditorDocView& v) { v.SetStatusText(status); });
  return result;
}
