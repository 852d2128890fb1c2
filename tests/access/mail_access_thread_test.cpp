/*
 * Runs a CMailAccessThread through whole POP3 sessions against a local Dovecot or a scripted peer,
 * then checks its end report, problem bits and logs. The fixture owns the account, the options and
 * a virtual clock; Start() gives the thread a ScriptDialogue, which records each line in a shared
 * Seen and passes it to a handler, either the Login state machine or a test's own lambda. Handlers
 * run on the access thread and move the session on by setting m_eState before they send. Time-outs
 * come from advancing the clock and posting a tick, so those tests first wait until the session
 * has reached the point where it is to stall.
 */
#include "access/mail_access_thread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/a_ssl_socket.h"
#include "access/winsock_errors.h"
#include "mailmodel/mail_account.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/fake_pop3_peer.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_ca.h"

namespace {

using namespace std::chrono_literals;
using Peer = FakePop3Peer;

// The account, the Dovecot user and ExpectNoSecretInLogs all take the password from here; an
// account with another one would leave the log check searching for text that was never sent.
constexpr const char* kPassword = "Zq8-tanstaaf-Tk";

// What the test dialogue saw, shared with the test (the dialogue belongs
// to the thread). The access thread writes it under the mutex, so the test
// reads it under the mutex too.
struct Seen {
  // Takes the mutex itself, so it must not be called by code that already holds it: std::mutex is
  // not recursive.
  size_t LineCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return lineCount;
  }

  std::mutex mutex;
  std::vector<std::string> lines;  // the first 1000; long ones by length only
  // Goes on counting after the first 1000 lines, as longest and bytes do, so the totals hold for
  // any amount of input.
  size_t lineCount = 0;
  size_t longest = 0;
  size_t bytes = 0;
  CString mechanism;
  bool failed = false;
};

using Handler = std::function<void(CMailAccessThread&, const CStringA&)>;

// The thread owns the dialogue through a unique_ptr, while the results sit behind a shared_ptr, so
// the test can still read them once the dialogue is gone.
class ScriptDialogue : public IMailAccessDialogue {
 public:
  ScriptDialogue(Handler handler, std::shared_ptr<Seen> seen) : m_handler(std::move(handler)), m_seen(std::move(seen)) {}

  // Drains the queue rather than taking one line per call, so a reply that arrives in one piece,
  // such as "+OK", "LOGIN" and ".", is handled line by line and in order.
  void OnReceiveLines(CMailAccessThread& thread) override {
    CStringA line;
    while (thread.TakeLine(line)) {
      {
        // The lock ends with this block, before the handler runs: Login locks the same mutex to
        // store the mechanism and would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(m_seen->mutex);
        size_t n = static_cast<size_t>(line.GetLength());
        ++m_seen->lineCount;
        m_seen->longest = std::max(m_seen->longest, n);
        m_seen->bytes += n;
        if (m_seen->lines.size() < 1000) {
          // With at most 1000 entries of at most 1000 bytes each, the record stays near 1 MB
          // however much the peer sends.
          m_seen->lines.push_back(n <= 1000 ? line.str() : "(" + std::to_string(n) + " bytes)");
        }
      }
      thread.m_strLastRecv = line;
      // After a shutdown the remaining lines are still taken and counted, but the handler no
      // longer sees them and so cannot send another command.
      if (thread.m_bShutdown) continue;
      m_handler(thread, line);
    }
  }
  void OnAccessFailed(CMailAccessThread& /*thread*/) override {
    std::lock_guard<std::mutex> lock(m_seen->mutex);
    m_seen->failed = true;
  }

 private:
  Handler m_handler;
  std::shared_ptr<Seen> m_seen;
};

// A small login dialogue: USER / PASS or AUTH, then STAT and QUIT.
class Login {
 public:
  explicit Login(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}

