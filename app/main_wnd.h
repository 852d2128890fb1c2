// CMainWnd: the hidden main window. It owns the account list with the mail
// lists, the record arrays of the settings file, the spam lists, the LAN
// sense, the lock of the mail lists and the access state (CAccessState,
// handed to its collaborators by reference), and it
// dispatches every command id and timer posted to the program through one
// table each. The work behind them lives in collaborators of its own:
// CAccessPlanner (timers and planning), CAccessConnector (the dial-up and
// LAN steps of an access) and CAccessCycle (start, reports and closing of
// an access cycle), CNewMailActions (what a cycle with new mail does),
// CSaveScheduler (the reserved save), CSpamRematch (the spam list's
// re-match) and CAppExit (the orderly end). What it asks of the visible
// windows goes through one port per window family (app/shell/), each
// collaborator holding only the ports it uses; a port not given stands
// for a window that does not exist.
//
// Created, called and destroyed on the GUI thread; the save bits, the
// error queue and the save gate may be touched from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "access/mail_account_array.h"
#include "access/net_sense.h"
#include "access/network_address.h"
#include "access/ras_dialer.h"
#include "access/ras_entry.h"
#include "access/schedule.h"
#include "app/access_state.h"
#include "app/app_settings.h"
#include "app/arrival_mail_tree.h"
#include "app/save_scheduler.h"
#include "app/shell/shell_ports.h"
#include "app/browser_info.h"
#include "app/tray_icon_logic.h"
#include "app/tray_wnd.h"
#include "app/url_lists.h"
#include "mailmodel/spam_mail_array.h"
#include "platform/clock.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/window.h"

class CAccessPlanner;
class CAccessConnector;
class CAccessCycle;
class CAccessSaveGate;
class CAppExit;
class CMainWndHosts;
class CNewMailActions;
class CSpamRematch;
class IArrivalScreenSaver;
class IDisplayPowerPort;
class IProcessRunner;
class ISoundPlayer;

// The hidden main window's class name and title (another running copy is
// found by them).
extern const wchar_t* const kMainWndClassName;
extern const wchar_t* const kMainWndTitle;

// --- timers of the main window ----------------------------------------------------------
constexpr UINT_PTR kTimerAccessTick = 1;         // the 3-second tick
constexpr UINT_PTR kTimerRasWait = 2;            // the sense delay after a sensed dial-up link
constexpr UINT_PTR kTimerWaitingAccess = 3;      // a deferred access
constexpr UINT_PTR kTimerLanSensed = 4;          // the sense delay after sensed LAN traffic
constexpr UINT_PTR kTimerAccessLater = 99;       // the tray menu's delayed access
constexpr UINT_PTR kTimerStartup = 101;          // the first planning after the start
constexpr UINT_PTR kTimerPlanningDelayed = 102;  // the end of a planning delay
constexpr UINT_PTR kTimerBalloonShow = 201;
constexpr UINT_PTR kTimerAccessTimeouts = 1001;  // the access threads' time-out ticks
constexpr UINT_PTR kTimerArrivalTrees = 2001;    // the arrived-mail list's trees after a cycle
constexpr UINT kTimerStartupMs = 5000;
constexpr UINT kTimerAccessTickMs = 3000;
constexpr UINT kTimerWaitingAccessMs = 100;
constexpr UINT kTimerRasWaitingAccessMs = 1000;
constexpr UINT kTimerAccessTimeoutsMs = 500;
constexpr UINT kTimerArrivalTreesMs = 10;

// Posted to itself by the connectivity probe: lParam its socket error.
constexpr UINT kMsgProbeDone = WM_USER + 641;
// The end of the session (the program sends it on SIGTERM): an orderly
// exit starts, and the answer is always yes.
constexpr UINT WM_QUERYENDSESSION = 0x0011;
// The work area changed (with SPI_SETWORKAREA), the display changed.
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr WPARAM SPI_SETWORKAREA = 0x002F;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT kBalloonShowAgainMs = 3000;
// The monitor's power state changed: wParam PBT_POWERSETTINGCHANGE, lParam
// the display state (0 off, 1 on, 2 dimmed).
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr WPARAM PBT_POWERSETTINGCHANGE = 0x8013;

class CMainWnd;

