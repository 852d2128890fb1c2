// A scripted POP3 server on a free 127.0.0.1 port, for what a real server
// will not do: stall, drop the connection mid-answer, reset it, send NUL
// bytes, endless lines, or answers in an unusual order.
//
// Each accepted connection plays the next script of steps; the peer records
// every command line it receives and every step that went otherwise than
// scripted. It runs on a thread of its own and is bounded in time: every
// wait (for a connection, a command, a client that does not read) ends at
// Options::stepLimit, and the whole peer at Options::lifetime. The
// destructor stops it. All accessors are thread-safe.
//
//   FakePop3Peer peer({FakePop3Peer::Send("+OK hello"),
//                      FakePop3Peer::Expect("USER alice"),
//                      FakePop3Peer::Stall(std::chrono::milliseconds(50)),
//                      FakePop3Peer::Reset()});
//   ... client connects to 127.0.0.1:peer.Port() ...
//   EXPECT_EQ(peer.Commands(), std::vector<std::string>{"USER alice"});
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/test_ca.h"

class FakePop3Peer {
 public:
  using Millis = std::chrono::milliseconds;

  // One thing the peer does; made by the factories below.
  struct Step {
    enum class Kind { kSend, kHugeLine, kExpect, kExpectClose, kStall, kStallForever, kClose, kReset };
    Kind kind = Kind::kSend;
    std::string bytes;                               // kSend
    size_t count = 0;                                // kHugeLine: bytes before the line end
    bool terminated = true;                          // kHugeLine: CR LF at the end
    std::string what;                                // kExpect: the expectation, for reports
    std::function<bool(std::string_view)> matches;  // kExpect
    Millis duration{0};                              // kStall
  };
  using Script = std::vector<Step>;

  // The line with CR LF added.
  static Step Send(std::string_view line);
  // Exactly these bytes, nothing added: partial lines, bare LF, NUL bytes.
  static Step SendBytes(std::string bytes);
  // A line of count 'A's (streamed, never held whole), then CR LF unless
  // terminated is false.
  static Step SendHugeLine(size_t count, bool terminated = true);
  // The next command line (without its line end) must equal line / start
  // with prefix / satisfy the matcher; what describes it in reports.
  static Step Expect(std::string line);
  static Step ExpectPrefix(std::string prefix);
  static Step ExpectThat(std::string what, std::function<bool(std::string_view)> matches);
  static Step ExpectAny();
  // The client must close the connection without sending more.
  static Step ExpectClose();
  // Says nothing and reads nothing for the time / until Stop() or the
  // peer's lifetime ends.
  static Step Stall(Millis duration);
  static Step StallForever();
  // Ends the connection in order (TLS close_notify, FIN), then waits a
  // little for the client to close, so that nothing the client sends late
  // turns into a reset that could destroy what was sent before.
  static Step Close();
  // Ends the connection with a reset (RST: SO_LINGER 0).
  static Step Reset();
  // Sends the bytes, which should not end a line, and closes.
  static Script PartialLineThenClose(std::string bytes);
  // A greeting and a USER / PASS login answered with "+OK".
  static Script Login(const std::string& user, const std::string& password,
                      const std::string& greeting = "+OK ready");

  struct Options {
    bool tls = false;  // TLS from the first byte, with this certificate
    TestCertRequest certificate;
    Millis stepLimit{10000};
    Millis lifetime{60000};
    // A command line longer than this is a problem and ends the session.
    size_t maxCommandBytes = 64 * 1024;
  };

  // Plays the script for one connection.
  explicit FakePop3Peer(Script script);
  FakePop3Peer(Script script, Options options);
  // One script per connection, in the order the connections come.
  FakePop3Peer(std::vector<Script> sessions, Options options);
  ~FakePop3Peer();
  FakePop3Peer(const FakePop3Peer&) = delete;
  FakePop3Peer& operator=(const FakePop3Peer&) = delete;

  static constexpr const char* kHost = "127.0.0.1";
  uint16_t Port() const { return m_port; }
  // The test CA's certificate file, for a client's trust.
  static std::string CaFile() { return TestCa::Get().CaFile(); }

  // The command lines received, in order, without their line ends.
  std::vector<std::string> Commands() const;
  // What went otherwise than scripted: a command that did not match, no
  // command in time, a client that closed early, a failed TLS handshake.
  std::vector<std::string> Problems() const;
  // Everything the peer did and saw, for a failing test's message.
  std::vector<std::string> Events() const;
  std::string EventText() const;
  // Connections accepted so far.
  int Accepted() const { return m_accepted; }

  // Waits until the peer has played all its sessions or stopped; false when
  // the limit came first.
  bool WaitUntilDone(Millis limit) const;
  bool Done() const { return m_done; }
  // Done, every step of every session played, and no problem.
  bool Completed() const;
  // Ends every wait and the thread now. Idempotent.
  void Stop();

 private:
  class Connection;

  void Run();
  // True when every step was played; endPeer is set when the peer must stop.
  bool PlaySession(const Script& script, Connection& conn, bool& endPeer);
  std::chrono::steady_clock::time_point LingerDeadline() const;
  void Note(const std::string& event);
  void Problem(const std::string& problem);

  std::vector<Script> m_sessions;
  Options m_options;
  int m_listen = -1;
  int m_wake = -1;  // eventfd: Stop() ends every wait through it
  uint16_t m_port = 0;
  std::chrono::steady_clock::time_point m_end;
  size_t m_current = 0;  // the session being played; the peer thread's own

  mutable std::mutex m_lock;
  mutable std::condition_variable m_doneSignal;
  std::vector<std::string> m_commands;
  std::vector<std::string> m_problems;
  std::vector<std::string> m_events;
  std::atomic<int> m_accepted{0};
  std::atomic<bool> m_done{false};
  std::atomic<int> m_completedSessions{0};
  std::thread m_thread;
};
