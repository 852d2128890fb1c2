/*
 * Keeps an ordered, owned list of spam entries and brings stored mail into line with edits to it.
 * Recorded edits queue an entry as added or removed and raise the pending flag; the incremental
 * update then unlinks stored mail from the removed entries, frees those marked for it, and matches
 * the mail against the added ones. The full re-judgement ignores both queues and matches mail
 * against an index of the whole list. Loading and copying fill the list without queueing anything.
 * The recursive lock lets locked methods call each other, and a queued removal has to stay alive
 * until the update has run.
 */
#include "mailmodel/spam_mail_array.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "core/app_services.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "core/safe_file.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_log.h"
#include "mailmodel/spam_entry_index.h"
#include "mailmodel/spam_judge.h"
#include "mailmodel/spam_source.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/spam_task_pool.h"
#include "platform/cold_store.h"
#include "platform/sync.h"

namespace {

const wchar_t* const kResLoadingList = L"迷惑メールリスト読込中\r\n%d件";          // 499
// Takes the number of list entries first and the percentage of mails judged second; the first
// figure is not a count of mails.
const wchar_t* const kResProcessingList = L"迷惑メールリスト処理中\r\n%d件(%d%%終了)";  // 500
const wchar_t* const kTipProcessing = L"迷惑メールリスト処理中...";
const wchar_t* const kTipCleanUp = L"古い迷惑メールのクリーンアップ\r\n%d件";

// Posted rather than sent, so a pool task or the thread holding the list's lock goes on without
// waiting for the window to handle the message.
void PostToMainWnd(UINT command, LPARAM lParam) { App().PostMainWndMessage(WM_COMMAND, command, lParam); }

void ReportFailure(const CStringA& text) {
  MailModelLog(text);
  App().PostErrorMessage(CString(text), FALSE, TRUE);
}

// The length of the body before the attachment section, -1 when unknown.
int BodyLengthBeforeAttachment(const CMailInfo& mail) {
  // A known character index is the answer as it stands; the line index below is the fallback and
  // has to be added up.
  if (mail.m_nAttachmentCharIdx >= 0) return mail.m_nAttachmentCharIdx;
  // An index equal to the line count is still valid, because the loop reads only the lines before
  // it.
  if (mail.m_nAttachmentLineIdx < 0 || mail.m_nAttachmentLineIdx > mail.m_strBodyLines.GetSize()) return -1;
  int length = 0;
  for (int i = 0; i < mail.m_nAttachmentLineIdx; ++i) length += mail.m_strBodyLines.GetLength(i) + 1;
  // Each line was counted with one separator, and the last one is taken off again: lines of 5 and
  // 3 characters before index 2 give 6 + 4 - 1 = 9. Index 0 gives 0, since -1 would read as
  // unknown.
  return length > 0 ? length - 1 : 0;
}

long long BodyLength(const CMailInfo& mail) {
  return mail.m_strBodyLines.GetTotalLength();
}

}  // namespace

CSpamMailArray::CSpamMailArray() = default;

// The pending removals go first, while the list is still filled: Contains has to tell an entry
// that was put back, which RemoveAll deletes, from one that only the removal queue still knows. In
// the other order an entry in both places would be read after it was freed.
CSpamMailArray::~CSpamMailArray() {
  for (CSpamMail* removed : m_arrRemoved) {
    if (removed->m_bDeleteOnUnlink && !Contains(removed)) delete removed;
  }
  RemoveAll(true);
}

