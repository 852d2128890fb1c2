/*
 * Runs a list of scripts against real TCP connections on a background thread, one script per
 * accepted connection, and logs what happened. The constructor opens the listening socket and
 * starts the thread in Run(), which accepts, does the TLS handshake if asked, and hands the
 * connection to PlaySession(). PlaySession() walks the steps and does its I/O through Connection,
 * whose blocking points go through one poll that also watches the wake-up eventfd. Stop() writes
 * to that eventfd and joins the thread. The test's thread and the peer thread share the command,
 * problem and event lists under m_lock.
 */
#include "tests/support/fake_pop3_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long an orderly close waits for the client to close its side.
constexpr auto kLingerLimit = 500ms;
constexpr size_t kHugeChunk = 64 * 1024;
constexpr size_t kReadChunk = 16 * 1024;

// The outcome of an I/O call. kStopped means the wake-up eventfd fired, and kClosed means the
// client ended the connection, which callers treat more mildly than kError.
enum class Io { kOk, kClosed, kTimeout, kStopped, kError };

// Empties OpenSSL's error queue for this thread while building the text, so a second call straight
// after returns an empty string. Code that needs the raw error code has to peek at it first.
std::string SslErrors() {
  std::string text;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text;
}

// Printable form of a line for reports: control bytes escaped, long lines
// cut (the whole line stays in Commands()).
std::string Shown(std::string_view line) {
  constexpr size_t kShown = 200;
  std::string out = "\"";
  for (size_t i = 0; i < line.size() && i < kShown; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // Quotes and backslashes are escaped too, so the report stays unambiguous: the bytes "+OK" CR
    // LF are shown as "+OK\x0D\x0A". Bytes from 0x80 up pass through unchanged.
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "\"";
  if (line.size() > kShown) out += "... (" + std::to_string(line.size()) + " bytes)";
  return out;
}

struct SslCtxFree {
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

SslCtxPtr MakeServerContext(const TestCertRequest& request, std::string& error) {
  const TestCert& cert = TestCa::Get().Issue(request);
  SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) {
    error = "cannot make a TLS context: " + SslErrors();
    return nullptr;
  }
  // The peer serves whatever the test asks for, a weak key included; the
  // client under test is the one that must judge it.
  SSL_CTX_set_security_level(ctx.get(), 0);
  // With partial writes enabled, SSL_write_ex may succeed after taking only part of the data.
  // Write() relies on the returned count to advance and send the rest.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  BIO* certBio = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
  X509* x509 = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(certBio);
  BIO* keyBio = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
  EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(keyBio);
  // The context takes its own references to the certificate and key, so the local ones are
  // released below on success and failure alike. The free functions accept null, which covers a
  // PEM text that did not parse.
  bool ok = x509 && key && SSL_CTX_use_certificate(ctx.get(), x509) == 1 &&
            SSL_CTX_use_PrivateKey(ctx.get(), key) == 1 && SSL_CTX_check_private_key(ctx.get()) == 1;
  X509_free(x509);
  EVP_PKEY_free(key);
  if (!ok) {
    error = "cannot load the test certificate: " + SslErrors();
    return nullptr;
  }
  return ctx;
}

}  // namespace

