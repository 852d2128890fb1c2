/*
 * Checks how CMailSecurity chooses a login mechanism and builds the Base64 answers a mail client
 * sends, for CRAM-MD5, LOGIN and packages reached through an SSPI port. The exchanges follow the
 * order of use: select from the offered names, call BeginAuth, then ask for a response or a token;
 * the SSPI ones call InitLibrary first. The port is shared state set through SetSspiPort, so
 * FakeSspiPort is installed by a PortScope that puts the previous one back. Failures show up as a
 * FALSE return and, for the library, the choice and the packages, as a line in the system log held
 * by RecordingAppServices.
 */
#include "access/mail_security.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/md5.h"
#include "mailmodel/mail_account.h"
#include "tests/support/recording_app_services.h"

namespace {

// The response calls take a challenge as the server sends it, in Base64, so tests write it as
// plain text and encode it here. The encoder is itself under test, against fixed texts, in
// SecurityBase64Test.
CStringA B64(std::string_view text) { return CMailSecurity::EncodeBase64(text); }

// Starts each test with the login and password of the RFC 2195 example; tests that need other
// credentials overwrite them before asking for an answer.
class SecurityTest : public ::testing::Test {
 protected:
  SecurityTest() {
    account.m_strAccount = L"tim";
    account.m_strPassword = L"tanstaaftanstaaf";
  }
  RecordingAppServices app;
  CMailAccount account;
};

// The example exchange of RFC 2195.
TEST_F(SecurityTest, CramMd5GivesTheRfc2195Answer) {
  CMailSecurity security;
  ASSERT_TRUE(security.InitLibrary());
  ASSERT_TRUE(security.SelectMechanism({"CRAM-MD5"}));
  ASSERT_TRUE(security.BeginAuth(L"", L""));
  CStringA command;
  // Only the leading "+ " may be cut from the server line. The "+" at its end belongs to the
  // Base64 alphabet, and losing it would change the challenge and so the digest.
  ASSERT_TRUE(security.CramMd5Response(
      command, CMailSecurity::GetChallengeText("+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"), &account));
  EXPECT_EQ(command, "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
  EXPECT_EQ(CMailSecurity::DecodeBase64(command.view()), "tim b913a602c7eda7a495b4e6e7334d3890");
}

TEST_F(SecurityTest, CramMd5UsesTheAnsiBytesOfLoginAndPassword) {
  account.m_strAccount = L"太郎";
  account.m_strPassword = L"パス";
  CMailSecurity security;
  ASSERT_TRUE(security.SelectMechanism({"CRAM-MD5"}));
  security.BeginAuth(L"", L"");
  CStringA command;
  ASSERT_TRUE(security.CramMd5Response(command, B64("<1.2@host>"), &account));
  // The answer is login, one blank, then the hex HMAC-MD5 with the password as key and the decoded
  // challenge as message. Login and password are each converted to ANSI first; hashing the wide
  // characters would give a different digest.
  std::string expected = std::string(CStringA(L"太郎").str()) + " " +
                         HmacMd5Hex(CStringA(L"パス").view(), "<1.2@host>").str();
  EXPECT_EQ(CMailSecurity::DecodeBase64(command.view()), expected);
}

TEST_F(SecurityTest, LoginAnswersFollowTheChallenges) {
  account.m_strAccount = L"alice";
  account.m_strPassword = L"secret";
  struct Case {
    const char* challenge;  // decoded
    bool ok;
    const char* answer;     // decoded
  };
  const Case cases[] = {
      {"Username:", true, "alice"},
      {"Password:", true, "secret"},
      {"Username: please", true, "alice"},  // the first 9 characters decide
      {"username:", false, ""},            // exact, case and all
      {"User Name", false, ""},
      {"", false, ""},
  };
  // Either order: each answer depends on its challenge only.
  for (bool reversed : {false, true}) {
    CMailSecurity security;
    ASSERT_TRUE(security.SelectMechanism({"LOGIN"}));
    security.BeginAuth(L"", L"");
    for (size_t i = 0; i < std::size(cases); ++i) {
      // With six cases, i = 0 picks case 5 when reversed and i = 5 picks case 0. The same security
      // object serves all of them, so state kept from an earlier challenge would show as a wrong
      // answer in one of the two orders.
      const Case& c = cases[reversed ? std::size(cases) - 1 - i : i];
      SCOPED_TRACE(c.challenge);
      // A marker value, so that a refused challenge can be seen to leave the caller's command as
      // it was rather than emptied.
      CStringA command = "unchanged";
      EXPECT_EQ(security.LoginResponse(command, B64(c.challenge), &account), c.ok ? TRUE : FALSE);
      if (c.ok) {
        EXPECT_EQ(CMailSecurity::DecodeBase64(command.view()), c.answer);
      } else {
        EXPECT_EQ(command, "unchanged");
      }
    }
  }
}

// A port that knows the packages it is given.
class FakeSspiPort : public ISspiPort {
 public:
  // Keeps nothing of its own: inputs, statuses and the completion result live in the port, where
  // the test can still read them. The port must therefore outlive the session, which is why tests
  // declare it before the CMailSecurity object.
  class Session : public ISspiSession {
   public:
    explicit Session(FakeSspiPort& port) : m_port(port) {}
    SspiStatus InitializeContext(std::span<const BYTE> input, std::vector<BYTE>& output) override {
      m_port.inputs.emplace_back(input.begin(), input.end());
      // The input was just stored, so size minus one is the index of this call: the first call
      // gives "token0" and statuses[0], the second "token1" and statuses[1].
      size_t call = m_port.inputs.size() - 1;
      std::string token = "token" + std::to_string(call);
      output.assign(token.begin(), token.end());
      // Calls beyond the listed statuses succeed, so a test lists only the steps that matter to
      // it.
      return call < m_port.statuses.size() ? m_port.statuses[call] : SspiStatus::kOk;
    }
    SspiCompleteResult CompleteAuthToken(std::vector<BYTE>& /*output*/) override { return m_port.complete; }

   private:
    FakeSspiPort& m_port;
  };

  bool Load(const CString& name) override {
    loaded = name;
    return loads;
  }
  bool QueryPackage(const CString& package, ULONG& maxToken) override {
    auto it = packages.find(package);
    // An unknown package leaves maxToken untouched, and SelectMechanism then has to pass over that
    // name.
    if (it == packages.end()) return false;
    maxToken = it->second;
    return true;
  }
  std::unique_ptr<ISspiSession> AcquireCredentials(const CString& package, const CString& user,
                                                   const CString& password, const CString& host) override {
    // Recorded before the credentials check, so a refused request is visible too.
    acquired = package + L"/" + user + L"/" + password;
    targetHost = host;
    if (!credentials) return nullptr;
    return std::make_unique<Session>(*this);
  }

  bool loads = true;
  bool credentials = true;
  std::map<CString, ULONG> packages;
  std::vector<SspiStatus> statuses;
  SspiCompleteResult complete = SspiCompleteResult::kOk;
  CString loaded;
  CString acquired;
  CString targetHost;
  std::vector<std::vector<BYTE>> inputs;
};

// Installs a port for one scope and restores the one before it, even when an ASSERT leaves the
// test early. Declared after the port, it is destroyed first, so the global pointer does not
// outlive the fake.
class PortScope {
 public:
  explicit PortScope(ISspiPort* port) : m_previous(SetSspiPort(port)) {}
  ~PortScope() { SetSspiPort(m_previous); }

 private:
  ISspiPort* m_previous;
};

TEST_F(SecurityTest, TheMechanismChoice) {
  struct Case {
    const char* name;
    std::vector<CStringA> offered;
    bool portKnowsNtlm;
    const wchar_t* chosen;  // nullptr: none
  };
  const Case cases[] = {
      {"digest over plain text", {"PLAIN", "LOGIN", "CRAM-MD5"}, false, L"CRAM-MD5"},
      {"digest even when LOGIN comes first", {"LOGIN", "CRAM-MD5"}, false, L"CRAM-MD5"},
      {"digest first", {"CRAM-MD5", "LOGIN"}, false, L"CRAM-MD5"},
      {"LOGIN when it is all there is", {"PLAIN", "LOGIN"}, false, L"LOGIN"},
      {"no package of the port", {"NTLM", "LOGIN"}, false, L"LOGIN"},
      {"the server's order for a known package", {"NTLM", "CRAM-MD5"}, true, L"NTLM"},
      {"names are exact", {"cram-md5", "Login"}, false, nullptr},
      {"nothing usable", {"PLAIN", "GSSAPI"}, false, nullptr},
      {"nothing offered", {}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSspiPort port;
    if (c.portKnowsNtlm) port.packages[L"NTLM"] = 2888;
    PortScope scope(&port);
    app.Clear();
    // The length of the log before the case; cutting that many bytes off later leaves what this
    // case wrote, so a line from an earlier case cannot satisfy or spoil the check.
    std::string before = app.LogBytes(AppLog::System);
    CMailSecurity security;
    ASSERT_TRUE(security.InitLibrary());
    EXPECT_EQ(port.loaded, L"security.dll");
    BOOL ok = security.SelectMechanism(c.offered);
    std::string log = app.LogBytes(AppLog::System).substr(before.size());
    if (c.chosen) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(security.GetMechanism(), c.chosen);
      EXPECT_EQ(log.find("SECURITY PACKAGE NOT FOUND"), std::string::npos);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(log.find("◆◆◆ SECURITY PACKAGE NOT FOUND : (security.dll)"), std::string::npos) << log;
    }
  }
}

TEST_F(SecurityTest, TheDefaultPortLoadsAndKnowsNoPackage) {
  CMailSecurity security;
  EXPECT_TRUE(security.InitLibrary());
  EXPECT_FALSE(security.QueryPackage(L"NTLM"));
  EXPECT_FALSE(security.QueryPackage(L"Kerberos"));
  // CRAM-MD5 needs no package from the port, so it is found here with the fixed buffer size,
  // whereas an SSPI package brings its own size from QueryPackage.
  EXPECT_TRUE(security.QueryPackage(L"CRAM-MD5"));
  EXPECT_EQ(security.GetBufferSize(), CMailSecurity::kSaslBufferSize);
}

TEST_F(SecurityTest, ALibraryThatDoesNotLoadFailsWithItsLine) {
  FakeSspiPort port;
  port.loads = false;
  PortScope scope(&port);
  CMailSecurity security;
  EXPECT_FALSE(security.InitLibrary());
  EXPECT_NE(app.LogBytes(AppLog::System).find("◆◆◆ SECURITY DLL LOAD FAILED : (security.dll)"), std::string::npos);
}

TEST_F(SecurityTest, AnSspiExchangeRunsUntilThePackageIsComplete) {
  FakeSspiPort port;
  port.packages[L"NTLM"] = 2888;
  port.statuses = {SspiStatus::kContinueNeeded, SspiStatus::kOk};
  PortScope scope(&port);
  CMailSecurity security;
  security.SetTargetHost(L"pop.example.com");
  ASSERT_TRUE(security.InitLibrary());
  ASSERT_TRUE(security.SelectMechanism({"NTLM"}));
  EXPECT_EQ(security.GetBufferSize(), 2888);
  ASSERT_TRUE(security.BeginAuth(L"alice", L"secret"));
  CStringA command;
  ASSERT_TRUE(security.FirstToken(command));
  EXPECT_EQ(port.acquired, L"NTLM/alice/secret");
  EXPECT_EQ(port.targetHost, L"pop.example.com");
  EXPECT_EQ(CMailSecurity::DecodeBase64(command.view()), "token0");
  // The first status was kContinueNeeded, so a token exists but the exchange is still open; kOk on
  // the second call closes it.
  EXPECT_FALSE(security.IsComplete());
  ASSERT_TRUE(security.NextToken(command, B64("challenge")));
  EXPECT_EQ(CMailSecurity::DecodeBase64(command.view()), "token1");
  EXPECT_TRUE(security.IsComplete());
  ASSERT_EQ(port.inputs.size(), 2u);
  // The client speaks first, so the first call has no server data. The second gets the challenge
  // already decoded from Base64.
  EXPECT_TRUE(port.inputs[0].empty());
  EXPECT_EQ(std::string(port.inputs[1].begin(), port.inputs[1].end()), "challenge");
}

TEST_F(SecurityTest, EachSspiFailureHasItsLine) {
  struct Case {
    const char* name;
    bool credentials;
    SspiStatus status;
    SspiCompleteResult complete;
    const char* line;
  };
  const Case cases[] = {
      {"no credentials", false, SspiStatus::kOk, SspiCompleteResult::kOk,
       "◆◆◆ SECURITY PROCESS FAILED 1 : (NTLM : AcquireCredentialsHandle)"},
      {"context refused", true, SspiStatus::kFailed, SspiCompleteResult::kOk,
       "◆◆◆ SECURITY PROCESS FAILED 2 : (NTLM : InitializeSecurityContext)"},
      {"completion failed", true, SspiStatus::kCompleteNeeded, SspiCompleteResult::kFailed,
       "◆◆◆ SECURITY PROCESS FAILED 3 : (NTLM : CompleteAuthToken)"},
      {"completion missing", true, SspiStatus::kCompleteAndContinue, SspiCompleteResult::kUnsupported,
       "◆◆◆ SECURITY PROCESS FAILED 4 : (NTLM : Complete not supported)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSspiPort port;
    port.packages[L"NTLM"] = 100;
    port.credentials = c.credentials;
    // One status is enough, since each case fails within FirstToken. With no credentials there is
    // no session and the status is not used; the two "complete" statuses are what lead on to
    // CompleteAuthToken.
    port.statuses = {c.status};
    port.complete = c.complete;
    PortScope scope(&port);
    CMailSecurity security;
    ASSERT_TRUE(security.InitLibrary());
    ASSERT_TRUE(security.SelectMechanism({"NTLM"}));
    security.BeginAuth(L"alice", L"secret");
    CStringA command;
    EXPECT_FALSE(security.FirstToken(command));
    // The log is searched whole, across cases. That works because the number in each expected line
    // differs.
    EXPECT_NE(app.LogBytes(AppLog::System).find(c.line), std::string::npos);
  }
}

TEST(SecurityBase64Test, EncodingAndTheDecodingRules) {
  struct Case {
    // A std::string rather than a C string, because the last case begins with a zero byte and
    // needs its length of 3 given. Its bits regroup as 0, 15, 62, 0, which is "AP+A".
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\0\xff\x80", 3), "AP+A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMailSecurity::EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(CMailSecurity::DecodeBase64(c.text), c.bytes) << c.text;
  }
  // Decoding stops at the first "=", and any other character outside the
  // alphabet (CR, LF, blanks) counts as the value 0.
  EXPECT_EQ(CMailSecurity::DecodeBase64("Zg==Zm9v"), "f");
  // CR and LF do not end the text or get skipped: they fill two places as zeros, just as "A" does,
  // so three bytes come out, the first being "f".
  EXPECT_EQ(CMailSecurity::DecodeBase64("Zm\r\n"), CMailSecurity::DecodeBase64("ZmAA"));
}

TEST(SecurityChallengeTest, TheChallengeIsTheTextAfterTheFirstBlanks) {
  EXPECT_EQ(CMailSecurity::GetChallengeText("+ PDEyMz4="), "PDEyMz4=");
  // The whole run of blanks after the "+" goes, but a later blank is part of the text.
  EXPECT_EQ(CMailSecurity::GetChallengeText("+   abc def"), "abc def");
  EXPECT_EQ(CMailSecurity::GetChallengeText("+"), "");
  EXPECT_EQ(CMailSecurity::GetChallengeText("+ "), "");
}

}  // namespace
