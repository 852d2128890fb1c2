// The POP3 servers the access tests talk to, driven here with plain
// sockets and OpenSSL, so that a fault in them is not mistaken for one in
// the client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/dovecot_server.h"
#include "tests/support/fake_pop3_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace {

using namespace std::chrono_literals;
using Peer = FakePop3Peer;

// Every read and write gives up after this; nothing here waits longer.
constexpr int kIoLimitSeconds = 10;

enum class End { kEof, kReset, kTimeout, kError };

const char* EndName(End end) {
  switch (end) {
    case End::kEof: return "end of stream";
    case End::kReset: return "reset";
    case End::kTimeout: return "time-out";
    case End::kError: return "error";
  }
  return "?";
}

// A blocking test client with time limits, plain or TLS from the first byte.
class Client {
 public:
  explicit Client(uint16_t port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{kIoLimitSeconds, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() {
    if (m_ssl) SSL_free(m_ssl);
    if (m_ctx) SSL_CTX_free(m_ctx);
    if (m_fd >= 0) close(m_fd);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return m_connected; }

  // Verifies the chain against caFile and the name host; false when the
  // handshake fails, with VerifyResult() telling why verification did.
  bool StartTls(const std::string& caFile, const std::string& host, int securityLevel) {
    m_ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(m_ctx, securityLevel);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(m_ctx, caFile.c_str(), nullptr) != 1) return false;
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    SSL_set_tlsext_host_name(m_ssl, host.c_str());
    SSL_set1_host(m_ssl, host.c_str());
    bool ok = SSL_connect(m_ssl) == 1;
    ERR_clear_error();
    return ok;
  }
  long VerifyResult() const { return m_ssl ? SSL_get_verify_result(m_ssl) : -1; }

  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n;
      if (m_ssl) {
        size_t done = 0;
        n = SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &done) == 1 ? static_cast<ssize_t>(done) : -1;
      } else {
        n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      }
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  bool SendLine(std::string_view line) { return Send(std::string(line) + "\r\n"); }

  // One line without its CR LF, or nothing when the stream ends first.
  std::optional<std::string> ReadLine() {
    size_t eol;
    while ((eol = m_input.find("\r\n")) == std::string::npos) {
      if (!Fill()) return std::nullopt;
    }
    std::string line = m_input.substr(0, eol);
    m_input.erase(0, eol + 2);
    return line;
  }

  std::string Command(std::string_view command) {
    if (!SendLine(command)) return "(send failed)";
    return ReadLine().value_or("(no answer)");
  }

  // The body of a multi-line answer, dot-unstuffed, each line with CR LF.
  std::optional<std::string> ReadBody() {
    std::string body;
    for (;;) {
      std::optional<std::string> line = ReadLine();
      if (!line) return std::nullopt;
      if (*line == ".") return body;
      body += (line->rfind("..", 0) == 0 ? line->substr(1) : *line) + "\r\n";
    }
  }

  // Everything up to the end of the stream, and how it ended.
  End ReadToEnd(std::string& bytes) {
    while (Fill()) {
    }
    bytes += m_input;
    m_input.clear();
    return *m_lastEnd;
  }

  // True when nothing arrives within the time.
  bool QuietFor(std::chrono::milliseconds time) {
    if (!m_input.empty() || (m_ssl && SSL_pending(m_ssl) > 0)) return false;
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(time.count())) == 0;
  }

  void Close() {
    if (m_ssl) SSL_shutdown(m_ssl);
    shutdown(m_fd, SHUT_RDWR);
  }

 private:
  // Reads once; false, with m_lastEnd set, when the stream is over.
  bool Fill() {
    if (m_lastEnd) return false;
    char buf[64 * 1024];
    ssize_t n;
    int err = 0;
    if (m_ssl) {
      size_t got = 0;
      int r = SSL_read_ex(m_ssl, buf, sizeof buf, &got);
      n = r == 1 ? static_cast<ssize_t>(got) : (SSL_get_error(m_ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
      err = errno;
      ERR_clear_error();
    } else {
      n = recv(m_fd, buf, sizeof buf, 0);
      err = errno;
    }
    if (n > 0) {
      m_input.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n == 0) m_lastEnd = End::kEof;
    else if (err == ECONNRESET) m_lastEnd = End::kReset;
    else if (err == EAGAIN || err == EWOULDBLOCK) m_lastEnd = End::kTimeout;
    else m_lastEnd = End::kError;
    return false;
  }

  int m_fd = -1;
  bool m_connected = false;
  SSL_CTX* m_ctx = nullptr;
  SSL* m_ssl = nullptr;
  std::string m_input;
  std::optional<End> m_lastEnd;
};

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    static const char kHex[] = "0123456789abcdef";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::string HmacMd5Hex(const std::string& key, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &len);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    static const char kHex[] = "0123456789abcdef";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::string();
  out.resize(static_cast<size_t>(n));
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) out.pop_back();
  return out;
}

