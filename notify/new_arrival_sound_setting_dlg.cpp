/*
 * Translates between the stored repeat count and the spin's value, and edits loop and volume
 * directly in the settings. Because edits take effect at once, the model remembers both opening
 * values for Cancel to write back.
 */
#include "notify/new_arrival_sound_setting_dlg.h"

#include <algorithm>

#include "platform/format.h"

std::vector<int> SoundLoopSteps() {
  std::vector<int> steps;
  for (int i = 1; i <= 10; ++i) steps.push_back(i);
  steps.push_back(kSoundLoopForEverValue);
  return steps;
}

int SoundLoopSpinValue(int soundLoop) {
  // A stored -1 shows as 9999, 0 as 1 and 25 as 10.
  if (soundLoop < 0) return kSoundLoopForEverValue;
  return std::clamp(soundLoop, 1, 10);
}

// Values from 11 to 9998 become 10.
int SoundLoopOfSpin(int value) { return value >= kSoundLoopForEverValue ? -1 : std::clamp(value, 1, 10); }

CString SoundLoopText(int value) {
  if (value >= kSoundLoopForEverValue) return kSoundLoopForEverText;
  return CString(FormatW(L"%d ", value)) + kSoundLoopUnit;
}

CNewArrivalSoundSettingModel::CNewArrivalSoundSettingModel(CActionSettings& settings,
                                                           std::function<void(int)> postVolume)
    : m_s(settings),
      m_nSavedLoop(settings.m_bSoundLoop),
      m_nSavedVolume(settings.m_nSoundVolume),
      m_postVolume(std::move(postVolume)) {}

void CNewArrivalSoundSettingModel::SetVolume(int volume) {
  m_s.m_nSoundVolume = std::clamp(volume, 0, 100);
  if (m_postVolume) m_postVolume(m_s.m_nSoundVolume);
}

CString CNewArrivalSoundSettingModel::VolumeText() const { return CString(FormatW(L"%d", m_s.m_nSoundVolume)); }

// Restores the settings only; m_postVolume is not called, so a playing sound keeps the last volume
// posted.
void CNewArrivalSoundSettingModel::Cancel() {
  m_s.m_bSoundLoop = m_nSavedLoop;
  m_s.m_nSoundVolume = m_nSavedVolume;
}
