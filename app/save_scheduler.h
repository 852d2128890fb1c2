// CSaveScheduler: the save reservation of the hidden main window. Whatever
// changes stored state reserves the files to write (ReserveNeedSave with the
// save bits below); each reservation restarts a one-second delay (command
// 215 re-arms timer 301), and when the delay runs out NeedSave writes what
// was reserved, in a fixed order. While the new-arrival thread runs nothing
// is written: the reservation is renewed instead.
//
// The bits are one atomic value. NeedSave takes them with an exchange
// before it writes anything and nothing else ever clears them, so a
// reservation made by any thread while a save runs stays for the next save.
//
// Threads: ReserveNeedSave and GetNeedSave from any thread; the rest on the
// GUI thread, which never waits here (the data files are written by the
// host's save thread).
#pragma once

#include <atomic>

#include "platform/types.h"

// Save bits.
constexpr DWORD kNeedSaveLastAccess = 0x01;   // "Time.ini"
constexpr DWORD kNeedSaveIni = 0x02;          // "Qulon.ini"
constexpr DWORD kNeedSaveArrival = 0x04;      // "Qulon.ifo", on the save thread
constexpr DWORD kNeedSaveDeleted = 0x08;      // "Qulon.del", on the save thread
constexpr DWORD kNeedSaveSpamList = 0x10;     // "SpmList.txt"
constexpr DWORD kNeedSaveSpamGarbage = 0x20;  // "SpmGarb.txt"
constexpr DWORD kNeedSaveDataFiles = kNeedSaveArrival | kNeedSaveDeleted;

// Timer 301: the reserved save, one second after the last reservation.
constexpr UINT_PTR kTimerNeedSave = 301;
constexpr UINT kTimerNeedSaveMs = 1000;

// What the scheduler needs of the main window and the application object.
class ISaveSchedulerHost {
 public:
  virtual ~ISaveSchedulerHost() = default;

  // Posts WM_COMMAND 215 (lParam 0) to the main window. Any thread.
  virtual void PostSaveReserved() = 0;
  // Timer 301 of the main window. GUI thread.
  virtual void SetSaveTimer(UINT ms) = 0;
  virtual void KillSaveTimer() = 0;
  // The new-arrival thread runs. Any thread.
  virtual bool IsNewArrivalRunning() const = 0;

  // The writers, GUI thread. Nonzero when the file was written.
  virtual BOOL SaveSpamMailFile() = 0;
  virtual BOOL SaveGarbageSpamMailFile() = 0;
  // Each spam entry stores its index, by which the data files link mails
  // to entries: renumbered before the data files are written.
  virtual void RenumberSpamList() = 0;
  // Starts the save thread for the data-file bits in flags and returns at
  // once; that thread writes the last-access file after the data files.
  virtual void SaveDataFile(DWORD flags) = 0;
  virtual BOOL SaveLastAccessFile() = 0;
  virtual BOOL SaveIniFile() = 0;
  // The save timer fired: the spam re-match's pending flag goes, unless a
  // re-match still runs.
  virtual void ClearSpamUpdatePending() = 0;
};

class CSaveScheduler {
 public:
  // host: not owned, outlives the scheduler.
  explicit CSaveScheduler(ISaveSchedulerHost& host) : m_host(host) {}
  CSaveScheduler(const CSaveScheduler&) = delete;
  CSaveScheduler& operator=(const CSaveScheduler&) = delete;

  // Adds the bits and asks the main window to restart the delay. Any
  // thread.
  void ReserveNeedSave(DWORD bits);
  // The bits reserved and not yet taken by a save. Any thread.
  DWORD GetNeedSave() const { return m_nNeedSave.load(); }

  // Command 215: timer 301 is killed and armed again for one second.
  void OnSaveReserved();
  // Timer 301 fired: it is killed (it fires once) and NeedSave runs.
  void OnTimer();
  // The reserved save (see the file comment).
  void NeedSave();
  // At exit, once the windows have closed and the threads that reserve
  // have ended: writes what is reserved now, without the delay and
  // without asking for the new-arrival thread. Returns the bits taken.
  DWORD SaveNow();

 private:
  void Write(DWORD bits);

  ISaveSchedulerHost& m_host;
  std::atomic<DWORD> m_nNeedSave{0};
};
