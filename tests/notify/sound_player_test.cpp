#include "notify/sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/main_wnd_messages.h"
#include "core/util.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

// What the fake devices were asked, shared by the devices of one player.
struct DeviceScript {
  std::mutex m;
  std::vector<std::string> calls;
  std::vector<CString> openedPaths;
  int busyOpens = 0;   // the first n opens find the device busy
  bool failPlay = false;
  std::function<void()> onEnd;  // the running play's end

  void Add(const std::string& c) {
    std::lock_guard<std::mutex> g(m);
    calls.push_back(c);
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(m);
    return calls;
  }
  int Count(const std::string& c) {
    std::lock_guard<std::mutex> g(m);
    return static_cast<int>(std::count(calls.begin(), calls.end(), c));
  }
};

class FakeDevice : public ISoundDevice {
 public:
  explicit FakeDevice(DeviceScript& s) : m_s(s) {}
  CSoundOutcome Open(const CString& path, int kind) override {
    m_s.Add("open " + std::to_string(kind));
    std::lock_guard<std::mutex> g(m_s.m);
    m_s.openedPaths.push_back(path);
    if (m_s.busyOpens > 0) {
      --m_s.busyOpens;
      return CSoundOutcome::DeviceBusy("busy");
    }
    return CSoundOutcome::Success();
  }
  CSoundOutcome Play(std::function<void()> onEnd) override {
    m_s.Add("play");
    if (m_s.failPlay) return CSoundOutcome::Fail("no output");
    std::lock_guard<std::mutex> g(m_s.m);
    m_s.onEnd = std::move(onEnd);
    return CSoundOutcome::Success();
  }
  CSoundOutcome Stop() override {
    m_s.Add("stop");
    return CSoundOutcome::Success();
  }
  CSoundOutcome SetVolume(int percent) override {
    m_s.Add("volume " + std::to_string(percent));
    return CSoundOutcome::Success();
  }
  CSoundOutcome Close() override {
    m_s.Add("close");
    return CSoundOutcome::Success();
  }

 private:
  DeviceScript& m_s;
};

// A condition the sound thread brings about; the bound only keeps a
// broken player from hanging the test.
template <typename F>
bool Eventually(F f) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!f()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Fixture {
  RecordingAppServices app;
  DeviceScript script;
  std::vector<DWORD> sleeps;  // the busy retries' pauses, on the sound thread
  std::mutex sleepMutex;
  CSoundPlayer player{[this] { return std::make_unique<FakeDevice>(script); }};
  TempDir dir;

  Fixture() {
    player.SetSleepFunction([this](DWORD ms) {
      std::lock_guard<std::mutex> g(sleepMutex);
      sleeps.push_back(ms);
    });
    EXPECT_TRUE(player.LoadLibrary());
  }
  ~Fixture() {
    player.Close(TRUE);
    const CThreadHandle t = player.GetThreadHandle();
    if (t) t.Wait(10000);
  }
  CString File(const std::string& name, const std::string& bytes = "x") {
    WriteFileBytes(dir.file(name), bytes);
    return dir.wfile(name);
  }
  // The states the player posted to the main window, in order.
  std::vector<int> States() {
    std::vector<int> s;
    for (const PostedMessage& m : app.Posted())
      if (m.message == WM_COMMAND && m.wParam == kCmdSoundState) s.push_back(static_cast<int>(m.lParam));
    return s;
  }
  int Ends() {
    int n = 0;
    for (const PostedMessage& m : app.Posted()) n += m.message == MM_MCINOTIFY;
    return n;
  }
  bool Reached(int state) {
    return Eventually([&] { return player.GetState() == state; });
  }
  void EndThePlay() {
    std::function<void()> end;
    {
      std::lock_guard<std::mutex> g(script.m);
      end = script.onEnd;
    }
    ASSERT_TRUE(end);
    end();
  }
  bool ThreadEnded() {
    const CThreadHandle t = player.GetThreadHandle();
    return t && t.Wait(10000) == WAIT_OBJECT_0;
  }
};

}  // namespace

