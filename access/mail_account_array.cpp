/*
 * Runs the access cycles over an array of mail accounts that it owns, with one worker thread per
 * account. BeginMailAccessThreadAll takes the main window's lock, opens the cycle and starts the
 * threads; their end reports lead to EndCycleIfAllTerminated, or to RetryMailAccessThread for an
 * account that asks for another try. The cycle closes, and the lock is released, once no access
 * target is running or has a retry on its way. m_threads ties these steps together: a record
 * outlives its thread, because the retry check compares the account's retry count with the one
 * stored there. The remaining code applies finished accesses to the mail lists, sums counts and
 * problem bits over the accounts, marks surplus deleted mail and reads or writes the whole array.
 */
#include "access/mail_account_array.h"

#include <algorithm>

#include "access/access_log.h"
#include "access/pop3_dialogue.h"
#include "access/pop3_mail_side.h"
#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_model_log.h"

namespace {

const wchar_t* const kTipCleanUpByTime = L"削除メールのクリア（古いもの）...";
const wchar_t* const kTipCleanUpByCount = L"削除メールのクリア（個数超過分）...";

// Indexed by the list kind, in the order of the 0 and 1 that CountNewMail loops over.
const char* const kKindNames[2] = {"ifo", "del"};

CStringA Narrow(const CString& s) { return CStringA(s); }

// Stands in until the main window sets itself: its own lock, no exit, no
// windows, the settings' defaults.
class CQuietArrayHost final : public IMailAccountArrayHost {
 public:
  CAccessSettings GetSettings() const override { return CAccessSettings(); }
  BOOL IsAppExiting() const override { return FALSE; }
  CCriticalSection& GetMainWndLock() override { return m_lock; }
  void SetSelectedAccount(CMailAccount*) override {}
  void KeepSystemAwake() override {}
  void ReportNewMailCounts(int, int, int, int) override {}

 private:
  CCriticalSection m_lock;
};

// One instance serves every array without a host, so such arrays also share its lock.
CQuietArrayHost& QuietHost() {
  static CQuietArrayHost host;
  return host;
}

CPop3MailSideOptions MailSideOptions(const CMailAccessOptions& options) {
  CPop3MailSideOptions mailSide;
  mailSide.bSpamLogging = options.bSpamLogging;
  return mailSide;
}

CMailAccessThread* MakeMailAccessThread(CMailAccount& account, const CMailAccessOptions& options) {
  return new CMailAccessThread(&account, options, MakePop3MailDialogue(account, MailSideOptions(options)));
}

void PostMainWnd(WPARAM command, LPARAM lParam) { App().PostMainWndMessage(WM_COMMAND, command, lParam); }

// The extended log's entry lines carry the source line as their tag.
template <typename... A>
void ExLogTagged(int line, const char* fmt, const A&... args) {
  if (App().IsSysLogOn()) LogPrintfTagged(ExLog(), line, fmt, args...);
}

}  // namespace

CMailAccountArray::CMailAccountArray() = default;

// A cycle still open here would leave the main window's lock taken, so it is released before the
// accounts go. Host() is called for this, so a host that was set must outlive the array.
CMailAccountArray::~CMailAccountArray() {
  if (m_bLockHeld) {
    m_bLockHeld = false;
    Host().GetMainWndLock().Unlock();
  }
  DeleteAll();
}

// Null returns to the quiet host. Do not change the host while a cycle is open: the lock is taken
// and released through whatever Host() returns at that moment, so a change in between would unlock
// a different lock from the one taken.
void CMailAccountArray::SetHost(IMailAccountArrayHost* host) { m_pHost = host; }
void CMailAccountArray::SetClock(const IClock* clock) { m_pClock = clock; }
void CMailAccountArray::SetThreadFactory(MailAccessThreadFactory factory) { m_factory = std::move(factory); }

IMailAccountArrayHost& CMailAccountArray::Host() const { return m_pHost ? *m_pHost : QuietHost(); }

CMailAccessOptions CMailAccountArray::AccessOptions() const {
  CMailAccessOptions options;
  // The cast assigns only the settings part of the options. pClock stays null, so the threads run
  // on the system clock even when SetClock gave this array another one.
  static_cast<CAccessSettings&>(options) = Host().GetSettings();
  options.strTlsTrustFile = m_strTlsTrustFile;
  return options;
}

CTime CMailAccountArray::Now() const {
  const IClock& clock = m_pClock ? *m_pClock : GetSystemClock();
  return CTime(clock.NowSeconds());
}

// Deletes the accounts without waiting for any thread. An account must outlive its access thread,
// so the threads have to be ended and waited for first.
void CMailAccountArray::DeleteAll() {
  for (CMailAccount* account : *this) delete account;
  RemoveAll();
  m_threads.clear();
}

