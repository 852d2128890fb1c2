/*
 * Checks the TLS socket against a Dovecot server and against a scripted peer, both with
 * certificates of a test CA. The tests connect by the CA's host name, since the certificate is
 * checked against it, and pump until the recorder sees the end. They then compare lines, events,
 * the log and the account's security level, which the socket lowers and retries with when a key is
 * too weak for it. The Dovecot tests skip themselves where that server is not available.
 */
#include "access/a_ssl_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "access/winsock_errors.h"
#include "mailmodel/mail_account.h"
#include "tests/access/socket_harness.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/fake_pop3_peer.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_ca.h"

namespace {

using namespace std::chrono_literals;
using Peer = FakePop3Peer;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aa" is found
  // twice in "aaa".
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

class TlsSocketTest : public ::testing::Test {
 protected:
  TlsSocketTest() {
    // Needed before any TLS socket is used. It runs for each test of the fixture, which relies on
    // repeated calls being allowed, as the lock test at the end checks.
    InitSSLCriticalSection();
    account.m_strMailAddress = L"alice@example.com";
    account.m_strServer = CString(TestCa::kHostName);
  }

  // Connects to the port by the test CA's host name and pumps until the
  // greeting, then QUIT and its answer, have been exchanged or the socket
  // ended. True when the greeting came.
  bool Exchange(CASSLSocket& socket, SocketRecorder& recorder, uint16_t port) {
    recorder.onLine = [&](const std::string& line) {
      // The recorder has stored the line before it calls this, so a size of 1 means the greeting.
      // The answer to QUIT makes it 2 and triggers nothing more.
      if (recorder.lines.size() == 1 && line.rfind("+OK", 0) == 0) socket.Send("QUIT");
    };
    if (!socket.Create() || !socket.Connect(account.m_strServer, port)) return false;
    // The result of the wait is not looked at: a missing greeting shows in the return value, and a
    // missing end in the caller's check of the last event.
    recorder.PumpUntilEnded();
    return !recorder.lines.empty();
  }

  RecordingAppServices app;
  CMailAccount account;
};

TEST_F(TlsSocketTest, DovecotOverTlsFromTheFirstByte) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  CASSLSocket socket(&account, server.CaFile());
  SocketRecorder recorder(socket);
  ASSERT_TRUE(Exchange(socket, recorder, server.Pop3sPort())) << recorder.EventText() << app.LogBytes(AppLog::System);
  EXPECT_EQ(recorder.events.front(), "connected");
  EXPECT_EQ(recorder.lines.front().rfind("+OK", 0), 0u);
  ASSERT_GE(recorder.lines.size(), 2u);
  EXPECT_EQ(recorder.lines[1].rfind("+OK", 0), 0u) << "QUIT answered";
  EXPECT_EQ(recorder.events.back(), "closed") << recorder.EventText();
  EXPECT_EQ(socket.GetVersionText().Left(4), "TLSv");
  EXPECT_FALSE(socket.GetCipherName().IsEmpty());
  EXPECT_EQ(account.m_nSecurityLevel.load(), 3);
  EXPECT_NE(app.LogBytes(AppLog::User).find("SSL CIPHER ["), std::string::npos);
}

