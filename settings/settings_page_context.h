// What a page of the settings sheet works on, and no more: the settings
// it edits (changed under the lock their readers take, through one call),
// the lists and facts of the program it reads, and the few services it
// asks for. The sheet's port makes the program's (sheet_context_wx.h);
// tests give a small fake. Outlives every page; GUI thread.
#pragma once

#include <functional>

#include "app/data_folder_move.h"
#include "app/window_metrics.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailAccountArray;
class CNetworkAddressArray;
class CRasEntryArray;
class CScheduleArray;
class IArrivalSoundTest;
struct CAppPaths;
struct CAppSettings;

class ISettingsPageContext {
 public:
  virtual ~ISettingsPageContext() = default;

  // --- the settings the pages edit ---
  // The settings as the pages show them (read on the GUI thread).
  virtual CAppSettings& Settings() = 0;
  // Changes them: edit runs with the settings locked against the threads
  // that read them.
  virtual void EditSettings(const std::function<void(CAppSettings&)>& edit) = 0;

  // --- what the pages read (and edit in place, under the same rule) ---
  // The dial-up and LAN-sense services were loaded.
  virtual bool IsRasAvailable() const = 0;
  virtual bool IsLanSenseAvailable() const = 0;
  virtual CRasEntryArray& RasEntries() = 0;
  virtual CNetworkAddressArray& NetworkAddresses() = 0;
  // The schedules of the automatic connection (panel 0) or of sensing (1).
  virtual CScheduleArray& Schedules(int panel) = 0;
  virtual CMailAccountArray& Accounts() = 0;
  // The pass phrase in memory, and storing it in the per-user store
  // (false when it could not be written).
  virtual CString& PassPhrase() = 0;
  virtual bool StorePassPhrase() = 0;
  // The body-URL exclusion list and its file.
  virtual CStringArray& BodyUrlExcludeList() = 0;
  virtual CString BodyUrlExcludeFileName() const = 0;
  virtual const CAppPaths& Paths() const = 0;
  virtual const CWindowMetrics& Metrics() const = 0;

  // --- what the pages ask for ---
  // The data files move to newFolder (the settings file follows).
  virtual CDataFolderMoveResult MoveDataFolder(const CString& newFolder, IDataFolderFileSystem& fs) = 0;
  // The user log is written from now on.
  virtual void StartUserLog() = 0;
  virtual void OpenSystemLog() = 0;
  // The save bits are reserved (the settings file and the data files).
  virtual void ReserveSave(DWORD bits) = 0;
  // The sheet comes to the front once its dialog in hand has gone.
  virtual void BringSheetToFront() = 0;
  // The spam list's window exists, and opens (or comes forward).
  virtual bool CanOpenSpamList() const = 0;
  virtual void OpenSpamList() = 0;
  // The player the new-arrival page tests its sound on.
  virtual IArrivalSoundTest& ArrivalSound() = 0;
};