// Id 0 stands for no account and is refused before the search, so an account whose id is 0 can't
// be found this way.
CMailAccount* CMailAccountArray::FindAccountById(UINT_PTR accountId) const {
  if (accountId == 0) return nullptr;
  for (CMailAccount* a : *this) {
    if (a && a->GetAccountId() == accountId) return a;
  }
  return nullptr;
}

CMailInfo* CMailAccountArray::FindMailByEntryId(UINT_PTR entryId) const {
  if (entryId == 0) return nullptr;
  for (CMailAccount* a : *this) {
    if (!a) continue;
    for (int kind : {kMailListReceived, kMailListDeleted}) {
      CMailInfoList* list = a->GetMailInfoList(kind);
      if (!list) continue;
      for (CObject* p : *list) {
        auto* mail = static_cast<CMailInfo*>(p);
        if (mail->GetEntryId() == entryId) return mail;
      }
    }
  }
  return nullptr;
}

BOOL CMailAccountArray::Contains(const CMailAccount* account) const {
  if (!account) return FALSE;
  for (CMailAccount* a : *this) {
    if (a == account) return TRUE;
  }
  return FALSE;
}

// --- one account's thread ----------------------------------------------------------

BOOL CMailAccountArray::HasAccessThread(const CMailAccount& account) {
  // A wait of 0 ms only polls the handle, so this can be asked from loops over all accounts
  // without blocking.
  auto it = m_threads.find(&account);
  // Ended means its object is gone too: the account is free for a new
  // start. The record stays until then, for the retry it may have asked.
  return (it != m_threads.end() && it->second.handle.Wait(0) != WAIT_OBJECT_0) ? TRUE : FALSE;
}

// Tells whether the ended thread used up a retry, by comparing counts: started with 1 left and now
// 0 gives 0 < 1, a retry is due; still 1 gives 1 < 1, none. It may block for up to
// kThreadEndWaitMs, and a running account gives false at once, so callers that need to know about
// both test the running flag as well.
bool CMailAccountArray::IsRetryPending(const CMailAccount& account) {
  auto it = m_threads.find(&account);
  if (it == m_threads.end() || account.m_bAccessRunning) return false;
  // The thread clears its running flag and then, in its last steps, takes
  // its retry and posts 595: once it has ended, what it did is visible.
  if (it->second.handle.Wait(kThreadEndWaitMs) != WAIT_OBJECT_0) return false;
  return account.m_nRetriesLeft < it->second.retriesAtStart;
}

void CMailAccountArray::ClearRetryPending(const CMailAccount& account) {
  auto it = m_threads.find(&account);
  // Moving the stored count to the present one makes the comparison in IsRetryPending come out
  // equal, which settles the retry without touching what the account has left.
  if (it != m_threads.end()) it->second.retriesAtStart = account.m_nRetriesLeft;
}

// Dropping a record also drops its retry count, after which IsRetryPending is false for that
// account. It is therefore called only where a cycle starts or closes, not while a retry may still
// be on its way.
void CMailAccountArray::ForgetEndedThreads() {
  for (auto it = m_threads.begin(); it != m_threads.end();) {
    if (it->second.handle.Wait(0) == WAIT_OBJECT_0) {
      // erase returns the next valid iterator; advancing the erased one would be undefined.
      it = m_threads.erase(it);
    } else {
      ++it;
    }
  }
}

DWORD CMailAccountArray::GetAccessThreadId(const CMailAccount& account) const {
  auto it = m_threads.find(&account);
  return it == m_threads.end() ? 0 : it->second.threadId;
}

// Stands in for the end report of a thread that never ran. The running flag has to be cleared
// before the post, since IsAllAccessTerminated would otherwise count the account as running and
// the cycle would stay open.
void CMailAccountArray::ReportStartFailure(CMailAccount& account) {
  account.m_bAccessRunning = FALSE;
  account.m_uProblemTemp = PROB_UNKNOWN;
  AccessLog("◆◆◆ POP3 ACCESS INIT FAILED (%s)", Narrow(account.m_strMailAddress));
  PostMainWnd(kMailAccessReport, kMailAccessEndProblem);
}

