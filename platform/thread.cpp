/*
 * Gives threads an id, a message queue and an end that others can wait for. One shared ThreadState
 * ties these together: the registry finds it by id, thread-locals reach it on its own thread, and
 * handles keep it after the thread is gone. CreateThread registers the state and starts Entry,
 * which waits out a suspended start, runs the procedure or the virtual methods, unregisters,
 * deletes the object if asked and signals the end last. Senders and posters add to a queue under
 * its lock, while delivery and wake callbacks run outside it. Registry, state and queue locks are
 * taken one at a time.
 */
#include "platform/thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/sync.h"
#include "platform/window.h"

namespace thread_detail {
struct ThreadState {
  DWORD id = 0;
  std::shared_ptr<CThreadMessageQueue> queue;
  // Guards the flags and counts below. The id and queue are set before the state is shared and
  // stay fixed, so they are read without it.
  std::mutex mutex;
  // Serves two kinds of waiters, those waiting for ended and those waiting for suspendCount to
  // reach 0, so it must be signalled with notify_all.
  std::condition_variable cv;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  int suspendCount = 0;
  // A flag and not a count: several resumes of an unsuspended thread cancel only one later
  // suspension.
  bool resumeCredit = false;
  bool running = false;       // past the suspension of CREATE_SUSPENDED
  bool abandoned = false;     // deleted by its owner before it ever ran
  bool objectDeleted = false; // its CWinThread was deleted by another thread
};
}  // namespace thread_detail

using thread_detail::ThreadState;

namespace {

// The registry of live threads. Allocated once and never freed: detached
// threads may still reach it while the process runs its exit handlers.
struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<ThreadState>> live;
};

Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Starts at 1 because id 0 stands for a thread without a state.
std::atomic<DWORD> g_nextThreadId{1};
std::atomic<DWORD> g_mainThreadId{0};

thread_local std::shared_ptr<ThreadState> t_state;
thread_local CWinThread* t_thread = nullptr;

// The queue is in place before the state enters the map, so a lookup by id cannot find a state
// without one.
std::shared_ptr<ThreadState> NewRegisteredState() {
  auto state = std::make_shared<ThreadState>();
  state->id = g_nextThreadId.fetch_add(1);
  state->queue = std::make_shared<CThreadMessageQueue>();
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.live.emplace(state->id, state);
  return state;
}

// From here on posts to the thread fail.
void Unregister(const std::shared_ptr<ThreadState>& state) {
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.live.erase(state->id);
  }
  // A poster may have fetched the queue just before the erase. Closing it makes that late post
  // fail too, and releases senders still waiting for a result. The registry lock is already
  // released here, so messages are not abandoned or destroyed under it.
  state->queue->Close();
}

// Exit code and flag change under one lock, so whoever sees ended also sees the final code.
void MarkEnded(const std::shared_ptr<ThreadState>& state, DWORD exitCode) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->ended = true;
    state->exitCode = exitCode;
  }
  state->cv.notify_all();
}

// A thread registered with RegisterCurrentThread ends its registration
// when it ends.
struct Registration {
  // A reference of its own, so the destructor does not depend on t_state still being alive while
  // the thread's locals are destroyed.
  std::shared_ptr<ThreadState> state;
  ~Registration() {
    if (!state) return;
    Unregister(state);
    MarkEnded(state, 0);
  }
};
thread_local Registration t_registration;

// The id range is inclusive. A window filter also rules out thread messages, since their hwnd is
// null.
bool Matches(const MSG& msg, HWND hwnd, UINT minMsg, UINT maxMsg) {
  if (hwnd && msg.hwnd != hwnd) return false;
  if (minMsg == 0 && maxMsg == 0) return true;
  return msg.message >= minMsg && msg.message <= maxMsg;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSentMessage

void CSentMessage::Deliver() {
  LRESULT result = 0;
  try {
    result = Call();
  } catch (...) {
    // The sender must be released even when Call throws; it gets 0, and the exception goes on to
    // whoever was taking messages on the receiving thread.
    Complete(0);
    throw;
  }
  Complete(result);
}

void CSentMessage::Abandon() { Complete(0); }

// The first completion wins: if Deliver has stored 7, a later Abandon leaves 7 in place.
void CSentMessage::Complete(LRESULT result) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_done) return;
    m_done = true;
    m_result = result;
  }
  m_cv.notify_all();
}

LRESULT CSentMessage::WaitResult() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_done; });
  return m_result;
}

