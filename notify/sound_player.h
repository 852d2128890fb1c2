// CSoundPlayer: the new-mail sound, the only way sound is played. Each
// opened file gets a sound thread of its own (CSoundThread) that drives
// one ISoundDevice through the thread messages WM_USER+300 to +304, in the
// order they were posted; the GUI thread only posts and reads the state,
// and never waits. The device's state (0 idle, 1 opening, 2 opened,
// 3 playing, 4 closed or failed) is kept under the player's lock; each
// change of it is posted to the main window (WM_COMMAND kCmdSoundState),
// and the end of a play as MM_MCINOTIFY. A busy device is tried again
// each second within the retry time the caller gives.
//
// The player's calls: GUI thread. The device: the sound thread only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/sound_player.h"
#include "notify/sound_device.h"
#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/types.h"

// The thread's messages.
constexpr UINT kMsgSoundOpen = WM_USER + 300;
constexpr UINT kMsgSoundPlay = WM_USER + 301;    // wParam volume (-1: as it is), lParam retry seconds
constexpr UINT kMsgSoundStop = WM_USER + 302;
constexpr UINT kMsgSoundClose = WM_USER + 303;
constexpr UINT kMsgSoundVolume = WM_USER + 304;  // wParam volume, lParam save

// A thread's exit code after its device closed.
constexpr int kSoundThreadExitCode = 333;
// How long a new thread waits for the one before it, and the player's
// destruction for its thread.
constexpr DWORD kSoundThreadWaitMs = 10000;
// The pause between two tries of a busy device.
constexpr DWORD kSoundBusyRetryMs = 1000;
// An .rmi file larger than this is not read.
constexpr size_t kMaxRmidBytes = 16u * 1024 * 1024;

// File kinds.
constexpr int kSoundKindOther = 0;
constexpr int kSoundKindMp3 = 1;
constexpr int kSoundKindMidi = 2;
constexpr int kSoundKindWave = 3;

// The kind by the file's extension, case ignored: .mp3 1; .wav, .wave 3;
// .mid, .midi, .rmi 2; anything else 0.
int GetSoundFileKind(const CString& path);

// A RIFF "RMID" file's standard MIDI data (its "data" chunk). FALSE with a
// reason when the bytes are RIFF but the wrapping is broken; a file that
// is no RIFF at all is not wrapped (isRiff false, TRUE).
BOOL UnwrapRmid(const std::string& bytes, std::string& smf, bool& isRiff, CStringA& reason);

extern const wchar_t* const kSoundOpenFailText;  // path, error text
extern const wchar_t* const kSoundPlayFailText;
extern const char* const kSoundLibNotLoaded;

class CSoundPlayer : public ISoundPlayer {
 public:
  // factory: makes a device per opened file; null when there is no
  // backend (LoadLibrary then fails).
  explicit CSoundPlayer(SoundDeviceFactory factory);
  // Closes an open device and waits up to kSoundThreadWaitMs for the
  // thread.
  ~CSoundPlayer() override;
  CSoundPlayer(const CSoundPlayer&) = delete;
  CSoundPlayer& operator=(const CSoundPlayer&) = delete;

  // At start-up: whether there is a backend. Without it every request
  // reports kSoundLibNotLoaded and fails.
  BOOL LoadLibrary();
  // The pause of the busy retries, on the sound thread (tests count them
  // instead of waiting).
  void SetSleepFunction(std::function<void(DWORD)> sleep);

  // ISoundPlayer
  BOOL Open(const CString& path, BOOL keepOpen, int busyRetrySeconds) override;
  BOOL Play(int busyRetrySeconds) override;
  BOOL Close(BOOL force) override;
  BOOL PostVolume(int volume, BOOL save) override;
  BOOL IsOpen() const override;
  BOOL IsPlaying() const override;
  int GetState() const override;
  void NotifyOwner() override;
  int GetRepeatCount() const override { return m_nRepeat.load(); }
  void SetRepeatCount(int count) override { m_nRepeat.store(count); }
  void SetVolume(int volume) override { m_nVolume = volume; }
  void SetOwner(HWND owner) override;

  // The current sound thread (invalid when none was started).
  CThreadHandle GetThreadHandle() const;

  // What the player and its threads share; a thread keeps it alive.
  struct Shared;

 private:
  BOOL PostToThread(UINT message, WPARAM wParam, LPARAM lParam);

  std::shared_ptr<Shared> m_shared;
  bool m_bLoaded = false;
  BOOL m_bKeepOpen = FALSE;
  std::atomic<int> m_nRepeat{0};
  int m_nVolume = -1;
};