// Returns FALSE in two different cases: a thread of this account still runs, and nothing is
// changed or reported, or the start failed, and ReportStartFailure has already posted a report.
// Callers need no report of their own in either case.
BOOL CMailAccountArray::BeginMailAccessThread(CMailAccount& account, BOOL waitForDialUp, int delaySeconds) {
  if (HasAccessThread(account)) return FALSE;

  // The state of the last access is reset while no thread of this account exists, so nothing else
  // writes these fields meanwhile. m_bReported must go back to FALSE, or IsAllAccessTerminated
  // would skip the account in this access.
  account.m_bAccessRunning = TRUE;
  account.m_bReported = FALSE;
  account.m_uProblemTemp = 0;
  account.m_bProblemIgnored = FALSE;
  account.m_strCommand.Empty();
  account.m_strRecv.Empty();
  account.m_bWaitForDialup = waitForDialUp;
  account.m_bForceTerminating = FALSE;
  account.m_nStartDelay = delaySeconds;

  // A factory replaces the standard thread entirely and is given only the account, so the result
  // of AccessOptions() doesn't reach its threads.
  CWinThread* thread = m_factory ? m_factory(account) : MakeMailAccessThread(account, AccessOptions());
  // Created suspended so that its handle is read before the thread can
  // end and delete itself.
  if (!thread || !thread->CreateThread(CREATE_SUSPENDED)) {
    delete thread;
    // A record of an earlier, ended thread may still be here. Removing it keeps its old retry
    // count from making the failed start look like a pending retry.
    m_threads.erase(&account);
    ReportStartFailure(account);
    return FALSE;
  }
  ThreadRecord record;
  record.handle = thread->m_hThread;
  record.threadId = thread->m_nThreadID;
  // Read while the thread is still suspended. Once resumed it could use its retry first, and the
  // lower number stored here would hide that from IsRetryPending.
  record.retriesAtStart = account.m_nRetriesLeft;
  m_threads[&account] = record;
  record.handle.Resume();
  return TRUE;
}

// Handles the retry request of one account, which it looks up by id because the account may have
// been deleted while the message was queued. Within an open cycle a pending retry leads either to
// a new access or to a posted problem report, so that the cycle can still end.
void CMailAccountArray::RetryMailAccessThread(UINT_PTR accountId) {
  AccessLog("> CMailAccount::RetryMailAccessThread()...");
  CMailAccount* account = FindAccountById(accountId);
  if (!account) {
    AccessLog("CMailAccount::RetryMailAccessThread() - not an account any more: ignored");
  } else if (!m_bCycleOpen) {
    // A thread started now would report to a cycle that no longer waits.
    AccessLog("CMailAccount::RetryMailAccessThread() - the access cycle has ended: no retry (%s)",
              Narrow(account->m_strMailAddress));
  } else if (account->IsAccessible() && !account->m_bForceTerminating && !Host().IsAppExiting()) {
    AccessLog("CMailAccount::RetryMailAccessThread() - Retry = %s", Narrow(account->m_strMailAddress));
    account->m_nFailureCount = 0;
    auto it = m_threads.find(account);
    // The request is posted in the old thread's last steps, so that thread may still be finishing.
    // BeginMailAccessThread would refuse to start beside it, hence this bounded wait.
    if (it != m_threads.end()) it->second.handle.Wait(kRetryWaitForEndMs);
    if (HasAccessThread(*account)) {
      // The ended thread did not go away: the cycle still needs a report.
      ClearRetryPending(*account);
      ReportStartFailure(*account);
    } else {
      // The new record stores the present retry count, so the retry no longer counts as pending
      // once the thread has been started.
      BeginMailAccessThread(*account, FALSE, kRetryDelaySeconds);
    }
  } else if (IsRetryPending(*account)) {
    // No retry after all: without this report the cycle would wait for
    // the account for ever.
    ClearRetryPending(*account);
    PostMainWnd(kMailAccessReport, kMailAccessEndProblem);
  }
  AccessLog("< CMailAccount::RetryMailAccessThread()...return");
}

// Only asks for the end and doesn't wait for it; WaitForTerminateAll does the waiting. Without a
// running thread the flag alone is set, which also makes RetryMailAccessThread refuse a new start.
void CMailAccountArray::ForceTerminate(CMailAccount& account) {
  if (!HasAccessThread(account)) {
    account.m_bForceTerminating = TRUE;
    return;
  }
  // The bit goes in before the flag: a thread that sees the flag may end
  // at once, and its result must already say that it was ended.
  account.m_uProblemTemp.fetch_or(PROB_FORCE_TERM);
  account.m_bForceTerminating = TRUE;
  // A thread held for the dial-up would not get to see the flag until it is resumed.
  if (account.m_bWaitForDialup) m_threads[&account].handle.Resume();
}

void CMailAccountArray::ResumeAccessThread(CMailAccount& account) {
  // Cleared before the resume, so that the thread finds the wait already over when it goes on.
  account.m_bWaitForDialup = FALSE;
  if (HasAccessThread(account)) m_threads[&account].handle.Resume();
}

void CMailAccountArray::WaitForAccessThread(CMailAccount& account, int ms) {
  auto it = m_threads.find(&account);
  if (it == m_threads.end()) return;
  // A negative time waits without limit.
  it->second.handle.Wait(ms < 0 ? INFINITE : static_cast<DWORD>(ms));
}

// --- the access cycle ----------------------------------------------------------------

