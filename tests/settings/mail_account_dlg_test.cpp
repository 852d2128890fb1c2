// The mail-account dialog's model: the port that follows the SSL/TLS box,
// the question OK asks of a connection in the clear, the keep-in-list box
// that follows a typed server, the titles, and the write-back that reports
// a change (or none) for one account and for several.
#include "settings/mail_account_dlg.h"

#include <gtest/gtest.h>

#include "mailmodel/mail_account.h"
#include "tests/support/test_mail_model_host.h"

namespace {

const CString kDomain = L"gmail.com";

TEST(MailAccountDlgModel, TheTlsBoxSwitchesOnlyTheUsualPorts) {
  // Each row is the port text, the new state of the box and the port text expected after it. The
  // whole number has to match: 1110 contains 110 and 9950 begins with 995, yet both stay as typed,
  // while blanks around 110 do not hide it. 995 with the box on is already right and stays.
  struct Case {
    const wchar_t* port;
    bool tls;
    const wchar_t* expected;
  } cases[] = {
      {L"110", true, L"995"}, {L"995", false, L"110"}, {L"", true, L"995"},      {L"", false, L"110"},
      {L" 110 ", true, L"995"}, {L"995", true, L"995"}, {L"1110", true, L"1110"}, {L"9950", false, L"9950"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMailAccountDlgModel::PortAfterTlsChange(c.port, c.tls), CString(c.expected))
        << CStringA(c.port) << (c.tls ? " on" : " off");
}

TEST(MailAccountDlgModel, APortTextThatIsNoPortStoresTheUsualOne) {
  EXPECT_EQ(CMailAccountDlgModel::PortFromText(L"1110", false), 1110);
  // The second argument is the TLS state and picks the fallback, 995 with it and 110 without.
  EXPECT_EQ(CMailAccountDlgModel::PortFromText(L"", true), 995);
  EXPECT_EQ(CMailAccountDlgModel::PortFromText(L"0", false), 110);
  // Has to be refused before it is narrowed to 16 bits, where 70000 would turn into 4464 and pass
  // for a port. 65535 below is the highest value taken as it is, and 0 is below the range.
  EXPECT_EQ(CMailAccountDlgModel::PortFromText(L"70000", false), 110);
  EXPECT_EQ(CMailAccountDlgModel::PortFromText(L"65535", false), 65535);
}

TEST(MailAccountDlgModel, OkAsksOfEveryServerWithoutTlsAndKnowsTheProviderInAnyCase) {
  // Declared ahead of the accounts and models so that it exists before they are made and is
  // destroyed after them.
  TestMailModelHost host;
  struct Case {
    const wchar_t* server;
    BOOL ssl;
    MailAccountOkQuestion expected;
  } cases[] = {
      {L"pop.gmail.com", FALSE, MailAccountOkQuestion::WebMailNeedsTls},
      {L"POP.GMail.COM", FALSE, MailAccountOkQuestion::WebMailNeedsTls},
      {L"mail.example.com", FALSE, MailAccountOkQuestion::PlainConnection},
      {L"mail.example.com", TRUE, MailAccountOkQuestion::None},
      {L"pop.gmail.com", TRUE, MailAccountOkQuestion::None},
      {L"  ", FALSE, MailAccountOkQuestion::None},  // nothing is sent anywhere yet
  };
  for (const Case& c : cases) {
    CMailAccount account;
    CMailAccountDlgModel model(account, kDomain);
    // Set on the model, not on the account: the question is about what the form holds now, before
    // anything is saved.
    model.m_strServer = c.server;
    model.m_bSSL = c.ssl;
    EXPECT_EQ(model.GetOkQuestion(), c.expected) << CStringA(c.server);
  }
  // Looks for the closing sentence only, so the rest of the text may be reworded. Find gives -1
  // when it is absent.
  EXPECT_NE(CMailAccountDlgModel::GetOkQuestionText(MailAccountOkQuestion::PlainConnection).Find(L"このまま閉じますか？"),
            -1);
}

TEST(MailAccountDlgModel, TypingTheProvidersServerChecksKeepInList) {
  TestMailModelHost host;
  CMailAccount account;
  CMailAccountDlgModel model(account, kDomain);
  EXPECT_TRUE(model.ServerTypedChecksKeepInList(L"pop.gmail.com"));
  EXPECT_TRUE(model.ServerTypedChecksKeepInList(L"pop.GMAIL.com"));
  // The provider's domain has to end the server name. Here it stands in the middle, under another
  // domain, so a plain substring search would wrongly match.
  EXPECT_FALSE(model.ServerTypedChecksKeepInList(L"pop.gmail.com.example.org"));
  EXPECT_FALSE(model.ServerTypedChecksKeepInList(L"pop.example.com"));
  CMailAccountDlgModel none(account, L"");
  EXPECT_FALSE(none.ServerTypedChecksKeepInList(L"pop.gmail.com"));
}

TEST(MailAccountDlgModel, TheTwoLoginChecksExcludeEachOther) {
  TestMailModelHost host;
  CMailAccount account;
  CMailAccountDlgModel model(account, kDomain);
  // The return value is the login method in force after the click. Checking the second box
  // replaces the first method instead of adding to it, and clearing the checked one leaves 0, no
  // method.
  EXPECT_EQ(model.OnApopClicked(true), kAuthMethodApop);
  EXPECT_EQ(model.OnAuthClicked(true), kAuthMethodAuth);
  EXPECT_EQ(model.OnAuthClicked(false), 0);
}

TEST(MailAccountDlgModel, TitleTellsNewOneOrSeveral) {
  TestMailModelHost host;
  CMailAccount account;
  EXPECT_EQ(CMailAccountDlgModel(account, kDomain).GetTitle(), CString(L"新規メールアカウントの設定"));
  account.m_strMailAddress = L"taro@example.com";
  EXPECT_EQ(CMailAccountDlgModel(account, kDomain).GetTitle(), CString(L"taro@example.com の設定"));
  // The account still has its address from above, so this also shows that editing several outranks
  // the title made from an address.
  CMailAccountDlgModel several(account, kDomain);
  several.SetMultiEdit(CMailAccountEnables{});
  EXPECT_EQ(several.GetTitle(), CString(L"複数メールアカウントの設定"));
  EXPECT_FALSE(several.GetEnables().password);
  EXPECT_FALSE(several.HasStatusPane());
}

TEST(MailAccountDlgModel, SaveReportsOnlyRealChanges) {
  TestMailModelHost host;
  CMailAccount account;
  account.m_strServer = L"pop.example.com";
  account.m_strPassword = L"secret";
  account.m_nPort = 110;
  {
    // Nothing is touched between loading and saving. The port makes the trip through text, 110 to
    // "110" and back, and must not count as a change.
    CMailAccountDlgModel model(account, kDomain);
    EXPECT_FALSE(model.Save(account));
  }
  {
    // Text is compared with its case: a host name typed anew in capitals
    // is what the user wants stored.
    CMailAccountDlgModel model(account, kDomain);
    model.m_strServer = L"POP.example.com";
    EXPECT_TRUE(model.Save(account));
    EXPECT_EQ(account.m_strServer, CString(L"POP.example.com"));
  }
  {
    // Starts from the account as the block above left it, with the capitals in its server name and
    // port 110. Setting m_bSSL does not move the port by itself, so the port text is worked out in
    // a second step, as a click on the box would do.
    CMailAccountDlgModel model(account, kDomain);
    model.m_bSSL = TRUE;
    model.m_strPort = CMailAccountDlgModel::PortAfterTlsChange(model.m_strPort, true);
    EXPECT_TRUE(model.Save(account));
    EXPECT_EQ(account.m_nPort, 995);
    EXPECT_EQ(account.m_bSSL, TRUE);
  }
}

TEST(MailAccountDlgModel, SeveralAccountsWriteOnlyTheSharedFields) {
  TestMailModelHost host;
  CMailAccount scratch;
  scratch.m_strServer = L"";
  scratch.m_nPort = 110;
  // Neither TRUE nor FALSE, so the last check can tell a value left alone from one written as
  // either.
  scratch.m_bSSL = -1;
  CMailAccountDlgModel model(scratch, kDomain);
  CMailAccountEnables same;
  // Server and TLS are switched off here and the port is left as it comes. The password is not
  // named, but SetMultiEdit with default enables leaves it off too, as the title test shows.
  same.server = FALSE;
  same.ssl = FALSE;
  model.SetMultiEdit(same);
  model.m_strServer = L"typed.example.com";  // a disabled field: not written
  model.m_strPassword = L"never";
  model.m_strPort = L"1110";
  EXPECT_EQ(model.GetOkQuestion(), MailAccountOkQuestion::None);
  // True because of the port alone, 110 to 1110. The typed server and password differ from the
  // account as well, but their fields are disabled and are passed over.
  EXPECT_TRUE(model.Save(scratch));
  EXPECT_EQ(scratch.m_strServer, CString());
  EXPECT_EQ(scratch.m_strPassword, CString());
  EXPECT_EQ(scratch.m_nPort, 1110);
  EXPECT_EQ(scratch.m_bSSL, -1);
}

}  // namespace
