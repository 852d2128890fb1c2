/*
 * Runs the program's main window: messages, commands and timers arrive here and are handed to
 * collaborator objects, or to the base tray window when nothing here takes them. Commands are
 * looked up in one static table, so callbacks and other threads can reach the window by posting an
 * id. Several collaborators share the access state in m_access, and other windows are reached
 * through m_ports; setting new ports builds four of the collaborators anew. Closing the window
 * only posts the exit command until the exit is under way.
 */
#include "app/main_wnd.h"

#include <random>

#include "app/access_connector.h"
#include "app/access_cycle.h"
#include "app/access_planner.h"
#include "app/app_exit.h"
#include "app/app_log.h"
#include "app/command_ids.h"
#include "app/data_files.h"
#include "app/help_pages.h"
#include "app/mail_item_text.h"
#include "app/main_wnd_hosts.h"
#include "app/new_mail_actions.h"
#include "app/open_url.h"
#include "app/process_runner.h"
#include "app/save_scheduler.h"
#include "app/spam_rematch.h"
#include "app/tray_icon_logic.h"
#include "core/app_services.h"
#include "core/desktop_entry.h"
#include "core/main_wnd_messages.h"
#include "core/screen_saver.h"
#include "core/url_util.h"
#include "core/util.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "platform/file.h"
#include "platform/message_loop.h"

const wchar_t* const kMainWndClassName = L"QuillonWindowClass";
const wchar_t* const kMainWndTitle = L"QuillonWindow";

namespace {

// The default is the ten-minute delay (600000 ms), which the kCmdAccessIn10min row relies on. A
// new delay command needs its own case, or it silently waits ten minutes.
UINT AccessLaterMs(WPARAM id) {
  switch (id) {
    case kCmdAccessIn30s:
      return 30000;
    case kCmdAccessIn62s:
      return 62000;
    case kCmdAccessIn70s:
      return 70000;
    default:
      return 600000;
  }
}

}  // namespace

const std::vector<CMainWndCommand>& MainWndCommandTable() { return CMainWnd::CommandTable(); }

// Every id the program posts to the main window, what it runs and whether
// the base routing follows. The rows are written here, inside the class's
// own function, so that they reach its collaborators.
const std::vector<CMainWndCommand>& CMainWnd::CommandTable() {
  using W = CMainWnd;
  // Built once, on the first call. A row with a null function swallows its command; a last column
  // of true also passes the command to the base class after the function has run.
  static const std::vector<CMainWndCommand> table = {
      {kCmdRetryAccessNow, [](W& w, WPARAM, LPARAM) { w.m_pConnector->RetryAccessNow(); }, false},
      {kCmdNotifyWnd, [](W& w, WPARAM, LPARAM l) { w.m_pActions->NotifyWnd(static_cast<UINT>(l)); }, false},
      {kCmdNotifyWndPosChange, [](W& w, WPARAM, LPARAM) { w.m_pActions->NotifyWndPosChange(); }, false},
      {kCmdArmSave, [](W& w, WPARAM, LPARAM) { w.m_pScheduler->OnSaveReserved(); }, false},
      {kCmdArrivalMailNotify, [](W& w, WPARAM id, LPARAM) { w.PostToArrivalList(id); }, false},
      {kCmdTogglePause, [](W& w, WPARAM, LPARAM) { w.AppSleep(!w.IsAppSleeping(), TRUE); }, false},
      {kCommandConfig, [](W& w, WPARAM, LPARAM l) { w.ConfigDlg(l); }, false},
      {kCmdArrivalMailDlg, [](W& w, WPARAM, LPARAM l) { w.ArrivalMailDlg(l); }, false},
      {kCmdLastAccessBackOneDay, [](W& w, WPARAM, LPARAM) { w.m_pPlanner->MoveLastAccessBackOneDay(); }, true},
      {kCmdAccessIn30s, [](W& w, WPARAM id, LPARAM) { w.m_pPlanner->AccessLater(AccessLaterMs(id)); }, true},
      {kCmdAccessIn62s, [](W& w, WPARAM id, LPARAM) { w.m_pPlanner->AccessLater(AccessLaterMs(id)); }, true},
      {kCmdAccessIn70s, [](W& w, WPARAM id, LPARAM) { w.m_pPlanner->AccessLater(AccessLaterMs(id)); }, true},
      {kCmdTrayBalloon, [](W& w, WPARAM, LPARAM l) { w.m_pActions->TrayBalloonTooltip(static_cast<UINT>(l)); }, false},
      {kCmdNoEffect523, nullptr, false},
      {kCmdTrayBalloonSample, [](W& w, WPARAM, LPARAM) { w.m_pActions->TrayBalloonTooltipSample(); }, false},
      {kCmdExecNewArrivalMailer, [](W& w, WPARAM, LPARAM) { w.m_pActions->ExecNewArrivalMailer(); }, false},
      {kCmdExecArrivalApp, [](W& w, WPARAM, LPARAM) { w.m_pActions->ExecArrivalApp(); }, false},
      {kCmdArrivalMonitorOn, [](W& w, WPARAM, LPARAM) { w.m_pActions->ArrivalMonitorOn(); }, false},
      {kCmdOpenLogInNotepad, [](W& w, WPARAM, LPARAM) { w.OpenLogInNotepad(); }, false},
      {kCmdOpenNotepad, [](W& w, WPARAM, LPARAM) { w.OpenNotepad(); }, false},
      {kMailAccessReport, [](W& w, WPARAM, LPARAM l) { w.m_pCycle->OnAccessReport(l); }, false},
      {kCmdRefreshArrivalMail, [](W& w, WPARAM id, LPARAM) { w.PostToArrivalList(id); }, false},
      {kCmdNotifyWndByArrival, [](W& w, WPARAM, LPARAM) { w.m_pActions->NotifyWnd(kNotifyWndCreate); }, false},
      {kCmdSpamUpdateStage, [](W& w, WPARAM, LPARAM l) { w.OnSpamUpdateStage(l); }, false},
      {kMailAccessRetry, [](W& w, WPARAM, LPARAM l) { w.RetryMailAccessThread(l); }, false},
      {kCmdActionsEnded, nullptr, false},
      {kCmdAccessNow, [](W& w, WPARAM, LPARAM l) { w.AccessNowManual(l); }, false},
      {kCmdShowCountdownBox, [](W& w, WPARAM, LPARAM l) { w.ShowMessageBox(static_cast<UINT>(l)); }, false},
      {kCmdSpamUpdateStatus, [](W& w, WPARAM, LPARAM l) { w.OnSpamUpdateStatus(l); }, false},
      {kCmdSpamUpdateRequest, [](W& w, WPARAM, LPARAM) { w.m_pRematch->StartSpamUpdateThread(); }, false},
      {kCmdSoundState, [](W& w, WPARAM, LPARAM l) { w.m_pActions->OnSoundStateChanged(static_cast<int>(l)); }, false},
      {kCmdAnswerNoDialupEntry, [](W& w, WPARAM, LPARAM l) { w.m_pConnector->OnNoDialupEntryAnswer(l != 0); }, false},
      {kCmdAnswerRedial, [](W& w, WPARAM, LPARAM l) { w.m_pCycle->OnRedialAnswer(l != 0); }, false},
      {kCmdAnswerAutoDisconnect, [](W& w, WPARAM, LPARAM l) { w.m_pCycle->OnAutoDisconnectAnswer(l != 0); }, false},
      {kCommandSpamList, [](W& w, WPARAM, LPARAM l) { w.m_pRematch->SpamWnd(l); }, false},
      {kCmdAccessIn10min, [](W& w, WPARAM id, LPARAM) { w.m_pPlanner->AccessLater(AccessLaterMs(id)); }, true},
      {kCommandAppAbout, [](W& w, WPARAM, LPARAM) { w.ShowAboutBox(); }, false},
      {kCommandAppExit, [](W& w, WPARAM, LPARAM l) { w.AppExit(l); }, false},
      {kCommandHelp, [](W& w, WPARAM, LPARAM) { w.Help(); }, false},
  };
  return table;
}

