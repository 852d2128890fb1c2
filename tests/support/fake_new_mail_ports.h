// Fakes of the ports the new-mail actions use: the screen saver, the sound
// player, the program runner and the monitor's power. They record what was
// asked of them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/new_mail_actions.h"
#include "app/process_runner.h"
#include "app/sound_player.h"
#include "platform/cstring.h"
#include "platform/display_power.h"

class FakeScreenSaver : public IArrivalScreenSaver {
 public:
  BOOL IsScreenSaverRunning() override { return running.load(); }
  BOOL IsScreenSaverWindowAlive() override { return windowAlive.load(); }
  void StartScreenSaver() override {
    ++starts;
    windowAlive = TRUE;
  }
  std::atomic<BOOL> running{FALSE};
  std::atomic<BOOL> windowAlive{FALSE};
  std::atomic<int> starts{0};
};

// Open takes the request and leaves the device opening, as the real
// player does; Opened() is the open's outcome arriving.
class FakeSoundPlayer : public ISoundPlayer {
 public:
  BOOL Open(const CString& path, BOOL keepOpen, int) override {
    calls.push_back(L"Open " + path + (keepOpen ? L" keep" : L""));
    state = kSoundStateOpening;
    return TRUE;
  }
  BOOL Play(int) override {
    ++plays;
    state = kSoundStatePlaying;
    return TRUE;
  }
  BOOL Close(BOOL force) override {
    calls.push_back(force ? L"Close forced" : L"Close");
    state = kSoundStateIdle;
    return TRUE;
  }
  BOOL PostVolume(int v, BOOL save) override {
    calls.push_back(CString(L"PostVolume ") + CString(std::to_wstring(v).c_str()) + (save ? L" save" : L""));
    return state != kSoundStateIdle;
  }
  BOOL IsOpen() const override { return state != kSoundStateIdle; }
  BOOL IsPlaying() const override { return state == kSoundStatePlaying; }
  int GetState() const override { return state; }
  void NotifyOwner() override { calls.push_back(L"NotifyOwner"); }
  int GetRepeatCount() const override { return repeat; }
  void SetRepeatCount(int count) override { repeat = count; }
  void SetVolume(int v) override { volume = v; }
  void SetOwner(HWND h) override { owner = h; }

  void Opened() { state = kSoundStateOpened; }
  // Puts the device in a state as a test's starting point.
  void SetOpen(bool playing) { state = playing ? kSoundStatePlaying : kSoundStateOpened; }

  int state = kSoundStateIdle;
  int plays = 0;
  int repeat = 0;
  int volume = 0;
  HWND owner = nullptr;
  std::vector<CString> calls;
};

class FakeRunner : public IProcessRunner {
 public:
  bool IsExecutableFile(const CString& path) override { return path.Find(L"/bin/") >= 0; }
  bool Start(const std::vector<CString>& argv) override {
    CString line = L"start";
    for (const CString& a : argv) line += L" [" + a + L"]";
    calls.push_back(line);
    return startWorks;
  }
  bool Open(const CString& target) override {
    calls.push_back(L"open [" + target + L"]");
    return openWorks;
  }
  std::vector<CString> calls;
  // false: as a desktop without an opener (or the program) would answer.
  bool openWorks = true;
  bool startWorks = true;
};

class FakeDisplay : public IDisplayPowerPort {
 public:
  bool ForceMonitorOn() override {
    ++wakes;
    return true;
  }
  int wakes = 0;
};

