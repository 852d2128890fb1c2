// The mail-account dialog's rules: the port that follows the SSL/TLS box,
// the question OK asks of a connection in the clear, the keep-in-list box
// that follows a typed server, the titles, and the write-back that reports
// a change (or none) for one account and for several.
#include "settings/mail_account_dlg.h"

#include <gtest/gtest.h>

#include "mailmodel/mail_account.h"
#include "tests/support/test_mail_model_host.h"

namespace {

const CString kDomain = L"gmail.com";

TEST(MailAccountDlgRules, TheTlsBoxSwitchesOnlyTheUsualPorts) {
  struct Case {
    const wchar_t* port;
    bool tls;
    const wchar_t* expected;
  } cases[] = {
      {L"110", true, L"995"}, {L"995", false, L"110"}, {L"", true, L"995"},      {L"", false, L"110"},
      {L" 110 ", true, L"995"}, {L"995", true, L"995"}, {L"1110", true, L"1110"}, {L"9950", false, L"9950"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMailAccountDlgRules::PortAfterTlsChange(c.port, c.tls), CString(c.expected))
        << CStringA(c.port) << (c.tls ? " on" : " off");
}

TEST(MailAccountDlgRules, APortTextThatIsNoPortStoresTheUsualOne) {
  EXPECT_EQ(CMailAccountDlgRules::PortFromText(L"1110", false), 1110);
  EXPECT_EQ(CMailAccountDlgRules::PortFromText(L"", true), 995);
  EXPECT_EQ(CMailAccountDlgRules::PortFromText(L"0", false), 110);
  EXPECT_EQ(CMailAccountDlgRules::PortFromText(L"70000", false), 110);
  EXPECT_EQ(CMailAccountDlgRules::PortFromText(L"65535", false), 65535);
}

TEST(MailAccountDlgRules, OkAsksOfEveryServerWithoutTlsAndKnowsTheProviderInAnyCase) {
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
    CMailAccountDlgRules rules(account, kDomain);
    rules.m_strServer = c.server;
    rules.m_bSSL = c.ssl;
    EXPECT_EQ(rules.GetOkQuestion(), c.expected) << CStringA(c.server);
  }
  EXPECT_NE(CMailAccountDlgRules::GetOkQuestionText(MailAccountOkQuestion::PlainConnection).Find(L"このまま閉じますか？"),
            -1);
}

TEST(MailAccountDlgRules, TypingTheProvidersServerChecksKeepInList) {
  TestMailModelHost host;
  CMailAccount account;
  CMailAccountDlgRules rules(account, kDomain);
  EXPECT_TRUE(rules.ServerTypedChecksKeepInList(L"pop.gmail.com"));
  EXPECT_TRUE(rules.ServerTypedChecksKeepInList(L"pop.GMAIL.com"));
  EXPECT_FALSE(rules.ServerTypedChecksKeepInList(L"pop.gmail.com.example.org"));
  EXPECT_FALSE(rules.ServerTypedChecksKeepInList(L"pop.example.com"));
  CMailAccountDlgRules none(account, L"");
  EXPECT_FALSE(none.ServerTypedChecksKeepInList(L"pop.gmail.com"));
}

TEST(MailAccountDlgRules, TheTwoLoginChecksExcludeEachOther) {
  TestMailModelHost host;
  CMailAccount account;
  CMailAccountDlgRules rules(account, kDomain);
  EXPECT_EQ(rules.OnApopClicked(true), kAuthMethodApop);
  EXPECT_EQ(rules.OnAuthClicked(true), kAuthMethodAuth);
  EXPECT_EQ(rules.OnAuthClicked(false), 0);
}

TEST(MailAccountDlgRules, TitleTellsNewOneOrSeveral) {
  TestMailModelHost host;
  CMailAccount account;
  EXPECT_EQ(CMailAccountDlgRules(account, kDomain).GetTitle(), CString(L"新規メールアカウントの設定"));
  account.m_strMailAddress = L"taro@example.com";
  EXPECT_EQ(CMailAccountDlgRules(account, kDomain).GetTitle(), CString(L"taro@example.com の設定"));
  CMailAccountDlgRules several(account, kDomain);
  several.SetMultiEdit(CMailAccountEnables{});
  EXPECT_EQ(several.GetTitle(), CString(L"複数メールアカウントの設定"));
  EXPECT_FALSE(several.GetEnables().password);
  EXPECT_FALSE(several.HasStatusPane());
}

TEST(MailAccountDlgRules, ApplyReportsOnlyRealChanges) {
  TestMailModelHost host;
  CMailAccount account;
  account.m_strServer = L"pop.example.com";
  account.m_strPassword = L"secret";
  account.m_nPort = 110;
  {
    CMailAccountDlgRules rules(account, kDomain);
    EXPECT_FALSE(rules.Apply());
  }
  {
    // Text is compared with its case: a host name typed anew in capitals
    // is what the user wants stored.
    CMailAccountDlgRules rules(account, kDomain);
    rules.m_strServer = L"POP.example.com";
    EXPECT_TRUE(rules.Apply());
    EXPECT_EQ(account.m_strServer, CString(L"POP.example.com"));
  }
  {
    CMailAccountDlgRules rules(account, kDomain);
    rules.m_bSSL = TRUE;
    rules.m_strPort = CMailAccountDlgRules::PortAfterTlsChange(rules.m_strPort, true);
    EXPECT_TRUE(rules.Apply());
    EXPECT_EQ(account.m_nPort, 995);
    EXPECT_EQ(account.m_bSSL, TRUE);
  }
}

TEST(MailAccountDlgRules, SeveralAccountsWriteOnlyTheSharedFields) {
  TestMailModelHost host;
  CMailAccount scratch;
  scratch.m_strServer = L"";
  scratch.m_nPort = 110;
  scratch.m_bSSL = -1;
  CMailAccountDlgRules rules(scratch, kDomain);
  CMailAccountEnables same;
  same.server = FALSE;
  same.ssl = FALSE;
  rules.SetMultiEdit(same);
  rules.m_strServer = L"typed.example.com";  // a disabled field: not written
  rules.m_strPassword = L"never";
  rules.m_strPort = L"1110";
  EXPECT_EQ(rules.GetOkQuestion(), MailAccountOkQuestion::None);
  EXPECT_TRUE(rules.Apply());
  EXPECT_EQ(scratch.m_strServer, CString());
  EXPECT_EQ(scratch.m_strPassword, CString());
  EXPECT_EQ(scratch.m_nPort, 1110);
  EXPECT_EQ(scratch.m_bSSL, -1);
}

}  // namespace
