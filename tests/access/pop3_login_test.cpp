// Whole accesses of one account through the account array, its real access
// thread and the POP3 dialogue: every login method against dovecot, the
// wrong password, the user log's order of the dialogue, and the servers
// that misbehave (no APOP timestamp, a close before the comparison).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include <fstream>

#include "access/gssapi_sspi_port.h"
#include "access/mail_security.h"
#include "access/pop3_dialogue.h"
#include "tests/access/pop3_cycle_harness.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/fake_pop3_peer.h"
#include "tests/support/private_realm.h"
#include "tests/support/temp_dir.h"

namespace {

// Besides logging in, this text is the needle that must not turn up in any log, so it has to be
// unusual enough not to occur there by chance. The wide form below must spell the same password,
// as one is given to the server and the other to the account.
constexpr const char* kPassword = "Zq8-tanstaaf-Tk";
constexpr const wchar_t* kPasswordW = L"Zq8-tanstaaf-Tk";

// The encoded form is searched for as well, because AUTH LOGIN sends the password in base64, where
// a search for the plain text would miss it.
std::string Base64(std::string_view text) { return CMailSecurity::EncodeBase64(text).str(); }

// The fixture for the tests that need one rig and one account. InOrder is public and static so
// that the plain TESTs, which build a rig for each case, can call it too.
class LoginTest : public ::testing::Test {
 protected:
  LoginTest() { rig.host.settings.bUseLan = FALSE; }

  // Adds alice to the rig and sets the login method. The tests pass 0 for USER and PASS. The
  // default password is the one that most of the logs are searched for.
  CMailAccount* Account(uint16_t port, int method, const wchar_t* password = kPasswordW) {
    CMailAccount* account = rig.AddAccount(L"alice@example.com", L"alice", password, port);
    account->m_nAuthMethod = method;
    return account;
  }

 public:
  // Whether the log holds the needles in this order (each one's first hit
  // after the previous one's); the first that is missing goes to missing.
  static bool InOrder(const std::string& log, const std::vector<std::string>& needles, std::string* missing) {
    // Each search starts behind the end of the previous hit, so a needle given twice needs two
    // separate hits. With "S [***" found at 10, the next search starts at 16 and cannot match the
    // same line's opening again.
    size_t at = 0;
    for (const std::string& n : needles) {
      size_t hit = log.find(n, at);
      if (hit == std::string::npos) {
        *missing = n;
        return false;
      }
      at = hit + n.size();
    }
    return true;
  }

 protected:
  // Looks through all the logs, not just the user log, for the password in both its plain and its
  // base64 form.
  void ExpectNoSecretInLogs() const {
    const std::string logs = rig.AllLogs();
    EXPECT_EQ(logs.find(kPassword), std::string::npos);
    EXPECT_EQ(logs.find(Base64(kPassword)), std::string::npos);
  }

