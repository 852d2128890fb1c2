/*
 * Drives CRasDialer through dialling, notifications and hanging up against a fake dial-up port, so
 * no modem or service is needed. The fixture installs the port and gives the dialer a virtual
 * clock, and the tests play the service by calling Notify on the port after Dial. What the dialer
 * did is read from the reports posted to the application, the system log and the calls the port
 * recorded. The two tests at the end do without the fixture and cover a system that has no dial-up
 * service.
 */
#include "access/ras_dialer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "tests/access/ras_fake_port.h"
#include "tests/support/recording_app_services.h"

namespace {

class RasDialerTest : public ::testing::Test {
 protected:
  // The phonebook holds these two entries. A dialer for any other name stands for an entry that is
  // missing.
  RasDialerTest() : m_port(&port) { port.entries = {L"Office", L"Mobile"}; }

  // The dialer's sleep is replaced by one that counts the call and moves the virtual clock on.
  // Waiting loops therefore reach their time limit without real waiting, and sleeps tells how
  // often they polled.
  std::unique_ptr<CRasDialer> MakeDialer(const CString& name) {
    return std::make_unique<CRasDialer>(name, &clock, [this](DWORD ms) {
      ++sleeps;
      clock.Advance(ms);
    });
  }

  // Picks the access reports out of all posted messages and keeps their order, so a test can
  // compare the whole sequence at once.
  std::vector<LPARAM> Reports() const {
    std::vector<LPARAM> out;
    for (const PostedMessage& m : app.Posted()) {
      if (m.message == WM_COMMAND && m.wParam == kMailAccessReport) out.push_back(m.lParam);
    }
    return out;
  }

  bool SysLogHas(const char* text) const { return app.LogBytes(AppLog::System).find(text) != std::string::npos; }
  // The log is written in code page 932.
  bool SysLogHasWide(const CString& text) const {
    return app.LogBytes(AppLog::System).find(ToUtf8(text).str()) != std::string::npos;
  }

  RecordingAppServices app;
  FakeDialupPort port;
  CVirtualClock clock;
  int sleeps = 0;

 private:
  // Declared after port, so it is built once port exists and is destroyed before it.
  ScopedDialupPort m_port;
};

}  // namespace

TEST_F(RasDialerTest, ConnectedThenHungUp) {
  auto dialer = MakeDialer(L"Office");
  HRASCONN handle = dialer->Dial();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(dialer->GetConnectionHandle(), handle);
  EXPECT_TRUE(Reports().empty());
  ASSERT_EQ(port.dialledParams.size(), 1u);
  EXPECT_EQ(port.dialledParams[0].entryName, L"Office");
  EXPECT_EQ(port.dialledParams[0].domain, L"*");
  EXPECT_TRUE(SysLogHas("RAS AUTO DIALING... (Office)"));

  // The service reports progress and the connection on its own thread.
  std::thread service([this] {
    port.Notify(RASCS_ConnectDevice, 0);
    port.Notify(RASCS_Connected, 0);
  });
  // Joining first means both notifications have been handled before the reports are read. The
  // progress notification must add none, so just the connected report is expected.
  service.join();
  EXPECT_EQ(Reports(), (std::vector<LPARAM>{kReportRasConnected}));
  EXPECT_TRUE(dialer->IsConnected());
  EXPECT_TRUE(SysLogHas("RAS AUTO CONNECTED... (Office)"));

  // 125 s are 2 min 5 s, hence 02:05 below. The four polls of 50 ms during the hang-up add 0.2 s,
  // too little to change the text.
  clock.Advance(125000);
  port.pollsAfterHangUp = 3;
  dialer->HangUp();
  EXPECT_EQ(port.hangUps, (std::vector<HRASCONN>{handle}));
  EXPECT_EQ(sleeps, 4);  // three polls still see the link, the fourth not
  EXPECT_EQ(dialer->GetConnectionHandle(), nullptr);
  EXPECT_TRUE(SysLogHas("RAS HANG UP... (Office)"));
  EXPECT_EQ(dialer->GetConnectedTimeText(), L"02:05");
  // A hang-up ends the dial: later notifications are no reports.
  port.Notify(RASCS_Disconnected, 0);
  EXPECT_EQ(Reports(), (std::vector<LPARAM>{kReportRasConnected}));
}

