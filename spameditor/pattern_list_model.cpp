/*
 * Keeps the pattern set, the selected and matched flags of its rows and the undo history in step
 * while the list is edited. InsertPattern and TakePattern do the row shifting for the other
 * operations, so the flag vectors stay as long as the set; ReplaceAll rebuilds them instead.
 * Operations that shift several rows record them with their numbers from before the change, top
 * down, and then work in an order that keeps those numbers valid. Undo and Redo fetch a group from
 * the history, and Replay applies it through the same helpers without recording it again.
 */
#include "spameditor/pattern_list_model.h"

#include <algorithm>

#include "app/icon_menu.h"
#include "core/pattern_text.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/pattern_mail_sample.h"

int PatternRowIconId(const CSpamPatternRowState& state) {
  switch (state.icon) {
    case CSpamPatternRowIcon::kHeld:
      return 578;
    case CSpamPatternRowIcon::kEmpty:
      return 310;
    case CSpamPatternRowIcon::kActive:
      return 269;
    case CSpamPatternRowIcon::kPlain:
      break;
  }
  // kPlain and a value outside the enum both end here.
  return 267;
}

int PatternRowOverlayId(const CSpamPatternRowState& state) { return state.matched ? 265 : 0; }

CPatternListModel::CPatternListModel(CSpamPatternArray& patterns, CEditHistory& history, CPatternClipboard& clipboard,
                                     IPatternListListener& listener)
    : m_patterns(patterns), m_history(history), m_clipboard(clipboard), m_listener(listener) {
  // The set may already hold patterns, so both flag vectors start at its size; GetSelectedRows
  // indexes them by row without a size check of its own.
  m_selected.assign(static_cast<size_t>(GetRowCount()), 0);
  m_matched.assign(static_cast<size_t>(GetRowCount()), 0);
}

CSpamPatternRow CPatternListModel::GetRow(int row) const {
  CSpamPatternRow out = GetPattern(row).ShowInList();
  out.state = GetPattern(row).UpdateListRowState(IsMatched(row));
  return out;
}

CString CPatternListModel::GetRowTip(int row, int column) const {
  // The range checks stand before GetPattern, which does not check its index.
  if (column != 0 || row < 0 || row >= GetRowCount() || !GetPattern(row).IsOnHold()) return CString();
  return kHeldPatternRowTip;
}

// --- selection -------------------------------------------------------------------

void CPatternListModel::Select(int row, bool selected) {
  if (row < 0 || row >= GetRowCount()) return;
  m_selected[static_cast<size_t>(row)] = selected ? 1 : 0;
  // Deselecting leaves m_nCurrent alone, as does DeselectAll, so the current row need not be a
  // selected one.
  if (selected) m_nCurrent = row;
}

void CPatternListModel::SelectOnly(int row) {
  DeselectAll();
  Select(row, true);
}

void CPatternListModel::DeselectAll() { std::fill(m_selected.begin(), m_selected.end(), 0); }

bool CPatternListModel::IsSelected(int row) const {
  return row >= 0 && row < GetRowCount() && m_selected[static_cast<size_t>(row)] != 0;
}

// The rows come out in ascending order. The callers rely on it: front() is the topmost selected
// row, and a reverse walk goes bottom up.
std::vector<int> CPatternListModel::GetSelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < GetRowCount(); ++i)
    if (m_selected[static_cast<size_t>(i)]) rows.push_back(i);
  return rows;
}

void CPatternListModel::SetMatched(int row, bool matched) {
  if (row >= 0 && row < GetRowCount()) m_matched[static_cast<size_t>(row)] = matched ? 1 : 0;
}

void CPatternListModel::ClearMatched() { std::fill(m_matched.begin(), m_matched.end(), 0); }

bool CPatternListModel::IsMatched(int row) const {
  return row >= 0 && row < GetRowCount() && m_matched[static_cast<size_t>(row)] != 0;
}

void CPatternListModel::SetHeld(int row) {
  if (row >= 0 && row < GetRowCount()) m_patterns.GetAt(row)->SetOnHold(true);
}

// --- the rows and the set together ------------------------------------------------------

void CPatternListModel::InsertPattern(int row, std::unique_ptr<CSpamPattern> pattern) {
  // A row equal to the row count appends. The set takes over the released pattern, and TakePattern
  // is the way to get it back.
  row = std::clamp(row, 0, GetRowCount());
  m_patterns.InsertAt(row, pattern.release());
  m_selected.insert(m_selected.begin() + row, 0);
  m_matched.insert(m_matched.begin() + row, 0);
  m_patterns.CountTargets();
}