void CMailAccountArray::BeginMailAccessThreadAll(BOOL waitForDialUp, CMailAccount* selected) {
  IMailAccountArrayHost& host = Host();
  if (host.IsAppExiting()) return;

  if (selected) {
    const CStringA address = Narrow(selected->m_strMailAddress);
    ExLogTagged(__LINE__, "> CMailAccountArray::BeginMailAccessThreadAll(SelectedAccount := %s)...", address);
    AccessLog("> CMailAccountArray::BeginMailAccessThreadAll(%s)...", address);
  } else {
    ExLogTagged(__LINE__, "> CMailAccountArray::BeginMailAccessThreadAll()...");
    AccessLog("> CMailAccountArray::BeginMailAccessThreadAll()...");
  }

  host.KeepSystemAwake();
  AccessLog("CMailAccountArray::BeginMailAccessThreadAll() : Disable sleep");
  // POSIX sockets need no per-process start-up, so there is no socket
  // library to restart here (and no restart that could fail).

  if (!waitForDialUp) {
    m_bTimingValid = TRUE;
    m_tAccessStart = Now();
  } else {
    m_bTimingValid = FALSE;
  }

  // Held by the GUI thread until the cycle's last report
  // (EndCycleIfAllTerminated); a second start of an open cycle does not
  // take it twice.
  if (!m_bLockHeld) {
    host.GetMainWndLock().Lock();
    m_bLockHeld = true;
  }
  m_bCycleOpen = true;

  if (MailModelHost().GetMailItemMap().IsWindowOpen()) {
    // Remembers which received mail existed before this access, as bare pointers for
    // MailItemMapContains to compare with. This has to come before the threads start, or newly
    // found mail could be taken for old.
    m_MailItemSnapshot.clear();
    for (CMailAccount* account : *this) {
      if (!account->IsAccessible()) continue;
      if (CMailInfoList* received = account->GetMailInfoList(kMailListReceived)) {
        for (CObject* p : *received) m_MailItemSnapshot.insert(static_cast<CMailInfo*>(p));
      }
    }
  }

  AccessLog("---------------------------------------");
  AccessLog("ALL MAIL ACCESS STARTED");
  AccessLog("---------------------------------------");

  host.SetSelectedAccount(selected);
  // Clears the records of ended threads before the new starts, so that a retry count left over
  // from an earlier cycle can't hold this one open.
  ForgetEndedThreads();

  int started = 0;
  for (CMailAccount* account : *this) {
    // Done ahead of the filters below, so the log of an account that takes no part in this access
    // is emptied too.
    account->m_strAccessLog.RemoveAll();
    if (!account->IsAccessible()) continue;
    // Also reset for accessible accounts that were not selected, so UpdateMailInfoList doesn't act
    // on a flag left by an earlier access.
    account->m_bShouldUpdateMailList = FALSE;
    if (selected && selected != account) continue;
    account->m_nFailureCount = 0;
    // A failed start reports itself; an account whose thread still runs
    // is counted on that thread's own report.
    BeginMailAccessThread(*account, waitForDialUp, 0);
    ++started;
  }
  // With no account to start, no thread would ever report, and the cycle and its lock would stay
  // open. This report takes the place of theirs.
  if (started == 0) PostMainWnd(kMailAccessReport, kMailAccessEndOk);

  ExLogTagged(__LINE__, "< CMailAccountArray::BeginMailAccessThreadAll()...return");
  AccessLog("< CMailAccountArray::BeginMailAccessThreadAll()...return");
}

// Releases the threads that were held for a dial-up. The access time starts anew here, so the wait
// for the line is not counted in it, and it becomes valid only if at least one thread is there to
// run.
void CMailAccountArray::StartMailAccessAll() {
  m_tAccessStart = Now();
  for (CMailAccount* account : *this) {
    if (!HasAccessThread(*account)) continue;
    account->m_nRetriesLeft = 1;
    // Needed between the new count and the resume. If the record held 0 and the account now has 1,
    // a used retry would compare as 0 < 0 and be missed; with the record at 1 it is seen as 0 < 1.
    ClearRetryPending(*account);
    ResumeAccessThread(*account);
    m_bTimingValid = TRUE;
  }
}

void CMailAccountArray::EndMailAccessAll() {
  AccessLog("> CMailAccountArray::EndMailAccessAll()...");
  for (CMailAccount* account : *this) {
    if (HasAccessThread(*account)) {
      ForceTerminate(*account);
    } else if (IsRetryPending(*account)) {
      // Its 595 is on the way: the retry must not start a new access.
      account->m_bForceTerminating = TRUE;
    }
  }
  AccessLog("< CMailAccountArray::EndMailAccessAll()...return");
}

// The limit applies to each thread in turn, not to the whole call: with three running threads and
// ms = 1000 it can take up to 3000 ms.
void CMailAccountArray::WaitForTerminateAll(int ms) {
  for (CMailAccount* account : *this) {
    if (HasAccessThread(*account)) WaitForAccessThread(*account, ms);
  }
}