  // Called once for each received line; m_eState tells which command the line answers. Each case
  // that sends sets the state that will await the reply, so the next line is judged by it.
  void operator()(CMailAccessThread& t, const CStringA& line) {
    // One character is enough for both forms of positive reply: "+OK" and the "+ " that carries an
    // AUTH challenge.
    const bool positive = line.Left(1) == "+";
    CMailAccount& account = *t.GetAccount();
    if (t.m_eState == Pop3State::kAuthQuery) {
      // The first line after AUTH is the status, the following ones are the list, and "." ends it.
      // For "+OK", "LOGIN", "." the first sets m_collecting, the second is stored and the third
      // leads to the choice of mechanism.
      if (!m_collecting) {
        if (!positive) return Fail(t, 2);
        m_collecting = true;
        return;
      }
      if (line != ".") {
        CStringA mechanism = line;
        mechanism.TrimRight();
        m_AuthMechanisms.push_back(mechanism);
        return;
      }
      m_collecting = false;
      if (!t.GetSecurity()->SelectMechanism(m_AuthMechanisms)) return Fail(t, 2);
      m_mechanism = t.GetSecurity()->GetMechanism();
      {
        // Only the copy in Seen needs the lock; m_mechanism itself is used on the access thread
        // alone.
        std::lock_guard<std::mutex> lock(m_seen->mutex);
        m_seen->mechanism = m_mechanism;
      }
      t.m_eState = Pop3State::kAuthCom;
      // The number of answers owed to the server: LOGIN asks for the user name and the password
      // separately, CRAM-MD5 sends a single challenge.
      m_nAuthSteps = m_mechanism == L"LOGIN" ? 2 : 1;
      t.SendCommand(CStringA("AUTH ") + CStringA(m_mechanism));
      return;
    }
    // A refused QUIT is let through, since the session is over either way and the kQuit case below
    // still has to shut down the connection.
    if (!positive && t.m_eState != Pop3State::kQuit) {
      // USER and PASS have codes of their own, the greeting has 1, and everything else, including
      // a refused AUTH answer, gives 2. That is why the secrets test expects PROB_AUTHORIZATION
      // for a refused PASS but PROB_AUTHENTICATION for a refused AUTH LOGIN.
      UINT code = t.m_eState == Pop3State::kUser ? 4u : t.m_eState == Pop3State::kPass ? 5u : t.m_eState == Pop3State::kConn ? 1u : 2u;
      return Fail(t, code);
    }
    switch (t.m_eState) {
      case Pop3State::kConn:
        if (account.m_nAuthMethod == kAuthMethodAuth) {
          t.m_eState = Pop3State::kAuthQuery;
          t.SendCommand("AUTH");
        } else {
          t.m_eState = Pop3State::kUser;
          t.SendCommand(CStringA("USER ") + CStringA(account.m_strAccount));
        }
        break;
      case Pop3State::kUser:
        t.m_eState = Pop3State::kPass;
        t.SendCommand(CStringA("PASS ") + CStringA(account.m_strPassword));
        break;
      case Pop3State::kAuthCom:
      case Pop3State::kAuthReq:
        // For LOGIN the count goes from 2 to 1 with the user name and to 0 with the password; the
        // server's final "+OK" then finds 0 and falls through to STAT, just as the reply to PASS
        // does. CRAM-MD5 gets there after one answer.
        if (m_nAuthSteps > 0) {
          t.m_eState = Pop3State::kAuthReq;
          CMailSecurity* security = t.GetSecurity();
          security->BeginAuth(L"", L"");
          CStringA challenge = CMailSecurity::GetChallengeText(line);
          CStringA answer;
          BOOL ok = m_mechanism == L"CRAM-MD5" ? security->CramMd5Response(answer, challenge, &account)
                                               : security->LoginResponse(answer, challenge, &account);
          // A challenge that the mechanism cannot answer ends the login with nothing further sent,
          // so "AUTH LOGIN" stays the last command, as the unknown-challenge case checks.
          if (!ok) return Fail(t, 2);
          --m_nAuthSteps;
          // The answer is secret from its first byte, so the whole line is masked; for PASS the
          // tests expect the command word to stay readable and only the password to be starred.
          t.SendCommand(answer, LineSecrecy::kWhole);
          break;
        }
        [[fallthrough]];
      case Pop3State::kPass:
        t.m_eState = Pop3State::kStat;
        t.SendCommand("STAT");
        break;
      case Pop3State::kStat:
        t.m_eState = Pop3State::kQuit;
        t.SendCommand("QUIT");
        break;
      // Only the sending side is shut down here; the thread ends once the server has closed its
      // side too, or when the wait for that runs out.
      case Pop3State::kQuit:
        t.m_eState = Pop3State::kClose;
        t.ShutDownSending();
        break;
      default:
        break;
    }
  }

 private:
  // Records the error before shutting down and leaves m_eState at the step that failed.
  static void Fail(CMailAccessThread& t, UINT code) {
    t.SetMailAccessError(code);
    t.ShutDownSending();
  }

  std::shared_ptr<Seen> m_seen;
  bool m_collecting = false;
  CString m_mechanism;
  std::vector<CStringA> m_AuthMechanisms;
  int m_nAuthSteps = 0;
};

std::string Base64(std::string_view text) { return CMailSecurity::EncodeBase64(text).str(); }

