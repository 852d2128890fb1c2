// The glue on wx's own event loop, without a display: posts from another
// thread and the hidden window's timers are delivered through it, and the
// loop's quit reaches the program.
#include "program/loop_glue.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/evtloop.h>
#include <wx/unix/evtloop.h>

#include <thread>

#include "platform/message_loop.h"
#include "platform/window.h"

namespace {

class TickingWnd : public CWnd {
 public:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER + 7) ++posted;
    return CWnd::OnMessage(message, wParam, lParam);
  }
  void OnTimer(UINT_PTR id) override {
    if (id == 1 && ++ticks == 3) KillTimer(1);
  }
  int posted = 0;
  int ticks = 0;
};

TEST(LoopGlue, PostsAndTimersRunOnTheToolkitLoop) {
  wxInitializer init;
  ASSERT_TRUE(init.IsOk());
  wxConsoleEventLoop evtLoop;
  wxEventLoopActivator active(&evtLoop);

  CRealTimeMessageLoop loop;
  TickingWnd wnd;
  ASSERT_TRUE(wnd.Create(L"Cls", L"Title", &loop));
  bool quit = false;
  CWxLoopGlue glue(loop, [&] {
    quit = true;
    evtLoop.Exit();
  });
  wnd.SetTimer(1, 20);
  std::thread poster([&] {
    for (int i = 0; i < 5; ++i) wnd.PostMessage(WM_USER + 7);
  });
  poster.join();
  // The loop is asked to quit once the timer has fired three times.
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (wnd.ticks >= 3) loop.Quit(0);
  });
  watch.Start(10);
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { evtLoop.Exit(); });
  guard.StartOnce(10000);
  evtLoop.Run();
  EXPECT_EQ(wnd.posted, 5);
  EXPECT_EQ(wnd.ticks, 3);
  EXPECT_TRUE(quit);
  wnd.DestroyWindow();
}

}  // namespace