TEST(SoundFileKind, ByExtensionIgnoringCase) {
  const struct {
    const wchar_t* path;
    int kind;
  } cases[] = {
      {L"/s/new.MP3", kSoundKindMp3},   {L"/s/new.mp3", kSoundKindMp3},    {L"/s/a.wav", kSoundKindWave},
      {L"/s/a.wave", kSoundKindWave},   {L"/s/a.mid", kSoundKindMidi},     {L"/s/a.MIDI", kSoundKindMidi},
      {L"/s/a.rmi", kSoundKindMidi},    {L"/s/a.avi", kSoundKindOther},    {L"/s/a.oga", kSoundKindOther},
      {L"/s/noext", kSoundKindOther},   {L"/s.mp3/noext", kSoundKindOther},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSoundFileKind(c.path), c.kind) << ToUtf8(c.path).GetString();
}

namespace {
std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + Le32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() & 1) c += '\0';
  return c;
}
std::string Riff(const std::string& form, const std::string& chunks) {
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + form + chunks;
}
const std::string kSmf = std::string("MThd") + Le32(0x06000000) + std::string("\0\0\0\1\0\x60", 6);
}  // namespace

TEST(SoundRmid, DataChunkUnwrapped) {
  const struct {
    const char* name;
    std::string bytes;
    BOOL ok;
    bool riff;
    std::string smf;
  } cases[] = {
      {"plain SMF named .rmi", kSmf, TRUE, false, ""},
      {"RMID data", Riff("RMID", Chunk("data", kSmf)), TRUE, true, kSmf},
      {"odd chunk padded before data", Riff("RMID", Chunk("LIST", "abc") + Chunk("data", kSmf)), TRUE, true, kSmf},
      {"a WAVE form", Riff("WAVE", Chunk("data", kSmf)), FALSE, true, ""},
      {"no data chunk", Riff("RMID", Chunk("LIST", "abcd")), FALSE, true, ""},
      {"data chunk past the end", Riff("RMID", Chunk("data", kSmf)).substr(0, 30), FALSE, true, ""},
      {"data that is no MIDI", Riff("RMID", Chunk("data", "RIFFxxxx")), FALSE, true, ""},
      {"cut in the header", std::string("RIFF\x10\0", 6), FALSE, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string smf;
    bool riff = false;
    CStringA reason;
    EXPECT_EQ(UnwrapRmid(c.bytes, smf, riff, reason), c.ok);
    EXPECT_EQ(riff, c.riff);
    if (c.ok) {
      EXPECT_EQ(smf, c.smf);
    } else {
      EXPECT_FALSE(reason.IsEmpty());
    }
  }
}

// Open returns at once; the outcome is the posted state change, the play
// follows it, the end is posted as MM_MCINOTIFY, and a close ends the
// thread with the owner told.
TEST(SoundPlayer, StatesArePostedAndTheEndIsHeard) {
  Fixture f;
  const CString wav = f.File("new.WAV");
  ASSERT_TRUE(f.player.Open(wav, TRUE, 5));
  ASSERT_TRUE(f.Reached(kSoundStateOpened));
  EXPECT_EQ(f.script.Calls(), std::vector<std::string>{"open 3"});
  // keep-open: an ordinary close leaves it; a forced one would not.
  EXPECT_FALSE(f.player.Close(FALSE));
  f.player.SetVolume(40);
  ASSERT_TRUE(f.player.Play(5));
  ASSERT_TRUE(f.Reached(kSoundStatePlaying));
  ASSERT_TRUE(Eventually([&] { return f.script.Count("play") == 1; }));
  EXPECT_EQ(f.script.Calls(), (std::vector<std::string>{"open 3", "volume 40", "play"}));
  f.EndThePlay();
  EXPECT_EQ(f.Ends(), 1);
  // The play cleared keep-open.
  EXPECT_TRUE(f.player.Close(FALSE));
  ASSERT_TRUE(f.ThreadEnded());
  EXPECT_EQ(f.player.GetState(), kSoundStateIdle);
  EXPECT_EQ(f.States(), (std::vector<int>{kSoundStateOpened, kSoundStatePlaying, kSoundStateClosed, kSoundStateIdle}));
  DWORD code = 0;
  ASSERT_TRUE(f.player.GetThreadHandle().GetExitCode(&code));
  EXPECT_EQ(code, static_cast<DWORD>(kSoundThreadExitCode));
  // An end that comes after the close is not heard.
  f.EndThePlay();
  EXPECT_EQ(f.Ends(), 1);
  EXPECT_TRUE(f.app.Errors().empty());
}

// A file of other kind gets no volume; the stream's volume moves while it
// plays.
TEST(SoundPlayer, VolumeIsTheStreamsOwn) {
  Fixture f;
  ASSERT_TRUE(f.player.Open(f.File("clip.avi"), FALSE, 5));
  ASSERT_TRUE(f.Reached(kSoundStateOpened));
  f.player.SetVolume(30);
  f.player.Play(5);
  ASSERT_TRUE(Eventually([&] { return f.script.Count("play") == 1; }));
  f.player.PostVolume(60, FALSE);
  f.player.Close(TRUE);
  ASSERT_TRUE(f.ThreadEnded());
  EXPECT_EQ(f.script.Calls(), (std::vector<std::string>{"open 0", "play", "stop", "close"}));

  Fixture g;
  ASSERT_TRUE(g.player.Open(g.File("a.mp3"), FALSE, 5));
  g.player.SetVolume(30);
  g.player.Play(5);
  g.player.PostVolume(60, FALSE);
  g.player.Close(TRUE);
  ASSERT_TRUE(g.ThreadEnded());
  EXPECT_EQ(g.script.Calls(), (std::vector<std::string>{"open 1", "volume 30", "play", "volume 60", "stop", "close"}));
}

// A missing file fails at once (no busy retry), says so to the user and
// to the owner, and the thread ends.
TEST(SoundPlayer, MissingFileFailsAtOnceWithTheMessage) {
  Fixture f;
  const HWND owner = reinterpret_cast<HWND>(0x7777);  // no window: nothing is posted to it
  f.player.SetOwner(owner);
  const CString missing = f.dir.wfile("gone.wav");
  ASSERT_TRUE(f.player.Open(missing, TRUE, 5));
  ASSERT_TRUE(f.ThreadEnded());
  EXPECT_EQ(f.player.GetState(), kSoundStateIdle);
  EXPECT_TRUE(f.script.Calls().empty());
  EXPECT_TRUE(f.sleeps.empty());
  EXPECT_EQ(f.States(), (std::vector<int>{kSoundStateClosed, kSoundStateIdle}));
  const std::vector<ErrorMessage> errors = f.app.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, CString(L"サウンドファイルがオープンできません : ") + missing +
                                L"\r\nthe file does not exist");
  // A play asked for afterwards is dropped: no device, no second box.
  EXPECT_FALSE(f.player.Play(5));
  EXPECT_EQ(f.app.Errors().size(), 1u);
}

