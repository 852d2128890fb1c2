/*
 * Reads and writes the arrived and deleted mail files of one account array, and keeps saves,
 * access cycles and exit in order. A load reads into a temporary account array and then moves the
 * records to the configured accounts by key, by position or by taking whole accounts over; a
 * damaged file is set aside before that. A save goes file by file through CSafeFile. Loads come
 * before saves, since a damaged file that could not be copied blocks the save of its kind. The
 * gate and the thread set at the end hold only their own locked state, and CDataFiles does not use
 * them.
 */
#include "app/data_files.h"

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "access/mail_account_array.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "core/app_services.h"
#include "core/bad_file.h"
#include "core/exception_message.h"
#include "core/log_file.h"
#include "core/safe_file.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "platform/archive.h"
#include "platform/cold_store.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "platform/sync.h"

const wchar_t* const kBadDataFileMessage = kBadFileMessage;

namespace {

const char* KindLabel(int kind) {
  switch (kind) {
    case kDataFileArrival:
      return "ifo";
    case kDataFileDeleted:
      return "del";
    default:
      return "del.add";
  }
}

template <typename... A>
void TraceLog(const char* fmt, const A&... args) {
  if (App().IsSysLogOn()) LogPrintf(SysLog(), fmt, args...);
}

// A failure line: to the system log, and shown (the display logs it too).
void ReportFailure(const CStringA& text) {
  // The text is passed as an argument of "%s", so a percent sign in a path is not taken as a
  // format.
  if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
  PostErrorMessageFA(TRUE, "%s", text);
}

// An archive exception that names its own text (a layout of a newer
// version) says more than the path.
CStringA ExceptionText(const CException& e, const CString& path) {
  if (auto* ae = dynamic_cast<const CArchiveException*>(&e)) {
    if (!ae->m_strFileName.IsEmpty()) return GetExceptionMessage(e, ae->m_strFileName);
  }
  return GetExceptionMessage(e, path);
}

int ListCount(const CMailAccount& account, int kind) {
  const CMailInfoList* list = account.GetMailInfoList(kind);
  return list ? static_cast<int>(list->GetCount()) : 0;
}

}  // namespace

// The settings objects of an old-body file, read into their own arrays so
// that a damaged file changes none of the configured ones.
struct CDataFiles::OldSettings {
  CNetworkAddressArray networkFilters;
  CRasEntryArray rasEntries;
  CScheduleArray autoSchedules;
  CScheduleArray schedules;
  // How many of the four were read whole (the accounts count as the third).
  int stage = 0;
};

CDataFiles::CDataFiles(CMailAccountArray& accounts, const CString& arrivalPath, const CString& deletedPath,
                       const IClock* clock)
    : m_accounts(accounts), m_strArrivalPath(arrivalPath), m_strDeletedPath(deletedPath), m_pClock(clock) {}

CTime CDataFiles::Now() const {
  const IClock& clock = m_pClock ? *m_pClock : GetSystemClock();
  return CTime(clock.NowSeconds());
}

// --- loading ----------------------------------------------------------------------

BOOL CDataFiles::LoadDataFile(int kind, const CString& path) {
  if (!BeginLoad(kind, path)) return FALSE;
  BOOL result = TRUE;
  CSafeFile file(path);
  CFileException openError;
  // A missing file leaves the result TRUE and the accounts' lists as they are.
  if (!file.Open(kDataFileOpenRead, &openError)) {
    if (openError.m_cause != CFileException::fileNotFound) {
      ReportFailure("! CQuillonApp::LoadDataFile() - CFileException: " + GetExceptionMessage(openError, path));
      result = FALSE;
    }
  } else {
    // The lines and texts of the records read settle in the process's cold
    // store (or in the store of a scope the caller stands in).
    CColdStore* const store = CColdStoreScope::Current();
    CColdStoreScope cold(store ? store : CColdStore::Process());
    result = ReadDataFile(kind, file, path, &file);
    // A damaged file has already been closed by HandleBadDataFile, so it is closed here only when
    // it is still open.
    if (file.IsOpen()) file.Close(TRUE);
  }
  EndLoad(kind);
  return result;
}