  CycleRig rig;
};

// One row of the login table: what the account is set to, what dovecot is told to offer, and what
// the user log must then show.
struct MethodCase {
  const char* name;
  int method;
  std::vector<std::string> mechanisms;  // what dovecot offers
  bool apop;
  // These are needles for InOrder, not whole lines. One without its closing bracket, such as "S
  // [***", matches a masked line of any length from three stars up.
  std::vector<std::string> commands;  // the dialogue's start, as the user log shows it
};

// Each case builds its own window and loop, so this is no fixture test.
TEST(Pop3Login, EveryLoginMethodLogsInListsAndQuits) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  // The masks keep the length of what they hide. PASS shows 15 stars for the 15 characters of
  // kPassword, and APOP shows as many as its MD5 digest has hex digits. In AUTH LOGIN the first
  // masked line is the user name: the five bytes of alice make eight base64 characters, hence
  // eight stars. The shorter needle after it stands for the password's line.
  const MethodCase cases[] = {
      {"USER and PASS", 0, {"plain"}, false, {"S [USER alice]", "S [PASS ***************]"}},
      {"APOP", kAuthMethodApop, {"plain"}, true, {"S [APOP alice ********************************]"}},
      {"AUTH LOGIN",
       kAuthMethodAuth,
       {"plain", "login"},
       false,
       {"S [AUTH]", "S [AUTH LOGIN]", "S [********", "S [***"}},
      {"AUTH CRAM-MD5",
       kAuthMethodAuth,
       {"plain", "login", "cram-md5"},
       false,
       {"S [AUTH]", "S [AUTH CRAM-MD5]", "S [***"}},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each method keeps the report count at one and the log free of the previous
    // method's lines, which the order check could otherwise match.
    CycleRig fresh;
    // The fixture's constructor does not run for this rig, so the setting is repeated here.
    fresh.host.settings.bUseLan = FALSE;
    DovecotOptions options;
    options.users = {{"alice", kPassword}};
    options.mechanisms = c.mechanisms;
    options.apop = c.apop;
    DovecotServer server(options);
    server.AddMessage("alice", "Subject: one\r\n\r\nbody\r\n");
    server.AddMessage("alice", "Subject: two\r\n\r\nbody\r\n");
    CMailAccount* account = fresh.AddAccount(L"alice@example.com", L"alice", kPasswordW, server.Pop3Port());
    account->m_nAuthMethod = c.method;

    // The checks below read the report and the lists the access leaves behind, so a cycle that
    // does not finish ends the test here, with the logs as the message.
    ASSERT_TRUE(fresh.RunCycle(30000)) << fresh.AllLogs();
    ASSERT_EQ(fresh.Reports().size(), 1u);
    EXPECT_EQ(fresh.Reports()[0].lParam, kMailAccessEndOk) << fresh.AllLogs();
    EXPECT_EQ(account->m_uProblem.load(), 0u);
    EXPECT_TRUE(account->m_bShouldUpdateMailList);
    // Two messages were delivered to alice, so the access must have put two entries in its
    // temporary list.
    ASSERT_EQ(account->m_MailInfoListTmp.GetCount(), 2);
    // POP3 gives sizes in the LIST reply and identifiers in the UIDL reply. An entry with both
    // shows that the two replies were joined on the same mail.
    for (CObject* p : account->m_MailInfoListTmp) {
      auto* mail = static_cast<CMailInfo*>(p);
      EXPECT_FALSE(mail->m_strUIDL.IsEmpty());
      EXPECT_GT(mail->m_nSize, 0u);
    }
    EXPECT_EQ(server.MessageCount("alice"), 2u) << "nothing was deleted";

    // The expected log is put together from three parts: the connection, the commands of this
    // login method, and the listing and closing that all methods share.
    std::vector<std::string> order = {"POP3 CONNECTING... (alice@example.com)", "POP3 CONNECTED (alice@example.com)"};
    order.insert(order.end(), c.commands.begin(), c.commands.end());
    for (const char* line :
         {"S [STAT]", "CMailAccessThread::ParseSTAT(alice@example.com) - StatCount=2", "S [LIST]",
          "CMailAccessThread::ParseLIST(alice@example.com) - ListCount=2", "S [UIDL]",
          "CMailAccessThread::ParseUIDL(alice@example.com) - UidCount=2", "S [QUIT]", "POP3 CLOSED (alice@example.com)",
          "< CMailAccessThread::ExitInstance(alice@example.com)"}) {
      order.push_back(line);
    }
    std::string missing;
    const std::string log = fresh.app.LogBytes(AppLog::User);
    EXPECT_TRUE(LoginTest::InOrder(log, order, &missing)) << "missing or out of order: " << missing << "\n" << log;
    const std::string logs = fresh.AllLogs();
    EXPECT_EQ(logs.find(kPassword), std::string::npos);
    EXPECT_EQ(logs.find(Base64(kPassword)), std::string::npos);
  }
}

