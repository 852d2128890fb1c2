/*
 * Keeps the rows of the entry list with their selection and focus, in step with the tree and the
 * document. It is the tree's row sink and a view of the document, so tree changes arrive as row
 * calls, while deletions and restores go to the document as undo records. m_rows and m_selected
 * run in parallel and must change together; a null row is the placeholder of a new entry. The
 * nodes' m_nMark carries the selection across a rebuild, until SelectMarkedRows turns it back into
 * selected rows. Insertions and node changes from the tree are ignored until ViewLoaded.
 */
#include "spameditor/mail_address_list_view_model.h"

#include <algorithm>

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"

// The clock is kept as a callable and read at each fill, so the day limit is worked out anew every
// time.
CMailAddressListViewModel::CMailAddressListViewModel(CMailAddressEditorDoc& doc)
    : m_doc(doc), m_now([] { return CTime::GetCurrentTime(); }) {
  m_doc.Tree().SetRowSink(this);
  m_doc.AddView(this);
}

// The document must still be alive here: the similarity results are cleared on its list, and both
// registrations are withdrawn so that neither it nor the tree calls a deleted model.
CMailAddressListViewModel::~CMailAddressListViewModel() {
  m_similarity.Clear(m_doc.SpamList());
  m_doc.RemoveView(this);
  m_doc.Tree().SetRowSink(nullptr);
}

// Notices dropped while redraw is off are made up for by the single one SetRedraw sends when its
// count is back at zero.
void CMailAddressListViewModel::Changed() {
  if (m_pView && m_nRedrawOff == 0) m_pView->RowsChanged();
}

int CMailAddressListViewModel::GetSelectedCount() const {
  return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), 1));
}

int CMailAddressListViewModel::GetFirstSelected() const {
  auto it = std::find(m_selected.begin(), m_selected.end(), 1);
  return it == m_selected.end() ? -1 : static_cast<int>(it - m_selected.begin());
}

// The row is clamped, so a number past the end appends. A focus at or below the new row moves with
// its entry: with focus 3, inserting at 3 makes it 4. The view is not notified; that is left to
// the caller.
void CMailAddressListViewModel::InsertRowAt(int row, CMailAddressTreeNode* node) {
  row = std::clamp(row, 0, GetRowCount());
  m_rows.insert(m_rows.begin() + row, node);
  m_selected.insert(m_selected.begin() + row, 0);
  if (m_nFocus >= row) ++m_nFocus;
  if (node && node->m_pEntry) UpdateSpamRowTexts(*node->m_pEntry);
}

// Needs a valid row, which the callers check. When the focused row goes, the focus is dropped, not
// passed to a neighbour.
void CMailAddressListViewModel::EraseRow(int row) {
  m_rows.erase(m_rows.begin() + row);
  m_selected.erase(m_selected.begin() + row);
  if (m_nFocus == row) {
    m_nFocus = -1;
  } else if (m_nFocus > row) {
    --m_nFocus;
  }
}

// Rebuilds the rows from the node, losing selection and focus; a null node leaves everything as it
// was. Filling comes before sorting because it writes the texts the sort compares.
void CMailAddressListViewModel::Refill(CMailAddressTreeNode* node, bool redraw) {
  if (!node) return;
  m_pNode = node;
  if (redraw) SetRedraw(false);
  m_rows.clear();
  m_selected.clear();
  m_nFocus = -1;
  // An empty set is passed as null, which means no entry is matched; with the mail sync filter on,
  // no row passes then.
  CSpamListFilterPass pass(m_filters, m_now(), m_matched.empty() ? nullptr : &m_matched);
  FillSpamRows(*node, pass, m_rows);
  m_selected.assign(m_rows.size(), 0);
  m_strEmptyText = (m_filters.AnyOn() && m_rows.empty()) ? CString(kSpamListNoEntriesText) : CString();
  if (m_pView) m_pView->ShowFilterCount(m_filters.AnyOn(), GetRowCount());
  SortSpamRows(m_rows, m_sort, m_bInsertTop);
  if (redraw) SetRedraw(true);
  Changed();
}

// Only the first selected row is kept. It is remembered by its node, since its row number may
// change; if the filters now hide it, nothing is selected.
void CMailAddressListViewModel::RefreshKeepSelection() {
  const int first = GetFirstSelected();
  CMailAddressTreeNode* remembered = first >= 0 ? m_rows[static_cast<size_t>(first)] : nullptr;
  Refill(m_doc.Tree().GetCurrent(), true);
  if (remembered) {
    DeselectAll();
    SelectEntryRow(remembered);
  }
}

