#include "program/quillon_wx_app.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "access/gssapi_sspi_port.h"
#include "app/app_log.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "program/app_controls_host.h"
#include "platform/message_loop.h"
#include "controls/res_folder.h"
#include "program/ex_edit_host.h"
#include "program/libsecret_store.h"
#include "program/loop_glue.h"
#include "program/single_instance.h"
#include "program/test_hooks.h"
#include "program/shell_parts.h"

namespace {

constexpr int kExitPollMs = 100;
constexpr int kExitLimitMs = 90000;

std::string SettingsFolderForSocket() {
  std::string folder = std::string(CStringA(GetConfigFolder()).GetString()) + "quillon";
  CreateDirectoryTree(CString(folder.c_str()), 0700);
  return folder;
}

}  // namespace

CQuillonWxApp::CQuillonWxApp()
    : m_start(std::chrono::steady_clock::now()), m_exitTimer(this), m_exitLimitTimer(this) {
  Bind(wxEVT_TIMER, &CQuillonWxApp::OnExitTimer, this, m_exitTimer.GetId());
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { BeginExit("the main window's exit took too long"); },
      m_exitLimitTimer.GetId());
}

CQuillonWxApp::~CQuillonWxApp() = default;

bool CQuillonWxApp::OnInit() {
  // A resident program must not stop on a toolkit assertion's dialog.
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    AppLogLine("◆◆◆ wx assertion %s:%d %s: %s %s", static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
  });
  // GTK has read it: the programs started from here (the mail program, the
  // web engine's processes) see the user's environment.
  if (s_bToolkitGlSwitchSet) unsetenv("GDK_GL");
  wxInitAllImageHandlers();
  // GTK hides menu images unless told; the program's menus carry them.
  g_object_set(gtk_settings_get_default(), "gtk-menu-images", TRUE, nullptr);
  SetAppName("Quillon");
  // The program ends by its own exit alone (the tray's or the sheet's exit
  // command, a signal, a second start): not when its last window closes.
  // On the first start the settings sheet is its only window.
  SetExitOnFrameDelete(false);
  // The signals are heard from the first: one that comes while a start-up
  // question is up closes it, and the exit follows the start-up.
  m_pSignals = std::make_unique<CInstanceListener>();
  m_pSignals->Start(std::string(), [this](const std::string& line) { OnRequest(line); });
  const std::string socketPath = GetInstanceSocketPath(SettingsFolderForSocket());

  m_pLoop = std::make_unique<CRealTimeMessageLoop>();
  m_pGlue = std::make_unique<CWxLoopGlue>(*m_pLoop, [this] { BeginExit("the main window quit"); });
  m_pParts = std::make_unique<CShellParts>(*this, socketPath);
  if (CTestHooks::Enabled()) m_pHooks = std::make_unique<CTestHooks>(*m_pParts, *this);
  // The pass phrase goes to the desktop's secret store where the session
  // has one. Never destroyed: a call past its time limit may still end on
  // its own thread.
  static CLibsecretStore* secretStore = new CLibsecretStore();
  // The AUTH login's security packages are the desktop's GSSAPI ones
  // (Kerberos, NTLM); set before any access thread runs.
  static CGssapiSspiPort gssapiPort;
  SetSspiPort(&gssapiPort);
  CAppEnvironment env;
  env.secretStore = secretStore;
  m_pApp = std::make_unique<CQuillonApp>(m_pParts->Ports(), std::move(env));
  m_pParts->AttachApp(m_pApp.get());
  m_pEditHost = std::make_unique<CExEditHost>(*m_pApp);
  m_pControlsHost = std::make_unique<CAppControlsHost>(*m_pApp);

  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.push_back(CString(argv[i].ToStdWstring().c_str()));
  // The start-up first asks a running copy to end, then takes the socket.
  if (!m_pApp->InitInstance(args)) {
    std::fprintf(stderr,
                 "quillon: start-up failed: the hidden main window or the tray icon could not be made "
                 "(see the system log _Log.txt in the data folder)\n");
    m_pApp->ExitInstance();
    m_nExitStatus = 2;
    return false;
  }
  // The help pages are resources like the icons and forms: res/help/ of
  // the source tree for a build, of the installed data folder for an
  // install.
  if (CMainWnd* w = m_pApp->GetMainWnd()) w->SetHelpFolder(FromUtf8(CStringA(GetResFolder().c_str())) + L"/help/");
  m_pListener = std::make_unique<CInstanceListener>();
  if (!m_pListener->Start(
          socketPath, [this](const std::string& line) { OnRequest(line); }, false))
    AppLogLine("CQuillonWxApp::OnInit() - single-instance socket %s not available", socketPath.c_str());
  m_pParts->Tray().SetAnimationEndCallback([this] {
    if (CMainWnd* w = m_pApp->GetMainWnd()) w->PostMessage(kMsgUpdateTrayIcon, 0, 0);
  });
  m_bStarted = true;
  // Asked during the start-up: the main window's own exit, once the loop
  // runs (it may end the loop at once).
  if (m_bExitAskedAtStartup) CallAfter([this] { RequestExit("asked to exit during the start-up"); });
  m_pGlue->Dispatch();
  ReportStartup();
  return true;
}