// The caller must pass a valid row and becomes the owner of the pattern.
std::unique_ptr<CSpamPattern> CPatternListModel::TakePattern(int row) {
  std::unique_ptr<CSpamPattern> pattern(m_patterns.GetAt(row));
  m_patterns.RemoveAt(row);
  m_selected.erase(m_selected.begin() + row);
  m_matched.erase(m_matched.begin() + row);
  m_patterns.CountTargets();
  // Pulled back only when it points past the end; when the last remaining row goes, it becomes -1,
  // which means no current row.
  if (m_nCurrent >= GetRowCount()) m_nCurrent = GetRowCount() - 1;
  return pattern;
}

void CPatternListModel::MoveRow(int from, int to) {
  if (from < 0 || from >= GetRowCount() || to < 0 || to >= GetRowCount()) return;
  // Saved first, because TakePattern erases the row's flags and InsertPattern starts the row with
  // cleared ones.
  const char selected = m_selected[static_cast<size_t>(from)];
  const char matched = m_matched[static_cast<size_t>(from)];
  std::unique_ptr<CSpamPattern> pattern = TakePattern(from);
  // The target is the row's final index, so it needs no correction for the removal: moving row 1
  // to 3 in a list of five takes it out, leaves four rows, and inserts it at 3.
  InsertPattern(to, std::move(pattern));
  m_selected[static_cast<size_t>(to)] = selected;
  m_matched[static_cast<size_t>(to)] = matched;
}

void CPatternListModel::RetestIfText(const CSpamPattern& pattern) {
  if (!pattern.GetText().IsEmpty()) m_listener.RequestRetest(pattern.m_nTarget);
}

void CPatternListModel::NoteHolds() { m_listener.OnHoldsChanged(m_patterns.HasPending()); }

// --- operations ---------------------------------------------------------------------

int CPatternListModel::NewRow() {
  // An empty current row is used again without a new history record, so repeated calls do not pile
  // up empty rows.
  if (m_nCurrent >= 0 && m_nCurrent < GetRowCount() && GetPattern(m_nCurrent).GetText().IsEmpty()) {
    SelectOnly(m_nCurrent);
    return m_nCurrent;
  }
  auto pattern = std::make_unique<CSpamPattern>();
  pattern->m_nTarget = m_nLastTarget;
  pattern->m_nMethod = kSpamMethodContains;
  pattern->SetText(CString());
  const int row = GetRowCount();
  // Recorded before the insert, because the move below leaves the local pointer null.
  m_history.AddInsert(*pattern, row, false);
  InsertPattern(row, std::move(pattern));
  SelectOnly(row);
  return row;
}

void CPatternListModel::EditCell(int row, int column, const CString& text) {
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= kSpamPatternColumnCount) return;
  CSpamPattern& pattern = *m_patterns.GetAt(row);
  // The pattern is changed in place, so this copy is the only old state left for the history and
  // the comparisons below.
  const CSpamPattern before(pattern);
  CStringArray cells;
  // All cells are read out and parsed back together, so the columns that were not edited go
  // through ParseFields as well.
  pattern.GetColumnTexts(cells);
  cells[column] = text;
  pattern.ParseFields(cells);
  const bool wasHeld = pattern.IsOnHold();
  pattern.SetOnHold(false);
  m_patterns.CountTargets();
  m_history.AddEdit(before, pattern, row);
  if (!pattern.IsEqual(before)) {
    // After a change of target the old target has lost a pattern and the new one has gained it, so
    // both are tested again.
    if (before.m_nTarget != pattern.m_nTarget) m_listener.RequestRetest(before.m_nTarget);
    m_listener.RequestRetest(pattern.m_nTarget);
  }
  // Reported after the hold is cleared, so that HasPending answers for the patterns still held.
  if (wasHeld) NoteHolds();
  m_nLastTarget = pattern.m_nTarget;
}

void CPatternListModel::DeleteSelected() {
  const std::vector<int> rows = GetSelectedRows();
  if (rows.empty()) return;
  // Only the first record is written with join false; the others join it, so one undo brings all
  // the rows back.
  bool join = false;
  for (int row : rows) {
    m_history.AddDelete(GetPattern(row), row, join);
    join = true;
  }
  bool wasHeld = false;
  // Bottom up, so that a removal does not shift the rows still to go: with rows 1 and 3 selected,
  // 3 goes first and 1 keeps its number. An undo inserts at 1 and then at 3, which gives both
  // their old places.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    std::unique_ptr<CSpamPattern> gone = TakePattern(*it);
    wasHeld = wasHeld || gone->IsOnHold();
    RetestIfText(*gone);
  }
  DeselectAll();
  // The selection falls on the row that moved up into the first gap, or on the last row: deleting
  // rows 3 and 4 of five leaves three rows and selects row 2.
  if (GetRowCount() > 0) SelectOnly(std::min(rows.front(), GetRowCount() - 1));
  if (wasHeld) NoteHolds();
}