// Binds to port 0, so the system picks a free port, and closes the socket without ever listening.
// A connect to the returned port is refused as long as no other program takes it in the meantime.
uint16_t ClosedPort() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(probe);
  return ntohs(addr.sin_port);
}

class AccessThreadTest : public ::testing::Test {
 protected:
  AccessThreadTest() {
    InitSSLCriticalSection();
    account.m_strMailAddress = L"alice@example.com";
    account.m_strServer = L"127.0.0.1";
    account.m_strAccount = L"alice";
    account.m_strPassword = CString(kPassword);
    // The thread's time-outs follow this clock, which stands still until a test advances it; a
    // slow machine therefore cannot cause one.
    options.pClock = &clock;
  }
  // The body runs before the members are destroyed, so the thread goes while the account and the
  // clock it points to still exist. If a test was skipped before Start(), the pointer is null and
  // the delete does nothing.
  ~AccessThreadTest() override { delete thread; }

  // May be called repeatedly in one test: each call replaces the previous thread and makes a new
  // Seen, so counts start from zero. An empty handler means a new Login, whose collecting flag and
  // step count start fresh as well.
  void Start(Handler handler = Handler()) {
    seen = std::make_shared<Seen>();
    if (!handler) handler = Login(seen);
    delete thread;
    thread = new CMailAccessThread(&account, options, std::make_unique<ScriptDialogue>(handler, seen));
    // Leaves the object to the fixture after the thread has ended; the tests still read its state
    // and error, and wait on it.
    thread->m_bAutoDelete = FALSE;
    // Set by the starter before the thread runs; the Dovecot test checks that it is cleared by the
    // end.
    account.m_bAccessRunning = TRUE;
    ASSERT_TRUE(thread->CreateThread());
  }
  // TLS needs the host name that the test certificate is issued for, and the test CA as trust
  // file. A later plain case resets just the port and the TLS flag; the name and the trust file
  // stay as they are.
  void UsePort(uint16_t port, bool tls = false) {
    account.m_nPort = port;
    account.m_bSSL = tls ? TRUE : FALSE;
    if (tls) {
      account.m_strServer = CString(TestCa::kHostName);
      options.strTlsTrustFile = TestCa::Get().CaFile();
    }
  }
  // With 0 this only polls. Ended(100) is used to show that something does not happen: it gives
  // the thread 100 ms of real time in which a premature end would show.
  bool Ended(DWORD ms = 0) const { return thread->Wait(ms) == WAIT_OBJECT_0; }
  bool WaitEnd() const { return Ended(30000); }
  // Measures its limit in real time, because the virtual clock does not move while the test waits.
  // Returns false at the limit, so callers wrap it in an assertion.
  static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // Moves the clock on and has the thread handle one tick; false when the
  // thread had already ended.
  bool Tick(std::chrono::milliseconds advance) {
    // Moved before the message is posted, so that the tick is handled at the new time.
    clock.Advance(static_cast<ULONGLONG>(advance.count()));
    // Read before posting; read afterwards, it could already include this tick, and the wait below
    // would look for one that never comes.
    int before = thread->m_nTicksHandled;
    if (Ended() || !thread->PostThreadMessage(WM_TELL_TIMER_EVENT, 0, 0)) return false;
    // A tick may itself end the thread, so the end also stops the wait and counts as handled.
    return WaitFor([&] { return thread->m_nTicksHandled > before || Ended(); });
  }
  // The end reports posted to the main window.
  std::vector<PostedMessage> Reports() const {
    std::vector<PostedMessage> reports;
    for (const PostedMessage& m : app.Posted()) {
      if (m.message == WM_COMMAND) reports.push_back(m);
    }
    return reports;
  }
  // Exactly one report is allowed, so a session that reports its end twice fails as well. For a
  // retry, the code is the account's id instead of an end code.
  void ExpectOneReport(WPARAM command, LPARAM code) const {
    std::vector<PostedMessage> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].wParam, command);
    EXPECT_EQ(reports[0].lParam, code);
  }
  std::string AllLogs() const {
    std::string all;
    for (AppLog log : {AppLog::User, AppLog::System, AppLog::Extended, AppLog::Mail, AppLog::Spam}) {
      all += app.LogBytes(log);
    }
    return all;
  }
  void ExpectNoSecretInLogs() const {
    std::string logs = AllLogs();
    EXPECT_EQ(logs.find(kPassword), std::string::npos);
    EXPECT_EQ(logs.find(Base64(kPassword)), std::string::npos);
    // A CRAM-MD5 answer is the Base64 of the user name, a space and a digest. "alice " is 6 bytes
    // and so fills exactly 8 Base64 characters without padding, which begin every such answer
    // whatever the digest is. The user name alone, as LOGIN sends it, encodes differently and is
    // not caught.
    EXPECT_EQ(logs.find(Base64(std::string("alice ")).substr(0, 8)), std::string::npos)
        << "the Base64 of a CRAM-MD5 answer";
  }

  RecordingAppServices app;
  CMailAccount account;
  CVirtualClock clock;
  CMailAccessOptions options;
  CMailAccessThread* thread = nullptr;
  std::shared_ptr<Seen> seen;
};

