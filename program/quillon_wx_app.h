// The program's wxApp: the single-instance listener, the hidden main
// window's message loop driven from wx, the window parts, the application
// object's start-up with the real windows, and the orderly exit that
// SIGTERM, SIGHUP, a second start or the menu asks for. A start-up that
// fails says why on stderr and ends the process with a non-zero status.
// What a handler throws is logged and the program goes on (CWxGuardedApp).
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "controls/wx_guarded_app.h"
#include "program/tray_icon.h"

class CAppControlsHost;
class CExEditHost;
class CQuillonApp;
class CRealTimeMessageLoop;
class CWxLoopGlue;
class CShellParts;
class CTestHooks;
class CInstanceListener;

class CQuillonWxApp : public CWxGuardedApp, public ITrayHost {
 public:
  CQuillonWxApp();
  ~CQuillonWxApp() override;

  bool OnInit() override;
  int OnExit() override;
  // main() set GDK_GL for the toolkit's start alone: OnInit, the toolkit
  // started, takes it out of the environment again.
  static inline bool s_bToolkitGlSwitchSet = false;
  // wx's own switch parser is not used: the application reads its switches.
  void OnInitCmdLine(wxCmdLineParser&) override {}
  bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }

  // --- ITrayHost ---
  CTrayMenuState GetTrayMenuState() override;
  void OnTrayCommand(int id) override;
  void OnTrayMouse(UINT message) override;

  // Asks the main window for its orderly exit (it closes the windows,
  // waits for the access and the save, and then ends its loop); before
  // start-up has finished, or when the main window's exit takes too long,
  // BeginExit at once.
  void RequestExit(const char* why);
  // The end: settings and reserved data saved, then the loop ends.
  void BeginExit(const char* why);
  int GetExitStatus() const { return m_nExitStatus; }

 private:
  void OnRequest(const std::string& line);
  void OnExitTimer(wxTimerEvent&);
  // Ends the main loop, now or as soon as it runs.
  void EndLoop();
  void ReportStartup();

  std::chrono::steady_clock::time_point m_start;
  // The exit signals from the first; the socket once the start-up has
  // asked a running copy to end.
  std::unique_ptr<CInstanceListener> m_pSignals;
  std::unique_ptr<CInstanceListener> m_pListener;
  std::unique_ptr<CRealTimeMessageLoop> m_pLoop;
  std::unique_ptr<CWxLoopGlue> m_pGlue;
  // Null unless QUILLON_TEST_HOOKS=1.
  std::unique_ptr<CTestHooks> m_pHooks;
  std::unique_ptr<CShellParts> m_pParts;
  std::unique_ptr<CQuillonApp> m_pApp;
  std::unique_ptr<CExEditHost> m_pEditHost;
  std::unique_ptr<CAppControlsHost> m_pControlsHost;
  wxTimer m_exitTimer;
  // The bound on the main window's exit.
  wxTimer m_exitLimitTimer;
  bool m_bExiting = false;
  bool m_bStarted = false;
  // An exit asked for before the start-up had returned.
  bool m_bExitAskedAtStartup = false;
  int m_nExitStatus = 0;
};
