/*
 * Maps window handles to window objects through one mutex-guarded table, and carries messages and
 * timers between callers and the window's loop. Posting, sending and timer calls look the handle
 * up under the lock, copy the shared queue pointer, and use the queue only after unlocking. On the
 * window's thread, DispatchMessage turns the handle back into an object and calls WindowProc,
 * which tries OnWndMsg and then DefWindowProc. Create enters the record before OnCreate runs, and
 * DestroyWindow removes it between OnDestroy and PostNcDestroy.
 */
#include "platform/window.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>

#include "platform/escaped_exceptions.h"
#include "platform/message_loop.h"

namespace window_detail {

struct Record {
  CWnd* wnd = nullptr;
  CMessageLoop* loop = nullptr;  // null once the loop is gone
  // Shared, so a caller that copied it under the lock can still use the queue after the record is
  // erased.
  std::shared_ptr<CThreadMessageQueue> queue;
  // Kept apart from loop so that SendMessage can still recognise the window's own thread after the
  // loop has been detached.
  DWORD threadId = 0;
  CString className;
  CString title;
};

// The process-wide window table, keyed by handle value in creation order.
// Never freed: other threads may post while the process exits.
struct Table {
  // Guards the map and nextHandle. It is not recursive: handlers must run with it released, and
  // the loop timer functions called under it must not come back into the table.
  std::mutex mutex;
  std::map<std::uintptr_t, Record> windows;
  // Starts at 1 because a null HWND means "no window", and only counts up, so map order is also
  // creation order.
  std::uintptr_t nextHandle = 1;
};

Table& GetTable() {
  static Table* table = new Table;
  return *table;
}

// Callers hold the table mutex around these calls. DetachLoop needs the same mutex, so the loop
// pointer cannot be cleared between the null check and its use.
struct LoopAccess {
  static void Arm(CMessageLoop* loop, HWND hwnd, UINT_PTR id, UINT ms) { loop->ArmTimer(hwnd, id, ms); }
  static bool Disarm(CMessageLoop* loop, HWND hwnd, UINT_PTR id) { return loop->DisarmTimer(hwnd, id); }
  static void DisarmAll(CMessageLoop* loop, HWND hwnd) { loop->DisarmTimers(hwnd); }
};

// Leaves queue and threadId in place, so a send from the window's own thread still reaches the
// object, while posts, timers and sends from other threads are refused.
void DetachLoop(CMessageLoop* loop) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (auto& [handle, record] : table.windows) {
    if (record.loop == loop) record.loop = nullptr;
  }
}

}  // namespace window_detail

namespace {

using window_detail::GetTable;
using window_detail::LoopAccess;
using window_detail::Record;

std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

// A SendMessage from another thread, run by the window's thread when it
// takes its messages.
class WindowSentMessage : public CSentMessage {
 public:
  WindowSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) : m_msg{hwnd, message, wParam, lParam, 0} {}

 protected:
  // The handle is looked up again when the message runs, so a window destroyed while the message
  // was queued gives 0.
  LRESULT Call() override { return DispatchMessage(&m_msg); }

 private:
  MSG m_msg;
};

// Retires a handle: its record and timers go; later posts fail.
void RemoveWindow(HWND hwnd) {
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(Key(hwnd));
  if (it == table.windows.end()) return;
  // Timers go first, while the record still names the loop that holds them.
  if (it->second.loop) LoopAccess::DisarmAll(it->second.loop, hwnd);
  table.windows.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------
// CWnd

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // After DestroyWindow the handle is already null and nothing is left to do, as when
  // PostNcDestroy deletes the object.
  if (m_hWnd) {
    RemoveWindow(m_hWnd);
    m_hWnd = nullptr;
  }
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, CMessageLoop* loop) {
  if (m_hWnd) return FALSE;
  if (!loop) loop = CMessageLoop::GetCurrent();
  if (!loop) return FALSE;
  auto queue = GetThreadMessageQueue(loop->GetThreadId());
  if (!queue) return FALSE;
  HWND hwnd;
  {
    auto& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    hwnd = reinterpret_cast<HWND>(table.nextHandle++);
    Record record;
    record.wnd = this;
    record.loop = loop;
    record.queue = std::move(queue);
    record.threadId = loop->GetThreadId();
    record.className = CString(className);
    record.title = CString(windowName);
    table.windows.emplace(Key(hwnd), std::move(record));
  }
  // Set before OnCreate so that the override can already post messages and start timers.
  m_hWnd = hwnd;
  // A cancelled creation goes through the full DestroyWindow, including PostNcDestroy, which may
  // delete the object; no member may be touched afterwards.
  if (OnCreate() == -1) {
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD /*exStyle*/, LPCTSTR className, LPCTSTR windowName, DWORD /*style*/, int /*x*/,
                    int /*y*/, int /*width*/, int /*height*/, HWND /*parent*/, UINT_PTR /*idOrMenu*/,
                    LPVOID /*param*/) {
  return Create(className, windowName, nullptr);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Runs while the handle is still live, so an override can still use the window's text, timers
  // and messages.
  OnDestroy();
  RemoveWindow(m_hWnd);
  m_hWnd = nullptr;
  PostNcDestroy();
  return TRUE;
}

CMessageLoop* CWnd::GetMessageLoop() const {
  if (!m_hWnd) return nullptr;
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(Key(m_hWnd));
  return it == table.windows.end() ? nullptr : it->second.loop;
}

void CWnd::SetWindowText(LPCTSTR text) {
  if (!m_hWnd) return;
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(Key(m_hWnd));
  if (it != table.windows.end()) it->second.title = CString(text);
}

void CWnd::GetWindowText(CString& text) const {
  text.Empty();
  if (!m_hWnd) return;
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(Key(m_hWnd));
  if (it != table.windows.end()) text = it->second.title;
}

CString CWnd::GetWindowClassName() const {
  if (!m_hWnd) return CString();
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(Key(m_hWnd));
  return it == table.windows.end() ? CString() : it->second.className;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc) {
  return ::SetTimer(m_hWnd, id, elapseMs, timerProc);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(Key(hwnd));
  // The lock ends here and does not keep the object alive; using the result relies on the window
  // being destroyed on this same thread.
  return it == table.windows.end() ? nullptr : it->second.wnd;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT dummy = 0;
  if (!result) result = &dummy;
  *result = 0;
  switch (message) {
    case WM_COMMAND:
      // The BOOL only says whether the command was handled; the message result stays 0 unless
      // DefWindowProc takes over.
      return OnCommand(wParam, lParam);
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    default:
      *result = OnMessage(message, wParam, lParam);
      return TRUE;
  }
}

BOOL CWnd::OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }

void CWnd::OnTimer(UINT_PTR /*id*/) {}

LRESULT CWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(message, wParam, lParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  if (message == WM_CLOSE) DestroyWindow();
  return 0;
}

int CWnd::OnCreate() { return 0; }

// A default close ends in DestroyWindow, so the object may be gone on return; the callers up to
// WindowProc then use only locals.
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }

void CWnd::OnDestroy() {}

void CWnd::PostNcDestroy() {}

// ---------------------------------------------------------------------------
// Free functions

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return FALSE;
  std::shared_ptr<CThreadMessageQueue> queue;
  DWORD time;
  {
    auto& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(Key(hwnd));
    if (it == table.windows.end() || !it->second.loop) return FALSE;
    queue = it->second.queue;
    // The cast keeps the low 32 bits, so the stamp wraps: 4294967301 becomes 5.
    time = static_cast<DWORD>(it->second.loop->NowMs());
  }
  // The window may be destroyed between the unlock and this call; the message is then queued, but
  // DispatchMessage finds no record and drops it.
  return queue->Post(MSG{hwnd, message, wParam, lParam, time}) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return 0;
  std::shared_ptr<CThreadMessageQueue> queue;
  bool sameThread;
  {
    auto& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(Key(hwnd));
    if (it == table.windows.end()) return 0;
    sameThread = it->second.threadId == GetCurrentThreadId();
    // Only a send from another thread needs a live loop to pick it up; on the window's own thread
    // the call is direct.
    if (!sameThread && !it->second.loop) return 0;
    queue = it->second.queue;
  }
  if (sameThread) {
    MSG msg{hwnd, message, wParam, lParam, 0};
    return DispatchMessage(&msg);
  }
  auto sent = std::make_shared<WindowSentMessage>(hwnd, message, wParam, lParam);
  if (!queue->Send(sent)) return 0;
  // Waits with the table unlocked: the window's thread takes that mutex in FromHandle, so holding
  // it here would deadlock.
  return sent->WaitResult();
}

BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Stays TRUE after the loop is detached, although PostMessage then returns FALSE.
  return table.windows.count(Key(hwnd)) ? TRUE : FALSE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void* timerProc) {
  if (!hwnd || timerProc) return 0;
  std::shared_ptr<CThreadMessageQueue> queue;
  {
    auto& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(Key(hwnd));
    if (it == table.windows.end() || !it->second.loop) return 0;
    LoopAccess::Arm(it->second.loop, hwnd, id, elapseMs);
    queue = it->second.queue;
  }
  // A loop waiting for its next timer must look again.
  queue->Interrupt();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (!hwnd) return FALSE;
  bool killed;
  std::shared_ptr<CThreadMessageQueue> queue;
  {
    auto& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(Key(hwnd));
    if (it == table.windows.end() || !it->second.loop) return FALSE;
    killed = LoopAccess::Disarm(it->second.loop, hwnd, id);
    queue = it->second.queue;
  }
  // With no timer removed, the loop's waiting time is unchanged and it need not be woken.
  if (killed) queue->Interrupt();
  return killed ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  CWnd* wnd = CWnd::FromHandle(msg->hwnd);
  if (!wnd) return 0;
  try {
    return wnd->WindowProc(msg->message, msg->wParam, msg->lParam);
  } catch (...) {
    // Room for the longest text: 17 characters of prefix, 8 hex digits and the terminator make 26.
    // WM_TIMER gives "window message 0x113".
    char where[40];
    std::snprintf(where, sizeof where, "window message 0x%X", msg->message);
    ReportEscapedException(where);
  }
  return 0;
}

HWND FindWindow(LPCTSTR className, LPCTSTR windowName) {
  auto& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const auto& [handle, record] : table.windows) {
    // The class name is compared without regard to case, the title exactly: "main" finds class
    // "Main" but not title "Main".
    if (className && record.className.CompareNoCase(className) != 0) continue;
    if (windowName && record.title.Compare(windowName) != 0) continue;
    return reinterpret_cast<HWND>(handle);
  }
  return nullptr;
}