// The whole WPARAM is compared and the first matching row wins, so a second row with the same id
// would never run. Null means that the command belongs to the base class.
const CMainWndCommand* CMainWnd::FindCommand(WPARAM id) {
  for (const CMainWndCommand& c : CommandTable())
    if (c.id == id) return &c;
  return nullptr;
}

// The scheduler and the re-match are given *m_pHosts, so the hosts must be constructed first.
// Members are initialised in the order of their declaration in the class, not in the order written
// here, so that order must be kept there.
CMainWnd::CMainWnd()
    : m_pNetSense(std::make_unique<CNetSense>(&m_NetworkAddressArray)),
      m_pOwnSaveGate(std::make_unique<CAccessSaveGate>()),
      m_pSaveGate(m_pOwnSaveGate.get()),
      m_pPlanner(std::make_unique<CAccessPlanner>(*this, m_access)),
      m_pHosts(std::make_unique<CMainWndHosts>(*this, m_access)),
      m_pScheduler(std::make_unique<CSaveScheduler>(*m_pHosts)),
      m_pRematch(std::make_unique<CSpamRematch>(*m_pHosts)) {
  MakeShellCollaborators();
  m_access.m_timeLogCleanUp = Now();
  // Every window's help (a dialog's button, a box's, F1) comes here, so a
  // missing page is said in a box whichever window asked.
  m_previousHelpOpener = SetHelpPageOpener([this](const CString& page) { ShowHelpPage(page); });
}

CMainWnd::~CMainWnd() {
  // The accounts' threads were waited for by the exit; the lists go with
  // the arrays. The workers of the collaborators end first, while the
  // window they post to still stands.
  WaitForWorkers();
  // The opener set by the constructor captures this, so the previous one is put back before the
  // object goes.
  SetHelpPageOpener(std::move(m_previousHelpOpener));
  m_pExit.reset();
  m_pActions.reset();
  m_pRematch.reset();
  DestroyWindow();
}

// Blocks the calling thread until the workers have ended; the re-match threads are waited for
// without a time limit.
void CMainWnd::WaitForWorkers() {
  m_pCycle->WaitForWorkers();
  if (m_pActions) m_pActions->WaitForWorkers();
  m_pRematch->WaitForThreads(INFINITE);
}

void CMainWnd::SetPorts(const CShellPorts& ports) {
  m_ports = ports;
  // A null sound port leaves the present player in place, whereas SetNewMailActionPorts overwrites
  // all four of its pointers, nulls included. The rebuild below is needed because the
  // collaborators receive their ports only when constructed.
  if (ports.sound) m_pSoundPlayer = ports.sound;
  MakeShellCollaborators();
}

void CMainWnd::SetNewMailActionPorts(ISoundPlayer* sound, IProcessRunner* runner, IDisplayPowerPort* display,
                                     IArrivalScreenSaver* screenSaver) {
  m_pSoundPlayer = sound;
  m_pProcessRunner = runner;
  m_pDisplayPower = display;
  m_pArrivalScreenSaver = screenSaver;
  MakeShellCollaborators();
}

// The collaborators that hold ports are made anew when those change
// (before the window runs).
void CMainWnd::MakeShellCollaborators() {
  // The old objects are destroyed in the reverse of the order in which the new ones are made
  // below, and all of them are gone before the first new one exists. Whatever state they held is
  // lost.
  m_pExit.reset();
  m_pActions.reset();
  m_pCycle.reset();
  m_pConnector.reset();
  m_pConnector = std::make_unique<CAccessConnector>(*this, m_access, m_ports.Boxes());
  m_pCycle = std::make_unique<CAccessCycle>(*this, m_access, m_ports.Arrival(), m_ports.Balloon(), m_ports.Boxes());
  m_pActions = std::make_unique<CNewMailActions>(*m_pHosts, m_ports.Balloon(), m_ports.Message(), m_pSoundPlayer,
                                                 m_pProcessRunner, m_pDisplayPower, m_pArrivalScreenSaver);
  m_pExit = std::make_unique<CAppExit>(*m_pHosts, m_ports.Boxes(), m_ports.Windows(), *m_pHosts);
}

// Null goes back to the window's own gate, so m_pSaveGate always has a target. A gate passed in is
// not owned and must outlive its use here.
void CMainWnd::SetSaveGate(CAccessSaveGate* gate) { m_pSaveGate = gate ? gate : m_pOwnSaveGate.get(); }

bool CMainWnd::IsCycleActive() const { return m_pSaveGate->IsCycleActive(); }

// A clock that was set wins, then the message loop's, then the system's. Now() follows the same
// order, so milliseconds and calendar time come from the same source.
ULONGLONG CMainWnd::NowMs() const {
  if (m_pClock) return m_pClock->NowMs();
  if (CMessageLoop* loop = GetMessageLoop()) return loop->GetClock().NowMs();
  return GetSystemClock().NowMs();
}