// Does more than answer: each access target that has finished gets its result reported once,
// guarded by m_bReported, even while others still run. An account therefore doesn't wait for the
// slowest one, and repeated calls neither report it nor count its failure again.
BOOL CMailAccountArray::IsAllAccessTerminated(BOOL countFailures) {
  int running = 0;
  for (CMailAccount* account : *this) {
    if (!account->IsAccessTarget() || account->m_bReported) continue;
    if (account->m_bAccessRunning || IsRetryPending(*account)) {
      // A retry on its way counts as running: its 595 may still wait
      // behind this report.
      ++running;
      continue;
    }
    // An account that was told to end is left out of the failure count, because its problem bits
    // come from the forced end.
    if (!account->m_bForceTerminating && countFailures && (account->m_uProblemTemp.load() & kFailureCountBits)) {
      ++account->m_nFailureCount;
    }
    account->ReportProbrem();
    account->m_bReported = TRUE;
  }
  if (running > 0) return FALSE;
  m_tAccessEnd = Now();
  return TRUE;
}

// Meant to be called for every end report. It closes the cycle on the one that finds all accounts
// finished; a report arriving after that meets a closed cycle and returns FALSE without counting
// anything again.
BOOL CMailAccountArray::EndCycleIfAllTerminated() {
  if (!m_bCycleOpen) return FALSE;
  if (!IsAllAccessTerminated(TRUE)) return FALSE;
  CloseCycle();
  return TRUE;
}

void CMailAccountArray::CloseCycle() {
  // From here on RetryMailAccessThread ignores late requests, so no thread starts after the lock
  // has been given back.
  m_bCycleOpen = false;
  ForgetEndedThreads();
  if (m_bLockHeld) {
    m_bLockHeld = false;
    Host().GetMainWndLock().Unlock();
  }
}

void CMailAccountArray::TellTimerEventAll() {
  for (CMailAccount* account : *this) {
    // An ended thread keeps its record, and with it an id that no longer names a running thread,
    // so the handle is checked before the id is used.
    if (!HasAccessThread(*account)) continue;
    PostThreadMessage(m_threads[account].threadId, WM_TELL_TIMER_EVENT, 0, 0);
  }
}

// The result combines the change bits of all updated accounts; zero means that no list changed. An
// account is passed over when its access didn't ask for an update or when its problem was ignored.
BOOL CMailAccountArray::UpdateMailInfoList() {
  DWORD changed = 0;
  for (CMailAccount* account : *this) {
    if (!account->IsAccessTarget()) continue;
    if (account->m_bShouldUpdateMailList && !account->m_bProblemIgnored) {
      changed |= account->UpdateMailInfoList();
    } else {
      AccessLog("(%s) UpdateMailInfoList not executed. ShouldUpdateMailList=%d, ProblemIgnored=%d",
                Narrow(account->m_strMailAddress), account->m_bShouldUpdateMailList, account->m_bProblemIgnored);
    }
  }
  return static_cast<BOOL>(changed);
}

// --- counting and publishing -------------------------------------------------------------

void CMailAccountArray::CountNewMail(BOOL log) {
  for (int kind = 0; kind < 2; ++kind) {
    m_nTotal[kind] = 0;
    m_nNewLastAccess[kind] = 0;
    m_nNewMark[kind] = 0;
    for (CMailAccount* account : *this) {
      if (!account->m_bEnabled) continue;
      CMailInfoList* list = account->GetMailInfoList(kind);
      if (!list) continue;
      list->CountNewMail();
      const int total = static_cast<int>(list->GetCount());
      const int newLastAccess = list->GetNewLastAccessCount();
      const int newMark = list->GetNewMarkCount();
      m_nTotal[kind] += total;
      m_nNewLastAccess[kind] += newLastAccess;
      m_nNewMark[kind] += newMark;
      if (!log) continue;
      const CStringA address = Narrow(account->m_strMailAddress);
      if (newMark + newLastAccess > 0) {
        AccessLog("CMailAccountArray::CountNewMail(%s, %s) - Total=%d, NewMark=%d, NewLastAccess=%d", kKindNames[kind],
                  address, total, newMark, newLastAccess);
      } else {
        AccessLog("CMailAccountArray::CountNewMail(%s, %s) - Total=%d", kKindNames[kind], address, total);
      }
    }
  }
}

void CMailAccountArray::PublishNewMailCount() {
  Host().ReportNewMailCounts(m_nTotal[kMailListReceived], m_nNewMark[kMailListReceived], m_nTotal[kMailListDeleted],
                             m_nNewMark[kMailListDeleted]);
}

