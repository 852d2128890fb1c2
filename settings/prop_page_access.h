// The rules of the access page "アクセス" apart from its window: the
// working copy of its settings ([AutoConnect] and [Timing]), the two timing
// panels (automatic connection and connection sense) with the mode each
// shows, the enable matrix of its controls, the ordering of the two delay
// bounds, and Save's write-back. The window (prop_page_access_window.h)
// shows the copy and forwards clicks and edits here. Pure rules; GUI
// thread.
#pragma once

#include <vector>

#include "app/app_settings.h"
#include "controls/property_page.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The page's controls (the system's ids).
constexpr int kIdcAccessMethodGroup = 1050;
constexpr int kIdcAccessAutoConnect = 1039;
constexpr int kIdcAccessAutoPanel = 1197;
constexpr int kIdcAccessSenseConnect = 1040;
constexpr int kIdcAccessSensePanel = 1200;
constexpr int kIdcAccessDelayGroup = 1042;
constexpr int kIdcAccessStart1 = 1043;
constexpr int kIdcAccessStart1After = 1017;
constexpr int kIdcAccessFrom = 1020;
constexpr int kIdcAccessStart2 = 1044;
constexpr int kIdcAccessStart2After = 1023;
constexpr int kIdcAccessBetween = 1024;
constexpr int kIdcAccessRandom = 1029;
constexpr int kIdcAccessUseLan = 1119;
constexpr int kIdcAccessUseDialup = 1118;

// The panels and their modes.
constexpr int kAccessPanelCount = 2;  // 0 automatic connection, 1 sense
constexpr int kAccessModeFrequency = 0;
constexpr int kAccessModeInterval = 1;
constexpr int kAccessModeSchedule = 2;
constexpr int kAccessModeCount = 3;

// The mode buttons: 162..164 on panel 0, 165..167 on panel 1, in mode
// order (their icons: kIconAccessMode... of controls/icon_ids.h).
constexpr UINT kCmdAccessModeAuto = 162;
constexpr UINT kCmdAccessModeSense = 165;

// The tooltips' string ids.
constexpr UINT kIdsAccessTipModeFrequency = 309;
constexpr UINT kIdsAccessTipModeInterval = 310;
constexpr UINT kIdsAccessTipModeSchedule = 311;
constexpr UINT kIdsAccessTipAutoConnect = 312;
constexpr UINT kIdsAccessTipSenseConnect = 313;
constexpr UINT kIdsAccessTipRandom = 314;
constexpr UINT kIdsAccessTipStart1 = 315;
constexpr UINT kIdsAccessTipStart2 = 316;
constexpr UINT kIdsAccessTipUseDialup = 317;
constexpr UINT kIdsAccessTipUseLan = 318;
constexpr UINT kIdsAccessTipFrequency = 319;
constexpr UINT kIdsAccessTipInterval = 320;
constexpr UINT kIdsAccessTipScheduleList = 321;
// The tooltip texts, by those ids ("" for another id).
CString AccessPageTipText(UINT id);

// The page's texts, in one place (its tips: AccessPageTipText; the
// frequency list: AccessFrequencyTexts).
struct CAccessPageTexts {
  const wchar_t* title;
};
const CAccessPageTexts& AccessPageTexts();

// The sixteen frequency texts, index = the stored frequency value (the
// planning reads the value by this order).
const std::vector<CString>& AccessFrequencyTexts();
// The delay fields' values (seconds).
const std::vector<int>& AccessDelayValues();

// The mode button of a panel's mode, and back: false for any other command.
UINT AccessModeCommand(int panel, int mode);
bool AccessCommandToPanelMode(UINT command, int* panel, int* mode);

// One timing panel's values.
struct CAccessPanelValues {
  int mode = kAccessModeFrequency;
  int frequency = 0;  // index of AccessFrequencyTexts
  int minutes = 1;    // the interval
};

class CPropPageAccessModel : public IPropertyPageModel<CAppSettings> {
 public:
  // rasAvailable, lanAvailable: the main window's flags of the loaded
  // dial-up and LAN-sense services; without one its radio is disabled.
  CPropPageAccessModel(BOOL rasAvailable, BOOL lanAvailable)
      : m_bRasAvailable(rasAvailable), m_bLanAvailable(lanAvailable) {}

  // The page's first activation: the copy is filled from settings. A mode
  // outside 0..2 shows as the frequency mode.
  void Load(CAppSettings& settings) override;
  bool IsLoaded() const override { return m_bInitialised; }
  // OK: the copy is written back ([AutoConnect] and [Timing]); nothing
  // when never loaded. The settings bit when a stored value changed.
  PageChanges Save(CAppSettings& settings) override;

  // A mode button was pressed: that mode shows on its panel at once (it is
  // stored only by Save).
  void SetPanelMode(int panel, int mode);
  int GetPanelMode(int panel) const { return m_panels[Index(panel)].mode; }
  CAccessPanelValues& Panel(int panel) { return m_panels[Index(panel)]; }
  const CAccessPanelValues& Panel(int panel) const { return m_panels[Index(panel)]; }

  // The delay bounds stay ordered: a first delay above the second raises
  // the second, a second below the first lowers the first.
  void OnStart1Changed(int seconds);
  void OnStart2Changed(int seconds);

  // The connection radios behave as one group of two; either may still be
  // unchecked as the settings file had it.
  void OnUseLanClicked();
  void OnUseDialupClicked();

  // Whether the page control of that id is enabled now.
  bool IsEnabled(int id) const;
  CPageEnables Enables() const override;
  // Whether a panel's child dialogs and mode toolbar are enabled.
  bool IsPanelEnabled(int panel) const;

  BOOL m_bAutoConnect = FALSE;
  BOOL m_bSenseConnect = FALSE;
  BOOL m_bRandom = FALSE;
  BOOL m_bUseLan = FALSE;
  BOOL m_bUseDialup = FALSE;
  int m_nStart1 = 0;
  int m_nStart2 = 0;

 private:
  static size_t Index(int panel) { return panel == 1 ? 1u : 0u; }

  BOOL m_bRasAvailable;
  BOOL m_bLanAvailable;
  bool m_bInitialised = false;
  CAccessPanelValues m_panels[kAccessPanelCount];
};