// The counter is shared by all lists, which is what keeps their stamps distinct. The first stamp
// handed out is 1, so 0 marks a list that has not changed since it was built. Relaxed order is
// enough because only the uniqueness of the number comes from the atomic.
void CSpamMailArray::NoteChanged() {
  static std::atomic<unsigned long long> stamps{0};
  m_nChangeStamp = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CSpamMailArray::Count(const CSpamMail* entry, int delta) {
  int type = entry->GetType();
  // The type is used as an array index, so an entry of a type outside this range is left
  // uncounted.
  if (type >= kSpamTypeBlack && type <= kSpamTypeAction) m_nTypeCounts[type] += delta;
}

// Restores the rule that an entry's stored position equals its array index, from the given index
// to the end. Entries before it have not moved and are left alone.
void CSpamMailArray::RenumberFrom(INT_PTR index) {
  for (INT_PTR i = index; i < GetSize(); ++i) GetAt(i)->m_nListPosition = static_cast<int>(i);
}

bool CSpamMailArray::Contains(const CSpamMail* entry) const {
  if (!entry) return false;
  const int pos = entry->GetListPosition();
  // The stored position is only a hint: an entry held by another list carries that list's
  // position. Comparing the pointer at that place settles the usual case at once, and a mismatch
  // falls back to the full walk. The entry itself is read here, so it must still be alive.
  if (pos >= 0 && pos < GetSize() && GetAt(pos) == entry) return true;
  for (const CSpamMail* e : *this) {
    if (e == entry) return true;
  }
  return false;
}

// A plain walk: a key is resolved when a posted command or a window's
// call arrives, not per mail.
CSpamMail* CSpamMailArray::FindByEntryId(UINT_PTR entryId) const {
  if (entryId == 0) return nullptr;
  for (CSpamMail* e : *this) {
    if (e->GetEntryId() == entryId) return e;
  }
  return nullptr;
}

// Without record, neither the queue nor the flags are touched, so stored mail is not judged
// against the entry by the next incremental update. That suits entries that come from a file or
// from another list.
int CSpamMailArray::AddEntry(CSpamMail* entry, bool record) {
  CExLockGuard guard(m_lock);
  NoteChanged();
  Count(entry, +1);
  INT_PTR index = Add(entry);
  entry->m_nListPosition = static_cast<int>(index);
  if (record) {
    m_arrAdded.push_back(entry);
    m_bUpdatePending = TRUE;
    m_bChanged = TRUE;
  }
  return static_cast<int>(index);
}

CSpamMail* CSpamMailArray::RemoveEntry(CSpamMail* entry, bool record) {
  CExLockGuard guard(m_lock);
  INT_PTR index = -1;
  const int pos = entry ? entry->GetListPosition() : -1;
  // The same position hint as in Contains, checked against the pointer before it is trusted; the
  // walk below covers an entry whose position is out of date.
  if (pos >= 0 && pos < GetSize() && GetAt(pos) == entry) {
    index = pos;
  } else {
    for (INT_PTR i = 0; i < GetSize(); ++i) {
      if (GetAt(i) == entry) {
        index = i;
        break;
      }
    }
  }
  // Leaves before the stamp, counters and queues are touched, so asking for an entry that is not
  // here, or for null, changes nothing.
  if (index < 0) return nullptr;
  NoteChanged();
  Count(entry, -1);
  RemoveAt(index);
  // The entries behind the gap have moved down by one, so numbering starts at the freed index:
  // with 2 taken out of five entries, the former 3 and 4 become 2 and 3.
  RenumberFrom(index);
  entry->m_nListPosition = -1;
  // An entry taken out is no addition any more: matching mail against it
  // later would link the mail to an entry outside the list.
  m_arrAdded.erase(std::remove(m_arrAdded.begin(), m_arrAdded.end(), entry), m_arrAdded.end());
  if (record) {
    // Once: an entry taken out, put back and taken out again before the
    // update would otherwise be unlinked, and freed, twice.
    if (std::find(m_arrRemoved.begin(), m_arrRemoved.end(), entry) == m_arrRemoved.end()) {
      m_arrRemoved.push_back(entry);
    }
    m_bUpdatePending = TRUE;
    m_bChanged = TRUE;
  }
  return entry;
}

// Checks the record, builds the entry outside the lock, then searches for a duplicate and adds
// under one hold of the lock, so that no other thread can add the same address between the two
// steps.
CSpamMail* CSpamMailArray::AddNewEntry(const CSpamSourceInfo& source) {
  if (source.m_strAddress.IsEmpty()) return nullptr;
  const bool hasPatterns = source.HasData();
  if (IsCatchAllSource(source)) {
    // Spam removal would delete every mail that arrives.
    MailModelLog(CStringA("CSpamMailArray::AddNewEntry() - refused, an address that matches every mail without a pattern: ") +
                 ToUtf8(source.m_strAddress));
    return nullptr;
  }
  auto entry = std::make_unique<CSpamMail>();
  entry->InitFromEditEntry(source);
  CExLockGuard guard(m_lock);
  // With patterns this finds no duplicate, so several patterned entries may share an address. When
  // it does refuse, the unique_ptr frees the new entry.
  if (FindDuplicate(entry->GetAddress(), hasPatterns, nullptr)) return nullptr;
  CSpamMail* added = entry.release();
  AddEntry(added, true);
  return added;
}

// Deletes or merely forgets the entries. When they are only forgotten, the pending additions stay,
// since those pointers remain valid. The changed and update-pending flags are left as they are in
// both cases.
void CSpamMailArray::RemoveAll(bool deleteEntries) {
  CExLockGuard guard(m_lock);
  NoteChanged();
  if (deleteEntries) {
    for (CSpamMail* entry : *this) delete entry;
    // The additions were entries of this list; the removals are not ours.
    m_arrAdded.clear();
  }
  // The qualified name is needed: a plain RemoveAll() here would pick this method with its default
  // argument and recurse without end.
  CTypedPtrArray<CObArray, CSpamMail*>::RemoveAll();
  std::fill(std::begin(m_nTypeCounts), std::end(m_nTypeCounts), 0);
}

void CSpamMailArray::CopyFrom(const CSpamMailArray& other) {
  // Copying a list onto itself would delete the source entries before they were read.
  if (&other == this) return;
  // Only this list's lock is taken, so the caller has to keep the other list steady during the
  // copy.
  CExLockGuard guard(m_lock);
  RemoveAll(true);
  for (const CSpamMail* src : other) {
    auto copy = std::make_unique<CSpamMail>();
    copy->Copy(*src);
    AddEntry(copy.release(), false);
  }
}

// The address is compared exactly as given, without lower-casing, so the caller passes it in the
// form the entries store. The result is an index that holds only until the next edit of the list.
int CSpamMailArray::FindIndex(const CString& address, int type, bool skipPatterned, const CSpamMail* except) const {
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    const CSpamMail* e = GetAt(i);
    if (e == except) continue;
    if (type >= 0 && e->GetType() != type) continue;
    if (skipPatterned && (e->IsWildcard() || e->GetPatternCount() > 0)) continue;
    if (e->GetAddress() == address) return static_cast<int>(i);
  }
  return -1;
}

