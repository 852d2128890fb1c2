// The mail page's rules: new accounts (dropped when left untouched), the
// buttons by the number of selected rows, overlays, deletion and Cancel
// (the main window's accounts and mail stay), the several-accounts edit,
// and Save with a new pass phrase, down to the settings file the program
// writes.
#include "settings/prop_page_mail.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "access/mail_account_array.h"
#include "app/main_wnd.h"
#include "app/profile_value.h"
#include "app/quillon_app.h"
#include "core/password_cipher.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "platform/folders.h"
#include "platform/keystore.h"
#include "platform/message_loop.h"
#include "settings/mail_account_dlg.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app_environment.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// Builds a filled account on the heap and returns the raw pointer, which the callers pass straight
// to an account array. The password must be set before EncryptPassword, since the cipher text that
// later tests compare is made from it. The fresh key gives each account its own identity.
CMailAccount* NewAccount(const wchar_t* address, const wchar_t* server, int port, const wchar_t* password) {
  auto* a = new CMailAccount;
  a->m_strMailAddress = address;
  a->m_strServer = server;
  a->m_strAccount = L"user";
  a->m_strPassword = password;
  a->m_nPort = port;
  a->m_strKey = CreateGuidString();
  a->EncryptPassword();
  a->UpdateEnabledState();
  return a;
}

// Appends a received mail that points back to its account. That back pointer matters later: after
// a save it has to name the account that now holds the mail.
void AddMail(CMailAccount& a, const wchar_t* uidl) {
  auto* m = new CMailInfo;
  m->m_strUIDL = uidl;
  m->m_pMailAccount = &a;
  a.GetMailInfoList(kMailListReceived)->AddTail(m);
}

// GetNext returns the mail at pos and moves pos on, so the loop ends when pos turns null. An empty
// list starts with a null position and gives an empty vector.
std::vector<CString> Uidls(const CMailAccount& a) {
  std::vector<CString> v;
  CMailInfoList* list = a.GetMailInfoList(kMailListReceived);
  for (POSITION pos = list->GetHeadPosition(); pos;) v.push_back(list->GetNext(pos)->m_strUIDL);
  return v;
}

// Gives each test three accounts and a target whose pointers lead to the fixture's own members, so
// a Save on the page shows up directly in main, deleteSpam and the host's settings. The ports 110,
// 110 and 995 are chosen so that rows 0 and 1 share one while rows 1 and 2 differ.
class MailPageTest : public testing::Test {
 protected:
  MailPageTest() {
    main.Add(NewAccount(L"a@example.com", L"pop.example.com", 110, L"pa"));
    main.Add(NewAccount(L"b@example.com", L"pop.example.net", 110, L"pb"));
    main.Add(NewAccount(L"c@example.com", L"pop.example.org", 995, L"pc"));
    AddMail(*main[0], L"a1");
    AddMail(*main[1], L"b1");
    target.accounts = &main;
    target.deleteSpamMail = &deleteSpam;
    target.passPhrase = &host.settings.strCipherKeyText;
    // Records the phrase and reports success, so a test can tell both what was stored and whether
    // storing was asked for at all.
    target.storePassPhrase = [this](const CString& p) {
      stored.push_back(p);
      return true;
    };
  }

  // Reads the enabled flag of each row as it stands now. Passing the result to m_arrChecks leaves
  // the check boxes unchanged, so they cause no difference of their own on Save. Call it after
  // adding or deleting rows, so that it has one entry per row.
  std::vector<BOOL> Checks(const CPropPageMailModel& m) const {
    std::vector<BOOL> v;
    for (int i = 0; i < m.GetCount(); ++i) v.push_back(m.GetAccount(i).m_bEnabled);
    return v;
  }

  // Declared first, so it exists before the accounts are built and is destroyed after them.
  TestMailModelHost host;
  CMailAccountArray main;
  BOOL deleteSpam = TRUE;
  CMailPageTarget target;
  std::vector<CString> stored;
};