// NTLM through the desktop's GSSAPI (gss-ntlmssp) against dovecot's NTLM
// mechanism. dovecot hands NTLM to a helper in Samba's ntlm_auth protocol;
// the tests' helper checks the tokens with gss-ntlmssp's own acceptor over a
// user file, so both ends run real NTLM. A wrong password is a login
// problem.
TEST(Pop3Login, NtlmThroughTheDesktopsGssapiLogsInToDovecot) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  CGssapiSspiPort gssapi;
  // QueryPackage needs somewhere to put the token size. The test uses just its result, to learn
  // whether NTLM is available.
  ULONG maxToken = 0;
  if (!gssapi.QueryPackage(L"NTLM", maxToken)) GTEST_SKIP() << "gss-ntlmssp is not installed: NTLM is not available";
  TempDir users;
  // The directory and the file below are made readable for all users, so that reading them does
  // not depend on which user the helper runs as.
  chmod(users.path().c_str(), 0755);
  const std::string userFile = users.file("ntlm-users");
  // The stream is a temporary that closes at the end of this statement, so the line is on disk
  // before a server starts. The field before the first colon, the domain, is empty.
  std::ofstream(userFile) << ":alice:" << kPassword << "\n";
  chmod(userFile.c_str(), 0644);
  ISspiPort* previous = SetSspiPort(&gssapi);
  for (const wchar_t* password : {kPasswordW, L"wrong-password"}) {
    // Wrapping one side in std::wstring compares the characters. Two bare pointers would be
    // compared by address.
    const bool right = std::wstring(password) == kPasswordW;
    SCOPED_TRACE(right ? "the right password" : "a wrong one");
    CycleRig fresh;
    fresh.host.settings.bUseLan = FALSE;
    DovecotOptions options;
    options.users = {{"alice", kPassword}};
    options.mechanisms = {"plain", "ntlm"};
    options.apop = false;
    // dovecot passes its processes just the variables listed in import_environment, so the user
    // file's path must be named there for the helper to find it. TZ is listed again because the
    // setting replaces the default list.
    options.extraConfig = std::string("auth_use_winbind = yes\nauth_winbind_helper_path = ") + QUILLON_NTLM_HELPER +
                          "\nimport_environment = TZ NTLM_USER_FILE=" + userFile + "\n";
    DovecotServer server(options);
    server.AddMessage("alice", "Subject: one\r\n\r\nbody\r\n");
    CMailAccount* account = fresh.AddAccount(L"alice@example.com", L"alice", password, server.Pop3Port());
    account->m_nAuthMethod = kAuthMethodAuth;
    ASSERT_TRUE(fresh.RunCycle(30000)) << fresh.AllLogs();
    ASSERT_EQ(fresh.Reports().size(), 1u);
    const std::string log = fresh.app.LogBytes(AppLog::User);
    if (right) {
      EXPECT_EQ(fresh.Reports()[0].lParam, kMailAccessEndOk) << fresh.AllLogs() << server.LogText();
      EXPECT_EQ(account->m_uProblem.load(), 0u);
      EXPECT_EQ(account->m_MailInfoListTmp.GetCount(), 1);
      std::string missing;
      // The client sends two NTLM messages, the negotiation and then the answer to the challenge.
      // The repeated needle therefore asks for two masked lines between AUTH NTLM and STAT.
      EXPECT_TRUE(LoginTest::InOrder(log, {"S [AUTH]", "S [AUTH NTLM]", "S [***", "S [***", "S [STAT]", "S [QUIT]"},
                                     &missing))
          << "missing or out of order: " << missing << "\n" << log;
    } else {
      EXPECT_EQ(fresh.Reports()[0].lParam, kMailAccessEndProblem) << fresh.AllLogs();
      EXPECT_NE(account->m_uProblem.load(), 0u);
    }
    const std::string logs = fresh.AllLogs();
    EXPECT_EQ(logs.find(kPassword), std::string::npos);
    EXPECT_EQ(logs.find(Base64(kPassword)), std::string::npos);
  }
  // gssapi is a local of this test, so the former port goes back before it leaves scope.
  SetSspiPort(previous);
}