CString CMailAccountArray::GetAccessElapsedText() const {
  if (!m_bTimingValid) return CString();
  LONGLONG seconds = (m_tAccessEnd - m_tAccessStart).GetTimeSpan();
  if (seconds < 0) seconds = 0;  // the wall clock was set back meanwhile
  CString text;
  // Minutes and seconds: 125 seconds gives 125 / 60 = 2 and 125 % 60 = 5, shown as 02:05.
  text.Format(L"%02d:%02d", static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
  return text;
}

void CMailAccountArray::GetAccessCounts(int& arrived, int& spamFound) const {
  arrived = 0;
  spamFound = 0;
  for (CMailAccount* account : *this) {
    int a = 0, s = 0;
    account->GetAccessCounts(a, s);
    arrived += a;
    spamFound += s;
  }
}

void CMailAccountArray::SumThreadCounters(int& newMail, int& newMailRead, int& spamDeleted) const {
  newMail = 0;
  newMailRead = 0;
  spamDeleted = 0;
  for (CMailAccount* account : *this) {
    // Cleared before the counters are read: a change after the read posts
    // a report again.
    account->m_bProgressPosted.store(false);
    if (!account->m_bEnabled) continue;
    newMail += account->m_nNewMailFound.load();
    newMailRead += account->m_nNewMailRead.load();
    spamDeleted += account->m_nSpamMailDeleted.load();
  }
}

// --- clean-ups -----------------------------------------------------------------------------

int CMailAccountArray::CleanUpDeletedMailByTimeOver(BOOL removeNow) {
  App().ReportProgress(kTipCleanUpByTime);
  int sum = 0;
  for (CMailAccount* account : *this) sum += account->CleanUpDeletedMailByTimeOver(removeNow ? true : false);
  if (sum > 0) AccessLog("CMailAccountArray::CleanUpDeletedMailByTimeOver() - %d Deleted", sum);
  return sum;
}

// Applies one limit to the deleted mail of all accounts together, not to each account. Mail about
// to move into the deleted lists counts towards the total, but only mail already there can be
// marked for cleaning. With removeNow FALSE the marks are set and 0 is returned, however many were
// marked.
int CMailAccountArray::CleanUpDeletedMailByCountLimit(BOOL removeNow) {
  App().ReportProgress(kTipCleanUpByCount);
  long long planned = 0;
  std::vector<CMailInfo*> kept;
  for (CMailAccount* account : *this) {
    for (CObject* p : account->m_MailInfoListTmp) {
      CMailInfo* mail = static_cast<CMailInfo*>(p);
      if (mail->m_nPlan == kPlanToMoveDeleteList) ++planned;
    }
    if (CMailInfoList* deleted = account->GetMailInfoList(kMailListDeleted)) {
      for (CObject* p : *deleted) {
        CMailInfo* mail = static_cast<CMailInfo*>(p);
        if (mail->m_nPlan != kPlanToClean) kept.push_back(mail);
      }
    }
  }
  // With 98 kept, 5 planned and a limit of 100 the excess is 98 + 5 - 100 = 3, so the three oldest
  // are marked.
  long long excess = static_cast<long long>(kept.size()) + planned - Host().GetSettings().nDeletedMailKeepCount;
  if (excess <= 0) return 0;
  // Planned mail can push the excess past what can be marked: 3 kept, 10 planned and a limit of 5
  // give 8. Without the cap at 3 the marking loop would run past the end of kept.
  excess = std::min<long long>(excess, static_cast<long long>(kept.size()));
  // Oldest first, as the loop below marks from the front. Mail with equal dates stays in account
  // and list order, so the choice among them is repeatable.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const CMailInfo* a, const CMailInfo* b) { return a->m_tDate.GetTime() < b->m_tDate.GetTime(); });
  for (long long i = 0; i < excess; ++i) kept[static_cast<size_t>(i)]->m_nPlan = kPlanToClean;
  if (!removeNow) return 0;
  int sum = 0;
  for (CMailAccount* account : *this) sum += account->CleanUpDeletedMailByCountLimit();
  if (sum > 0) AccessLog("CMailAccountArray::CleanUpDeletedMailByCountLimit() - %d Deleted", sum);
  return sum;
}

int CMailAccountArray::CleanGarbageMailInfoList() {
  int sum = 0;
  for (CMailAccount* account : *this) sum += account->CleanGarbageMailInfoList();
  if (sum > 0) AccessLog("CMailAccountArray::CleanGarbageMailInfoList() - %d Deleted", sum);
  return sum;
}

int CMailAccountArray::CleanUnEnabledAccountMailInfoList() {
  int sum = 0;
  for (CMailAccount* account : *this) {
    if (!account->m_bEnabled) sum += account->DeleteAllMailInfoIfDisabled();
  }
  if (sum > 0) AccessLog("CMailAccountArray::CleanUnEnabledAccountMailInfoList() - %d Deleted", sum);
  return sum;
}

void CMailAccountArray::ProcessActionCommandAll() {
  for (CMailAccount* account : *this) {
    if (account->IsAccessTarget()) account->ProcessActionCommand();
  }
}

// --- questions about all accounts ------------------------------------------------------------

int CMailAccountArray::CountCheckedMail(int kind) const {
  int n = 0;
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled) n += account->CountCheckedMail(kind);
  }
  return n;
}