CTime CMainWnd::Now() const {
  if (m_pClock) return CTime(m_pClock->NowSeconds());
  if (CMessageLoop* loop = GetMessageLoop()) return CTime(loop->GetClock().NowSeconds());
  return CTime(GetSystemClock().NowSeconds());
}

// The edit runs with the settings lock held. The mutex is recursive, so the edit may call
// functions that take the lock again on this thread, but other threads that want the lock wait
// until it returns.
void CMainWnd::EditSettings(const std::function<void(CAppSettings&)>& edit) {
  std::lock_guard<std::recursive_mutex> lock(*m_pSettingsLock);
  edit(*m_pSettings);
}

// The copy is made under the lock, so a SetSavePassword on another thread can't change the text
// halfway through.
CString CMainWnd::GetSavePassword() const {
  std::lock_guard<std::recursive_mutex> lock(*m_pSettingsLock);
  return m_strSavePassword;
}

void CMainWnd::SetSavePassword(const CString& phrase) {
  std::lock_guard<std::recursive_mutex> lock(*m_pSettingsLock);
  m_strSavePassword = phrase;
}

// Reads the change mark and clears it: a second call returns false until the entries change again.
bool CMainWnd::TakeRasEntriesChanged() {
  const bool changed = m_RasEntryArray.IsChanged() != FALSE;
  m_RasEntryArray.SetChanged(FALSE);
  return changed;
}

void CMainWnd::SetRouteAvailability(BOOL ras, BOOL lanSense) {
  m_access.m_bRasAvailable = ras ? TRUE : FALSE;
  m_access.m_bLanSenseAvailable = lanSense ? TRUE : FALSE;
}

// Both flags get the same value here. IsEnableToAccess tests m_bExistAccount, so FALSE also stops
// new accesses.
void CMainWnd::SetAccessibleAccount(BOOL accessible) {
  m_access.m_bAccessibleAccount = accessible ? TRUE : FALSE;
  m_access.m_bExistAccount = m_access.m_bAccessibleAccount;
}

void CMainWnd::FinishStartup(CTime now) {
  m_access.m_bReady = TRUE;
  m_access.m_timeDayStamp = now;
  m_access.m_timeLogCleanUp = now;
  // The tray icon's mouse handlers ignore clicks and moves until this flag is set.
  m_access.m_bStartupDone = TRUE;
}

unsigned CMainWnd::Random(unsigned seed) const {
  if (m_random) return m_random(seed);
  // The generator is made anew on each call, so one seed always gives one number: seed 1 gives
  // 48271.
  std::minstd_rand generator(seed);
  return static_cast<unsigned>(generator());
}

bool CMainWnd::IsScreenSaverDetected() const {
  if (m_screenSaverProbe) return m_screenSaverProbe();
  return IsScreenSaverRunning() != FALSE;
}

// The old object is replaced together with anything it had gathered; the new one works on the same
// address array.
void CMainWnd::SetNetSenseSource(ITcpTableSource* source) {
  m_pNetSense = std::make_unique<CNetSense>(&m_NetworkAddressArray, source);
}

void CMainWnd::SetInternetProbe(std::function<DWORD()> probe) { m_internetProbe = std::move(probe); }

// A factory, when set, supplies the dialer in place of the real one. The caller owns the result.
std::unique_ptr<CRasDialer> CMainWnd::MakeDialer(const CString& entryName) const {
  if (m_dialerFactory) return m_dialerFactory(entryName);
  return std::make_unique<CRasDialer>(entryName);
}

void CMainWnd::ReserveNeedSave(DWORD bits) { m_pScheduler->ReserveNeedSave(bits); }

DWORD CMainWnd::GetNeedSave() const { return m_pScheduler->GetNeedSave(); }

void CMainWnd::ArmReservedSave() { m_pScheduler->OnSaveReserved(); }

void CMainWnd::QueueErrorMessage(const CString& text) {
  // Listed here, on whatever thread; the box's window is made by the GUI
  // thread when the command comes, under the key (never a pointer).
  const UINT key = m_ports.Boxes().ListNotice(text);
  // Key 0 posts nothing. Otherwise the command table passes the key to ShowMessageBox, which asks
  // the boxes port to show the listed entry.
  if (key) PostMessage(WM_COMMAND, kCmdShowCountdownBox, static_cast<LPARAM>(key));
}

// --- state queries -----------------------------------------------------------------------

BOOL CMainWnd::IsConfigWindowOpen() const {
  // The settings sheet or the spam window is enough alone. The account dialog counts only while
  // the arrived-mail list is open, and is not asked about otherwise.
  if (m_ports.SettingsSheet().IsConfigDlgOpen() || m_ports.SpamEditor().IsSpamWndOpen()) return TRUE;
  IArrivalListPort& list = m_ports.Arrival();
  return (list.IsArrivalMailDlgOpen() && list.IsAccountDlgOpen()) ? TRUE : FALSE;
}

BOOL CMainWnd::IsEnableToAccess() const {
  // All the conditions must hold together: no settings window open, access enabled, no access,
  // update or dialling under way, and an account present.
  return (!IsConfigWindowOpen() && m_access.m_bEnableAccess && !m_access.m_bMailAccessing && !m_access.m_bUpdating &&
          !m_access.m_bRasConnecting && m_access.m_bExistAccount)
             ? TRUE
             : FALSE;
}

BOOL CMainWnd::IsAccessBusy() const {
  // Unlike IsEnableToAccess, this also counts waiting for a dial-up connection, and takes no
  // notice of open windows or the enable flag.
  return (m_access.m_bMailAccessing || m_access.m_bUpdating || m_access.m_bRasWaiting || m_access.m_bRasConnecting)
             ? TRUE
             : FALSE;
}

DWORD CMainWnd::IsInternetConnected() const {
  // A probe, when set, replaces the application's own answer, and IsNetworkReady then works from
  // it too.
  if (m_internetProbe) return m_internetProbe();
  return App().IsInternetConnected();
}

// The LAN bit of the connected state.
BOOL CMainWnd::IsNetworkReady() const {
  // Without the LAN setting the answer is TRUE whatever the state. With it, bit 2 must be set:
  // states 2 and 3 pass, state 1 does not.
  if (Settings().autoConnect.m_bUseLan && !(IsInternetConnected() & 2)) return FALSE;
  return TRUE;
}

BOOL CMainWnd::IsSoundPlaying() const { return m_pActions->IsSoundPlaying(); }