// A busy device is tried again each second within the retry time: with
// 5 s, six tries over five seconds, then the failure.
TEST(SoundPlayer, BusyDeviceRetriedEachSecond) {
  const struct {
    int busy;
    int retrySeconds;
    int opens;
    bool opened;
  } cases[] = {
      {10, 5, 6, false},
      {3, 5, 4, true},
      {1, 0, 1, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.script.busyOpens = c.busy;
    ASSERT_TRUE(f.player.Open(f.File("b.wav"), FALSE, c.retrySeconds));
    if (c.opened) {
      ASSERT_TRUE(f.Reached(kSoundStateOpened));
    } else {
      ASSERT_TRUE(f.ThreadEnded());
      EXPECT_EQ(f.app.Errors().size(), 1u);
    }
    EXPECT_EQ(f.script.Count("open 3"), c.opens);
    EXPECT_EQ(f.sleeps, std::vector<DWORD>(static_cast<size_t>(c.opens - 1), kSoundBusyRetryMs));
  }
}

// A play that arrives after the device closed is dropped without a box;
// a play that fails closes the device and says so.
TEST(SoundPlayer, PlayAfterCloseDroppedAndFailedPlayCloses) {
  Fixture f;
  ASSERT_TRUE(f.player.Open(f.File("c.wav"), FALSE, 5));
  f.player.SetRepeatCount(3);
  f.player.Play(5);
  ASSERT_TRUE(Eventually([&] { return f.script.Count("play") == 1; }));
  // The close and a repeat's play cross: the play finds the device gone.
  f.player.Close(TRUE);
  f.player.Play(5);
  ASSERT_TRUE(f.ThreadEnded());
  EXPECT_EQ(f.script.Count("play"), 1);
  EXPECT_TRUE(f.app.Errors().empty());

  Fixture g;
  g.script.failPlay = true;
  ASSERT_TRUE(g.player.Open(g.File("d.wav"), FALSE, 5));
  g.player.Play(5);
  ASSERT_TRUE(g.ThreadEnded());
  EXPECT_EQ(g.script.Calls(), (std::vector<std::string>{"open 3", "play", "stop", "close"}));
  const std::vector<ErrorMessage> errors = g.app.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text.Find(L"サウンドファイルが再生できません : "), 0);
  EXPECT_GE(errors[0].text.Find(L"\r\nno output"), 0);
}

