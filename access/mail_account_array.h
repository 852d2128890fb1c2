// CMailAccountArray: every POP3 account in display order (it owns them),
// and the control of one access cycle from end to end: it takes the main
// window's lock, starts one access thread per account, lets threads that
// wait for a dial-up connection go, posts the time-out tick, asks threads to
// end, waits for them, decides when every thread has reported, releases the
// lock once, and merges each account's result. Besides, the account-wide
// clean-ups of old deleted mail, the new-mail counts and the questions the
// windows ask about all accounts at once.
//
// The thread controls of one account (start, retry, forced end, release,
// wait) live here too, because the array keeps each thread's handle: a
// handle outlives its self-deleting thread object, so "does the account
// still have a thread" never reads a pointer that another thread clears.
//
// Threads: the GUI thread only (the thread that owns the main window's
// lock), except ProcessActionCommandAll (the action-command thread). Access
// threads write their account's atomics meanwhile; this class reads them.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "access/access_settings.h"
#include "access/mail_access_thread.h"
#include "mailmodel/mail_account.h"
#include "platform/clock.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailInfo;
class CWinThread;

// A retried access starts this many seconds after the failure.
constexpr int kRetryDelaySeconds = 3;
// How long a retry waits for the ended thread of the same account to be
// gone (it posted the retry just before it ends).
constexpr DWORD kRetryWaitForEndMs = 5000;
// How long the end check waits for a thread that has cleared its running
// flag and is in its last steps.
constexpr DWORD kThreadEndWaitMs = 2000;
// Problem bits that count as a failure of the connection.
constexpr UINT kFailureCountBits = PROB_NETWORK_CONNECT | PROB_CONNECT | PROB_TIMEOUT | PROB_POP3_ERR_SYS_TEMP;

// What an access cycle needs of the application beyond the mail-model
// host: its settings, whether it may start, the lock it holds, the account
// it serves, and where its counts go. The application implements it; a
// quiet default stands in until one is set. Called on the GUI thread.
class IMailAccountArrayHost {
 public:
  virtual ~IMailAccountArrayHost() = default;
  // A copy of the access settings as they stand now.
  virtual CAccessSettings GetSettings() const = 0;
  // The exit has begun: no cycle may start.
  virtual BOOL IsAppExiting() const = 0;
  // The main window's lock, held for a whole cycle.
  virtual CCriticalSection& GetMainWndLock() = 0;
  // The account of the cycle (nullptr: all); MailModelHost().GetSelectedAccount()
  // must then return it until the next cycle.
  virtual void SetSelectedAccount(CMailAccount* account) = 0;
  // Keeps the system from sleeping while the cycle runs (the application
  // lets it sleep again when the cycle closes).
  virtual void KeepSystemAwake() = 0;
  // The new-mail counts of every enabled account, after each count.
  virtual void ReportNewMailCounts(int receivedTotal, int receivedNewMark, int deletedTotal, int deletedNewMark) = 0;
};

// Makes the (not yet started, self-deleting) access thread object of an
// account; nullptr when it cannot. The default makes a CMailAccessThread
// that runs a CPop3Dialogue with the host's access settings and the
// array's clock.
using MailAccessThreadFactory = std::function<CWinThread*(CMailAccount& account)>;

class CMailAccountArray : public COwningArray<CMailAccount> {
 public:
  CMailAccountArray();
  // Deletes every account. Threads still running must have been waited
  // for (WaitForTerminateAll); a lock still held for a cycle is released.
  ~CMailAccountArray() override;
  CMailAccountArray(const CMailAccountArray&) = delete;
  CMailAccountArray& operator=(const CMailAccountArray&) = delete;

  // Not owned; must outlive the array. nullptr restores the quiet default.
  void SetHost(IMailAccountArrayHost* host);
  // The clock of the cycle's start and end times (the system's by default).
  void SetClock(const IClock* clock);
  // An empty factory restores the default.
  void SetThreadFactory(MailAccessThreadFactory factory);
  // PEM file of the CAs a TLS server must chain to; empty (the default)
  // for the system's store. Tests point it at their own CA.
  void SetTlsTrustFile(const std::string& path) { m_strTlsTrustFile = path; }

