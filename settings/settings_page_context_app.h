// The program's ISettingsPageContext: the pages' settings, lists and
// services over the application and the hidden main window, both of
// which outlive it. The settings sheet's port makes one per sheet. GUI
// thread.
#pragma once

#include <memory>

#include "platform/cstring.h"

#include "settings/settings_page_context.h"

class CMainWnd;
class CQuillonApp;

class CAppSettingsPageContext : public ISettingsPageContext {
 public:
  CAppSettingsPageContext(CQuillonApp& app, CMainWnd& mainWnd);
  ~CAppSettingsPageContext() override;

  CAppSettings& Settings() override;
  void EditSettings(const std::function<void(CAppSettings&)>& edit) override;
  bool IsRasAvailable() const override;
  bool IsLanSenseAvailable() const override;
  CRasEntryArray& RasEntries() override;
  CNetworkAddressArray& NetworkAddresses() override;
  CScheduleArray& Schedules(int panel) override;
  CMailAccountArray& Accounts() override;
  CString& PassPhrase() override;
  bool StorePassPhrase() override;
  CStringArray& BodyUrlExcludeList() override;
  CString BodyUrlExcludeFileName() const override;
  const CAppPaths& Paths() const override;
  const CWindowMetrics& Metrics() const override;
  CDataFolderMoveResult MoveDataFolder(const CString& newFolder, IDataFolderFileSystem& fs) override;
  void StartUserLog() override;
  void OpenSystemLog() override;
  void ReserveSave(DWORD bits) override;
  void BringSheetToFront() override;
  bool CanOpenSpamList() const override;
  void OpenSpamList() override;
  IArrivalSoundTest& ArrivalSound() override;

 private:
  CQuillonApp& m_app;
  CMainWnd& m_mainWnd;
  std::unique_ptr<IArrivalSoundTest> m_pSound;
  CString m_strPassPhrase;
  bool m_bPassPhraseTaken = false;
};
