/*
 * Drives the screen saver start and watch code against a fake port, then the D-Bus port against a
 * shell script that plays the bus tool. The first tests share one path: StartScreenSaver covers
 * the screen, asks the port to activate, and a background thread follows the port until it reports
 * inactive. Port and clock are installed as bare pointers in global state, so a test has to stop
 * the screen saver before it takes them away. Results that depend on the thread are polled for,
 * not read once. The remaining tests check file names, reply parsing and the program runner
 * directly.
 */
#include "core/screen_saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

// Port whose answers the test body sets. The fields are atomic because the test writes them while
// the watching thread may be reading them. Activation and its result are separate switches: starts
// decides whether the screen saver shows, accepts what the caller is told, so "accepted but never
// shown" can be played too.
class FakeScreenSaver : public IScreenSaverPort {
 public:
  bool IsAvailable() override { return true; }
  bool IsActive() override { return active; }
  bool Activate() override {
    ++activations;
    if (starts) active = true;
    return accepts;
  }
  std::atomic<bool> active{false};
  std::atomic<bool> starts{true};
  std::atomic<bool> accepts{true};
  std::atomic<int> activations{0};
};

// Polls up to 500 times with 10 ms sleeps, so a condition that stays false costs about five
// seconds. The last call catches a change made during the final sleep.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override { SetScreenSaverPort(&saver); }
  void TearDown() override {
    // Stopping comes first, while the fake port is still installed. The clock is reset for tests
    // that installed a local one, which is already gone when TearDown runs.
    StopScreenSaver();
    SetScreenSaverPort(nullptr);
    SetScreenSaverClock(nullptr);
  }
  FakeScreenSaver saver;
  RecordingAppServices blank{false};  // the screen cover
};

}  // namespace

TEST_F(ScreenSaverTest, StartsWatchesAndEndsWithTheScreenSaver) {
  StartScreenSaver();
  EXPECT_EQ(blank.coverings, 1) << "the blank window comes first";
  EXPECT_TRUE(IsScreenSaverWindowAlive());
  EXPECT_TRUE(IsScreenSaverRunning());
  EXPECT_TRUE(IsScreenSaverThreadRunning());
  EXPECT_EQ(blank.coverTimerId, 1u);
  EXPECT_EQ(blank.coverTimerMs, 200u);

  // A second start while it runs returns at once.
  StartScreenSaver();
  EXPECT_EQ(saver.activations, 1);
  EXPECT_EQ(blank.coverings, 1);

  // Clearing the flag only changes what IsActive answers. The thread has to notice that by itself,
  // hence the polling before the window and running state are checked.
  saver.active = false;  // the user woke the screen
  EXPECT_TRUE(Eventually([] { return !IsScreenSaverThreadRunning(); }));
  EXPECT_FALSE(IsScreenSaverWindowAlive());
  EXPECT_FALSE(IsScreenSaverRunning());

  // And it can be started again.
  StartScreenSaver();
  EXPECT_EQ(saver.activations, 2);
  EXPECT_TRUE(IsScreenSaverWindowAlive());
}