// One accepted connection, plain or TLS, on a non-blocking socket: every
// wait also watches the peer's wake-up eventfd and ends at a deadline.
class FakePop3Peer::Connection {
 public:
  // Takes ownership of fd and closes it, but only borrows wake. An fd of -1 is allowed and gives
  // an object that can only wait for a stop or a deadline.
  Connection(int fd, int wake) : m_fd(fd), m_wake(wake) {}
  ~Connection() {
    if (m_ssl) SSL_free(m_ssl);
    if (m_fd >= 0) close(m_fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& Error() const { return m_error; }
  std::string& Input() { return m_input; }
  bool Open() const { return m_fd >= 0; }

  // Returns kOk when poll reports anything on the socket, errors and hang-ups included, so it
  // means "try the call again" and not "data is there". The stop signal is looked at first and
  // wins when both are ready.
  Io Wait(short events, Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Io::kTimeout;
      pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_fd, events, 0}};
      // The wait is sliced into at most 1000 ms, and the loop works out the remaining time again
      // after each slice or interruption. With no socket only the eventfd entry is polled, and the
      // zeroed revents of the second entry never matches.
      int n = poll(fds, m_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
      if (n < 0 && errno != EINTR) {
        m_error = std::string("poll: ") + std::strerror(errno);
        return Io::kError;
      }
      if (n > 0 && fds[0].revents) return Io::kStopped;
      if (n > 0 && fds[1].revents) return Io::kOk;
    }
  }