BOOL CDataFiles::LoadDataFileFromMemory(int kind, const BYTE* data, size_t size, const CString& name) {
  // The size must fit the UINT that CMemFile takes; a buffer of 2 GB or more is refused before any
  // state changes.
  if (size > 0x7FFFFFFFu) return FALSE;
  if (!BeginLoad(kind, name)) return FALSE;
  CMemFile file(data, static_cast<UINT>(size));
  const BOOL result = ReadDataFile(kind, file, name, nullptr);
  EndLoad(kind);
  return result;
}

bool CDataFiles::BeginLoad(int kind, const CString& path) {
  if (kind != kDataFileArrival && kind != kDataFileDeleted && kind != kDataFileDeletedAdd) return false;
  // Stands in when the file is missing or breaks off early; the arrived file's header replaces it
  // in ReadDataFile.
  m_timeLastSave = Now();
  // The arrays by kind have two slots, so the ".add" file (kind 2) shares slot 1 with the deleted
  // file.
  const int fileKind = kind == kDataFileArrival ? kDataFileArrival : kDataFileDeleted;
  // A merge must not reset what the deleted file's load left there. With 10 mails from the deleted
  // file and 3 from the ".add" the count ends at 13, and a deleted file kept as unreadable stays
  // protected from saving.
  if (kind != kDataFileDeletedAdd) {
    m_nLoadedMailCount[fileKind] = 0;
    m_bUnreadableKept[fileKind] = FALSE;
  }
  m_nAdoptedAccounts = 0;
  TraceLog("> CQuillonApp::LoadDataFile(%s)... - Loading %s", KindLabel(kind), path);
  return true;
}

void CDataFiles::EndLoad(int kind) {
  const int fileKind = kind == kDataFileArrival ? kDataFileArrival : kDataFileDeleted;
  TraceLog("< CQuillonApp::LoadDataFile()...return - Type=%s, Count=%d, FileFmtVer=0x%X", KindLabel(kind),
           m_nLoadedMailCount[fileKind], m_nFileFormat[fileKind]);
}

// Reads the header, then the body into local objects, and touches the configured accounts only
// after the archive is gone. The result tells whether the file was read whole; records may have
// been handed over even when it is FALSE.
BOOL CDataFiles::ReadDataFile(int kind, CFile& file, const CString& path, CSafeFile* onDisk) {
  const bool merge = kind == kDataFileDeletedAdd;
  const int fileKind = kind == kDataFileArrival ? kDataFileArrival : kDataFileDeleted;
  BOOL result = TRUE;
  CMailAccountArray loaded;
  OldSettings old;
  bool bodyStarted = false;
  bool oldBody = false;
  bool unreadable = false;
  DWORD format = 0;
  {
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, kDataFileArchiveBuffer);
    ar.m_strFileName = path;
    auto setAside = [&](const CException& e) {
      // The archive lets go of the file first, because HandleBadDataFile closes that file next.
      ar.Abort();
      unreadable = true;
      if (onDisk) {
        // Without a copy the file on disk is the only one, and the flag makes SaveOne refuse to
        // replace it. A merge does not set the flag: a save writes the deleted file, not the
        // ".add".
        if (!HandleBadDataFile(e, *onDisk) && !merge) m_bUnreadableKept[fileKind] = TRUE;
      } else {
        // Bytes in memory: nothing to set aside; the damage is reported.
        ReportFailure("! CQuillonApp::LoadDataFile() - CException: " + ExceptionText(e, path));
      }
      result = FALSE;
    };
    try {
      DWORD version = 0;
      ar >> version;
      m_nFileDataVersion = version;
      if (fileKind == kDataFileArrival) {
        // An older arrived file has no format word. For data version 0x260 nothing is read here,
        // format stays 0 and the old body is chosen below; reading a word anyway would shift
        // everything after it.
        if (version >= kFirstDataVersionWithFormat) ar >> format;
        m_nFileFormat[fileKind] = format;
        ar >> m_timeLastSave;
      } else {
        ar >> format;
        m_nFileFormat[fileKind] = format;
      }
      // The records take their layout from this scope, so it must exist before the first of them
      // is read, and it needs the complete header.
      CMailDataFormatScope scope(version, format, fileKind);
      // If the header itself cannot be read, this stays false and no configured list is changed.
      bodyStarted = true;
      if (fileKind == kDataFileArrival && format <= kLastOldBodyFormat) {
        oldBody = true;
        ReadOldArrivalBody(ar, loaded, old);
      } else {
        loaded.Serialize(ar, fileKind);
      }
    } catch (CException& e) {
      // A file that ends before its records do is damaged like any other:
      // what follows the damage exists only in the copy.
      setAside(e);
    } catch (const std::exception& e) {
      // setAside takes a CException, so another exception is replaced by a general archive error;
      // its own text goes to the system log only.
      CArchiveException damage(CArchiveException::genericException, path);
      if (App().IsSysLogOn()) LogPrintf(SysLog(), "! CQuillonApp::LoadDataFile() - exception: %s", e.what());
      setAside(damage);
    }
    if (!unreadable) ar.Abort();
  }
  // What was read whole before any damage is handed over: the accounts
  // with the records of their lists up to the damaged one (and the
  // old-body settings); the rest of a damaged file lives on in its copy.
  if (bodyStarted) {
    // Format 0 to 5 in an arrived file is the old body, 10 and above goes by key, and what is left
    // goes by position. A deleted file of format 3, for example, has no old body and goes by
    // position.
    if (oldBody) {
      TakeOldSettings(old);
      if (m_accounts.GetSize() == 0) {
        AdoptAccounts(loaded);
      } else {
        // Never a merge: only the arrived file can have the old body.
        HandOverByPosition(loaded, fileKind, false);
      }
    } else if (format >= kFirstFormatWithKeys) {
      HandOverByKey(loaded, fileKind, merge);
    } else {
      HandOverByPosition(loaded, fileKind, merge);
    }
  }
  return result;
}