// The APOP timestamp of a greeting ("<...@...>"), or "".
std::string Timestamp(const std::string& greeting) {
  size_t open = greeting.find('<');
  size_t close = greeting.find('>', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return std::string();
  std::string stamp = greeting.substr(open, close - open + 1);
  return stamp.find('@') != std::string::npos ? stamp : std::string();
}

// Logs in with USER / PASS; the last answer.
std::string LogIn(Client& client, const std::string& user, const std::string& password) {
  if (!client.ReadLine()) return "(no greeting)";
  std::string answer = client.Command("USER " + user);
  if (answer.rfind("+OK", 0) != 0) return answer;
  return client.Command("PASS " + password);
}

// number -> unique id, from UIDL.
std::vector<std::pair<std::string, std::string>> Uidl(Client& client) {
  std::vector<std::pair<std::string, std::string>> ids;
  if (client.Command("UIDL").rfind("+OK", 0) != 0) return ids;
  std::optional<std::string> body = client.ReadBody();
  for (size_t pos = 0; body && pos < body->size();) {
    size_t eol = body->find("\r\n", pos);
    std::string line = body->substr(pos, eol - pos);
    size_t space = line.find(' ');
    ids.emplace_back(line.substr(0, space), line.substr(space + 1));
    pos = eol + 2;
  }
  return ids;
}

std::string Message(const std::string& subject, const std::string& body = "hello\r\n") {
  return "From: sender@example.com\r\nTo: alice@example.com\r\nSubject: " + subject + "\r\n\r\n" + body;
}

// ---------------------------------------------------------------- dovecot

TEST(DovecotServerTest, GreetingCarriesAnApopTimestampOnlyWhenApopIsOn) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  for (bool apop : {true, false}) {
    SCOPED_TRACE(apop ? "APOP on" : "APOP off");
    DovecotOptions options;
    options.apop = apop;
    DovecotServer server(options);
    Client client(server.Pop3Port());
    std::optional<std::string> greeting = client.ReadLine();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->rfind("+OK", 0), 0u) << *greeting;
    EXPECT_EQ(!Timestamp(*greeting).empty(), apop) << *greeting;
  }
}

TEST(DovecotServerTest, UserPassLogsInToTheUsersOwnMailbox) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotOptions options;
  options.users = {{"alice", "secret"}, {"bob", "pa ss{PLAIN}word"}};
  DovecotServer server(options);
  server.AddMessage("alice", Message("one"));
  server.AddMessage("alice", Message("two"));
  server.AddMessage("bob", Message("three"));

  struct Case {
    const char* user;
    const char* password;
    const char* stat;
  };
  const Case cases[] = {
      {"alice", "secret", "+OK 2 "},
      {"bob", "pa ss{PLAIN}word", "+OK 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Client client(server.Pop3Port());
    EXPECT_EQ(LogIn(client, c.user, c.password).rfind("+OK", 0), 0u) << server.LogText();
    EXPECT_EQ(client.Command("STAT").rfind(c.stat, 0), 0u);
    EXPECT_EQ(client.Command("QUIT").rfind("+OK", 0), 0u);
  }
}

// The only wrong-password case: dovecot holds each failure back a while.
TEST(DovecotServerTest, WrongPasswordIsRefused) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  Client client(server.Pop3Port());
  EXPECT_EQ(LogIn(client, "alice", "wrong").rfind("-ERR", 0), 0u);
}