void CPatternListModel::MoveSelected(int direction) {
  const std::vector<int> rows = GetSelectedRows();
  if (rows.empty() || (direction != -1 && direction != 1)) return;
  // The rows are sorted, so checking the first and the last covers the whole selection. At an edge
  // nothing moves, rather than a part of the selection.
  if (rows.front() + direction < 0 || rows.back() + direction >= GetRowCount()) return;
  bool join = false;
  for (int row : rows) {
    m_history.AddMove(GetPattern(row), row, row + direction, join);
    join = true;
  }
  // The row nearest the destination moves first. Moving rows 2 and 3 up goes 2 to 1, then 3 to 2;
  // the other way round, the first move would push row 2 down to 3 before its own turn.
  if (direction < 0) {
    for (int row : rows) MoveRow(row, row - 1);
  } else {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) MoveRow(*it, *it + 1);
  }
}

void CPatternListModel::CopySelected() {
  std::vector<const CSpamPattern*> patterns;
  for (int row : GetSelectedRows()) patterns.push_back(&GetPattern(row));
  // With nothing selected the clipboard keeps what it held.
  if (patterns.empty()) return;
  m_clipboard.SetCopies(patterns);
}

void CPatternListModel::CutSelected() {
  const std::vector<int> rows = GetSelectedRows();
  if (rows.empty()) return;
  bool join = false;
  for (int row : rows) {
    m_history.AddDelete(GetPattern(row), row, join);
    join = true;
  }
  std::vector<std::unique_ptr<CSpamPattern>> taken;
  // Taken bottom up to keep the row numbers valid, and put in at the front so that the clipboard
  // holds the patterns in list order.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) taken.insert(taken.begin(), TakePattern(*it));
  bool wasHeld = false;
  for (const auto& p : taken) {
    wasHeld = wasHeld || p->IsOnHold();
    RetestIfText(*p);
  }
  m_clipboard.SetCut(std::move(taken));
  DeselectAll();
  if (GetRowCount() > 0) SelectOnly(std::min(rows.front(), GetRowCount() - 1));
  if (wasHeld) NoteHolds();
}

void CPatternListModel::Paste() {
  if (m_clipboard.IsEmpty()) return;
  const std::vector<int> rows = GetSelectedRows();
  // The patterns go in before the first selected row. With row 2 selected and three patterns, they
  // take rows 2 to 4 and the old row 2 becomes row 5.
  int at = rows.empty() ? GetRowCount() : rows.front();
  DeselectAll();
  bool join = false;
  for (auto& pattern : m_clipboard.TakeForPaste()) {
    m_history.AddInsert(*pattern, at, join);
    join = true;
    // The move below empties the unique_ptr, but the object lives on in the set, so this pointer
    // stays good for the retest.
    const CSpamPattern* inserted = pattern.get();
    InsertPattern(at, std::move(pattern));
    Select(at, true);
    RetestIfText(*inserted);
    ++at;
  }
}

CPatternMailCopy CPatternListModel::CopyFromMail(const CPatternMailSample* mail) const {
  CPatternMailCopy out;
  const std::vector<int> rows = GetSelectedRows();
  // Unless exactly one row is selected, the result keeps its defaults, with row -1 and no message
  // asked for.
  if (rows.size() != 1) return out;
  out.row = rows.front();
  if (!mail) {
    out.noMail = true;
    return out;
  }
  const int target = GetPattern(out.row).m_nTarget;
  CString text;
  // Of several attachment or archive names only the first is used; a target outside the known
  // range leaves the text empty.
  switch (target) {
    case kSpamTargetAttachment:
      if (!mail->attachmentNames.IsEmpty()) text = mail->attachmentNames[0];
      break;
    case kSpamTargetArchive:
      if (!mail->archiveNames.IsEmpty()) text = mail->archiveNames[0];
      break;
    default:
      if (target >= 0 && target < kSpamTargetCount) text = mail->texts[target];
      break;
  }
  out.text = EscapeControlChars(text, false);
  out.zoom = target != kSpamTargetHost && target != kSpamTargetAttachment && target != kSpamTargetArchive;
  return out;
}

