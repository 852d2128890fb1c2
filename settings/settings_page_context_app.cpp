/*
 * Answers the settings pages by passing nearly every call on to the main window or the
 * application, so the references handed out are to the program's live data. The pass phrase is the
 * exception: it is held here as a copy until StorePassPhrase writes it back. Commands that open or
 * raise a window are posted, while the system log is opened directly.
 */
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

// Defined here because the headers only declare IArrivalSoundTest, and the unique_ptr needs the
// complete type to delete the player.
CAppSettingsPageContext::~CAppSettingsPageContext() = default;

CAppSettings& CAppSettingsPageContext::Settings() { return m_mainWnd.Settings(); }

// Under the lock the workers' copies of the settings take.
void CAppSettingsPageContext::EditSettings(const std::function<void(CAppSettings&)>& edit) {
  m_mainWnd.EditSettings(edit);
}

bool CAppSettingsPageContext::IsRasAvailable() const { return m_mainWnd.IsRasAvailable() != FALSE; }
bool CAppSettingsPageContext::IsLanSenseAvailable() const { return m_mainWnd.IsLanSenseAvailable() != FALSE; }
CRasEntryArray& CAppSettingsPageContext::RasEntries() { return m_mainWnd.RasEntries(); }
CNetworkAddressArray& CAppSettingsPageContext::NetworkAddresses() { return m_mainWnd.NetworkAddresses(); }

CScheduleArray& CAppSettingsPageContext::Schedules(int panel) {
  // Any panel number other than the sensing one gets the automatic connection's list.
  return panel == kAccessPanelSense ? m_mainWnd.SenseSchedules() : m_mainWnd.AutoConnectSchedules();
}

CMailAccountArray& CAppSettingsPageContext::Accounts() { return m_mainWnd.Accounts(); }
// The page edits a copy of the phrase, taken when it first asks; a changed
// phrase is set in the main window under the settings lock, then stored.
CString& CAppSettingsPageContext::PassPhrase() {
  // A flag marks the copy as taken, not a test for an empty string: a user may clear the phrase,
  // and that edit must not be overwritten by a second fetch.
  if (!m_bPassPhraseTaken) {
    m_strPassPhrase = m_mainWnd.GetSavePassword();
    m_bPassPhraseTaken = true;
  }
  return m_strPassPhrase;
}

bool CAppSettingsPageContext::StorePassPhrase() {
  // Goes through PassPhrase() rather than the member, so that a call made before any page asked
  // for the phrase sets the current one again and not the member's initial empty string.
  m_mainWnd.SetSavePassword(PassPhrase());
  // The main window already holds the new phrase here, even when the write fails and false is
  // returned.
  return m_app.WriteSavePassword() == TRUE;
}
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
  // Posted rather than sent: the call returns at once and the command runs later from the message
  // queue.
  m_mainWnd.PostMessage(WM_COMMAND, kCommandConfig, kHintFront);
}

bool CAppSettingsPageContext::CanOpenSpamList() const { return m_mainWnd.Ports().spamEditor != nullptr; }

// The main window opens the spam list, or brings an open one forward.
void CAppSettingsPageContext::OpenSpamList() { m_mainWnd.PostMessage(WM_COMMAND, kCommandSpamList, 0); }

IArrivalSoundTest& CAppSettingsPageContext::ArrivalSound() { return *m_pSound; }