// Kerberos with the user's ticket against dovecot's GSSAPI, in a realm of
// the test's own: the password is not what logs in.
TEST(Pop3Login, KerberosWithTheUsersTicketLogsInToDovecot) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  if (!PrivateRealm::IsInstalled()) GTEST_SKIP() << "MIT's KDC (krb5-kdc, krb5-admin-server) is not installed";
  // The mechanism is a plugin in a file of its own, so dovecot can be installed without it.
  // Looking for the file turns that case into a skip instead of a failed login.
  if (access("/usr/lib/dovecot/modules/auth/libmech_gssapi.so", R_OK) != 0)
    GTEST_SKIP() << "dovecot's GSSAPI (dovecot-gssapi) is not installed";
  TempDir realmDir;
  PrivateRealm realm(realmDir);
  ASSERT_TRUE(realm.Ready());
  // Kerberos finds the user's ticket through this variable, so it must be set before the access
  // starts its login.
  setenv("KRB5CCNAME", realm.Ticket().c_str(), 1);
  CGssapiSspiPort gssapi;
  ISspiPort* previous = SetSspiPort(&gssapi);
  CycleRig rig;
  rig.host.settings.bUseLan = FALSE;
  DovecotOptions options;
  options.users = {{"alice", kPassword}};
  options.mechanisms = {"plain", "gssapi"};
  options.apop = false;
  // The ticket names the user together with the realm, and %n cuts that down to the part before
  // the @, which is the alice listed in options.users. KRB5_CONFIG has to be imported for dovecot
  // to use the private realm.
  options.extraConfig = "auth_krb5_keytab = " + realm.KeyTable() + "\nauth_gssapi_hostname = 127.0.0.1\n" +
                        "auth_username_format = %n\nimport_environment = TZ KRB5_CONFIG=" + realm.Config() + "\n";
  DovecotServer server(options);
  server.AddMessage("alice", "Subject: one\r\n\r\nbody\r\n");
  // The server offers plain too, but with this password such a login would be refused. A good end
  // can therefore come just from the ticket.
  CMailAccount* account = rig.AddAccount(L"alice@example.com", L"alice", L"not-the-password", server.Pop3Port());
  account->m_nAuthMethod = kAuthMethodAuth;
  ASSERT_TRUE(rig.RunCycle(30000)) << rig.AllLogs();
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].lParam, kMailAccessEndOk) << rig.AllLogs() << server.LogText();
  EXPECT_EQ(account->m_MailInfoListTmp.GetCount(), 1);
  std::string missing;
  const std::string log = rig.app.LogBytes(AppLog::User);
  EXPECT_TRUE(LoginTest::InOrder(log, {"S [AUTH GSSAPI]", "S [STAT]", "S [QUIT]"}, &missing))
      << "missing or out of order: " << missing << "\n" << log;
  SetSspiPort(previous);
  unsetenv("KRB5CCNAME");
}

TEST_F(LoginTest, AWrongPasswordIsALoginProblem) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotOptions options;
  // The account keeps the default password, so the server knows alice but must refuse her PASS.
  options.users = {{"alice", "the-real-one"}};
  DovecotServer server(options);
  CMailAccount* account = Account(server.Pop3Port(), 0);

  ASSERT_TRUE(rig.RunCycle(30000)) << rig.AllLogs();
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].lParam, kMailAccessEndProblem);
  EXPECT_EQ(account->m_uProblem.load(), PROB_AUTHORIZATION);
  EXPECT_FALSE(account->m_bShouldUpdateMailList);
  EXPECT_TRUE(account->m_MailInfoListTmp.IsEmpty());
  // The stored command is masked like the log: 15 stars for the 15 characters sent.
  EXPECT_EQ(account->m_strLastCommand, L"PASS ***************");
  EXPECT_EQ(account->m_strLastReply.Left(4), L"-ERR");

  std::string missing;
  const std::string log = rig.app.LogBytes(AppLog::User);
  EXPECT_TRUE(InOrder(log,
                      {"S [USER alice]", "S [PASS ***************]",
                       "◆◆◆ POP3 ERROR (alice@example.com) uError=0x5, m_uState=STATE_PASS, m_uPOP3Error=0x5",
                       "POP3 CLOSED (alice@example.com)",
                       "CMailAccessThread::DiagnoseMailAccessError() - SocketError= 0, m_uPOP3Error=0x5, "
                       "m_uProblemTemp=0x8000",
                       "CMailAccessThread::ExitInstance(alice@example.com) - ShouldUpdateMailList=FALSE",
                       "CMailAccount::ReportProbrem(alice@example.com) - PROBLEM CODE=PROB_AUTHORIZATION"},
                      &missing))
      << "missing or out of order: " << missing << "\n"
      << log;
  // The dialogue must stop at the refused PASS, so none of the listing commands may follow.
  EXPECT_EQ(log.find("S [STAT]"), std::string::npos);
  EXPECT_EQ(log.find("S [QUIT]"), std::string::npos) << "no QUIT before the login is complete";
  ExpectNoSecretInLogs();
}