int CMailAccountArray::CountEnabledAccount() const {
  int n = 0;
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled) ++n;
  }
  return n;
}

BOOL CMailAccountArray::HasAccessibleAccount() const {
  for (CMailAccount* account : *this) {
    if (account->IsAccessible()) return TRUE;
  }
  return FALSE;
}

// Visits the mail of the enabled accounts until visit returns false, and then returns false
// itself; true means that all of it was visited. Callers use this for early exit, so their lambdas
// return true to go on.
bool CMailAccountArray::ForEachEnabledMail(int kind, const std::function<bool(const CMailInfo&)>& visit) const {
  for (CMailAccount* account : *this) {
    if (!account->m_bEnabled) continue;
    const CMailInfoList* list = account->GetMailInfoList(kind);
    if (!list) continue;
    for (CObject* p : *list) {
      if (!visit(*static_cast<const CMailInfo*>(p))) return false;
    }
  }
  return true;
}

BOOL CMailAccountArray::HasCheckedMailWith(int kind) const {
  // The lambda stops at the first checked mail that matches, so a walk that reached the end means
  // there is none.
  const bool none = ForEachEnabledMail(kind, [](const CMailInfo& mail) {
    return !(mail.m_bChecked && mail.IsWhiteMatched());
  });
  return none ? FALSE : TRUE;
}

// Gives a three-way state for the checked mail: 1 when all of it meets the condition, 0 when none
// does, -1 when it is mixed. With nothing checked both counts are 0 and the result is 1, because
// that test comes first.
int CMailAccountArray::GetMarkState(int kind, const std::function<bool(const CMailInfo&)>& meets) const {
  int yes = 0;
  int no = 0;
  ForEachEnabledMail(kind, [&](const CMailInfo& mail) {
    if (mail.m_bChecked) ++(meets(mail) ? yes : no);
    return true;
  });
  if (no == 0) return 1;
  return yes == 0 ? 0 : -1;
}

int CMailAccountArray::GetCheckedMailMarkState(int kind) const {
  return GetMarkState(kind, [](const CMailInfo& mail) { return mail.m_bDeleteOnServer != FALSE; });
}

int CMailAccountArray::GetCheckedMailMarkState2(int kind) const {
  return GetMarkState(kind,
                      [](const CMailInfo& mail) { return mail.Extras().m_pFirstSpamMail[kSlotBlackExact] != nullptr; });
}

int CMailAccountArray::RemoveAllMailInfo(int kind) {
  int n = 0;
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled) n += account->RemoveAllMailInfo(kind);
  }
  return n;
}

int CMailAccountArray::RemoveCheckedMailInfo(int kind) {
  int n = 0;
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled) n += account->RemoveCheckedMailInfo(kind);
  }
  return n;
}

void CMailAccountArray::ReleaseMailInfoCache() {
  for (CMailAccount* account : *this) {
    if (!account->m_bEnabled) continue;
    for (int kind = 0; kind < 2; ++kind) {
      if (CMailInfoList* list = account->GetMailInfoList(kind)) list->ReleaseCache();
    }
  }
}

void CMailAccountArray::ResetHtmlWarning() {
  for (CMailAccount* account : *this) {
    if (!account->m_bEnabled) continue;
    for (int kind = 0; kind < 2; ++kind) {
      if (CMailInfoList* list = account->GetMailInfoList(kind)) list->ResetHtmlWarning();
    }
  }
}

void CMailAccountArray::ClearNewMark() {
  for (CMailAccount* account : *this) {
    if (!account->m_bEnabled) continue;
    for (int kind = 0; kind < 2; ++kind) {
      if (CMailInfoList* list = account->GetMailInfoList(kind)) list->ClearNewMark();
    }
  }
  // The stored sums still include the marks just cleared. This brings them up to date but doesn't
  // publish them.
  CountNewMail(FALSE);
}

void CMailAccountArray::ClearAccessCounts() {
  for (CMailAccount* account : *this) account->ClearAccessCounts();
}

void CMailAccountArray::SetMailInfoOwnerAll() {
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled) account->SetMailInfoOwner();
  }
}

CString CMailAccountArray::GetAccessLogText() const {
  CString text;
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled) text += account->GetAccessLogText();
  }
  return text;
}

// Keeps the bits that every enabled account has in common: with mask 0xFF, results of 0x30 and
// 0x10 leave 0x10. Without an enabled account the starting value -1 comes back unmasked, so
// callers must not read it as a set of real problems.
int CMailAccountArray::GetCommonResultFlags(int mask) const {
  int flags = -1;
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled) flags &= static_cast<int>(account->m_uProblem.load()) & mask;
  }
  return flags;
}