int CPatternListModel::AddPatternsFromEntry(const CSpamSourceInfo& source) {
  CSpamMail offered;
  offered.InitFromEditEntry(source);
  const CSpamPatternArray* patterns = offered.GetPatterns();
  if (!patterns) return 0;
  int at = GetRowCount();
  const std::vector<int> rows = GetSelectedRows();
  // Repeated offers line up one after the other: if the last pattern went in at row 4, the next
  // goes in at row 5, whatever is selected.
  if (m_nLastAddedRow >= 0 && m_nLastAddedRow < GetRowCount()) {
    at = m_nLastAddedRow + 1;
  } else if (!rows.empty()) {
    at = rows.front();
  }
  DeselectAll();
  int added = 0;
  for (const CSpamPattern* p : *patterns) {
    // The set grows during the loop, so a pattern offered twice in the same record is also skipped
    // the second time.
    if (m_patterns.HasSamePattern(*p)) continue;
    // Joined by the number added, not by the loop position: when the first offered patterns are
    // skipped, the first one inserted must still open a group of its own.
    m_history.AddInsert(*p, at, added > 0);
    // A copy, because the offered patterns belong to the local entry, which ends with this call.
    InsertPattern(at, std::make_unique<CSpamPattern>(*p));
    Select(at, true);
    RetestIfText(*p);
    m_nLastAddedRow = at;
    ++at;
    ++added;
  }
  return added;
}

bool CPatternListModel::DeleteRowIfEmpty(int row) {
  if (row < 0 || row >= GetRowCount() || !GetPattern(row).GetText().IsEmpty()) return false;
  // A new row left as it came cancels its own insert: nothing is left to
  // undo of it. Any other empty row is recorded as a deletion, so that the
  // rows of the history stay the rows of the list.
  const bool cancelled = m_history.CancelEmptyInsert(row);
  if (!cancelled) m_history.AddDelete(GetPattern(row), row, false);
  TakePattern(row);
  return true;
}

int CPatternListModel::RemoveEmptyRows() {
  std::vector<int> rows;
  for (int i = 0; i < GetRowCount(); ++i)
    if (GetPattern(i).GetText().IsEmpty()) rows.push_back(i);
  // A single row goes through DeleteRowIfEmpty, so that a new row left empty can cancel its
  // insert. Several rows are recorded as one deletion group instead.
  if (rows.size() == 1) {
    DeleteRowIfEmpty(rows.front());
    return 1;
  }
  bool join = false;
  for (int row : rows) {
    m_history.AddDelete(GetPattern(row), row, join);
    join = true;
  }
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) TakePattern(*it);
  return static_cast<int>(rows.size());
}

void CPatternListModel::ReplaceAll(const CSpamPatternArray& patterns) {
  m_patterns.CopyFrom(patterns);
  m_patterns.CountTargets();
  m_selected.assign(static_cast<size_t>(GetRowCount()), 0);
  m_matched.assign(static_cast<size_t>(GetRowCount()), 0);
  m_nCurrent = -1;
  m_nLastAddedRow = -1;
  m_history.Clear();
  // Any target may have lost or gained patterns, so all of them are tested again.
  for (int t = 0; t < kSpamTargetCount; ++t) m_listener.RequestRetest(t);
}

// --- history ----------------------------------------------------------------------

bool CPatternListModel::Undo() {
  const CEditActionGroup* group = m_history.Undo();
  if (!group) return false;
  Replay(group, true);
  return true;
}

bool CPatternListModel::Redo() {
  const CEditActionGroup* group = m_history.Redo();
  if (!group) return false;
  Replay(group, false);
  return true;
}

