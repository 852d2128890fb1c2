// CSpamMailArray: the whole spam list (black, white and action entries in
// one ordered array, owned), with its lock, its changed and update-pending
// flags, per-type counters, and the entries added and removed since the
// stored mail was last brought up to date. The main window owns two: the
// list ("SpmList.txt") and the removed-entries list ("SpmGarb.txt", the
// editor's trash), reached through MailModelHost().
//
// Locking (GetLock, a recursive lock):
// - every addition and removal takes it (AddEntry, RemoveEntry and what is
//   built on them, loading, the clean-up);
// - the spam-update thread holds it for the whole incremental re-judgement
//   (RunSpamUpdate); the pool tasks run inside that hold and only read;
// - the judgement of a new mail on an access thread holds it while it reads
//   the list (CSpamJudge::JudgeSpam), so it never sees a list being changed;
// - the full re-judgement runs on the GUI thread, which makes no edits
//   while it waits for the pool, without the lock;
// - saving holds it, so the entries written are the entries of one moment.
// A black entry's hit is recorded with RecordHitLocked from an access
// thread, so that no save or edit reads the entry while it changes.
#pragma once

#include <unordered_set>
#include <vector>

#include "core/ex_critical_section.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/spam_mail.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailInfo;

// Save requests (IAppServices::ReserveNeedSave) of the clean-up: both data
// files and both list files.
constexpr DWORD kSpamCleanUpSaveFlags = 60;

class CSpamMailArray : public CTypedPtrArray<CObArray, CSpamMail*> {
 public:
  CSpamMailArray();
  CSpamMailArray(const CSpamMailArray&) = delete;
  CSpamMailArray& operator=(const CSpamMailArray&) = delete;
  // Deletes the entries, and the pending removals marked delete-on-unlink.
  ~CSpamMailArray() override;

  CExCriticalSection& GetLock() { return m_lock; }

  // A stamp that every change of the list takes anew (entries added,
  // removed, renumbered, reloaded, their patterns sorted or released): an
  // index built from the list holds while the stamp is the one it was
  // built at. No two changes of any two lists share a stamp. Code that
  // changes an entry of the list in place (address, type, patterns) calls
  // NoteChanged. Both under the lock.
  unsigned long long GetChangeStamp() const { return m_nChangeStamp; }
  void NoteChanged();

  // Under the lock: counts the entry by type, appends it and sets its list
  // position; with record, also notes it among the pending additions and
  // sets the update-pending and changed flags. Returns its index. The list
  // owns the entry from now on.
  int AddEntry(CSpamMail* entry, bool record);
  // Under the lock: takes the entry out (uncounted, the entries behind it
  // renumbered, its own position -1); with record, notes it among the
  // pending removals. Null when the entry is not in the list. The caller
  // owns the entry again, or marks it delete-on-unlink; a recorded removal
  // must stay alive until the next update (mail may still point to it).
  CSpamMail* RemoveEntry(CSpamMail* entry, bool record);
  // Builds an entry from an add-to-spam record and adds it recorded; null
  // for an empty address, for a record without pattern texts whose
  // address is in the list already, and (with a log line) for one whose
  // address would catch every mail (IsCatchAllSource).
  CSpamMail* AddNewEntry(const CSpamSourceInfo& source);
  // Empties the list (deleting the entries when asked) and the counters.
  void RemoveAll(bool deleteEntries = false);
  // Empties the list with deletion and adds a copy of each of other's
  // entries (not recorded).
  void CopyFrom(const CSpamMailArray& other);

  // The first entry other than except of that type (-1: any) whose address
  // equals the text; with skipPatterned, entries with a wildcard address or
  // patterns are passed over. -1 when none.
  int FindIndex(const CString& address, int type, bool skipPatterned, const CSpamMail* except) const;
  // Null at once when hasPatterns; else the first entry other than except
  // whose address equals the lower-cased text.
  CSpamMail* FindDuplicate(const CString& address, bool hasPatterns, const CSpamMail* except) const;
  CSpamMail* FindByAddress(const CString& text) const;
  // Same type, same address, and the same patterns (none on both sides, or
  // the same sets once sorted).
  CSpamMail* FindSameEntry(const CSpamMail& source) const;
  // Whether the entry is in this list now.
  bool Contains(const CSpamMail* entry) const;
  // The entry of this list with that key (CSpamMail::GetEntryId), null when
  // none is (0, an entry removed or of another list). Under the lock, or on
  // the GUI thread, which makes the edits.
  CSpamMail* FindByEntryId(UINT_PTR entryId) const;