// Verification is never turned off: not by the step-down, and not for a
// server whose certificate merely fails to verify.
TEST_F(TlsSocketTest, CertificatesAgainstDovecot) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  struct Case {
    const char* name;
    TestCertRequest certificate;
    bool connects;
    int levelAfter;
    int stepDowns;
    const char* failure;  // part of the reported failure text
  };
  // In OpenSSL, level 3 asks for 128 bits of security and level 2 for 112; a 2048-bit key is rated
  // at 112 and a 3072-bit key at 128. So the shorter key costs one step-down. In the last row the
  // step-down happens but the handshake still fails, and the account stays at 3.
  const Case cases[] = {
      {"valid", {TestCertKind::kValid, 3072}, true, 3, 0, nullptr},
      {"2048-bit key needs level 2", {TestCertKind::kValid, 2048}, true, 2, 1, nullptr},
      {"self-signed", {TestCertKind::kSelfSigned, 3072}, false, 3, 0, "self-signed certificate"},
      {"another host name", {TestCertKind::kWrongHost, 3072}, false, 3, 0, "hostname mismatch"},
      {"expired", {TestCertKind::kExpired, 3072}, false, 3, 0, "certificate has expired"},
      // The step-down for the key size, then the name is still checked.
      {"2048-bit key for another host", {TestCertKind::kWrongHost, 2048}, false, 3, 1, "hostname mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.Clear();
    DovecotOptions options;
    options.certificate = c.certificate;
    DovecotServer server(options);
    // Every case gets its own account, so that a level lowered in one row does not carry over into
    // the next.
    CMailAccount owner;
    owner.m_strMailAddress = L"alice@example.com";
    CASSLSocket socket(&owner, server.CaFile());
    SocketRecorder recorder(socket);
    std::string before = app.LogBytes(AppLog::System);
    account.m_strServer = CString(TestCa::kHostName);
    recorder.onLine = [&](const std::string& line) {
      if (recorder.lines.size() == 1 && line.rfind("+OK", 0) == 0) socket.Send("QUIT");
    };
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect(account.m_strServer, server.Pop3sPort()));
    ASSERT_TRUE(recorder.PumpUntilEnded()) << recorder.EventText();
    // Cuts off what was logged before this connection, so that the step-downs counted below belong
    // to this case alone.
    std::string log = app.LogBytes(AppLog::System).substr(before.size());
    EXPECT_EQ(Count(log, "Security level down"), static_cast<size_t>(c.stepDowns)) << log;
    EXPECT_EQ(owner.m_nSecurityLevel.load(), c.levelAfter);
    if (c.connects) {
      EXPECT_EQ(recorder.events.front(), "connected") << recorder.EventText();
      EXPECT_EQ(recorder.events.back(), "closed") << recorder.EventText();
      EXPECT_FALSE(socket.m_bTlsFailed);
    } else {
      // "connected" is reported after the handshake and not after the TCP connect, so a rejected
      // certificate must leave neither this event nor a line.
      EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "connected"), 0) << recorder.EventText();
      EXPECT_TRUE(recorder.lines.empty());
      EXPECT_TRUE(socket.m_bTlsFailed);
      EXPECT_NE(socket.GetLastTlsErrorText().Find(c.failure), -1) << socket.GetLastTlsErrorText().GetString();
      EXPECT_NE(log.find("◆◆◆ SSL SOCKET ERROR : "), std::string::npos) << log;
      EXPECT_NE(log.find(c.failure), std::string::npos) << log;
      EXPECT_NE(log.find("CASSLSocket::Connect1 :Exec_SSL_connect()"), std::string::npos) << log;
    }
  }
}

TEST_F(TlsSocketTest, TheSystemStoreDoesNotTrustTheTestCa) {
  Peer::Options options;
  options.tls = true;
  // The greeting could be read only after a completed handshake, so the empty list of lines below
  // shows that nothing was accepted from the unverified peer.
  Peer peer({Peer::Send("+OK secure")}, options);
  CASSLSocket socket(&account);  // no trust file: the system's store
  SocketRecorder recorder(socket);
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect(account.m_strServer, peer.Port()));
  ASSERT_TRUE(recorder.PumpUntilEnded());
  EXPECT_TRUE(socket.m_bTlsFailed);
  EXPECT_TRUE(recorder.lines.empty());
  EXPECT_NE(socket.GetLastTlsErrorText().Find("certificate verify failed"), -1)
      << socket.GetLastTlsErrorText().GetString();
}

TEST_F(TlsSocketTest, AStepDownIsStoredOnlyAfterASuccessfulHandshake) {
  // Each step-down is a new connection: one script per attempt.
  Peer::Options options;
  options.tls = true;
  options.certificate = {TestCertKind::kValid, 2048};
  options.stepLimit = 3000ms;
  // The first connection fails at level 3 because of the 2048-bit key; the second is made at level
  // 2 and succeeds. Only the second greeting may show up in the recorded lines.
  Peer peer(std::vector<Peer::Script>{{Peer::Send("+OK")}, {Peer::Send("+OK level two"), Peer::Close()}}, options);
  account.m_nSecurityLevel = 3;
  CASSLSocket socket(&account, Peer::CaFile());
  SocketRecorder recorder(socket);
  // Starts at a value that is no level. It is read inside the handler to show that the lower level
  // is already in the account when "connected" is reported.
  int levelWhenConnected = -1;
  recorder.onConnected = [&] { levelWhenConnected = account.m_nSecurityLevel.load(); };
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect(account.m_strServer, peer.Port()));
  ASSERT_TRUE(recorder.PumpUntilEnded());
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"+OK level two"}) << recorder.EventText();
  EXPECT_EQ(levelWhenConnected, 2);
  EXPECT_EQ(socket.GetSecurityLevel(), 2);
  std::string log = app.LogBytes(AppLog::User);
  EXPECT_NE(log.find("Retry, Security level down: 3->2, Reason: "), std::string::npos) << log;
  EXPECT_NE(log.find("EE certificate key too weak"), std::string::npos) << log;
}