void CMailAddressListViewModel::SortRows() {
  // The selection travels with its rows.
  std::vector<std::pair<CMailAddressTreeNode*, char>> pairs;
  pairs.reserve(m_rows.size());
  CMailAddressTreeNode* focus = m_nFocus >= 0 ? m_rows[static_cast<size_t>(m_nFocus)] : nullptr;
  // A null focus node can mean no focus or the placeholder; this flag tells them apart, so that
  // the focus can follow the placeholder too.
  const bool focusPlaceholder = m_nFocus >= 0 && !focus;
  for (size_t i = 0; i < m_rows.size(); ++i) pairs.emplace_back(m_rows[i], m_selected[i]);
  std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
    return CompareSpamRows(a.first, b.first, m_sort, m_bInsertTop) < 0;
  });
  m_nFocus = -1;
  for (size_t i = 0; i < pairs.size(); ++i) {
    m_rows[i] = pairs[i].first;
    m_selected[i] = pairs[i].second;
    if ((focus && m_rows[i] == focus) || (focusPlaceholder && !m_rows[i])) m_nFocus = static_cast<int>(i);
  }
  Changed();
}

void CMailAddressListViewModel::HeaderClick(int column) {
  m_sort.Click(column);
  SortRows();
}

// With exclusive off the row is added to the selection. The placeholder can be selected, but it
// has no entry and so never becomes the similarity reference.
void CMailAddressListViewModel::SelectRow(int row, bool exclusive) {
  if (row < 0 || row >= GetRowCount()) return;
  if (exclusive) std::fill(m_selected.begin(), m_selected.end(), 0);
  m_selected[static_cast<size_t>(row)] = 1;
  m_nFocus = row;
  if (m_bColouring && m_rows[static_cast<size_t>(row)]) ComputeSimilarity(row, true);
  if (m_pView) m_pView->EnsureVisible(row);
  Changed();
}

// The flags hold just 0 or 1, which the XOR and the counting in GetSelectedCount both rely on.
// Unlike SelectRow, this leaves the similarity as it is.
void CMailAddressListViewModel::ToggleRow(int row) {
  if (row < 0 || row >= GetRowCount()) return;
  m_selected[static_cast<size_t>(row)] ^= 1;
  m_nFocus = row;
  Changed();
}

void CMailAddressListViewModel::SelectRange(int from, int to) {
  // An empty list must leave here, because the clamps below would get an upper bound of -1.
  if (GetRowCount() == 0) return;
  from = std::clamp(from, 0, GetRowCount() - 1);
  to = std::clamp(to, 0, GetRowCount() - 1);
  std::fill(m_selected.begin(), m_selected.end(), 0);
  // The ends may come in either order: from 7 to 3 selects rows 3 to 7 and puts the focus on 3.
  for (int i = std::min(from, to); i <= std::max(from, to); ++i) m_selected[static_cast<size_t>(i)] = 1;
  m_nFocus = to;
  Changed();
}

void CMailAddressListViewModel::SelectAll() {
  std::fill(m_selected.begin(), m_selected.end(), 1);
  Changed();
}

void CMailAddressListViewModel::MarkEntriesOfMail(const std::unordered_set<const CSpamMail*>& matched) {
  m_matched = matched;
  // With this filter on, the mail decides which rows exist, so they are collected again and the
  // selection is lost. Otherwise the rows and the selection stay, and just the marks are updated.
  if (m_filters.mailSync) {
    if (!m_pNode) return;
    m_rows.clear();
    CSpamListFilterPass pass(m_filters, m_now(), m_matched.empty() ? nullptr : &m_matched);
    FillSpamRows(*m_pNode, pass, m_rows);
    m_selected.assign(m_rows.size(), 0);
    m_nFocus = -1;
    m_strEmptyText = m_rows.empty() ? CString(kSpamListNoEntriesText) : CString();
    if (m_pView) m_pView->ShowFilterCount(true, GetRowCount());
    Changed();
    return;
  }
  for (size_t i = 0; i < m_rows.size(); ++i) {
    CMailAddressTreeNode* node = m_rows[i];
    if (!node) continue;
    const int mark = m_matched.count(node->m_pEntry) ? 1 : 0;
    if (mark != node->m_nSyncMark || mark) {
      node->m_nSyncMark = mark;
      if (m_pView) m_pView->RowChanged(static_cast<int>(i));
    }
  }
}