// ---------------------------------------------------------------------------
// CThreadMessageQueue

CThreadMessageQueue::CThreadMessageQueue() {
  // Non-blocking, because the descriptor is read and written with the queue's lock held. If
  // creation fails, waits on the condition variable still work and only polling is lost.
  m_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m_fd < 0) std::fprintf(stderr, "CThreadMessageQueue: eventfd failed (errno %d)\n", errno);
}

CThreadMessageQueue::~CThreadMessageQueue() {
  // Releases waiting senders, and must come before the close because it may still read the
  // descriptor.
  Clear();
  if (m_fd >= 0) ::close(m_fd);
}

// Call with m_mutex held after each change to m_items or m_quit. The eventfd is touched only when
// the queue turns from empty to non-empty or back: three posts cause one write, and taking the
// third message causes one read. A failed write leaves m_fdSignaled false, so the next change
// tries again.
void CThreadMessageQueue::UpdateFdLocked() {
  if (m_fd < 0) return;
  const bool want = !m_items.empty() || m_quit;
  if (want && !m_fdSignaled) {
    std::uint64_t one = 1;
    if (::write(m_fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) m_fdSignaled = true;
  } else if (!want && m_fdSignaled) {
    std::uint64_t value = 0;
    if (::read(m_fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) m_fdSignaled = false;
  }
}

void CThreadMessageQueue::Wake() {
  // Taking a reference under the lock lets SetWakeCallback replace the function while this call is
  // still running it, and lets the callback use the queue without deadlock.
  std::shared_ptr<const std::function<void()>> wake;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    wake = m_wake;
  }
  if (wake && *wake) (*wake)();
}

bool CThreadMessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || m_postedCount >= kMaxPostedMessages) return false;
    // A null sent pointer marks the item as posted. Only such items count towards the limit.
    m_items.push_back(Item{msg, nullptr});
    ++m_postedCount;
    ++m_version;
    UpdateFdLocked();
  }
  m_cv.notify_all();
  Wake();
  return true;
}

bool CThreadMessageQueue::Send(std::shared_ptr<CSentMessage> message) {
  if (!message) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_closed) {
      m_items.push_back(Item{MSG{}, message});
      ++m_version;
      UpdateFdLocked();
      // From here a non-null message means that the queue refused it, which the check after the
      // lock relies on.
      message.reset();
    }
  }
  if (message) {
    message->Abandon();
    return false;
  }
  m_cv.notify_all();
  Wake();
  return true;
}

// The quit request is a flag beside the items, so it needs no room in a full queue and repeated
// requests merge: PostQuit(1) followed by PostQuit(2) yields one WM_QUIT with code 2.
void CThreadMessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return;
    m_quit = true;
    m_quitCode = exitCode;
    ++m_version;
    UpdateFdLocked();
  }
  m_cv.notify_all();
  Wake();
}

// Hands out the oldest sent message and removes its item, so that the caller can run it after
// releasing the lock it holds here.
bool CThreadMessageQueue::TakeSentLocked(std::shared_ptr<CSentMessage>* out) {
  // Every look at the queue asks first for a sent message: with thousands
  // posted behind none, a walk of them each time made the loop's work grow
  // with the square of the posts.
  if (m_items.size() == m_postedCount) return false;
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (it->sent) {
      *out = std::move(it->sent);
      m_items.erase(it);
      UpdateFdLocked();
      return true;
    }
  }
  return false;
}

// Entered and normally left with the lock held, but released around each delivery. The queue may
// change meanwhile, so callers must not rely on anything they read before the call.
bool CThreadMessageQueue::PeekLocked(std::unique_lock<std::mutex>& lock, MSG* out, HWND hwnd, UINT minMsg,
                                     UINT maxMsg, bool remove) {
  // Sent messages go before posted ones, as on Windows; their senders wait.
  std::shared_ptr<CSentMessage> sent;
  while (TakeSentLocked(&sent)) {
    lock.unlock();
    sent->Deliver();
    // Dropped before locking again, so that if this is the last reference the message's destructor
    // runs without the queue's lock.
    sent.reset();
    lock.lock();
  }
  // Only posted items are left here, as the lock has been held since TakeSentLocked found no sent
  // one. The blank MSG of a sent item would otherwise match an open filter, and lowering
  // m_postedCount would be wrong for it.
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (!Matches(it->msg, hwnd, minMsg, maxMsg)) continue;
    if (out) *out = it->msg;
    if (remove) {
      m_items.erase(it);
      --m_postedCount;
      UpdateFdLocked();
    }
    return true;
  }
  // Reached only when no posted message matched. A window filter, or an id range without WM_QUIT,
  // leaves the request pending for a later call.
  if (m_quit && !hwnd && Matches(MSG{nullptr, WM_QUIT, 0, 0, 0}, nullptr, minMsg, maxMsg)) {
    if (out) *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount()};
    if (remove) {
      m_quit = false;
      UpdateFdLocked();
    }
    return true;
  }
  return false;
}

