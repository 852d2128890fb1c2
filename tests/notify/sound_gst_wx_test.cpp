// The sound player on GStreamer, into a fakesink that keeps the clock
// (sync on): generated samples play to their end and the end is posted.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/main_wnd_messages.h"
#include "notify/gst_sound_device_wx.h"
#include "notify/sound_player.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Be(uint32_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A 440 Hz square wave, 8 kHz mono 16-bit PCM (0.2 s unless told).
std::string MakeWav(int samples = 1600) {
  std::string pcm;
  for (int i = 0; i < samples; ++i) pcm += Le(static_cast<uint16_t>((i / 9) % 2 ? 6000 : -6000), 2);
  return "RIFF" + Le(36 + static_cast<uint32_t>(pcm.size()), 4) + "WAVE" + "fmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) +
         Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2) + "data" + Le(static_cast<uint32_t>(pcm.size()), 4) + pcm;
}

// One note, format 0, at 96 ticks a quarter note: 0x30 ticks last 0.25 s at
// the default tempo, 0x60 ticks 0.5 s.
std::string MakeSmf(char ticks = 0x30) {
  std::string off("\x00\x80\x3C\x40", 4);
  off[0] = ticks;
  const std::string track = std::string("\x00\x90\x3C\x64", 4) + off + std::string("\x00\xFF\x2F\x00", 4);
  return "MThd" + Be(6, 4) + Be(0, 2) + Be(1, 2) + Be(96, 2) + "MTrk" + Be(static_cast<uint32_t>(track.size()), 4) +
         track;
}

std::string WrapRmid(const std::string& smf) {
  std::string data = "data" + Le(static_cast<uint32_t>(smf.size()), 4) + smf;
  if (smf.size() & 1) data += '\0';
  return "RIFF" + Le(4 + static_cast<uint32_t>(data.size()), 4) + "RMID" + data;
}

int Ends(RecordingAppServices& app) {
  int n = 0;
  for (const PostedMessage& m : app.Posted()) n += m.message == MM_MCINOTIFY;
  return n;
}