TEST_F(ScreenSaverTest, GivesUpAfterTenSecondsWithoutAScreenSaver) {
  CVirtualClock clock;
  SetScreenSaverClock(&clock);
  saver.starts = false;  // accepted, but nothing ever shows
  std::atomic<bool> done{false};
  // StartScreenSaver blocks this thread while it waits, so another thread must move the clock.
  // With 500 virtual ms for about 2 real ms, ten virtual seconds take 20 steps, or roughly 40 real
  // ms.
  std::thread mover([&] {
    while (!done) {
      clock.Advance(500);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  StartScreenSaver();
  // The mover is still running here and may add steps after the start gave up, so only a lower
  // bound can be checked.
  const ULONGLONG waited = clock.NowMs();
  done = true;
  mover.join();
  EXPECT_GE(waited, kScreenSaverShowLimitMs);
  EXPECT_FALSE(IsScreenSaverWindowAlive());
  // Waiting for the thread to end also matters for lifetime: clock is a local and is destroyed
  // when this body returns.
  EXPECT_TRUE(Eventually([] { return !IsScreenSaverThreadRunning(); })) << "the thread was asked to stop";
}

TEST_F(ScreenSaverTest, ARefusedStartReturnsWithoutWaiting) {
  saver.accepts = false;
  // Activate sets active before it returns accepts, so a refusal alone would still leave the fake
  // reporting a running screen saver.
  saver.starts = false;
  StartScreenSaver();
  EXPECT_TRUE(Eventually([] { return !IsScreenSaverThreadRunning(); }));
  EXPECT_FALSE(IsScreenSaverWindowAlive());
}

TEST(ScreenSaver, WithoutAPortNothingRuns) {
  // There is no fixture here, so the test installs and removes the port itself. It must be removed
  // before the local none goes out of scope.
  CNoScreenSaverPort none;
  SetScreenSaverPort(&none);
  StartScreenSaver();
  EXPECT_TRUE(Eventually([] { return !IsScreenSaverThreadRunning(); }));
  EXPECT_FALSE(IsScreenSaverRunning());
  EXPECT_FALSE(IsScreenSaverWindowAlive());
  EXPECT_FALSE(IsBlankWindowShown());
  StopScreenSaver();
  SetScreenSaverPort(nullptr);
}

TEST(ScreenSaver, FileNames) {
  EXPECT_EQ(GetScreenSaverFileName(L"C:\\Windows\\system32\\Mystify.scr"), CString(L"Mystify.scr"));
  EXPECT_EQ(GetScreenSaverFileName(L"/usr/bin/saver"), CString(L"saver"));
  EXPECT_EQ(GetScreenSaverFileName(L"plain.scr"), CString(L"plain.scr"));
  EXPECT_EQ(GetScreenSaverFileName(L""), CString());
}

TEST(ScreenSaver, DbusReplies) {
  struct Row {
    const char* reply;
    bool parsed;
    bool value;
  };
  const Row rows[] = {
      {"method return time=1 sender=:1.2 -> destination=:1.3 serial=4 reply_serial=2\n   boolean true\n", true, true},
      {"method return ...\n   boolean false\n", true, false},
      {"Error org.freedesktop.DBus.Error.ServiceUnknown: no such name\n", false, false},
      {"", false, false},
  };
  for (const Row& r : rows) {
    // Starts as the opposite of the expected value, so a parser that reports success without
    // writing the result fails.
    bool value = !r.value;
    EXPECT_EQ(CDbusScreenSaverPort::ParseBooleanReply(r.reply, &value), r.parsed) << r.reply;
    if (r.parsed) {
      EXPECT_EQ(value, r.value);
    }
  }
}

TEST(ScreenSaver, DbusPortRunsTheToolWithAnArgumentVector) {
  TempDir dir;
  // A stand-in for dbus-send that records its arguments and answers like
  // the session bus would.
  const std::string tool = dir.file("fake-dbus-send");
  const std::string log = dir.file("calls");
  // Each call appends one line to the log. A SetActive call creates the marker file before the
  // reply is chosen, so that call and later ones answer true, and earlier ones false.
  WriteFileBytes(tool, "#!/bin/sh\n"
                       "echo \"$@\" >> '" + log + "'\n"
                       "case \"$*\" in *SetActive*) touch '" + dir.file("on") + "';; esac\n"
                       "echo 'method return time=1'\n"
                       "if [ -e '" + dir.file("on") + "' ]; then echo '   boolean true'; else echo '   boolean false'; fi\n");
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);

  CVirtualClock clock;
  CDbusScreenSaverPort port(tool, &clock);
  EXPECT_TRUE(port.IsAvailable());
  EXPECT_FALSE(port.IsActive());
  EXPECT_TRUE(port.Activate());
  // The clock has not moved since the false answer above, so Activate must not leave that kept
  // answer in force.
  EXPECT_TRUE(port.IsActive());
  std::string calls = ReadFileBytes(log);
  EXPECT_NE(calls.find("--session --print-reply --reply-timeout=2000 --dest=org.freedesktop.ScreenSaver "
                       "/org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.SetActive boolean:true"),
            std::string::npos);

  // Answers are kept for a second.
  const size_t lines = static_cast<size_t>(std::count(calls.begin(), calls.end(), '\n'));
  port.IsActive();
  std::string same = ReadFileBytes(log);
  EXPECT_EQ(static_cast<size_t>(std::count(same.begin(), same.end(), '\n')), lines);
  // An age of exactly 1000 ms already counts as expired: the next query runs the tool once more
  // and adds one log line.
  clock.Advance(1000);
  port.IsActive();
  std::string after = ReadFileBytes(log);
  EXPECT_EQ(static_cast<size_t>(std::count(after.begin(), after.end(), '\n')), lines + 1);

  CDbusScreenSaverPort missing(dir.file("no-such-tool"), &clock);
  EXPECT_FALSE(missing.IsAvailable());
  EXPECT_FALSE(missing.IsActive());
  EXPECT_FALSE(missing.Activate());
}

TEST(ScreenSaver, ProgramOutputAndTimeLimit) {
  std::string out;
  EXPECT_TRUE(RunProgramForOutput({"printf", "%s-%s", "a b", "c"}, 5000, out));
  EXPECT_EQ(out, "a b-c") << "arguments are not split by a shell";
  EXPECT_FALSE(RunProgramForOutput({"false"}, 5000, out));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunProgramForOutput({"sleep", "30"}, 200, out));
  // The bound is loose enough for a slow machine, yet below the 30 seconds of the sleep, so
  // passing it proves the program was not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(RunProgramForOutput({}, 100, out));
}