bool CThreadMessageQueue::Peek(MSG* out, HWND hwnd, UINT minMsg, UINT maxMsg, bool remove) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return PeekLocked(lock, out, hwnd, minMsg, maxMsg, remove);
}

bool CThreadMessageQueue::Get(MSG* out, HWND hwnd, UINT minMsg, UINT maxMsg) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (PeekLocked(lock, out, hwnd, minMsg, maxMsg, true)) return true;
    if (m_closed) return false;
    // Read under the same lock as the failed look, so a post after that look changes m_version and
    // is not missed. Waiting for a non-empty queue instead would spin whenever the waiting
    // messages do not match the filter.
    const unsigned long long seen = m_version;
    m_cv.wait(lock, [&] { return m_version != seen || m_closed; });
  }
}

// The stamp is taken now, so an Interrupt from before this call does not end the wait.
bool CThreadMessageQueue::WaitForMessage(DWORD timeoutMs) { return WaitForMessage(timeoutMs, InterruptStamp()); }

bool CThreadMessageQueue::WaitForMessage(DWORD timeoutMs, unsigned long long stamp) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto ready = [&] { return !m_items.empty() || m_quit || m_closed || m_interrupts != stamp; };
  if (timeoutMs == INFINITE) {
    m_cv.wait(lock, ready);
  } else {
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  // False after a timeout, an interrupt or a close. No filter applies, so true does not promise
  // that a filtered Peek will find something.
  return !m_items.empty() || m_quit;
}

unsigned long long CThreadMessageQueue::InterruptStamp() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_interrupts;
}

// Leaves m_version and the eventfd alone: a blocked Get sleeps on and a poller sees nothing, so a
// loop that waits in another way depends on the wake callback.
void CThreadMessageQueue::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_interrupts;
  }
  m_cv.notify_all();
  Wake();
}

bool CThreadMessageQueue::IsEmpty() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items.empty() && !m_quit;
}

// Counts posted and sent messages but not a quit request, so it can be 0 while IsEmpty returns
// false.
size_t CThreadMessageQueue::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items.size();
}

void CThreadMessageQueue::Clear() {
  // The items are moved out under the lock, then abandoned and destroyed outside it.
  std::deque<Item> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_items);
    m_postedCount = 0;
    m_quit = false;
    ++m_version;
    UpdateFdLocked();
  }
  for (Item& item : dropped) {
    if (item.sent) item.sent->Abandon();
  }
}

void CThreadMessageQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set before clearing: a Send that arrived between a clear and a later close would stay in the
    // queue with its sender waiting. The lock is released in between because Clear takes it too.
    m_closed = true;
  }
  Clear();
  m_cv.notify_all();
}

bool CThreadMessageQueue::IsClosed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_closed;
}

void CThreadMessageQueue::SetWakeCallback(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (wake) {
    m_wake = std::make_shared<const std::function<void()>>(std::move(wake));
  } else {
    m_wake.reset();
  }
}

// ---------------------------------------------------------------------------
// CThreadHandle

DWORD CThreadHandle::GetThreadId() const { return m_state ? m_state->id : 0; }

