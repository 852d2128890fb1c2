/*
 * Answers what the core, mail-model and account layers ask of the application, mostly by
 * forwarding to the application object, its main window or its window ports. Install puts this
 * object in place and keeps the hosts it displaced, which Remove needs to put back. Settings leave
 * here as copies filled under the settings lock, so callers can work on them without holding it.
 * Where the main window may be absent, the call is dropped or gets an empty answer; the methods
 * that return a reference into the window need it to exist.
 */
#include "app/app_hosts.h"

#include "access/access_settings.h"
#include "app/app_log.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/settings_schema.h"
#include "app/spam_rematch.h"
#include "core/main_wnd_messages.h"
#include "core/log_file.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/mail_model_settings.h"
#include "platform/process.h"

CAppHosts::CAppHosts(CQuillonApp& app) : m_app(app) {}

CAppHosts::~CAppHosts() { Remove(); }

void CAppHosts::Install() {
  // A second Install would receive this object as the "previous" host and lose the real one, so it
  // returns early.
  if (m_bInstalled) return;
  m_pPrevServices = SetAppServices(this);
  m_pPrevModelHost = SetMailModelHost(this);
  // The account list belongs to the main window, so the array's host is set only when that window
  // already exists.
  if (CMainWnd* w = m_app.GetMainWnd()) w->Accounts().SetHost(&m_arrayHost);
  m_bInstalled = true;
}

void CAppHosts::Remove() {
  // Also makes the destructor harmless after an explicit Remove: the saved hosts are put back once
  // per Install.
  if (!m_bInstalled) return;
  if (CMainWnd* w = m_app.GetMainWnd()) w->Accounts().SetHost(nullptr);
  SetMailModelHost(m_pPrevModelHost);
  SetAppServices(m_pPrevServices);
  m_bInstalled = false;
}

// --- IAppServices ----------------------------------------------------------------

CLogFile& CAppHosts::GetLog(AppLog which) { return m_app.GetLog(which); }
bool CAppHosts::IsUserLogOn() const { return m_app.m_bLog != FALSE; }
bool CAppHosts::IsSysLogOn() const { return m_app.m_bSysLog != FALSE; }
bool CAppHosts::IsLogExOn() const { return m_app.Switches().bLogEx != FALSE; }
bool CAppHosts::IsMailLogOn() const { return m_app.Switches().bMailLog != FALSE; }
bool CAppHosts::IsRawLogOn() const { return m_app.Switches().bRaw != FALSE; }
bool CAppHosts::IsMailTmpOn() const { return m_app.Switches().bMailTmp != FALSE; }
CString CAppHosts::GetDataDir() const { return m_app.Paths().m_strQuillonDataDir; }
// The data folder ends with a separator, so "/data/" gives "/data/_QUTMP": a folder plus the start
// of a file name, not a folder.
CString CAppHosts::GetTempFilePrefix() const { return m_app.Paths().m_strQuillonDataDir + L"_QUTMP"; }
DWORD CAppHosts::GetProgramDataVersion() const { return m_app.m_nProductVersion; }

void CAppHosts::PostErrorMessage(const CString& text, BOOL log, BOOL show) {
  if (log) {
    CString line(text);
    // The pair goes first so that a CRLF becomes one space: "a\r\nb" is logged as "a b", where
    // replacing the single characters first would leave two spaces. Only the log line is
    // flattened; the window gets the text with its breaks.
    line.Replace(L"\r\n", L" ");
    line.Replace(L"\n", L" ");
    line.Replace(L"\r", L" ");
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    AppLogLine("%s", CStringA(line));
  }
  if (show) {
    if (CMainWnd* w = m_app.GetMainWnd()) w->QueueErrorMessage(text);
  }
}

void CAppHosts::ReportSehException(const CStringA& text, DWORD code, BOOL log) {
  // Code 0 means there is no code to add. With 0xC0000005 the line ends in "SEH Exception
  // Code=C0000005". The message is shown in either case; the caller decides only about logging.
  CStringA line = code ? CStringA(FormatA("%s - SEH Exception Code=%X", text, code)) : text;
  PostErrorMessage(CString(line), log, TRUE);
}

void CAppHosts::ReportProgress(const CString& /*text*/) {
  // The tray tip shows progress once the tray belongs to the main window.
}

// Bit 2: connected through a network (an address outside the loopback
// range); dial-up connections do not exist here.
DWORD CAppHosts::IsInternetConnected() {
  std::lock_guard<std::mutex> lock(m_netMutex);
  return m_netSource.HasNetworkAddress() ? 2 : 0;
}

void CAppHosts::ReserveNeedSave(DWORD flags) {
  if (CMainWnd* w = m_app.GetMainWnd()) w->ReserveNeedSave(flags);
}

void CAppHosts::RequestSpamUpdate() {
  if (CMainWnd* w = m_app.GetMainWnd()) ::PostMessage(w->GetSafeHwnd(), WM_COMMAND, kCmdSpamUpdateRequest, 0);
}

bool CAppHosts::IsSpamUpdateRequested() const {
  CMainWnd* w = m_app.GetMainWnd();
  return w && w->SpamRematch().IsAgainRequested();
}

