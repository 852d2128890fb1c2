// CNewMailActions: what the main window does when an access cycle ends with
// new mail. It runs the new-arrival thread, whose order of commands is
// decided by PlanNewArrival (a pure function of the settings and the
// screen state) and performed by a worker that only posts commands and sets
// flags; it carries out those commands on the GUI thread (monitor, balloon,
// message window, the mail program and the other program), collects the new
// mails into balloon items, expands message templates, watches for a screen
// saver, and repeats or ends the arrival sound.
//
// Threads: everything runs on the GUI thread except the new-arrival thread,
// the screen-saver watch and the screen-saver start, which touch only the
// atomics below and post to the main window. Nothing here waits on the GUI
// thread: the wait of a screen-saver program for the new-arrival thread is
// a timer, and starting the screen saver runs on a worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/app_settings.h"
#include "core/main_wnd_messages.h"
#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "platform/types.h"

class CMailAccountArray;
class CMailInfo;
class IDisplayPowerPort;
class IProcessRunner;
class IBalloonPort;
class IMessageWindowPort;
class ISoundPlayer;

// The command ids and the flags they carry are in core/main_wnd_messages.h.

// The main window's timer that shows the balloon again after the monitor
// came back (its work: CollectNewMailInfo and the balloon's Rebuild).
constexpr UINT_PTR kTimerBalloonAgain = 202;
constexpr UINT kTimerBalloonAgainMs = 5000;
// The timer of a screen-saver program waiting for the new-arrival thread.
constexpr UINT_PTR kTimerArrivalAppWait = 570;
constexpr UINT kTimerArrivalAppWaitMs = 1000;
constexpr int kArrivalAppWaitTries = 5;

// The new-arrival thread's exit code.
constexpr DWORD kNewArrivalThreadExitCode = 222;
// Its pause between the first notices and the message window.
constexpr DWORD kNewArrivalMessageDelayMs = 1000;
// The screen-saver watch's poll interval.
constexpr DWORD kScreenSaverWatchPollMs = 100;
// Seconds a busy sound device is retried.
constexpr int kSoundBusyRetrySeconds = 5;
// A display subject longer than this is cut to kSubjectCutLength and "...".
constexpr int kSubjectMaxLength = 99;
constexpr int kSubjectCutLength = 96;
// A balloon width limit below this means "no limit".
constexpr int kBalloonMinWidthLimit = 100;

// --- the new-arrival sequence ---------------------------------------------------

// What the new-arrival sequence depends on, taken when it starts.
struct CNewArrivalInput {
  BOOL monitor = FALSE;  // Action settings
  BOOL balloon = FALSE;
  BOOL message = FALSE;
  BOOL disp = FALSE;
  BOOL mailer = FALSE;
  BOOL app = FALSE;
  BOOL appFileSet = FALSE;  // AppFile is not empty
  BOOL dispOnlyScreenSaver = FALSE;  // Message settings
  BOOL controlScreenSaver = FALSE;
  BOOL monitorPowerOn = TRUE;  // the system last reported the monitor on
  BOOL screenSaverOn = FALSE;  // a screen saver runs (the system's or ours)
};

enum class NewArrivalStep {
  SetRunning,            // the sequence runs (the save reservation waits for it)
  Post,                  // posts command with lParam to the main window
  SetBalloonByArrival,   // the balloon was asked for by this arrival
  SetListByArrival,      // the arrived-mail list was asked for
  SetMessageByArrival,   // the message window was asked for
  Sleep,                 // waits ms on the worker
  StartScreenSaverWatch, // shows the message window once a screen saver starts
  ClearRunning,          // the sequence ended (its thread is no longer the current one)
};

struct CNewArrivalAction {
  NewArrivalStep step;
  WPARAM command = 0;
  LPARAM lParam = 0;
  DWORD ms = 0;
  bool operator==(const CNewArrivalAction&) const = default;
};

// The ordered actions of one arrival. Pure.
std::vector<CNewArrivalAction> PlanNewArrival(const CNewArrivalInput& input);

// --- balloon items -----------------------------------------------------------------

