// The settings a worker copies while the GUI side changes them: every
// copy is one whole edit, never half of one and half of the next, and the
// pass phrase travels with the settings it was set beside.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "access/mail_account_array.h"
#include "app/app_hosts.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "mailmodel/mail_model_host.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"

namespace {

CString Numbered(const wchar_t* prefix, int n) {
  CString s;
  s.Format(L"%s%d", prefix, n);
  return s;
}

// One edit n: every value the copies are checked by says n.
void EditTo(CMainWnd& wnd, int n) {
  wnd.EditSettings([&](CAppSettings& s) {
    s.data.m_nDeletedMailKeepTime = n;
    s.general.m_strAttachmentSaveDir = Numbered(L"/saved/", n);
    s.option.m_nTimeout = n;
    s.data.m_nDeletedMailKeepCount = n;
    wnd.SetSavePassword(Numbered(L"phrase ", n));
  });
}

struct CopyCase {
  const char* name;
  // One copy made by a worker: empty when it is one whole edit, else what
  // was mixed.
  std::function<std::string(CQuillonApp&)> copyAndCheck;
};

const CopyCase kCopies[] = {
    {"the mail model's settings and the pass phrase",
     [](CQuillonApp&) -> std::string {
       const CMailModelSettings s = MailModelHost().GetSettings();
       const int n = s.nDeletedMailKeepTime;
       if (s.strAttachmentSaveDir != Numbered(L"/saved/", n)) return "the folder is of another edit";
       if (s.strCipherKeyText != Numbered(L"phrase ", n)) return "the pass phrase is of another edit";
       return {};
     }},
    {"the account array's settings",
     [](CQuillonApp& app) -> std::string {
       const CAccessSettings s = app.Hosts().ArrayHost().GetSettings();
       if (s.nTimeoutSeconds != s.nDeletedMailKeepCount) return "the timeout and the keep count differ";
       return {};
     }},
};

TEST(SettingsLock, AWorkersCopyIsAlwaysOneWholeEditOfTheGuiSide) {
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CKeyStore store(dir.wfile("keystore"));
    CTestMessageLoop loop;
    RecordingShell shell;
    auto app = std::make_unique<CQuillonApp>(shell.Ports(), MakeTestAppEnvironment(dir, store));
    ASSERT_TRUE(app->InitInstance({}));
    loop.RunUntilIdle();
    CMainWnd& wnd = *app->GetMainWnd();
    EditTo(wnd, 0);

    std::atomic<bool> done{false};
    std::string mixed;
    std::thread worker([&] {
      for (int i = 0; i < 2000 && mixed.empty(); ++i) mixed = c.copyAndCheck(*app);
      done = true;
    });
    for (int n = 1; !done; ++n) EditTo(wnd, n);
    worker.join();
    EXPECT_EQ(mixed, std::string());

    app->ExitInstance();
    app.reset();
    loop.RunUntilIdle();
  }
}

}  // namespace