// One row of the command table: the command, what it runs (null: nothing,
// the command is known and has no effect), and whether the base routing
// follows.
struct CMainWndCommand {
  WPARAM id;
  void (*run)(CMainWnd& wnd, WPARAM id, LPARAM lParam);
  bool thenDefault;
};
// The table itself, in id order: OnCommand dispatches through it.
const std::vector<CMainWndCommand>& MainWndCommandTable();

class CMainWnd : public CTrayWnd {
 public:
  CMainWnd();
  // Waits for the workers (WaitForWorkers), then destroys the window.
  ~CMainWnd() override;
  // Waits, without a limit, for the workers of the window's collaborators
  // (the cycle's probe and action commands, the new-arrival thread and
  // what it started, the spam re-match), so that the window and what they
  // use may go. GUI thread, at the end, once nothing starts them any more;
  // a worker the exit gave up on is waited for here.
  void WaitForWorkers();

  // --- wiring (before Create) ----------------------------------------------------------
  // The ports of the windows (none owned; they outlive the window). The
  // collaborators that hold them are made anew. Before Create.
  void SetPorts(const CShellPorts& ports);
  const CShellPorts& Ports() const { return m_ports; }
  // settings: the application's, with the lock its readers take (neither
  // owned); a private set and lock until then.
  void SetSettings(CAppSettings* settings, std::recursive_mutex* lock = nullptr) {
    m_pSettings = settings ? settings : &m_ownSettings;
    m_pSettingsLock = lock ? lock : &m_ownSettingsLock;
  }
  CAppSettings& Settings() const { return *m_pSettings; }
  // clock: not owned; the window's loop clock when null.
  void SetClock(const IClock* clock) { m_pClock = clock; }
  CTime Now() const;
  // The random source of the sense delay: given a seed, a number.
  void SetRandomSource(std::function<unsigned(unsigned seed)> random) { m_random = std::move(random); }
  unsigned Random(unsigned seed) const;
  // How Time.ini is written (the application's SaveLastAccessFile).
  void SetLastAccessSaver(std::function<void()> save) { m_saveLastAccess = std::move(save); }
  void SaveLastAccessFile() const {
    if (m_saveLastAccess) m_saveLastAccess();
  }
  // The ports of the new-mail actions (not owned; null: none for the sound,
  // the system's for the others). Before Create.
  void SetNewMailActionPorts(ISoundPlayer* sound, IProcessRunner* runner = nullptr,
                             IDisplayPowerPort* display = nullptr, IArrivalScreenSaver* screenSaver = nullptr);
  // The gate that keeps saves and access cycles apart (the application's;
  // not owned). A private one until then.
  void SetSaveGate(CAccessSaveGate* gate);
  CAccessSaveGate& SaveGate() const { return *m_pSaveGate; }
  // Whether the screen saver runs (the tick skips its work then, when the
  // option says so); the system's answer by default.
  void SetScreenSaverProbe(std::function<bool()> probe) { m_screenSaverProbe = std::move(probe); }
  bool IsScreenSaverDetected() const;
  // The LAN sense reads this table source (not owned; null: the system's).
  void SetNetSenseSource(ITcpTableSource* source);
  CNetSense& NetSense() { return *m_pNetSense; }
  // The system's connected-state flags (bit 2: a LAN); the application
  // services' answer by default.
  void SetInternetProbe(std::function<DWORD()> probe);
  // Makes the dialer of an automatic dial-up (a CRasDialer on the
  // installed port by default).
  void SetDialerFactory(std::function<std::unique_ptr<CRasDialer>(const CString&)> factory) {
    m_dialerFactory = std::move(factory);
  }
  std::unique_ptr<CRasDialer> MakeDialer(const CString& entryName) const;

  // --- save reservation and errors --------------------------------------------------------
  // Adds save bits (1 last-access file, 2 settings, 4 arrived, 8 deleted,
  // 0x10 spam list, 0x20 removed entries) and arms the save: it runs one
  // second after the last call. Any thread.
  void ReserveNeedSave(DWORD bits);
  void ReserveSave(DWORD bits) { ReserveNeedSave(bits); }
  // Timer 301 for one second from now (command 215); IsSaveArmed until it
  // has fired.
  void ArmReservedSave();
  BOOL IsSaveArmed() const { return m_bSaveArmed; }
  DWORD GetNeedSave() const;
  // Lists the text for a notice box and posts command 608 with its key;
  // the GUI thread shows it. Any thread.
  void QueueErrorMessage(const CString& text);

