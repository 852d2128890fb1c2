// The screen-saver routines of the new-mail windows: start the screen saver
// under the program's control (so the message window can stay in front of
// it) and watch whether it still runs.
//
// The system's screen saver is reached through a port. On a desktop with a
// session bus the port speaks the freedesktop ScreenSaver interface through
// the dbus-send tool (GetActive, SetActive); elsewhere the default port says
// "not available": nothing starts and nothing reports running. Tests install
// a fake.
//
// StartScreenSaver runs on the caller's thread, holds the screen-saver lock
// while it waits (up to 10,000 ms) for the screen saver to show, and leaves
// a watch thread behind that ends when the screen saver does. The watch
// routines take the same lock. All functions may be called from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/types.h"

class IScreenSaverPort {
 public:
  virtual ~IScreenSaverPort() = default;
  // The system's screen saver can be reached at all.
  virtual bool IsAvailable() = 0;
  // The system reports a running screen saver.
  virtual bool IsActive() = 0;
  // Asks the system to start its screen saver now; false when it cannot.
  virtual bool Activate() = 0;
};

// No screen saver here (no desktop session): never active, never starts.
class CNoScreenSaverPort : public IScreenSaverPort {
 public:
  bool IsAvailable() override { return false; }
  bool IsActive() override { return false; }
  bool Activate() override { return false; }
};

// The freedesktop ScreenSaver interface on the session bus, through the
// dbus-send program (the program may be named for tests). Each call runs
// the program with an argument vector and a time limit; GetActive answers
// are kept for a second, so frequent watch polls do not start a process
// each. Thread-safe.
class CDbusScreenSaverPort : public IScreenSaverPort {
 public:
  explicit CDbusScreenSaverPort(const std::string& program = "dbus-send", IClock* clock = nullptr);
  bool IsAvailable() override;
  bool IsActive() override;
  bool Activate() override;

  // The reply text of dbus-send --print-reply says "boolean true".
  static bool ParseBooleanReply(const std::string& reply, bool* value);

 private:
  bool Call(const char* method, const char* argument, bool* value);

  std::string m_program;
  IClock* m_pClock;
  std::mutex m_mutex;
  bool m_bKnown = false;
  bool m_bActive = false;
  ULONGLONG m_nCheckedMs = 0;
  int m_nAvailable = -1;  // unknown until the first call
};

// Runs argv (the program looked up in PATH) with no shell, standard input
// and error on /dev/null, and collects its standard output. The program is
// killed when it runs longer than timeoutMs. true when it ran and exited
// with status 0.
bool RunProgramForOutput(const std::vector<std::string>& argv, DWORD timeoutMs, std::string& output);

// The port in use: the one installed, else the default (D-Bus when a
// session bus is there, else none), chosen on first use.
IScreenSaverPort& GetScreenSaverPort();
// Installs a port (nullptr: back to the default). Not while a screen saver
// started by the program runs.
void SetScreenSaverPort(IScreenSaverPort* port);
// The clock of the 10,000 ms limit (nullptr: the system clock).
void SetScreenSaverClock(IClock* clock);

// The limit StartScreenSaver waits for the screen saver to show.
constexpr DWORD kScreenSaverShowLimitMs = 10000;

// The configured screen saver's program: the value "SCRNSAVE.EXE" of
// "Control Panel\Desktop" in the key store, "" when none.
CString GetScreenSaverPath();
// The part of the path after its last '\' or '/' (the whole text when it
// has none).
CString GetScreenSaverFileName(const CString& path);
CString GetScreenSaverFileName();

// Covers the screen, asks the system to start its screen saver and
// waits until it shows (or 10,000 ms passed, when the watch thread is asked
// to stop). Returns at once while the program's screen saver runs.
void StartScreenSaver();
// The watch thread left by StartScreenSaver runs.
bool IsScreenSaverThreadRunning();
// Asks the watch thread to end and waits for it (at exit).
void StopScreenSaver();
// The screen saver the program started still shows.
BOOL IsScreenSaverWindowAlive();
// The system reports a running screen saver.
BOOL IsScreenSaverRunning();

// The blank screen cover of the application services (App().CoverScreen).
BOOL IsBlankWindowShown();
// Arms timer 1 of the cover with 200 ms while it is up.
void SetBlankWindowTimer();
void ShowBlankWindow();