// One new mail as the balloon shows it; the display texts are filled only in
// the display copies (CNewMailActions::BuildBalloonMailInfo).
struct CBalloonToolTipMailInfo {
  const CMailInfo* m_pMailInfo = nullptr;  // not owned; null for a sample
  // The mail's key (CMailAccountArray::FindMailByEntryId), for a window that
  // acts on the item later, when the mail may be gone; 0 for a sample.
  UINT_PTR m_nMailEntryId = 0;
  CString m_strFrom;
  CString m_strSubject;
  CString m_strAccount;  // the receiving account's mail address
  CTime m_tDate;
  int m_nAttachment = 0;  // 0 none, 1 attachments, 2 a risky name or a macro
  CString m_strDispSubject;
  CString m_strDispSender;
  CString m_strPosition;  // "i / n 件"
  CString m_strCount;     // "n 件", first copy only
  // The widths of the display subject (bold) and sender (normal) lines as
  // the balloon measured them when it fitted them; -1 while unmeasured.
  // The balloon's widest item is found from them without measuring again.
  int m_nDispSubjectWidth = -1;
  int m_nDispSenderWidth = -1;
};
using CBalloonMailInfoArray = std::vector<CBalloonToolTipMailInfo>;

// Orders the items newest first; items of equal date keep the order they
// were collected in (account order, then list order). O(n log n). Pure.
void SortNewestFirst(CBalloonMailInfoArray& items);

// The subject as the balloon shows it: leading line feeds skipped, "(無題)"
// for none, one blank for line feeds only, long ones cut with "...".
CString MakeDisplaySubject(const CString& subject);

// The name and the address of a From text ("Name" <a@b> gives Name and
// a@b; a bare address gives it as the name and no address).
void SplitSender(CString& name, CString& address, const CString& from);

// --- what the actions need of the main window -----------------------------------

class INewMailActionsHost {
 public:
  virtual ~INewMailActionsHost() = default;
  // The settings, read and (for a reset position) written. GUI thread.
  virtual CAppSettings& GetSettings() = 0;
  // The accounts and their mail lists. GUI thread.
  virtual CMailAccountArray& GetMailAccountArray() = 0;
  // Posts WM_COMMAND command with lParam to the main window. Any thread.
  virtual BOOL PostCommand(WPARAM command, LPARAM lParam) = 0;
  // Adds save bits (2 settings). Any thread.
  virtual void ReserveNeedSave(DWORD bits) = 0;
  // The main window's timers; their WM_TIMER comes back through OnTimer.
  virtual void SetTimer(UINT_PTR id, UINT elapseMs) = 0;
  virtual void KillTimer(UINT_PTR id) = 0;
  // The counts the account array last published: new-marked and all mails
  // of the received lists.
  virtual void GetReceivedMailCounts(int& newMark, int& total) = 0;
  // The next planned automatic connection and connection-sense access.
  virtual CTime GetNextAutoTime() = 0;
  virtual CTime GetNextSenseTime() = 0;
  // An access cycle, its closing or a dial-up runs.
  virtual BOOL IsAccessBusy() = 0;
  // The tray icon's new-mail state, and redrawing the icon.
  virtual void SetNewMailFlag(BOOL on) = 0;
  virtual void UpdateTrayIcon() = 0;
};

// The screen-saver routines the actions use (core/screen_saver.h by
// default). Any thread; Start may wait for the screen saver to show, so it
// is called on a worker only.
class IArrivalScreenSaver {
 public:
  virtual ~IArrivalScreenSaver() = default;
  virtual BOOL IsScreenSaverRunning() = 0;
  virtual BOOL IsScreenSaverWindowAlive() = 0;
  virtual void StartScreenSaver() = 0;
};
IArrivalScreenSaver& GetSystemArrivalScreenSaver();

// --- the actions ------------------------------------------------------------------------

class CNewMailActions {
 public:
  // host and the two window ports must outlive the object; sound, runner,
  // display and screenSaver may be null for the system's (the sound: none).
  CNewMailActions(INewMailActionsHost& host, IBalloonPort& balloon, IMessageWindowPort& message,
                  ISoundPlayer* sound = nullptr,
                  IProcessRunner* runner = nullptr, IDisplayPowerPort* display = nullptr,
                  IArrivalScreenSaver* screenSaver = nullptr);
  // WaitForWorkers.
  ~CNewMailActions();
  CNewMailActions(const CNewMailActions&) = delete;
  CNewMailActions& operator=(const CNewMailActions&) = delete;