// The first enabled account whose server name contains the text decides. A result of 0 can mean
// that no account matched or that the one found has no problem bits.
int CMailAccountArray::GetResultFlagsByServer(const CString& text) const {
  for (CMailAccount* account : *this) {
    if (account->m_bEnabled && account->m_strServer.Find(text) >= 0)
      return static_cast<int>(account->m_uProblem.load());
  }
  return 0;
}

// Joins the problem bits of the enabled accounts, so the 0xFF0 part of 0x010 and 0x200 becomes
// 0x210. An account with the PROB_POP3_ERR_SYS_TEMP bit adds that bit in place of its whole
// 0xFF000 group, while other accounts still add theirs.
int CMailAccountArray::GetCombinedProblemCode() const {
  UINT code = 0;
  for (CMailAccount* account : *this) {
    if (!account->m_bEnabled) continue;
    const UINT r = account->m_uProblem.load();
    code |= r & 0xFF0;
    code |= r & PROB_TIMEOUT;
    if (r & PROB_POP3_ERR_SYS_TEMP) {
      code |= PROB_POP3_ERR_SYS_TEMP;
    } else {
      code |= r & 0xFF000;
    }
  }
  return static_cast<int>(code);
}

BOOL CMailAccountArray::HasPendingActionCommand() const {
  for (CMailAccount* account : *this) {
    if (account->IsAccessTarget() && !account->m_MailInfoListAction.IsEmpty()) return TRUE;
  }
  return FALSE;
}

// True when the balloon shows exactly the received mail that is marked new. Each marked mail must
// be in the balloon and the counts must agree: a balloon of A and B with only A marked passes the
// first test but fails on 1 against 2. The balloon's size counts duplicates, so a mail listed
// twice gives FALSE.
BOOL CMailAccountArray::MatchesBalloonMailList(const std::vector<const CMailInfo*>& balloon) const {
  const std::unordered_set<const CMailInfo*> items(balloon.begin(), balloon.end());
  size_t marked = 0;
  const bool allShown = ForEachEnabledMail(kMailListReceived, [&](const CMailInfo& mail) {
    if (!mail.m_bNewMark) return true;
    ++marked;
    return items.count(&mail) != 0;
  });
  return allShown && marked == balloon.size() ? TRUE : FALSE;
}

BOOL CMailAccountArray::MailItemMapContains(const CMailInfo* mail) const {
  // Compares addresses only and doesn't touch the mail itself.
  return m_MailItemSnapshot.count(mail) ? TRUE : FALSE;
}

void CMailAccountArray::MailItemMapClear() { m_MailItemSnapshot.clear(); }

// --- the data files ---------------------------------------------------------------

void CMailAccountArray::Serialize(CArchive& ar, int kind) {
  const CMailDataFormat outer = CurrentMailDataFormat();
  // Sets the list kind for the nested records while keeping the data version and file schema
  // already in force. Any kind other than kMailListDeleted is treated as the received list.
  CMailDataFormatScope scope(outer.dataVersion, outer.fileSchema,
                             kind == kMailListDeleted ? kMailListDeleted : kMailListReceived);
  try {
    if (ar.IsStoring()) {
      StoreOwned(ar);
      return;
    }
    m_nSerializedCount = 0;
    // Only accounts, each once: another class, or a reference to an
    // account read before, is damage. Positions count, so a null keeps its
    // slot. The records read whole before damage inside a list are kept
    // with their account.
    LoadOwned(ar, true, &m_nSerializedCount,
              [](const CMailAccount& account) { return account.WasListReachedOnLoad() == TRUE; });
  } catch (CArchiveException& e) {
    // A file that ends early while loading is only logged, without the error message of the other
    // failures. Every path rethrows, so the caller still has to handle the exception.
    if (ar.IsLoading() && e.m_cause == CArchiveException::endOfFile) {
      CStringA text = "! CMailAccountArray::Serialize() - CArchiveException: MailAccount loading was terminated "
                      "because of EOF: " +
                      Narrow(ar.m_strFileName);
      if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
      if (App().IsUserLogOn()) LogPrintf(UserLog(), "%s", text);
      throw;
    }
    CStringA text = "! CMailAccountArray::Serialize() - CArchiveException: " + ArchiveExceptionText(e, ar);
    if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
    PostErrorMessageFA(TRUE, "%s", text);
    // This handler must stay ahead of the one for CException, its base class, which would
    // otherwise catch archive errors first and lose the end-of-file case.
    throw;
  } catch (CException& e) {
    CStringA text = "! CMailAccountArray::Serialize() - CException: " + ArchiveExceptionText(e, ar);
    if (App().IsSysLogOn()) LogPrintf(SysLog(), "%s", text);
    PostErrorMessageFA(TRUE, "%s", text);
    throw;
  }
}