// The order of the calls is the order in the file. The stage goes up only after a part is
// complete: if the second part throws, stage is 1 and TakeOldSettings copies the network filters
// alone.
void CDataFiles::ReadOldArrivalBody(CArchive& ar, CMailAccountArray& loaded, OldSettings& old) {
  const CMailDataFormat& format = CurrentMailDataFormat();
  old.networkFilters.Serialize(ar);
  old.stage = 1;
  old.rasEntries.Serialize(ar);
  old.stage = 2;
  loaded.Serialize(ar, kMailListReceived);
  old.stage = 3;
  // With format 0 and data version 0x22F the file ends after the accounts. The stage then stays 3,
  // and the configured schedules are left as they are.
  if ((format.fileSchema >= 1 && format.fileSchema <= kLastOldBodyFormat) ||
      format.dataVersion >= kFirstDataVersionWithSchedules) {
    old.autoSchedules.Serialize(ar);
    old.stage = 4;
    old.schedules.Serialize(ar);
    old.stage = 5;
  }
}

// Stage 3 has no line here, because the accounts go through AdoptAccounts or HandOverByPosition
// instead.
void CDataFiles::TakeOldSettings(const OldSettings& old) {
  if (old.stage >= 1 && m_oldTargets.networkFilters) m_oldTargets.networkFilters->CopyFrom(old.networkFilters);
  if (old.stage >= 2 && m_oldTargets.rasEntries) m_oldTargets.rasEntries->CopyFrom(old.rasEntries);
  if (old.stage >= 4 && m_oldTargets.autoSchedules) m_oldTargets.autoSchedules->CopyFrom(old.autoSchedules);
  if (old.stage >= 5 && m_oldTargets.schedules) m_oldTargets.schedules->CopyFrom(old.schedules);
}

// Moves the record pointers without copying the mails, which leaves the source list empty, so the
// source account can be deleted afterwards without taking them along. A merge appends to what the
// target holds; otherwise the target is emptied first. Returns the number moved, or 0 with the
// target unchanged when either account lacks the list.
int CDataFiles::MoveList(CMailAccount& target, CMailAccount& source, int kind, bool merge) {
  CMailInfoList* to = target.GetMailInfoList(kind);
  CMailInfoList* from = source.GetMailInfoList(kind);
  if (!to || !from) return 0;
  if (!merge) to->CleanUp();
  int moved = 0;
  while (!from->IsEmpty()) {
    to->AddTail(from->RemoveHead());
    ++moved;
  }
  target.SetMailInfoOwner();
  return moved;
}

