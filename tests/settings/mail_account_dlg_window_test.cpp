// The mail-account dialog driven as a user does: a new account's form
// filled, TLS switched off (the port follows), OK answered past the
// question of a connection in the clear, and the values in the account.
#include "settings/mail_account_dlg_window.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <vector>

#include "controls/xrc_form.h"
#include "mailmodel/mail_account.h"
#include "settings/prop_page_mail.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/wx_test.h"

namespace {

TEST(MailAccountDlgWindow, ANewAccountFilledAndOkdReachesTheAccount) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  TestMailModelHost host;
  // The dialog is given no domain as an argument, so the host's settings have to hold it before
  // the dialog is made.
  host.settings.strWebMailDomain = L"gmail.com";
  CPropPageMailModel page;
  // An empty target, so the page starts without accounts and the one added next is new. The page
  // owns that account and is declared before the dialog, which keeps the pointer passed to the
  // dialog valid for its whole life.
  CMailPageTarget nothing;
  page.Load(nothing);
  CMailAccount& account = page.GetAccount(page.AddNewAccount());

  CMailAccountDlg dlg(&account, nullptr, nullptr);
  std::vector<CString> asked;
  // Stands in for the message box, which would otherwise wait for a user. It keeps the text and
  // answers yes, which lets OK go on to save.
  dlg.SetConfirm([&](const CString& text, const CString&) {
    asked.push_back(text);
    return true;
  });
  std::wstring title, portAfterTls;
  // The first function blocks in the modal loop while the second works on the open dialog. A
  // failed ASSERT in the second returns from that function only, not from the test, so what is
  // checked afterwards is kept in variables outside it.
  const int result = DriveModal(
      dlg, [&] { return dlg.DoModal(); },
      [&] {
        ASSERT_TRUE(WaitUntilShown(&dlg));
        title = dlg.GetTitle().ToStdWstring();
        auto* server = CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_SERVER");
        auto* port = CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_PORT");
        auto* tls = CXrcForm::Find<wxCheckBox>(&dlg, "IDC_MAILACCOUNT_TLS");
        ASSERT_TRUE(server && port && tls);
        // A new account begins with TLS on and its usual port, so the port has somewhere to move
        // when the box is cleared.
        EXPECT_EQ(port->GetValue(), wxString("995"));
        EXPECT_TRUE(tls->GetValue());
        server->SetValue("pop.example.com");
        CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_ADDRESS")->SetValue("taro@example.com");
        CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_USER")->SetValue("taro");
        CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_PASSWORD")->SetValue("secret");
        tls->SetValue(false);
        // SetValue on a wxCheckBox sends no event, so the handler that changes the port would not
        // run. The event a click would send is built by hand, with 0 for the cleared state.
        wxCommandEvent click(wxEVT_CHECKBOX, tls->GetId());
        click.SetEventObject(tls);
        click.SetInt(0);
        tls->ProcessWindowEvent(click);
        portAfterTls = port->GetValue().ToStdWstring();
        WaitUntilPainted(&dlg);
        EXPECT_FALSE(SaveWindowScreenshot(&dlg, "mail-account-dlg").empty());
        ClickButton(dlg.FindWindow(wxID_OK));
      });
  EXPECT_EQ(title, L"新規メールアカウントの設定");
  EXPECT_EQ(portAfterTls, L"110");
  ASSERT_EQ(result, wxID_OK);
  EXPECT_TRUE(dlg.IsChanged());
  // One question, not one per field or per save: pop.example.com is outside the provider's domain,
  // so what remains to ask about is the connection in the clear.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].Find(L"このまま閉じますか？"), -1);
  EXPECT_EQ(account.m_strServer, CString(L"pop.example.com"));
  EXPECT_EQ(account.m_strMailAddress, CString(L"taro@example.com"));
  EXPECT_EQ(account.m_strAccount, CString(L"taro"));
  EXPECT_EQ(account.m_strPassword, CString(L"secret"));
  EXPECT_EQ(account.m_bSSL, FALSE);
  EXPECT_EQ(account.m_nPort, 110);
}

}  // namespace