BOOL CMainWnd::IsDialupRoute() const {
  // Dial-up goes before LAN: with both switched on and available this is TRUE and IsLanRoute is
  // FALSE. If dial-up is chosen but not available, LAN may still be the route.
  return (Settings().autoConnect.m_bUseDialup && m_access.m_bRasAvailable) ? TRUE : FALSE;
}

BOOL CMainWnd::IsLanRoute() const {
  return (!IsDialupRoute() && Settings().autoConnect.m_bUseLan && m_access.m_bLanSenseAvailable) ? TRUE : FALSE;
}

// Questions may overlap, so they are counted. After two begins and one end the count is 1 and
// m_bNoModalDialog stays FALSE; only the last end sets it back to TRUE. Each begin needs its own
// end.
void CMainWnd::BeginQuestion() {
  ++m_nOpenQuestions;
  m_access.m_bNoModalDialog = FALSE;
}

void CMainWnd::EndQuestion() {
  // An end without a begin leaves the count at 0 instead of making it negative.
  if (m_nOpenQuestions > 0) --m_nOpenQuestions;
  if (m_nOpenQuestions == 0) m_access.m_bNoModalDialog = TRUE;
}

IBoxesPort::Answer CMainWnd::AnswerAs(WPARAM command) const {
  const HWND hwnd = GetSafeHwnd();
  // The callback holds the window handle, not this, so it can be called after the object is gone.
  // The answer returns as a posted command with 1 or 0 in lParam, which the table turns into a
  // bool, as for kCmdAnswerRedial.
  return [hwnd, command](bool answer) { ::PostMessage(hwnd, WM_COMMAND, command, answer ? 1 : 0); };
}

void CMainWnd::KillAccessTimers() {
  KillTimer(kTimerAccessTick);
  KillTimer(kTimerRasWait);
}

void CMainWnd::KillPlanningTimers() {
  KillAccessTimers();
  KillTimer(kTimerWaitingAccess);
  if (m_access.m_bWaitingPending) {
    // The deferred access goes with the timer: said in the log, not lost
    // without a word.
    m_access.m_bWaitingPending = FALSE;
    SysAndUserLog("CMainWnd::KillPlanningTimers() - the waiting access was cancelled");
  }
}

// --- tray -------------------------------------------------------------------------------------

void CMainWnd::UpdateTrayIcon() {
  CTrayIconState state;
  state.configWindowOpen = IsConfigWindowOpen() != FALSE;
  state.enableAccess = m_access.m_bEnableAccess != FALSE;
  state.pause = IsAppSleeping() != FALSE;
  state.problem = IsProblem() != FALSE;
  state.newMail = m_access.m_bNewMail != FALSE;
  // The icon is worked out from the present state at each call and nothing is remembered, so code
  // that changes the pause, problem or new-mail state must call this afterwards.
  m_ports.Tray().SetTrayIcon(ChooseTrayIconId(state, GetSeason(Now())));
}

void CMainWnd::AppSleep(BOOL pause, BOOL save) { m_pPlanner->AppSleep(pause, save); }

void CMainWnd::SetNewMailFlag(BOOL newMail) {
  // Any nonzero value is made TRUE before the comparison, so the icon is redrawn only on a real
  // change.
  const BOOL n = newMail ? TRUE : FALSE;
  if (n == m_access.m_bNewMail) return;
  m_access.m_bNewMail = n;
  UpdateTrayIcon();
}

CString CMainWnd::GetStatusText() const {
  CString text;
  MakeStatusText(text);
  return text;
}

CString CMainWnd::GetCaptionOverrideText() const { return kStatusTextProcessing; }

// Returns the status code and fills the text in one pass. The numbers have two sources: the read
// count is the running progress in m_access, while the found and deleted counts come from the
// saved last-access settings.
int CMainWnd::MakeStatusText(CString& text) const {
  const CLastAccessSettings& counts = Settings().lastAccess;
  CTrayStatus status;
  status.mailAccessing = m_access.m_bMailAccessing != FALSE;
  status.updating = m_access.m_bUpdating != FALSE;
  status.rasConnecting = m_access.m_bRasConnecting != FALSE;
  status.rasWaiting = m_access.m_bRasWaiting != FALSE;
  status.pause = IsAppSleeping() != FALSE;
  status.problem = IsProblem() != FALSE;
  status.configWindowOpen = IsConfigWindowOpen() != FALSE;
  status.found = counts.m_nLastExistNewMail;
  status.read = m_access.m_nProgressCount;
  status.deleted = counts.m_nLastDeletedSpamMail;
  // The free function picks the wording and calls back here when a template has to be expanded.
  return ::GetStatusText(status, text, [this](const CString& templ) {
    CString out;
    m_pActions->ExpandMessageTemplate(out, templ, FALSE, 0);
    return out;
  });
}

void CMainWnd::UpdateTrayTip(BOOL withIcon) {
  CString text;
  // Code and text come from the same pass, so the tray tip and the list's toolbar, which receives
  // the same text, agree.
  const int code = MakeStatusText(text);
  m_ports.Tray().SetTrayTip(MakeTrayTip(code, text, GetSeason(Now())));
  if (withIcon) UpdateTrayIcon();
  if (m_ports.Arrival().IsArrivalMailDlgOpen()) m_ports.Arrival().UpdateToolbarState(text);
}

void CMainWnd::StartAnimateIcon() { m_ports.Tray().StartTrayAnimation(); }
void CMainWnd::StopAnimateIcon() { m_ports.Tray().StopTrayAnimation(false); }

// --- operations of the other windows ----------------------------------------------------------

void CMainWnd::ConfigDlg(LPARAM param) {
  // The sheet edits the accounts and the plan: automatic access waits.
  KillPlanningTimers();
  m_ports.SettingsSheet().ConfigDlg(param);
}

void CMainWnd::ShowAboutBox() {
  // No access starts while the box is up (the port's box is modal).
  BeginQuestion();
  const bool homePage = m_ports.Boxes().ShowAboutBox();
  EndQuestion();
  // Opened only after EndQuestion, so a notice raised by a failure does not fall inside the about
  // box's question.
  if (homePage) OpenHomePage();
}