// ------------------------------------------------------------ dovecot

TEST_F(AccessThreadTest, LogsInToDovecotAndEndsWithoutProblem) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  struct Case {
    const char* name;
    bool tls;
    int authMethod;
    std::vector<std::string> mechanisms;
    TestCertRequest certificate;
    const wchar_t* mechanism;  // the one chosen, for AUTH
    // Each case starts at level 3. OpenSSL asks there for RSA keys of at least 3072 bits, so the
    // 2048-bit certificate is accepted only one level lower and the account is left at 2.
    int levelAfter;
  };
  const Case cases[] = {
      {"USER and PASS", false, 0, {"plain", "login", "cram-md5"}, {}, L"", 3},
      {"USER and PASS over TLS", true, 0, {"plain", "login", "cram-md5"}, {}, L"", 3},
      {"TLS with a 2048-bit key after the step-down", true, 0, {"plain"}, {TestCertKind::kValid, 2048}, L"", 2},
      {"AUTH with all three offered takes CRAM-MD5", false, kAuthMethodAuth, {"plain", "login", "cram-md5"}, {},
       L"CRAM-MD5", 3},
      {"AUTH LOGIN listed first still takes CRAM-MD5", true, kAuthMethodAuth, {"login", "cram-md5"}, {}, L"CRAM-MD5",
       3},
      {"AUTH LOGIN when it is the only answer", false, kAuthMethodAuth, {"plain", "login"}, {}, L"LOGIN", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the logs and posted messages of the previous case; without this, ExpectOneReport would
    // count its report too.
    app.Clear();
    DovecotOptions dovecot;
    dovecot.users = {{"alice", kPassword}};
    dovecot.mechanisms = c.mechanisms;
    dovecot.certificate = c.certificate;
    DovecotServer server(dovecot);
    server.AddMessage("alice", "Subject: hi\r\n\r\nbody\r\n");
    account.m_nAuthMethod = c.authMethod;
    // Set again for each case, because the step-down case leaves the account at 2.
    account.m_nSecurityLevel = 3;
    UsePort(c.tls ? server.Pop3sPort() : server.Pop3Port(), c.tls);
    Start();
    ASSERT_TRUE(WaitEnd());
    ExpectOneReport(kMailAccessReport, kMailAccessEndOk);
    EXPECT_EQ(account.m_uProblem.load(), 0u) << AllLogs();
    EXPECT_EQ(thread->m_eState, Pop3State::kClose);
    EXPECT_EQ(seen->mechanism, c.mechanism);
    EXPECT_EQ(account.m_nSecurityLevel.load(), c.levelAfter);
    EXPECT_FALSE(account.m_bAccessRunning);
    {
      std::lock_guard<std::mutex> lock(seen->mutex);
      ASSERT_GE(seen->lines.size(), 3u);
      // rfind with position 0 matches only at the start of the line, so 0 means that it begins
      // with "+OK".
      EXPECT_EQ(seen->lines[0].rfind("+OK", 0), 0u);
    }
    std::string user = app.LogBytes(AppLog::User);
    // Over TLS the negotiated version must follow the address; "TLSv" is a prefix, so any version
    // passes.
    EXPECT_NE(user.find(c.tls ? "POP3 CONNECTED (alice@example.com) SSLVersion=TLSv" : "POP3 CONNECTED (alice@example.com)"),
              std::string::npos);
    ExpectNoSecretInLogs();
  }
}

// ------------------------------------------------------------ TLS refusals