// Pairs each configured account with at most one account of the file, in two passes. An account
// that finds no partner keeps its list.
void CDataFiles::HandOverByKey(CMailAccountArray& loaded, int kind, bool merge) {
  const INT_PTR configured = m_accounts.GetSize();
  std::vector<bool> matched(static_cast<size_t>(configured), false);
  auto take = [&](INT_PTR a, INT_PTR l) {
    CMailAccount* account = m_accounts.GetAt(a);
    CMailAccount* source = loaded.GetAt(l);
    // An account without a key takes over the file's, and a new one is made when both are empty,
    // so each paired account has a key for later loads.
    if (account->m_strKey.IsEmpty()) account->m_strKey = source->m_strKey;
    if (account->m_strKey.IsEmpty()) account->m_strKey = CreateGuidString();
    m_nLoadedMailCount[kind] += MoveList(*account, *source, kind, merge);
    // The empty slot keeps later searches from using this account again, and the array no longer
    // points to what is deleted next.
    loaded.SetAt(l, nullptr);
    delete source;
    matched[static_cast<size_t>(a)] = true;
  };
  // Equal keys first: an account whose key or the file's is empty takes
  // what is left, so that it never takes the list of another configured
  // account that is named in the file further on.
  for (INT_PTR a = 0; a < configured; ++a) {
    const CString& key = m_accounts.GetAt(a)->m_strKey;
    if (key.IsEmpty()) continue;
    for (INT_PTR l = 0; l < loaded.GetSize(); ++l) {
      CMailAccount* source = loaded.GetAt(l);
      if (source && source->m_strKey == key) {
        take(a, l);
        break;
      }
    }
  }
  // Example: configured keys are empty and K2, the file has K2 and K3. The first pass gives K2 to
  // the second account; here the first one takes K3 and its key. Two different keys that are both
  // set never pair.
  for (INT_PTR a = 0; a < configured; ++a) {
    if (matched[static_cast<size_t>(a)]) continue;
    const bool emptyKey = m_accounts.GetAt(a)->m_strKey.IsEmpty();
    for (INT_PTR l = 0; l < loaded.GetSize(); ++l) {
      CMailAccount* source = loaded.GetAt(l);
      if (source && (emptyKey || source->m_strKey.IsEmpty())) {
        take(a, l);
        break;
      }
    }
  }
}

void CDataFiles::HandOverByPosition(CMailAccountArray& loaded, int kind, bool merge) {
  // The count the file declares is compared, not the number read, so a damaged file can still be
  // matched. If it declares 3, breaks off after 2 and 3 are configured, the first two accounts get
  // their lists and the third keeps its own.
  const DWORD_PTR declared = loaded.GetSerializedCount();
  if (declared != static_cast<DWORD_PTR>(m_accounts.GetSize())) {
    TraceLog("CQuillonApp::LoadDataFile() - %d accounts in the file, %d configured: no list taken",
             static_cast<long long>(declared), static_cast<int>(m_accounts.GetSize()));
    return;
  }
  for (INT_PTR i = 0; i < m_accounts.GetSize() && i < loaded.GetSize(); ++i) {
    CMailAccount* source = loaded.GetAt(i);
    if (!source) continue;
    m_nLoadedMailCount[kind] += MoveList(*m_accounts.GetAt(i), *source, kind, merge);
  }
}

// Moves whole accounts, settings included, into the configured array. Each slot is cleared before
// the account is added, so that the two arrays never both hold it.
void CDataFiles::AdoptAccounts(CMailAccountArray& loaded) {
  for (INT_PTR i = 0; i < loaded.GetSize(); ++i) {
    CMailAccount* account = loaded.GetAt(i);
    if (!account) continue;
    loaded.SetAt(i, nullptr);
    // Account keys came with format 10, later than the old body, so an account without one gets a
    // new key for the files written from now on.
    if (account->m_strKey.IsEmpty()) account->m_strKey = CreateGuidString();
    account->SetMailInfoOwner();
    m_accounts.Add(account);
    m_nLoadedMailCount[kDataFileArrival] += ListCount(*account, kMailListReceived);
    ++m_nAdoptedAccounts;
  }
  if (m_nAdoptedAccounts > 0)
    TraceLog("CQuillonApp::LoadDataFile() - %d accounts taken from the data file", m_nAdoptedAccounts);
}

// --- an unreadable file -----------------------------------------------------------------

BOOL CDataFiles::HandleBadDataFile(const CException& e, CSafeFile& file) {
  // Taken before the file is closed, as the copy is made by path.
  const CString path = file.GetPath();
  if (file.IsOpen()) {
    // An error on closing must not stop the copy, which is what saves the user's data.
    try {
      file.Close(TRUE);
    } catch (CException&) {
    }
  }
  return SetAsideUnreadableFile(path, ExceptionText(e, path), "CQuillonApp::HandleBadDataFile()", &m_strLastBadCopy);
}