TEST_F(MailPageTest, AnUntouchedNewAccountIsDroppedAndAFilledOneStays) {
  CPropPageMailModel page;
  page.Load(target);
  // The new account goes behind rows 0 to 2 and therefore gets row 3.
  const int row = page.AddNewAccount();
  ASSERT_EQ(row, 3);
  CMailAccount& fresh = page.GetAccount(row);
  EXPECT_EQ(fresh.m_bSSL, TRUE);
  EXPECT_EQ(fresh.m_nPort, 995);
  EXPECT_FALSE(fresh.m_strKey.IsEmpty());
  {
    CMailAccountDlgModel dlg(fresh, L"gmail.com");
    EXPECT_EQ(dlg.GetTitle(), CString(L"新規メールアカウントの設定"));
    EXPECT_EQ(dlg.GetOkQuestion(), MailAccountOkQuestion::None);
    // With nothing typed, Save returns false and EndNewAccount removes the row, bringing the count
    // from 4 back to 3. The reference fresh must not be used after this.
    page.EndNewAccount(row, dlg.Save(fresh));
  }
  EXPECT_EQ(page.GetCount(), 3);

  const int next = page.AddNewAccount();
  CMailAccountDlgModel dlg(page.GetAccount(next), L"gmail.com");
  // Only the server is filled in. That is enough for Save to report a change and for the row to
  // stay, but not enough for a complete account.
  dlg.m_strServer = L"pop.example.jp";
  const bool changed = dlg.Save(page.GetAccount(next));
  page.EndNewAccount(next, changed);
  ASSERT_EQ(page.GetCount(), 4);
  EXPECT_TRUE(page.EndSingleEdit(next, changed));  // still incomplete: the page tells why
  EXPECT_EQ(CPropPageMailModel::GetOverlay(page.GetAccount(next), true), kMailOverlayIncomplete);
  EXPECT_FALSE(page.GetIncompleteNotice(next).IsEmpty());
}

TEST_F(MailPageTest, ButtonsFollowTheNumberOfSelectedRows) {
  CPropPageMailModel page;
  page.Load(target);
  EXPECT_EQ(page.GetButtons(0), CMailPageButtons{});
  EXPECT_EQ(page.GetButtons(1), (CMailPageButtons{true, true, true, true, true}));
  // Two selected, one deselected: one is still selected.
  EXPECT_EQ(page.GetButtons(2), page.GetButtons(1));

  CMailAccountArray one;
  one.Add(NewAccount(L"x@example.com", L"pop.example.com", 110, L"px"));
  // A copy of the target with only the account list swapped. With a single account the last two
  // buttons stay off even though one row is selected.
  CMailPageTarget single = target;
  single.accounts = &one;
  CPropPageMailModel alone;
  alone.Load(single);
  EXPECT_EQ(alone.GetButtons(1), (CMailPageButtons{true, true, true, false, false}));
}

TEST_F(MailPageTest, OverlaysFollowTheSpamRemovalSwitch) {
  CMailAccount& a = *main[0];
  // The account's own flag decides whether there is a spam overlay at all, and the second argument
  // of GetOverlay only chooses between its on and off forms. With the flag cleared, the switch no
  // longer matters.
  a.m_bSpamDelete = TRUE;
  EXPECT_EQ(CPropPageMailModel::GetOverlay(a, true), kMailOverlaySpamOn);
  EXPECT_EQ(CPropPageMailModel::GetOverlay(a, false), kMailOverlaySpamOff);
  a.m_bSpamDelete = FALSE;
  EXPECT_EQ(CPropPageMailModel::GetOverlay(a, false), kMailOverlayNone);
}

TEST_F(MailPageTest, CancelAfterDeletesKeepsTheAccountsAndTheirMail) {
  {
    CPropPageMailModel page;
    page.Load(target);
    // The higher row comes first, so neither removal shifts the other: a, b, c becomes b alone,
    // now at row 0.
    page.DeleteAccounts({2, 0});
    ASSERT_EQ(page.GetCount(), 1);
    EXPECT_EQ(page.GetRowText(0), CString(L"b@example.com"));
    page.DeleteAccounts({0});
    EXPECT_TRUE(page.IsAccountsChanged());
  }  // the sheet closed without OK
  // Deleting on the page worked on the page's own rows. Even after every row was removed there,
  // the main list still has its three accounts, and the mail is still attached to them.
  ASSERT_EQ(main.GetSize(), 3);
  EXPECT_EQ(Uidls(*main[0]), std::vector<CString>{L"a1"});
  EXPECT_EQ(Uidls(*main[1]), std::vector<CString>{L"b1"});
}