TEST_F(AccessThreadTest, ARefusedCertificateIsAFailedConnection) {
  struct Case {
    const char* name;
    TestCertKind kind;
    const char* reason;
  };
  const Case cases[] = {
      {"self-signed", TestCertKind::kSelfSigned, "self-signed certificate"},
      {"another host name", TestCertKind::kWrongHost, "hostname mismatch"},
      {"expired", TestCertKind::kExpired, "certificate has expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.Clear();
    Peer::Options peerOptions;
    peerOptions.tls = true;
    // 3072 bits satisfy level 3, so the refusal comes from the kind of certificate and not from
    // the key size. The level must accordingly still be 3 afterwards.
    peerOptions.certificate = {c.kind, 3072};
    Peer peer({Peer::Send("+OK never seen")}, peerOptions);
    account.m_nSecurityLevel = 3;
    UsePort(peer.Port(), true);
    Start();
    ASSERT_TRUE(WaitEnd());
    ExpectOneReport(kMailAccessReport, kMailAccessEndProblem);
    EXPECT_EQ(account.m_uProblem.load(), PROB_CONNECT);
    EXPECT_TRUE(seen->lines.empty());
    EXPECT_EQ(account.m_nSecurityLevel.load(), 3);
    // The verification reason has to reach both the account's last reply and the system log.
    EXPECT_NE(account.m_strLastReply.Find(CString(c.reason)), -1) << CStringA(account.m_strLastReply).GetString();
    EXPECT_NE(app.LogBytes(AppLog::System).find(c.reason), std::string::npos);
    EXPECT_TRUE(seen->failed);
  }
}

// ------------------------------------------------------------ time-outs

TEST_F(AccessThreadTest, AServerThatStopsAnsweringTimesOutAtTheConfiguredTime) {
  struct Case {
    const char* name;
    Peer::Script script;
    bool tls;  // the client speaks TLS to a plain peer that never answers
    int timeout;
    size_t commandsFirst;  // commands the peer must have seen before the clock moves
    UINT pop3Error;
    UINT problem;
  };
  // The configured times differ between the cases (60, 30 and 45 seconds), so a fixed time-out
  // would fail. Silence before the greeting or during the handshake counts as a failed connection;
  // silence after a command is a time-out, with an error code of its own for PASS.
  const Case cases[] = {
      {"no greeting", {Peer::StallForever()}, false, 60, 0, kPop3ErrorConnectTimeout, PROB_CONNECT},
      {"no TLS handshake", {Peer::StallForever()}, true, 60, 0, kPop3ErrorConnectTimeout, PROB_CONNECT},
      {"no answer to USER", {Peer::Send("+OK hi"), Peer::Expect("USER alice"), Peer::StallForever()}, false, 30, 1,
       kPop3ErrorTimeout, PROB_TIMEOUT},
      {"no answer to PASS",
       {Peer::Send("+OK hi"), Peer::Expect("USER alice"), Peer::Send("+OK"), Peer::ExpectPrefix("PASS "),
        Peer::StallForever()},
       false, 45, 2, kPop3ErrorPassTimeout, PROB_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.Clear();
    Peer peer(c.script);
    options.nTimeoutSeconds = c.timeout;
    UsePort(peer.Port(), c.tls);
    Start();
    // The clock may move only once the thread has taken the connection as
    // made (that resets its activity time); a plain connection says so in
    // the log, a TLS one never gets that far.
    ASSERT_TRUE(WaitFor([&] {
      return thread->m_bStarted && peer.Accepted() == 1 && peer.Commands().size() >= c.commandsFirst &&
             (c.tls || app.LogBytes(AppLog::System).find("POP3 CONNECTED (") != std::string::npos);
    }));
    // One second short of the limit: with 30 configured, the clock moves 29 seconds and the thread
    // must live on, then one more second must end it. Tick() returns only after the tick was
    // handled, so the check in between is meaningful.
    ASSERT_TRUE(Tick(std::chrono::seconds(c.timeout - 1)));
    EXPECT_FALSE(Ended(100)) << "ended before the time-out";
    ASSERT_TRUE(Tick(1s));
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(thread->m_uPOP3Error, c.pop3Error);
    EXPECT_EQ(account.m_uProblem.load(), c.problem);
    ExpectOneReport(kMailAccessReport, kMailAccessEndProblem);
    EXPECT_NE(app.LogBytes(AppLog::System).find("◆◆◆ POP3 CLOSE BY TIMEOUT (alice@example.com)"), std::string::npos);
    peer.Stop();
  }
}

TEST_F(AccessThreadTest, AStalledFetchIsRecoveredWithNoopAtHalfTheTimeout) {
  Peer peer({Peer::Send("+OK hi"), Peer::Expect("RETR 1"), Peer::Send("+OK 100 octets"), Peer::Send("Subject: x"),
             Peer::Expect("NOOP"), Peer::Send("+OK"), Peer::Expect("QUIT"), Peer::Send("+OK bye"), Peer::Close()});
  UsePort(peer.Port());
  // Written on the access thread and read only after WaitEnd(), so it needs no lock.
  CStringA commandAtRecovery;
  Start([&commandAtRecovery](CMailAccessThread& t, const CStringA& line) {
    if (t.m_eState == Pop3State::kConn) {
      t.m_eState = Pop3State::kRetr;
      t.SendCommand("RETR 1");
    } else if (t.m_eState == Pop3State::kTopRecover && line == "+OK") {
      commandAtRecovery = t.m_strCommand;
      t.m_eState = Pop3State::kQuit;
      t.SendCommand("QUIT");
    } else if (t.m_eState == Pop3State::kQuit) {
      t.m_eState = Pop3State::kClose;
      t.ShutDownSending();
    }
  });
  // The greeting, the RETR reply and the first mail line must all have arrived; only then is the
  // fetch the thing that stalls.
  ASSERT_TRUE(WaitFor([&] { return seen->LineCount() >= 3; }));
  ASSERT_TRUE(Tick(60s));
  ASSERT_TRUE(WaitEnd());
  // The handler never sends NOOP, so its place between the other two shows that the thread sent it
  // by itself after the tick.
  EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"RETR 1", "NOOP", "QUIT"}));
  EXPECT_EQ(thread->m_nResponseTimeout, 30);
  EXPECT_EQ(commandAtRecovery, "RETR 1") << "the NOOP is not the current command";
  ExpectOneReport(kMailAccessReport, kMailAccessEndOk);
}