TEST(DovecotServerTest, ApopAndCramMd5LogInWithThePlainPassword) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  {
    Client client(server.Pop3Port());
    std::optional<std::string> greeting = client.ReadLine();
    ASSERT_TRUE(greeting);
    std::string stamp = Timestamp(*greeting);
    ASSERT_FALSE(stamp.empty()) << *greeting;
    EXPECT_EQ(client.Command("APOP alice " + Md5Hex(stamp + "secret")).rfind("+OK", 0), 0u)
        << server.LogText();
  }
  {
    Client client(server.Pop3Port());
    ASSERT_TRUE(client.ReadLine());
    std::string challenge = client.Command("AUTH CRAM-MD5");
    ASSERT_EQ(challenge.rfind("+ ", 0), 0u) << challenge;
    std::string decoded = Unbase64(challenge.substr(2));
    ASSERT_EQ(decoded.front(), '<') << decoded;
    EXPECT_EQ(client.Command(Base64("alice " + HmacMd5Hex("secret", decoded))).rfind("+OK", 0), 0u)
        << server.LogText();
  }
}

TEST(DovecotServerTest, AuthListsTheMechanismsInTheConfiguredOrder) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  struct Case {
    std::vector<std::string> mechanisms;
    std::string listed;
  };
  const Case cases[] = {
      {{"cram-md5", "plain", "login"}, "CRAM-MD5\r\nPLAIN\r\nLOGIN\r\n"},
      {{"login", "cram-md5"}, "LOGIN\r\nCRAM-MD5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    DovecotOptions options;
    options.mechanisms = c.mechanisms;
    options.apop = true;  // on, and still not listed
    DovecotServer server(options);
    Client client(server.Pop3Port());
    ASSERT_TRUE(client.ReadLine());
    EXPECT_EQ(client.Command("AUTH").rfind("+OK", 0), 0u);
    EXPECT_EQ(client.ReadBody().value_or("(cut)"), c.listed);
  }
}

TEST(DovecotServerTest, UidlIdsStayTheSameAcrossSessions) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  server.AddMessage("alice", Message("one"));
  server.AddMessage("alice", Message("two"));
  std::vector<std::pair<std::string, std::string>> first;
  {
    Client client(server.Pop3Port());
    ASSERT_EQ(LogIn(client, "alice", "secret").substr(0, 3), "+OK");
    first = Uidl(client);
    client.Command("QUIT");
  }
  ASSERT_EQ(first.size(), 2u);
  server.AddMessage("alice", Message("three"));
  Client client(server.Pop3Port());
  ASSERT_EQ(LogIn(client, "alice", "secret").substr(0, 3), "+OK");
  std::vector<std::pair<std::string, std::string>> second = Uidl(client);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(second[1], first[1]);
  std::set<std::string> ids;
  for (const auto& [number, id] : second) ids.insert(id);
  EXPECT_EQ(ids.size(), 3u) << "unique ids repeat";
}

TEST(DovecotServerTest, RetrReturnsTheAddedMessageByteForByte) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  // A line that is only a dot, and one that begins with one, must survive
  // the transfer's dot-stuffing.
  const std::string message = Message("dots", "first\r\n.\r\n.hidden\r\n\r\nlast\r\n");
  std::string key = server.AddMessage("alice", message);
  EXPECT_EQ(server.MessageKeys("alice"), std::vector<std::string>{key});
  Client client(server.Pop3Port());
  ASSERT_EQ(LogIn(client, "alice", "secret").substr(0, 3), "+OK");
  std::string answer = client.Command("RETR 1");
  EXPECT_EQ(answer, "+OK " + std::to_string(message.size()) + " octets");
  EXPECT_EQ(client.ReadBody().value_or("(cut)"), message);
}

