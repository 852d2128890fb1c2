// CAppExit: the program's orderly end, driven by the main window's timers
// so that the GUI thread keeps dispatching throughout. AppExit (command
// 57665 and timer 9999) waits for a running access cycle (retry after
// 1000 ms), stops access and closes every window (retry after 500 ms while
// one had to be closed, a modal loop runs, a save runs or a spam re-match is
// pending), then
// EndApplication asks the access threads to end and waits for them (a
// notice, at most 30 s), for each worker thread (at most 10 s each), runs
// the reserved save itself and waits for it and every earlier save (a
// notice, at most 10 s), and posts WM_CLOSE to the main window. A thread
// that does not end in time is left behind and exit goes on.
//
// GUI thread only; nothing here blocks.
#pragma once

#include "app/shell/boxes_port.h"
#include "app/shell/window_registry.h"
#include "platform/clock.h"
#include "platform/types.h"

// Timer 9999: exit tried again. The waits of EndApplication run on timer
// 9998.
constexpr UINT_PTR kTimerAppExit = 9999;
constexpr UINT_PTR kTimerExitWait = 9998;
constexpr UINT kExitRetryBusyMs = 1000;     // an access cycle or its closing runs
constexpr UINT kExitRetryWindowsMs = 500;   // a window had to be closed
constexpr UINT kExitAccessPollMs = 1000;    // polling the access threads' end
constexpr ULONGLONG kExitAccessLimitMs = 30000;
constexpr int kExitAccessLimitSeconds = 30;  // said in the notice
constexpr UINT kExitThreadPollMs = 100;     // polling a worker's end
constexpr ULONGLONG kExitThreadLimitMs = 10000;

extern const wchar_t* const kExitAccessNotice;  // formatted with the seconds
extern const wchar_t* const kExitSaveNotice;

// The threads EndApplication waits for, in its order.
enum class ExitWorker {
  NewArrival,      // m_hNewArrivalThread
  SpamUpdate,      // m_hSpamUpdateThread
  Sound,           // m_Sound.m_hSoundThread
  AccessThreads,   // every account's access thread
  AnimateIcon,     // m_hAnimateIconThread
};

class IAppExitHost {
 public:
  virtual ~IAppExitHost() = default;

  // --- state of the main window ---
  virtual bool IsMailAccessing() const = 0;
  virtual bool IsUpdating() const = 0;
  virtual bool IsRasConnecting() const = 0;
  virtual bool IsSpamUpdatePending() const = 0;
  // A data-file save thread has not yet ended (the newest and every one
  // before it).
  virtual bool IsSaveRunning() const = 0;

  // --- the steps ---
  virtual void KillPlanningTimers() = 0;  // timers 1, 2 and 3
  virtual void DisableAccess() = 0;       // m_bEnableAccess = 0
  virtual void SetAppExiting() = 0;       // m_bAppExiting = 1
  virtual void SoundStop() = 0;           // a playing sound stops
  virtual void SetExitTimer(UINT_PTR id, UINT ms) = 0;
  virtual void KillExitTimer(UINT_PTR id) = 0;
  // The wait cursor over the whole of EndApplication.
  virtual void SetWaitCursor(bool on) = 0;

  // --- ending the threads ---
  // Every access thread and a dial-up in progress are asked to end.
  virtual void EndMailAccessAll() = 0;
  virtual bool IsAllAccessTerminated() = 0;
  // Asked before the wait for that worker: the sound player closes, the
  // icon animation stops at once.
  virtual void CloseSoundPlayer() = 0;
  virtual void StopIconAnimation() = 0;
  virtual bool IsWorkerAlive(ExitWorker worker) const = 0;
  // The wait for the worker timed out: its handle is forgotten.
  virtual void ForgetWorker(ExitWorker worker) = 0;
  // Writes what is reserved now (the data files on the save thread).
  virtual void SaveReserved() = 0;
  // WM_CLOSE posted to the main window; the application's exit follows.
  virtual void PostCloseMainWnd() = 0;
};

class CAppExit {
 public:
  enum class State {
    Idle,           // no exit asked for
    WaitingCycle,   // timer 9999 every 1000 ms
    ClosingWindows, // timer 9999 every 500 ms
    EndingAccess,   // the access threads asked to end
    AccessGrace,    // one second more once they have
    WaitingWorkers,
    WaitingSave,
    Closed,         // WM_CLOSE posted
  };

  // host, boxes, windows and clock: not owned, outlive this object. clock: the
  // main window's loop clock (the limits are measured on it).
  CAppExit(IAppExitHost& host, IBoxesPort& boxes, CWindowRegistry& windows, const IClock& clock)
      : m_host(host), m_boxes(boxes), m_windows(windows), m_clock(clock) {}
  CAppExit(const CAppExit&) = delete;
  CAppExit& operator=(const CAppExit&) = delete;

  // Command 57665 and timer 9999. Once the waits have begun a further
  // call changes nothing.
  void AppExit();
  // Timer 9998: the next look at what EndApplication waits for.
  void OnWaitTimer();
  // TRUE only when none of the windows had to be closed, no modal loop
  // runs, no spam re-match is pending and no save runs. The boxes and
  // dialogs over another window close first; while a modal loop still
  // runs, no owner closes in this call.
  BOOL CloseAllWindow();

  State GetState() const { return m_state; }
  // An exit has been asked for (it may still wait for a cycle).
  bool IsUnderWay() const { return m_state != State::Idle; }

 private:
  void EndApplication();
  void Step();
  void BeginWorker();
  void BeginSave();
  void Finish();
  ULONGLONG Elapsed() const { return m_clock.NowMs() - m_phaseStart; }

  IAppExitHost& m_host;
  IBoxesPort& m_boxes;
  CWindowRegistry& m_windows;
  const IClock& m_clock;
  State m_state = State::Idle;
  int m_nWorker = 0;  // the ExitWorker waited for now
  ULONGLONG m_phaseStart = 0;
  ULONGLONG m_accessStart = 0;
};