  // Repeats SSL_accept until it finishes, waiting between tries for whatever direction OpenSSL
  // asks for. A client that leaves halfway counts as an error here, because no session has begun
  // that it could end normally.
  Io Handshake(SSL_CTX* ctx, Clock::time_point deadline) {
    m_ssl = SSL_new(ctx);
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1) {
      m_error = "cannot start TLS: " + SslErrors();
      return Io::kError;
    }
    for (;;) {
      // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier call
      // would make a plain "want read" look like a failure. The same clearing comes before the
      // reads and writes.
      ERR_clear_error();
      int r = SSL_accept(m_ssl);
      if (r == 1) return Io::kOk;
      Io io = SslWait(SSL_get_error(m_ssl, r), deadline);
      if (io != Io::kOk) return io == Io::kClosed ? Io::kError : io;
    }
  }

  // Sends the whole of data or reports why not. The deadline covers the complete call and is
  // checked only when the socket would block; empty data succeeds at once.
  Io Write(std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
      size_t done = 0;
      if (m_ssl) {
        ERR_clear_error();
        int r = SSL_write_ex(m_ssl, data.data(), data.size(), &done);
        if (r != 1) {
          Io io = SslWait(SSL_get_error(m_ssl, r), deadline);
          if (io != Io::kOk) return io;
          continue;
        }
      } else {
        ssize_t n = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Io io = Wait(POLLOUT, deadline);
            if (io != Io::kOk) return io;
            continue;
          }
          m_error = std::string("send: ") + std::strerror(errno);
          return errno == EPIPE || errno == ECONNRESET ? Io::kClosed : Io::kError;
        }
        done = static_cast<size_t>(n);
      }
      data.remove_prefix(done);
    }
    return Io::kOk;
  }

  // Appends what arrives to Input().
  Io Read(Clock::time_point deadline) {
    // One successful call appends one chunk, which may hold half a line or several lines.
    // Splitting into lines is left to the caller, and what it does not consume stays in m_input
    // for the next step.
    char buf[kReadChunk];
    for (;;) {
      if (m_ssl) {
        size_t got = 0;
        ERR_clear_error();
        // The read is tried before any poll, because OpenSSL may already hold decrypted bytes that
        // the socket no longer shows as readable.
        int r = SSL_read_ex(m_ssl, buf, sizeof buf, &got);
        if (r == 1) {
          m_input.append(buf, got);
          return Io::kOk;
        }
        Io io = SslWait(SSL_get_error(m_ssl, r), deadline);
        if (io != Io::kOk) return io;
      } else {
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
          m_input.append(buf, static_cast<size_t>(n));
          return Io::kOk;
        }
        // A plain end of stream leaves m_error as it was, so the session's note about it normally
        // has no extra text.
        if (n == 0) return Io::kClosed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          m_error = std::string("recv: ") + std::strerror(errno);
          return errno == ECONNRESET ? Io::kClosed : Io::kError;
        }
        Io io = Wait(POLLIN, deadline);
        if (io != Io::kOk) return io;
      }
    }
  }

  // close_notify and FIN, then whatever the client still sends is read and
  // dropped until it closes, so our unread input cannot turn into a reset.
  // Returns the bytes drained on a plain connection.
  std::string CloseOrderly(Clock::time_point deadline) {
    std::string late;
    // Does nothing on a connection already dropped, which lets Run() call this after each session
    // however it ended.
    if (m_fd < 0) return late;
    if (m_ssl) {
      ERR_clear_error();
      // Called once, this sends close_notify without waiting for the client's own. The client's
      // answer is swallowed by the raw reads below.
      SSL_shutdown(m_ssl);
    }
    shutdown(m_fd, SHUT_WR);
    char buf[kReadChunk];
    for (;;) {
      ssize_t n = recv(m_fd, buf, sizeof buf, 0);
      if (n > 0) {
        // On TLS these bytes are still encrypted, so they are dropped and not reported. The size
        // is tested before appending, so late can pass the limit by one read: 16383 bytes held
        // plus 16384 new gives 32767.
        if (!m_ssl && late.size() < kReadChunk) late.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(POLLIN, deadline) == Io::kOk)
        continue;
      break;
    }
    Drop();
    return late;
  }

  void Reset() {
    if (m_fd < 0) return;
    // Linger on with a time of zero makes close() discard unsent data and send RST in place of
    // FIN.
    linger hard{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Drop();
  }

  // The client closed first: nothing is left to say.
  void Drop() {
    // SSL_set_fd does not hand the socket over to the SSL object, so the two are released
    // separately. Clearing both members makes a repeated call, and the destructor after it,
    // harmless.
    if (m_ssl) SSL_free(m_ssl);
    m_ssl = nullptr;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  // Turns an SSL_get_error result into a wait or an outcome. A TLS read may need the socket
  // writable and a write may need it readable, so the direction comes from OpenSSL and not from
  // the caller; kOk means repeat the same call.
  Io SslWait(int sslError, Clock::time_point deadline) {
    switch (sslError) {
      case SSL_ERROR_WANT_READ:
        return Wait(POLLIN, deadline);
      case SSL_ERROR_WANT_WRITE:
        return Wait(POLLOUT, deadline);
      case SSL_ERROR_ZERO_RETURN:
        return Io::kClosed;
      case SSL_ERROR_SYSCALL: {
        // Saved first, since collecting the queued errors may change errno.
        int err = errno;
        std::string queued = SslErrors();
        // OpenSSL 3 reports a bare EOF as an SSL error, older ones as
        // SSL_ERROR_SYSCALL with errno 0.
        m_error = err ? std::string("TLS: ") + std::strerror(err) : "TLS: connection closed";
        if (!queued.empty()) m_error += " (" + queued + ")";
        return err == 0 || err == EPIPE || err == ECONNRESET ? Io::kClosed : Io::kError;
      }
      default: {
        // Peeked before SslErrors() empties the queue, because the reason decides below between a
        // client that closed without close_notify and a real failure.
        unsigned long code = ERR_peek_error();
        m_error = "TLS: " + SslErrors();
        if (ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) return Io::kClosed;
        return Io::kError;
      }
    }
  }

  int m_fd;
  int m_wake;
  SSL* m_ssl = nullptr;
  std::string m_input;
  std::string m_error;
};

// Factories.

FakePop3Peer::Step FakePop3Peer::Send(std::string_view line) {
  Step step;
  step.kind = Step::Kind::kSend;
  step.bytes = std::string(line) + "\r\n";
  return step;
}

FakePop3Peer::Step FakePop3Peer::SendBytes(std::string bytes) {
  Step step;
  step.kind = Step::Kind::kSend;
  step.bytes = std::move(bytes);
  return step;
}

// Stores only the count; the bytes are produced while the step is played.
FakePop3Peer::Step FakePop3Peer::SendHugeLine(size_t count, bool terminated) {
  Step step;
  step.kind = Step::Kind::kHugeLine;
  step.count = count;
  step.terminated = terminated;
  return step;
}

// The description is made before line is moved into the matcher, which would leave it unusable.
// The comparison is exact, so "user alice" does not satisfy "USER alice".
FakePop3Peer::Step FakePop3Peer::Expect(std::string line) {
  std::string what = Shown(line);
  return ExpectThat(what, [line = std::move(line)](std::string_view got) { return got == line; });
}

// substr cuts at the end of a short line, so a line shorter than the prefix simply fails to match:
// "RETR " accepts "RETR 1" and refuses "RETR".
FakePop3Peer::Step FakePop3Peer::ExpectPrefix(std::string prefix) {
  std::string what = "a line beginning " + Shown(prefix);
  return ExpectThat(what, [prefix = std::move(prefix)](std::string_view got) {
    return got.substr(0, prefix.size()) == prefix;
  });
}

FakePop3Peer::Step FakePop3Peer::ExpectThat(std::string what, std::function<bool(std::string_view)> matches) {
  Step step;
  step.kind = Step::Kind::kExpect;
  step.what = std::move(what);
  step.matches = std::move(matches);
  return step;
}

// Any line will do, an empty one included, but a client that closes instead is still a problem.
FakePop3Peer::Step FakePop3Peer::ExpectAny() {
  return ExpectThat("any command", [](std::string_view) { return true; });
}

FakePop3Peer::Step FakePop3Peer::ExpectClose() {
  Step step;
  step.kind = Step::Kind::kExpectClose;
  return step;
}

FakePop3Peer::Step FakePop3Peer::Stall(Millis duration) {
  Step step;
  step.kind = Step::Kind::kStall;
  step.duration = duration;
  return step;
}

FakePop3Peer::Step FakePop3Peer::StallForever() {
  Step step;
  step.kind = Step::Kind::kStallForever;
  return step;
}

FakePop3Peer::Step FakePop3Peer::Close() {
  Step step;
  step.kind = Step::Kind::kClose;
  return step;
}

FakePop3Peer::Step FakePop3Peer::Reset() {
  Step step;
  step.kind = Step::Kind::kReset;
  return step;
}

FakePop3Peer::Script FakePop3Peer::PartialLineThenClose(std::string bytes) {
  return {SendBytes(std::move(bytes)), Close()};
}

// Leaves the connection open after the last answer, so further steps can be appended to the
// returned script.
FakePop3Peer::Script FakePop3Peer::Login(const std::string& user, const std::string& password,
                                         const std::string& greeting) {
  return {Send(greeting), Expect("USER " + user), Send("+OK"), Expect("PASS " + password),
          Send("+OK logged in")};
}

// The peer.

FakePop3Peer::FakePop3Peer(Script script) : FakePop3Peer(std::move(script), Options()) {}

FakePop3Peer::FakePop3Peer(Script script, Options options)
    : FakePop3Peer(std::vector<Script>{std::move(script)}, std::move(options)) {}

FakePop3Peer::FakePop3Peer(std::vector<Script> sessions, Options options)
    : m_sessions(std::move(sessions)), m_options(std::move(options)) {
  // The lifetime counts from construction, not from the first connection, so time spent making the
  // certificate below is part of it.
  m_end = Clock::now() + m_options.lifetime;
  // The certificate is made here, on the test's thread, so that a slow key
  // does not eat into the first connection's time limit.
  if (m_options.tls) TestCa::Get().Issue(m_options.certificate);
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Non-blocking, so that accept4 in Run() returns at once when a client has vanished after poll
  // reported it.
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is zero at bind, which lets the system choose a free one; getsockname then
  // writes the chosen port back into addr.
  if (m_wake < 0 || m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listen, 16) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Taken before the close calls, which may overwrite errno. The destructor does not run when
    // this constructor throws, so both descriptors are closed here.
    std::string error = std::strerror(errno);
    if (m_listen >= 0) close(m_listen);
    if (m_wake >= 0) close(m_wake);
    throw std::runtime_error("fake POP3 peer: cannot listen on 127.0.0.1: " + error);
  }
  m_port = ntohs(addr.sin_port);
  // Started last, because Run() uses the members set above. A client may connect before the thread
  // gets going, as the socket is already listening and queues it.
  m_thread = std::thread([this] { Run(); });
}