TEST(DovecotServerTest, DeleThenQuitRemovesExactlyThatMessageFile) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  std::string one = server.AddMessage("alice", Message("one"));
  std::string two = server.AddMessage("alice", Message("two"));
  std::string three = server.AddMessage("alice", Message("three"));
  ASSERT_EQ(server.MessageCount("alice"), 3u);

  Client client(server.Pop3Port());
  ASSERT_EQ(LogIn(client, "alice", "secret").substr(0, 3), "+OK");
  // The server numbers messages in an order of its own: find "two".
  std::string number;
  for (int n = 1; n <= 3 && number.empty(); ++n) {
    ASSERT_EQ(client.Command("TOP " + std::to_string(n) + " 0").rfind("+OK", 0), 0u);
    if (client.ReadBody().value_or("").find("Subject: two\r\n") != std::string::npos) number = std::to_string(n);
  }
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(client.Command("DELE " + number).rfind("+OK", 0), 0u);
  // Nothing is removed before QUIT.
  EXPECT_EQ(server.MessageCount("alice"), 3u);
  EXPECT_EQ(client.Command("QUIT").rfind("+OK", 0), 0u);
  std::string rest;
  client.ReadToEnd(rest);

  std::vector<std::string> expected = {one, three};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(server.MessageKeys("alice"), expected);
  EXPECT_EQ(server.MessagePath("alice", two), "");
  EXPECT_NE(server.MessagePath("alice", one), "");
}

TEST(DovecotServerTest, TlsOnThePop3sPortVerifiesAgainstTheTestCa) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  struct Case {
    const char* name;
    TestCertRequest certificate;
    int securityLevel;
    long verifyResult;
  };
  const Case cases[] = {
      {"valid for localhost", {TestCertKind::kValid, 3072}, 3, X509_V_OK},
      {"another host name", {TestCertKind::kWrongHost, 3072}, 2, X509_V_ERR_HOSTNAME_MISMATCH},
      {"2048-bit key at level 3", {TestCertKind::kValid, 2048}, 3, X509_V_ERR_EE_KEY_TOO_SMALL},
      {"2048-bit key at level 2", {TestCertKind::kValid, 2048}, 2, X509_V_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DovecotOptions options;
    options.certificate = c.certificate;
    DovecotServer server(options);
    Client client(server.Pop3sPort());
    bool ok = client.StartTls(server.CaFile(), TestCa::kHostName, c.securityLevel);
    EXPECT_EQ(client.VerifyResult(), c.verifyResult)
        << X509_verify_cert_error_string(client.VerifyResult());
    EXPECT_EQ(ok, c.verifyResult == X509_V_OK);
    if (ok) {
      EXPECT_EQ(client.ReadLine().value_or("").rfind("+OK", 0), 0u);
      EXPECT_EQ(client.Command("USER alice"), "+OK");
      EXPECT_EQ(client.Command("PASS secret").rfind("+OK", 0), 0u);
    }
  }
}

TEST(DovecotServerTest, StopEndsEveryProcessAndClosesThePorts) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  {
    // A session leaves a pop3 process of its own behind the master.
    Client client(server.Pop3Port());
    ASSERT_EQ(LogIn(client, "alice", "secret").substr(0, 3), "+OK");
  }
  std::vector<pid_t> pids = server.ProcessIds();
  ASSERT_GE(pids.size(), 2u);
  uint16_t port = server.Pop3Port();
  server.Stop();
  EXPECT_EQ(server.Pid(), 0);
  for (pid_t pid : pids) {
    std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    bool gone = close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
    EXPECT_TRUE(gone) << "process " << pid << " still runs: " << stat;
  }
  Client client(port);
  EXPECT_FALSE(client.Connected() && client.ReadLine());
  server.Stop();  // a second time is harmless
}

TEST(DovecotServerTest, UnusableOptionsAreRefusedBeforeStarting) {
  struct Case {
    const char* name;
    DovecotUser user;
    std::vector<std::string> mechanisms;
  };
  const Case cases[] = {
      {"a name that leaves the home folder", {"../alice", "secret"}, {"plain"}},
      {"a name with a field separator", {"al:ice", "secret"}, {"plain"}},
      {"a password with a field separator", {"alice", "se:cret"}, {"plain"}},
      {"a password with a line break", {"alice", "secret\nbob:{PLAIN}x"}, {"plain"}},
      {"a mechanism that is another setting", {"alice", "secret"}, {"plain\nssl = no"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DovecotOptions options;
    options.users = {c.user};
    options.mechanisms = c.mechanisms;
    EXPECT_THROW(DovecotServer server(options), std::invalid_argument);
  }
}

// ---------------------------------------------------------------- fake peer

TEST(FakePop3PeerTest, PlaysTheScriptAndRecordsTheCommands) {
  Peer::Script script = Peer::Login("alice", "secret", "+OK fake ready");
  script.push_back(Peer::Expect("STAT"));
  script.push_back(Peer::Send("+OK 2 320"));
  script.push_back(Peer::ExpectPrefix("QUIT"));
  script.push_back(Peer::Send("+OK bye"));
  script.push_back(Peer::ExpectClose());
  Peer peer(script);

  Client client(peer.Port());
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.ReadLine().value_or(""), "+OK fake ready");
  EXPECT_EQ(client.Command("USER alice"), "+OK");
  EXPECT_EQ(client.Command("PASS secret"), "+OK logged in");
  EXPECT_EQ(client.Command("STAT"), "+OK 2 320");
  EXPECT_EQ(client.Command("QUIT"), "+OK bye");
  client.Close();

  ASSERT_TRUE(peer.WaitUntilDone(10s));
  EXPECT_TRUE(peer.Completed()) << peer.EventText();
  EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"USER alice", "PASS secret", "STAT", "QUIT"}));
  EXPECT_EQ(peer.Accepted(), 1);
}