void CQuillonWxApp::ReportStartup() {
  // For the benchmark: the time from the program's start to its tray icon.
  const char* report = std::getenv("QUILLON_STARTUP_REPORT");
  if (!report || !*report) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
  std::ofstream(report) << "tray_icon_ms " << ms << "\n";
}

int CQuillonWxApp::OnExit() {
  if (m_pListener) m_pListener->Stop();
  if (m_pSignals) m_pSignals->Stop();
  if (m_pApp && m_bStarted) m_pApp->ExitInstance();
  m_pControlsHost.reset();
  m_pEditHost.reset();
  if (m_pParts) m_pParts->AttachApp(nullptr);
  m_pApp.reset();
  m_pHooks.reset();
  m_pParts.reset();
  m_pGlue.reset();
  m_pLoop.reset();
  return wxApp::OnExit();
}

void CQuillonWxApp::OnRequest(const std::string& line) {
  // On the listener's thread: only hand over.
  CallAfter([this, line] {
    if (line == kInstanceRequestExit) {
      RequestExit("asked to exit");
      return;
    }
    // Window-test hooks, only when the test environment asks for them.
    if (m_pHooks) m_pHooks->Run(line);
  });
}


CTrayMenuState CQuillonWxApp::GetTrayMenuState() {
  CTrayMenuState s;
  if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr) s = w->GetTrayMenuState();
  s.modalOpen = m_pParts && m_pParts->Boxes().IsAboutBoxOpen();
  return s;
}

void CQuillonWxApp::OnTrayCommand(int id) {
  if (static_cast<WPARAM>(id) == kCommandAppAbout) {
    // Through the main window, which keeps accesses from starting while
    // the box is up.
    if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr)
      w->ShowAboutBox();
    else
      m_pParts->Boxes().ShowAboutBox();
    return;
  }
  if (static_cast<WPARAM>(id) == kCommandAppExit) {
    RequestExit("the menu");
    return;
  }
  if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr) w->PostMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
}

void CQuillonWxApp::OnTrayMouse(UINT message) {
  if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr) w->PostMessage(message, 0, 0);
}

void CQuillonWxApp::RequestExit(const char* why) {
  if (!m_bStarted && m_pApp) {
    // The start-up runs (a question of it may be up, in a loop of its own):
    // its boxes end with their cautious answer, and the exit follows once
    // the start-up has returned.
    if (!m_bExitAskedAtStartup)
      AppLogLine("CQuillonWxApp::RequestExit() - %s during the start-up; the exit follows it", why);
    m_bExitAskedAtStartup = true;
    m_pParts->Boxes().EndModalBoxes();
    return;
  }
  // A box that holds a handler of the main window up ends first, so that
  // its exit runs.
  if (m_pParts) m_pParts->Boxes().EndModalBoxes();
  CMainWnd* w = m_pApp && m_bStarted && !m_bExiting ? m_pApp->GetMainWnd() : nullptr;
  if (!w || !w->PostMessage(WM_COMMAND, kCommandAppExit, 0)) {
    BeginExit(why);
    return;
  }
  AppLogLine("CQuillonWxApp::RequestExit() - %s", why);
  // The exit waits at most 30 s for the access threads, 10 s for each worker
  // and 10 s for the save; past that the program ends without it.
  if (!m_exitLimitTimer.IsRunning()) m_exitLimitTimer.StartOnce(kExitLimitMs);
}

void CQuillonWxApp::BeginExit(const char* why) {
  m_exitLimitTimer.Stop();
  if (m_bExiting) return;
  m_bExiting = true;
  AppLogLine("CQuillonWxApp::BeginExit() - %s", why);
  if (!m_pApp || !m_bStarted) {
    EndLoop();
    return;
  }
  CMainWnd* w = m_pApp->GetMainWnd();
  const DWORD bits = w ? w->GetNeedSave() : 0;
  // A settings file that could not be read is not overwritten with the
  // defaults the program ran on: the user's settings may still be in it.
  if (m_pApp->m_bIniLoaded)
    m_pApp->SaveIniFile();
  else
    AppLogLine("CQuillonWxApp::BeginExit() - the settings file was not read at start; it is left as it is");
  m_pApp->SaveLastAccessFile();
  if (bits & (kSaveDataArrival | kSaveDataDeleted)) m_pApp->SaveDataFile(bits);
  // The save thread is waited for by a timer, never by blocking here.
  m_exitTimer.Start(kExitPollMs);
  wxTimerEvent ev(m_exitTimer);
  OnExitTimer(ev);
}

void CQuillonWxApp::OnExitTimer(wxTimerEvent&) {
  if (!m_pApp->WaitForSaveThread(0)) return;
  m_exitTimer.Stop();
  m_pParts->Tray().RemoveTrayIcon();
  EndLoop();
}

void CQuillonWxApp::EndLoop() {
  // Before the main loop runs, ending it would be lost: it ends as it
  // starts.
  if (IsMainLoopRunning())
    ExitMainLoop();
  else
    CallAfter([this] { ExitMainLoop(); });
}