  // --- the save gate --------------------------------------------------------------------
  // A cycle holds the gate from its start until its closing has updated the
  // lists; the GUI thread never holds m_csAccess across loop turns.
  bool IsCycleActive() const;

  // --- state queries --------------------------------------------------------------------
  // What the windows and the hosts of the lower layers read; every field
  // is private, and the access state is handed to the collaborators only.
  CMailAccountArray& Accounts() { return m_MailAccountArray; }
  const CMailAccountArray& Accounts() const { return m_MailAccountArray; }
  CSpamMailArray& SpamList() { return m_SpamMailArray; }
  CSpamMailArray& RemovedSpamList() { return m_SpamGarbageArray; }
  // The account array's hold of a running cycle.
  CCriticalSection& CycleHold() { return m_csCycleHold; }
  CString GetSavePassword() const;
  BOOL IsStartupDone() const { return m_access.m_bStartupDone; }
  BOOL IsAppExiting() const { return m_access.m_bAppExiting; }
  BOOL IsAccessEnabled() const { return m_access.m_bEnableAccess; }
  BOOL IsMailAccessing() const { return m_access.m_bMailAccessing; }
  BOOL IsRasConnecting() const { return m_access.m_bRasConnecting; }
  BOOL IsRasWaiting() const { return m_access.m_bRasWaiting; }
  // No modal box or question is up (no access starts while one is).
  BOOL IsNoModalDialog() const { return m_access.m_bNoModalDialog; }
  BOOL HasNewMail() const { return m_access.m_bNewMail; }
  // The account list's totals (received, marked new) as last published.
  int GetTotalMail() const { return m_access.m_nTotalMail; }
  int GetNewMarkMail() const { return m_access.m_nNewMarkMail; }
  // Where the account list publishes them (the message templates' %T and
  // %N, the tray tip, the list's title). GUI thread.
  void SetPublishedMailCounts(int total, int newMark) {
    m_access.m_nTotalMail = total;
    m_access.m_nNewMarkMail = newMark;
  }
  // The mails read in the running cycle so far.
  int GetProgressCount() const { return m_access.m_nProgressCount; }
  // The last stage the spam re-match reported (command 593).
  LPARAM GetSpamUpdateStage() const { return m_access.m_nSpamUpdateStage; }
  BOOL IsConfigWindowOpen() const;
  BOOL IsEnableToAccess() const;
  BOOL IsAccessBusy() const;
  BOOL IsExitingAllAccess() const { return m_access.m_bUpdating; }
  BOOL IsNetworkReady() const;
  DWORD IsInternetConnected() const;
  BOOL IsSoundPlaying() const;
  // Whether a sound player is there at all (none: no sound is played).
  bool HasSoundPlayer() const { return m_pSoundPlayer != nullptr; }
  // The dial-up and LAN routes of an access.
  BOOL IsDialupRoute() const;
  BOOL IsLanRoute() const;

  // --- questions to the user -------------------------------------------------------------
  // A question is open from BeginQuestion until its answer's EndQuestion;
  // meanwhile no access starts (m_bNoModalDialog is 0).
  void BeginQuestion();
  void EndQuestion();
  bool IsQuestionOpen() const { return m_nOpenQuestions > 0; }
  // The completion that posts the answer as WM_COMMAND command, lParam 1
  // or 0, so the asking code resumes in a handler of its own. It holds the
  // window's handle only: an answer after the window has gone is dropped.
  IBoxesPort::Answer AnswerAs(WPARAM command) const;

  // --- timers ---------------------------------------------------------------------------
  void KillAccessTimers();
  void KillPlanningTimers();

  // --- the tray base --------------------------------------------------------------------
  void UpdateTrayIcon() override;
  void LoadTrayIcons() override {}
  void SetProblem(BOOL problem) override { CTrayWnd::SetProblem(problem); }
  virtual void AppSleep(BOOL pause, BOOL save);
  void SetNewMailFlag(BOOL newMail);
  // The tip shows the status text; an open list shows it as its title
  // and sets its buttons' states anew.
  void UpdateTrayTip(BOOL withIcon);
  // The status text of the tip and of the list's title ("データ整理中..."
  // while a cycle's results are merged, the counts when idle...).
  CString GetStatusText() const;
  // What the list's title shows while the stored mail is judged again
  // (the re-judgement's first stage).
  CString GetCaptionOverrideText() const;
  // The tray icon's animation while an access runs.
  void StartAnimateIcon();
  void StopAnimateIcon();