TEST_F(RasDialerTest, EntryMissingFromPhonebookFailsBeforeDialReturns) {
  auto dialer = MakeDialer(L"Gone");
  EXPECT_EQ(dialer->Dial(), nullptr);
  EXPECT_EQ(Reports(), (std::vector<LPARAM>{kReportRasFailed}));
  // The entry is looked up before the port is asked to dial, so no dial call may have been
  // recorded.
  EXPECT_TRUE(port.dialledParams.empty());
  EXPECT_EQ(dialer->GetLastError(), kRasErrorEntryNotFound);
  EXPECT_TRUE(SysLogHasWide(L"◆◆◆ RAS ERROR : (Gone) ポートがオープンできません。"));
  EXPECT_TRUE(dialer->GetConnectedTimeText().IsEmpty());
  // Nothing to hang up.
  dialer->HangUp();
  EXPECT_TRUE(port.hangUps.empty());
}

TEST_F(RasDialerTest, DialCallFailingReportsAtOnceAndKeepsNoHandle) {
  // Here the entry exists and the port's dial call itself fails. The log must then carry the text
  // the service has for that code.
  port.dialError = 633;
  port.errorTexts[633] = L"The modem is in use.";
  auto dialer = MakeDialer(L"Office");
  EXPECT_EQ(dialer->Dial(), nullptr);
  EXPECT_EQ(Reports(), (std::vector<LPARAM>{kReportRasFailed}));
  EXPECT_EQ(dialer->GetLastError(), 633u);
  EXPECT_TRUE(SysLogHas("RAS ERROR : (Office) The modem is in use."));
  // A notification for a dial that never started goes nowhere.
  port.Notify(RASCS_Connected, 0);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(RasDialerTest, LinkDroppedLaterIsHungUpAndReported) {
  auto dialer = MakeDialer(L"Mobile");
  HRASCONN handle = dialer->Dial();
  ASSERT_NE(handle, nullptr);
  port.Notify(RASCS_Connected, 0);
  // The link is up for 61 s before it drops, and 4 s more pass before HangUp. That makes 65 s, or
  // 01:05; a time that ended at the drop would read 01:01.
  clock.Advance(61000);
  // No error code, only the state: still a failure report.
  port.Drop(handle);
  port.Notify(RASCS_Disconnected, 0);
  EXPECT_EQ(Reports(), (std::vector<LPARAM>{kReportRasConnected, kReportRasFailed}));
  // The dialer hangs up while handling the notification, before anyone has called HangUp.
  EXPECT_EQ(port.hangUps, (std::vector<HRASCONN>{handle}));
  EXPECT_TRUE(SysLogHasWide(L"◆◆◆ RAS ERROR : (Mobile) リモート コンピュータによってデータ リンクが切断されました。"));

  // The cycle closes: the link is gone already, so no second hang-up; the
  // connected time runs to the moment the closing noticed it.
  clock.Advance(4000);
  dialer->HangUp();
  EXPECT_EQ(port.hangUps.size(), 1u);
  EXPECT_FALSE(SysLogHas("RAS HANG UP"));
  EXPECT_EQ(dialer->GetConnectionHandle(), nullptr);
  EXPECT_EQ(dialer->GetConnectedTimeText(), L"01:05");
}

TEST_F(RasDialerTest, ErrorWhileDiallingHangsUpTheGivenConnection) {
  auto dialer = MakeDialer(L"Office");
  HRASCONN handle = dialer->Dial();
  // The error comes after Dial has returned a handle but before the connection stands. The dialer
  // must release that handle itself, and it keeps the state and the code for the error text.
  port.Notify(RASCS_AuthNotify, 691);
  EXPECT_EQ(Reports(), (std::vector<LPARAM>{kReportRasFailed}));
  EXPECT_EQ(port.hangUps, (std::vector<HRASCONN>{handle}));
  EXPECT_EQ(dialer->GetLastState(), RASCS_AuthNotify);
  EXPECT_EQ(dialer->GetLastError(), 691u);
  EXPECT_FALSE(dialer->IsConnected());
  EXPECT_TRUE(SysLogHasWide(L"ユーザー名かパスワードが無効なため"));
}

TEST_F(RasDialerTest, HangUpStopsWaitingAfterTenSeconds) {
  auto dialer = MakeDialer(L"Office");
  ASSERT_NE(dialer->Dial(), nullptr);
  port.Notify(RASCS_Connected, 0);
  port.pollsAfterHangUp = -1;  // the link never goes
  dialer->HangUp();
  EXPECT_EQ(dialer->GetConnectionHandle(), nullptr);
  // Polls every 50 ms until more than 10 s have passed.
  EXPECT_EQ(sleeps, static_cast<int>(CRasDialer::kHangUpWaitMs / CRasDialer::kHangUpPollMs) + 1);
}

TEST_F(RasDialerTest, ErrorTextComesFromTheServiceElseFromTheLastState) {
  // A text from the service wins. Without one, code 600 falls back to a text for the last state,
  // with a general text for a state such as RASCS_Authenticate, while code 621 stays empty.
  struct Row {
    RASCONNSTATE state;
    DWORD error;
    const wchar_t* serviceText;  // nullptr: the service has none
    const wchar_t* expected;
  } rows[] = {
      {RASCS_OpenPort, 600, L"Service text", L"Service text"},
      {RASCS_OpenPort, 621, nullptr, L""},
      {RASCS_OpenPort, 600, nullptr, L"ポートがオープンできません。"},
      {RASCS_ConnectDevice, 600, nullptr, L"ポートまたは装着されているデバイスでハードウェア障害が発生しました。"},
      {RASCS_AuthNotify, 600, nullptr, L"ユーザー名かパスワードが無効なため、このドメインにはアクセスできません。"},
      {RASCS_PasswordExpired, 600, nullptr, L"パスワードの有効期限が切れています。"},
      {RASCS_Disconnected, 600, nullptr, L"リモート コンピュータによってデータ リンクが切断されました。"},
      {RASCS_Authenticate, 600, nullptr, L"ダイヤルアップ接続に失敗しました。"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    // The port is shared by all rows, so a text from an earlier row must not answer for this one.
    port.errorTexts.clear();
    if (r.serviceText) port.errorTexts[r.error] = r.serviceText;
    // A new dialer for each row makes sure that the last state is the one notified here.
    auto dialer = MakeDialer(L"Office");
    ASSERT_NE(dialer->Dial(), nullptr);
    port.Notify(r.state, r.error);
    EXPECT_EQ(dialer->GetRasErrorText(r.error), r.expected);
  }
}

TEST_F(RasDialerTest, NotificationForADeletedDialerGoesNowhere) {
  auto dialer = MakeDialer(L"Office");
  ASSERT_NE(dialer->Dial(), nullptr);
  // The dialer goes while its dial is still open on the port, so the notifications below arrive
  // with no dialer left to take them.
  dialer.reset();
  port.Notify(RASCS_Connected, 0);
  port.Notify(RASCS_Disconnected, 5);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RasDialerTest, NotificationsRacingTheDeletionNeverTouchAFreedDialer) {
  // The service's thread keeps notifying while dialers are created and
  // deleted on this one; under the sanitizers a use after free shows.
  std::atomic<bool> stop{false};
  // RASCS_ConnectDevice without an error makes no report even for a living dialer. The final check
  // for no reports therefore holds however the two threads interleave.
  std::thread service([&] {
    while (!stop.load()) port.Notify(RASCS_ConnectDevice, 0);
  });
  for (int i = 0; i < 300; ++i) {
    auto dialer = MakeDialer(L"Office");
    dialer->Dial();
  }
  // The flag must be set before the join, or the service's loop would never end.
  stop.store(true);
  service.join();
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RasDialerTest, ANewDialTakesOverTheNotifications) {
  auto first = MakeDialer(L"Office");
  auto second = MakeDialer(L"Mobile");
  ASSERT_NE(first->Dial(), nullptr);
  ASSERT_NE(second->Dial(), nullptr);
  // One notification after two dials must reach the later dialer and leave the first untouched.
  port.Notify(RASCS_Connected, 0);
  EXPECT_FALSE(first->IsConnected());
  EXPECT_TRUE(second->IsConnected());
}

TEST(RasDialerDefaultPort, WithoutTheServiceDiallingFailsAndReports) {
  RecordingAppServices app;
  CNoDialupPort none;
  ScopedDialupPort installed(&none);
  EXPECT_FALSE(DialupPort().IsAvailable());
  // Built with the name alone, so this dialer runs on its default clock and sleep.
  CRasDialer dialer(L"Office");
  EXPECT_EQ(dialer.Dial(), nullptr);
  ASSERT_EQ(app.Posted().size(), 1u);
  EXPECT_EQ(app.Posted()[0].lParam, kReportRasFailed);
  EXPECT_EQ(dialer.GetLastError(), kRasErrorNotImplemented);
}

TEST(RasDialerDefaultPort, LoadRasLibrariesWithoutNmcliKeepsTheMissingService) {
  TempDir empty;
  const char* old = std::getenv("PATH");
  // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
  // once the variable changes.
  const std::string saved = old ? old : "";
  // With an empty directory as the whole search path, nmcli cannot be found even where it is
  // installed.
  setenv("PATH", empty.path().c_str(), 1);
  const BOOL loaded = LoadRasLibraries();
  // The path is restored before the checks, so a failing one does not leave later tests with the
  // empty directory.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(DialupPort().IsAvailable());
}
