// ISoundPlayer: what the main window asks of the new-mail sound player. The
// player runs its device on a thread of its own; these calls only hand it
// requests and read its state, and return at once. Each change of the
// device's state reaches the main window as WM_COMMAND kCmdSoundState
// (lParam: the new state), which is how an open's outcome is learnt; when a
// play reaches its end the player posts MM_MCINOTIFY to the main window
// (CNewMailActions::OnMciNotify on the GUI thread), which plays again or
// closes as the repeat count says.
//
// Called on the GUI thread.
#pragma once

#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/types.h"

// The device's states (GetState).
constexpr int kSoundStateIdle = 0;
constexpr int kSoundStateOpening = 1;
constexpr int kSoundStateOpened = 2;
constexpr int kSoundStatePlaying = 3;
constexpr int kSoundStateClosed = 4;  // closed, or the open failed

class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;

  // Asks a fresh sound thread to open the file (an earlier one is told to
  // close first). With keepOpen a later non-forced Close leaves it open
  // until it was played. busyRetrySeconds: how long a busy device is
  // retried. TRUE when the request was taken: the state is then opening,
  // and the outcome comes as a posted state change (opened, or closed).
  virtual BOOL Open(const CString& path, BOOL keepOpen, int busyRetrySeconds) = 0;
  // Plays from the start with the volume and notifies at the end. TRUE
  // when the request was handed on.
  virtual BOOL Play(int busyRetrySeconds) = 0;
  // Ends the sound (see keepOpen). TRUE when a sound thread exists or
  // nothing had to be done.
  virtual BOOL Close(BOOL force) = 0;
  // Sets the playing stream's own volume (percent) at once; with save the
  // value is also the one later plays take. FALSE without a sound thread.
  virtual BOOL PostVolume(int volume, BOOL save) = 0;
  // A sound thread exists and its device is not idle (opening counts).
  virtual BOOL IsOpen() const = 0;
  // The device plays.
  virtual BOOL IsPlaying() const = 0;
  // The device's state (kSoundState...).
  virtual int GetState() const = 0;
  // Tells the owner window that the sound ended (WM_COMMAND 629).
  virtual void NotifyOwner() = 0;

  // Plays left (-1: endless); volume in percent (-1: leave as it is); the
  // window told when the sound ends (null: none).
  virtual int GetRepeatCount() const = 0;
  virtual void SetRepeatCount(int count) = 0;
  virtual void SetVolume(int volume) = 0;
  virtual void SetOwner(HWND owner) = 0;
};
