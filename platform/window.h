// A non-visual window in the manner of the Windows class library: the
// hidden main window's stand-in. It has a handle, receives posted and sent
// messages and timers through its message loop (message_loop.h), and
// dispatches them to OnCommand, OnTimer and OnMessage.
//
// Handles come from a process-wide table and are never reused, so a message
// posted to a window that has been destroyed is dropped, never delivered to
// a dead object. A window is created, destroyed and called on its loop's
// thread; PostMessage and SendMessage (and the free functions taking an
// HWND) may be used from any thread, and so may GetSafeHwnd: a worker that
// posts to a window while the window is destroyed finds the live handle or
// none, and its post is then dropped.
#pragma once

#include <atomic>

#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/types.h"

class CMessageLoop;

class CWnd {
 public:
  CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  // Destroys the window if it still exists (without OnDestroy, whose
  // override is already gone: call DestroyWindow first to get it).
  virtual ~CWnd();

  // Creates the window on loop (nullptr: the calling thread's loop). FALSE
  // when the window already exists, there is no loop, or OnCreate
  // returned -1.
  BOOL Create(LPCTSTR className, LPCTSTR windowName, CMessageLoop* loop = nullptr);
  // The class library's form; position, size, styles, parent and menu mean
  // nothing for a window that is never shown and are ignored.
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, UINT_PTR idOrMenu, LPVOID param = nullptr);
  // Runs OnDestroy, kills the window's timers, retires the handle (waiting
  // messages for it are dropped) and then runs PostNcDestroy, after which
  // the object may delete itself. FALSE when there is no window.
  virtual BOOL DestroyWindow();

  HWND GetSafeHwnd() const { return m_hWnd; }
  CMessageLoop* GetMessageLoop() const;
  void SetWindowText(LPCTSTR text);
  void GetWindowText(CString& text) const;
  CString GetWindowClassName() const;

  // Queued to the window's loop; FALSE when the window is gone.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // On the loop's thread a direct call of WindowProc; from another thread
  // the message is queued and the caller waits for the result. 0 when the
  // window is gone (or goes before the message is handled).
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Periodic timer: WM_TIMER with wParam id every elapseMs (at least
  // USER_TIMER_MINIMUM). Setting an id that exists re-arms it with the new
  // interval. Returns id, 0 when the window is gone. Timer procedures are
  // not supported (timerProc must be null).
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc = nullptr);
  BOOL KillTimer(UINT_PTR id);

  // The live window object for a handle, nullptr for a dead or unknown
  // one. Only on the window's own thread.
  static CWnd* FromHandle(HWND hwnd);

  // Dispatch. WindowProc passes the message to OnWndMsg and falls back to
  // DefWindowProc when OnWndMsg returns FALSE. The base OnWndMsg sends
  // WM_COMMAND to OnCommand (FALSE there means "not handled"), WM_TIMER to
  // OnTimer, WM_CLOSE to OnClose and every other message to OnMessage.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnTimer(UINT_PTR id);
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Default handling: WM_CLOSE destroys the window; anything else gives 0.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called by Create once the handle exists; -1 cancels the creation.
  virtual int OnCreate();
  virtual void OnClose();
  virtual void OnDestroy();
  virtual void PostNcDestroy();

  // Written on the window's thread only; atomic for the posters.
  std::atomic<HWND> m_hWnd{nullptr};
};

// Any thread. FALSE for a handle that is dead or unknown, or a full queue.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// See CWnd::SendMessage.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void* timerProc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Delivers a message taken from a queue to its window (on the window's
// thread); 0 when the window is gone. A window procedure that throws is
// reported on stderr and the message counts as handled with result 0.
LRESULT DispatchMessage(const MSG* msg);
// The first live window (in creation order) with this class name and
// title (either may be null: any), within this process; nullptr if none.
HWND FindWindow(LPCTSTR className, LPCTSTR windowName);

namespace window_detail {
// Called by a message loop that is going away: its windows stay in the
// table (their handles stay valid for their objects) but take no more
// posts or timers.
void DetachLoop(CMessageLoop* loop);
}  // namespace window_detail