// Neither the type nor the patterns of the entries in the list are looked at: a plain record is a
// duplicate even when the entry with that address is of another type or has patterns.
CSpamMail* CSpamMailArray::FindDuplicate(const CString& address, bool hasPatterns, const CSpamMail* except) const {
  if (hasPatterns) return nullptr;
  CString lower = address;
  lower.MakeLower();
  for (CSpamMail* e : *this) {
    if (e != except && e->GetAddress() == lower) return e;
  }
  return nullptr;
}

// The text is not lower-cased here, unlike in FindDuplicate, and the first match in list order
// wins.
CSpamMail* CSpamMailArray::FindByAddress(const CString& text) const {
  for (CSpamMail* e : *this) {
    if (e->GetAddress() == text) return e;
  }
  return nullptr;
}

CSpamMail* CSpamMailArray::FindSameEntry(const CSpamMail& source) const {
  const bool sourcePatterns = source.GetPatternCount() > 0;
  // Patterns are compared as sorted copies, so that their order does not matter and neither entry
  // is reordered by the search. The source is sorted once; a list entry is copied and sorted only
  // after its type and address have matched.
  CSpamPatternArray sortedSource;
  if (sourcePatterns) {
    sortedSource.CopyFrom(*source.GetPatterns());
    sortedSource.Sort();
  }
  for (CSpamMail* e : *this) {
    if (e->GetType() != source.GetType() || e->GetAddress() != source.GetAddress()) continue;
    const bool entryPatterns = e->GetPatternCount() > 0;
    if (!entryPatterns && !sourcePatterns) return e;
    // When only one side has patterns, neither test applies and the search goes on to the next
    // entry.
    if (entryPatterns && sourcePatterns) {
      CSpamPatternArray sortedEntry;
      sortedEntry.CopyFrom(*e->GetPatterns());
      sortedEntry.Sort();
      if (sortedEntry.IsSame(sortedSource)) return e;
    }
  }
  return nullptr;
}

void CSpamMailArray::ResetPatternStates() {
  for (CSpamMail* entry : *this) {
    if (CSpamPatternArray* patterns = entry->GetPatterns()) patterns->ClearPending(nullptr);
    entry->SetOnHold(false);
  }
}

int CSpamMailArray::CountPendingPatternEntries() const {
  int n = 0;
  for (const CSpamMail* e : *this) n += e->IsPatternPending() ? 1 : 0;
  return n;
}

void CSpamMailArray::ReleasePendingPatterns() {
  bool released = false;
  {
    CExLockGuard guard(m_lock);
    for (CSpamMail* e : *this) {
      if (!e->IsPatternPending()) continue;
      NoteChanged();
      e->ReleaseHeldPatterns();
      // An entry still waiting as an addition is not queued a second time; its one place in the
      // queue already covers the released patterns.
      if (std::find(m_arrAdded.begin(), m_arrAdded.end(), e) == m_arrAdded.end()) m_arrAdded.push_back(e);
      m_bUpdatePending = TRUE;
      m_bChanged = TRUE;
      released = true;
    }
  }
  // Asked for after the lock is given back, so that the update thread does not wake up only to
  // wait for this method.
  if (released) MailModelHost().RequestSpamUpdate();
}

