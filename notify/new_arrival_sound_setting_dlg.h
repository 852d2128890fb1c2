// The rules of the arrival sound's settings dialog
// (CNewArrivalSoundSettingDlg): the repeat spin (1 to 10 plays, and
// "永久に" for ever, stored as -1), the volume slider that also moves the
// playing sound at once, the test button's enable, and Cancel's return to
// the values the dialog opened with. Pure; GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "app/app_settings.h"
#include "app/help_pages.h"
#include "platform/cstring.h"
#include "platform/types.h"

constexpr int kIdcSoundVolume = 1445;
constexpr int kIdcSoundLoop = 1446;
constexpr int kIdcSoundVolumeText = 1449;
constexpr int kIdcSoundTestPlace = 1439;
constexpr UINT kCmdSoundTest = 103;

// The spin's value that stands for endless repeating, and its text.
constexpr int kSoundLoopForEverValue = 9999;
inline constexpr const wchar_t* kSoundLoopForEverText = L"永久に";
inline constexpr const wchar_t* kSoundLoopUnit = L"回";
inline constexpr const wchar_t* kSoundTestTip = L"サウンドの再生テスト";
inline constexpr const wchar_t* kNewArrivalSoundHelpPage = kHelpPageNewArrivalSound;

// The spin's values, in order: 1..10, then kSoundLoopForEverValue.
std::vector<int> SoundLoopSteps();
// The spin's value of a SoundLoop, and the SoundLoop of a value.
int SoundLoopSpinValue(int soundLoop);
int SoundLoopOfSpin(int value);
// What the spin shows for a value: "3 回", "永久に".
CString SoundLoopText(int value);

class CNewArrivalSoundSettingModel {
 public:
  // postVolume: the playing sound's volume now, not stored by the player.
  CNewArrivalSoundSettingModel(CActionSettings& settings, std::function<void(int volume)> postVolume);

  int GetLoopSpin() const { return SoundLoopSpinValue(m_s.m_bSoundLoop); }
  void SetLoopSpin(int value) { m_s.m_bSoundLoop = SoundLoopOfSpin(value); }
  int GetVolume() const { return m_s.m_nSoundVolume; }
  // The slider moved: stored and sent to the playing sound.
  void SetVolume(int volume);
  CString VolumeText() const;
  // Cancel: the loop and the volume back as they were.
  void Cancel();

 private:
  CActionSettings& m_s;
  int m_nSavedLoop;
  int m_nSavedVolume;
  std::function<void(int)> m_postVolume;
};