  // The tray icon's mouse, posted as plain messages: a left click opens or
  // closes the list, the pointer over the icon shows the balloon of new
  // mail again. Once start-up is done.
  void OnLButtonDown();
  void OnMouseMove();
  void OnRButtonDown();
  // What the tray menu enables and shows for this showing (the about box's
  // state is the boxes port's own).
  CTrayMenuState GetTrayMenuState() const;

  // --- the arrived-mail list -----------------------------------------------------------------
  // Command 302: mode 0 the user's request (the balloon closes first when
  // a click closes it), else opened for new mail.
  void ArrivalMailDlg(LPARAM mode);
  // Opens, or brings up, the list; show FALSE closes it.
  void ShowArrivalMailDlg(BOOL show, BOOL byArrival);
  // The groups of one tree (kind 0 received, 1 deleted), as the display
  // switches group them; every mail item is entered in the item map.
  std::vector<CArrivalTreeGroup> BuildArrivalMailTree(int kind);
  // The item map: the mail's item replaced (the old one deleted), and all
  // items deleted when the list goes.
  void SetTreeItemOfMail(CMailInfo* mail, std::unique_ptr<CArrivalTreeItem> item);
  void DeleteAllTreeItems();
  CArrivalMailItemMap& GetMailItemMap() const;
  // The spam-list entry (its key, CSpamMail::GetEntryId) linked to the
  // list's selected item, and unlinked when that entry goes.
  void SetArrivalMailDlgLinkedMail(UINT_PTR entryId);
  void ResetArrivalMailDlgLinkedMail(UINT_PTR entryId);
  // A window's request to the spam-list window (see ISpamEditorPort): the
  // window is brought up, or opened first (its first display then comes
  // before the command), and the command handed on; false when it could
  // not be opened (no window, or an access runs): the caller that is told
  // so does the work itself.
  bool PostSpamWndCommandEx(WPARAM command, IRegisteredWindow* opener, UINT_PTR entryId, const CSpamSourceInfo& info);
  bool PostSpamWndCommandWith(WPARAM command, IRegisteredWindow* opener, LPARAM value);
  // The clean-up of old spam-list entries, which moves them to the
  // removed-entries list: while the spam-list window is open its tree and
  // rows point at them, so it is held (0) until the window has closed.
  // The save bits it reserves. GUI thread, under AccessLock.
  DWORD CleanUpSpamListByTime();
  bool IsSpamCleanUpHeld() const { return m_bSpamCleanUpHeld != FALSE; }
  // The spam-list window is gone: a held clean-up runs now, unless an
  // access, a save or a re-match is under way (the next closing of an
  // access cycle runs it then).
  void OnSpamWndClosed();
  // The text of a mail's row in the tree of that kind, as the display
  // switches of the kind ask.
  CString GetMailItemText(CMailInfo& mail, int kind) const;
  // The spam-removal switch changed: the open windows show it (the tray
  // menu's item reads it each time it opens).
  void UpdateDeleteSpamMailState();
  // Sets the spam-removal switch (Spam/DeleteSpamMail) with a save of the
  // settings and shows it in the open windows; false, doing nothing, when
  // it is so already.
  bool SetSpamRemoval(BOOL on);
  // The list's buttons of the settings sheet, spam-list and mail windows
  // pressed while those are open.
  void UpdateArrivalMailDlgButtons();
  // The list's button of the other program: it starts with its
  // arguments (command 570, the new-mail action, starts it without).
  void ExecNewArrivalApp();
  // The counters of the day back to 0; with save Time.ini is written and
  // the list's counters shown anew.
  void ResetDailyCounters(BOOL save);