// Puts entries that stay in the list into both queues, relying on the update to work through the
// removals before the additions: the mail is first unlinked, then judged again. The changed flag
// is not set, as the list itself stays the same, and starting the update is left to the caller.
int CSpamMailArray::NoteBodyPatternEntriesForRejudge() {
  CExLockGuard guard(m_lock);
  int noted = 0;
  for (CSpamMail* e : *this) {
    const CSpamPatternArray* patterns = e->GetPatterns();
    if (!e->UsesPatterns() || !patterns || patterns->GetTargetCount(kSpamTargetBody) == 0) continue;
    if (std::find(m_arrRemoved.begin(), m_arrRemoved.end(), e) == m_arrRemoved.end()) m_arrRemoved.push_back(e);
    if (std::find(m_arrAdded.begin(), m_arrAdded.end(), e) == m_arrAdded.end()) m_arrAdded.push_back(e);
    ++noted;
  }
  if (noted > 0) {
    NoteChanged();
    m_bUpdatePending = TRUE;
  }
  return noted;
}

// Rewrites every stored position from the array order. The new stamp makes any index built before
// count as outdated.
void CSpamMailArray::Renumber() {
  CExLockGuard guard(m_lock);
  NoteChanged();
  RenumberFrom(0);
}

void CSpamMailArray::SortPatterns() {
  CExLockGuard guard(m_lock);
  NoteChanged();
  for (CSpamMail* e : *this) {
    if (e->GetPatterns()) e->GetPatterns()->Sort();
  }
}

CTime CSpamMailArray::GetSpamCleanUpLimitTime() {
  // A negative period counts as 0, which makes the limit the present moment. The long long keeps
  // the seconds from overflowing an int: 30 days are 2,592,000 seconds, but from 24,856 days on
  // the product no longer fits 32 bits.
  const long long days = std::max(0, MailModelHost().GetSettings().nSpamCleanPeriod);
  return MailModelNow() - CTimeSpan(days * 86400);
}

// Sets the changed flag so that the hit reaches the file with the next save, but takes no new
// stamp, so an index built from the list is not made outdated by a hit.
void CSpamMailArray::RecordHitLocked(CSpamMail* entry, CTime time, CMailInfo* mail) {
  if (!entry) return;
  CExLockGuard guard(m_lock);
  entry->RecordHit(time, mail);
  m_bChanged = TRUE;
}

// --- loading and saving ------------------------------------------------------------

BOOL CSpamMailArray::LoadFile(bool removed, bool showProgress) {
  // LoadFile1 deals with file and archive exceptions itself; whatever else escapes it is reported
  // here and becomes FALSE, so the caller has only the return value to check.
  try {
    return LoadFile1(removed, showProgress);
  } catch (std::exception& e) {
    App().ReportSehException(CStringA(CString(L"◆◆◆ CSpamMailArray::LoadFile()")) + " " + e.what(), 0, TRUE);
  } catch (...) {
    App().ReportSehException(CStringA(CString(L"◆◆◆ CSpamMailArray::LoadFile()")), 0, TRUE);
  }
  return FALSE;
}

