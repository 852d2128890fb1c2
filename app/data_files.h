// CDataFiles: the arrived-mail and deleted-mail data files ("Qulon.ifo",
// "Qulon.del") of the accounts of one account array: the header (data
// version, format word, the arrived file's save time), the load of one file
// at start-up with the hand-over of the loaded lists to the configured
// accounts (the deleted file's ".add" merge included), the setting aside of
// an unreadable file as ".bad", and the save of both files through
// CSafeFile, so that a failed save leaves the old file as it was.
//
// The application object owns one and wraps it: it runs the save thread,
// holds the main window's lock around SaveDataFileProc and writes the
// stamps into the last-access file. The object keeps the header values of
// the last file read or written, as the record classes' layouts follow
// them (through CMailDataFormatScope, for the calling thread only).
//
// Threads: LoadDataFile and HandleBadDataFile on the GUI thread at start-up;
// SaveDataFileProc on the save thread with the main window's lock held.
// One call at a time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/bad_file.h"
#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "platform/types.h"

class CArchive;
class CFile;
class CMailAccount;
class CMailAccountArray;
class CNetworkAddressArray;
class CRasEntryArray;
class CSafeFile;
class CScheduleArray;

// Kinds of LoadDataFile.
constexpr int kDataFileArrival = 0;
constexpr int kDataFileDeleted = 1;
constexpr int kDataFileDeletedAdd = 2;  // the deleted file's name + ".add", merged into the deleted lists

// Save flags (the main window's save reservation bits).
constexpr DWORD kSaveDataArrival = 4;
constexpr DWORD kSaveDataDeleted = 8;

// The format word this program writes.
constexpr DWORD kDataFileFormat = 16;
// From this data version on the arrived file carries the format word.
constexpr DWORD kFirstDataVersionWithFormat = 0x272;
// Arrived files of format 0 from this data version on hold the schedules
// after the accounts (formats 1 to 5 always do).
constexpr DWORD kFirstDataVersionWithSchedules = 0x230;
// Arrived files of format 5 or lower have the old body (settings objects
// around the accounts).
constexpr DWORD kLastOldBodyFormat = 5;
// Format 10 brought the account key; lists go by key from there on, by
// position before.
constexpr DWORD kFirstFormatWithKeys = 10;
// The archive buffer of the data files.
constexpr int kDataFileArchiveBuffer = 4096;
// Open flags: read (binary), and create-and-write for the save.
constexpr UINT kDataFileOpenRead = 0x8400;
constexpr UINT kDataFileOpenWrite = 0x9401;
// Copies of unreadable files: path".bad", then path".bad2" ... up to this
// number, each created only when its name is free.
constexpr int kMaxBadDataFileCopies = kMaxBadFileCopies;

// The report of an unreadable data file (string 507): the exception's text,
// then the name of the copy.
extern const wchar_t* const kBadDataFileMessage;

// Where the settings objects of an arrived file with the old body go; a
// null member means "read past it and drop it".
struct COldDataFileTargets {
  CNetworkAddressArray* networkFilters = nullptr;
  CRasEntryArray* rasEntries = nullptr;
  CScheduleArray* autoSchedules = nullptr;  // "TimeScheduleAuto"
  CScheduleArray* schedules = nullptr;      // "TimeSchedule"
};

// The low 32 bits of each data file's modification time after a save, for
// [Spam] SaveTimeArrival / SaveTimeDelete of the last-access file; 0 when
// the kind was not processed or the file is missing (the stamp is then
// left as it was).
struct CDataFileStamps {
  DWORD arrival = 0;
  DWORD deleted = 0;
};

class CDataFiles {
 public:
  // accounts: the configured accounts (not owned; must outlive this
  // object). The paths of the arrived and the deleted file. clock: the
  // save time's source (the system's when null; not owned).
  CDataFiles(CMailAccountArray& accounts, const CString& arrivalPath, const CString& deletedPath,
             const IClock* clock = nullptr);
  CDataFiles(const CDataFiles&) = delete;
  CDataFiles& operator=(const CDataFiles&) = delete;

  const CString& GetArrivalPath() const { return m_strArrivalPath; }
  const CString& GetDeletedPath() const { return m_strDeletedPath; }
  // After the data folder moved (no save running).
  void SetPaths(const CString& arrivalPath, const CString& deletedPath) {
    m_strArrivalPath = arrivalPath;
    m_strDeletedPath = deletedPath;
  }
  void SetOldDataFileTargets(const COldDataFileTargets& targets) { m_oldTargets = targets; }

  // Loads one data file (kDataFileArrival, kDataFileDeleted or
  // kDataFileDeletedAdd) into the configured accounts' lists. TRUE also for
  // a missing file; FALSE when it could not be opened (reported) or read.
  // A file that cannot be read whole (it ends before its records do, its
  // structure is damaged, or it names one record twice) is reported and set
  // aside by HandleBadDataFile; every record read whole before the damage
  // is handed over with its account as usual (the damaged record and all
  // that follows it live on in the copy only), and an account the file
  // did not reach keeps its list.
  BOOL LoadDataFile(int kind, const CString& path);

  // The same load from the file's bytes in memory (name: for the log and
  // the reports). Nothing on disk is read, set aside or written: a damaged
  // buffer is reported, what was read whole before the damage is handed
  // over, and the result is FALSE.
  BOOL LoadDataFileFromMemory(int kind, const BYTE* data, size_t size, const CString& name);

