// The whole way from a change to the disk at exit: a change reserved a
// moment before exit is written by the exit itself (the save timer never
// gets to fire), and the main window closes only after the save thread
// has ended. Saves that overlap at the end, an older one still on its way
// out when the newest is done, are all waited for before anything of the
// program goes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/data_files.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/save_scheduler.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_mail.h"
#include "platform/folders.h"
#include "platform/keystore.h"
#include "core/main_wnd_messages.h"
#include "platform/message_loop.h"
#include "platform/thread.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"

namespace {

// Notes whether a save still ran when the window was asked to close.
class ExitingMainWnd : public CMainWnd {
 public:
  void OnClose() override {
    if (IsAppExiting()) saveRunningAtClose = GetQuillonApp()->IsSaveDataFileThreadRunning();
    CMainWnd::OnClose();
  }
  bool saveRunningAtClose = true;
};

// A main window of the given class with the one account K1.
template <class Wnd>
std::unique_ptr<CMainWnd> MakeWndWithOneAccount(Wnd*& made) {
  auto w = std::make_unique<Wnd>();
  auto* a = new CMailAccount;
  a->m_strKey = L"K1";
  a->m_strServer = L"pop.example.com";
  w->Accounts().Add(a);
  made = w.get();
  return w;
}

TEST(ExitSaveTest, AChangeReserved100msBeforeExitIsOnDiskAfterTheProgramHasEnded) {
  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  CTestMessageLoop loop;
  RecordingShell shell;
  ExitingMainWnd* wnd = nullptr;
  CAppEnvironment env = MakeTestAppEnvironment(dir, store);
  env.makeMainWnd = [&] { return MakeWndWithOneAccount(wnd); };
  const std::string dataDir = dir.path() + "config/quillon/";
  {
    auto app = std::make_unique<CQuillonApp>(shell.Ports(), env);
    ASSERT_TRUE(app->InitInstance({}));
    loop.AdvanceBy(2000);  // what the start-up reserved is written
    ASSERT_FALSE(app->WaitForSaveThread(30000) == FALSE);
    loop.RunUntilIdle();

    auto* mail = new CMailInfo;
    mail->m_strUIDL = L"reserved-before-exit";
    wnd->Accounts()[0]->GetMailInfoList(kMailListReceived)->AddTail(mail);
    app->Settings().general.m_strAttachmentSaveDir = L"/home/someone/attachments";
    CSpamSourceInfo source;
    source.m_strAddress = L"spammer@example.com";
    ASSERT_NE(wnd->SpamList().AddNewEntry(source), nullptr);
    wnd->ReserveNeedSave(kNeedSaveArrival | kNeedSaveIni | kNeedSaveSpamList);
    loop.AdvanceBy(100);
    wnd->PostMessage(WM_COMMAND, kCommandAppExit, 0);

    // Virtual time moves only while no save thread runs, so the exit's
    // ten seconds cannot run out under a slow machine.
    const HWND hwnd = wnd->GetSafeHwnd();
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (IsWindow(hwnd) && GetTickCount64() < deadline) {
      loop.WaitForMessage(5);
      if (app->IsSaveDataFileThreadRunning()) {
        loop.RunUntilIdle();
      } else {
        loop.AdvanceBy(100);
      }
    }
    ASSERT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(wnd->saveRunningAtClose);
    app->ExitInstance();
  }

  CMailAccountArray accounts;
  auto* a = new CMailAccount;
  a->m_strKey = L"K1";
  accounts.Add(a);
  CDataFiles files(accounts, FromNativePath(dataDir + "Qulon.ifo"), FromNativePath(dataDir + "Qulon.del"));
  ASSERT_TRUE(files.LoadDataFile(kDataFileArrival, FromNativePath(dataDir + "Qulon.ifo")));
  CMailInfoList* list = a->GetMailInfoList(kMailListReceived);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetHead()->m_strUIDL, CString(L"reserved-before-exit"));
  // The settings files are UTF-16LE.
  const auto wide = [](const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\0'};
    return out;
  };
  EXPECT_NE(ReadFileBytes(dataDir + "Qulon.ini").find(wide("/home/someone/attachments")), std::string::npos);
  // The spam list went too, and the last-access file holds its stamp.
  const DWORD spamTime = GetFileModifiedTime(FromNativePath(dataDir + "SpmList.txt"));
  EXPECT_NE(spamTime, 0u);
  EXPECT_NE(ReadFileBytes(dataDir + "Time.ini").find(wide("SaveTimeSpam\t" + std::to_string(spamTime))),
            std::string::npos);
}