// The home page is the address of the internet shortcut installed beside
// the program (the build writes one beside its program too), opened as a
// help page is.
void CMainWnd::OpenHomePage() {
  // A path that was set wins over the file beside the program.
  const CString path =
      m_strHomePageShortcut.IsEmpty() ? GetExeFolder() + kHomePageShortcut : m_strHomePageShortcut;
  const std::optional<CString> url = ReadLinkEntryUrl(path);
  // No result means that no address could be read from the entry; the notice shows the path that
  // was tried.
  if (!url) {
    SysAndUserLog("CMainWnd::OpenHomePage() - no home-page shortcut: %s", CStringA(path));
    m_ports.Boxes().ShowNotice(CString(kHomePageShortcutMissingText) + path);
    return;
  }
  // The address goes straight to OpenHelpFile, because ShowHelpPage would look for it as a file in
  // the help folder.
  OpenHelpFile(*url);
}
void CMainWnd::ShowMessageBox(UINT key) { m_ports.Boxes().ShowListedBox(key); }

// Without a runner of its own the window uses the system's, so callers need no null check.
IProcessRunner& CMainWnd::Runner() const { return m_pProcessRunner ? *m_pProcessRunner : GetSystemProcessRunner(); }

// The desktop's opener picks the text editor for a text file, and takes the
// path as one argument of its own.
void CMainWnd::OpenInTextEditor(const CString& path) {
  if (!Runner().Open(path)) SysAndUserLog("CMainWnd - the text editor could not be started for %s", CStringA(path));
}

void CMainWnd::OpenUrl(int source, const CString& url) {
  // The plan decides what to start, whether to ask first, or which message to show. The last
  // argument lets it test whether a file exists without touching the disk by itself.
  const COpenUrlPlan plan = PlanOpenUrl(source, url, Settings().htmlMail, Browsers(), [](const CString& path) {
    CFileStatus status;
    return CFile::GetStatus(path, status) != FALSE;
  });
  switch (plan.result) {
    case EOpenUrl::Start: {
      // The command needs at least a program and an address, and the address, as the last
      // argument, must pass IsOpenableUrl. Otherwise nothing is started and nothing is said.
      if (plan.argv.size() < 2 || !IsOpenableUrl(plan.argv.back())) return;
      // The answer comes later; the plan goes with it.
      auto start = [this, plan] {
        if (!Runner().Start(plan.argv)) SysAndUserLog("CMainWnd::OpenUrl() - the browser could not be started");
      };
      if (!plan.confirm) {
        start();
        return;
      }
      // The callback keeps its own copy of the plan but uses this window for the runner, so the
      // window must still exist when the answer comes. Cancel starts nothing.
      m_ports.Boxes().AskOkCancel(plan.confirmText, L"Quillon", [start](bool ok) {
        if (ok) start();
      });
      return;
    }
    case EOpenUrl::PathMissing:
      m_ports.Boxes().ShowNotice(plan.message);
      return;
    default:
      return;
  }
}

bool CMainWnd::IsBodyUrlExcluded(const CString& url) {
  // An empty address is never excluded, and the list is not consulted for it.
  return !url.IsEmpty() && IsUrlExcluded(url, GetUrlList(UrlList::BodyUrlExclude));
}

void CMainWnd::OpenLogInNotepad() { OpenInTextEditor(App().GetDataDir() + L"_Log.txt"); }
void CMainWnd::OpenNotepad() { OpenInTextEditor(App().GetDataDir() + L"_Mail.txt"); }

CString CMainWnd::GetHelpFolder() const {
  // Page names are appended directly, so a folder that was set must end with '/'.
  return m_strHelpFolder.IsEmpty() ? GetExeFolder() + L"help/" : m_strHelpFolder;
}

// A page the help folder lacks, or one the desktop has no opener for, is
// said in a box rather than opened as nothing.
void CMainWnd::ShowHelpPage(const CString& page) {
  // An empty page name means the index.
  const CString path = GetHelpFolder() + (page.IsEmpty() ? CString(kHelpPageIndex) : page);
  if (!CUtil::Exists(path)) {
    SysAndUserLog("CMainWnd::Help() - the help page is missing: %s", CStringA(path));
    m_ports.Boxes().ShowNotice(L"ヘルプのページが見つかりません．\r\n\r\n" + path);
    return;
  }
  OpenHelpFile(path);
}

// Does not check that the target exists: ShowHelpPage does so for pages, and OpenHomePage passes
// an address. A failure is both logged and shown in a box.
bool CMainWnd::OpenHelpFile(const CString& path) {
  if (Runner().Open(path)) return true;
  SysAndUserLog("CMainWnd::Help() - the help page could not be opened: %s", CStringA(path));
  m_ports.Boxes().ShowNotice(CString(kHelpOpenFailText) + path);
  return false;
}

void CMainWnd::Help() {
  CWindowRegistry& windows = m_ports.Windows();
  if (IRegisteredWindow* active = windows.GetActiveWindow()) {
    CString page;
    // An active window without a page ends the request; the index is not opened in its place.
    if (active->Help(page)) ShowHelpPage(page);
    return;
  }
  // With no active window, the index opens only when the main window stands in for one.
  if (windows.MainWindowStandsIn()) ShowHelpPage(kHelpPageIndex);
}

// --- the arrived-mail list -----------------------------------------------------------------

void CMainWnd::ArrivalMailDlg(LPARAM mode) {
  // Mode 0 is an ordinary request to open the list; any other value means that arriving mail opens
  // it, and then the balloon is left alone.
  if (mode == 0 && Settings().balloon.m_bCloseByMouseClick) m_ports.Balloon().NotifyBalloonClose(TRUE, TRUE);
  ShowArrivalMailDlg(TRUE, mode != 0 ? TRUE : FALSE);
}

void CMainWnd::ShowArrivalMailDlg(BOOL show, BOOL byArrival) {
  IArrivalListPort& list = m_ports.Arrival();
  const BOOL open = list.IsArrivalMailDlgOpen();
  if (!show) {
    if (open) list.CloseArrivalMailDlg();
    return;
  }
  // The newest mail is selected when an arrival opens the list, or when received mail still
  // carries a new mark. A new window gets this as a creation argument; an open one is told below,
  // after the received tab has been chosen.
  const BOOL selectNewest = (byArrival || m_MailAccountArray.GetNewMark(kMailListReceived) > 0) ? TRUE : FALSE;
  if (!open) {
    list.CreateArrivalMailDlg(byArrival ? TRUE : FALSE, selectNewest);
    return;
  }
  list.SelectTab(kArrivalKindReceived);
  // An open list is brought forward only if the settings let it take the focus.
  if (Settings().action.m_bDispStealFocus) list.ActivateArrivalMailDlg();
  if (selectNewest) list.SelectNewestNewMail();
}