TEST_F(AccessThreadTest, AServerThatDoesNotCloseAfterTheShutdownIsClosedAfter15Seconds) {
  Peer peer({Peer::Send("+OK hi"), Peer::StallForever()});
  UsePort(peer.Port());
  Start([](CMailAccessThread& t, const CStringA&) {
    t.m_eState = Pop3State::kClose;
    t.ShutDownSending();
  });
  ASSERT_TRUE(WaitFor([&] { return seen->LineCount() >= 1; }));
  // The limit is approached from below: still open at 14 seconds, closed at 14 + 1 = 15.
  ASSERT_TRUE(Tick(14s));
  EXPECT_FALSE(Ended(100));
  ASSERT_TRUE(Tick(1s));
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(account.m_uProblem.load(), PROB_TIMEOUT);
  EXPECT_NE(app.LogBytes(AppLog::System).find("*** CLOSE is not returned for SHUTDOWN. ***"), std::string::npos);
  peer.Stop();
}

TEST_F(AccessThreadTest, AForcedEndShutsDownThenClosesAfterFiveSeconds) {
  Peer peer({Peer::Send("+OK hi"), Peer::Expect("USER alice"), Peer::StallForever()});
  UsePort(peer.Port());
  Start();
  ASSERT_TRUE(WaitFor([&] { return peer.Commands().size() == 1; }));
  account.m_uProblemTemp |= PROB_FORCE_TERM;  // as CMailAccount::ForceTerminate does
  account.m_bForceTerminating = TRUE;
  // The first tick notices the flag and shuts down sending. The five seconds count from there: 4
  // more leave the thread running and the fifth ends it.
  ASSERT_TRUE(Tick(1s));
  EXPECT_TRUE(thread->m_bShutdown);
  EXPECT_NE(app.LogBytes(AppLog::System).find("◆◆◆ POP3 SHUTDOWN BY FORCE TERMINATE"), std::string::npos);
  ASSERT_TRUE(Tick(4s));
  EXPECT_FALSE(Ended(100));
  ASSERT_TRUE(Tick(1s));
  ASSERT_TRUE(WaitEnd());
  ExpectOneReport(kMailAccessReport, kMailAccessEndProblem);
  // Compared for equality, so the forced end must not add a time-out or network bit.
  EXPECT_EQ(account.m_uProblem.load(), PROB_FORCE_TERM);
  peer.Stop();
}

// ------------------------------------------------------------ network failures