// The new row becomes the sole selected one. Its position lasts until the next sort, which puts
// the placeholder after all other rows whatever the direction.
int CMailAddressListViewModel::InsertPlaceholder() {
  DeselectAll();
  const int row = m_bInsertTop ? 0 : GetRowCount();
  InsertRowAt(row, nullptr);
  m_selected[static_cast<size_t>(row)] = 1;
  m_nFocus = row;
  if (m_pView) m_pView->EnsureVisible(row);
  Changed();
  return row;
}

void CMailAddressListViewModel::RemovePlaceholder() {
  // Runs backwards, because erasing a row shifts those after it.
  for (int i = GetRowCount() - 1; i >= 0; --i) {
    if (!m_rows[static_cast<size_t>(i)]) EraseRow(i);
  }
  Changed();
}

// An empty list or a failed search beeps; an empty text returns false silently. The text must
// already be folded, as SearchSpamRows folds just the entries' fields.
bool CMailAddressListViewModel::Search(bool forward, DWORD flags, const CString& text, bool wholeWord) {
  if (m_rows.empty()) {
    if (m_pView) m_pView->Beep();
    return false;
  }
  if (text.IsEmpty()) return false;
  const int found = SearchSpamRows(m_rows, GetFirstSelected(), forward, flags, text, wholeWord);
  if (found < 0) {
    if (m_pView) m_pView->Beep();
    return false;
  }
  // Comes after the search, which starts from the old selection. It also clears the marks and the
  // similarity reference, which SelectRow alone would not.
  DeselectAll();
  SelectRow(found, true);
  return true;
}

// Compares against the whole spam list, not just the shown rows. Callers that send their own
// notice pass repaint as false.
void CMailAddressListViewModel::ComputeSimilarity(int row, bool repaint) {
  if (row < 0 || row >= GetRowCount() || !m_rows[static_cast<size_t>(row)]) return;
  m_similarity.Compute(m_doc.SpamList(), *m_rows[static_cast<size_t>(row)], &m_doc.Tree().Trash());
  if (repaint) Changed();
}

void CMailAddressListViewModel::ClearSimilarity(bool repaint) {
  m_similarity.Clear(m_doc.SpamList());
  if (repaint) Changed();
}

void CMailAddressListViewModel::UpdateSimilarityColouring() {
  const int first = GetFirstSelected();
  if (m_bColouring && first >= 0) {
    ComputeSimilarity(first, false);
  } else {
    m_similarity.Clear(m_doc.SpamList());
  }
  Changed();
}

// The reason is filled in only for a disabled command, and commands not listed here count as
// enabled.
CSpamCommandState CMailAddressListViewModel::GetCommandState(UINT command) const {
  const int selected = GetSelectedCount();
  const bool trash = m_doc.Tree().GetCurrent() == &m_doc.Tree().Trash();
  auto state = [](bool enabled, const wchar_t* reason) {
    return CSpamCommandState{enabled, enabled ? CString() : CString(reason)};
  };
  switch (command) {
    case kCmdSpamNewEntry:
      return state(!trash, L"ゴミ箱には新規作成できません");
    case kCmdSpamDuplicate:
    case kCmdSpamJumpToLog:
      return state(selected == 1, L"エントリを1件選択してください");
    case kCmdSpamDelete:
    case kCmdSpamDeleteToTrash:
    case kCmdSpamExportSelection:
      return state(selected >= 1, L"エントリを選択してください");
    case kCmdSpamRestore:
      // Tested before the selection, so that outside the trash the reason names the trash and not
      // a missing selection.
      if (!trash) return state(false, L"ゴミ箱を表示しているときに使えます");
      return state(selected >= 1, L"エントリを選択してください");
    case kCmdSpamSelectAll:
      return state(true, L"");
    case kCmdSpamProperties:
      return state(selected >= 1, L"エントリを選択してください");
    default:
      return state(true, L"");
  }
}