std::vector<CArrivalTreeGroup> CMainWnd::BuildArrivalMailTree(int kind) {
  // The test of the kind comes first because m_bMailAccount is indexed by kind: for a kind other
  // than received or deleted the array is not read, and the tree is ungrouped.
  const bool grouped = (kind == kArrivalKindReceived || kind == kArrivalKindDeleted) &&
                       Settings().display.m_bMailAccount[kind] != FALSE;
  return BuildArrivalTreeGroups(m_MailAccountArray, kind, grouped, GetMailItemMap());
}

CArrivalMailItemMap& CMainWnd::GetMailItemMap() const { return MailModelHost().GetMailItemMap(); }

void CMainWnd::SetTreeItemOfMail(CMailInfo* mail, std::unique_ptr<CArrivalTreeItem> item) {
  ::SetTreeItemOfMail(GetMailItemMap(), mail, std::move(item));
}

void CMainWnd::DeleteAllTreeItems() { GetMailItemMap().RemoveAll(); }

void CMainWnd::SetArrivalMailDlgLinkedMail(UINT_PTR entryId) {
  if (!m_ports.Arrival().IsArrivalMailDlgOpen()) return;
  // The link is put on the item selected at this moment, whichever mail that is.
  if (CArrivalTreeItem* item = m_ports.Arrival().GetSelectedTreeItem()) item->m_nLinkedSpam = entryId;
}

void CMainWnd::ResetArrivalMailDlgLinkedMail(UINT_PTR entryId) {
  if (!m_ports.Arrival().IsArrivalMailDlgOpen()) return;
  CArrivalTreeItem* item = m_ports.Arrival().GetSelectedTreeItem();
  // Clears the link only if it still names this entry: an item linked to 7 is left alone when 5 is
  // reset. Id 0 clears nothing.
  if (item && entryId && item->m_nLinkedSpam == entryId) item->m_nLinkedSpam = 0;
}

// Opened the way command 32835 opens it when it is closed, but not while
// an access runs (the access threads judge mail against the entries the
// window would edit); brought up when it is open. Whether it is open now.
static bool BringUpSpamWnd(ISpamEditorPort& editor, bool accessBusy) {
  if (editor.IsSpamWndOpen()) {
    editor.ActivateSpamWnd();
    return true;
  }
  if (accessBusy) {
    SysAndUserLog("CMainWnd - the spam list window does not open while an access runs");
    return false;
  }
  editor.OpenSpamWnd();
  // Opening can fail, so the state is asked again before the first-show command is posted. The
  // callers send their own command only after a true result.
  if (!editor.IsSpamWndOpen()) return false;
  editor.PostSpamWndCommand(kCmdSpamWndFirstShow);
  return true;
}

bool CMainWnd::PostSpamWndCommandEx(WPARAM command, IRegisteredWindow* opener, UINT_PTR entryId,
                                    const CSpamSourceInfo& info) {
  ISpamEditorPort& editor = m_ports.SpamEditor();
  // The window that opens the spam window is remembered: it closes it
  // again when it closes itself.
  if (editor.IsSpamWndOpen()) opener = nullptr;
  // The opener had to be settled before this call, because after a success the window is open in
  // either case and it could no longer be told who opened it.
  if (!BringUpSpamWnd(editor, IsAccessBusy() != FALSE)) return false;
  editor.PostSpamWndCommandEx(command, opener, entryId, info);
  UpdateArrivalMailDlgButtons();
  return true;
}

// Takes the same steps as PostSpamWndCommandEx, with a plain value in place of an entry and its
// source. A change to the opener rule must be made in both.
bool CMainWnd::PostSpamWndCommandWith(WPARAM command, IRegisteredWindow* opener, LPARAM value) {
  ISpamEditorPort& editor = m_ports.SpamEditor();
  if (editor.IsSpamWndOpen()) opener = nullptr;
  if (!BringUpSpamWnd(editor, IsAccessBusy() != FALSE)) return false;
  editor.PostSpamWndCommandWith(command, opener, value);
  UpdateArrivalMailDlgButtons();
  return true;
}

DWORD CMainWnd::CleanUpSpamListByTime() {
  if (m_ports.SpamEditor().IsSpamWndOpen()) {
    // Logged only when the clean-up is first held, so repeated tries while the window stays open
    // do not fill the log. The 0 returned tells the caller that there is nothing to save.
    if (!m_bSpamCleanUpHeld) SysAndUserLog("CMainWnd::CleanUpSpamListByTime() - held while the spam list window is open");
    m_bSpamCleanUpHeld = TRUE;
    return 0;
  }
  m_bSpamCleanUpHeld = FALSE;
  return m_SpamMailArray.CleanUpByTimeOver();
}

void CMainWnd::OnSpamWndClosed() {
  UpdateArrivalMailDlgButtons();
  // The status text said the window was open: the tray tip and the list's
  // title say what holds now.
  UpdateTrayTip(FALSE);
  // If one of these conditions stops the clean-up, m_bSpamCleanUpHeld stays set, so a later close
  // of the window can try again.
  if (!m_bSpamCleanUpHeld || m_access.m_bAppExiting || IsAccessBusy() || m_pRematch->IsThreadAlive()) return;
  // A save holds the lists: the gate says so without waiting for it.
  if (!SaveGate().TryBeginCycle()) return;
  DWORD bits = 0;
  {
    // The inner block releases the access lock before the gate is given back and before the save
    // is reserved.
    CSingleLock lock(&m_csAccess, TRUE);
    bits = CleanUpSpamListByTime();
  }
  SaveGate().EndCycle();
  SysAndUserLog("CMainWnd::OnSpamWndClosed() - the held clean-up of the spam list = 0x%X", static_cast<unsigned>(bits));
  // Bit 1 is added to whatever the clean-up reported: 4 is reserved as 5. A result of 0 reserves
  // nothing.
  if (bits) ReserveNeedSave(bits | 1);
}

CString CMainWnd::GetMailItemText(CMailInfo& mail, int kind) const {
  // Any kind other than deleted uses the switches of the received list, which keeps k within the
  // two kinds the display arrays are read for.
  const int k = kind == kArrivalKindDeleted ? kArrivalKindDeleted : kArrivalKindReceived;
  const CDisplaySettings& d = Settings().display;
  CMailItemTextFlags flags;
  flags.date = d.m_bMailDate[k] != FALSE;
  flags.from = d.m_bMailFrom[k] != FALSE;
  flags.subject = d.m_bMailSubject[k] != FALSE;
  return ::GetMailItemText(flags, mail.m_tDate, d.m_strDateFormat, mail.m_strFrom, mail.GetSubjectWithoutInvisibleChars());
}