TEST_F(TlsSocketTest, HowATlsConnectionEnds) {
  struct Case {
    const char* name;
    Peer::Script script;
    std::vector<std::string> lines;
    std::string lastEvent;
  };
  // The endings have the same codes as on a plain connection: the TLS layer must pass on a cut
  // line as WSAEDISCON and a reset as WSAECONNRESET, not as failures of its own.
  const Case cases[] = {
      {"close_notify after a line", {Peer::Send("+OK hi"), Peer::Close()}, {"+OK hi"}, "closed"},
      {"close inside a line", Peer::PartialLineThenClose("+OK 2 3"), {}, "error " + std::to_string(wsa::WSAEDISCON)},
      {"reset", {Peer::Send("+OK hi"), Peer::Stall(100ms), Peer::Reset()}, {"+OK hi"},
       "error " + std::to_string(wsa::WSAECONNRESET)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer::Options options;
    options.tls = true;
    Peer peer(c.script, options);
    CMailAccount owner;
    CASSLSocket socket(&owner, Peer::CaFile());
    SocketRecorder recorder(socket);
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect(CString(TestCa::kHostName), peer.Port()));
    ASSERT_TRUE(recorder.PumpUntilEnded()) << recorder.EventText();
    EXPECT_EQ(recorder.lines, c.lines);
    EXPECT_EQ(recorder.events.back(), c.lastEvent) << recorder.EventText();
  }
}

// More than one pass of reads: what the TLS layer has decrypted but the
// socket has not yet taken must still arrive.
TEST_F(TlsSocketTest, ALargeAnswerArrivesWhole) {
  Peer::Options options;
  options.tls = true;
  // 6,291,473 bytes; the odd 17 keep the size from being a multiple of a buffer size, so a short
  // last piece is tested too.
  constexpr size_t kBytes = 6 * 1024 * 1024 + 17;
  Peer peer({Peer::SendBytes("+OK big\r\n"), Peer::SendHugeLine(kBytes), Peer::Send("."), Peer::Close()}, options);
  CASSLSocket socket(&account, Peer::CaFile());
  SocketRecorder recorder(socket);
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect(account.m_strServer, peer.Port()));
  ASSERT_TRUE(recorder.PumpUntilEnded(60s));
  EXPECT_EQ(recorder.events.back(), "closed") << recorder.EventText();
  ASSERT_GE(recorder.lines.size(), 3u);
  EXPECT_EQ(recorder.lines.front(), "+OK big");
  EXPECT_EQ(recorder.lines.back(), ".");
  size_t body = 0;
  // Skips the first and the last line, "+OK big" and ".". What lies between are the pieces of the
  // huge line, and their sizes must add up to exactly what was sent.
  for (size_t i = 1; i + 1 < recorder.lines.size(); ++i) {
    EXPECT_LE(recorder.lines[i].size(), CASocket::kMaxLineBytes);
    body += recorder.lines[i].size();
  }
  EXPECT_EQ(body, kBytes);
}

TEST_F(TlsSocketTest, AServerThatNeverHandshakesLeavesTheSocketWaiting) {
  Peer peer({Peer::StallForever()});  // plain: it never answers the hello
  CASSLSocket socket(&account, Peer::CaFile());
  SocketRecorder recorder(socket);
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect(account.m_strServer, peer.Port()));
  // The wait is expected to run out: a silent peer gives the socket no reason to end by itself,
  // and no event either. Giving up is left to whoever owns the socket.
  EXPECT_FALSE(recorder.PumpUntilEnded(300ms));
  EXPECT_TRUE(socket.IsHandshaking());
  EXPECT_TRUE(recorder.events.empty());
  // Closing it (as the connect time-out does) ends it quietly.
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
  // A closed socket asks for no poll events, so a loop that still holds it has nothing to wait
  // for.
  EXPECT_EQ(socket.GetPollEvents(), 0);
  // The peer's script has no end of its own, so it must be stopped here.
  peer.Stop();
}

TEST(TlsLockTest, InitAndDeleteMayBeRepeatedAndThreadsCleanUp) {
  InitSSLCriticalSection();
  InitSSLCriticalSection();
  // This thread has used no TLS before, so its cleanup must also cope with having nothing to free.
  std::thread worker([] { CASSLSocket::FreeSSLEveryThread(); });
  worker.join();
  DeleteSSLCriticalSection();
  DeleteSSLCriticalSection();
  // Leaves the locks set up again, for tests that run after this one in the same process.
  InitSSLCriticalSection();
}

}  // namespace