  // --- operations of the other windows -----------------------------------------------------
  void ConfigDlg(LPARAM param);
  // The desktop's text editor on the system log and the mail log.
  void OpenLogInNotepad();
  void OpenNotepad();
  void ShowAboutBox();
  // Opens a link in the browser the settings choose for its source
  // (kOpenUrlByClick or kOpenUrlByMenu, app/open_url.h), asking first when
  // they say so; the link is the program's one last argument. Links that
  // may not leave the program open nothing.
  void OpenUrl(int source, const CString& url);
  // Whether the link is on the body-URL exclusion list (the add-to-spam
  // commands refuse it).
  bool IsBodyUrlExcluded(const CString& url);
  // The help page of the active window.
  void Help();
  // The folder the help pages are in (with a final '/'); the program sets
  // its resource folder's help/ (res/help/), else the folder help/ beside
  // the program. Every OpenHelpPage of a window comes to the main window's
  // help while it exists: a missing page is said in a notice box.
  void SetHelpFolder(const CString& folder) { m_strHelpFolder = folder; }
  // The home page's shortcut file, in place of the one beside the program.
  void SetHomePageShortcut(const CString& path) { m_strHomePageShortcut = path; }
  CString GetHelpFolder() const;
  // Command 608: the listed notice of that key (QueueErrorMessage).
  void ShowMessageBox(UINT key);
  // The arrival sound: the settings' file opened (kept for the end of the
  // cycle with keepOpen), stopped.
  void SoundOpen(BOOL keepOpen);
  void SoundStop(BOOL force);

  // --- collaborators --------------------------------------------------------------------
  CAccessPlanner& Planner() { return *m_pPlanner; }
  CAccessConnector& Connector() { return *m_pConnector; }
  CAccessCycle& Cycle() { return *m_pCycle; }
  CNewMailActions& NewMailActions() { return *m_pActions; }
  CSaveScheduler& SaveScheduler() { return *m_pScheduler; }
  CSpamRematch& SpamRematch() { return *m_pRematch; }
  CAppExit& Exit() { return *m_pExit; }
  // The loop's clock in ms (the exit's limits are measured on it).
  ULONGLONG NowMs() const;

  CStringArray& GetUrlList(UrlList list) { return m_arrUrlList[static_cast<int>(list)]; }

  // --- dispatch -------------------------------------------------------------------------
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnClose() override;
  // The command table and its row for an id (null for an id it does not
  // hold: the base routing gets it).
  static const std::vector<CMainWndCommand>& CommandTable();
  static const CMainWndCommand* FindCommand(WPARAM id);

  // --- records, lists and what the windows read ------------------------------------------
  // The record arrays of the settings file, edited by their pages in place.
  CScheduleArray& SenseSchedules() { return m_arrTimeSchedule; }
  const CScheduleArray& SenseSchedules() const { return m_arrTimeSchedule; }
  CScheduleArray& AutoConnectSchedules() { return m_arrTimeScheduleAuto; }
  const CScheduleArray& AutoConnectSchedules() const { return m_arrTimeScheduleAuto; }
  CNetworkAddressArray& NetworkAddresses() { return m_NetworkAddressArray; }
  const CNetworkAddressArray& NetworkAddresses() const { return m_NetworkAddressArray; }
  CRasEntryArray& RasEntries() { return m_RasEntryArray; }
  const CRasEntryArray& RasEntries() const { return m_RasEntryArray; }
  // Whether the dial-up entries changed since the last call; the mark is
  // cleared.
  bool TakeRasEntriesChanged();
  // The browsers found on the system (filled at start-up).
  CBrowserInfoArray& Browsers() { return m_BrowserInfoArray; }
  const CBrowserInfoArray& Browsers() const { return m_BrowserInfoArray; }
  // Guards the mail lists of all accounts: taken around the closing's list
  // update and by the save thread for a whole save.
  CCriticalSection& AccessLock() { return m_csAccess; }
  // Whether dial-up and LAN sensing can be used on this system.
  BOOL IsRasAvailable() const { return m_access.m_bRasAvailable; }
  BOOL IsLanSenseAvailable() const { return m_access.m_bLanSenseAvailable; }

  // --- the application's start-up -----------------------------------------------------------
  void SetRouteAvailability(BOOL ras, BOOL lanSense);
  // Whether an account can be accessed (the list was loaded or changed).
  void SetAccessibleAccount(BOOL accessible);
  // The start-up is done at now: the tray takes clicks, the day stamp and
  // the log clean-up start from now.
  void FinishStartup(CTime now);

  // --- settings -------------------------------------------------------------------------
  // Changes the settings under the lock the worker threads take to copy
  // them. GUI thread; edit may read the settings and the pass phrase but
  // must not wait on a worker.
  void EditSettings(const std::function<void(CAppSettings&)>& edit);
  // The lock itself (the application's hosts copy the settings under it).
  std::recursive_mutex& SettingsLock() const { return *m_pSettingsLock; }
  // The pass phrase under the settings lock (read from any thread).
  void SetSavePassword(const CString& phrase);