// --- saving -------------------------------------------------------------------------------

BOOL CDataFiles::SaveDataFileProc(DWORD flags, CDataFileStamps* stamps) {
  BOOL result = TRUE;
  const int first = (flags & kSaveDataArrival) ? kDataFileArrival : kDataFileDeleted;
  const int last = (flags & kSaveDataDeleted) ? kDataFileDeleted : kDataFileArrival;
  for (int kind = first; kind <= last; ++kind) {
    SaveOne(kind, result);
    const CString& path = kind == kDataFileArrival ? m_strArrivalPath : m_strDeletedPath;
    // Read after SaveOne has closed the file, so after a good save it is the time of the new file.
    DWORD stamp = GetFileModifiedTime(path);
    if (stamps && stamp != 0) (kind == kDataFileArrival ? stamps->arrival : stamps->deleted) = stamp;
  }
  // Writing the files read every stored mail.
  ReleaseColdStore();
  return result;
}

// result goes in and out: it carries a failure of the earlier file into this call, and it is only
// ever set to FALSE here.
void CDataFiles::SaveOne(int kind, BOOL& result) {
  const CString& path = kind == kDataFileArrival ? m_strArrivalPath : m_strDeletedPath;
  const char* label = KindLabel(kind);
  // Tested before the earlier result, so that the kept file is reported even when the other file
  // has already failed.
  if (m_bUnreadableKept[kind]) {
    // Its only copy is the unreadable file: a new save would replace it.
    ReportFailure(
        "! CQuillonApp::SaveDataFileProc() - not saved: the unreadable data file is kept in place: " +
        CStringA(path));
    result = FALSE;
    return;
  }
  // A failure earlier in this call would discard this file's new content
  // anyway; not writing it keeps a half-done save from being reported as a
  // forced end at the next start.
  if (!result) return;

  CSafeFile file(path);
  CFileException openError;
  if (!file.Open(kDataFileOpenWrite, &openError)) {
    if (openError.m_cause != CFileException::endOfFile) {
      ReportFailure("! CQuillonApp::SaveDataFileProc() - CFileException: " + GetExceptionMessage(openError, path));
      result = FALSE;
    }
    return;
  }
  bool written = false;
  int count = 0;
  try {
    WriteDataFile(kind, file, path, count);
    written = true;
  } catch (CException& e) {
    ReportFailure("! CQuillonApp::SaveDataFileProc() - CException: " + GetExceptionMessage(e, path));
    result = FALSE;
  }
  if (written) {
    // The length is asked for while the file is still open, since Close follows.
    TraceLog("CQuillonApp::SaveDataFileProc(%s) - Count=%d, Size=%lld, FileFmtVer=0x%X", label, count,
             static_cast<long long>(file.GetLength()), m_nFileFormat[kind]);
  }
  try {
    // A FALSE result makes Close drop the new content and leave the old file in place. That is why
    // a missing swap counts as a failure only when result is still TRUE.
    BOOL swapped = file.Close(result);
    if (result && !swapped) {
      // The new content waits beside the file; the old one is still in place.
      ReportFailure("! CQuillonApp::SaveDataFileProc() - CException: the new file could not be swapped in: " +
                    CStringA(path));
      result = FALSE;
    }
  } catch (CException& e) {
    ReportFailure("! CQuillonApp::SaveDataFileProc() - CException: " + GetExceptionMessage(e, path));
    result = FALSE;
  }
}

// Sets the header members first, then writes in the order ReadDataFile reads: data version, format
// word, for the arrived file the save time, then the accounts. Any change of that order has to be
// made in both methods.
void CDataFiles::WriteDataFile(int kind, CFile& file, const CString& path, int& count) {
  m_nFileDataVersion = App().GetProgramDataVersion();
  m_nFileFormat[kind] = kDataFileFormat;
  CMailDataFormatScope scope(m_nFileDataVersion, kDataFileFormat, kind);
  CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, kDataFileArchiveBuffer);
  ar.m_strFileName = path;
  ar << m_nFileDataVersion << m_nFileFormat[kind];
  if (kind == kDataFileArrival) ar << m_timeLastSave;
  try {
    m_accounts.Serialize(ar, kind);
    // Closed inside the try, because the last buffered bytes are written here and that can fail
    // like any other write.
    ar.Close();
  } catch (CException&) {
    // Ends the archive without another write to the file, then leaves the report to the caller.
    ar.Abort();
    throw;
  }
  // Counted only after the archive is closed, so the caller's count stays 0 when the write fails.
  count = 0;
  for (CMailAccount* account : m_accounts) {
    if (account) count += ListCount(*account, kind);
  }
}