  // The pause of the new-arrival thread (tests make it return at once).
  void SetSleepFunction(std::function<void(DWORD)> sleep) { m_sleep = std::move(sleep); }

  // --- the arrival (GUI thread) ---
  // The closing of a cycle: refills the balloon items and, with new mail,
  // starts the new-arrival thread and plays the sound when Sound is on;
  // without, force-closes the prepared sound.
  void OnCycleClosed(BOOL newMail);
  // The input the thread would work from now.
  CNewArrivalInput MakeNewArrivalInput();
  // Starts the new-arrival thread; FALSE when it cannot be started.
  BOOL StartNewArrivalThread();
  // The worker's body: performs the actions in order (on the caller's thread).
  void RunNewArrival(const std::vector<CNewArrivalAction>& actions, DWORD threadToken);

  // --- commands (GUI thread) ---
  void ArrivalMonitorOn();      // 571
  void ExecNewArrivalMailer();  // 569
  void ExecArrivalApp();        // 570
  void ExecNewArrivalApp();     // from the arrived-mail list
  void NotifyWnd(UINT flags);   // 121, 592
  void NotifyWndPosChange();    // 156
  void TrayBalloonTooltip(UINT flags);  // 522
  void TrayBalloonTooltipSample();      // 547
  // Shows the balloon with the new mails (the display copies rebuilt first
  // when the mails were collected anew); nothing without new mail. The
  // work of timer 202 after CollectNewMailInfo.
  void RebuildBalloon();
  // The main window's timers that belong here; TRUE when the id was ours.
  BOOL OnTimer(UINT_PTR id);

  // --- balloon items (GUI thread) ---
  void CollectNewMailInfo();
  void SortNewMailInfo();
  void BuildBalloonMailInfo();
  // Expands the % fields of the template for item index of the new mails.
  void ExpandMessageTemplate(CString& out, const CString& templ, BOOL sample, int index);
  const CBalloonMailInfoArray& GetNewMailInfo() const { return m_arrNewMailInfo; }
  const CBalloonMailInfoArray& GetBalloonMailInfo() const { return m_arrBalloonMailInfo; }
  BOOL IsNewMailInfoChanged() const { return m_bNewMailInfoChanged; }

  // --- the screen-saver watch ---
  // Starts a watch that shows the message window once a screen saver runs;
  // it replaces a watch still running. Any thread.
  void StartScreenSaverWatch();
  // Ends the watch (the user dealt with the new mail). Any thread.
  void StopScreenSaverWatch();
  BOOL IsScreenSaverWatchRunning() const { return m_nWatchRunning.load() != 0 ? TRUE : FALSE; }

  // --- sound (GUI thread) ---
  // Asks the player to open the file; TRUE when it took the request (the
  // outcome comes through OnSoundStateChanged).
  BOOL SoundOpen(const CString& path, BOOL keepOpen);
  // Plays the open sound with the Action settings' repeat count and
  // volume, owner told of its end. While the device is still opening the
  // play waits for the open's outcome. FALSE when nothing is open.
  BOOL SoundPlay(HWND owner);
  void SoundStop(BOOL force);
  // The sound test: stops an open sound, else opens the file and plays it
  // once it has opened.
  void SoundPlayFile(const CString& path, HWND owner);
  void SoundClose();
  void OnMciNotify();
  // The player's device reached state (command kCmdSoundState): a play
  // that waited for the open goes now, or is dropped when the open failed.
  void OnSoundStateChanged(int state);
  BOOL IsSoundPlaying() const;
  // A play waits for the device to open.
  BOOL IsSoundPlayPending() const { return m_bSoundPlayPending; }

  // --- what the windows report (GUI thread) ---
  // The monitor power notification.
  void SetMonitorPowerOn(BOOL on) { m_bMonitorPowerOn.store(on ? TRUE : FALSE); }
  // The message window of that id was destroyed. For the current window:
  // stops the sound unless it was asked to leave it playing or mail is
  // still being dealt with. A window this object closed itself was dealt
  // with then, and its late report changes nothing.
  void OnNotifyWndDestroyed(UINT id);
  // The user closed the balloon.
  void OnBalloonClosedByUser();
  // The arrived-mail list closed.
  void OnArrivalListClosed() { m_bListByArrival.store(FALSE); }
  BOOL IsNotifyWndOpen() const { return m_bNotifyWndOpen; }

