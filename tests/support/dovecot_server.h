// A private dovecot POP3 server for the access tests, on 127.0.0.1 with free
// ports for plain POP3 and for TLS from the first byte, with its own
// configuration, users (plain passwords, so APOP and CRAM-MD5 work), Maildir
// mailboxes, log and certificate in a temporary folder.
//
// The constructor returns once the server greets; the destructor (or Stop)
// ends it by its PID and waits until no process of it is left. The server
// is also told to end if the thread that made it dies, so a crashed test
// leaves nothing running: make it on a thread that outlives it.
// AddMessage and the readers may be called from any thread; construct and
// Stop on one.
//
//   TEST(Pop3, LogsIn) {
//     QUILLON_SKIP_WITHOUT_DOVECOT();
//     DovecotServer server;                      // alice / "secret"
//     server.AddMessage("alice", "Subject: hi\r\n\r\nbody\r\n");
//     ... connect to 127.0.0.1:server.Pop3Port() ...
//   }
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

// Skips the current test when dovecot is not installed; any other reason a
// server cannot start is a failure, not a skip.
#define QUILLON_SKIP_WITHOUT_DOVECOT()                                                  \
  do {                                                                                  \
    if (!DovecotServer::IsInstalled())                                                  \
      GTEST_SKIP() << "dovecot is not installed (" << DovecotServer::kBinary            \
                   << ", Debian package dovecot-pop3d): the POP3 server tests need it"; \
  } while (0)

// The start of a program test's SetUp on the display scripts/test gives it
// (Xvfb with trayer) and with a private dovecot: skipped without them, the
// test's home made (program_spawn.h's ProgramTest).
#define QUILLON_PROGRAM_TEST_WITH_DOVECOT()                                                         \
  do {                                                                                              \
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: scripts/test starts Xvfb and trayer for this test"; \
    QUILLON_SKIP_WITHOUT_DOVECOT();                                                                 \
    ASSERT_TRUE(program_spawn::WaitForTrayHost())                                                   \
        << "no tray host on " << std::getenv("DISPLAY") << ": scripts/test starts trayer";          \
    MakeHome(std::getenv("DISPLAY"));                                                               \
  } while (0)

struct DovecotUser {
  std::string name;
  std::string password;  // plain; the passwd file keeps it so
};

struct DovecotOptions {
  std::vector<DovecotUser> users = {{"alice", "secret"}};
  // auth_mechanisms in this order, which is the order AUTH lists them in.
  // APOP is not among them (AUTH never lists it): see apop.
  std::vector<std::string> mechanisms = {"plain", "login", "cram-md5"};
  // APOP on: the greeting carries a timestamp and APOP logs in.
  bool apop = true;
  // The certificate of the pop3s port (and of STLS), from the test CA.
  TestCertRequest certificate;
  // Lines added at the end of dovecot.conf, for a setting no option covers.
  std::string extraConfig;
};

class DovecotServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/dovecot";
  static constexpr const char* kHost = "127.0.0.1";

  static bool IsInstalled();

  // Starts the server; throws std::runtime_error with the server's log when
  // it does not come up, std::invalid_argument for unusable options.
  explicit DovecotServer(DovecotOptions options = {});
  ~DovecotServer();
  DovecotServer(const DovecotServer&) = delete;
  DovecotServer& operator=(const DovecotServer&) = delete;

  uint16_t Pop3Port() const { return m_pop3Port; }
  uint16_t Pop3sPort() const { return m_pop3sPort; }
  // The test CA's certificate, for a client's trust (a file in Folder()).
  std::string CaFile() const { return m_dir.file("ca.crt"); }
  const DovecotOptions& Options() const { return m_options; }
  const std::string& Folder() const { return m_dir.path(); }

  // Delivers a message (the bytes as they are; POP3 wants CR LF lines) into
  // the user's Maildir and returns its key, the unique part of its file
  // name, which stays the same when the server moves the file to cur/.
  // Safe while the server runs. Throws for an unknown user or a write error.
  std::string AddMessage(const std::string& user, std::string_view bytes);
  // The keys of the messages in the user's Maildir (new/ and cur/), sorted.
  std::vector<std::string> MessageKeys(const std::string& user) const;
  size_t MessageCount(const std::string& user) const { return MessageKeys(user).size(); }
  // The path of the message's file now, or "" when it is gone.
  std::string MessagePath(const std::string& user, const std::string& key) const;
  std::string MaildirPath(const std::string& user) const;

  // The server's log so far (its log file, then anything it wrote to stderr).
  std::string LogText() const;

  // The master process, 0 once stopped.
  pid_t Pid() const { return m_pid; }
  // The master and the processes it runs now.
  std::vector<pid_t> ProcessIds() const;
  // Ends the server and waits for every process of it. Idempotent.
  void Stop();

 private:
  bool StartOnce(std::string& failure);
  void WriteConfig() const;
  void PrepareUser(const DovecotUser& user) const;
  const DovecotUser& FindUser(const std::string& name) const;

  DovecotOptions m_options;
  TempDir m_dir;
  uint16_t m_pop3Port = 0;
  uint16_t m_pop3sPort = 0;
  pid_t m_pid = 0;
};
