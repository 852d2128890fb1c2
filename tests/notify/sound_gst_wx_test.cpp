// The sound player on GStreamer, into a fakesink that keeps the clock
// (sync on): generated samples play to their end and the end is posted.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

// 0.2 s of a 440 Hz square wave, 8 kHz mono 16-bit PCM.
std::string MakeWav() {
  std::string pcm;
  for (int i = 0; i < 1600; ++i) pcm += Le(static_cast<uint16_t>((i / 9) % 2 ? 6000 : -6000), 2);
  return "RIFF" + Le(36 + static_cast<uint32_t>(pcm.size()), 4) + "WAVE" + "fmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) +
         Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2) + "data" + Le(static_cast<uint32_t>(pcm.size()), 4) + pcm;
}

// One quarter note (0.25 s at the default tempo), format 0.
std::string MakeSmf() {
  const std::string track = std::string("\x00\x90\x3C\x64", 4) + std::string("\x30\x80\x3C\x40", 4) +
                            std::string("\x00\xFF\x2F\x00", 4);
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
