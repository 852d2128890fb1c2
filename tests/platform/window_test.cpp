/*
 * Checks windows and their messages on a test message loop that runs only when a test tells it to.
 * A test creates the loop first, since a window can be created only on a thread that has one, then
 * posts or sends messages and dispatches them with RunUntilIdle. Small window classes record what
 * reaches them. Much of the checking concerns lifetimes: a handle, a timer or a waiting sender
 * must stay harmless once its window or loop has gone.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_loop.h"

namespace {

class CountingWnd : public CWnd {
 public:
  // The result mixes both parameters so that a caller can tell its own answer: 4 and 2 give 42, 3
  // and 4 give 34.
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(message);
    if (onMessage) onMessage(message);
    return static_cast<LRESULT>(wParam * 10) + lParam;
  }
  // Records the command before deciding, so a refused one (wParam 0) is still counted.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back({wParam, lParam});
    return wParam != 0;
  }
  void OnDestroy() override { destroyed = true; }
  std::vector<UINT> seen;
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  std::function<void(UINT)> onMessage;
  bool destroyed = false;
};

TEST(CWnd, MessagesToADestroyedWindowAreDropped) {
  CTestMessageLoop loop;
  CountingWnd wnd;
  ASSERT_TRUE(wnd.Create(L"Cls", L"Title"));
  const HWND old = wnd.GetSafeHwnd();
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(IsWindow(old));
  // Still waiting when the window is destroyed, so it must be dropped and not delivered later; the
  // empty record below proves it.
  EXPECT_TRUE(wnd.PostMessage(WM_USER + 1));
  wnd.SetTimer(1, 100);
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_TRUE(wnd.destroyed);
  EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_FALSE(::PostMessage(old, WM_USER + 2, 0, 0));
  EXPECT_EQ(::SendMessage(old, WM_USER + 3, 0, 0), 0);
  EXPECT_EQ(loop.GetTimerCount(), 0u) << "a window's timers go with it";
  // Goes well past the 100 ms timer, which would have fired if it had outlived the window.
  loop.AdvanceBy(1000);
  EXPECT_TRUE(wnd.seen.empty());

  // The same object made again gets a new handle; the old one stays dead.
  ASSERT_TRUE(wnd.Create(L"Cls", L"Title"));
  // If the handle were used again, a stale copy held elsewhere would reach the new window.
  EXPECT_NE(wnd.GetSafeHwnd(), old);
  EXPECT_FALSE(::PostMessage(old, WM_USER + 4, 0, 0));
  EXPECT_TRUE(wnd.PostMessage(WM_USER + 5));
  loop.RunUntilIdle();
  EXPECT_EQ(wnd.seen, std::vector<UINT>({WM_USER + 5}));
}

// Deletes itself when destroyed, as windows owned by nobody do.
class SelfDeletingWnd : public CWnd {
 public:
  explicit SelfDeletingWnd(int* handled) : m_handled(handled) {}
  // DestroyWindow leads to PostNcDestroy, which deletes this object, so the count comes first and
  // no member may be touched after the call.
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override {
    ++*m_handled;
    DestroyWindow();
    return 0;
  }
  void PostNcDestroy() override { delete this; }

 private:
  int* m_handled;
};

TEST(CWnd, AWindowThatGoesWhileItsMessagesWaitGetsNoneOfThem) {
  CTestMessageLoop loop;
  int handled = 0;
  // Not deleted by the test: the window frees itself while the first message is handled.
  auto* wnd = new SelfDeletingWnd(&handled);
  ASSERT_TRUE(wnd->Create(L"Cls", L""));
  const HWND hwnd = wnd->GetSafeHwnd();
  // All three are queued before any is dispatched. The first destroys the window, and the other
  // two must then find no target, which leaves the count at 1.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(::PostMessage(hwnd, WM_USER + i, 0, 0));
  loop.RunUntilIdle();  // under the sanitizers a delivery to the freed object would show
  EXPECT_EQ(handled, 1);
}

TEST(CWnd, DispatchesCommandsTimersAndOtherMessages) {
  CTestMessageLoop loop;
  CountingWnd wnd;
  ASSERT_TRUE(wnd.Create(L"Cls", L""));
  EXPECT_EQ(wnd.SendMessage(WM_USER + 9, 4, 2), 42) << "on the window's thread SendMessage is a direct call";
  EXPECT_EQ(wnd.seen, std::vector<UINT>({WM_USER + 9}));
  wnd.PostMessage(WM_COMMAND, 576, 768);
  wnd.PostMessage(WM_COMMAND, 0, 0);  // not handled: default processing
  loop.RunUntilIdle();
  // Both commands arrive at OnCommand, the refused one too, while OnMessage has seen only the
  // direct send above.
  ASSERT_EQ(wnd.commands.size(), 2u);
  EXPECT_EQ(wnd.commands[0], std::make_pair(WPARAM{576}, LPARAM{768}));
  EXPECT_EQ(wnd.seen.size(), 1u) << "commands do not reach OnMessage";
}

TEST(CWnd, CloseDestroysByDefault) {
  CTestMessageLoop loop;
  CountingWnd wnd;
  ASSERT_TRUE(wnd.Create(L"Cls", L""));
  const HWND hwnd = wnd.GetSafeHwnd();
  EXPECT_TRUE(::PostMessage(hwnd, WM_CLOSE, 0, 0));
  loop.RunUntilIdle();
  EXPECT_TRUE(wnd.destroyed);
  EXPECT_FALSE(IsWindow(hwnd));
}

class RefusingWnd : public CWnd {
 public:
  // A negative result refuses the creation, and Create must then fail and leave no handle behind.
  int OnCreate() override { return -1; }
};

TEST(CWnd, CreationFailsWithoutALoopOrWhenOnCreateRefuses) {
  CWnd orphan;
  // Joined before the loop below exists, so neither thread has a loop when this Create is tried.
  std::thread([&] { EXPECT_FALSE(orphan.Create(L"Cls", L"")); }).join();
  CTestMessageLoop loop;
  RefusingWnd refusing;
  EXPECT_FALSE(refusing.Create(L"Cls", L""));
  EXPECT_EQ(refusing.GetSafeHwnd(), nullptr);
  CWnd twice;
  EXPECT_TRUE(twice.Create(L"Cls", L""));
  // The object already holds a living window, so a second Create is refused.
  EXPECT_FALSE(twice.Create(L"Cls", L""));
}

TEST(CWnd, SendMessageFromAnotherThreadWaitsForTheWindowsThread) {
  CTestMessageLoop loop;
  CountingWnd wnd;
  ASSERT_TRUE(wnd.Create(L"Cls", L""));
  const HWND hwnd = wnd.GetSafeHwnd();
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = ::SendMessage(hwnd, WM_USER + 1, 3, 4); });
  // Waits for the message to arrive without dispatching it, which is why the result is still -1 on
  // the next line.
  ASSERT_TRUE(loop.WaitForMessage(10000));
  EXPECT_EQ(result.load(), -1) << "the sender waits until the loop handles it";
  loop.RunUntilIdle();
  // The join must come after the dispatch. Before it, the sender would be waiting for this thread
  // while this thread waited for the sender.
  sender.join();
  EXPECT_EQ(result.load(), 34);
  EXPECT_EQ(wnd.seen, std::vector<UINT>({WM_USER + 1}));
}

TEST(CWnd, ASenderIsReleasedWhenTheWindowOrTheLoopGoes) {
  std::atomic<LRESULT> first{-1};
  std::atomic<LRESULT> second{-1};
  // Declared outside the block because the second sender can be joined only after the loop's
  // destructor has released it.
  std::thread a, b;
  {
    CTestMessageLoop loop;
    CountingWnd wnd;
    ASSERT_TRUE(wnd.Create(L"Cls", L""));
    const HWND hwnd = wnd.GetSafeHwnd();
    a = std::thread([&first, hwnd] { first = ::SendMessage(hwnd, WM_USER + 1, 1, 1); });
    ASSERT_TRUE(loop.WaitForMessage(10000));
    // Destroys the window while the sender is blocked on it. The sender must get 0 instead of
    // waiting forever.
    wnd.DestroyWindow();
    loop.RunUntilIdle();  // the sent message finds no window
    a.join();
    EXPECT_EQ(first.load(), 0);

    CountingWnd other;
    ASSERT_TRUE(other.Create(L"Cls", L""));
    const HWND otherHwnd = other.GetSafeHwnd();
    b = std::thread([&second, otherHwnd] { second = ::SendMessage(otherHwnd, WM_USER + 2, 1, 1); });
    ASSERT_TRUE(loop.WaitForMessage(10000));
    // The loop goes without handling it.
  }
  // Would hang here if the loop went without answering its pending sends.
  b.join();
  EXPECT_EQ(second.load(), 0);
}

TEST(CWnd, FindWindowByClassAndTitle) {
  CTestMessageLoop loop;
  CWnd a, b;
  ASSERT_TRUE(a.CreateEx(0, L"QuillonWindowClass", L"QuillonWindow", 0, 0, 0, 0, 0, nullptr, 0));
  // Shares its title with the first window, so only the class name tells the two apart. A null
  // argument to FindWindow matches anything.
  ASSERT_TRUE(b.Create(L"Other", L"QuillonWindow"));
  EXPECT_EQ(FindWindow(L"QuillonWindowClass", L"QuillonWindow"), a.GetSafeHwnd());
  EXPECT_EQ(FindWindow(L"quillonwindowclass", nullptr), a.GetSafeHwnd()) << "class names ignore case";
  EXPECT_EQ(FindWindow(L"Other", nullptr), b.GetSafeHwnd());
  EXPECT_EQ(FindWindow(nullptr, L"quillonwindow"), nullptr) << "titles do not";
  CString title;
  b.SetWindowText(L"Renamed");
  b.GetWindowText(title);
  EXPECT_EQ(title, L"Renamed");
  a.DestroyWindow();
  EXPECT_EQ(FindWindow(L"QuillonWindowClass", nullptr), nullptr);
}

TEST(CWnd, WindowOutlivingItsLoopTakesNoMorePosts) {
  // Declared before the inner block so that it is destroyed after the loop and keeps its handle
  // meanwhile.
  CountingWnd wnd;
  HWND hwnd;
  {
    CTestMessageLoop loop;
    ASSERT_TRUE(wnd.Create(L"Cls", L""));
    hwnd = wnd.GetSafeHwnd();
    wnd.SetTimer(1, 10);
  }
  EXPECT_FALSE(::PostMessage(hwnd, WM_USER, 0, 0));
  // With no loop left there is nothing to run a timer, and 0 reports the failure. DestroyWindow
  // must still succeed so that the object can be cleaned up.
  EXPECT_EQ(wnd.SetTimer(2, 10), 0u);
  EXPECT_EQ(wnd.GetMessageLoop(), nullptr);
  EXPECT_TRUE(wnd.DestroyWindow());
}

}  // namespace