TEST(FakePop3PeerTest, WhatTheClientSees) {
  struct Case {
    const char* name;
    Peer::Script script;
    std::string clientSends;
    std::string received;
    End end;
  };
  const std::string huge = "+OK " + std::string(1024 * 1024, 'A') + "\r\n";
  const Case cases[] = {
      {"NUL bytes arrive intact", {Peer::SendBytes(std::string("+OK a\0b\r\n\0", 10))}, "",
       std::string("+OK a\0b\r\n\0", 10), End::kEof},
      {"a partial line, then the end", Peer::PartialLineThenClose("+OK 2 3"), "", "+OK 2 3", End::kEof},
      {"a bare LF is passed on as it is", {Peer::SendBytes("+OK\n.\n")}, "", "+OK\n.\n", End::kEof},
      {"a reset after an answer", {Peer::Send("+OK"), Peer::Expect("NOOP"), Peer::Reset()}, "NOOP\r\n",
       "+OK\r\n", End::kReset},
      {"a stall, then the answer", {Peer::Stall(20ms), Peer::Send("+OK late")}, "", "+OK late\r\n", End::kEof},
      {"a huge line", {Peer::SendBytes("+OK "), Peer::SendHugeLine(1024 * 1024)}, "", huge, End::kEof},
      {"a huge line cut short", {Peer::SendHugeLine(100000, false), Peer::Close()}, "",
       std::string(100000, 'A'), End::kEof},
      {"the end of the script closes", {Peer::Send("+OK"), Peer::Send("-ERR")}, "", "+OK\r\n-ERR\r\n",
       End::kEof},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(c.script);
    Client client(peer.Port());
    ASSERT_TRUE(client.Connected());
    if (!c.clientSends.empty()) {
      EXPECT_TRUE(client.Send(c.clientSends));
    }
    std::string received;
    End end = client.ReadToEnd(received);
    client.Close();
    EXPECT_EQ(received.size(), c.received.size());
    EXPECT_TRUE(received == c.received) << received.substr(0, 80);
    EXPECT_EQ(end, c.end) << EndName(end);
    ASSERT_TRUE(peer.WaitUntilDone(10s));
    EXPECT_TRUE(peer.Completed()) << peer.EventText();
  }
}