BOOL CAppHosts::PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CMainWnd* w = m_app.GetMainWnd();
  // FALSE means nothing was queued, either because there is no window or because the post failed,
  // so whatever the parameters refer to will not be picked up.
  return w ? ::PostMessage(w->GetSafeHwnd(), message, wParam, lParam) : FALSE;
}

// --- IMailModelHost --------------------------------------------------------------

CMailModelSettings CAppHosts::GetSettings() const {
  CMailModelSettings s;
  std::lock_guard<std::recursive_mutex> lock(m_app.SettingsLock());
  FillMailModelSettings(m_app.Settings(), s);
  // The key text comes from the main window rather than the settings, so it is added after the
  // fill, still under the same lock.
  if (CMainWnd* w = m_app.GetMainWnd()) s.strCipherKeyText = w->GetSavePassword();
  s.bCipherKeyUnreadable = m_app.IsPassPhraseUnreadable() ? TRUE : FALSE;
  return s;
}

const IClock& CAppHosts::GetClock() const { return m_app.Clock(); }

CTime CAppHosts::GetLastAccess() const {
  std::lock_guard<std::recursive_mutex> lock(m_app.SettingsLock());
  return CTime(m_app.Settings().lastAccess.m_nLastAccess);
}

// Returned by reference, so there is no way to answer "no list": the main window must exist.
CSpamMailArray& CAppHosts::GetSpamList() { return m_app.GetMainWnd()->SpamList(); }
CSpamMailArray& CAppHosts::GetRemovedSpamList() { return m_app.GetMainWnd()->RemovedSpamList(); }

CString CAppHosts::GetSpamListPath(bool removed) const {
  return removed ? m_app.Paths().m_strSpamGarbageFileName : m_app.Paths().m_strSpamMailFileName;
}

void CAppHosts::SetSaveTimeSpam(CTime stamp) {
  m_app.Settings().lastAccess.m_nSaveTimeSpam = static_cast<int>(stamp.GetTime());
}

void CAppHosts::GetStoredMail(int kind, std::vector<CMailInfo*>& out) {
  CMainWnd* w = m_app.GetMainWnd();
  if (!w) return;
  CMailAccountArray& accounts = w->Accounts();
  for (INT_PTR i = 0; i < accounts.GetCount(); ++i) {
    CMailInfoList* list = accounts[i] ? accounts[i]->GetMailInfoList(kind) : nullptr;
    if (!list) continue;
    // GetNext returns the mail at pos and moves pos on, to null after the last one. The pointers
    // are the lists' own, not copies, and are appended to whatever out already holds.
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(list->GetNext(pos));
  }
}

void CAppHosts::ReportPatternHeld(const CSpamPatternHeld& report) { PostErrorMessage(report.text, TRUE, TRUE); }

// --- the windows' questions, through the ports ---

const CMailInfo* CAppHosts::GetInfoWindowMail() const { return m_app.Ports().MailWindow().GetInfoWindowMail(); }
void CAppHosts::GetShownMail(CShownMail& out) { m_app.Ports().Arrival().GetShownMail(out); }
bool CAppHosts::IsArrivalListOpen() const { return m_app.Ports().Arrival().IsArrivalMailDlgOpen() != FALSE; }
bool CAppHosts::DropArrivalRow(CArrivalMailTreeItem& item) { return m_app.Ports().Arrival().DropArrivalRow(item); }

bool CAppHosts::OpenWithDefaultApplication(const CString& path) { return ShellOpen(path); }

void CAppHosts::SetAttachmentSaveDir(const CString& folder) {
  // The edit comes before the save is reserved, so the reserved save finds the new folder.
  m_app.EditSettings([&](CAppSettings& s) { s.general.m_strAttachmentSaveDir = folder; });
  ReserveNeedSave(2);
}

// --- IMailAccountArrayHost -----------------------------------------------------------

CAccessSettings CAppHosts::CArrayHost::GetSettings() const {
  CAccessSettings s;
  std::lock_guard<std::recursive_mutex> lock(m_owner.m_app.SettingsLock());
  FillAccessSettings(m_owner.m_app.Settings(), s);
  return s;
}

BOOL CAppHosts::CArrayHost::IsAppExiting() const { return m_owner.m_app.m_bExiting.load() ? TRUE : FALSE; }

// The lock is the window's own, so the window must exist for as long as the array uses this host.
CCriticalSection& CAppHosts::CArrayHost::GetMainWndLock() { return m_owner.m_app.GetMainWnd()->CycleHold(); }

void CAppHosts::CArrayHost::ReportNewMailCounts(int receivedTotal, int receivedNewMark, int deletedTotal,
                                                int deletedNewMark) {
  m_owner.m_counts[0] = receivedTotal;
  m_owner.m_counts[1] = receivedNewMark;
  m_owner.m_counts[2] = deletedTotal;
  m_owner.m_counts[3] = deletedNewMark;
  // The window gets the two received counts only. A report of 12, 3, 5, 1 fills the four slots in
  // that order and publishes 12 and 3.
  if (CMainWnd* w = m_owner.m_app.GetMainWnd()) w->SetPublishedMailCounts(receivedTotal, receivedNewMark);
}