// Only windows that are open are told. Each gets the value from the settings, so the settings must
// be changed before this call.
void CMainWnd::UpdateDeleteSpamMailState() {
  if (m_ports.SettingsSheet().IsConfigDlgOpen())
    m_ports.SettingsSheet().SetSpamRemovalCheck(Settings().spam.m_bDeleteSpamMail ? 1 : 0);
  if (m_ports.Arrival().IsArrivalMailDlgOpen())
    m_ports.Arrival().ShowSpamRemovalState(Settings().spam.m_bDeleteSpamMail);
  if (m_ports.SpamEditor().IsSpamWndOpen())
    m_ports.SpamEditor().SetSpamWndRemovalState(Settings().spam.m_bDeleteSpamMail);
}

bool CMainWnd::SetSpamRemoval(BOOL on) {
  // Made exactly TRUE or FALSE, so that the comparison with the stored value works for any nonzero
  // argument. When nothing changes, no save is reserved and false is returned.
  on = on ? TRUE : FALSE;
  if (Settings().spam.m_bDeleteSpamMail == on) return false;
  EditSettings([on](CAppSettings& s) { s.spam.m_bDeleteSpamMail = on; });
  // The order counts: the new value is stored first, then the save is reserved, and the windows
  // refreshed below read the stored value.
  ReserveNeedSave(2);
  UpdateDeleteSpamMailState();
  return true;
}

// Makes the toolbar buttons match the windows that are open now. Call it after one of them opens
// or closes, as the spam window functions do.
void CMainWnd::UpdateArrivalMailDlgButtons() {
  IArrivalListPort& list = m_ports.Arrival();
  if (!list.IsArrivalMailDlgOpen()) return;
  list.PressToolbarButton(kArrivalButtonConfig, m_ports.SettingsSheet().IsConfigDlgOpen());
  list.PressToolbarButton(kArrivalButtonSpamWnd, m_ports.SpamEditor().IsSpamWndOpen());
  list.PressToolbarButton(kArrivalButtonMailWnd, m_ports.MailWindow().IsMailWindowOpen() ? TRUE : FALSE);
  list.UpdateSelectionButtons();
}

void CMainWnd::ExecNewArrivalApp() { m_pActions->ExecNewArrivalApp(); }

void CMainWnd::ResetDailyCounters(BOOL save) {
  EditSettings([](CAppSettings& s) {
    s.lastAccess.m_nArrivalMailToday = 0;
    s.lastAccess.m_nDeletedSpamMailToday = 0;
  });
  // The day stamp moves with the counters, also when save is FALSE. In that case the file and the
  // list's toolbar counters are left as they are.
  m_access.m_timeDayStamp = Now();
  if (!save) return;
  SaveLastAccessFile();
  if (m_ports.Arrival().IsArrivalMailDlgOpen()) m_ports.Arrival().UpdateToolbarCounters(FALSE);
}

// --- the tray icon's mouse -------------------------------------------------------------------

void CMainWnd::OnLButtonDown() {
  if (!m_access.m_bStartupDone) return;
  // A click toggles the list: open, it is closed and nothing more happens; closed, it is opened
  // and a visible balloon is taken down.
  if (m_ports.Arrival().IsArrivalMailDlgOpen()) {
    ShowArrivalMailDlg(FALSE, FALSE);
    return;
  }
  ShowArrivalMailDlg(TRUE, FALSE);
  if (m_ports.Balloon().NotifyBalloonIsVisible()) m_ports.Balloon().NotifyBalloonClose(TRUE, TRUE);
}

void CMainWnd::OnMouseMove() {
  if (!m_access.m_bStartupDone) return;
  // The pointer over the icon shows the balloon of the new mail again,
  // unless it or the list is up already.
  if (m_MailAccountArray.GetNewMark(kMailListReceived) > 0 && !m_ports.Balloon().NotifyBalloonIsVisible() &&
      !m_ports.Arrival().IsArrivalMailDlgOpen())
    PostMessage(WM_COMMAND, kCmdTrayBalloon, 0);
}

// The tray view opens the menu itself, prepared from GetTrayMenuState, and
// the desktop gives the menu the focus: nothing is left to do here.
void CMainWnd::OnRButtonDown() {}

CTrayMenuState CMainWnd::GetTrayMenuState() const {
  // A snapshot for the menu about to open. It does not follow later changes, so it must be fetched
  // anew for each showing.
  CTrayMenuState s;
  const CMailAccountArray& a = m_MailAccountArray;
  s.mailStateIcon = GetMailStateIconId(a.GetNewMark(kMailListReceived) > 0, a.GetTotal(kMailListReceived) == 0);
  s.deleteSpam = Settings().spam.m_bDeleteSpamMail != FALSE;
  s.accessBusy = IsAccessBusy() != FALSE;
  s.enableToAccess = IsEnableToAccess() != FALSE;
  s.pause = IsAppSleeping() != FALSE;
  return s;
}

void CMainWnd::OnClose() {
  // Closing takes two rounds. The first only posts the exit command; once the exit has set
  // m_bAppExiting, a further close reaches the base class and ends the message loop.
  if (m_access.m_bAppExiting) {
    CTrayWnd::OnClose();
    // The main window's end is the program's: its loop is asked to end.
    PostQuitMessage(0);
    return;
  }
  PostMessage(WM_COMMAND, kCommandAppExit, 0);
}

void CMainWnd::SoundOpen(BOOL keepOpen) { m_pActions->SoundOpen(Settings().action.m_strSoundFile, keepOpen); }
void CMainWnd::SoundStop(BOOL force) { m_pActions->SoundStop(force); }

// --- dispatch ---------------------------------------------------------------------------------

