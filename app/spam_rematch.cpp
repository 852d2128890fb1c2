#include "app/spam_rematch.h"

#include "app/app_log.h"

CSpamRematch::~CSpamRematch() { WaitForThreads(INFINITE); }

void CSpamRematch::StartSpamUpdateThread() {
  {
    std::lock_guard<std::mutex> lock(m_csSpamUpdate);
    m_bSpamUpdatePending = true;
  }
  if (m_host.IsSpamWndOpen()) m_host.UpdateSpamWndStatusCounts();
  std::lock_guard<std::mutex> lock(m_csSpamUpdate);
  if (m_bSpamUpdateRunning) {
    m_bAgain.store(true);
    return;
  }
  // A thread that has just given up the running flag may still be on its
  // way out; the new one does not wait for it (the passes themselves are
  // serialised by the spam list's lock).
  CWinThread* thread =
      AfxBeginThread(SpamUpdateThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread) {
    AppLogLine("! CMainWnd::StartSpamUpdateThread() - the thread cannot be started");
    m_bSpamUpdatePending = false;
    return;
  }
  std::erase_if(m_threads, [](const CThreadHandle& h) { return h.Wait(0) == WAIT_OBJECT_0; });
  m_threads.push_back(thread->m_hThread);
  m_bForgotten = false;
  m_bSpamUpdateRunning = true;
  m_bAgain.store(false);
  thread->ResumeThread();
}

UINT CSpamRematch::SpamUpdateThreadProc(LPVOID param) {
  static_cast<CSpamRematch*>(param)->Run();
  return kSpamUpdateThreadExitCode;
}

void CSpamRematch::Run() {
  m_host.PostMainWndCommand(kCmdSpamUpdateStatus, 1);
  bool worked = false;
  for (;;) {
    if (m_host.RunSpamUpdatePass()) worked = true;
    std::lock_guard<std::mutex> lock(m_csSpamUpdate);
    m_bSpamUpdateRunning = m_bAgain.exchange(false);
    if (!m_bSpamUpdateRunning) break;
  }
  m_host.PostMainWndCommand(kCmdSpamUpdateStatus, 0);
  if (worked) {
    // Pending stays until the save timer takes the reservation.
    m_host.ReserveNeedSave(kSpamRematchSaveBits);
  } else {
    std::lock_guard<std::mutex> lock(m_csSpamUpdate);
    // A request that came after this thread gave up the running flag has
    // started a thread of its own and its pending flag stays.
    if (!m_bSpamUpdateRunning) m_bSpamUpdatePending = false;
  }
}

bool CSpamRematch::IsSpamUpdatePending() const {
  std::lock_guard<std::mutex> lock(m_csSpamUpdate);
  return m_bSpamUpdatePending;
}

void CSpamRematch::ClearPendingUnlessRunning() {
  std::lock_guard<std::mutex> lock(m_csSpamUpdate);
  if (!m_bSpamUpdateRunning) m_bSpamUpdatePending = false;
}

bool CSpamRematch::IsThreadAlive() const {
  std::lock_guard<std::mutex> lock(m_csSpamUpdate);
  if (m_bForgotten) return false;
  for (const CThreadHandle& h : m_threads) {
    if (h.Wait(0) != WAIT_OBJECT_0) return true;
  }
  return false;
}

BOOL CSpamRematch::WaitForThreads(DWORD ms) {
  std::vector<CThreadHandle> threads;
  {
    std::lock_guard<std::mutex> lock(m_csSpamUpdate);
    threads = m_threads;
  }
  const ULONGLONG start = GetTickCount64();
  for (const CThreadHandle& h : threads) {
    DWORD left = ms;
    if (ms != INFINITE) {
      const ULONGLONG spent = GetTickCount64() - start;
      left = spent >= ms ? 0 : static_cast<DWORD>(ms - spent);
    }
    if (h.Wait(left) != WAIT_OBJECT_0) return FALSE;
  }
  return TRUE;
}

void CSpamRematch::ForgetThreads() {
  std::lock_guard<std::mutex> lock(m_csSpamUpdate);
  m_bForgotten = true;
}

void CSpamRematch::SpamWnd(LPARAM command) {
  if (m_host.IsSpamWndOpen()) {
    m_host.ActivateSpamWnd();
  } else if (!m_host.IsAccessBusy()) {
    m_host.OpenSpamWnd();
  }
  if (command != 0 && m_host.IsSpamWndOpen()) m_host.PostSpamWndCommand(static_cast<WPARAM>(command));
}