BOOL CSpamMailArray::LoadFile1(bool removed, bool showProgress) {
  const char* which = removed ? "garb" : "list";
  const CString path = MailModelHost().GetSpamListPath(removed);
  MailModelLogF("> CSpamMailArray::LoadFile1(%s)... - Loading %s", which, CStringA(path));
  // The list is emptied before the file is opened, so a missing or unreadable file leaves it empty
  // rather than with its former entries.
  RemoveAll(true);

  CSafeFile file(path);
  CFileException fe;
  if (!file.Open(CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    if (fe.m_cause == CFileException::fileNotFound) {
      MailModelLogF("< CSpamMailArray::LoadFile1(%s)...return - Loaded %d entries", which, 0);
      return TRUE;
    }
    ReportFailure("! CSpamMailArray::LoadFile1() - CFileException: " + GetExceptionMessage(fe, path));
    return FALSE;
  }

  BOOL result = TRUE;
  int loaded = 0;
  try {
    BYTE bom[2] = {0, 0};
    UINT got = file.Read(bom, 2);
    // FF FE is the UTF-16 little-endian byte order mark. Without it, or in a file shorter than two
    // bytes, reading starts again at the beginning so that no data is lost.
    if (!(got == 2 && bom[0] == 0xFF && bom[1] == 0xFE)) file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 4096);
    ar.m_strFileName = path;
    CSpamListReader reader(ar);
    int reading = 1;
    for (;;) {
      // The counter starts at 1 and includes entries that are read but then skipped, so it can run
      // ahead of the number loaded. Progress is shown at every tenth entry, and not for the
      // removed-entries list.
      if (!removed && showProgress && reading % 10 == 0) {
        CString tip;
        tip.Format(kResLoadingList, reading);
        App().ReportProgress(tip);
      }
      auto entry = std::make_unique<CSpamMail>();
      if (!entry->ReadSpamMail(reader)) break;
      ++reading;
      // "%" without patterns would take every mail.
      if (entry->GetAddress() == L"%" && !entry->UsesPatterns()) continue;
      if (removed) entry->m_bRemovedEntry = TRUE;
      AddEntry(entry.release(), false);
      ++loaded;
    }
    ar.Close();
  } catch (CArchiveException& e) {
    // Running into the end of the file counts as a normal finish: the entries read so far stay and
    // the result remains TRUE.
    if (e.m_cause != CArchiveException::endOfFile) {
      ReportFailure("! CSpamMailArray::LoadFile1() - CArchiveException: " + GetExceptionMessage(e, path));
      result = FALSE;
    }
  } catch (CFileException& e) {
    ReportFailure("! CSpamMailArray::LoadFile1() - CFileException: " + GetExceptionMessage(e, path));
    result = FALSE;
  } catch (CException& e) {
    ReportFailure("! CSpamMailArray::LoadFile1() - CException: " + GetExceptionMessage(e, path));
    result = FALSE;
  }
  file.Close(result);
  MailModelLogF("< CSpamMailArray::LoadFile1(%s)...return - Loaded %d entries", which, loaded);
  return result;
}

BOOL CSpamMailArray::SaveFile(bool removed) {
  try {
    return SaveFile1(removed);
  } catch (std::exception& e) {
    App().ReportSehException(CStringA(CString(L"◆◆◆ CSpamMailArray::SaveFile()")) + " " + e.what(), 0, TRUE);
  } catch (...) {
    App().ReportSehException(CStringA(CString(L"◆◆◆ CSpamMailArray::SaveFile()")), 0, TRUE);
  }
  return FALSE;
}

BOOL CSpamMailArray::SaveFile1(bool removed) {
  const char* which = removed ? "garb" : "list";
  const CString path = MailModelHost().GetSpamListPath(removed);
  MailModelLogF("> CSpamMailArray::SaveFile1(%s)... - Saving %s", which, CStringA(path));

  // Held to the end of the method, so that clearing the changed flag cannot wipe out an edit made
  // after the entries were written.
  CExLockGuard guard(m_lock);
  CSafeFile file(path);
  CFileException fe;
  if (!file.Open(CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &fe)) {
    ReportFailure("! CSpamMailArray::SaveFile1() - CFileException: " + GetExceptionMessage(fe, path));
    return FALSE;
  }
  BOOL written = FALSE;
  try {
    CArchive ar(&file, CArchive::store, 4096);
    ar.m_strFileName = path;
    ar.WriteString(L"\xFEFF");
    CString version = FormatSpamListVersionLine(App().GetProgramDataVersion()) + L"\r\n";
    ar.WriteString(version);
    for (const CSpamMail* entry : *this) entry->WriteSpamMail(ar);
    ar.Close();
    // Set only after the archive has closed, because closing writes out what is still buffered and
    // can fail like any other write.
    written = TRUE;
  } catch (CFileException& e) {
    ReportFailure("! CSpamMailArray::SaveFile1() - CFileException: " + GetExceptionMessage(e, path));
  } catch (CException& e) {
    ReportFailure("! CSpamMailArray::SaveFile1() - CException: " + GetExceptionMessage(e, path));
  }
  BOOL saved = FALSE;
  try {
    // The file is told whether the content is complete, and its own answer counts as well: the
    // changed flag is cleared only when both the writing and the closing succeeded.
    saved = file.Close(written);
  } catch (CException& e) {
    ReportFailure("! CSpamMailArray::SaveFile1() - CFileException: " + GetExceptionMessage(e, path));
    saved = FALSE;
  }
  if (saved && written) {
    m_bChanged = FALSE;
    // The host is given a save time for the main list only; saving the removed-entries list leaves
    // that time alone.
    if (!removed) {
      CFileStatus status;
      if (CFile::GetStatus(path, status)) MailModelHost().SetSaveTimeSpam(status.m_mtime);
    }
  }
  MailModelLogF("< CSpamMailArray::SaveFile1(%s) - Saved %d entries", which, static_cast<int>(GetSize()));
  return (saved && written) ? TRUE : FALSE;
}