  int CountPendingPatternEntries() const;
  // Clears the hold of every entry and of each of its patterns, and
  // nothing else: a copy of the list compared against (the editor's
  // import) carries no state of the matching.
  void ResetPatternStates();
  // Releases every held pattern and notes those entries as added, so that
  // the stored mail is judged against them again (the spam-update thread
  // is asked for when any was released).
  void ReleasePendingPatterns();
  // Notes every entry with a body pattern as removed and added again, so
  // that the next re-match (the spam-update thread) unlinks the stored
  // mail from it and judges it anew: after a change of how the body is
  // read ("MatchStopInAttach"). Returns how many were noted.
  int NoteBodyPatternEntriesForRejudge();
  void Renumber();
  void SortPatterns();

  // "SpmList.txt" (removed false) or "SpmGarb.txt" (true) at the path
  // MailModelHost() gives. A missing file loads as an empty list. A damaged
  // line is reported and skipped; failure is reported and returned, with
  // the entries read so far kept. Loading does not set the changed flag.
  BOOL LoadFile(bool removed, bool showProgress);
  // Writes the file through the safe file; the old file stays when it
  // fails (and the changed flag stays set).
  BOOL SaveFile(bool removed);

  // Moves the black entries older than "CleanPeriod" days into the
  // removed-entries list and brings the stored mail up to date; the save
  // request (kSpamCleanUpSaveFlags) when any moved, else 0.
  DWORD CleanUpByTimeOver();
  // Re-judges all stored mail of the chosen kinds against the whole list
  // on the task pool, longest mails first; waits for it. GUI thread.
  void UpdateMailInfoListAboutSpam(bool received, bool deleted, bool showProgress, bool attachmentLimitedOnly);
  // Brings all stored mail up to date with the pending removals and
  // additions, the mail the user sees first. Call with the lock held (see
  // RunSpamUpdate).
  void UpdateMailInfoListAboutSpamByUpdateList();
  // One turn of the spam-update thread: takes the lock and runs the
  // incremental re-judgement when an update is pending; true when it ran.
  bool RunSpamUpdate();
  // Records a hit on an entry of this list under its lock (access threads).
  void RecordHitLocked(CSpamMail* entry, CTime time, CMailInfo* mail);

  int GetBlackCount() const { return m_nTypeCounts[kSpamTypeBlack]; }
  int GetWhiteCount() const { return m_nTypeCounts[kSpamTypeWhite]; }
  int GetActionCount() const { return m_nTypeCounts[kSpamTypeAction]; }
  BOOL IsChanged() const { return m_bChanged; }
  void SetChanged(BOOL changed) { m_bChanged = changed; }
  BOOL IsUpdatePending() const { return m_bUpdatePending; }
  const std::vector<CSpamMail*>& GetPendingAdditions() const { return m_arrAdded; }
  const std::vector<CSpamMail*>& GetPendingRemovals() const { return m_arrRemoved; }

  // Now minus "CleanPeriod" days.
  static CTime GetSpamCleanUpLimitTime();

 private:
  BOOL LoadFile1(bool removed, bool showProgress);
  BOOL SaveFile1(bool removed);
  void Count(const CSpamMail* entry, int delta);
  void RenumberFrom(INT_PTR index);
  // Waits for a pool batch; with cancelOnRequest, a new update request
  // cancels what is left and true is returned.
  template <typename Pool>
  static bool WaitForPool(Pool& pool, bool cancelOnRequest);

  mutable CExCriticalSection m_lock;
  unsigned long long m_nChangeStamp = 0;
  BOOL m_bChanged = FALSE;
  BOOL m_bUpdatePending = FALSE;
  int m_nTypeCounts[3] = {0, 0, 0};
  std::vector<CSpamMail*> m_arrAdded;    // not owned
  // Not owned (delete-on-unlink ones are deleted after the update, or as
  // this list goes); an entry moved to the removed-entries list is that
  // list's, so the removed-entries list must outlive this one.
  std::vector<CSpamMail*> m_arrRemoved;
};
