/*
 * Exercises the platform layer's threads and thread message queues against real threads, with no
 * mocks. The first tests drive a queue object directly on one thread, checking that its file
 * descriptor tells whether a message waits. The later ones start workers, resume or suspend them,
 * post messages by thread id and read results once the thread has ended. Most workers report
 * through a struct or flag on the test's stack, so a test must wait for the thread before it reads
 * plain fields or lets them go out of scope. Waits that should succeed are bounded at ten seconds,
 * so a lost wake-up shows as a failed assertion.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace {

// With the default timeout of 0 this only samples the state and returns at once. A timeout, a poll
// error, or an event without POLLIN all count as not readable.
bool Readable(int fd, int timeoutMs = 0) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

TEST(ThreadMessageQueue, FdIsReadableExactlyWhileSomethingWaits) {
  CThreadMessageQueue queue;
  ASSERT_GE(queue.GetFd(), 0);
  EXPECT_FALSE(Readable(queue.GetFd()));
  // Two messages are needed here: after one is removed the descriptor must still be readable,
  // because it reports that the queue is not empty, not that a post has just happened.
  ASSERT_TRUE(queue.Post(MSG{nullptr, WM_USER + 1, 0, 0, 0}));
  ASSERT_TRUE(queue.Post(MSG{nullptr, WM_USER + 2, 0, 0, 0}));
  EXPECT_TRUE(Readable(queue.GetFd()));
  MSG msg;
  // The last argument says whether the message is taken out, and a 0, 0 range means no filter.
  // This first peek leaves the message, so the next one returns the same WM_USER + 1.
  ASSERT_TRUE(queue.Peek(&msg, nullptr, 0, 0, false));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_TRUE(Readable(queue.GetFd())) << "a peek that leaves the message leaves the fd readable";
  ASSERT_TRUE(queue.Peek(&msg, nullptr, 0, 0, true));
  EXPECT_TRUE(Readable(queue.GetFd()));
  ASSERT_TRUE(queue.Peek(&msg, nullptr, 0, 0, true));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_FALSE(Readable(queue.GetFd()));
  // A pending quit must wake a poller just as a posted message does, although nothing is posted
  // here. The exit code 3 travels in wParam.
  queue.PostQuit(3);
  EXPECT_TRUE(Readable(queue.GetFd()));
  ASSERT_TRUE(queue.Peek(&msg, nullptr, 0, 0, true));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(Readable(queue.GetFd()));
}

TEST(ThreadMessageQueue, QuitComesAfterThePostedMessagesAndFiltersSkip) {
  CThreadMessageQueue queue;
  // The quit is requested first on purpose. It has to be held back until the posted messages are
  // gone, so the order taken below is +7 (by the filter), +1, then WM_QUIT, then nothing.
  queue.PostQuit(0);
  queue.Post(MSG{nullptr, WM_USER + 1, 0, 0, 0});
  queue.Post(MSG{nullptr, WM_USER + 7, 0, 0, 0});
  MSG msg;
  ASSERT_TRUE(queue.Peek(&msg, nullptr, WM_USER + 5, WM_USER + 9, true));
  EXPECT_EQ(msg.message, WM_USER + 7u) << "a range filter skips earlier messages";
  ASSERT_TRUE(queue.Peek(&msg, nullptr, 0, 0, true));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_TRUE(queue.Peek(&msg, nullptr, 0, 0, true));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_FALSE(queue.Peek(&msg, nullptr, 0, 0, true));
}

TEST(ThreadMessageQueue, HoldsAtMostTheLimitOfPostedMessages) {
  CThreadMessageQueue queue;
  // The loop index goes into wParam, so a refused post is reported with the count already held.
  // Exactly kMaxPostedMessages posts fit, and the next one returns false instead of blocking or
  // dropping an older message.
  for (size_t i = 0; i < CThreadMessageQueue::kMaxPostedMessages; ++i) {
    ASSERT_TRUE(queue.Post(MSG{nullptr, WM_USER, i, 0, 0})) << i;
  }
  EXPECT_FALSE(queue.Post(MSG{nullptr, WM_USER, 0, 0, 0}));
  MSG msg;
  ASSERT_TRUE(queue.Peek(&msg, nullptr, 0, 0, true));
  EXPECT_TRUE(queue.Post(MSG{nullptr, WM_USER, 0, 0, 0})) << "room again after one was taken";
  queue.Close();
  EXPECT_FALSE(queue.Post(MSG{nullptr, WM_USER, 0, 0, 0}));
}

// Writes what the thread sees of itself into the caller's pair. No lock is needed because the
// caller reads the pair only after waiting for the thread to end.
UINT ReportIdProc(LPVOID param) {
  auto* ids = static_cast<std::pair<DWORD, CWinThread*>*>(param);
  ids->first = GetCurrentThreadId();
  ids->second = AfxGetThread();
  return 0;
}

TEST(ThreadIds, NonZeroOnOurThreadsZeroOnForeignOnesAndUnique) {
  std::pair<DWORD, CWinThread*> seen{0, nullptr};
  CWinThread thread(ReportIdProc, &seen);
  // The thread object lives on the stack, so it must not delete itself when its procedure returns.
  // It also has to remain for m_nThreadID to be read after the end.
  thread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread.CreateThread());
  ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0);
  EXPECT_NE(seen.first, 0u);
  EXPECT_EQ(seen.first, thread.m_nThreadID);
  EXPECT_EQ(seen.second, &thread);

  // The starting values are the opposite of what is expected, so the checks after the join can
  // pass only if the lambda has really assigned both.
  DWORD foreign = 1;
  DWORD registered = 0;
  std::thread([&] {
    foreign = GetCurrentThreadId();
    registered = RegisterCurrentThread();
    EXPECT_EQ(GetCurrentThreadId(), registered);
    EXPECT_EQ(RegisterCurrentThread(), registered) << "registering twice keeps the id";
  }).join();
  EXPECT_EQ(foreign, 0u);
  EXPECT_NE(registered, 0u);
  EXPECT_NE(registered, seen.first);
  // The join has finished, so the thread's exit clean-up has run and the id no longer leads to a
  // queue.
  EXPECT_FALSE(PostThreadMessage(registered, WM_USER, 0, 0)) << "the registration ends with the thread";

  std::set<DWORD> ids;
  std::vector<std::thread> many;
  std::mutex m;
  // The set swallows duplicates, so it reaches eight entries only if no id was handed out twice,
  // even when one of these threads ends before another registers. The mutex guards the set alone;
  // registration runs outside it so that the threads can overlap there.
  for (int i = 0; i < 8; ++i) {
    many.emplace_back([&] {
      DWORD id = RegisterCurrentThread();
      std::lock_guard<std::mutex> lock(m);
      ids.insert(id);
    });
  }
  for (auto& t : many) t.join();
  EXPECT_EQ(ids.size(), 8u);
}

// A worker that polls its queue's fd (as an access thread polls its socket
// and its queue) and records what arrives until WM_USER+99.
struct PollResult {
  std::vector<UINT> messages;
  std::vector<WPARAM> params;
  bool fdWasIdleBeforeFirstPost = false;
  CEvent ready{FALSE, TRUE};
};

// The exit code tells where the worker stopped: 1 means it got no queue descriptor, 2 that no
// message came within ten seconds, 3 that the descriptor was still readable after the end marker,
// and 0 success. The vectors belong to the worker until it has ended.
UINT PollingProc(LPVOID param) {
  auto* r = static_cast<PollResult*>(param);
  const int fd = GetThreadMessageQueueFd();
  if (fd < 0) return 1;
  // Must be sampled before the event is set, because the test starts posting as soon as it sees
  // the event.
  r->fdWasIdleBeforeFirstPost = !Readable(fd);
  r->ready.SetEvent();
  for (;;) {
    if (!Readable(fd, 10000)) return 2;
    MSG msg;
    // Empties the queue before polling again, since one wake-up may stand for many posts.
    while (PeekMessage(&msg, TRUE)) {
      // The marker is posted last, so once it is taken nothing may be left and the descriptor must
      // be idle.
      if (msg.message == WM_USER + 99) return Readable(fd) ? 3 : 0;
      r->messages.push_back(msg.message);
      r->params.push_back(msg.wParam);
    }
  }
}

TEST(PostThreadMessage, WakesAPollOnTheQueueAndKeepsOrder) {
  PollResult result;
  // Started suspended so that the handle and id can be copied while the object surely exists. A
  // thread made this way deletes itself at its end, and the pointer must not be used after
  // ResumeThread.
  CWinThread* thread = AfxBeginThread(PollingProc, &result, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  CThreadHandle handle = thread->m_hThread;
  const DWORD id = thread->m_nThreadID;
  thread->ResumeThread();
  ASSERT_EQ(result.ready.Wait(10000), WAIT_OBJECT_0);
  // The message number cycles through three values while wParam counts up, so a lost, doubled or
  // swapped message shows at its index. For i = 4 the worker must record WM_USER + 2 with
  // parameter 4.
  for (WPARAM i = 0; i < 500; ++i) {
    ASSERT_TRUE(PostThreadMessage(id, WM_USER + 1 + (i % 3), i, 0));
  }
  ASSERT_TRUE(PostThreadMessage(id, WM_USER + 99, 0, 0));
  ASSERT_EQ(handle.Wait(10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(handle.GetExitCode(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(result.fdWasIdleBeforeFirstPost);
  ASSERT_EQ(result.params.size(), 500u);
  for (WPARAM i = 0; i < 500; ++i) {
    EXPECT_EQ(result.params[i], i);
    EXPECT_EQ(result.messages[i], WM_USER + 1 + (i % 3));
  }
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0)) << "a post to an ended thread fails";
  EXPECT_FALSE(PostThreadMessage(0u, WM_USER, 0, 0));
}

// The class library's user-interface thread: InitInstance, a message loop
// with a thread-message handler, ExitInstance.
class TickThread : public CWinThread {
 public:
  explicit TickThread(BOOL initResult) : m_initResult(initResult) {}
  BOOL InitInstance() override {
    initRan = true;
    return m_initResult;
  }
  // Returning FALSE marks a message as not handled here. The third tick asks for the quit from
  // inside the handler, on the thread whose loop is to end.
  BOOL OnThreadMessage(MSG* msg) override {
    if (msg->message != WM_USER + 101) return FALSE;
    if (++ticks == 3) PostQuitMessage(555);
    return TRUE;
  }
  // Delegates to the base class because its return value, the quit code, becomes the thread's exit
  // code.
  int ExitInstance() override {
    exitRan = true;
    return CWinThread::ExitInstance();
  }
  std::atomic<bool> initRan{false};
  std::atomic<bool> exitRan{false};
  std::atomic<int> ticks{0};

 private:
  BOOL m_initResult;
};

TEST(CWinThread, UserInterfaceThreadRunsItsLoopUntilQuit) {
  TickThread thread(TRUE);
  thread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread.CreateThread());
  DWORD code = 0;
  ASSERT_TRUE(thread.GetExitCode(&code));
  // Nothing has asked the loop to quit yet, so the thread cannot have ended whatever the timing.
  EXPECT_EQ(code, STILL_ACTIVE);
  // More ticks than the three needed. Those already queued when the quit is requested are still
  // delivered before it, and later ones may find the thread gone, so the post results are not
  // checked and the tick count is only bounded from below.
  for (int i = 0; i < 5; ++i) thread.PostThreadMessage(WM_USER + 101, 0, 0);
  ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0);
  ASSERT_TRUE(thread.GetExitCode(&code));
  EXPECT_EQ(code, 555u) << "the quit code becomes the exit code through ExitInstance";
  EXPECT_TRUE(thread.exitRan);
  EXPECT_GE(thread.ticks.load(), 3);
}

TEST(CWinThread, InitInstanceFalseGoesStraightToExitInstance) {
  TickThread thread(FALSE);
  thread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread.CreateThread());
  ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0);
  EXPECT_TRUE(thread.initRan);
  EXPECT_TRUE(thread.exitRan);
  // Starts at 1 so that the expected 0 has to come from GetExitCode.
  DWORD code = 1;
  thread.GetExitCode(&code);
  EXPECT_EQ(code, 0u);
}

// Shared by a test and a thread that suspends itself. The self pointer must be set before the
// thread is created, and suspendResult starts at a value the tests never expect, so a call that
// did not return is visible.
struct GateParams {
  std::atomic<bool> ran{false};
  CEvent go{FALSE, TRUE};
  CWinThread* self = nullptr;
  DWORD suspendResult = 99;
};

// Holds at the event until the test allows the suspension. The ran flag is set only after
// SuspendThread returns, so it tells whether the thread got through.
UINT SuspendSelfProc(LPVOID param) {
  auto* p = static_cast<GateParams*>(param);
  p->go.Wait(INFINITE);
  p->suspendResult = p->self->SuspendThread();
  p->ran = true;
  return 0;
}

TEST(CWinThread, ResumeBeforeTheSelfSuspensionIsNotLost) {
  GateParams params;
  CWinThread thread(SuspendSelfProc, &params);
  thread.m_bAutoDelete = FALSE;
  params.self = &thread;
  ASSERT_TRUE(thread.CreateThread());
  // The release overtakes the suspension: the thread has not suspended
  // itself yet when it is resumed.
  EXPECT_EQ(thread.ResumeThread(), 0u);
  // Set only after the resume, which fixes the order: the thread is still blocked on the event
  // when it is resumed, so its suspension must use up that earlier resume and return at once.
  params.go.SetEvent();
  ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0) << "the thread hung in its suspension";
  EXPECT_TRUE(params.ran);
  EXPECT_EQ(params.suspendResult, 0u);
}

TEST(CWinThread, SuspendedThreadWaitsForResumeAndOthersCannotSuspendIt) {
  GateParams params;
  CWinThread thread(SuspendSelfProc, &params);
  thread.m_bAutoDelete = FALSE;
  params.self = &thread;
  ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
  // The event is set before the thread may run, so only the suspended start can be what holds it
  // during the short wait below.
  params.go.SetEvent();
  EXPECT_EQ(thread.Wait(30), WAIT_TIMEOUT) << "a thread created suspended does not run";
  EXPECT_FALSE(params.ran);
  EXPECT_EQ(thread.SuspendThread(), static_cast<DWORD>(-1));
  // The return value is the suspend count before the call: 1 for a thread created suspended,
  // against 0 in the test above where it was running.
  EXPECT_EQ(thread.ResumeThread(), 1u);
  // Now it suspends itself; resume until it is through (a resume that
  // comes first is kept, so one is enough either way).
  thread.ResumeThread();
  ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0);
  EXPECT_TRUE(params.ran);
}

// Kept apart from the thread object because it is read after that object has deleted itself.
struct DeleteProbe {
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyedBeforeSignal{false};
};

class ProbeThread : public CWinThread {
 public:
  explicit ProbeThread(DeleteProbe* probe) : CWinThread(&Proc, nullptr), m_probe(probe) {}
  ~ProbeThread() override {
    // Give a waiter every chance to run early if the end were signalled
    // before the deletion.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_probe->destroyed = true;
  }
  static UINT Proc(LPVOID) { return 7; }

 private:
  DeleteProbe* m_probe;
};

TEST(CWinThread, AutoDeletionHappensBeforeTheEndIsSignalled) {
  DeleteProbe probe;
  auto* thread = new ProbeThread(&probe);
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  // The copied handle is the only way to reach the thread after the resume; it must stay valid for
  // the wait and the exit code when the object is gone.
  CThreadHandle handle = thread->m_hThread;
  thread->ResumeThread();
  thread = nullptr;  // may be gone from here on
  ASSERT_EQ(handle.Wait(10000), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.destroyed);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(handle, &code));
  EXPECT_EQ(code, 7u);
  // The end stays signalled, so a second wait succeeds at once, whereas an empty handle gives
  // WAIT_FAILED.
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(CThreadHandle(), 0), WAIT_FAILED);
}

UINT NeverRunProc(LPVOID param) {
  static_cast<std::atomic<bool>*>(param)->store(true);
  return 0;
}

TEST(CWinThread, DeletingAThreadThatNeverStartedAbandonsIt) {
  std::atomic<bool> ran{false};
  CThreadHandle handle;
  {
    // The object goes out of scope while its thread is still suspended. The handle copied to the
    // outer scope must then become signalled, so that a waiter is not left hanging, and the
    // procedure must not have run.
    CWinThread thread(NeverRunProc, &ran);
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    handle = thread.m_hThread;
  }
  EXPECT_EQ(handle.Wait(10000), WAIT_OBJECT_0);
  EXPECT_FALSE(ran);
}

UINT ThrowingProc(LPVOID) { throw std::runtime_error("worker failed"); }

// An exception leaving a bare std::thread would terminate the whole process. Here it has to be
// caught at the thread's edge and turned into a fixed exit code.
TEST(CWinThread, AnEscapingExceptionEndsOnlyThatThread) {
  CWinThread* thread = AfxBeginThread(ThrowingProc, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  CThreadHandle handle = thread->m_hThread;
  thread->ResumeThread();
  ASSERT_EQ(handle.Wait(10000), WAIT_OBJECT_0);
  DWORD code = 0;
  handle.GetExitCode(&code);
  EXPECT_EQ(code, kUncaughtExceptionExitCode);
}

TEST(GetMessage, WithoutAQueueReportsFailure) {
  // A plain std::thread that never registers has no queue. GetMessage must answer -1, not 0, since
  // 0 is what a message loop takes for WM_QUIT.
  std::thread([] {
    MSG msg;
    EXPECT_EQ(GetMessage(&msg), -1);
    EXPECT_FALSE(PeekMessage(&msg, TRUE));
    EXPECT_EQ(GetThreadMessageQueueFd(), -1);
    PostQuitMessage(0);  // harmless without a queue
  }).join();
}

}  // namespace
