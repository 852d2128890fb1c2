// Worker threads in the manner of the Windows class library, with one
// message queue per thread.
//
// Every thread started through CWinThread / AfxBeginThread, and every
// thread that calls RegisterCurrentThread (the message loop's thread does),
// gets a small process-unique id (1, 2, 3 ...; never reused) and a message
// queue. GetCurrentThreadId() returns that id, and 0 on a thread that this
// layer did not start or register. A thread's queue accepts posts from any
// thread from the moment its id exists until the thread ends; a post to an
// ended thread fails. Each queue has an eventfd that is readable while the
// queue holds a message (or a quit request), so a thread can poll() its
// socket and its queue together.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/types.h"

// Opaque window handle (see window.h); never dereferenced.
struct HWND__;
using HWND = HWND__*;

struct MSG {
  HWND hwnd = nullptr;  // null for a thread message
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // tick count (ms) when posted
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Exit code of a thread whose procedure let an exception escape (the
// thread ends; the process goes on).
constexpr DWORD kUncaughtExceptionExitCode = 0xE06D7363;

// A message sent (not posted) to a window of another thread. The sender
// waits in WaitResult; the receiving thread runs Deliver while it takes
// messages from its queue. A message that can no longer be delivered (the
// queue closed, the window is gone) is abandoned with result 0, so a
// sender is never left waiting for a thread that has ended.
class CSentMessage {
 public:
  virtual ~CSentMessage() = default;
  void Deliver();
  void Abandon();
  LRESULT WaitResult();

 protected:
  virtual LRESULT Call() = 0;

 private:
  void Complete(LRESULT result);

  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_done = false;
  LRESULT m_result = 0;
};

// The message queue of one thread. Posting is safe from any thread;
// taking messages (Peek, Get) belongs to the owning thread.
class CThreadMessageQueue {
 public:
  // As on Windows, a queue holds at most this many posted messages; a post
  // beyond it fails, so a runaway poster cannot exhaust memory.
  static constexpr size_t kMaxPostedMessages = 10000;

  CThreadMessageQueue();
  CThreadMessageQueue(const CThreadMessageQueue&) = delete;
  CThreadMessageQueue& operator=(const CThreadMessageQueue&) = delete;
  ~CThreadMessageQueue();

  // false when the queue is closed or full.
  bool Post(const MSG& msg);
  // false when the queue is closed (the message is then abandoned).
  bool Send(std::shared_ptr<CSentMessage> message);
  // Windows' quit request: returned as WM_QUIT (wParam = exitCode) once no
  // other posted message is waiting.
  void PostQuit(int exitCode);

  // Takes (remove) or copies the first posted message for hwnd (any when
  // null) with an id in [minMsg, maxMsg] (0, 0: every id). Sent messages
  // waiting in the queue are delivered first, on the calling thread.
  bool Peek(MSG* out, HWND hwnd, UINT minMsg, UINT maxMsg, bool remove);
  // Blocks until Peek(remove) succeeds. false only when the queue was
  // closed while waiting.
  bool Get(MSG* out, HWND hwnd, UINT minMsg, UINT maxMsg);
  // Waits up to timeoutMs (INFINITE: no limit) until a message or quit
  // request is waiting or Interrupt is called. true when one is waiting.
  bool WaitForMessage(DWORD timeoutMs);
  // The same, but also returns at once when Interrupt was called since
  // InterruptStamp returned stamp: a waiter that looks at its timers
  // before waiting takes the stamp first, so no change slips between.
  bool WaitForMessage(DWORD timeoutMs, unsigned long long stamp);
  unsigned long long InterruptStamp() const;
  // Ends a WaitForMessage early (and calls the wake callback), for changes
  // the waiter must look at that are not messages, such as a new timer.
  void Interrupt();

  // Readable (POLLIN) while a posted message, a sent message or a quit
  // request is waiting. Owned by the queue; -1 if eventfd failed.
  int GetFd() const { return m_fd; }
  bool IsEmpty() const;
  size_t GetCount() const;

  // Discards the waiting messages (sent ones are abandoned) and the quit
  // request.
  void Clear();
  // Clear, and every later post or send fails.
  void Close();
  bool IsClosed() const;

  // Called after every successful post or send and every Interrupt, on the
  // posting thread, with no lock held. For a GUI loop that must be told to
  // look at the queue. Empty to remove.
  void SetWakeCallback(std::function<void()> wake);

 private:
  struct Item {
    MSG msg;
    std::shared_ptr<CSentMessage> sent;
  };
  void UpdateFdLocked();
  void Wake();
  bool TakeSentLocked(std::shared_ptr<CSentMessage>* out);
  bool PeekLocked(std::unique_lock<std::mutex>& lock, MSG* out, HWND hwnd, UINT minMsg, UINT maxMsg, bool remove);

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Item> m_items;
  size_t m_postedCount = 0;
  bool m_quit = false;
  int m_quitCode = 0;
  bool m_closed = false;
  unsigned long long m_interrupts = 0;
  unsigned long long m_version = 0;  // bumped by every change a Get waits for
  int m_fd = -1;
  bool m_fdSignaled = false;
  std::shared_ptr<const std::function<void()>> m_wake;
};

namespace thread_detail {
struct ThreadState;
}

// A handle to a thread's end: stays valid after the thread and its
// CWinThread object are gone (the thread's id is never reused). Copyable.
class CThreadHandle {
 public:
  CThreadHandle() = default;
  explicit CThreadHandle(std::shared_ptr<thread_detail::ThreadState> state) : m_state(std::move(state)) {}

  bool IsValid() const { return m_state != nullptr; }
  explicit operator bool() const { return IsValid(); }
  DWORD GetThreadId() const;
  // WAIT_OBJECT_0 once the thread has ended (including its object's
  // auto-deletion), WAIT_TIMEOUT after ms, WAIT_FAILED for an empty handle.
  DWORD Wait(DWORD ms) const;
  // STILL_ACTIVE while the thread runs, then its exit code.
  BOOL GetExitCode(DWORD* code) const;
  // The previous suspend count, (DWORD)-1 for an empty handle. See
  // CWinThread::ResumeThread.
  DWORD Resume() const;
  void Close() { m_state.reset(); }

 private:
  std::shared_ptr<thread_detail::ThreadState> m_state;
};

DWORD WaitForSingleObject(const CThreadHandle& thread, DWORD ms);
BOOL GetExitCodeThread(const CThreadHandle& thread, DWORD* code);
DWORD ResumeThread(const CThreadHandle& thread);

using AFX_THREADPROC = UINT (*)(LPVOID);

// A worker thread. Either give it a procedure (the class library's worker
// thread) or derive and override InitInstance / Run / ExitInstance (its
// user-interface thread): on the new thread InitInstance runs; when it
// returns FALSE, ExitInstance runs at once, otherwise Run runs the message
// loop until WM_QUIT and then calls ExitInstance, whose result is the exit
// code. With m_bAutoDelete (the default) the object deletes itself on its
// thread after that, so a pointer to it must not be used once the thread
// may have ended: keep m_hThread (a copy) to wait for it. An object without
// auto-deletion is deleted by its owner; its destructor waits for the
// thread to end (a thread still suspended at creation is abandoned).
class CWinThread {
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;
  virtual ~CWinThread();

  // Starts the thread (CREATE_SUSPENDED: it waits for ResumeThread). The
  // id, handle and queue exist when this returns. Stack size and security
  // are ignored. FALSE when the thread cannot be started or already was.
  BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, void* security = nullptr);

  // Returns the previous suspend count. A resume that arrives while the
  // thread runs unsuspended is remembered and cancels its next
  // SuspendThread, so a release that overtakes the suspension is not lost.
  DWORD ResumeThread();
  // Only a thread may suspend itself (a POSIX thread cannot be stopped from
  // outside): on its own thread this blocks until ResumeThread and returns
  // the previous count; from another thread it returns (DWORD)-1.
  DWORD SuspendThread();
  // Priorities are accepted and remembered; the scheduler is not changed.
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority() const { return m_nPriority; }

  // Posts to this thread's queue; FALSE before CreateThread and after the
  // thread ended.
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // See CThreadHandle.
  DWORD Wait(DWORD ms) const { return m_hThread.Wait(ms); }
  BOOL GetExitCode(DWORD* code) const { return m_hThread.GetExitCode(code); }
  // The eventfd of this thread's queue (-1 before CreateThread).
  int GetQueueFd() const;

  // Run on the thread.
  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();
  // Return TRUE to consume a message before it is dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Stands in for the message map's thread-message entries: handle the
  // message and return TRUE, or return FALSE to drop it.
  virtual BOOL OnThreadMessage(MSG* msg);

  // Waits for and handles one message of this thread's queue (into
  // m_msgCur). FALSE when it was WM_QUIT or the queue closed. For Run
  // overrides that wait on more than the queue: call it when GetQueueFd()
  // is readable, or use PeekMessage / DispatchThreadMessage.
  BOOL PumpMessage();
  void DispatchThreadMessage(MSG* msg);

  DWORD m_nThreadID = 0;
  CThreadHandle m_hThread;
  BOOL m_bAutoDelete = TRUE;
  MSG m_msgCur{};
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;

 private:
  static void Entry(CWinThread* self, std::shared_ptr<thread_detail::ThreadState> state);

  std::shared_ptr<thread_detail::ThreadState> m_state;
  int m_nPriority = THREAD_PRIORITY_NORMAL;
};

// Creates a worker thread object (auto-deleting) and starts it; nullptr
// when it cannot be started. The object may already be deleted when the
// call returns unless the thread was created suspended.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);

// The calling thread's id: non-zero on a thread started through
// CWinThread or registered with RegisterCurrentThread, 0 on any other.
DWORD GetCurrentThreadId();
inline DWORD AfxGetThreadId() { return GetCurrentThreadId(); }
// The CWinThread object running the calling thread, nullptr on others.
CWinThread* AfxGetThread();
// Gives the calling thread an id and a queue if it has none (threads not
// started through this layer, such as the program's main thread); returns
// the id. The registration ends when the thread ends.
DWORD RegisterCurrentThread();
// The id of the thread that runs the program's message loop (0 when none);
// set by the message loop.
DWORD GetMainThreadId();
void SetMainThreadId(DWORD id);

// The queue of a live thread (nullptr when the id is unknown or ended) and
// of the calling thread (nullptr when it has none).
std::shared_ptr<CThreadMessageQueue> GetThreadMessageQueue(DWORD threadId);
std::shared_ptr<CThreadMessageQueue> GetCurrentThreadMessageQueue();
// The eventfd of the calling thread's queue, -1 when it has none.
int GetThreadMessageQueueFd();

// FALSE when the thread is unknown or has ended, or its queue is full.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
inline BOOL PostThreadMessage(CWinThread* thread, UINT message, WPARAM wParam, LPARAM lParam) {
  return thread ? thread->PostThreadMessage(message, wParam, lParam) : FALSE;
}
// The calling thread's queue. GetMessage blocks; it returns FALSE for
// WM_QUIT, -1 when the calling thread has no queue, TRUE otherwise.
BOOL GetMessage(MSG* msg, HWND hwnd = nullptr, UINT minMsg = 0, UINT maxMsg = 0);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT removeFlags);
inline BOOL PeekMessage(MSG* msg, BOOL remove) { return PeekMessage(msg, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE); }
// Asks the calling thread's message loop to end with exitCode.
void PostQuitMessage(int exitCode);
