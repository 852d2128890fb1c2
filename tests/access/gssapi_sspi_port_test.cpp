// The AUTH exchange's security packages over the desktop's GSSAPI: NTLM
// against a real acceptor (gss-ntlmssp's own, with a user file), the right
// password accepted and a wrong one refused; Kerberos found but, without a
// ticket, failed with the exchange's line and GSSAPI's reason, and with one
// (a private KDC of the test's own, where MIT's KDC is installed) logged in
// up to the security layer's answer; a name no mechanism carries not found.
// Skipped where gss-ntlmssp or the KDC is not installed.
#include "access/gssapi_sspi_port.h"

#include <gssapi/gssapi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

// The leak checker's switches where the sanitizers' runtime is linked in
// (the test code itself is built without them).
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

#include "tests/support/private_realm.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LibraryAllocations {
  LibraryAllocations() {
    if (__lsan_disable) __lsan_disable();
  }
  ~LibraryAllocations() {
    if (__lsan_enable) __lsan_enable();
  }
};

gss_OID_desc g_ntlm = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};

// The server side of NTLM: gss-ntlmssp's acceptor over the users of a file.
// What the library leaks on each context is its own (as the port says).
class NtlmAcceptor {
 public:
  NtlmAcceptor() {
    LibraryAllocations library;
    OM_uint32 minor = 0;
    gss_OID_set_desc mechs{1, &g_ntlm};
    m_ok = !GSS_ERROR(gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_ACCEPT, &m_cred,
                                       nullptr, nullptr));
  }
  ~NtlmAcceptor() {
    OM_uint32 minor = 0;
    if (m_context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
    if (m_cred != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &m_cred);
  }
  bool Ready() const { return m_ok; }
  // The client's token in; the answer out. Complete once the client is
  // known; false when refused.
  bool Accept(const std::string& token, std::string& answer, bool& complete) {
    LibraryAllocations library;
    OM_uint32 minor = 0;
    gss_buffer_desc in{token.size(), const_cast<char*>(token.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 major = gss_accept_sec_context(&minor, &m_context, m_cred, &in, GSS_C_NO_CHANNEL_BINDINGS, nullptr,
                                             nullptr, &out, nullptr, nullptr, nullptr);
    answer.assign(static_cast<const char*>(out.value), out.length);
    gss_release_buffer(&minor, &out);
    complete = major == GSS_S_COMPLETE;
    return !GSS_ERROR(major);
  }

 private:
  gss_cred_id_t m_cred = GSS_C_NO_CREDENTIAL;
  gss_ctx_id_t m_context = GSS_C_NO_CONTEXT;
  bool m_ok = false;
};

class GssapiPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = SetSspiPort(&port);
    std::ofstream(dir.file("users")) << ":alice:Zq8-tanstaaf-Tk\n";
    setenv("NTLM_USER_FILE", dir.file("users").c_str(), 1);
    // No Kerberos ticket, whatever the machine has.
    setenv("KRB5CCNAME", ("FILE:" + dir.file("no-ticket")).c_str(), 1);
  }
  void TearDown() override {
    SetSspiPort(previous);
    unsetenv("NTLM_USER_FILE");
    unsetenv("KRB5CCNAME");
  }
  std::string Log() { return app.LogBytes(AppLog::System); }

  RecordingAppServices app;
  TempDir dir;
  CGssapiSspiPort port;
  ISspiPort* previous = nullptr;
};

TEST_F(GssapiPortTest, NtlmLogsInWithTheRightPasswordOnly) {
  ULONG maxToken = 0;
  if (!port.QueryPackage(L"NTLM", maxToken)) GTEST_SKIP() << "gss-ntlmssp is not installed: NTLM is not available";
  EXPECT_EQ(maxToken, CGssapiSspiPort::kNtlmMaxToken);
  for (const wchar_t* password : {L"Zq8-tanstaaf-Tk", L"wrong"}) {
    const bool right = std::wstring(password) == L"Zq8-tanstaaf-Tk";
    SCOPED_TRACE(right ? "the right password" : "a wrong one");
    NtlmAcceptor server;
    ASSERT_TRUE(server.Ready());
    CMailSecurity security;
    security.SetTargetHost(L"127.0.0.1");
    ASSERT_TRUE(security.InitLibrary());
    ASSERT_TRUE(security.SelectMechanism({"PLAIN", "NTLM"}));
    EXPECT_EQ(security.GetMechanism(), L"NTLM");
    security.BeginAuth(L"alice", password);
    // The first token answers the server's empty challenge.
    CStringA command;
    ASSERT_TRUE(security.FirstToken(command));
    EXPECT_FALSE(security.IsComplete());
    std::string challenge;
    bool complete = false;
    ASSERT_TRUE(server.Accept(CMailSecurity::DecodeBase64(command.view()), challenge, complete));
    ASSERT_FALSE(complete);
    ASSERT_TRUE(security.NextToken(command, CMailSecurity::EncodeBase64(challenge)));
    EXPECT_TRUE(security.IsComplete());
    std::string last;
    EXPECT_EQ(server.Accept(CMailSecurity::DecodeBase64(command.view()), last, complete), right);
    EXPECT_EQ(complete, right);
    EXPECT_EQ(Log().find("Zq8-tanstaaf-Tk"), std::string::npos);
  }
}