  // Writes the files named by flags (kSaveDataArrival, kSaveDataDeleted),
  // arrived first. FALSE when any failed; a failed file keeps its old
  // content, and after a failure the rest of the call writes nothing.
  // stamps (optional) receives the files' modification times.
  BOOL SaveDataFileProc(DWORD flags, CDataFileStamps* stamps = nullptr);

  // The bytes SaveDataFileProc would write for kind (kDataFileArrival or
  // kDataFileDeleted), into bytes; nothing on disk is touched. FALSE when
  // the kind's unreadable file is kept or the write failed (reported).
  BOOL SaveDataFileToMemory(int kind, std::vector<BYTE>& bytes);

  // Reports the unreadable file that file has open (string 507, logged and
  // shown), closes it, copies it to a free ".bad" name (never over an
  // existing file) and removes it only when the copy is complete. TRUE
  // when the copy was made.
  BOOL HandleBadDataFile(const CException& e, CSafeFile& file);

  // --- the header of the last file read or written ---
  DWORD GetFileDataVersion() const { return m_nFileDataVersion; }
  DWORD GetFileFormat(int kind) const { return ValidListKind(kind) ? m_nFileFormat[kind] : 0; }
  // The mails taken from the last load of that kind (the ".add" merge adds
  // to the deleted kind's count).
  int GetLoadedMailCount(int kind) const { return ValidListKind(kind) ? m_nLoadedMailCount[kind] : 0; }
  // The arrived file's save time: read by its load, set when a save starts.
  CTime GetLastSaveTime() const { return m_timeLastSave; }
  void SetLastSaveTime(CTime time) { m_timeLastSave = time; }
  // Accounts of an old-body file taken over because none was configured.
  int GetAdoptedAccountCount() const { return m_nAdoptedAccounts; }
  // The copy that the last HandleBadDataFile made or tried (empty when
  // every name was taken).
  const CString& GetLastBadCopyPath() const { return m_strLastBadCopy; }
  // The file of that kind is unreadable and still in its place (its copy
  // failed): saving that kind is refused, so that it is not overwritten.
  BOOL IsUnreadableFileKept(int kind) const { return ValidListKind(kind) ? m_bUnreadableKept[kind] : FALSE; }

 private:
  static bool ValidListKind(int kind) { return kind == kDataFileArrival || kind == kDataFileDeleted; }
  struct OldSettings;

  CTime Now() const;
  bool BeginLoad(int kind, const CString& path);
  void EndLoad(int kind);
  // The load of an open file; onDisk: the same file on disk, set aside
  // when it is damaged (nullptr for bytes in memory).
  BOOL ReadDataFile(int kind, CFile& file, const CString& path, CSafeFile* onDisk);
  // Header and accounts of kind into file; count: the records written.
  // Throws CException.
  void WriteDataFile(int kind, CFile& file, const CString& path, int& count);
  void ReadOldArrivalBody(CArchive& ar, CMailAccountArray& loaded, OldSettings& old);
  void TakeOldSettings(const OldSettings& old);
  void HandOverByKey(CMailAccountArray& loaded, int kind, bool merge);
  void HandOverByPosition(CMailAccountArray& loaded, int kind, bool merge);
  void AdoptAccounts(CMailAccountArray& loaded);
  int MoveList(CMailAccount& target, CMailAccount& source, int kind, bool merge);
  void SaveOne(int kind, BOOL& result);

  CMailAccountArray& m_accounts;
  CString m_strArrivalPath;
  CString m_strDeletedPath;
  const IClock* m_pClock;
  COldDataFileTargets m_oldTargets;

  DWORD m_nFileDataVersion = 0;
  DWORD m_nFileFormat[2] = {0, 0};
  int m_nLoadedMailCount[2] = {0, 0};
  CTime m_timeLastSave;
  int m_nAdoptedAccounts = 0;
  CString m_strLastBadCopy;
  BOOL m_bUnreadableKept[2] = {FALSE, FALSE};
};

// Keeps data-file saves and access cycles apart without the GUI thread
// ever waiting: a cycle starts only while no save runs (TryBeginCycle says
// no, and the access is deferred), and a save thread waits in EnterSave
// until no cycle runs, then keeps new cycles off until LeaveSave. Several
// saves may be in at once (they serialise on the main window's lock).
// Any thread.
class CAccessSaveGate {
 public:
  // GUI thread, never blocks. false while a save runs.
  bool TryBeginCycle();
  void EndCycle();
  // Save thread.
  void EnterSave();
  void LeaveSave();
  bool IsCycleActive() const;
  bool IsSaveActive() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bCycle = false;
  int m_nSaves = 0;
};

// The data-file save threads started and not yet ended. Exit waits for
// every one of them, each to its very end: saves run one after the other
// on the main window's lock, but an older one may still be on its way out
// when the newest has ended, and what they use must outlive both.
// Any thread.
class CSaveThreadSet {
 public:
  // Before a save thread is started: it counts as running from here on.
  void Begin();
  // The thread's handle, once it exists (before it is resumed).
  void Started(const CThreadHandle& thread);
  // The thread's work is done: its last touch of this object. Also for a
  // thread that could not be started.
  void End();
  // Some save has begun and not yet done its work.
  bool IsRunning() const;
  // TRUE when every save begun has done its work and every save thread
  // has ended within ms (INFINITE: no limit).
  BOOL Wait(DWORD ms);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_nRunning = 0;
  std::vector<CThreadHandle> m_threads;  // pruned as they end
};