TEST(FakePop3PeerTest, ScriptDeviationsAreRecordedAsProblems) {
  struct Case {
    const char* name;
    Peer::Script script;
    std::string clientSends;
    bool clientCloses;
    std::string problem;  // a part of the single problem expected
  };
  const Case cases[] = {
      {"another command", {Peer::Expect("USER alice"), Peer::Send("+OK")}, "USER bob\r\n", false,
       "expected \"USER alice\", received \"USER bob\""},
      {"a prefix not met", {Peer::ExpectPrefix("PASS ")}, "QUIT\r\n", false, "a line beginning \"PASS \""},
      {"a matcher not met",
       {Peer::ExpectThat("a TOP command", [](std::string_view l) { return l.rfind("TOP ", 0) == 0; })},
       "RETR 1\r\n", false, "expected a TOP command, received \"RETR 1\""},
      {"the client closes while a command is due", {Peer::Expect("QUIT")}, "", true,
       "client closed the connection while waiting for \"QUIT\""},
      {"the client closes after half a line", {Peer::Expect("QUIT")}, "QU", true, "unfinished line \"QU\""},
      {"more commands where a close is due", {Peer::ExpectClose()}, "NOOP\r\n", false, "expected the client to close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(c.script);
    Client client(peer.Port());
    ASSERT_TRUE(client.Connected());
    if (!c.clientSends.empty()) {
      EXPECT_TRUE(client.Send(c.clientSends));
    }
    if (c.clientCloses) client.Close();
    std::string rest;
    EXPECT_EQ(client.ReadToEnd(rest), End::kEof);
    client.Close();
    ASSERT_TRUE(peer.WaitUntilDone(10s));
    std::vector<std::string> problems = peer.Problems();
    ASSERT_EQ(problems.size(), 1u) << peer.EventText();
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    EXPECT_FALSE(peer.Completed());
  }
}

TEST(FakePop3PeerTest, EveryWaitEndsAtItsLimit) {
  Peer::Options options;
  options.stepLimit = 100ms;
  struct Case {
    const char* name;
    Peer::Script script;
    bool connect;
    std::string problem;
  };
  const Case cases[] = {
      {"no client comes", {Peer::Send("+OK")}, false, "no connection within 100 ms"},
      {"the client says nothing", {Peer::Send("+OK"), Peer::Expect("USER alice")}, true,
       "timed out while waiting for \"USER alice\""},
      // 64 MiB cannot fit into the socket buffers of a client that never reads.
      {"the client stops reading", {Peer::SendHugeLine(64 * 1024 * 1024)}, true, "of a huge line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(c.script, options);
    std::optional<Client> client;
    if (c.connect) client.emplace(peer.Port());
    ASSERT_TRUE(peer.WaitUntilDone(20s)) << peer.EventText();
    std::vector<std::string> problems = peer.Problems();
    ASSERT_EQ(problems.size(), 1u) << peer.EventText();
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
  }
}

TEST(FakePop3PeerTest, StallingForeverEndsWhenStoppedOrAtTheLifetime) {
  {
    Peer peer({Peer::Send("+OK hi"), Peer::StallForever()});
    Client client(peer.Port());
    EXPECT_EQ(client.ReadLine().value_or(""), "+OK hi");
    EXPECT_TRUE(client.SendLine("USER alice"));
    EXPECT_TRUE(client.QuietFor(100ms));
    peer.Stop();
    std::string rest;
    EXPECT_EQ(client.ReadToEnd(rest), End::kEof);
    EXPECT_EQ(rest, "");
    EXPECT_TRUE(peer.Completed()) << peer.EventText();
    EXPECT_TRUE(peer.Commands().empty()) << "a stalled server reads nothing";
  }
  {
    Peer::Options options;
    options.lifetime = 100ms;
    Peer peer({Peer::StallForever()}, options);
    Client client(peer.Port());
    std::string rest;
    EXPECT_EQ(client.ReadToEnd(rest), End::kEof);
    EXPECT_TRUE(peer.WaitUntilDone(10s));
  }
}

TEST(FakePop3PeerTest, EachConnectionPlaysTheNextScript) {
  Peer peer(std::vector<Peer::Script>{{Peer::Send("+OK first"), Peer::Expect("QUIT"), Peer::Send("+OK")},
                                      {Peer::Send("+OK second"), Peer::Expect("QUIT"), Peer::Send("+OK")}},
            Peer::Options());
  for (const char* greeting : {"+OK first", "+OK second"}) {
    Client client(peer.Port());
    EXPECT_EQ(client.ReadLine().value_or(""), greeting);
    EXPECT_EQ(client.Command("QUIT"), "+OK");
  }
  ASSERT_TRUE(peer.WaitUntilDone(10s));
  EXPECT_TRUE(peer.Completed()) << peer.EventText();
  EXPECT_EQ(peer.Accepted(), 2);
  EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"QUIT", "QUIT"}));
  // After the last script nobody listens any more.
  Client late(peer.Port());
  EXPECT_FALSE(late.Connected() && late.ReadLine());
}