// A second open closes the first device before the new one opens, and
// only the new thread's states reach the main window.
TEST(SoundPlayer, SecondOpenReplacesTheFirst) {
  Fixture f;
  ASSERT_TRUE(f.player.Open(f.File("one.wav"), TRUE, 5));
  ASSERT_TRUE(f.Reached(kSoundStateOpened));
  const CThreadHandle first = f.player.GetThreadHandle();
  ASSERT_TRUE(f.player.Open(f.File("two.mid", kSmf), TRUE, 5));
  EXPECT_EQ(f.player.GetState(), kSoundStateOpening);
  ASSERT_TRUE(f.Reached(kSoundStateOpened));
  EXPECT_EQ(first.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(f.script.Calls(), (std::vector<std::string>{"open 3", "stop", "close", "open 2"}));
  EXPECT_EQ(f.States(), (std::vector<int>{kSoundStateOpened, kSoundStateOpened}));
}

// An .rmi file plays from its MIDI data, put in a file of its own that
// goes with the device; a broken wrapping is a clear open failure.
TEST(SoundPlayer, RmidPlaysItsDataAndBrokenOneFails) {
  Fixture f;
  ASSERT_TRUE(f.player.Open(f.File("w.rmi", Riff("RMID", Chunk("data", kSmf))), FALSE, 5));
  ASSERT_TRUE(f.Reached(kSoundStateOpened));
  CString played;
  {
    std::lock_guard<std::mutex> g(f.script.m);
    ASSERT_EQ(f.script.openedPaths.size(), 1u);
    played = f.script.openedPaths[0];
  }
  EXPECT_NE(played, f.dir.wfile("w.rmi"));
  EXPECT_EQ(ReadFileBytes(ToUtf8(played).GetString()), kSmf);
  f.player.Close(TRUE);
  ASSERT_TRUE(f.ThreadEnded());
  EXPECT_FALSE(CUtil::Exists(played));

  Fixture g;
  ASSERT_TRUE(g.player.Open(g.File("b.rmi", Riff("RMID", Chunk("LIST", "ab"))), FALSE, 5));
  ASSERT_TRUE(g.ThreadEnded());
  EXPECT_TRUE(g.script.Calls().empty());
  ASSERT_EQ(g.app.Errors().size(), 1u);
  EXPECT_GE(g.app.Errors()[0].text.Find(L"RMID file without a data chunk"), 0);
}

// Without a backend every request says so and fails.
TEST(SoundPlayer, NoBackend) {
  RecordingAppServices app;
  CSoundPlayer player(nullptr);
  EXPECT_FALSE(player.LoadLibrary());
  EXPECT_FALSE(player.Open(L"/x.wav", FALSE, 5));
  EXPECT_FALSE(player.IsOpen());
  ASSERT_EQ(app.Errors().size(), 1u);
  EXPECT_EQ(app.Errors()[0].text, CString(L"Sound Lib not loaded!"));
}
