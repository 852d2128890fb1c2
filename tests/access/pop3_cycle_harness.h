// A stand-in for the hidden main window around an account array, for the
// tests of whole access cycles: the reports the threads post reach a real
// window on the test thread's message loop, which answers them as the main
// window does (576: close the cycle when every thread has reported; 595:
// retry the account) and ticks the running threads every 500 ms. The test
// thread is the GUI thread: it owns the main window's lock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "access/a_ssl_socket.h"
#include "access/mail_account_array.h"
#include "mailmodel/mail_info.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "tests/support/test_array_host.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

// Application services whose main window is a real window: every post is
// recorded and delivered.
class WindowAppServices : public RecordingAppServices {
 public:
  BOOL PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    RecordingAppServices::PostMainWndMessage(message, wParam, lParam);
    return ::PostMessage(target.load(), message, wParam, lParam);
  }
  std::atomic<HWND> target{nullptr};
};

// The window that answers the reports.
class CycleWindow : public CWnd {
 public:
  explicit CycleWindow(CMailAccountArray& array) : m_array(array) {}

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (wParam == kMailAccessReport) {
      if (lParam == kMailAccessEndOk || lParam == kMailAccessEndProblem) {
        ++endReports;
        if (closed) ++reportsAfterClose;
        if (m_array.EndCycleIfAllTerminated()) {
          ++closes;
          closed = true;
          KillTimer(kTickTimer);
        }
      }
      return TRUE;
    }
    if (wParam == kMailAccessRetry) {
      ++retries;
      if (closed) ++reportsAfterClose;
      m_array.RetryMailAccessThread(static_cast<UINT_PTR>(lParam));
      return TRUE;
    }
    return FALSE;
  }
  void OnTimer(UINT_PTR id) override {
    if (id == kTickTimer) m_array.TellTimerEventAll();
  }
  void StartTicks() { SetTimer(kTickTimer, 500); }

  static constexpr UINT_PTR kTickTimer = 1001;
  int endReports = 0;
  int retries = 0;
  int closes = 0;
  int reportsAfterClose = 0;
  bool closed = false;

 private:
  CMailAccountArray& m_array;
};

// Everything a cycle test needs, in the order it must be built and torn
// down: services, loop, window, array.
struct CycleRig {
  CycleRig() : host(model) {
    InitSSLCriticalSection();
    window.Create(L"QuillonWindowClass", L"QuillonWindow", &loop);
    app.target = window.GetSafeHwnd();
    array.SetHost(&host);
  }
  ~CycleRig() {
    // No thread may outlive its account.
    array.EndMailAccessAll();
    array.WaitForTerminateAll(30000);
    app.target = nullptr;
    window.DestroyWindow();
  }

  CMailAccount* AddAccount(const wchar_t* address, const wchar_t* login, const wchar_t* password, uint16_t port) {
    auto* account = new CMailAccount;
    account->m_strMailAddress = address;
    account->m_strServer = L"127.0.0.1";
    account->m_strAccount = login;
    account->m_strPassword = password;
    account->m_nPort = port;
    account->UpdateEnabledState();
    array.Add(account);
    return account;
  }

  // Starts a cycle over every account and runs the loop until it closed.
  bool RunCycle(DWORD limitMs, BOOL waitForDialUp = FALSE) {
    array.BeginMailAccessThreadAll(waitForDialUp, nullptr);
    window.StartTicks();
    if (waitForDialUp) array.StartMailAccessAll();
    return loop.RunUntil([&] { return window.closed; }, limitMs);
  }

  std::vector<PostedMessage> Reports() const {
    std::vector<PostedMessage> out;
    for (const PostedMessage& m : app.Posted()) {
      if (m.message == WM_COMMAND &&
          (m.wParam == kMailAccessRetry || m.lParam == kMailAccessEndOk || m.lParam == kMailAccessEndProblem)) {
        out.push_back(m);
      }
    }
    return out;
  }
  std::string AllLogs() const {
    std::string all;
    for (AppLog log : {AppLog::User, AppLog::System, AppLog::Extended, AppLog::Mail, AppLog::Spam}) {
      all += app.LogBytes(log);
    }
    return all;
  }

  WindowAppServices app;
  TestMailModelHost model;
  TestArrayHost host;
  CRealTimeMessageLoop loop;
  CycleWindow window{array};
  CMailAccountArray array;
};