TEST(FakePop3PeerTest, OverlongCommandLinesEndTheSession) {
  Peer::Options options;
  options.maxCommandBytes = 1024;
  Peer peer({Peer::Expect("USER alice")}, options);
  Client client(peer.Port());
  EXPECT_TRUE(client.Send(std::string(4096, 'x')));
  std::string rest;
  EXPECT_EQ(client.ReadToEnd(rest), End::kEof);
  client.Close();
  ASSERT_TRUE(peer.WaitUntilDone(10s));
  ASSERT_EQ(peer.Problems().size(), 1u) << peer.EventText();
  EXPECT_NE(peer.Problems()[0].find("longer than 1024 bytes"), std::string::npos);
}

TEST(FakePop3PeerTest, TlsFromTheFirstByteWithEachTestCertificate) {
  struct Case {
    const char* name;
    TestCertRequest certificate;
    int securityLevel;
    long verifyResult;
  };
  const Case cases[] = {
      {"valid for localhost", {TestCertKind::kValid, 3072}, 3, X509_V_OK},
      {"4096-bit key", {TestCertKind::kValid, 4096}, 3, X509_V_OK},
      {"2048-bit key at level 3", {TestCertKind::kValid, 2048}, 3, X509_V_ERR_EE_KEY_TOO_SMALL},
      {"2048-bit key at level 2", {TestCertKind::kValid, 2048}, 2, X509_V_OK},
      {"self-signed", {TestCertKind::kSelfSigned, 3072}, 2, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
      {"another host name", {TestCertKind::kWrongHost, 3072}, 2, X509_V_ERR_HOSTNAME_MISMATCH},
      {"expired", {TestCertKind::kExpired, 3072}, 2, X509_V_ERR_CERT_HAS_EXPIRED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer::Options options;
    options.tls = true;
    options.certificate = c.certificate;
    Peer peer({Peer::Send("+OK secure"), Peer::Expect("QUIT"), Peer::Send("+OK bye")}, options);
    Client client(peer.Port());
    bool ok = client.StartTls(Peer::CaFile(), TestCa::kHostName, c.securityLevel);
    EXPECT_EQ(client.VerifyResult(), c.verifyResult)
        << X509_verify_cert_error_string(client.VerifyResult());
    ASSERT_EQ(ok, c.verifyResult == X509_V_OK);
    if (ok) {
      EXPECT_EQ(client.ReadLine().value_or(""), "+OK secure");
      EXPECT_EQ(client.Command("QUIT"), "+OK bye");
      std::string rest;
      EXPECT_EQ(client.ReadToEnd(rest), End::kEof);
      client.Close();
      ASSERT_TRUE(peer.WaitUntilDone(10s));
      EXPECT_TRUE(peer.Completed()) << peer.EventText();
    } else {
      client.Close();
      ASSERT_TRUE(peer.WaitUntilDone(10s));
      ASSERT_EQ(peer.Problems().size(), 1u) << peer.EventText();
      EXPECT_NE(peer.Problems()[0].find("TLS handshake failed"), std::string::npos);
    }
  }
}

TEST(TestCaTest, CertificatesAreMadeOncePerProcessAndWrittenAsPem) {
  const TestCert& first = TestCa::Get().Issue({TestCertKind::kValid, 3072});
  const TestCert& again = TestCa::Get().Issue({TestCertKind::kValid, 3072});
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(first.hostName, "localhost");
  EXPECT_EQ(TestCa::Get().Issue({TestCertKind::kWrongHost, 3072}).hostName, TestCa::kWrongHostName);
  // The kinds share a key but not a certificate.
  EXPECT_EQ(TestCa::Get().Issue({TestCertKind::kExpired, 3072}).keyPem, first.keyPem);
  EXPECT_NE(TestCa::Get().Issue({TestCertKind::kExpired, 3072}).certPem, first.certPem);

  TempDir dir;
  TestCa::WriteFiles(first, dir.file("s.crt"), dir.file("s.key"));
  EXPECT_EQ(ReadFileBytes(dir.file("s.crt")), first.certPem);
  EXPECT_EQ(ReadFileBytes(dir.file("s.key")), first.keyPem);
  EXPECT_EQ(first.certPem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_EQ(first.keyPem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(ReadFileBytes(TestCa::Get().CaFile()), TestCa::Get().CaPem());
}

}  // namespace