// Marks the selected nodes, records one undo step for each entry concerned, and applies the group
// once it is closed. When deleting, an entry already in the trash is removed and any other is
// moved to the trash.
void CMailAddressListViewModel::RecordSelected(bool restore) {
  const int first = GetFirstSelected();
  m_doc.BeginUndoGroup();
  int records = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    CMailAddressTreeNode* node = m_rows[i];
    if (!node) continue;
    if (!m_selected[i]) {
      // Old marks are wiped, so that among the shown rows just this selection is marked.
      node->m_nMark = 0;
      continue;
    }
    node->m_nMark = 1;
    CSpamMail* entry = node->m_pEntry;
    if (restore) {
      // An entry that is not in the trash gets no record, but its node stays marked.
      if (!entry->m_bRemovedEntry) continue;
      m_doc.RecordUndo(kUndoRestore, entry, nullptr);
    } else {
      m_doc.RecordUndo(entry->m_bRemovedEntry ? kUndoRemove : kUndoMoveToTrash, entry, nullptr);
    }
    ++records;
  }
  m_doc.EndUndoGroup();
  if (m_similarity.GetReference()) ClearSimilarity(true);
  if (records > 0) m_doc.ApplyRecordedGroup(records > 1);
  // Selects whatever now stands at the first deleted position: if row 3 goes, the former row 4 has
  // moved up to 3. When the last row went, the index is out of range and this step is skipped.
  if (!restore && first >= 0 && first < GetRowCount()) {
    std::fill(m_selected.begin(), m_selected.end(), 0);
    m_selected[static_cast<size_t>(first)] = 1;
    m_nFocus = first;
    if (m_pView) m_pView->EnsureVisible(first);
    Changed();
  }
}

void CMailAddressListViewModel::OnDelete() { RecordSelected(false); }

void CMailAddressListViewModel::OnRestoreFromTrash() {
  if (m_doc.Tree().GetCurrent() != &m_doc.Tree().Trash()) return;
  RecordSelected(true);
}

// Copies the first selected entry, passing over a placeholder, and asks for the row right below
// it. The copy starts with no hits, the current time and an empty host, but takes over the removed
// flag, so a duplicate of a trashed entry is marked as removed too.
void CMailAddressListViewModel::OnDuplicate() {
  int row = -1;
  for (int i = 0; i < GetRowCount(); ++i) {
    if (m_selected[static_cast<size_t>(i)] && m_rows[static_cast<size_t>(i)]) {
      row = i;
      break;
    }
  }
  if (row < 0) return;
  const CSpamMail& source = *m_rows[static_cast<size_t>(row)]->m_pEntry;
  auto* copy = new CSpamMail;
  copy->Copy(source);
  copy->m_nHitCount = 0;
  copy->m_tUpdate = m_now();
  copy->m_Host.Parse(L"");
  copy->m_bRemovedEntry = source.m_bRemovedEntry;
  // Must be paired with the SetRedraw(true) at the end, or the list stays frozen.
  SetRedraw(false);
  DeselectAll();
  m_doc.BeginUndoGroup();
  m_doc.AddEntry(copy, true, true, true, 0, true, row + 1);
  m_doc.EndUndoGroup();
  m_doc.StartSpamUpdate();
  SetRedraw(true);
}

void CMailAddressListViewModel::CollectSelectionExport() {
  std::vector<CSpamMail*>& list = m_doc.SelectionExportList();
  // Emptied first, so that nothing of an earlier selection is exported. The list then holds
  // pointers to the entries in the order shown.
  list.clear();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_selected[i] && m_rows[i]) list.push_back(m_rows[i]->m_pEntry);
  }
}

bool CMailAddressListViewModel::OnDoubleClick(int row) {
  // A double click beside the rows does nothing: it used to select every
  // shown row and open them all for editing.
  if (row < 0 || row >= GetRowCount()) return false;
  DeselectAll();
  SelectRow(row, true);
  return true;
}

// --- the tree's rows ---------------------------------------------------------------

void CMailAddressListViewModel::AddEntryRow(CMailAddressTreeNode* node) {
  // The row goes to one end, not to its sorted place; the next sort moves it there.
  InsertEntryRow(node, m_bInsertTop ? 0 : GetRowCount());
}

void CMailAddressListViewModel::InsertEntryRow(CMailAddressTreeNode* node, int row) {
  // Only what the shown node holds gets a row.
  if (!m_bLoaded || !m_pNode) return;
  // A node belongs here if it lies below the shown node, or if the shown node is a view node that
  // refers to it. The filters are not asked; PostReapplyFilters applies them later.
  if (!node->HasAncestor(m_pNode) && !(m_pNode->IsViewNode() && m_pNode->HasViewRef(node))) return;
  if (FindNodeRow(node) >= 0) return;
  InsertRowAt(row, node);
  Changed();
}

// For a domain node, the rows of all entry nodes below it go, so it must still hold its children
// when this is called.
void CMailAddressListViewModel::RemoveNodeRow(CMailAddressTreeNode* node) {
  if (!node->IsEntryNode()) {
    std::vector<CMailAddressTreeNode*> gone;
    node->CollectEntryNodes(gone);
    const std::unordered_set<CMailAddressTreeNode*> goneSet(gone.begin(), gone.end());
    for (int i = GetRowCount() - 1; i >= 0; --i) {
      if (m_rows[static_cast<size_t>(i)] && goneSet.count(m_rows[static_cast<size_t>(i)])) EraseRow(i);
    }
  } else {
    const int row = FindNodeRow(node);
    if (row >= 0) EraseRow(row);
  }
  Changed();
}