TEST_F(MailPageTest, SaveAfterADeleteHandsTheKeptMailToTheNewAccounts) {
  // Kept to prove that Save puts a new object in the list and does not reuse the old account.
  CMailAccount* oldB = main[1];
  CPropPageMailModel page;
  page.Load(target);
  page.DeleteAccounts({0});
  // After the delete the rows are b and c, so row 1 is c and its copy lands at row 2. The copy
  // needs a key of its own, or two accounts would share one identity.
  const std::vector<int> copies = page.DuplicateAccounts({1});
  ASSERT_EQ(copies, std::vector<int>{2});
  EXPECT_NE(page.GetAccount(2).m_strKey, page.GetAccount(1).m_strKey);
  page.m_arrChecks = Checks(page);
  page.m_bSpamRemovalChecked = true;
  // The phrase is the stored one, so the deleted and copied rows are the only changes to save.
  page.m_strPassPhraseText = host.settings.strCipherKeyText;
  page.Save(target);
  ASSERT_EQ(main.GetSize(), 3);
  EXPECT_NE(main[0], oldB);
  EXPECT_EQ(main[0]->m_strMailAddress, CString(L"b@example.com"));
  EXPECT_EQ(Uidls(*main[0]), std::vector<CString>{L"b1"});
  // The mail has to follow to the new account. If it still pointed at the replaced one, the
  // pointer would dangle once that account is released.
  EXPECT_EQ(main[0]->GetMailInfoList(kMailListReceived)->GetHead()->m_pMailAccount, main[0]);
  EXPECT_TRUE(Uidls(*main[2]).empty());  // a copy brings no mail
  // Comes after Save, which has already moved the mail over, so releasing the old accounts must
  // not take b1 with them.
  page.ReleaseReplacedAccounts();
  EXPECT_EQ(Uidls(*main[0]), std::vector<CString>{L"b1"});
}

TEST_F(MailPageTest, SeveralAccountsTakeASharedPortAndKeepTheirOwnServers) {
  CPropPageMailModel page;
  page.Load(target);
  const std::vector<int> rows = {0, 1};
  // The scratch account carries only the values that the rows share. Rows 0 and 1 both use port
  // 110, while their servers and passwords differ and are offered empty.
  CMailMultiEdit edit = page.BeginMultiEdit(rows);
  EXPECT_FALSE(edit.same.server);
  EXPECT_TRUE(edit.same.port);
  EXPECT_EQ(edit.scratch->m_strServer, CString());
  EXPECT_EQ(edit.scratch->m_strPassword, CString());
  CMailAccountDlgModel dlg(*edit.scratch, L"gmail.com");
  // Tells the dialog which fields are shared before it is read or saved, so that an empty field
  // can stand for values that differ.
  dlg.SetMultiEdit(edit.same);
  EXPECT_EQ(dlg.m_strPort, CString(L"110"));
  dlg.m_strPort = L"1110";
  ASSERT_TRUE(dlg.Save(*edit.scratch));
  // Copies only what the edit covers: port 1110 reaches rows 0 and 1, while the empty server and
  // password leave each row's own values alone. Row 2 was not in the list and keeps 995.
  page.ApplyMultiEdit(rows, edit);
  EXPECT_EQ(page.GetAccount(0).m_nPort, 1110);
  EXPECT_EQ(page.GetAccount(1).m_nPort, 1110);
  EXPECT_EQ(page.GetAccount(2).m_nPort, 995);
  EXPECT_EQ(page.GetAccount(0).m_strServer, CString(L"pop.example.com"));
  EXPECT_EQ(page.GetAccount(1).m_strServer, CString(L"pop.example.net"));
  EXPECT_EQ(page.GetAccount(1).m_strPassword, CString(L"pb"));

  // Ports that differ are offered as nothing and stay as they are.
  CMailMultiEdit mixed = page.BeginMultiEdit({1, 2});
  EXPECT_FALSE(mixed.same.port);
  CMailAccountDlgModel mixedDlg(*mixed.scratch, L"gmail.com");
  EXPECT_EQ(mixedDlg.m_strPort, CString());
}

TEST_F(MailPageTest, ANewPassPhraseEnciphersEveryRowAgain) {
  // Copied before the save, because the accounts in main are replaced by it.
  const CString oldCipher = main[1]->m_strPasswordCipher;
  CPropPageMailModel page;
  page.Load(target);
  page.m_arrChecks = Checks(page);
  page.m_bSpamRemovalChecked = true;
  page.m_strPassPhraseText = L"new phrase";
  page.Save(target);
  EXPECT_TRUE(page.IsAccountsChanged());
  // deleteSpam was already TRUE and the page saved true, so the new phrase alone marks the
  // accounts as changed.
  EXPECT_FALSE(page.IsSpamSwitchChanged());
  EXPECT_EQ(stored, std::vector<CString>{L"new phrase"});
  EXPECT_EQ(host.settings.strCipherKeyText, CString(L"new phrase"));
  ASSERT_EQ(main.GetSize(), 3);
  EXPECT_NE(main[1]->m_strPasswordCipher, oldCipher);
  const wchar_t* plain[] = {L"pa", L"pb", L"pc"};
  // A cipher text that merely differs would not be enough: each one must decrypt with the new
  // phrase to its own password, in the original row order.
  for (int i = 0; i < 3; ++i) {
    BOOL ok = FALSE;
    EXPECT_EQ(CPasswordCipher().Decrypt(main[i]->m_strPasswordCipher, L"new phrase", &ok), CString(plain[i]));
    EXPECT_TRUE(ok);
  }
}