// Holds the save of the arrived-mail file on its way out, after its work
// and before its end, until the test lets it go; the other saves pass.
class SaveEndGate {
 public:
  void OnSaveThreadEnd(DWORD flags) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (flags != kSaveDataArrival) {
      m_newest = AfxGetThread()->m_hThread;
      m_cv.notify_all();
      return;
    }
    m_older = AfxGetThread()->m_hThread;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_released; });
  }
  // The handles of the held save and of the one that passed, once there.
  CThreadHandle WaitForHeld() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_older.IsValid(); });
    return m_older;
  }
  CThreadHandle WaitForNewest() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_newest.IsValid(); });
    return m_newest;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_released = false;
  CThreadHandle m_older, m_newest;
};

TEST(ExitSaveTest, AnOlderSaveEndingAfterTheNewestIsWaitedForToItsEndBeforeTheProgramGoes) {
  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  CTestMessageLoop loop;
  RecordingShell shell;
  SaveEndGate gate;
  CMainWnd* wnd = nullptr;
  CAppEnvironment env = MakeTestAppEnvironment(dir, store);
  env.makeMainWnd = [&] { return MakeWndWithOneAccount(wnd); };
  env.onSaveThreadEnd = [&gate](DWORD flags) { gate.OnSaveThreadEnd(flags); };
  const std::string dataDir = dir.path() + "config/quillon/";
  CThreadHandle older;
  {
    auto app = std::make_unique<CQuillonApp>(shell.Ports(), env);
    ASSERT_TRUE(app->InitInstance({}));
    auto* mail = new CMailInfo;
    mail->m_strUIDL = L"older-save";
    wnd->Accounts()[0]->GetMailInfoList(kMailListReceived)->AddTail(mail);
    app->SaveDataFile(kSaveDataArrival);
    older = gate.WaitForHeld();
    // The exit's own save starts while the older one is still on its way
    // out, and is done first.
    app->SaveDataFile(kSaveDataDeleted);
    ASSERT_EQ(gate.WaitForNewest().Wait(30000), WAIT_OBJECT_0);
    EXPECT_TRUE(app->IsSaveDataFileThreadRunning());
    EXPECT_FALSE(app->WaitForSaveThread(0));

    gate.Release();
    app->ExitInstance();
    app.reset();
    // Nothing of the program was destroyed under the older thread.
    EXPECT_EQ(older.Wait(0), WAIT_OBJECT_0);
  }

  CMailAccountArray accounts;
  auto* a = new CMailAccount;
  a->m_strKey = L"K1";
  accounts.Add(a);
  CDataFiles files(accounts, FromNativePath(dataDir + "Qulon.ifo"), FromNativePath(dataDir + "Qulon.del"));
  ASSERT_TRUE(files.LoadDataFile(kDataFileArrival, FromNativePath(dataDir + "Qulon.ifo")));
  ASSERT_EQ(a->GetMailInfoList(kMailListReceived)->GetCount(), 1);
  EXPECT_EQ(a->GetMailInfoList(kMailListReceived)->GetHead()->m_strUIDL, CString(L"older-save"));
  EXPECT_TRUE(CUtil::Exists(FromNativePath(dataDir + "Qulon.del")));
}

}  // namespace