TEST_F(AccessThreadTest, ADroppedConnectionIsANetworkFailureAndMayBeRetried) {
  struct Case {
    const char* name;
    Peer::Script script;
    int retries;
    UINT problem;
  };
  // Puts the greeting and USER before the given ending, so the connection breaks in mid-session
  // and counts as a data transfer failure; the last case has no greeting and gives PROB_CONNECT
  // instead.
  auto afterUser = [](Peer::Script tail) {
    Peer::Script s{Peer::Send("+OK hi"), Peer::Expect("USER alice")};
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
  };
  const Case cases[] = {
      {"dropped inside a reply line", afterUser(Peer::PartialLineThenClose("+OK send the pass")), 1,
       PROB_NETWORK_DATA_TRANSFER},
      {"dropped inside a reply line, no retry left", afterUser(Peer::PartialLineThenClose("+OK send")), 0,
       PROB_NETWORK_DATA_TRANSFER},
      {"reset", afterUser({Peer::Reset()}), 0, PROB_NETWORK_DATA_TRANSFER},
      {"closed in order before QUIT", afterUser({Peer::Close()}), 0, PROB_NETWORK_DATA_TRANSFER},
      {"closed before the greeting", {Peer::Close()}, 0, PROB_CONNECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.Clear();
    Peer peer(c.script);
    UsePort(peer.Port());
    account.m_nRetriesLeft = c.retries;
    // Set so that the check after the run shows the failure clearing it.
    account.m_bShouldUpdateMailList = TRUE;
    Start();
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(account.m_uProblem.load(), c.problem);
    EXPECT_FALSE(account.m_bShouldUpdateMailList);
    EXPECT_TRUE(seen->failed);
    // With a retry left, the thread posts a retry request in place of the final report and uses up
    // one: 1 becomes 0. The problem bits are set in both cases.
    if (c.retries > 0) {
      ExpectOneReport(kMailAccessRetry, static_cast<LPARAM>(account.GetAccountId()));
      EXPECT_EQ(account.m_nRetriesLeft, c.retries - 1);
    } else {
      ExpectOneReport(kMailAccessReport, kMailAccessEndProblem);
    }
  }
}

TEST_F(AccessThreadTest, ARefusedConnectionSetsTheConnectBits) {
  UsePort(ClosedPort());
  Start();
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(account.m_uProblem.load(), PROB_NETWORK_CONNECT | PROB_NETWORK_REFUSED | PROB_CONNECT);
  EXPECT_EQ(thread->GetSocket(), nullptr);
  ExpectOneReport(kMailAccessReport, kMailAccessEndProblem);
  // The refusal is logged under its Winsock number, WSAECONNREFUSED, although the test uses POSIX
  // sockets.
  EXPECT_NE(app.LogBytes(AppLog::System).find("SocketError= 10061"), std::string::npos);
}

TEST_F(AccessThreadTest, AnErrorWithoutLanIsIgnored) {
  // The same refused connection as in the test above; with no flags reported by the application
  // services, it ends as a success and is only marked as ignored.
  app.internetFlags = 0;
  UsePort(ClosedPort());
  Start();
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(account.m_uProblem.load(), 0u);
  EXPECT_TRUE(account.m_bProblemIgnored);
  ExpectOneReport(kMailAccessReport, kMailAccessEndOk);
}

TEST_F(AccessThreadTest, AnOverlongLineArrivesInBoundedPieces) {
  constexpr size_t kHuge = 8 * 1024 * 1024;
  Peer peer({Peer::Send("+OK hi"), Peer::Expect("RETR 1"), Peer::Send("+OK"), Peer::SendHugeLine(kHuge),
             Peer::Send("."), Peer::Expect("QUIT"), Peer::Send("+OK"), Peer::Close()});
  UsePort(peer.Port());
  Start([](CMailAccessThread& t, const CStringA& line) {
    if (t.m_eState == Pop3State::kConn) {
      t.m_eState = Pop3State::kRetr;
      t.SendCommand("RETR 1");
    } else if (t.m_eState == Pop3State::kRetr && line == ".") {
      t.m_eState = Pop3State::kQuit;
      t.SendCommand("QUIT");
    } else if (t.m_eState == Pop3State::kQuit) {
      t.m_eState = Pop3State::kClose;
      t.ShutDownSending();
    }
  });
  ASSERT_TRUE(WaitEnd());
  ExpectOneReport(kMailAccessReport, kMailAccessEndOk);
  std::lock_guard<std::mutex> lock(seen->mutex);
  // No single piece may exceed the limit, which bounds the memory one line can take.
  EXPECT_LE(seen->longest, CASocket::kMaxLineBytes);
  // "+OK hi", "+OK", the pieces, ".", "+OK": every byte of the line came.
  EXPECT_EQ(seen->bytes, 6 + 3 + kHuge + 1 + 3);
  // Four short lines plus the pieces. Adding kMaxLineBytes - 1 before dividing rounds up, so a
  // remainder counts as one more piece and an exact multiple adds none.
  EXPECT_EQ(seen->lineCount, 4 + (kHuge + CASocket::kMaxLineBytes - 1) / CASocket::kMaxLineBytes);
}

// ------------------------------------------------------------ secrets

TEST_F(AccessThreadTest, ARefusedLoginKeepsTheSecretsOutOfTheLogsAndTheStoredCommand) {
  struct Case {
    const char* name;
    int authMethod;
    Peer::Script script;
    UINT problem;
    // What the account must keep as its last command: one star for each secret byte, so the length
    // stays the same.
    std::string storedCommand;
  };
  const std::string stars(std::string(kPassword).size(), '*');
  const Case cases[] = {
      {"PASS refused", 0,
       {Peer::Send("+OK hi"), Peer::Expect("USER alice"), Peer::Send("+OK"),
        Peer::Expect(std::string("PASS ") + kPassword), Peer::Send("-ERR no")},
       PROB_AUTHORIZATION, "PASS " + stars},
      {"AUTH LOGIN password refused", kAuthMethodAuth,
       {Peer::Send("+OK hi"), Peer::Expect("AUTH"), Peer::SendBytes("+OK\r\nLOGIN\r\n.\r\n"), Peer::Expect("AUTH LOGIN"),
        Peer::Send("+ " + Base64("Username:")), Peer::Expect(Base64("alice")), Peer::Send("+ " + Base64("Password:")),
        Peer::Expect(Base64(kPassword)), Peer::Send("-ERR no")},
       PROB_AUTHENTICATION, std::string(Base64(kPassword).size(), '*')},
      {"AUTH LOGIN with an unknown challenge", kAuthMethodAuth,
       {Peer::Send("+OK hi"), Peer::Expect("AUTH"), Peer::SendBytes("+OK\r\nLOGIN\r\n.\r\n"), Peer::Expect("AUTH LOGIN"),
        Peer::Send("+ " + Base64("Who are you?")), Peer::ExpectClose()},
       PROB_AUTHENTICATION, "AUTH LOGIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.Clear();
    Peer peer(c.script);
    UsePort(peer.Port());
    account.m_nAuthMethod = c.authMethod;
    Start();
    ASSERT_TRUE(WaitEnd());
    // The client may end before the peer has worked through its script, so the peer is awaited
    // before its result is read.
    ASSERT_TRUE(peer.WaitUntilDone(10s));
    EXPECT_TRUE(peer.Completed()) << peer.EventText();
    EXPECT_EQ(account.m_uProblem.load(), c.problem);
    EXPECT_EQ(CStringA(account.m_strLastCommand).str(), c.storedCommand);
    ExpectOneReport(kMailAccessReport, kMailAccessEndProblem);
    ExpectNoSecretInLogs();
  }
}

TEST_F(AccessThreadTest, ASecurityLibraryThatCannotLoadFailsTheLoginBeforeConnecting) {
  class NoLibrary : public ISspiPort {
   public:
    bool Load(const CString&) override { return false; }
    bool QueryPackage(const CString&, ULONG&) override { return false; }
    std::unique_ptr<ISspiSession> AcquireCredentials(const CString&, const CString&, const CString&,
                                                     const CString&) override {
      return nullptr;
    }
  } port;
  // Installed before Start(), because the access thread uses whichever port is set while it runs,
  // and put back only after that thread has ended.
  ISspiPort* previous = SetSspiPort(&port);
  Peer peer({Peer::Send("+OK hi")});
  UsePort(peer.Port());
  account.m_nAuthMethod = kAuthMethodAuth;
  Start();
  ASSERT_TRUE(WaitEnd());
  SetSspiPort(previous);
  EXPECT_EQ(account.m_uProblem.load(), PROB_AUTHENTICATION);
  // The peer would have greeted a client; no accepted connection shows that the login was given up
  // before connecting.
  EXPECT_EQ(peer.Accepted(), 0);
  ExpectOneReport(kMailAccessReport, kMailAccessEndProblem);
  EXPECT_NE(app.LogBytes(AppLog::System).find("return FALSE: !m_pSecurity->InitLibrary()"), std::string::npos);
}

TEST(AccessThreadStateTest, StateNames) {
  EXPECT_STREQ(CMailAccessThread::GetStateName(Pop3State::kInit), "STATE_INIT");
  EXPECT_STREQ(CMailAccessThread::GetStateName(Pop3State::kTopRecover), "STATE_TOP_RECOVER");
  EXPECT_STREQ(CMailAccessThread::GetStateName(Pop3State::kClose), "STATE_CLOSE");
  // A value outside the enumeration must still give a printable name.
  EXPECT_STREQ(CMailAccessThread::GetStateName(static_cast<Pop3State>(99)), "(UNKNOWN STATE)");
}

}  // namespace