// Plays the file through the player and waits for its end (bounded, for
// a broken pipeline only).
void PlaysToItsEnd(const CString& path) {
  RecordingAppServices app;
  CSoundPlayer player(MakeGstSoundDeviceFactory("fakesink sync=true"));
  ASSERT_TRUE(player.LoadLibrary());
  ASSERT_TRUE(player.Open(path, FALSE, 5));
  player.SetVolume(50);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (player.GetState() == kSoundStateOpening && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(player.GetState(), kSoundStateOpened);
  ASSERT_TRUE(player.Play(5));
  while (Ends(app) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(Ends(app), 1);
  EXPECT_TRUE(player.IsPlaying());
  player.Close(TRUE);
  ASSERT_EQ(player.GetThreadHandle().Wait(10000), WAIT_OBJECT_0);
  for (const ErrorMessage& e : app.Errors()) ADD_FAILURE() << ToUtf8(e.text).GetString();
}

}  // namespace

TEST(GstSound, GeneratedSamplesPlayToTheirEnd) {
  TempDir dir;
  WriteFileBytes(dir.file("tone.wav"), MakeWav());
  {
    SCOPED_TRACE("wav");
    PlaysToItsEnd(dir.wfile("tone.wav"));
  }

  if (HasGstElement("lamemp3enc")) {
    std::string error;
    ASSERT_TRUE(RunGstPipeline("audiotestsrc num-buffers=8 ! audioconvert ! lamemp3enc ! filesink location=" +
                                   dir.file("tone.MP3"),
                               error))
        << error;
    SCOPED_TRACE("mp3");
    PlaysToItsEnd(dir.wfile("tone.MP3"));
  } else {
    std::printf("no MP3 encoder: the MP3 sample is left out\n");
  }

  if (HasGstElement("fluiddec") && HasGstElement("midiparse")) {
    WriteFileBytes(dir.file("note.mid"), MakeSmf());
    WriteFileBytes(dir.file("note.rmi"), WrapRmid(MakeSmf()));
    {
      SCOPED_TRACE("mid");
      PlaysToItsEnd(dir.wfile("note.mid"));
    }
    SCOPED_TRACE("rmi");
    PlaysToItsEnd(dir.wfile("note.rmi"));
  } else {
    std::printf("no fluiddec: the MIDI samples are left out\n");
  }
}

// A file GStreamer cannot read fails its open with GStreamer's reason.
TEST(GstSound, BrokenFileIsAClearOpenFailure) {
  TempDir dir;
  WriteFileBytes(dir.file("broken.wav"), "RIFF\x10\0\0\0WAVEjunk");
  RecordingAppServices app;
  CSoundPlayer player(MakeGstSoundDeviceFactory("fakesink sync=true"));
  ASSERT_TRUE(player.LoadLibrary());
  ASSERT_TRUE(player.Open(dir.wfile("broken.wav"), FALSE, 5));
  ASSERT_EQ(player.GetThreadHandle().Wait(20000), WAIT_OBJECT_0);
  bool said = false;
  for (const ErrorMessage& e : app.Errors())
    said = said || (e.show && e.text.Find(L"サウンドファイルがオープンできません : ") == 0);
  EXPECT_TRUE(said);
}


// A repeated sound plays each repeat once the one before has ended: the
// main window's answer to each end is the next play, and the ends stand a
// file's length apart on the clock the pipelines run on. A sink that keeps
// the clock and one that does not (its stream ends as fast as it is read)
// both hold to the file's length.
TEST(GstSound, EachRepeatStartsWhenTheOneBeforeHasEnded) {
  TempDir dir;
  constexpr double kLength = 0.5;  // seconds, each sample below
  WriteFileBytes(dir.file("half.wav"), MakeWav(4000));
  std::vector<std::string> files = {"half.wav"};
  std::string error;
  if (HasGstElement("lamemp3enc")) {
    // 22 buffers of 1024 samples at 44.1 kHz: 0.51 s.
    ASSERT_TRUE(RunGstPipeline("audiotestsrc num-buffers=22 ! audioconvert ! lamemp3enc ! filesink location=" +
                                   dir.file("half.mp3"),
                               error))
        << error;
    files.push_back("half.mp3");
  }
  if (HasGstElement("fluiddec") && HasGstElement("midiparse")) {
    WriteFileBytes(dir.file("half.mid"), MakeSmf(0x60));
    files.push_back("half.mid");
  }
  for (const char* sink : {"fakesink sync=true", "fakesink"}) {
    for (const std::string& file : files) {
      SCOPED_TRACE(std::string(sink) + ", " + file);
      RecordingAppServices app;
      CSoundPlayer player(MakeGstSoundDeviceFactory(sink));
      ASSERT_TRUE(player.LoadLibrary());
      ASSERT_TRUE(player.Open(dir.wfile(file), FALSE, 5));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (player.GetState() == kSoundStateOpening && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_EQ(player.GetState(), kSoundStateOpened);
      std::vector<uint64_t> at = {GstClockNowNs()};
      ASSERT_TRUE(player.Play(5));
      for (int play = 1; play <= 3; ++play) {
        while (Ends(app) < play && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(Ends(app), play);
        at.push_back(GstClockNowNs());
        if (play < 3) {
          ASSERT_TRUE(player.Play(5));
        }
      }
      for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(static_cast<double>(at[i] - at[i - 1]) / 1e9, 0.95 * kLength) << "play " << i;
      player.Close(TRUE);
      ASSERT_EQ(player.GetThreadHandle().Wait(10000), WAIT_OBJECT_0);
      for (const ErrorMessage& e : app.Errors()) ADD_FAILURE() << ToUtf8(e.text).GetString();
    }
  }
}