// --- clean-up ------------------------------------------------------------------------

DWORD CSpamMailArray::CleanUpByTimeOver() {
  MailModelLog("> CSpamMailArray::CleanUpByTimeOver()...");
  if (!MailModelHost().GetSettings().bSpamClean) return 0;
  const CTime limit = GetSpamCleanUpLimitTime();
  DWORD result = 0;
  {
    // The clean-up changes the list and its pending removals: it takes the
    // list's lock so that a running spam update never sees it half done.
    CExLockGuard guard(m_lock);
    // White and action entries do not age. The comparison is strict, so a black entry updated
    // exactly at the limit stays.
    auto isOld = [&limit](const CSpamMail* e) { return e->GetType() == kSpamTypeBlack && e->m_tUpdate < limit; };
    int count = 0;
    for (const CSpamMail* e : *this) count += isOld(e) ? 1 : 0;
    CString tip;
    tip.Format(kTipCleanUp, count);
    App().ReportProgress(tip);
    if (count > 0) {
      CSpamMailArray& removedList = MailModelHost().GetRemovedSpamList();
      std::vector<CSpamMail*> kept;
      kept.reserve(static_cast<size_t>(GetSize()));
      std::vector<CSpamMail*> moved;
      // Collected from the end, so the newest positions are moved first: old entries at 1, 4 and 7
      // reach the removed-entries list in the order 7, 4, 1.
      for (INT_PTR i = GetSize() - 1; i >= 0; --i) {
        CSpamMail* e = GetAt(i);
        if (isOld(e)) moved.push_back(e);
      }
      for (CSpamMail* e : *this) {
        if (!isOld(e)) kept.push_back(e);
      }
      // The base class version drops the pointers without deleting the entries or resetting the
      // counters. The kept entries are put back without being counted again, and the loop below
      // takes off one for each entry moved.
      CTypedPtrArray<CObArray, CSpamMail*>::RemoveAll();
      for (CSpamMail* e : kept) Add(e);
      RenumberFrom(0);
      for (CSpamMail* e : moved) {
        Count(e, -1);
        // Has to come before the entry joins the removed-entries list, where AddEntry gives it its
        // new position.
        e->m_nListPosition = -1;
        m_arrAdded.erase(std::remove(m_arrAdded.begin(), m_arrAdded.end(), e), m_arrAdded.end());
        m_arrRemoved.push_back(e);
        e->m_bRemovedEntry = TRUE;
        if (&removedList != this) {
          // This takes the other list's lock while this list's is held. Code that needs both has
          // to take them in the same order, or two threads could block each other.
          removedList.AddEntry(e, false);
        } else {
          e->m_bDeleteOnUnlink = TRUE;  // nobody else would own it
        }
      }
      m_bUpdatePending = TRUE;
      m_bChanged = TRUE;
      // Called directly under the lock already held, once all moved entries are queued, so the
      // stored mail is unlinked from them before anyone else can use the list.
      UpdateMailInfoListAboutSpamByUpdateList();
      MailModelLogF("CSpamMailArray::CleanUpByTimeOver() - %d Cleaned", static_cast<int>(moved.size()));
      result = kSpamCleanUpSaveFlags;
    }
  }
  MailModelLog("< CSpamMailArray::CleanUpByTimeOver()...return");
  return result;
}

// --- re-judgement -----------------------------------------------------------------------

template <typename Pool>
bool CSpamMailArray::WaitForPool(Pool& pool, bool cancelOnRequest) {
  // After cancelling, the loop still waits until nothing is pending: the tasks refer to locals of
  // the caller, which must not go away while one is running. The cancel is sent once, however
  // often the request is seen again.
  bool cancelled = false;
  while (!pool.WaitForPending(10)) {
    if (cancelOnRequest && !cancelled && MailModelHost().IsSpamUpdateRequested()) {
      pool.Cancel();
      cancelled = true;
    }
  }
  return cancelled;
}