TEST_F(LoginTest, ApopWithoutATimestampIsRefusedWithoutSendingAnything) {
  // APOP hashes the timestamp from the greeting together with the password. This greeting has
  // none, so there is nothing to build a digest from, and the script expects the client to close
  // without a command.
  FakePop3Peer peer({FakePop3Peer::Send("+OK ready"), FakePop3Peer::ExpectClose()});
  CMailAccount* account = Account(peer.Port(), kAuthMethodApop);
  ASSERT_TRUE(rig.RunCycle(30000)) << rig.AllLogs();
  // The peer's record is read after its script has ended. Read earlier, an empty command list
  // might just mean that nothing had arrived yet.
  ASSERT_TRUE(peer.WaitUntilDone(std::chrono::milliseconds(10000)));
  EXPECT_TRUE(peer.Commands().empty());
  EXPECT_TRUE(peer.Problems().empty()) << peer.EventText();
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].lParam, kMailAccessEndProblem);
  EXPECT_EQ(account->m_uProblem.load(), PROB_AUTHENTICATION_APOP);
  EXPECT_NE(rig.app.LogBytes(AppLog::User).find("◆◆◆ APOP REFUSED (alice@example.com)"), std::string::npos);
}

TEST_F(LoginTest, AServerThatClosesBeforeTheComparisonFailsTheAccess) {
  FakePop3Peer::Script script = FakePop3Peer::Login("alice", kPassword);
  // The script answers STAT and LIST in full, two mails of 10 bytes making the 20 of STAT, and
  // closes when UIDL arrives. The access thus knows how many mails there are but not which.
  for (auto step : {FakePop3Peer::Expect("STAT"), FakePop3Peer::Send("+OK 2 20"), FakePop3Peer::Expect("LIST"),
                    FakePop3Peer::Send("+OK"), FakePop3Peer::Send("1 10"), FakePop3Peer::Send("2 10"),
                    FakePop3Peer::Send("."), FakePop3Peer::Expect("UIDL"), FakePop3Peer::Close()}) {
    script.push_back(step);
  }
  FakePop3Peer peer(script);
  CMailAccount* account = Account(peer.Port(), 0);
  // A mail the account already holds and the server never named. It shows whether a listing that
  // broke off is mistaken for a complete one.
  auto* known = new CMailInfo;
  known->m_strUIDL = L"uid-known";
  account->GetMailInfoList(kMailListReceived)->AddTail(known);

  ASSERT_TRUE(rig.RunCycle(30000)) << rig.AllLogs();
  ASSERT_EQ(rig.Reports().size(), 1u);
  EXPECT_EQ(rig.Reports()[0].lParam, kMailAccessEndProblem) << rig.AllLogs();
  EXPECT_NE(account->m_uProblem.load(), 0u);
  EXPECT_FALSE(account->m_bShouldUpdateMailList);
  // LIST had already named two mails, yet neither may stay behind in the temporary list.
  EXPECT_TRUE(account->m_MailInfoListTmp.IsEmpty());
  // The closing update runs on nothing: the known mail stays.
  rig.array.UpdateMailInfoList();
  ASSERT_EQ(account->GetMailInfoList(kMailListReceived)->GetCount(), 1);
  EXPECT_EQ(known->m_nPlan, kPlanKeep);
  // The logged state shows that the access got as far as UIDL, so the failure is the one the
  // script set up and not an earlier one.
  EXPECT_NE(rig.app.LogBytes(AppLog::User).find("POP3 CLOSED BEFORE QUIT (alice@example.com) m_uState=STATE_UIDL"),
            std::string::npos);
}

}  // namespace
