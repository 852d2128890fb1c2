// A settings page's program for tests: the settings at their defaults,
// empty lists, small icons, and a record of what the pages asked for. No
// application and no main window. GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "access/mail_account_array.h"
#include "access/network_address.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "app/app_paths.h"
#include "app/app_settings.h"
#include "app/settings_schema.h"
#include "core/ini_file.h"
#include "settings/prop_page_new_arrival.h"
#include "settings/settings_page_context.h"

// A player that plays nothing and says so.
class CSilentArrivalSound : public IArrivalSoundTest {
 public:
  // Both answers are fixed, so a page asking them sees no sound device and no sound in progress,
  // even right after PlayFile.
  bool CanPlay() override { return false; }
  bool IsSoundPlaying() override { return false; }
  void StopSound() override {}
  // Keeps the path in call order and ignores the window, so a test can tell which file was asked
  // for and how often.
  void PlayFile(const CString& path, HWND) override { played.push_back(path); }
  std::vector<CString> played;
};

// Hands the pages references to its own public members: a test sets those before it shows a page
// and reads the same ones after OK. Calls that would reach outside the page are reduced to a
// counter, a flag or a list.
class CFakeSettingsPageContext : public ISettingsPageContext {
 public:
  CFakeSettingsPageContext() {
    // Done in the body, when all members exist. The schema is declared before the two files, so
    // binding it from its own initializer would reach files not yet constructed.
    schema.Bind(settingsFile, lastAccessFile, settings,
                {scheduleAuto, schedule, networkAddresses, rasEntries, accounts}, CSettingsMetrics{});
    metrics.m_sizeIcon[0] = {16, 16};
    metrics.m_sizeIcon[1] = {32, 32};
  }

  CAppSettings& Settings() override { return settings; }
  void EditSettings(const std::function<void(CAppSettings&)>& edit) override {
    // Counts calls, not fields: a page that changes ten settings inside one call leaves 1 here. A
    // change made through Settings() is not counted.
    ++edits;
    edit(settings);
  }
  bool IsRasAvailable() const override { return rasAvailable; }
  bool IsLanSenseAvailable() const override { return lanSenseAvailable; }
  CRasEntryArray& RasEntries() override { return rasEntries; }
  CNetworkAddressArray& NetworkAddresses() override { return networkAddresses; }
  // The number is not range-checked: whatever is not kAccessPanelSense gets the automatic
  // connection's list.
  CScheduleArray& Schedules(int panel) override { return panel == kAccessPanelSense ? schedule : scheduleAuto; }
  CMailAccountArray& Accounts() override { return accounts; }
  CString& PassPhrase() override { return passPhrase; }
  bool StorePassPhrase() override {
    // Records the pass phrase as it stands at this call, so a page has to change PassPhrase()
    // first. The answer is true whatever the text.
    storedPassPhrases.push_back(passPhrase);
    return true;
  }
  CStringArray& BodyUrlExcludeList() override { return bodyUrlExclude; }
  CString BodyUrlExcludeFileName() const override { return paths.m_strSpamGetBodyUrlExcludeFileName; }
  const CAppPaths& Paths() const override { return paths; }
  const CWindowMetrics& Metrics() const override { return metrics; }
  CDataFolderMoveResult MoveDataFolder(const CString& newFolder, IDataFolderFileSystem&) override {
    // No folder is touched and the file system passed in goes unused. The page gets whatever
    // result the test put in moveResult.
    movedTo.push_back(newFolder);
    return moveResult;
  }
  void StartUserLog() override { userLogStarted = true; }
  void OpenSystemLog() override { ++systemLogOpened; }
  // Requests add up: bits 1 and then 4 leave 5. Asking twice for the same bit looks the same as
  // asking once.
  void ReserveSave(DWORD bits) override { reservedBits |= bits; }
  void BringSheetToFront() override { ++broughtToFront; }
  bool CanOpenSpamList() const override { return false; }
  void OpenSpamList() override {}
  IArrivalSoundTest& ArrivalSound() override { return sound; }

  CAppSettings settings;
  CScheduleArray scheduleAuto;
  CScheduleArray schedule;
  CNetworkAddressArray networkAddresses;
  CRasEntryArray rasEntries;
  CMailAccountArray accounts;
  CString passPhrase;
  CStringArray bodyUrlExclude;
  CAppPaths paths;
  CWindowMetrics metrics;
  CSilentArrivalSound sound;
  // Both services are missing unless a test says otherwise.
  bool rasAvailable = false;
  bool lanSenseAvailable = false;
  CDataFolderMoveResult moveResult;

  // What the pages asked for.
  int edits = 0;
  std::vector<CString> storedPassPhrases;
  std::vector<CString> movedTo;
  bool userLogStarted = false;
  int systemLogOpened = 0;
  DWORD reservedBits = 0;
  int broughtToFront = 0;

 private:
  // The schema outlives the files it is bound to.
  CSettingsSchema schema;
  CIniFile settingsFile;
  CIniFile lastAccessFile;
};
