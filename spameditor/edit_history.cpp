/*
 * Keeps a linear undo history as a vector of groups and a position: the groups below the position
 * have been done, those from it onwards can be redone. Recording either extends the newest group
 * or cuts off what could be redone and appends a new group. Undo and Redo move the position and
 * hand out the group, and the caller replays it. The last recorded kind decides whether a
 * following edit may merge, so each step through the history resets it.
 */
#include "spameditor/edit_history.h"

namespace {

std::unique_ptr<CSpamPattern> CopyOf(const CSpamPattern* pattern) {
  return pattern ? std::make_unique<CSpamPattern>(*pattern) : nullptr;
}

}  // namespace

CEditAction::CEditAction(int kind, const CSpamPattern* first, const CSpamPattern* second, int row, int secondRow)
    : m_nKind(kind), m_nRow(row), m_nSecondRow(secondRow), m_pFirst(CopyOf(first)), m_pSecond(CopyOf(second)) {}

void CEditHistory::Clear() {
  m_groups.clear();
  m_nPosition = 0;
  m_nLastKind = 0;
  UpdateButtons();
}

void CEditHistory::AttachToolbar(IEditHistoryButtons* toolbar, UINT undoId, UINT redoId) {
  m_pToolbar = toolbar;
  m_nUndoId = undoId;
  m_nRedoId = redoId;
  Clear();
}

void CEditHistory::AddInsert(const CSpamPattern& pattern, int row, bool join) {
  AddAction(kEditActionInsert, &pattern, nullptr, row, -1, join);
}

void CEditHistory::AddDelete(const CSpamPattern& pattern, int row, bool join) {
  AddAction(kEditActionDelete, &pattern, nullptr, row, -1, join);
}

void CEditHistory::AddMove(const CSpamPattern& pattern, int from, int to, bool join) {
  AddAction(kEditActionMove, &pattern, nullptr, from, to, join);
}

void CEditHistory::AddEdit(const CSpamPattern& before, const CSpamPattern& after, int row) {
  AddAction(kEditActionEdit, &before, &after, row, -1, false);
}

void CEditHistory::AddAction(int kind, const CSpamPattern* first, const CSpamPattern* second, int row, int secondRow,
                             bool join) {
  // A join after an undo has no group of its own to go to: it starts one.
  if (join && m_nPosition > 0 && m_nPosition == GetGroupCount()) {
    m_groups.back()->Add(std::make_unique<CEditAction>(kind, first, second, row, secondRow));
    UpdateButtons();
    return;
  }
  // Typing into one row makes one undo step. Undo, Redo and CancelEmptyInsert set the last kind to
  // 0, so a merge here can reach no group but the newest. The row is compared with the group's
  // first action: after a joined insert of rows 3 and 4, an edit of row 3 merges and one of row 4
  // starts a new group.
  if (!join && kind == kEditActionEdit && (m_nLastKind == kEditActionInsert || m_nLastKind == kEditActionEdit) &&
      m_nPosition > 0) {
    CEditAction& head = m_groups[static_cast<size_t>(m_nPosition - 1)]->GetAt(0);
    if (head.m_nRow == row) {
      if (head.m_nKind == kEditActionInsert) {
        // The insert now carries the edited text, so that a redo brings the row back as it was
        // last typed.
        head.m_pFirst = CopyOf(second);
        head.m_nSecondRow = -1;
      } else {
        // The state before the first edit stays, so one undo goes back over the whole run of
        // edits.
        head.m_pSecond = CopyOf(second);
      }
      UpdateButtons();
      return;
    }
  }
  // Drops the groups that were undone. With three groups and position 1, two are deleted and the
  // new one becomes the second, at position 2.
  m_groups.resize(static_cast<size_t>(m_nPosition));
  auto group = std::make_unique<CEditActionGroup>();
  group->Add(std::make_unique<CEditAction>(kind, first, second, row, secondRow));
  m_groups.push_back(std::move(group));
  m_nPosition = GetGroupCount();
  m_nLastKind = kind;
  UpdateButtons();
}

bool CEditHistory::CancelEmptyInsert(int row) {
  if (m_nPosition == 0 || m_nPosition != GetGroupCount() || m_nLastKind != kEditActionInsert) return false;
  const CEditActionGroup& last = *m_groups.back();
  if (last.GetSize() != 1) return false;
  const CEditAction& a = last.GetAt(0);
  if (a.m_nRow != row || !a.m_pFirst || !a.m_pFirst->GetText().IsEmpty()) return false;
  m_groups.pop_back();
  m_nPosition = GetGroupCount();
  m_nLastKind = 0;
  UpdateButtons();
  return true;
}

// The group stays owned by the history: the pointer holds until that group is dropped by Clear or
// by a new recording.
const CEditActionGroup* CEditHistory::Undo() {
  if (m_nPosition == 0) return nullptr;
  m_nLastKind = 0;
  --m_nPosition;
  UpdateButtons();
  return m_groups[static_cast<size_t>(m_nPosition)].get();
}

const CEditActionGroup* CEditHistory::Redo() {
  if (m_nPosition >= GetGroupCount()) return nullptr;
  m_nLastKind = 0;
  const CEditActionGroup* group = m_groups[static_cast<size_t>(m_nPosition)].get();
  ++m_nPosition;
  UpdateButtons();
  return group;
}

void CEditHistory::UpdateButtons() {
  if (!m_pToolbar) return;
  m_pToolbar->EnableButton(m_nUndoId, CanUndo());
  m_pToolbar->EnableButton(m_nRedoId, CanRedo());
}