// The path serves only as a name for the archive and the report. bytes is replaced only on
// success, while the header members change as in a save to disk.
BOOL CDataFiles::SaveDataFileToMemory(int kind, std::vector<BYTE>& bytes) {
  if (!ValidListKind(kind) || m_bUnreadableKept[kind]) return FALSE;
  const CString& path = kind == kDataFileArrival ? m_strArrivalPath : m_strDeletedPath;
  CMemFile file;
  try {
    int count = 0;
    WriteDataFile(kind, file, path, count);
  } catch (CException& e) {
    ReportFailure("! CQuillonApp::SaveDataFileProc() - CException: " + GetExceptionMessage(e, path));
    return FALSE;
  }
  bytes = file.Detach();
  return TRUE;
}

// --- saves and cycles ------------------------------------------------------------------

bool CAccessSaveGate::TryBeginCycle() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nSaves > 0) return false;
  m_bCycle = true;
  return true;
}

void CAccessSaveGate::EndCycle() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bCycle = false;
  }
  // Several saves may be waiting, and all of them may go on, so every one is woken.
  m_cv.notify_all();
}

void CAccessSaveGate::EnterSave() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The condition is tested again on each wake-up, since a new cycle may have begun before this
  // thread got the lock. The count then goes up under the same lock, which makes the next
  // TryBeginCycle fail.
  m_cv.wait(lock, [this] { return !m_bCycle; });
  ++m_nSaves;
}

// Nobody is notified, because no thread waits for saves to end: TryBeginCycle returns false
// instead of blocking. Each EnterSave needs one LeaveSave, or cycles stay shut out.
void CAccessSaveGate::LeaveSave() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nSaves > 0) --m_nSaves;
}

// A snapshot: the answer may be out of date once the lock is released, so a cycle is started
// through TryBeginCycle and not on the strength of this.
bool CAccessSaveGate::IsCycleActive() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bCycle;
}

bool CAccessSaveGate::IsSaveActive() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nSaves > 0;
}

// The count runs apart from the handles, so a Wait that comes before the thread has a handle still
// waits for its work.
void CSaveThreadSet::Begin() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_nRunning;
}

void CSaveThreadSet::Started(const CThreadHandle& thread) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Handles of threads that have ended are dropped at each start, so the list does not grow with
  // the number of saves.
  std::erase_if(m_threads, [](const CThreadHandle& t) { return t.Wait(0) == WAIT_OBJECT_0; });
  m_threads.push_back(thread);
}

void CSaveThreadSet::End() {
  // Notified under the lock: a waiter that sees the count drop may go on
  // to destroy this object, so nothing of it is touched once the lock is
  // let go.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nRunning > 0) --m_nRunning;
  m_cv.notify_all();
}

bool CSaveThreadSet::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nRunning > 0;
}

// Waits in two steps, first for the work of all saves, then for the end of each thread, with one
// time limit for both. With 5000 ms and work that takes 3000, the threads share the remaining
// 2000. On a timeout the handles stay listed, so Wait can be called again.
BOOL CSaveThreadSet::Wait(DWORD ms) {
  const ULONGLONG start = GetTickCount64();
  const auto left = [&]() -> DWORD {
    if (ms == INFINITE) return INFINITE;
    const ULONGLONG spent = GetTickCount64() - start;
    return spent >= ms ? 0 : static_cast<DWORD>(ms - spent);
  };
  std::vector<CThreadHandle> threads;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto idle = [this] { return m_nRunning == 0; };
    if (ms == INFINITE) {
      m_cv.wait(lock, idle);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), idle)) {
      return FALSE;
    }
    // Copied so that the waits below run without the lock; a thread that still has to call End or
    // Started would otherwise be held up.
    threads = m_threads;
  }
  // The work is done; each thread's own end follows, whichever of them
  // started last.
  for (const CThreadHandle& thread : threads) {
    if (thread.Wait(left()) != WAIT_OBJECT_0) return FALSE;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Removes by state and not by clearing the list: a thread registered during the wait may still
  // be running and must stay.
  std::erase_if(m_threads, [](const CThreadHandle& t) { return t.Wait(0) == WAIT_OBJECT_0; });
  return TRUE;
}