// A timeout of 0 only tests whether the thread has ended.
DWORD CThreadHandle::Wait(DWORD ms) const {
  if (!m_state) return WAIT_FAILED;
  std::unique_lock<std::mutex> lock(m_state->mutex);
  auto ended = [this] { return m_state->ended; };
  if (ms == INFINITE) {
    m_state->cv.wait(lock, ended);
    return WAIT_OBJECT_0;
  }
  return m_state->cv.wait_for(lock, std::chrono::milliseconds(ms), ended) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CThreadHandle::GetExitCode(DWORD* code) const {
  if (!m_state || !code) return FALSE;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  *code = m_state->ended ? m_state->exitCode : STILL_ACTIVE;
  return TRUE;
}

// For a thread created suspended, the first call returns 1 and lets it run. A second call returns
// 0 and leaves a credit, so the thread's next SuspendThread returns at once.
DWORD CThreadHandle::Resume() const {
  if (!m_state) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (m_state->ended) return 0;
  const DWORD previous = static_cast<DWORD>(m_state->suspendCount);
  if (m_state->suspendCount > 0) {
    if (--m_state->suspendCount == 0) m_state->cv.notify_all();
  } else {
    m_state->resumeCredit = true;
  }
  return previous;
}

DWORD WaitForSingleObject(const CThreadHandle& thread, DWORD ms) { return thread.Wait(ms); }
BOOL GetExitCodeThread(const CThreadHandle& thread, DWORD* code) { return thread.GetExitCode(code); }
DWORD ResumeThread(const CThreadHandle& thread) { return thread.Resume(); }

// ---------------------------------------------------------------------------
// CWinThread

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
  // On the thread's own delete, waiting for ended would block forever, because Entry sets it only
  // after the delete returns.
  if (!m_state || t_state == m_state) return;
  // Deleted by another thread: the thread must not run on (or delete) a
  // dead object. One that never started is abandoned; a running one is
  // waited for.
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->objectDeleted = true;
  if (!m_state->running && m_state->suspendCount > 0) {
    m_state->abandoned = true;
    // Lets Entry out of its first wait; abandoned is set under the same lock, so Entry sees both.
    // A thread already past that wait is not released here and has to end by itself.
    m_state->suspendCount = 0;
    m_state->cv.notify_all();
  }
  m_state->cv.wait(lock, [this] { return m_state->ended; });
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT /*stackSize*/, void* /*security*/) {
  // An object starts at most one thread, though a failed start clears m_state below so that
  // another attempt is possible.
  if (m_state) return FALSE;
  auto state = NewRegisteredState();
  state->suspendCount = (createFlags & CREATE_SUSPENDED) ? 1 : 0;
  m_state = state;
  m_nThreadID = state->id;
  m_hThread = CThreadHandle(state);
  try {
    // Nothing of this object may be touched after the thread starts: an
    // auto-deleting thread may already be gone when the constructor of
    // std::thread returns.
    std::thread(&CWinThread::Entry, this, state).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "CWinThread::CreateThread: %s\n", e.what());
    Unregister(state);
    // Wakes anyone who copied the handle or holds the state. Clearing m_state afterwards keeps the
    // destructor from waiting for a thread that never existed.
    MarkEnded(state, 0);
    m_state.reset();
    m_nThreadID = 0;
    m_hThread.Close();
    return FALSE;
  }
  return TRUE;
}

// Holds its own reference to the state, which must outlive self for the steps after the delete.
void CWinThread::Entry(CWinThread* self, std::shared_ptr<ThreadState> state) {
  t_state = state;
  bool abandoned;
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait(lock, [&] { return state->suspendCount == 0; });
    state->running = true;
    abandoned = state->abandoned;
  }
  DWORD exitCode = 0;
  // An abandoned thread runs no user code, does not touch self and ends with code 0.
  if (!abandoned) {
    t_thread = self;
    try {
      // A procedure takes precedence; InitInstance, Run and ExitInstance are then not called.
      if (self->m_pfnThreadProc) {
        exitCode = self->m_pfnThreadProc(self->m_pThreadParams);
      } else if (!self->InitInstance()) {
        exitCode = static_cast<DWORD>(self->ExitInstance());
      } else {
        exitCode = static_cast<DWORD>(self->Run());
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "thread %u: uncaught exception: %s\n", state->id, e.what());
      exitCode = kUncaughtExceptionExitCode;
    } catch (...) {
      std::fprintf(stderr, "thread %u: uncaught exception\n", state->id);
      exitCode = kUncaughtExceptionExitCode;
    }
  }
  // Before the delete, so that posts already fail and waiting senders are released when the object
  // goes away.
  Unregister(state);
  if (!abandoned) {
    bool deleteSelf;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // Read only now, so code running on the thread can still change m_bAutoDelete. When another
      // thread is in the destructor, that thread owns the deletion.
      deleteSelf = !state->objectDeleted && self->m_bAutoDelete;
    }
    // t_state must still be set here: the destructor recognises its own thread by it and returns
    // without waiting.
    if (deleteSelf) delete self;
  }
  t_thread = nullptr;
  // Signalled last, so a waiter may destroy what the thread's object
  // still referred to while it was being deleted.
  MarkEnded(state, exitCode);
  t_state.reset();
}

DWORD CWinThread::ResumeThread() { return m_hThread.Resume(); }

