// The mail page in a real sheet, driven as a user does: a new account
// added through the dialog, two rows selected (the buttons follow them),
// the sheet's OK, and the accounts in the main window's list.
#include "settings/prop_page_mail_window.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "access/mail_account_array.h"
#include "controls/reorder_list_window.h"
#include "controls/xrc_form.h"
#include "mailmodel/mail_account.h"
#include "settings/mail_account_dlg_window.h"
#include "tests/settings/page_fixture_window.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/wx_test.h"

namespace {

// Leaves the port at its default and makes no cipher text, unlike an account typed into the
// dialog, whose cipher text is checked after OK.
CMailAccount* NewAccount(const wchar_t* address) {
  auto* a = new CMailAccount;
  a->m_strMailAddress = address;
  a->m_strServer = L"pop.example.com";
  a->m_strAccount = L"user";
  a->m_strPassword = L"pw";
  a->m_strKey = CreateGuidString();
  a->UpdateEnabledState();
  return a;
}

using PropPageMailWindow = PageWindowTest;

TEST_F(PropPageMailWindow, AnAccountAddedOnThePageReachesTheMainListOnOk) {
  TestMailModelHost host;
  CMailAccountArray main;
  main.Add(NewAccount(L"taro@example.com"));
  main.Add(NewAccount(L"hanako@example.com"));
  BOOL deleteSpam = TRUE;
  CString phrase;
  CMailPageTarget target;
  target.accounts = &main;
  target.deleteSpamMail = &deleteSpam;
  target.passPhrase = &phrase;

  auto* page = new CPropPageMail(target);
  ASSERT_TRUE(ShowOnSheet(page, L"Quillon の設定", 200));
  CReorderListCtrl* list = page->GetList();
  ASSERT_EQ(list->GetItemCount(), 2);
  wxWindow* edit = CXrcForm::Find(page, "IDC_MAILPAGE_EDIT");
  // No row is selected yet, so there is nothing to edit.
  EXPECT_FALSE(edit->IsEnabled());

  // The hook gets the dialog before it waits for input. CallAfter delays the typing until the
  // dialog's own loop runs, because the click on the new button returns only after the dialog has
  // closed.
  page->SetDialogHook([](CMailAccountDlg& dlg) {
    dlg.CallAfter([&dlg] {
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_SERVER")->SetValue("pop.example.org");
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_ADDRESS")->SetValue("jiro@example.org");
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_USER")->SetValue("jiro");
      CXrcForm::Find<wxTextCtrl>(&dlg, "IDC_MAILACCOUNT_PASSWORD")->SetValue("secret");
      ClickButton(dlg.FindWindow(wxID_OK));
    });
  });
  ClickButton(CXrcForm::Find(page, "IDC_MAILPAGE_NEW"));
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetCellText(2, 0), CString(L"jiro@example.org"));

  list->SetItemSelected(0, TRUE);
  list->SetItemSelected(2, TRUE);
  // The test tells the page about the changed selection itself, passing true after selecting and
  // false after deselecting.
  page->OnItemSelChanged(true);
  EXPECT_TRUE(edit->IsEnabled());
  list->SetItemSelected(2, FALSE);
  page->OnItemSelChanged(false);
  EXPECT_TRUE(edit->IsEnabled());  // one row is still selected
  // The buttons' new look reaches the screen on the toolkit's next frames.
  WaitUntilPainted(sheet);
  EXPECT_FALSE(SaveWindowScreenshot(sheet, "prop-page-mail").empty());

  ClickButton(sheet->FindWindow(wxID_OK));
  // The page is still alive after OK, since the toolkit destroys the sheet later. The page may be
  // read until the loop runs again.
  EXPECT_TRUE(page->IsAccountListChanged());
  ASSERT_EQ(main.GetSize(), 3);
  EXPECT_EQ(main[2]->m_strServer, CString(L"pop.example.org"));
  // SSL and port 995 were never typed: they come from the defaults of a new account and must
  // survive the dialog and the save.
  EXPECT_EQ(main[2]->m_bSSL, TRUE);
  EXPECT_EQ(main[2]->m_nPort, 995);
  EXPECT_FALSE(main[2]->m_strPasswordCipher.IsEmpty());
  // Must happen before the loop below runs, because the page goes away with its sheet. The wait
  // ends when the sheet pointer turns null.
  page->ReleaseReplacedAccounts();
  EXPECT_TRUE(RunWxLoopUntil([&] { return !sheet; }));
}

}  // namespace