FakePop3Peer::~FakePop3Peer() {
  // The thread must be gone before the descriptors it polls are closed.
  Stop();
  if (m_listen >= 0) close(m_listen);
  close(m_wake);
}

void FakePop3Peer::Stop() {
  // Nobody reads the eventfd, so it stays readable after this write and ends later waits as well
  // as the current one. A second call finds no thread left to join.
  uint64_t one = 1;
  (void)!write(m_wake, &one, sizeof one);
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

std::chrono::steady_clock::time_point FakePop3Peer::LingerDeadline() const {
  // The earliest of the three wins: 500 ms with the default options, but 200 ms if stepLimit is
  // 200 ms.
  return std::min({Clock::now() + kLingerLimit, Clock::now() + m_options.stepLimit, m_end});
}

void FakePop3Peer::Run() {
  // A write to a client that has gone raises SIGPIPE in the writing thread;
  // OpenSSL's socket writes cannot ask for MSG_NOSIGNAL, so the signal is
  // held back here and the write fails with EPIPE instead.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  SslCtxPtr ctx;
  if (m_options.tls) {
    std::string error;
    ctx = MakeServerContext(m_options.certificate, error);
    if (!ctx) Problem(error);
  }
  // If the TLS context could not be made, the loop is skipped but the end of Run() is still
  // reached, so WaitUntilDone() does not hang.
  bool endPeer = !ctx && m_options.tls;
  for (m_current = 0; m_current < m_sessions.size() && !endPeer; ++m_current) {
    auto deadline = std::min(Clock::now() + m_options.stepLimit, m_end);
    int fd = -1;
    while (fd < 0) {
      fd = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) break;
      // ECONNABORTED means a client gave up while queued; the peer goes on waiting for another
      // under the same deadline.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
        Problem(std::string("accept: ") + std::strerror(errno));
        endPeer = true;
        break;
      }
      pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        Problem("no connection within " + std::to_string(m_options.stepLimit.count()) + " ms");
        endPeer = true;
        break;
      }
      if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) > 0 && fds[0].revents) {
        Note("stopped while waiting for a connection");
        endPeer = true;
        break;
      }
    }
    if (fd < 0) break;
    ++m_accepted;
    Note("connection accepted");
    Connection conn(fd, m_wake);
    if (ctx) {
      Io io = conn.Handshake(ctx.get(), std::min(Clock::now() + m_options.stepLimit, m_end));
      if (io != Io::kOk) {
        if (io == Io::kStopped) {
          Note("stopped during the TLS handshake");
          break;
        }
        Problem("TLS handshake failed: " + (io == Io::kTimeout ? std::string("timed out") : conn.Error()));
        // A failed handshake uses up this script, and the next connection gets the next one.
        continue;
      }
      Note("TLS handshake done");
    }
    if (PlaySession(m_sessions[m_current], conn, endPeer)) ++m_completedSessions;
    conn.CloseOrderly(LingerDeadline());
  }
  // Nobody is to be let in after the last script.
  close(m_listen);
  // Cleared so that the destructor does not close the number a second time.
  m_listen = -1;
  {
    // m_done is atomic, yet it is set under the lock: otherwise the change and the signal could
    // fall between a waiter's check and its sleep, and the wake-up would be lost.
    std::lock_guard guard(m_lock);
    m_done = true;
  }
  m_doneSignal.notify_all();
}

