#include "settings/settings_page_context_app.h"

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/url_lists.h"
#include "core/main_wnd_messages.h"
#include "access/schedule.h"
#include "settings/prop_page_new_arrival.h"
#include "settings/prop_sheet_main.h"

CAppSettingsPageContext::CAppSettingsPageContext(CQuillonApp& app, CMainWnd& mainWnd)
    : m_app(app), m_mainWnd(mainWnd), m_pSound(std::make_unique<CMainWndArrivalSound>(mainWnd)) {}

CAppSettingsPageContext::~CAppSettingsPageContext() = default;

CAppSettings& CAppSettingsPageContext::Settings() { return m_mainWnd.Settings(); }

// The sheet opens only while no access runs, and no access starts while
// it is open: nothing reads the settings on another thread meanwhile.
void CAppSettingsPageContext::EditSettings(const std::function<void(CAppSettings&)>& edit) {
  edit(m_mainWnd.Settings());
}

bool CAppSettingsPageContext::IsRasAvailable() const { return m_mainWnd.m_bRasAvailable != FALSE; }
bool CAppSettingsPageContext::IsLanSenseAvailable() const { return m_mainWnd.m_bLanSenseAvailable != FALSE; }
CRasEntryArray& CAppSettingsPageContext::RasEntries() { return m_mainWnd.m_RasEntryArray; }
CNetworkAddressArray& CAppSettingsPageContext::NetworkAddresses() { return m_mainWnd.m_NetworkAddressArray; }

CScheduleArray& CAppSettingsPageContext::Schedules(int panel) {
  return panel == kAccessPanelSense ? m_mainWnd.m_arrTimeSchedule : m_mainWnd.m_arrTimeScheduleAuto;
}

CMailAccountArray& CAppSettingsPageContext::Accounts() { return m_mainWnd.m_MailAccountArray; }
CString& CAppSettingsPageContext::PassPhrase() { return m_mainWnd.m_strSavePassword; }
bool CAppSettingsPageContext::StorePassPhrase() { return m_app.WriteSavePassword() == TRUE; }
CStringArray& CAppSettingsPageContext::BodyUrlExcludeList() { return m_mainWnd.GetUrlList(UrlList::BodyUrlExclude); }
CString CAppSettingsPageContext::BodyUrlExcludeFileName() const {
  return m_app.GetUrlFileName(UrlList::BodyUrlExclude);
}
const CAppPaths& CAppSettingsPageContext::Paths() const { return m_app.Paths(); }
const CWindowMetrics& CAppSettingsPageContext::Metrics() const { return m_app.Metrics(); }

CDataFolderMoveResult CAppSettingsPageContext::MoveDataFolder(const CString& newFolder, IDataFolderFileSystem& fs) {
  return m_app.MoveDataFolder(newFolder, fs);
}

void CAppSettingsPageContext::StartUserLog() { m_app.m_bLog = TRUE; }
void CAppSettingsPageContext::OpenSystemLog() { m_mainWnd.OpenLogInNotepad(); }
void CAppSettingsPageContext::ReserveSave(DWORD bits) { m_mainWnd.ReserveNeedSave(bits); }

void CAppSettingsPageContext::BringSheetToFront() {
  m_mainWnd.PostMessage(WM_COMMAND, kCommandConfig, kHintFront);
}

bool CAppSettingsPageContext::CanOpenSpamList() const { return m_mainWnd.Ports().spamEditor != nullptr; }

// The main window opens the spam list, or brings an open one forward.
void CAppSettingsPageContext::OpenSpamList() { m_mainWnd.PostMessage(WM_COMMAND, kCommandSpamList, 0); }

IArrivalSoundTest& CAppSettingsPageContext::ArrivalSound() { return *m_pSound; }