  // Deletes every account and empties the array.
  void DeleteAll();
  BOOL Contains(const CMailAccount* account) const;
  // The account of that id (CMailAccount::GetAccountId), or nullptr.
  CMailAccount* FindAccountById(UINT_PTR accountId) const;
  // The mail of that entry id (CMailInfo::GetEntryId) in either list of
  // any account, or nullptr when it is in none (gone, or in the garbage).
  CMailInfo* FindMailByEntryId(UINT_PTR entryId) const;

  // --- the access cycle --------------------------------------------------------
  // Starts a cycle over every account (selected null) or one. Every started
  // thread reports WM_COMMAND 576 (or 595 for a retry) by itself; when
  // nothing is started, 576 with 768 is posted at once.
  void BeginMailAccessThreadAll(BOOL waitForDialUp, CMailAccount* selected);
  // Releases the threads waiting for the dial-up connection (one retry
  // each after a network failure).
  void StartMailAccessAll();
  void EndMailAccessAll();
  void WaitForTerminateAll(int ms);
  // TRUE when no access thread of the cycle runs; reports each finished
  // account once (ReportProbrem) and, with countFailures, counts its
  // connection failures.
  BOOL IsAllAccessTerminated(BOOL countFailures);
  // The main window's answer to every 576 end report: when every thread
  // has reported, the cycle is closed and the lock released (exactly once);
  // TRUE then, and the caller runs its closing steps.
  BOOL EndCycleIfAllTerminated();
  BOOL IsCycleOpen() const { return m_bCycleOpen ? TRUE : FALSE; }
  BOOL IsCycleLockHeld() const { return m_bLockHeld ? TRUE : FALSE; }
  void TellTimerEventAll();
  BOOL UpdateMailInfoList();

  // --- one account's thread ------------------------------------------------------
  BOOL BeginMailAccessThread(CMailAccount& account, BOOL waitForDialUp, int delaySeconds);
  // The answer to WM_COMMAND 595 with the account's id: an id that names
  // no account of the array any more is ignored.
  void RetryMailAccessThread(UINT_PTR accountId);
  void ForceTerminate(CMailAccount& account);
  void ResumeAccessThread(CMailAccount& account);
  void WaitForAccessThread(CMailAccount& account, int ms);
  // The account's thread of this cycle has not ended yet.
  BOOL HasAccessThread(const CMailAccount& account);
  // The account's thread id (0 when none runs); for the tick.
  DWORD GetAccessThreadId(const CMailAccount& account) const;

  // --- counting and publishing ---------------------------------------------------
  void CountNewMail(BOOL log);
  void PublishNewMailCount();
  int GetTotal(int kind) const { return ValidKind(kind) ? m_nTotal[kind] : 0; }
  int GetNewLastAccess(int kind) const { return ValidKind(kind) ? m_nNewLastAccess[kind] : 0; }
  int GetNewMark(int kind) const { return ValidKind(kind) ? m_nNewMark[kind] : 0; }
  CString GetAccessElapsedText() const;
  void GetAccessCounts(int& arrived, int& spamFound) const;
  void SumThreadCounters(int& newMail, int& newMailRead, int& spamDeleted) const;

  // --- clean-ups -------------------------------------------------------------------
  int CleanUpDeletedMailByTimeOver(BOOL removeNow);
  int CleanUpDeletedMailByCountLimit(BOOL removeNow);
  int CleanGarbageMailInfoList();
  int CleanUnEnabledAccountMailInfoList();
  void ProcessActionCommandAll();