TEST_F(MailPageTest, NothingChangedLeavesTheMainAccountsInPlace) {
  CMailAccount* first = main[0];
  CPropPageMailModel page;
  page.Load(target);
  page.m_arrChecks = Checks(page);
  // deleteSpam starts as TRUE, so this is the only difference. Save must write the switch yet keep
  // the same account objects and store no phrase.
  page.m_bSpamRemovalChecked = false;
  page.m_strPassPhraseText = host.settings.strCipherKeyText;
  page.Save(target);
  EXPECT_FALSE(page.IsAccountsChanged());
  EXPECT_TRUE(page.IsSpamSwitchChanged());
  EXPECT_EQ(deleteSpam, FALSE);
  EXPECT_EQ(main[0], first);
  EXPECT_TRUE(stored.empty());
}

// The settings file the program writes after the page saved a new phrase.
std::wstring ReadUtf16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::wstring text;
  // Joins two bytes into one character, low byte first: 0x61 0x00 becomes 'a'. An odd last byte is
  // ignored. The unsigned casts keep bytes from 0x80 up from spreading their sign bit into the
  // high half.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

TEST(MailPageSettingsFile, ANewPassPhraseLeavesNoClearPasswordInTheSettingsFile) {
  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  CTestMessageLoop loop;
  RecordingShell shell;
  CAppEnvironment env = MakeTestAppEnvironment(dir, store);
  env.makeMainWnd = [] {
    auto w = std::make_unique<CMainWnd>();
    // Both passwords begin with clear-secret, so one search of the settings file covers the two.
    w->Accounts().Add(NewAccount(L"a@example.com", L"pop.example.com", 995, L"clear-secret-one"));
    w->Accounts().Add(NewAccount(L"b@example.com", L"pop.example.net", 995, L"clear-secret-two"));
    return w;
  };
  auto app = std::make_unique<CQuillonApp>(shell.Ports(), env);
  ASSERT_TRUE(app->InitInstance({}));
  loop.RunUntilIdle();
  CMainWnd& w = *app->GetMainWnd();

  CMailPageTarget target;
  target.accounts = &w.Accounts();
  target.deleteSpamMail = &w.Settings().spam.m_bDeleteSpamMail;
  // A local copy of the phrase that the target points to. The real phrase changes only through the
  // callback, which sets it on the window and then has the program write it.
  CString edited = w.GetSavePassword();
  target.passPhrase = &edited;
  target.storePassPhrase = [&](const CString& p) {
    w.SetSavePassword(p);
    return app->WriteSavePassword() == TRUE;
  };
  {
    CPropPageMailModel page;
    page.Load(target);
    page.m_arrChecks = {TRUE, TRUE};
    page.m_bSpamRemovalChecked = w.Settings().spam.m_bDeleteSpamMail;
    page.m_strPassPhraseText = L"kettle phrase";
    page.Save(target);
    page.ReleaseReplacedAccounts();
  }
  ASSERT_TRUE(app->SaveIniFile());
  const std::wstring ini = ReadUtf16(ToNativePath(app->Paths().m_strIniFileName));
  // Checked first, because an empty or unread file would pass the searches below without proving
  // anything.
  ASSERT_NE(ini.find(L"a@example.com"), std::wstring::npos);
  EXPECT_EQ(ini.find(L"clear-secret"), std::wstring::npos);
  EXPECT_EQ(ini.find(L"kettle phrase"), std::wstring::npos);
  for (CMailAccount* a : w.Accounts()) {
    EXPECT_NE(ini.find(static_cast<LPCTSTR>(a->m_strPasswordCipher)), std::wstring::npos);
    EXPECT_NE(CPasswordCipher().Decrypt(a->m_strPasswordCipher, L"kettle phrase", nullptr), CString());
  }
  CString phrase;
  // The phrase belongs in the key store, where it is read back here, and must not appear in the
  // settings file.
  ASSERT_TRUE(store.ReadString(CString(kProfileKeyPath) + L"\\Info", L"SavePassword", phrase));
  EXPECT_EQ(phrase, CString(L"kettle phrase"));
  // The program is shut down and destroyed while the message loop still exists, and the last run
  // handles what that leaves queued. The window reference w is not to be used after the reset.
  app->ExitInstance();
  app.reset();
  loop.RunUntilIdle();
}

}  // namespace