void CPatternListModel::Replay(const CEditActionGroup* group, bool undo) {
  if (!group || group->IsEmpty()) return;
  // Undoing an insert is a delete and the reverse, so these two share their cases below. Moves and
  // edits keep their kind and look at undo themselves.
  int kind = group->GetKind();
  if (undo && kind == kEditActionInsert) {
    kind = kEditActionDelete;
  } else if (undo && kind == kEditActionDelete) {
    kind = kEditActionInsert;
  }
  DeselectAll();
  // The replay may shift rows, so the remembered place for further offered patterns no longer
  // holds.
  m_nLastAddedRow = -1;
  const int n = group->GetSize();
  switch (kind) {
    case kEditActionInsert:
      // Forward, since the rows were recorded in ascending order: each insert finds the rows above
      // it already back in place.
      for (int i = 0; i < n; ++i) {
        const CEditAction& a = group->GetAt(i);
        if (!a.m_pFirst) continue;
        const int row = std::clamp(a.m_nRow, 0, GetRowCount());
        // A copy goes into the list, and the action keeps its own for the next undo or redo.
        InsertPattern(row, std::make_unique<CSpamPattern>(*a.m_pFirst));
        Select(row, true);
        RetestIfText(*a.m_pFirst);
      }
      break;
    case kEditActionDelete:
      // Backward, for the same reason as in DeleteSelected: undoing a paste at rows 2, 3 and 4
      // removes 4, then 3, then 2.
      for (int i = n - 1; i >= 0; --i) {
        const CEditAction& a = group->GetAt(i);
        if (a.m_nRow < 0 || a.m_nRow >= GetRowCount()) continue;
        std::unique_ptr<CSpamPattern> gone = TakePattern(a.m_nRow);
        RetestIfText(*gone);
      }
      NoteHolds();
      break;
    case kEditActionMove: {
      auto source = [&](const CEditAction& a) { return undo ? a.m_nSecondRow : a.m_nRow; };
      auto destination = [&](const CEditAction& a) { return undo ? a.m_nRow : a.m_nSecondRow; };
      const CEditAction& first = group->GetAt(0);
      // A group moves in one direction, so its first action tells the order for all. Undoing the
      // upward moves 2 to 1 and 3 to 2 is a downward move: 2 to 3 runs first, then 1 to 2.
      const bool up = destination(first) < source(first);
      for (int k = 0; k < n; ++k) {
        const CEditAction& a = group->GetAt(up ? k : n - 1 - k);
        MoveRow(source(a), destination(a));
        Select(destination(a), true);
      }
      break;
    }
    case kEditActionEdit: {
      const CEditAction& a = group->GetAt(0);
      const CSpamPattern* state = undo ? a.m_pFirst.get() : a.m_pSecond.get();
      if (!state || a.m_nRow < 0 || a.m_nRow >= GetRowCount()) break;
      // The pattern is replaced as a whole, which also clears the row's matched mark. The old one
      // is kept until its target has been compared.
      std::unique_ptr<CSpamPattern> old = TakePattern(a.m_nRow);
      InsertPattern(a.m_nRow, std::make_unique<CSpamPattern>(*state));
      Select(a.m_nRow, true);
      if (old->m_nTarget != state->m_nTarget) m_listener.RequestRetest(old->m_nTarget);
      m_listener.RequestRetest(state->m_nTarget);
      NoteHolds();
      break;
    }
    default:
      break;
  }
}

void EnablePatternListMenu(CIconPopupMenu& menu, const CPatternCommandStates& s) {
  const struct {
    UINT command;
    bool enabled;
  } items[] = {{kCmdPatternEdit, s.menuEdit},     {kCmdPatternNewFromMenu, s.menuNew},
               {kCmdPatternDelete, s.menuDelete}, {kCmdPatternCut, s.menuCut},
               {kCmdPatternCopy, s.menuCopy},     {kCmdPatternPaste, s.menuPaste},
               {kCmdPatternCopyFromMail, s.menuCopyFromMail}};
  // The menu follows the states only through this table, so a further command needs a row in it.
  for (const auto& item : items) menu.EnableItem(item.command, item.enabled);
}

CPatternCommandStates CPatternListModel::GetCommandStates() const {
  const int n = static_cast<int>(GetSelectedRows().size());
  const bool clip = !m_clipboard.IsEmpty();
  CPatternCommandStates s;
  s.menuEdit = s.toolbarEdit = n == 1;
  // A new row can be asked for with no row or one row selected, but not with several.
  s.menuNew = n < 2;
  s.toolbarNew = m_bListEnabled;
  s.menuDelete = s.menuCut = s.menuCopy = s.toolbarDelete = s.toolbarCut = s.toolbarCopy = n > 0;
  s.menuPaste = clip;
  s.toolbarPaste = m_bListEnabled && clip;
  s.menuCopyFromMail = s.toolbarCopyFromMail = n == 1;
  // The same edge rule as in MoveSelected: a selected first row blocks the way up for the whole
  // selection, a selected last row the way down.
  s.toolbarUp = n > 0 && !IsSelected(0);
  s.toolbarDown = n > 0 && !IsSelected(GetRowCount() - 1);
  s.toolbarDataEdit = !m_bMulti;
  return s;
}