void CSpamMailArray::UpdateMailInfoListAboutSpam(bool received, bool deleted, bool showProgress,
                                                 bool attachmentLimitedOnly) {
  MailModelLogF("> CSpamMailArray::UpdateMailInfoListAboutSpam(%s, %s)...", received ? "TRUE" : "FALSE",
                deleted ? "TRUE" : "FALSE");
  const auto start = std::chrono::steady_clock::now();
  IMailModelHost& services = MailModelHost();
  if (showProgress) App().ReportProgress(kTipProcessing);

  struct Item {
    CMailInfo* mail;
    long long weight;
  };
  std::vector<Item> items;
  const bool stopInAttach = services.GetSettings().bMatchStopInAttach != FALSE;
  for (int kind : {kMailListReceived, kMailListDeleted}) {
    if ((kind == kMailListReceived && !received) || (kind == kMailListDeleted && !deleted)) continue;
    std::vector<CMailInfo*> mails;
    services.GetStoredMail(kind, mails);
    for (CMailInfo* mail : mails) {
      long long weight = BodyLength(*mail);
      if (attachmentLimitedOnly) {
        int before = BodyLengthBeforeAttachment(*mail);
        // In this mode only multipart mails whose attachment position is known are judged; for the
        // others the body length before the attachment cannot be told.
        if (mail->m_MultiPartInfoArray.GetSize() == 0 || before < 0) continue;
        // When matching stops at the attachment, the text after it costs no time, so the shorter
        // length is the better measure for the sorting.
        if (stopInAttach) weight = before;
      }
      items.push_back({mail, weight});
    }
  }
  // The longest mails first, so that no long one is left to run alone at
  // the end.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.weight > b.weight; });

  const int total = static_cast<int>(items.size());
  {
    // Declared before the pool so that it is destroyed after it; the tasks all read this one index
    // by reference.
    const CSpamEntryIndex index(*this);
    CSpamTaskPool pool;
    pool.Init(total);
    for (const Item& item : items) {
      CMailInfo* mail = item.mail;
      pool.AddTask([mail, &index] { CSpamJudge::MatchSpamList(*mail, index); });
    }
    int lastFinished = -1;
    while (!pool.WaitForPending(10)) {
      if (!showProgress) continue;
      int finished = total - pool.GetPending();
      // The count is sampled at each wait, so a multiple of 5 can be passed unseen: going from 3
      // to 7 reports nothing. With 50 of 200 mails finished the text shows 25 percent. The test of
      // total guards the division.
      if (finished != lastFinished && finished % 5 == 0 && total > 0) {
        lastFinished = finished;
        CString tip;
        tip.Format(kResProcessingList, static_cast<int>(GetSize()), finished * 100 / total);
        App().ReportProgress(tip);
      }
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  MailModelLogF("CSpamMailArray:UpdateMailInfoListAboutSpam() : nMailInfoTotal = %d, SpamEntry = %d, %s[msec]", total,
                static_cast<int>(GetSize()), FormatA("%.3lf", ms));
  // Judging again read every stored mail's lines.
  ReleaseColdStore();
  MailModelLog("< CSpamMailArray::UpdateMailInfoListAboutSpam()...return");
}

void CSpamMailArray::UpdateMailInfoListAboutSpamByUpdateList() {
  CExLockGuard guard(m_lock);  // recursive: the spam-update thread holds it already
  MailModelLog("> CSpamMailArray::UpdateMailInfoListAboutSpamByUpdateList()...");
  IMailModelHost& services = MailModelHost();
  PostToMainWnd(kCmdSpamUpdateStage, 1);

  // What the user sees first: the current item's mail, then the mail of
  // the kind shown whose rows are shown, ...
  CShownMail arrival;
  services.GetShownMail(arrival);
  // With no window open, received mail is taken as the kind shown, so it is the first to be
  // handled.
  const int shownKind = arrival.open ? arrival.shownKind : kMailListReceived;
  const int otherKind = shownKind == kMailListReceived ? kMailListDeleted : kMailListReceived;
  std::vector<CMailInfo*> groups[4];
  int total = 0;
  CMailInfo* current = nullptr;
  for (int kind : {shownKind, otherKind}) {
    std::vector<CMailInfo*> mails;
    services.GetStoredMail(kind, mails);
    total += static_cast<int>(mails.size());
    for (CMailInfo* mail : mails) {
      if (arrival.open && mail == arrival.currentMail) {
        current = mail;
        continue;
      }
      int group;
      // Group 0 holds the shown rows of the kind shown, 1 those of the other kind, 2 the remaining
      // received mail and 3 the remaining deleted mail. With the window closed everything falls
      // into groups 0 and 1.
      if (!arrival.open || arrival.shown.count(mail)) {
        group = kind == shownKind ? 0 : 1;
      } else {
        group = kind == kMailListReceived ? 2 : 3;
      }
      groups[group].push_back(mail);
    }
  }
  // The current mail was held back above so that it can lead the first group; it is already part
  // of the total.
  if (current) groups[0].insert(groups[0].begin(), current);
  MailModelLogF("CSpamMailArray::UpdateMailInfoListAboutSpamByUpdateList() - nMailInfoTotal = %d", total);
  MailModelLogF("CSpamMailArray::UpdateMailInfoListAboutSpamByUpdateList() - nUpdateListDeleted = %d",
                static_cast<int>(m_arrRemoved.size()));
  const bool windowOpen = arrival.open;

  if (!m_arrRemoved.empty()) {
    // A set, because each mail's links are tested against the removals. The tasks share it
    // read-only.
    const std::unordered_set<const CSpamMail*> removed(m_arrRemoved.begin(), m_arrRemoved.end());
    for (int g = 0; g < 4; ++g) {
      CSpamTaskPool pool;
      pool.Init(static_cast<int>(groups[g].size()));
      for (CMailInfo* mail : groups[g]) {
        const bool notify = g == 0 && windowOpen;
        pool.AddTask([mail, &removed, notify] {
          CSpamJudge::UnmatchEntries(*mail, removed);
          // Carries the mail's entry id rather than its pointer, as the message is handled some
          // time after it is posted.
          if (notify) PostToMainWnd(kCmdRefreshArrivalMail, static_cast<LPARAM>(mail->GetEntryId()));
        });
      }
      // This wait cannot be cancelled: the entries are freed right after the loop, so every mail
      // has to be unlinked from them first.
      WaitForPool(pool, false);
    }
    for (CSpamMail* entry : m_arrRemoved) {
      // An entry put back into the list meanwhile is the list's again.
      if (entry->m_bDeleteOnUnlink && !Contains(entry)) delete entry;
    }
    m_arrRemoved.clear();
  }

  MailModelLogF("CSpamMailArray::UpdateMailInfoListAboutSpamByUpdateList() - nUpdateListAdded = %d",
                static_cast<int>(m_arrAdded.size()));
  bool interrupted = false;
  if (!m_arrAdded.empty()) {
    if (services.IsSpamUpdateRequested()) {
      // The next run takes every addition again; dropping them here would
      // leave the stored mail unjudged against them.
      interrupted = true;
    } else {
      // Indexes only the pending additions, so the cost of an update depends on what was added and
      // not on the length of the whole list.
      const CSpamEntryIndex added(m_arrAdded);
      for (int g = 0; g < 4 && !interrupted; ++g) {
        // A request that came while the last group ran stops the run here.
        if (g > 0 && services.IsSpamUpdateRequested()) {
          interrupted = true;
          break;
        }
        // Groups 0 to 3 are announced as stages 2 to 5; stage 1 was posted at the start and 0
        // marks the end.
        PostToMainWnd(kCmdSpamUpdateStage, static_cast<LPARAM>(g + 2));
        if (g == 3) {
          PostToMainWnd(kCmdRefreshArrivalMail, 0);
          PostToMainWnd(kCmdArrivalMailNotify, 0);
        }
        CSpamTaskPool pool;
        pool.Init(static_cast<int>(groups[g].size()));
        for (CMailInfo* mail : groups[g]) {
          const bool notify = g == 0 && windowOpen;
          pool.AddTask([mail, &added, notify] {
            CSpamJudge::MatchEntries(*mail, added);
            if (notify) PostToMainWnd(kCmdRefreshArrivalMail, static_cast<LPARAM>(mail->GetEntryId()));
          });
        }
        // A cancelled group ends the loop. Since the additions are kept as a whole, the next run
        // matches them against the mail already done here as well.
        interrupted = WaitForPool(pool, true);
      }
    }
  }
  for (auto& group : groups) group.clear();
  // After an interruption the additions and the pending flag stay, and with the flag set the next
  // RunSpamUpdate does the work instead of returning early. The removals are finished by then in
  // either case.
  if (!interrupted) {
    m_arrAdded.clear();
    m_bUpdatePending = FALSE;
  }
  PostToMainWnd(kCmdSpamUpdateStage, 0);
  PostToMainWnd(kCmdRefreshArrivalMail, 0);
  PostToMainWnd(kCmdArrivalMailNotify, 0);
  MailModelLog("< CSpamMailArray::UpdateMailInfoListAboutSpamByUpdateList()...return");
}

bool CSpamMailArray::RunSpamUpdate() {
  CExLockGuard guard(m_lock);
  // Read under the lock that recorded edits hold while they set it, so an edit is seen either
  // complete with its queue entry or not at all.
  if (!m_bUpdatePending) return false;
  UpdateMailInfoListAboutSpamByUpdateList();
  return true;
}