 private:
  friend class CMainWndHosts;
  // The tests set up the access state through it (tests/support).
  friend class CMainWndTestAccess;
  // The status text and its code (tray_icon_logic.h).
  int MakeStatusText(CString& text) const;
  IProcessRunner& Runner() const;
  void OpenInTextEditor(const CString& path);
  void ShowHelpPage(const CString& page);
  // Opens a file of the help (or the home page's address) with the
  // desktop's opener; a failure is logged and said in a box with the path.
  bool OpenHelpFile(const CString& path);
  void OpenHomePage();
  void MakeShellCollaborators();
  // Commands of the table that are more than one call.
  void PostToArrivalList(WPARAM id);
  void OnSpamUpdateStage(LPARAM stage);
  void OnSpamUpdateStatus(LPARAM started);
  void RetryMailAccessThread(LPARAM accountId);
  void AccessNowManual(LPARAM accountId);
  void AppExit(LPARAM why);

  // The access flags and bookkeeping, handed to the collaborators.
  CAccessState m_access;
  CMailAccountArray m_MailAccountArray;
  CScheduleArray m_arrTimeScheduleAuto;
  CScheduleArray m_arrTimeSchedule;
  CNetworkAddressArray m_NetworkAddressArray;
  CRasEntryArray m_RasEntryArray;
  // The trash is declared first so that it goes last: the spam list's
  // pending removals (entries moved to the trash before the re-judgement
  // ran) are the trash's entries, read by the spam list as it goes.
  CSpamMailArray m_SpamGarbageArray;
  CSpamMailArray m_SpamMailArray;
  CStringArray m_arrUrlList[kUrlListCount];
  CBrowserInfoArray m_BrowserInfoArray;
  CCriticalSection m_csAccess;  // AccessLock()
  // The account array's hold of a running cycle; no other thread waits on
  // it (the gate above stands for the cycle).
  CCriticalSection m_csCycleHold;
  // The user's pass phrase (Info\SavePassword), under the settings lock.
  CString m_strSavePassword;
  std::recursive_mutex m_ownSettingsLock;
  std::recursive_mutex* m_pSettingsLock = &m_ownSettingsLock;
  CShellPorts m_ports;
  int m_nOpenQuestions = 0;
  // The clean-up of old spam-list entries waits for the spam-list window.
  BOOL m_bSpamCleanUpHeld = FALSE;
  CAppSettings m_ownSettings;
  CAppSettings* m_pSettings = &m_ownSettings;
  const IClock* m_pClock = nullptr;
  std::function<unsigned(unsigned)> m_random;
  std::function<void()> m_saveLastAccess;
  std::function<bool()> m_screenSaverProbe;
  std::function<DWORD()> m_internetProbe;
  std::function<std::unique_ptr<CRasDialer>(const CString&)> m_dialerFactory;
  CString m_strHelpFolder;
  CString m_strHomePageShortcut;
  std::function<void(const CString&)> m_previousHelpOpener;  // restored when the window goes
  std::unique_ptr<CNetSense> m_pNetSense;
  BOOL m_bSaveArmed = FALSE;
  std::unique_ptr<CAccessSaveGate> m_pOwnSaveGate;
  CAccessSaveGate* m_pSaveGate;
  ISoundPlayer* m_pSoundPlayer = nullptr;
  IProcessRunner* m_pProcessRunner = nullptr;
  IDisplayPowerPort* m_pDisplayPower = nullptr;
  IArrivalScreenSaver* m_pArrivalScreenSaver = nullptr;
  std::unique_ptr<CAccessPlanner> m_pPlanner;
  std::unique_ptr<CAccessConnector> m_pConnector;
  std::unique_ptr<CAccessCycle> m_pCycle;
  // The hosts go before the collaborators that use them and after them.
  std::unique_ptr<CMainWndHosts> m_pHosts;
  std::unique_ptr<CSaveScheduler> m_pScheduler;
  std::unique_ptr<CSpamRematch> m_pRematch;
  std::unique_ptr<CNewMailActions> m_pActions;
  std::unique_ptr<CAppExit> m_pExit;
};