BOOL CMainWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_QUERYENDSESSION) {
    // The session ends: the exit starts now, and the answer is always yes
    // (a refusal would leave the session waiting on a program that is
    // going anyway).
    SysAndUserLog("WM_QUERYENDSESSION");
    // Sent, not posted, so the exit has been started before the session gets its answer. AppExit
    // only logs the 1.
    SendMessage(WM_COMMAND, kCommandAppExit, 1);
    if (result) *result = TRUE;
    return TRUE;
  }
  if (message == WM_SETTINGCHANGE && wParam == SPI_SETWORKAREA) {
    // The balloon a display change hid comes back once the work area has
    // settled.
    if (m_access.m_bBalloonHiddenByDisplay) {
      // The flag is cleared at once, so one hidden balloon comes back only once even if the work
      // area changes several times. The timer then posts kCmdTrayBalloon.
      m_access.m_bBalloonHiddenByDisplay = FALSE;
      SetTimer(kTimerBalloonShow, kBalloonShowAgainMs);
    }
    if (result) *result = 0;
    return TRUE;
  }
  if (message == WM_DISPLAYCHANGE) {
    // Only a balloon that was visible sets the flag, so a display change never brings up one that
    // the user had already closed.
    if (m_ports.Balloon().NotifyBalloonIsVisible()) {
      m_ports.Balloon().NotifyBalloonClose(FALSE, TRUE);
      m_access.m_bBalloonHiddenByDisplay = TRUE;
    }
    if (result) *result = 0;
    return TRUE;
  }
  if (message == MM_MCINOTIFY) {
    m_pActions->OnMciNotify();
    if (result) *result = 0;
    return TRUE;
  }
  if (message == kWmLButtonDown || message == kWmMouseMove || message == kWmRButtonDown) {
    if (message == kWmLButtonDown) OnLButtonDown();
    if (message == kWmMouseMove) OnMouseMove();
    if (message == kWmRButtonDown) OnRButtonDown();
    if (result) *result = 0;
    return TRUE;
  }
  if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) {
    // Only zero or nonzero matters in lParam: nonzero is passed on as monitor on.
    m_pActions->SetMonitorPowerOn(lParam != 0 ? TRUE : FALSE);
    if (result) *result = TRUE;
    return TRUE;
  }
  return CTrayWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CMainWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const CMainWndCommand* command = FindCommand(wParam);
  // An id without a row goes to the base class. As examples, kCmdAccessIn30s runs
  // AccessLater(30000) and then goes on to the base class too, while kCmdNoEffect523 runs nothing
  // and returns TRUE.
  if (!command) return CTrayWnd::OnCommand(wParam, lParam);
  if (command->run) command->run(*this, wParam, lParam);
  return command->thenDefault ? CTrayWnd::OnCommand(wParam, lParam) : TRUE;
}

void CMainWnd::PostToArrivalList(WPARAM id) {
  // The id is passed on unchanged; with the list closed the command is dropped, not kept for
  // later.
  if (m_ports.Arrival().IsArrivalMailDlgOpen()) m_ports.Arrival().PostArrivalCommand(id);
}

void CMainWnd::OnSpamUpdateStage(LPARAM stage) {
  // The stage is stored even when the list is closed, so it is not lost when there is nowhere to
  // show it.
  m_access.m_nSpamUpdateStage = stage;
  if (m_ports.Arrival().IsArrivalMailDlgOpen()) m_ports.Arrival().SetStatusText(stage);
}

void CMainWnd::OnSpamUpdateStatus(LPARAM started) {
  if (m_ports.SpamEditor().IsSpamWndOpen()) m_ports.SpamEditor().SetSpamStatusText(started);
}

void CMainWnd::RetryMailAccessThread(LPARAM accountId) {
  // The message carries an account id, not a pointer, so an account removed in the meantime leaves
  // no dangling address. During the exit no new access thread is asked for.
  if (!m_access.m_bAppExiting) m_MailAccountArray.RetryMailAccessThread(static_cast<UINT_PTR>(accountId));
}

void CMainWnd::AccessNowManual(LPARAM accountId) {
  m_pConnector->AccessNowManual(m_MailAccountArray.FindAccountById(static_cast<UINT_PTR>(accountId)));
}

void CMainWnd::AppExit(LPARAM why) {
  // The reason is only written to the log; the exit runs the same way for each value.
  SysAndUserLog("CMainWnd::AppExit(%d)", static_cast<int>(why));
  m_pExit->AppExit();
}

void CMainWnd::OnTimer(UINT_PTR id) {
  // Automatic access rests while it is disabled or delayed; those timers
  // stay armed and come back.
  if (id < 10 && (!m_access.m_bEnableAccess || m_access.m_bPlanningDelayed)) return;
  // The new-mail actions see the timer first, then the planner, and the first to return true ends
  // the handling. A timer id that either of them takes never reaches the switch. Ids below 10 are
  // subject to the access test above, so a timer that must run while access is disabled needs a
  // higher id.
  if (m_pActions->OnTimer(id)) return;
  if (m_pPlanner->OnTimer(id)) return;
  switch (id) {
    case kTimerRasWait:
      m_pConnector->OnTimeRasWait();
      return;
    case kTimerWaitingAccess:
      m_pConnector->OnTimeWaitingAccess();
      return;
    case kTimerLanSensed:
      // Killed before the work, so that it fires once. The cases without a KillTimer here leave
      // their timer to the object they call.
      KillTimer(kTimerLanSensed);
      m_pConnector->AccessNow(FALSE, nullptr);
      return;
    case kTimerNeedSave:
      m_pScheduler->OnTimer();
      return;
    case kTimerAccessTimeouts:
      m_MailAccountArray.TellTimerEventAll();
      return;
    case kTimerArrivalTrees:
      KillTimer(kTimerArrivalTrees);
      if (m_ports.Arrival().IsArrivalMailDlgOpen()) m_ports.Arrival().RefreshArrivalTrees();
      return;
    case kTimerAppExit:
      KillTimer(kTimerAppExit);
      // The same exit as the command runs, but without the log line that the window's own AppExit
      // writes.
      m_pExit->AppExit();
      return;
    case kTimerExitWait:
      m_pExit->OnWaitTimer();
      return;
    case kTimerBalloonShow:
      KillTimer(kTimerBalloonShow);
      // Posted as a command, so the balloon takes the same path through the table as when the
      // pointer moves over the icon.
      PostMessage(WM_COMMAND, kCmdTrayBalloon, 0);
      return;
    case kTimerBalloonAgain:
      KillTimer(kTimerBalloonAgain);
      // The information is gathered first, so that the rebuilt balloon shows the mail as it is
      // now.
      m_pActions->CollectNewMailInfo();
      m_pActions->RebuildBalloon();
      return;
    default:
      CTrayWnd::OnTimer(id);
  }
}

LRESULT CMainWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgProbeDone) {
    // The probe's result travels in lParam and is handed to the access cycle here, on the thread
    // that handles the window's messages.
    m_pCycle->OnProbeDone(static_cast<int>(lParam));
    return 0;
  }
  if (message == kMsgUpdateTrayIcon) {  // the animation has ended on its first frame
    UpdateTrayIcon();
    return 0;
  }
  return CTrayWnd::OnMessage(message, wParam, lParam);
}
