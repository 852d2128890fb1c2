// CSpamRematch: the re-match of the stored mails against the spam-list
// entries added or removed since the last one, on a worker thread of its
// own, and the spam-list window command (32835) that must not open the
// window while an access runs.
//
// Requests coalesce: a request while a pass runs only asks for one more
// pass ("again"), which the running pass also sees (IsAgainRequested) and
// so gives up early; any number of such requests gives one more pass. The
// pending flag stands from the request until the re-match has ended and,
// when it changed anything, its save has been reserved and taken by the
// save timer; exit waits while it stands.
//
// Threads: StartSpamUpdateThread, SpamWnd and ClearPendingUnlessRunning on
// the GUI thread, which never waits here; the queries from any thread. The
// re-match thread reaches the host only through RunSpamUpdatePass,
// PostMainWndCommand and ReserveNeedSave.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "core/main_wnd_messages.h"
#include "platform/thread.h"
#include "platform/types.h"

// The spam-list window's first display.
constexpr WPARAM kCmdSpamWndFirstShow = 177;
// What a re-match that changed the stored mails reserves: the spam list
// and both data files.
constexpr DWORD kSpamRematchSaveBits = 0x1C;
// The re-match thread's exit code.
constexpr DWORD kSpamUpdateThreadExitCode = 444;

class ISpamRematchHost {
 public:
  virtual ~ISpamRematchHost() = default;

  // --- from the re-match thread ---
  // One pass under the spam list's own lock: when entries were added or
  // removed since the last pass, the stored mails are judged against them
  // (giving up early when IsAgainRequested turns true). True when it did
  // that work.
  virtual bool RunSpamUpdatePass() = 0;
  // PostMessage of WM_COMMAND id with lParam to the main window.
  virtual void PostMainWndCommand(WPARAM id, LPARAM lParam) = 0;
  virtual void ReserveNeedSave(DWORD bits) = 0;

  // --- GUI thread ---
  // An access, its closing or a dial-up step is under way.
  virtual bool IsAccessBusy() const = 0;
  // The spam-list window.
  virtual bool IsSpamWndOpen() const = 0;
  // Brought to the foreground with the focus.
  virtual void ActivateSpamWnd() = 0;
  // Opened (not yet shown) from the main window; it is sent its first
  // display (177) by the host.
  virtual void OpenSpamWnd() = 0;
  // WM_COMMAND id (lParam 0) posted to the open window.
  virtual void PostSpamWndCommand(WPARAM id) = 0;
  // The open window's counts of entries are shown anew.
  virtual void UpdateSpamWndStatusCounts() = 0;
};

class CSpamRematch {
 public:
  // host: not owned, outlives this object and its threads.
  explicit CSpamRematch(ISpamRematchHost& host) : m_host(host) {}
  CSpamRematch(const CSpamRematch&) = delete;
  CSpamRematch& operator=(const CSpamRematch&) = delete;
  // Waits for the threads it started (they end on their own).
  ~CSpamRematch();

  // Asks for a re-match: starts the thread, or asks the running one for
  // one more pass. GUI thread.
  void StartSpamUpdateThread();
  // Command 32835: lParam is a command for the window (0 = none).
  void SpamWnd(LPARAM command);

  // A re-match was asked for and its results are not yet saved.
  bool IsSpamUpdatePending() const;
  // The save timer fired: the pending flag goes unless a re-match runs
  // (its own end decides then).
  void ClearPendingUnlessRunning();
  // A pass was asked for while one runs. Any thread.
  bool IsAgainRequested() const { return m_bAgain.load(); }
  // A re-match thread has not yet returned. Any thread.
  bool IsThreadAlive() const;
  // Waits up to ms for every re-match thread; TRUE when none is left. Not
  // for the GUI thread while its loop runs.
  BOOL WaitForThreads(DWORD ms);
  // Exit gave up waiting: the threads started so far no longer count as
  // alive (the destructor still waits for them).
  void ForgetThreads();

 private:
  static UINT SpamUpdateThreadProc(LPVOID param);
  void Run();

  ISpamRematchHost& m_host;
  // m_csSpamUpdate: guards the running and pending flags and the handles
  // (the again flag is atomic, as the pass reads it without the lock).
  mutable std::mutex m_csSpamUpdate;
  bool m_bSpamUpdateRunning = false;
  bool m_bSpamUpdatePending = false;
  std::atomic<bool> m_bAgain{false};
  std::vector<CThreadHandle> m_threads;
  bool m_bForgotten = false;
};