  // --- questions about all accounts ----------------------------------------------
  int CountCheckedMail(int kind) const;
  int CountEnabledAccount() const;
  BOOL HasAccessibleAccount() const;
  BOOL HasCheckedMailWith(int kind) const;
  // 1: every checked mail meets the condition (also when none is checked);
  // 0: none does; -1: some do.
  int GetCheckedMailMarkState(int kind) const;
  int GetCheckedMailMarkState2(int kind) const;
  int RemoveAllMailInfo(int kind);
  int RemoveCheckedMailInfo(int kind);
  void ReleaseMailInfoCache();
  void ResetHtmlWarning();
  void ClearNewMark();
  void ClearAccessCounts();
  void SetMailInfoOwnerAll();
  CString GetAccessLogText() const;
  int GetCommonResultFlags(int mask) const;
  int GetResultFlagsByServer(const CString& text) const;
  int GetCombinedProblemCode() const;
  BOOL HasPendingActionCommand() const;
  // The new-mail balloon shows exactly the marked new mail (balloonMails:
  // the mails of its items).
  BOOL MatchesBalloonMailList(const std::vector<const CMailInfo*>& balloonMails) const;
  BOOL MailItemMapContains(const CMailInfo* mail) const;
  void MailItemMapClear();

  // The cycle's times (for the elapsed text and the tests).
  CTime GetAccessStartTime() const { return m_tAccessStart; }
  CTime GetAccessEndTime() const { return m_tAccessEnd; }
  BOOL IsTimingValid() const { return m_bTimingValid; }

 private:
  struct ThreadRecord {
    CThreadHandle handle;
    DWORD threadId = 0;
    int retriesAtStart = 0;  // the thread took a retry when it left fewer
  };

  static bool ValidKind(int kind) { return kind == kMailListReceived || kind == kMailListDeleted; }
  CTime Now() const;
  // What a new access thread starts with.
  CMailAccessOptions AccessOptions() const;
  IMailAccountArrayHost& Host() const;
  void ReportStartFailure(CMailAccount& account);
  // The account's thread ended by asking for a retry (595) that has not
  // been answered yet.
  bool IsRetryPending(const CMailAccount& account);
  void ClearRetryPending(const CMailAccount& account);
  void ForgetEndedThreads();
  void CloseCycle();
  // Visits every mail of that kind in the enabled accounts, in order, until
  // visit returns false; false when it was stopped.
  bool ForEachEnabledMail(int kind, const std::function<bool(const CMailInfo&)>& visit) const;
  int GetMarkState(int kind, const std::function<bool(const CMailInfo&)>& meets) const;

  CTime m_tAccessEnd;
  CTime m_tAccessStart;
  BOOL m_bTimingValid = FALSE;
  int m_nTotal[2] = {0, 0};
  int m_nNewLastAccess[2] = {0, 0};
  int m_nNewMark[2] = {0, 0};
  std::unordered_set<const CMailInfo*> m_MailItemSnapshot;

  IMailAccountArrayHost* m_pHost = nullptr;
  const IClock* m_pClock = nullptr;
  MailAccessThreadFactory m_factory;
  std::string m_strTlsTrustFile;
  bool m_bCycleOpen = false;
  bool m_bLockHeld = false;
  std::unordered_map<const CMailAccount*, ThreadRecord> m_threads;

 public:
  // --- the data files ------------------------------------------------------------
  // The body of a data file: the account count, then every account as an
  // object (its key and its list of the kind: kMailListReceived or
  // kMailListDeleted, also for the ".add" merge file). The records' layout
  // is the calling thread's CurrentMailDataFormat(); the kind is set for
  // the call. Loading appends what it reads, each account once (a
  // reference to an account read before is damage); a null object stays
  // as a null slot, so load into a temporary array only and skip null
  // slots. The accounts read before a failure stay, and so does the one
  // that failed inside its list, holding the records read whole before the
  // failure (an account that failed before its list is dropped). An end of
  // the file is logged (the file ended before its records did) and passed on;
  // any other failure is logged, shown and passed on. GUI thread (or the
  // save thread under the main window's lock).
  using COwningArray<CMailAccount>::Serialize;
  virtual void Serialize(CArchive& ar, int kind);
  // After a load: the account count the file declared (slots the file cut
  // off are not in the array).
  DWORD_PTR GetSerializedCount() const { return m_nSerializedCount; }

 private:
  DWORD_PTR m_nSerializedCount = 0;
};