// Null gives -1 even when a placeholder row exists, so that row cannot be found this way.
int CMailAddressListViewModel::FindNodeRow(CMailAddressTreeNode* node) {
  auto it = std::find(m_rows.begin(), m_rows.end(), node);
  return it == m_rows.end() || !node ? -1 : static_cast<int>(it - m_rows.begin());
}

// Swaps the node in place, keeping position, selection and focus, so a placeholder can become a
// real entry's row. The texts are renewed for the next sort.
void CMailAddressListViewModel::ReplaceRowNode(int row, CMailAddressTreeNode* node) {
  if (row < 0 || row >= GetRowCount()) return;
  m_rows[static_cast<size_t>(row)] = node;
  if (node && node->m_pEntry) UpdateSpamRowTexts(*node->m_pEntry);
  if (m_pView) m_pView->RowChanged(row);
}

void CMailAddressListViewModel::RemoveRow(int row) {
  if (row < 0 || row >= GetRowCount()) return;
  EraseRow(row);
  Changed();
}

void CMailAddressListViewModel::CurrentNodeChanged(CMailAddressTreeNode* node) {
  if (!m_bLoaded) return;
  Refill(node, true);
  // Refilling from a node dropped the selection, so this clears the colouring that belonged to the
  // rows shown before.
  UpdateSimilarityColouring();
}

// --- the document's calls ----------------------------------------------------------

void CMailAddressListViewModel::DeselectAll() {
  std::fill(m_selected.begin(), m_selected.end(), 0);
  m_nFocus = -1;
  // Marks are cleared along with the selection because the sort groups marked rows at one end; a
  // leftover mark would pull its row there.
  for (CMailAddressTreeNode* node : m_rows) {
    if (node) node->m_nMark = 0;
  }
  if (m_similarity.GetReference()) ClearSimilarity(true);
  Changed();
}

// Adds to the selection without clearing it, so several calls can build up a multiple selection.
void CMailAddressListViewModel::SelectEntryRow(CMailAddressTreeNode* node) {
  const int row = FindNodeRow(node);
  if (row < 0) return;
  m_selected[static_cast<size_t>(row)] = 1;
  m_nFocus = row;
  if (m_pView) m_pView->EnsureVisible(row);
  Changed();
}

// Replaces the selection with the marked rows and uses the marks up, so that the next sort no
// longer groups them. Focus, similarity and scrolling follow only when exactly one row was marked;
// with several, the focus stays.
void CMailAddressListViewModel::SelectMarkedRows() {
  int selected = 0;
  int only = -1;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    CMailAddressTreeNode* node = m_rows[i];
    const bool marked = node && node->m_nMark;
    m_selected[i] = marked ? 1 : 0;
    if (marked) {
      node->m_nMark = 0;
      ++selected;
      only = static_cast<int>(i);
    }
  }
  if (selected == 1) {
    m_nFocus = only;
    ComputeSimilarity(only, true);
    if (m_pView) m_pView->EnsureVisible(only);
  }
  Changed();
}

void CMailAddressListViewModel::PostReapplyFilters() {
  // The refill has to come first: it drops the selection but leaves the marks, and its sort needs
  // them to bring the marked rows to the top or bottom. SelectMarkedRows then selects and unmarks
  // them.
  if (m_filters.AnyOn()) Refill(m_doc.Tree().GetCurrent(), true);
  SelectMarkedRows();
}

void CMailAddressListViewModel::SetRedraw(bool on) {
  // Calls nest: after two calls with false, the view draws again only at the second true. A
  // surplus true is held at zero, so that it cannot cancel a later false.
  m_nRedrawOff += on ? -1 : 1;
  if (m_nRedrawOff < 0) m_nRedrawOff = 0;
  if (m_pView) m_pView->SetRedraw(m_nRedrawOff == 0);
  if (on && m_nRedrawOff == 0) Changed();
}

void CMailAddressListViewModel::ViewLoaded() {
  // Set before the fill, so that from here on the tree's insertions and node changes are taken up;
  // this fill makes up for those ignored before.
  m_bLoaded = true;
  Refill(m_doc.Tree().GetCurrent(), false);
}