bool FakePop3Peer::PlaySession(const Script& script, Connection& conn, bool& endPeer) {
  // Evaluated anew at each call, so the limit applies to a single wait or write and not to the
  // whole script.
  auto stepDeadline = [this] { return std::min(Clock::now() + m_options.stepLimit, m_end); };
  // Ends the session on an I/O result other than success; a stop or the end
  // of the peer's lifetime ends the peer too.
  auto ended = [&](Io io, const std::string& during) {
    switch (io) {
      case Io::kOk:
        return false;
      case Io::kStopped:
        Note("stopped " + during);
        endPeer = true;
        break;
      case Io::kTimeout:
        // The deadline is the earlier of the step limit and the lifetime, so the clock tells which
        // one ran out. Only the step limit is recorded as a problem.
        if (Clock::now() >= m_end) {
          Note("lifetime over " + during);
          endPeer = true;
        } else {
          Problem("timed out " + during);
        }
        break;
      case Io::kClosed:
        // Only a note, but the caller returns false, so the session does not count as completed.
        Note("client closed the connection " + during + (conn.Error().empty() ? "" : ": " + conn.Error()));
        conn.Drop();
        break;
      case Io::kError:
        Problem("connection failed " + during + ": " + conn.Error());
        conn.Drop();
        break;
    }
    return true;
  };

  for (const Step& step : script) {
    switch (step.kind) {
      case Step::Kind::kSend:
        if (ended(conn.Write(step.bytes, stepDeadline()), "while sending " + Shown(step.bytes))) return false;
        Note("sent " + Shown(step.bytes));
        break;

      case Step::Kind::kHugeLine: {
        const std::string chunk(kHugeChunk, 'A');
        for (size_t left = step.count; left > 0;) {
          // For a count of 150000 the writes are 65536, 65536 and 18928 bytes.
          size_t n = std::min(left, chunk.size());
          // The limit counts from the last progress: a slow reader is fine,
          // one that stopped reading is not.
          if (ended(conn.Write(std::string_view(chunk).substr(0, n), stepDeadline()),
                    "after " + std::to_string(step.count - left) + " bytes of a huge line"))
            return false;
          left -= n;
        }
        if (step.terminated && ended(conn.Write("\r\n", stepDeadline()), "while ending a huge line"))
          return false;
        Note("sent a line of " + std::to_string(step.count) + " bytes");
        break;
      }

      case Step::Kind::kExpect: {
        // Commands sent together stay buffered here: after "USER a" and "PASS b" arrive in one
        // read, the first step takes "USER a" and the next finds "PASS b" without reading.
        std::string& in = conn.Input();
        size_t eol;
        while ((eol = in.find('\n')) == std::string::npos) {
          // Tested before each read, so the buffer holds at most the limit plus one chunk: 65536 +
          // 16384 = 81920 bytes by default.
          if (in.size() > m_options.maxCommandBytes) {
            Problem("a command line longer than " + std::to_string(m_options.maxCommandBytes) +
                    " bytes while waiting for " + step.what);
            return false;
          }
          Io io = conn.Read(stepDeadline());
          if (io == Io::kClosed && !in.empty()) {
            Problem("client closed after an unfinished line " + Shown(in) + " while waiting for " + step.what);
            conn.Drop();
            return false;
          }
          if (io == Io::kClosed) {
            Problem("client closed the connection while waiting for " + step.what);
            conn.Drop();
            return false;
          }
          if (ended(io, "while waiting for " + step.what)) return false;
        }
        std::string line = in.substr(0, eol);
        in.erase(0, eol + 1);
        // Takes off one CR at most, so a line ended by a bare LF is accepted too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        {
          // Recorded before the match is tested, so Commands() also shows a line that was refused.
          std::lock_guard guard(m_lock);
          m_commands.push_back(line);
        }
        Note("received " + Shown(line));
        if (!step.matches(line)) {
          Problem("expected " + step.what + ", received " + Shown(line));
          return false;
        }
        break;
      }

      case Step::Kind::kExpectClose: {
        std::string& in = conn.Input();
        // Input left over from an earlier read already breaks the expectation, so nothing more is
        // read in that case.
        Io io = in.empty() ? conn.Read(stepDeadline()) : Io::kOk;
        if (io == Io::kClosed) {
          Note("client closed the connection, as expected");
          conn.Drop();
          break;
        }
        if (io == Io::kOk) {
          Problem("expected the client to close, received " + Shown(in));
          return false;
        }
        if (ended(io, "while waiting for the client to close")) return false;
        break;
      }

      case Step::Kind::kStall:
      case Step::Kind::kStallForever: {
        // A stall is bounded by the lifetime but not by the step limit, so it may be longer than
        // stepLimit.
        auto until = step.kind == Step::Kind::kStall ? std::min(Clock::now() + step.duration, m_end) : m_end;
        // The socket is not watched: a stalled server reads nothing.
        Connection quiet(-1, m_wake);
        Io io = quiet.Wait(0, until);
        // Stalling forever is played in full when the stall is what ends
        // it; a timed stall cut short is not.
        bool forever = step.kind == Step::Kind::kStallForever;
        if (io == Io::kStopped || forever || Clock::now() >= m_end) {
          Note(io == Io::kStopped ? "stopped while stalling" : "lifetime over while stalling");
          endPeer = true;
          // Counts as played only as the last step, since steps after it never get their turn. A
          // script ending in StallForever() is therefore complete once Stop() is called.
          return forever && &step == &script.back();
        }
        Note("stalled " + std::to_string(step.duration.count()) + " ms");
        break;
      }

      // The descriptor is gone after this step, so a later step that sends or reads fails and is
      // recorded as a problem.
      case Step::Kind::kClose: {
        std::string late = conn.CloseOrderly(LingerDeadline());
        Note(late.empty() ? "closed the connection" : "closed the connection; received after it " + Shown(late));
        break;
      }

      case Step::Kind::kReset:
        conn.Reset();
        Note("reset the connection");
        break;
    }
  }
  return true;
}

