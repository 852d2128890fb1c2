// The first start's road on a fresh profile, in the program's own loop:
// the settings sheet opens on the mail page with the assistant's notice,
// an account for the test's POP3 server is made through the mail-account
// dialog, the sheet is closed with OK, "Qulon.ini" holds the account with
// its password enciphered only, and the tray's access-now command then
// fetches the box's mail into "Qulon.ifo".
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/countdown_box_window.h"
#include "controls/xrc_form.h"
#include "core/main_wnd_messages.h"
#include "mailmodel/mail_account.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "program/loop_glue.h"
#include "settings/mail_account_dlg_window.h"
#include "settings/prop_page_mail_window.h"
#include "settings/prop_sheet_main_window.h"
#include "settings/settings_sheet_port_wx.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/test_ca.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/wx_test.h"

namespace {

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

bool Holds(const std::string& bytes, const std::string& ascii) {
  return bytes.find(ascii) != std::string::npos || bytes.find(Utf16Le(ascii)) != std::string::npos;
}

std::string ReadBytes(const std::string& path) { return ReadFileBytes(path); }

// Types into the dialog as a user would and presses OK.
void FillAccount(CMailAccountDlg& dlg, const DovecotServer& server) {
  auto* tls = CXrcForm::Find<wxCheckBox>(&dlg, "IDC_MAILACCOUNT_TLS");
  auto* port = CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_PORT");
  ASSERT_TRUE(tls && port);
  EXPECT_TRUE(tls->GetValue());  // a new account starts on TLS
  // The name the test certificate is made out to.
  CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_SERVER")->SetValue(TestCa::kHostName);
  CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_ADDRESS")->SetValue("alice@example.com");
  CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_USER")->SetValue("alice");
  CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_PASSWORD")->SetValue("secret");
  port->SetValue(wxString::Format("%u", static_cast<unsigned>(server.Pop3sPort())));
  ClickButton(dlg.FindWindow(wxID_OK));
}

TEST(FirstStartRoad, FreshProfileToTheFirstFetchedMail) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  server.AddMessage("alice", "From: Hanako <hanako@example.com>\r\nSubject: first road\r\n\r\nbody\r\n");

  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  CRealTimeMessageLoop loop;
  CWxLoopGlue glue(loop, [] {});
  CWindowRegistry windows;
  CSettingsSheetPortWx port(windows);
  CShellPorts ports;
  ports.settings = &port;
  ports.windows = &windows;
  CQuillonApp app(ports, MakeTestAppEnvironment(dir, store));
  port.Attach(&app);
  ASSERT_TRUE(app.InitInstance({}));
  CMainWnd& wnd = *app.GetMainWnd();
  wnd.Accounts().SetTlsTrustFile(server.CaFile());
  glue.Dispatch();

  // No account: the sheet opens on the mail page with its notice.
  ASSERT_TRUE(RunWxLoopUntil([&] { return port.GetSheet() && port.GetSheet()->GetNoticeBox(); }));
  CPropSheetMain* sheet = port.GetSheet();
  EXPECT_EQ(sheet->GetTabPage(ESheetTab::Mail), sheet->GetActivePage());
  EXPECT_EQ(CString(SheetTexts().hintAccountNew), sheet->GetNoticeBox()->GetContent().text);

  // "新規" on the mail page: the mail-account dialog, typed into and OK'd.
  auto* mail = dynamic_cast<CPropPageMail*>(sheet->GetActivePage());
  ASSERT_NE(nullptr, mail);
  mail->SetDialogHook([&](CMailAccountDlg& dlg) {
    dlg.SetConfirm([](const CString&, const CString&) { return true; });
    dlg.CallAfter([&dlg, &server] { FillAccount(dlg, server); });
  });
  ClickButton(CXrcForm::Find(mail, "IDC_MAILPAGE_NEW"));
  ASSERT_EQ(1, mail->GetAccountRowCount());
  EXPECT_TRUE(wnd.Accounts().GetSize() == 0) << "the page works on copies until OK";

  wxWeakRef<CPropSheetMain> alive(sheet);
  ClickButton(sheet->FindWindow(wxID_OK));
  ASSERT_TRUE(RunWxLoopUntil([&] { return !alive; }));
  ASSERT_EQ(1, wnd.Accounts().GetSize());
  // A new account list reserves the settings file and both data files.
  EXPECT_EQ(0xeu, wnd.GetNeedSave() & 0xeu);

  // The reserved save writes the settings file a second later.
  const std::string ini = dir.path() + "config/quillon/Qulon.ini";
  ASSERT_TRUE(RunWxLoopUntil([&] { return Holds(ReadBytes(ini), TestCa::kHostName); }, 10000));
  const std::string iniBytes = ReadBytes(ini);
  EXPECT_TRUE(Holds(iniBytes, "alice@example.com"));
  EXPECT_FALSE(Holds(iniBytes, "secret")) << "the password is stored in the clear";

  // The tray's "今すぐアクセス".
  wnd.PostMessage(WM_COMMAND, kCmdAccessNow, 0);
  const std::string ifo = dir.path() + "config/quillon/Qulon.ifo";
  ASSERT_TRUE(RunWxLoopUntil([&] { return Holds(ReadBytes(ifo), "first road"); }, 30000))
      << ReadBytes(dir.path() + "config/quillon/_Log.txt");
  app.ExitInstance();
  port.Attach(nullptr);
}

}  // namespace
