// ISoundDevice: the media backend the sound thread drives, one object per
// opened file. Each call reports whether it worked, whether the audio
// device was busy (the thread retries that), and the backend's own text
// for a failure. Made and used on the sound thread only; the end-of-stream
// callback may come on any thread of the backend's and must only post.
#pragma once

#include <functional>
#include <memory>

#include "platform/cstring.h"

enum class SoundResult { Ok, Busy, Failed };

struct CSoundOutcome {
  SoundResult result = SoundResult::Ok;
  CStringA error;  // the backend's text for Busy and Failed
  bool Ok() const { return result == SoundResult::Ok; }
  static CSoundOutcome Success() { return {}; }
  static CSoundOutcome Fail(const CStringA& text) { return {SoundResult::Failed, text}; }
  static CSoundOutcome DeviceBusy(const CStringA& text) { return {SoundResult::Busy, text}; }
};

class ISoundDevice {
 public:
  virtual ~ISoundDevice() = default;
  // Prepares the file (kind: GetSoundFileKind) to play from its start.
  virtual CSoundOutcome Open(const CString& path, int kind) = 0;
  // Plays from the start; onEnd runs once when the stream has ended and
  // the file's length has passed (or when it broke off while playing), so
  // a play begun from onEnd follows the one before, never overlaps it.
  virtual CSoundOutcome Play(std::function<void()> onEnd) = 0;
  virtual CSoundOutcome Stop() = 0;
  // The stream's own volume, percent 0..100.
  virtual CSoundOutcome SetVolume(int percent) = 0;
  virtual CSoundOutcome Close() = 0;
};

// Makes the device for one file; null when the backend cannot be had.
using SoundDeviceFactory = std::function<std::unique_ptr<ISoundDevice>()>;
