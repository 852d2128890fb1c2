// The rules of the option page "オプション" apart from its window: its
// working copy of [Option], the enable rule of the dial-up countdown, the
// values of its two duration fields, and the always-shown tray switch.
// That switch follows a desktop preference the program can read and set
// only where the desktop has one (ITrayShowPreference); where it has none
// the switch is off and disabled and the stored setting is left as it is.
// The window (prop_page_option_window.h) shows the copy and forwards
// clicks. Pure rules; GUI thread.
#pragma once

#include <span>
#include <vector>

#include "app/app_settings.h"
#include "controls/ex_tooltip.h"
#include "controls/property_page.h"

// The page's controls (the system's ids).
constexpr int kIdcOptionAlwaysTray = 1220;
constexpr int kIdcOptionAccessError = 1221;
constexpr int kIdcOptionScreenSaver = 1146;
constexpr int kIdcOptionDisconnectWait = 1144;
constexpr int kIdcOptionDisconnectTime = 1166;
constexpr int kIdcOptionDisconnectIcon = 1145;
constexpr int kIdcOptionTimeoutLabel = 1169;
constexpr int kIdcOptionTimeout = 1165;
constexpr int kIdcOptionRemoveSpaceLines = 1149;
constexpr int kIdcOptionPreferHtml = 1150;

// The desktop's "always show this program's tray icon" preference.
class ITrayShowPreference {
 public:
  virtual ~ITrayShowPreference() = default;
  // 1 shown, 0 not, -1 when it cannot be read.
  virtual int Read() = 0;
  // Sets it at once; false when it could not.
  virtual bool Write(bool shown) = 0;
};
// This desktop's: no preference of the kind (Read gives -1).
ITrayShowPreference& NoTrayShowPreference();

// The two duration fields' values (seconds) and upper limits.
const std::vector<int>& OptionDurationValues();
constexpr int kOptionDisconnectTimeLimit = 3600;
constexpr int kOptionTimeoutLimit = 180;

// The page's texts, in one place, and its controls' tips.
struct COptionPageTexts {
  const wchar_t* title;
};
const COptionPageTexts& OptionPageTexts();
std::span<const CTip> OptionPageTips();

class CPropPageOptionModel : public IPropertyPageModel<COptionSettings> {
 public:
  explicit CPropPageOptionModel(ITrayShowPreference& tray = NoTrayShowPreference()) : m_tray(tray) {}

  // The page's first activation: the preference is read (an answer puts
  // the setting to it at once) and the copy filled from settings.
  void Load(COptionSettings& settings) override;
  bool IsLoaded() const override { return m_bInitialised; }
  // Writes the copy back; the settings bit when a stored value changed.
  PageChanges Save(COptionSettings& settings) override;
  // The tray switch clicked: with a preference, the setting and the
  // desktop follow at once.
  void OnAlwaysTrayClicked(bool checked, COptionSettings& settings);
  // The sheet closes without OK: a tray change made here is undone.
  void RevertTrayIconSetting(COptionSettings& settings);

  bool IsEnabled(int id) const;
  CPageEnables Enables() const override;
  // The working copy the controls show and write.
  COptionSettings m_values;
  bool m_bAlwaysTrayCheck = false;
  int GetInitialTrayState() const { return m_nInitialTrayState; }

 private:
  ITrayShowPreference& m_tray;
  int m_nInitialTrayState = -1;
  bool m_bInitialised = false;
};