DWORD CWinThread::SuspendThread() {
  if (!m_state || t_state != m_state) return static_cast<DWORD>(-1);
  std::unique_lock<std::mutex> lock(m_state->mutex);
  if (m_state->resumeCredit) {
    m_state->resumeCredit = false;
    return 0;
  }
  const DWORD previous = static_cast<DWORD>(m_state->suspendCount);
  ++m_state->suspendCount;
  // The thread reaches this point only with a count of 0, so the count becomes 1, one resume ends
  // the wait and the value returned is 0.
  m_state->cv.wait(lock, [this] { return m_state->suspendCount == 0; });
  return previous;
}

BOOL CWinThread::SetThreadPriority(int priority) {
  m_nPriority = priority;
  return TRUE;
}

// The state outlives the thread, so after its end this meets a closed queue and fails cleanly with
// FALSE.
BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_state) return FALSE;
  return m_state->queue->Post(MSG{nullptr, message, wParam, lParam, GetTickCount()}) ? TRUE : FALSE;
}

int CWinThread::GetQueueFd() const { return m_state ? m_state->queue->GetFd() : -1; }

// With neither a procedure nor an override, the thread goes straight to ExitInstance and ends.
BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
  while (PumpMessage()) {
  }
  return ExitInstance();
}

// After WM_QUIT, m_msgCur.wParam holds the code of the quit request: PostQuitMessage(3) makes the
// thread end with 3.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::PreTranslateMessage(MSG* /*msg*/) { return FALSE; }

BOOL CWinThread::OnThreadMessage(MSG* /*msg*/) { return FALSE; }

BOOL CWinThread::PumpMessage() {
  if (!m_state) return FALSE;
  if (!m_state->queue->Get(&m_msgCur, nullptr, 0, 0)) return FALSE;
  // An ordinary posted message with the id WM_QUIT ends the loop as well, even with other messages
  // behind it.
  if (m_msgCur.message == WM_QUIT) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) DispatchThreadMessage(&m_msgCur);
  return TRUE;
}

void CWinThread::DispatchThreadMessage(MSG* msg) {
  if (msg->hwnd) {
    DispatchMessage(msg);
  } else {
    OnThreadMessage(msg);
  }
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD createFlags,
                           void* security) {
  if (!proc) return nullptr;
  auto* thread = new CWinThread(proc, param);
  // Set before the start, since the object may be gone once CreateThread has succeeded.
  thread->SetThreadPriority(priority);
  if (!thread->CreateThread(createFlags, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  return thread;
}

// ---------------------------------------------------------------------------
// Thread ids and queues

DWORD GetCurrentThreadId() { return t_state ? t_state->id : 0; }

CWinThread* AfxGetThread() { return t_thread; }

DWORD RegisterCurrentThread() {
  // A thread started through CWinThread keeps its id and gets no Registration, as Entry already
  // ends its state.
  if (t_state) return t_state->id;
  auto state = NewRegisteredState();
  state->running = true;
  t_registration.state = state;
  t_state = state;
  return state->id;
}

DWORD GetMainThreadId() { return g_mainThreadId.load(); }
void SetMainThreadId(DWORD id) { g_mainThreadId.store(id); }

// The returned reference keeps the queue usable after the lock is released; if the thread ends
// meanwhile, posts to it just fail.
std::shared_ptr<CThreadMessageQueue> GetThreadMessageQueue(DWORD threadId) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.live.find(threadId);
  return it == registry.live.end() ? nullptr : it->second->queue;
}

std::shared_ptr<CThreadMessageQueue> GetCurrentThreadMessageQueue() { return t_state ? t_state->queue : nullptr; }

int GetThreadMessageQueueFd() { return t_state ? t_state->queue->GetFd() : -1; }

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto queue = GetThreadMessageQueue(threadId);
  if (!queue) return FALSE;
  return queue->Post(MSG{nullptr, message, wParam, lParam, GetTickCount()}) ? TRUE : FALSE;
}

// The error value -1 is non-zero, so a loop must test for a result above 0 and not just for truth.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg) {
  if (!t_state || !msg) return -1;
  if (!t_state->queue->Get(msg, hwnd, minMsg, maxMsg)) return -1;
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// msg may be null: the call then only tests for a message, or discards it with PM_REMOVE. Other
// flag bits are ignored.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT removeFlags) {
  if (!t_state) return FALSE;
  return t_state->queue->Peek(msg, hwnd, minMsg, maxMsg, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
  if (t_state) t_state->queue->PostQuit(exitCode);
}