TEST_F(GssapiPortTest, KerberosWithoutATicketFailsWithTheExchangesLine) {
  CMailSecurity security;
  security.SetTargetHost(L"127.0.0.1");
  ASSERT_TRUE(security.InitLibrary());
  // The package is found: the desktop's GSSAPI carries Kerberos.
  ASSERT_TRUE(security.SelectMechanism({"GSSAPI"})) << Log();
  EXPECT_EQ(security.GetBufferSize(), static_cast<int>(CGssapiSspiPort::kKerberosMaxToken));
  security.BeginAuth(L"alice", L"Zq8-tanstaaf-Tk");
  CStringA command;
  EXPECT_FALSE(security.FirstToken(command));
  const std::string log = Log();
  EXPECT_NE(log.find("◆◆◆ SECURITY PROCESS FAILED 1 : (GSSAPI : AcquireCredentialsHandle)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("CGssapiSspiPort - gss_acquire_cred (GSSAPI): "), std::string::npos) << log;
  EXPECT_NE(log.find("No Kerberos credentials available"), std::string::npos) << log;
  EXPECT_EQ(log.find("Zq8-tanstaaf-Tk"), std::string::npos);
}

// The server's side of RFC 4752 with the key table: the context, then the
// security-layer offer (no layer, messages up to 4 KB) and the client's
// choice.
TEST_F(GssapiPortTest, KerberosWithATicketLogsInAndChoosesNoSecurityLayer) {
  if (!PrivateRealm::IsInstalled()) GTEST_SKIP() << "MIT's KDC (krb5-kdc, krb5-admin-server) is not installed";
  TempDir realmDir;
  PrivateRealm realm(realmDir);
  ASSERT_TRUE(realm.Ready()) << ReadFile(realmDir.file("kdc.log"));
  setenv("KRB5CCNAME", realm.Ticket().c_str(), 1);
  LibraryAllocations library;
  OM_uint32 minor = 0;
  gss_cred_id_t serverCred = GSS_C_NO_CREDENTIAL;
  ASSERT_FALSE(GSS_ERROR(gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_ACCEPT,
                                          &serverCred, nullptr, nullptr)));
  gss_ctx_id_t server = GSS_C_NO_CONTEXT;
  auto accept = [&](const CStringA& command, std::string& answer) {
    const std::string token = CMailSecurity::DecodeBase64(command.view());
    gss_buffer_desc in{token.size(), const_cast<char*>(token.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    const OM_uint32 major = gss_accept_sec_context(&minor, &server, serverCred, &in, GSS_C_NO_CHANNEL_BINDINGS,
                                                   nullptr, nullptr, &out, nullptr, nullptr, nullptr);
    answer.assign(static_cast<const char*>(out.value), out.length);
    gss_release_buffer(&minor, &out);
    return major;
  };

  CMailSecurity security;
  security.SetTargetHost(L"127.0.0.1");
  ASSERT_TRUE(security.InitLibrary());
  ASSERT_TRUE(security.SelectMechanism({"GSSAPI"}));
  security.BeginAuth(L"alice", L"not-used");
  CStringA command;
  ASSERT_TRUE(security.FirstToken(command)) << Log();
  std::string reply;
  ASSERT_EQ(accept(command, reply), static_cast<OM_uint32>(GSS_S_COMPLETE));
  // The server proves itself; the client's answer to that is empty.
  ASSERT_TRUE(security.NextToken(command, CMailSecurity::EncodeBase64(reply))) << Log();
  EXPECT_FALSE(security.IsComplete());
  EXPECT_EQ(command, "");
  const unsigned char offer[4] = {0x01, 0x00, 0x10, 0x00};
  gss_buffer_desc plain{sizeof(offer), const_cast<unsigned char*>(offer)};
  gss_buffer_desc wrapped = GSS_C_EMPTY_BUFFER;
  ASSERT_FALSE(GSS_ERROR(gss_wrap(&minor, server, 0, GSS_C_QOP_DEFAULT, &plain, nullptr, &wrapped)));
  const std::string offerToken(static_cast<const char*>(wrapped.value), wrapped.length);
  gss_release_buffer(&minor, &wrapped);
  ASSERT_TRUE(security.NextToken(command, CMailSecurity::EncodeBase64(offerToken))) << Log();
  EXPECT_TRUE(security.IsComplete());
  const std::string choice = CMailSecurity::DecodeBase64(command.view());
  gss_buffer_desc in{choice.size(), const_cast<char*>(choice.data())};
  gss_buffer_desc chosen = GSS_C_EMPTY_BUFFER;
  ASSERT_FALSE(GSS_ERROR(gss_unwrap(&minor, server, &in, &chosen, nullptr, nullptr)));
  EXPECT_EQ(std::string(static_cast<const char*>(chosen.value), chosen.length), std::string("\x01\0\0\0", 4));
  gss_release_buffer(&minor, &chosen);
  gss_delete_sec_context(&minor, &server, GSS_C_NO_BUFFER);
  gss_release_cred(&minor, &serverCred);
}

TEST_F(GssapiPortTest, ANameNoMechanismCarriesIsNotFound) {
  CMailSecurity security;
  ASSERT_TRUE(security.InitLibrary());
  EXPECT_FALSE(security.SelectMechanism({"PLAIN", "GSS-SPNEGO", "DIGEST-MD5"}));
  EXPECT_NE(Log().find("◆◆◆ SECURITY PACKAGE NOT FOUND : (security.dll)"), std::string::npos) << Log();
}

}  // namespace
