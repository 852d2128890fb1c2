// The new-mail road in the real program: a cycle against the tests'
// dovecot finds three new mails, the message window shows the template
// with the mail's values, and the arrival sound plays to its end into a
// fakesink (the program's GStreamer device) and closes; the exit ends in
// order with the sound thread gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>
#include <thread>

#include "tests/support/dovecot_server.h"
#include "tests/support/program_spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_pointer.h"

namespace {

using program_spawn::ProgramTest;
using program_spawn::ReadAll;

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A square wave, 8 kHz mono 16-bit PCM (0.3 s unless told).
std::string MakeWav(int samples = 2400) {
  std::string pcm;
  for (int i = 0; i < samples; ++i) pcm += Le(static_cast<uint16_t>((i / 9) % 2 ? 6000 : -6000), 2);
  return "RIFF" + Le(36 + static_cast<uint32_t>(pcm.size()), 4) + "WAVE" + "fmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) +
         Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2) + "data" + Le(static_cast<uint32_t>(pcm.size()), 4) + pcm;
}

class NewMailNotifyProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    QUILLON_PROGRAM_TEST_WITH_DOVECOT();
  }
  std::string Log() { return ReadAll(data + "_Log.txt"); }
  bool WaitForExLog(const std::string& text, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (ReadAll(data + "_LogEx.txt").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

}  // namespace

TEST_F(NewMailNotifyProgramTest, ThreeNewMailsShowTheMessageWindowAndPlayTheSound) {
  DovecotServer server;
  for (int i = 1; i <= 3; ++i)
    server.AddMessage("alice", "From: Bob <bob@example.com>\r\nSubject: news " + std::to_string(i) + "\r\n\r\nbody\r\n");
  const std::string wav = home.file("arrival.wav");
  WriteFileBytes(wav, MakeWav());
  std::wstring more = L"[Action]\r\nBalloon\t0\r\nSoundFile\t\"" + std::wstring(wav.begin(), wav.end()) +
                      L"\"\r\n[Message]\r\nMessage\t\"New %N mail %L\"\r\nCloseByMouseMove\t0\r\nBlink\t0\r\n"
                      L"Point\t40\r\nPosXLeft\t200\r\nPosY\t150\r\n";
  WriteProfile(server.Pop3Port(), more);

  const pid_t pid = Start({"QUILLON_SOUND_SINK=fakesink sync=true"});
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 606");
  ASSERT_TRUE(WaitForLog("CMailAccountArray::CountNewMail(ifo, alice@example.com) - Total=3, NewMark=3")) << Log();
  // The message window, a second after the other notices, at its place.
  ASSERT_TRUE(WaitForLog("CNotifyMessagePortWx - message window 1 shown at 200,150")) << Log();
  EXPECT_TRUE(WaitForLog(", 1 lines"));
  EXPECT_TRUE(TakeScreenshot(std::string(QUILLON_SCREENSHOT_DIR) + "/new-mail-message-window.png"));
  // The sound was opened at the cycle's start, played at its end, and
  // closed when it had played once.
  EXPECT_TRUE(WaitForExLog("CSoundThread::OnSoundOpen() : Open1()... return 1")) << ReadAll(data + "_LogEx.txt");
  EXPECT_TRUE(WaitForExLog("CSoundThread::OnSoundPlay() : Play1()... return 1")) << ReadAll(data + "_LogEx.txt");
  EXPECT_TRUE(WaitForExLog("CSoundThread::OnSoundClose() : Close1()... return 1")) << ReadAll(data + "_LogEx.txt");
  EXPECT_EQ(Log().find("サウンドファイル"), std::string::npos) << Log();

  // A drag by a letter (the pointer on a letter is over the window; beside
  // one it is over the root window) moves the window 100 pixels right and
  // down, step by step as a hand drags it; its new place is what the exit
  // stores.
  const x_pointer::Found letter = x_pointer::PointOver("^QuillonMessage$", 200, 320, 170, 200, 2);
  ASSERT_TRUE(letter.found) << "no letter of the message window under the pointer";
  const int saves = CountInLog("CMainWnd::ReserveNeedSave(0x2)");
  std::string why;
  EXPECT_TRUE(x_pointer::DragWindow("^QuillonMessage$", letter.x, letter.y, 100, 100, 4, &why, [&] { return CaughtUp(); }))
      << why;
  // Dropped: the place is kept at once.
  EXPECT_TRUE(WaitForLog("CMainWnd::ReserveNeedSave(0x2)", saves + 1)) << Log();
  const x_pointer::Place dropped = x_pointer::PlaceOf("^QuillonMessage$");
  EXPECT_EQ(dropped.x, 300);
  EXPECT_EQ(dropped.y, 250);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
  EXPECT_TRUE(WaitForLog("CLOSED: CNotifyMessageWnd...done", 1, 1)) << Log();
  const std::string ini = ReadAll(data + "Qulon.ini");
  EXPECT_TRUE(program_spawn::Holds(ini, "PosXLeft\t300")) << Log();
  EXPECT_TRUE(program_spawn::Holds(ini, "PosY\t250")) << Log();
}

// SoundLoop 3 in the real program: three plays of a one-second file, each
// begun when the one before has ended, into a sink that does not keep the
// clock (its stream ends as fast as it is read). The extended log's
// elapsed milliseconds put the plays a file's length apart.
TEST_F(NewMailNotifyProgramTest, RepeatedSoundPlaysEachRepeatAfterTheOneBefore) {
  DovecotServer server;
  server.AddMessage("alice", "From: Bob <bob@example.com>\r\nSubject: news\r\n\r\nbody\r\n");
  const std::string wav = home.file("arrival.wav");
  WriteFileBytes(wav, MakeWav(8000));
  const std::wstring more = L"[Action]\r\nBalloon\t0\r\nMessage\t0\r\nSoundLoop\t3\r\nSoundFile\t\"" +
                            std::wstring(wav.begin(), wav.end()) + L"\"\r\n";
  WriteProfile(server.Pop3Port(), more);
  const pid_t pid = Start({"QUILLON_SOUND_SINK=fakesink"});
  ASSERT_TRUE(WaitForLog("CQuillonApp::InitInstance() - Finished")) << Log();
  Send("command 606");
  ASSERT_TRUE(WaitForExLog("CSoundThread::OnSoundClose() : Close1()... return 1")) << ReadAll(data + "_LogEx.txt");
  // Each line's second field is the milliseconds since the line before.
  std::vector<long> plays;
  long closeAt = -1, at = 0;
  std::istringstream lines(ReadAll(data + "_LogEx.txt"));
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    at += std::strtol(line.c_str() + comma + 1, nullptr, 10);
    if (line.find("CSoundThread::OnSoundPlay() : Play1()... return 1") != std::string::npos) plays.push_back(at);
    if (line.find("CSoundThread::OnSoundClose() : Close1()...") != std::string::npos && closeAt < 0) closeAt = at;
  }
  ASSERT_EQ(plays.size(), 3u) << ReadAll(data + "_LogEx.txt");
  plays.push_back(closeAt);
  for (size_t i = 1; i < plays.size(); ++i) EXPECT_GE(plays[i] - plays[i - 1], 950) << ReadAll(data + "_LogEx.txt");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0) << Log();
}
