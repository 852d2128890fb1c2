// The undo and redo history of the pattern list in the entry property
// dialog: insertions, deletions, moves and edits of patterns, recorded as
// groups, one group per undo step. The history holds copies of the
// patterns; the list model (pattern_list_model.h) replays a group on its
// rows and the entry's pattern array. It enables the undo and redo buttons
// of the toolbar it is attached to. wx-free; GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "mailmodel/spam_pattern.h"
#include "platform/types.h"

// Kinds of a recorded change.
constexpr int kEditActionInsert = 1;
constexpr int kEditActionDelete = 2;
constexpr int kEditActionMove = 3;
constexpr int kEditActionEdit = 4;

// The undo and redo buttons of the pattern toolbar.
constexpr UINT kCmdPatternUndo = 558;
constexpr UINT kCmdPatternRedo = 559;

class CEditAction {
 public:
  CEditAction(int kind, const CSpamPattern* first, const CSpamPattern* second, int row, int secondRow);

  int m_nKind;
  int m_nRow;        // for a move: the row it came from
  int m_nSecondRow;  // for a move: the row it went to; else -1
  // The inserted, deleted or moved pattern, or the state before an edit.
  std::unique_ptr<CSpamPattern> m_pFirst;
  // The state after an edit; null for the other kinds.
  std::unique_ptr<CSpamPattern> m_pSecond;
};

// One undo step: actions of one kind, in the order they were made.
class CEditActionGroup {
 public:
  int GetKind() const { return m_actions.empty() ? 0 : m_actions.front()->m_nKind; }
  int GetSize() const { return static_cast<int>(m_actions.size()); }
  bool IsEmpty() const { return m_actions.empty(); }
  CEditAction& GetAt(int i) const { return *m_actions[static_cast<size_t>(i)]; }
  void Add(std::unique_ptr<CEditAction> action) { m_actions.push_back(std::move(action)); }

 private:
  std::vector<std::unique_ptr<CEditAction>> m_actions;
};

// Where the history shows whether undo and redo can be done.
class IEditHistoryButtons {
 public:
  virtual ~IEditHistoryButtons() = default;
  virtual void EnableButton(UINT command, bool enable) = 0;
};

class CEditHistory {
 public:
  // Deletes every group: position 0, last kind 0.
  void Clear();
  // Stores the toolbar and the ids, disables both buttons and clears.
  void AttachToolbar(IEditHistoryButtons* toolbar, UINT undoId, UINT redoId);

  // join: the action goes into the last group (the others of one
  // operation after its first). An edit never joins: an edit of the row
  // that the current group began with merges into that group instead,
  // when that group is an insert or an edit.
  void AddInsert(const CSpamPattern& pattern, int row, bool join);
  void AddDelete(const CSpamPattern& pattern, int row, bool join);
  void AddMove(const CSpamPattern& pattern, int from, int to, bool join);
  void AddEdit(const CSpamPattern& before, const CSpamPattern& after, int row);
  void AddAction(int kind, const CSpamPattern* first, const CSpamPattern* second, int row, int secondRow, bool join);

  // The newest group is the insert of one row at row whose text is still
  // empty, with nothing to redo: it is dropped (the row went again before
  // anything was typed) and true returned.
  bool CancelEmptyInsert(int row);

  // The group to undo (null at the start), the group to redo (null at the
  // end); both move the position.
  const CEditActionGroup* Undo();
  const CEditActionGroup* Redo();

  bool CanUndo() const { return m_nPosition > 0; }
  bool CanRedo() const { return m_nPosition < GetGroupCount(); }
  int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
  int GetPosition() const { return m_nPosition; }
  int GetLastKind() const { return m_nLastKind; }
  void UpdateButtons();

 private:
  std::vector<std::unique_ptr<CEditActionGroup>> m_groups;
  int m_nPosition = 0;
  int m_nLastKind = 0;
  IEditHistoryButtons* m_pToolbar = nullptr;
  UINT m_nUndoId = kCmdPatternUndo;
  UINT m_nRedoId = kCmdPatternRedo;
};
