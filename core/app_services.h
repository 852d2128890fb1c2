// The services that the lower layers (core, mailmodel, access) use of the
// application object and the hidden main window: the five logs and the
// switches that gate them, folders, the error display, save reservation and
// the reports posted to the main window.
//
// The application installs its implementation at start-up with
// SetAppServices(); tests install a recording one (tests/support). Until
// then a quiet default stands in: its logs have no file name (records wait
// in their pending buffers, which it caps), every switch is off, error
// messages go to stderr and there is no screen cover. App() may be called
// from any thread.
#pragma once

#include "platform/cstring.h"
#include "platform/sync.h"
#include "platform/types.h"

class CLogFile;

// Which of the application's logs.
enum class AppLog { User, System, Extended, Mail, Spam };

class IAppServices {
 public:
  virtual ~IAppServices() = default;

  // --- application object -------------------------------------------------
  // The log objects; they live as long as the services object.
  virtual CLogFile& GetLog(AppLog which) = 0;
  // The switches set from the command line: user log (/LOG), system log
  // (always on; also gates the extended log), extended parse entries
  // (/LOGEX), mail log (/MAILLOG or /RAW), raw parser trace (/RAW),
  // temporary mail file (/MAILTMP).
  virtual bool IsUserLogOn() const = 0;
  virtual bool IsSysLogOn() const = 0;
  virtual bool IsLogExOn() const = 0;
  virtual bool IsMailLogOn() const = 0;
  virtual bool IsRawLogOn() const = 0;
  virtual bool IsMailTmpOn() const = 0;

  // The data folder (ends with '/'); the decode buffer's temporary files
  // live there.
  virtual CString GetDataDir() const = 0;
  // Path prefix of the access threads' mail dumps and /MAILTMP files.
  virtual CString GetTempFilePrefix() const = 0;
  // Held while an access thread picks a dump number and writes the dump.
  virtual CCriticalSection& GetDumpLock() = 0;
  // (major << 8) | minor of the product version; stored in the data files.
  virtual DWORD GetProgramDataVersion() const = 0;

  // --- main window ----------------------------------------------------------
  // With log set, writes the text (line breaks made blanks) to the system
  // and user logs as their switches allow; with show set, shows it in a
  // non-modal warning box unless one with the same text is open. Any thread.
  virtual void PostErrorMessage(const CString& text, BOOL log, BOOL show) = 0;
  // "%s - SEH Exception Code=%X" (the text alone for code 0); logged when
  // asked, then shown. Any thread.
  virtual void ReportSehException(const CStringA& text, DWORD code, BOOL log) = 0;
  // A line on the progress of a long job (loading or re-judging the spam
  // list, a clean-up); the application shows the latest one (the tray
  // icon's tip). Any thread.
  virtual void ReportProgress(const CString& text) = 0;
  // Flags of the connected state; bit 2 means a LAN connection.
  virtual DWORD IsInternetConnected() = 0;
  // Adds flags to the pending save (2 settings, 4 received mail, 8 deleted
  // mail, 16 spam list, 32 removed entries) and arms the save timer.
  virtual void ReserveNeedSave(DWORD flags) = 0;
  // Posts a message to the main window; FALSE when it is gone. Any thread.
  // The commands and their codes are in core/main_wnd_messages.h.
  virtual BOOL PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // --- the screen cover ------------------------------------------------------
  // While the program runs the screen saver, a blank cover lies over the
  // screen. Any thread; the application hands the window work to the GUI
  // thread. Without a window layer there is no cover and nothing happens.
  // Puts up the cover (replacing an earlier one).
  virtual void CoverScreen() = 0;
  virtual bool IsScreenCovered() = 0;
  // Arms timer id of the cover with elapseMs while it is up.
  virtual void SetScreenCoverTimer(UINT id, UINT elapseMs) = 0;
};

// The installed services (the quiet default until one is installed).
IAppServices& App();
// Installs services (nullptr restores the default); returns the previous ones.
IAppServices* SetAppServices(IAppServices* services);

// Shorthands for the error display with printf-style formats.
template <typename... A>
void PostErrorMessageF(BOOL log, const wchar_t* fmt, const A&... args) {
  App().PostErrorMessage(CString(FormatW(fmt, args...)), log, TRUE);
}
template <typename... A>
void PostErrorMessageFA(BOOL log, const char* fmt, const A&... args) {
  App().PostErrorMessage(CString(CStringA(FormatA(fmt, args...))), log, TRUE);
}

// One line to the system log and the user log, each while its switch is
// on; the line is formatted only when one of them is. Any thread.
void WriteSysAndUserLogLine(const CStringA& line);
template <typename... A>
void SysAndUserLog(const char* fmt, const A&... args) {
  IAppServices& app = App();
  if (!app.IsSysLogOn() && !app.IsUserLogOn()) return;
  WriteSysAndUserLogLine(CStringA(FormatUtf8(fmt, args...)));
}

// The logs, for call sites that test a switch and then log.
inline CLogFile& UserLog() { return App().GetLog(AppLog::User); }
inline CLogFile& SysLog() { return App().GetLog(AppLog::System); }
inline CLogFile& ExLog() { return App().GetLog(AppLog::Extended); }
inline CLogFile& MailLog() { return App().GetLog(AppLog::Mail); }
inline CLogFile& SpamLog() { return App().GetLog(AppLog::Spam); }