  // --- state ---
  BOOL IsNewArrivalRunning() const { return m_bNewArrivalRunning.load(); }
  // A new-arrival thread has been started and has not yet finished its
  // sequence (the "handle" a screen-saver program waits for).
  BOOL HasNewArrivalThread() const { return m_nNewArrivalThread.load() != 0 ? TRUE : FALSE; }
  // The handle of the last new-arrival thread, for the exit's bounded wait.
  const CThreadHandle& GetNewArrivalThreadHandle() const { return m_hNewArrivalThread; }
  // A worker of this object (arrival, watch, screen-saver start) has not
  // ended yet. The exit polls it after StopScreenSaverWatch.
  BOOL HasRunningWorkers();
  // Stops the watch and waits for every worker still running (each has a
  // bounded job), also one the exit gave up on. GUI thread.
  void WaitForWorkers();
  BOOL IsListByArrival() const { return m_bListByArrival.load(); }
  BOOL IsMessageByArrival() const { return m_bMessageByArrival.load(); }
  BOOL IsBalloonByArrival() const { return m_bBalloonByArrival.load(); }
  BOOL IsMonitorPowerOn() const { return m_bMonitorPowerOn.load(); }
  void ClearMessageByArrival() { m_bMessageByArrival.store(FALSE); }

 private:
  struct WatchArgs;
  struct ArrivalArgs;
  static UINT NewArrivalThread(LPVOID param);
  static UINT ScreenSaverWatchThreadProc(LPVOID param);
  static UINT ScreenSaverStartThreadProc(LPVOID param);
  void WatchLoop(unsigned generation);
  void StartProgram(const CString& file, const CString& arguments);
  void StartArrivalAppNow();
  bool StartScreenSaverThen(UINT flags);
  void CloseNotifyWnd();
  void EndNotifyWndSound(BOOL keepSound);
  const CBalloonToolTipMailInfo* ItemAt(int index) const;

  INewMailActionsHost& m_host;
  IBalloonPort& m_balloon;
  IMessageWindowPort& m_message;
  ISoundPlayer* m_pSound;
  IProcessRunner& m_runner;
  IDisplayPowerPort& m_display;
  IArrivalScreenSaver& m_screenSaver;
  std::function<void(DWORD)> m_sleep;

  CBalloonMailInfoArray m_arrNewMailInfo;
  CBalloonMailInfoArray m_arrBalloonMailInfo;
  BOOL m_bNewMailInfoChanged = FALSE;

  // Shared with the workers.
  std::atomic<BOOL> m_bNewArrivalRunning{FALSE};
  std::atomic<BOOL> m_bListByArrival{FALSE};
  std::atomic<BOOL> m_bMessageByArrival{FALSE};
  std::atomic<BOOL> m_bBalloonByArrival{FALSE};
  std::atomic<BOOL> m_bMonitorPowerOn{TRUE};
  // The token of the current new-arrival thread (0: none). A thread clears
  // only its own token, so an older thread never erases a newer one.
  std::atomic<DWORD> m_nNewArrivalThread{0};
  std::atomic<DWORD> m_nNextToken{0};
  // The watch: it polls while m_nWatchGeneration is its own generation, and
  // m_nWatchRunning holds the generation of the watch that runs (0: none).
  std::atomic<unsigned> m_nWatchGeneration{0};
  std::atomic<unsigned> m_nWatchRunning{0};
  std::mutex m_watchStartMutex;
  std::atomic<BOOL> m_bScreenSaverStarting{FALSE};

  // The workers that may still use this object; pruned as they end.
  std::mutex m_workerMutex;  // the watch is started by the new-arrival thread
  std::vector<CThreadHandle> m_workers;
  void AddWorker(const CThreadHandle& handle);

  // GUI thread only.
  CThreadHandle m_hNewArrivalThread;
  BOOL m_bNotifyWndOpen = FALSE;
  UINT m_nNotifyWndId = 0;  // the current (or last) message window
  BOOL m_bKeepSoundOnClose = FALSE;
  int m_nArrivalAppWaits = -1;  // -1: no screen-saver program waits
  BOOL m_bSoundPlayPending = FALSE;
  HWND m_hSoundPendingOwner = nullptr;
};