void FakePop3Peer::Note(const std::string& event) {
  // m_current needs no lock, as only the peer thread calls this and Problem(). Sessions are
  // numbered from 1 in the texts.
  std::lock_guard guard(m_lock);
  m_events.push_back("session " + std::to_string(m_current + 1) + ": " + event);
}

void FakePop3Peer::Problem(const std::string& problem) {
  std::string text = "session " + std::to_string(m_current + 1) + ": " + problem;
  std::lock_guard guard(m_lock);
  // Stored in both lists, so the event log shows a problem at its place among the other events.
  m_problems.push_back(text);
  m_events.push_back(text);
}

std::vector<std::string> FakePop3Peer::Commands() const {
  // Returns a copy made under the lock, which stays as it is while the peer goes on.
  std::lock_guard guard(m_lock);
  return m_commands;
}

std::vector<std::string> FakePop3Peer::Problems() const {
  std::lock_guard guard(m_lock);
  return m_problems;
}

std::vector<std::string> FakePop3Peer::Events() const {
  std::lock_guard guard(m_lock);
  return m_events;
}

std::string FakePop3Peer::EventText() const {
  std::string text;
  // Events() takes the lock itself; holding m_lock here as well would deadlock, as the mutex is
  // not recursive.
  for (const std::string& event : Events()) text += event + "\n";
  return text;
}

bool FakePop3Peer::WaitUntilDone(Millis limit) const {
  std::unique_lock guard(m_lock);
  // The condition is tested before sleeping, so a peer already done returns true at once.
  return m_doneSignal.wait_for(guard, limit, [this] { return m_done.load(); });
}

bool FakePop3Peer::Completed() const {
  std::lock_guard guard(m_lock);
  // The count catches a peer stopped early without any problem: with two scripts and one played, 1
  // differs from 2 and the result is false.
  return m_done && m_problems.empty() && m_completedSessions == static_cast<int>(m_sessions.size());
}
