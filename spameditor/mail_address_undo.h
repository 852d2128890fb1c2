// The spam list window's undo history: one record per changed entry,
// records grouped as the operations made them, and a position that
// divides the applied records from the undone ones. A record owns the
// entries that its change (applied or undone) took out of both lists:
//
//   kind               discarded while applied   discarded while undone
//   1 add              -                          the entry
//   2 remove           the entry                  -
//   3 replace          the old entry              the replacement
//   4, 5 trash moves   -                          -
//
// What a discarded record owns goes to the release function the history
// is given (the document's, which frees an entry only once no list and no
// pending re-judgement refers to it). wx-free; GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/cstring.h"

class CSpamMail;

constexpr int kUndoAdd = 1;
constexpr int kUndoRemove = 2;
constexpr int kUndoReplace = 3;
constexpr int kUndoMoveToTrash = 4;
constexpr int kUndoRestore = 5;

class CMailAddressUndoRecord {
 public:
  // Set on the first and the last record of a group to the group's size.
  int m_nGroupSize = 1;
  int m_nKind = 0;
  CString m_strNodeBefore;
  CString m_strNodeAfter;
  int m_bTrash = 0;
  CSpamMail* m_pEntry = nullptr;
  CSpamMail* m_pReplacement = nullptr;

  // The entry this record owns in the given state, or null.
  CSpamMail* OwnedEntry(bool applied) const;
};

class CMailAddressUndoArray {
 public:
  using ReleaseFn = std::function<void(CSpamMail*)>;

  explicit CMailAddressUndoArray(ReleaseFn release);
  CMailAddressUndoArray(const CMailAddressUndoArray&) = delete;
  CMailAddressUndoArray& operator=(const CMailAddressUndoArray&) = delete;
  // Discards every record by its state.
  ~CMailAddressUndoArray();

  int GetSize() const { return static_cast<int>(m_records.size()); }
  int GetPosition() const { return m_nPosition; }
  void SetPosition(int position) { m_nPosition = position; }
  CMailAddressUndoRecord& At(int i) { return *m_records[static_cast<size_t>(i)]; }

  // Discards the undone records (newest first) and appends a new one.
  CMailAddressUndoRecord& Record(int kind, CSpamMail* entry, CSpamMail* replacement);
  // Takes out the (undone) record at the position, releasing what it owns.
  bool DropAtPosition();
  // Discards every record.
  void Clear();

  // The open group's bookkeeping.
  CString m_strStartNode;
  bool m_bStartTrash = false;
  int m_nGroupFirst = 0;
  int m_nGroupLast = 0;

 private:
  void Discard(int index, bool applied);

  ReleaseFn m_release;
  std::vector<std::unique_ptr<CMailAddressUndoRecord>> m_records;
  int m_nPosition = 0;
};
