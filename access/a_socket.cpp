/*
 * Runs a non-blocking TCP client connection from a poll loop and turns what poll reports into
 * Winsock-style notifications. Incoming bytes go from RawRead through the framing into
 * m_ReceiveLines; outgoing lines go through TransmitLine to WriteData, which parks what the kernel
 * does not take in m_strSendRest. WaitAndDispatch asks GetPollEvents what to wait for and lets
 * DispatchEvents call OnConnect, OnReceive, OnSend and OnClose. The raw read, the raw write and
 * their failure reports are virtual, so a derived socket can put another transport under the same
 * framing and queueing. Create has to come before Connect, because Connect here opens no socket
 * itself.
 */
#include "access/a_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "access/access_log.h"
#include "access/winsock_errors.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"

namespace {

// The connection outcomes that Winsock reports through FD_CONNECT rather
// than from connect() itself.
bool IsConnectOutcome(int err) {
  // Errors outside this list, such as a local shortage of ports, make StartConnect fail at once
  // instead of being delivered later.
  return err == ECONNREFUSED || err == ETIMEDOUT || err == ENETUNREACH || err == EHOSTUNREACH ||
         err == ECONNRESET;
}

}  // namespace

// The length is kept, one star per hidden byte. With kArgument, "PASS secret" has its blank at 4,
// so masking starts at 5 and gives "PASS ******".
CStringA MaskLineForLog(const CStringA& line, LineSecrecy secrecy) {
  CStringA masked = line;
  int from = masked.GetLength();
  switch (secrecy) {
    case LineSecrecy::kNone: return masked;
    case LineSecrecy::kArgument: {
      int blank = masked.Find(' ');
      from = blank < 0 ? masked.GetLength() : blank + 1;
      break;
    }
    case LineSecrecy::kLastArgument: {
      // In "APOP alice 0123" the last blank is at 10, so the name stays readable and masking
      // starts at 11. A line without a blank has no argument and stays as it is.
      int blank = masked.ReverseFind(' ');
      from = blank < 0 ? masked.GetLength() : blank + 1;
      break;
    }
    case LineSecrecy::kWhole: from = 0; break;
  }
  for (int i = from; i < masked.GetLength(); ++i) masked.SetAt(i, '*');
  return masked;
}

CASocket::CASocket(CMailAccount* owner) : m_pOwner(owner), m_buffer(kReceiveChunkBytes + 2) {}

CASocket::~CASocket() { CloseHandle(); }

// May be called repeatedly: -1 marks "no socket" for every other method. The connection flags are
// not touched, which is the job of ResetConnectionState.
void CASocket::CloseHandle() {
  if (m_hSocket >= 0) ::close(m_hSocket);
  m_hSocket = -1;
}

// Queued lines, m_nLastError and m_lEvents are left alone, so the dialogue can still take lines
// received before a close, and a selection made before the connection starts survives.
void CASocket::ResetConnectionState() {
  m_bConnecting = false;
  m_nDeferredConnectError = 0;
  m_nEndCode = -1;
  m_bCloseNotified = false;
  m_bReadFailed = false;
  m_bConnected = FALSE;
  m_strSendRest.clear();
  m_bSendPending = false;
  m_bAhead = false;
}

BOOL CASocket::Create(UINT /*port*/, int /*type*/, long events, LPCTSTR /*address*/) {
  int err = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    CloseHandle();
    m_hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_hSocket >= 0) break;
    // Kept at once, because the CloseHandle of the next round may overwrite errno.
    err = errno;
  }
  if (m_hSocket < 0) {
    ReportSocketError("CASocket::Create,1", WsaErrorFromErrno(err));
    return FALSE;
  }
  // Flags of an earlier connection would otherwise steer the new socket, for instance an old
  // m_nEndCode would stop all reading.
  ResetConnectionState();
  m_lEvents = events;
  // A close resets the connection at once instead of lingering.
  linger lingerOff{1, 0};
  // If this fails the handle stays open; the next Create, Close or the destructor closes it.
  if (::setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &lingerOff, sizeof lingerOff) != 0) {
    ReportSocketError("CASocket::Create,2", WSAGetLastError());
    return FALSE;
  }
  return TRUE;
}

// Tries the project's own lookup first and the system resolver second. getaddrinfo blocks, so the
// loop stands still while it works.
bool CASocket::Resolve(const CStringA& host, const char* where, in_addr& address, int& code) {
  if (CUtil::GetHostByName(host, &address)) return true;
  AccessLog("%s: Failed CUtil::GetHostByName(%s)", where, host);
  // The second try asks the resolver directly, which also tells why.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = ::getaddrinfo(host.GetString(), nullptr, &hints, &result);
  // For EAI_SYSTEM the real cause is in errno, which the logging below could overwrite.
  int savedErrno = errno;
  if (rc == 0 && result) {
    // The cast holds because the hints ask for AF_INET alone. The first address is taken; further
    // ones are not tried.
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return true;
  }
  if (result) ::freeaddrinfo(result);
  AccessLog("%s: Failed gethostbyname(%s)", where, host);
  // Success without an address is treated as an unknown name, so the caller gets an error code to
  // report.
  code = WsaErrorFromResolver(rc == 0 ? EAI_NONAME : rc, savedErrno);
  return false;
}

// Leaves one of three states: under way (m_bConnecting), failed but to be announced by the loop
// (m_nDeferredConnectError), or failed now (false and code).
bool CASocket::StartConnect(const sockaddr_in& address, int& code) {
  m_nEndCode = -1;
  m_bCloseNotified = false;
  m_bReadFailed = false;
  if (::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EINPROGRESS) {
    // Even an immediate success is announced through the loop, as Winsock
    // announces it through FD_CONNECT.
    m_bConnecting = true;
    return true;
  }
  int err = errno;
  if (IsConnectOutcome(err)) {
    // With ECONNREFUSED, for example, Connect still returns TRUE; HasPendingEvent then makes the
    // next WaitAndDispatch poll without waiting, and OnConnect gets the code.
    m_nDeferredConnectError = WsaErrorFromErrno(err);
    return true;
  }
  code = WsaErrorFromErrno(err);
  return false;
}

BOOL CASocket::Connect(const CString& host, UINT port) {
  CStringA narrowHost(host);
  in_addr address{};
  int code = 0;
  // Resolution comes before the handle check, so an unknown host is what gets reported even when
  // there is no socket either.
  if (!Resolve(narrowHost, "CASocket::Connect()", address, code)) {
    ReportSocketError("CASocket::Connect", code);
    return FALSE;
  }
  if (m_hSocket < 0) {
    ReportSocketError("CASocket::Connect", wsa::WSAENOTSOCK);
    return FALSE;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The wire wants the high byte first: port 110 is sent as the bytes 0x00 0x6E.
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr = address;
  if (!StartConnect(addr, code)) {
    ReportSocketError("CASocket::Connect", code);
    return FALSE;
  }
  return TRUE;
}

// Stores the wish and nothing more; it takes effect when GetPollEvents or DispatchEvents next
// looks. A missing socket is recorded in m_nLastError without calling the owner.
BOOL CASocket::AsyncSelect(long events) {
  if (m_hSocket < 0) {
    m_nLastError = wsa::WSAENOTSOCK;
    return FALSE;
  }
  m_lEvents = events;
  return TRUE;
}

int CASocket::ReceivePeek() {
  if (!m_bConnected || m_hSocket < 0) return 0;
  // MSG_PEEK leaves the bytes in the kernel for the next RawRead. The count stops at
  // kReceiveChunkBytes even if more waits, and an ended or failed connection also gives 0.
  ssize_t n = ::recv(m_hSocket, m_buffer.data(), kReceiveChunkBytes, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 ? static_cast<int>(n) : 0;
}

BOOL CASocket::ShutDown(int how) {
  if (m_hSocket < 0) return FALSE;
  int mode = how == 0 ? SHUT_RD : (how == 1 ? SHUT_WR : SHUT_RDWR);
  // A failure goes into m_nLastError only; OnSocketError is not called.
  if (::shutdown(m_hSocket, mode) != 0) {
    m_nLastError = WSAGetLastError();
    return FALSE;
  }
  return TRUE;
}

void CASocket::Close() {
  CloseHandle();
  ResetConnectionState();
}

// --- the loop -----------------------------------------------------------------------

short CASocket::GetPollEvents() const {
  if (m_hSocket < 0) return 0;
  // A non-blocking connect shows its end, good or bad, as writability.
  if (m_bConnecting) return POLLOUT;
  if (!m_bConnected) return 0;
  short events = 0;
  // FD_CLOSE alone also needs POLLIN, since the end of the stream is found by reading. After an
  // end or a failure POLLIN must stay off: the descriptor would remain readable and the loop would
  // spin.
  if (m_nEndCode < 0 && !m_bReadFailed && (m_lEvents & (FD_READ | FD_CLOSE))) events |= POLLIN;
  if (m_bSendPending && (m_lEvents & FD_WRITE)) events |= POLLOUT;
  return events;
}

bool CASocket::HasPendingEvent() const {
  if (m_nDeferredConnectError != 0) return true;
  // Once the end is read, GetPollEvents no longer asks for input, so an undelivered close has to
  // count as pending or the loop could sleep on it.
  if (m_nEndCode >= 0 && !m_bCloseNotified && (m_lEvents & FD_CLOSE)) return true;
  return m_bConnected && m_nEndCode < 0 && !m_bReadFailed && (m_lEvents & FD_READ) && HasBufferedInput();
}

// A connect result is delivered alone; otherwise the order is read, write, close. Any callback may
// close the socket, hence the handle checks between the steps.
void CASocket::DispatchEvents(short revents) {
  if (m_nDeferredConnectError != 0) {
    int err = m_nDeferredConnectError;
    // Cleared before the callback so that the result is delivered once, whatever the callback
    // does.
    m_nDeferredConnectError = 0;
    OnConnect(err);
    return;
  }
  if (m_hSocket < 0) return;
  if (m_bConnecting) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the result of the finished connect, 0 for success.
    if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    // Must precede OnConnect: a derived OnConnect may start another attempt that sets the flag
    // again, and clearing it afterwards would lose that attempt.
    m_bConnecting = false;
    OnConnect(WsaErrorFromErrno(err));
    return;
  }
  if (!m_bConnected) return;

  // POLLERR and POLLHUP count as readable because the read is what yields the error code or the
  // end.
  bool readable = (revents & (POLLIN | POLLERR | POLLHUP)) != 0 || HasBufferedInput();
  if (readable && m_nEndCode < 0 && !m_bReadFailed && (m_lEvents & (FD_READ | FD_CLOSE))) {
    if (m_lEvents & FD_READ) {
      OnReceive(0);
    } else {
      // Only the close is wanted (the sending side is shut down and the
      // dialogue discards replies): read to find the end, keep nothing.
      ReceiveBuffer();
      m_ReceiveLines.clear();
      if (m_bReadFailed) ReportReceiveFailure();
    }
    // After a failure the error was already reported, so no write or close notification follows.
    if (m_hSocket < 0 || m_bReadFailed) return;
  }
  if ((revents & (POLLOUT | POLLERR | POLLHUP)) && m_bSendPending && (m_lEvents & FD_WRITE)) {
    OnSend(0);
    if (m_hSocket < 0) return;
  }
  // Comes last so that lines read in this same call reach the owner before it hears of the end.
  if (m_nEndCode >= 0 && !m_bCloseNotified && (m_lEvents & FD_CLOSE)) {
    m_bCloseNotified = true;
    OnClose(m_nEndCode);
  }
}

bool CASocket::WaitAndDispatch(int timeoutMs, int extraFd) {
  pollfd fds[2];
  nfds_t count = 0;
  int socketIndex = -1;
  int extraIndex = -1;
  short wanted = GetPollEvents();
  // A descriptor with nothing wanted is left out, since poll reports POLLHUP and POLLERR unasked
  // and would return at once each time.
  if (m_hSocket >= 0 && wanted != 0) {
    fds[count] = pollfd{m_hSocket, wanted, 0};
    socketIndex = static_cast<int>(count++);
  }
  if (extraFd >= 0) {
    fds[count] = pollfd{extraFd, POLLIN, 0};
    extraIndex = static_cast<int>(count++);
  }
  bool pending = HasPendingEvent();
  int rc;
  do {
    // A pending event turns the wait into a quick look. After a signal the wait starts again with
    // the full timeout.
    rc = ::poll(fds, count, pending ? 0 : timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return false;
  short revents = socketIndex >= 0 ? fds[socketIndex].revents : 0;
  bool extraReady = extraIndex >= 0 && (fds[extraIndex].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  // extraFd is only tested, not read; the caller has to empty it, or the next wait returns
  // immediately.
  if (revents != 0 || pending) DispatchEvents(revents);
  return extraReady;
}

// --- notifications --------------------------------------------------------------------

void CASocket::OnConnect(int err) {
  if (err != 0) {
    ReportSocketError("CASocket::OnConnect", err);
    return;
  }
  m_bConnected = TRUE;
  if (m_pThread) m_pThread->OnConnected();
}

void CASocket::OnReceive(int err) {
  if (err != 0) {
    ReportSocketError("CASocket::OnReceive", err);
    return;
  }
  CAccessLogHold hold;
  int lines = ReceiveBuffer();
  // The lines that came before a failure are handed on first, as they
  // would have been had the failure come a moment later.
  if (lines > 0 && m_pThread) m_pThread->OnReceive();
  // The owner may have closed the socket while handling the lines; then there is nothing left to
  // report.
  if (m_bReadFailed && m_hSocket >= 0) ReportReceiveFailure();
}

void CASocket::OnSend(int err) {
  if (err != 0) {
    ReportSocketError("CASocket::OnSend", err);
    return;
  }
  if (!m_bSendPending) return;
  std::string rest;
  // The rest is taken out and the flag cleared first, because WriteData fills both again when the
  // socket takes only a part.
  rest.swap(m_strSendRest);
  m_bSendPending = false;
  if (WriteData(std::move(rest)) < 0) ReportSendFailure("CASocket::SendBuffer");
}

void CASocket::OnClose(int err) {
  // The handle is not closed here; a nonzero code, such as WSAEDISCON for an end inside a line,
  // goes out as a socket error.
  if (err == 0) {
    if (m_pThread) m_pThread->OnClosed();
    return;
  }
  ReportSocketError("CASocket::OnClose", err);
}

// --- reading --------------------------------------------------------------------------

CASocket::IoResult CASocket::RawRead(char* buffer, size_t size, size_t& got) {
  // Loops only to repeat a read broken by a signal. size must not be 0, because recv would then
  // return 0 and look like the end of the stream.
  for (;;) {
    ssize_t n = ::recv(m_hSocket, buffer, size, MSG_DONTWAIT);
    if (n > 0) {
      got = static_cast<size_t>(n);
      return IoResult::kData;
    }
    if (n == 0) return IoResult::kEnd;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::kWouldBlock;
    m_nLastError = WSAGetLastError();
    return IoResult::kError;
  }
}

void CASocket::ReportReceiveFailure() { ReportSocketError("CASocket::ReceiveBuffer", m_nLastError); }

int CASocket::ReceiveBuffer() {
  int lines = 0;
  // 64 reads of 16384 bytes bound a pass at 1 MiB. What is left makes poll report the socket
  // again, so nothing is lost by stopping.
  for (int reads = 0; reads < kMaxReadsPerPass && m_nEndCode < 0 && !m_bReadFailed; ++reads) {
    size_t got = 0;
    IoResult result = RawRead(m_buffer.data(), kReceiveChunkBytes, got);
    if (result == IoResult::kData) {
      lines += FrameReceivedBytes(m_buffer.data(), got);
    } else if (result == IoResult::kWouldBlock) {
      break;
    } else if (result == IoResult::kEnd) {
      if (m_strCarry.empty()) {
        m_nEndCode = 0;
      } else {
        // The server ended the connection in the middle of a line: what it
        // was sending is incomplete, which is a failure of the transfer,
        // not an orderly end.
        AccessLog("◆◆◆ CASocket::ReceiveBuffer() - connection closed inside a line (%u bytes)",
                  static_cast<unsigned>(m_strCarry.size()));
        m_strCarry.clear();
        m_nEndCode = wsa::WSAEDISCON;
      }
    } else {
      m_bReadFailed = true;
    }
  }
  // Written after the loop on every outcome, so lines that came before an end or failure are
  // logged too.
  if (!m_LogLines.IsEmpty()) UserLog().WriteBatch(m_LogLines);
  return lines;
}

// Fed "+OK\r\n-E", it queues "+OK" and carries "-E"; a following "RR\r\n" then completes "-ERR".
// An empty line is queued as an empty entry.
int CASocket::FrameReceivedBytes(const char* bytes, size_t count) {
  int lines = 0;
  size_t pos = 0;
  while (pos < count) {
    const void* lf = std::memchr(bytes + pos, '\n', count - pos);
    if (!lf) {
      AppendToCarry(bytes + pos, count - pos, lines);
      break;
    }
    const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - bytes);
    if (m_strCarry.empty() && end - pos <= kMaxLineBytes + 1) {
      // The usual case: the whole line is in these bytes and goes to the
      // queue from where it stands (a longer one is cut as the carry cuts
      // it, before its CRs are dropped).
      std::string_view line(bytes + pos, end - pos);
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      QueueLine(line, lines);
    } else {
      // The line began in earlier bytes or is too long, so it is completed in the carry, where its
      // CR may also have arrived separately from its LF.
      AppendToCarry(bytes + pos, end - pos, lines);
      while (!m_strCarry.empty() && (m_strCarry.back() == '\r' || m_strCarry.back() == '\n')) m_strCarry.pop_back();
      QueueLine(m_strCarry, lines);
      m_strCarry.clear();
    }
    // The line has ended, so the next overlong one gets its own log entry.
    m_bSplitLogged = false;
    pos = end + 1;
  }
  return lines;
}

void CASocket::AppendToCarry(const char* bytes, size_t count, int& lines) {
  m_strCarry.append(bytes, count);
  // One byte of slack keeps a CR that may begin the line end with its line.
  while (m_strCarry.size() > kMaxLineBytes + 1) {
    // 1048577 bytes still wait; with 1048578 a piece of 1048576 is queued and two bytes remain.
    // The view points into the carry, so queueing must come before the erase.
    QueuePiece(std::string_view(m_strCarry).substr(0, kMaxLineBytes), lines);
    m_strCarry.erase(0, kMaxLineBytes);
  }
}

void CASocket::QueueLine(std::string_view line, int& lines) {
  // The slack byte can turn out not to be a CR: 1048577 bytes then become a full piece and a line
  // of one byte.
  while (line.size() > kMaxLineBytes) {
    QueuePiece(line.substr(0, kMaxLineBytes), lines);
    line.remove_prefix(kMaxLineBytes);
  }
  if (App().IsUserLogOn()) LogReceivedLine(line);
  m_ReceiveLines.push_back(line);
  ++lines;
}

// A piece looks like any other entry in the queue and counts as a line; only the log tells that it
// was cut.
void CASocket::QueuePiece(std::string_view piece, int& lines) {
  if (!m_bSplitLogged) {
    m_bSplitLogged = true;
    AccessLog("◆ CASocket::ReceiveBuffer() - a line longer than %u bytes is queued in pieces",
              static_cast<unsigned>(kMaxLineBytes));
  }
  if (App().IsUserLogOn()) LogReceivedLine(piece);
  m_ReceiveLines.push_back(piece);
  ++lines;
}

void CASocket::LogReceivedLine(std::string_view line) {
  // The record as the user log shows it: cut at kMaxLogLineBytes, NUL
  // bytes made visible so that the record stays one text line. Every line
  // of a fetch passes here: a line without NUL goes into the record from
  // where it stands; one with a NUL is mended in a buffer kept for the next.
  const size_t shown = std::min(line.size(), kMaxLogLineBytes);
  std::string_view text = line.substr(0, shown);
  if (!text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr) {
    m_strLogRecord.assign(text);
    for (char& c : m_strLogRecord) {
      if (c == '\0') c = '?';
    }
    // The view now points into m_strLogRecord, which must not change until AppendRecord has used
    // it.
    text = m_strLogRecord;
  }
  char size[32] = {};
  // A line of 5000 bytes shows its first 4096 and "...(5000 bytes)"; otherwise size stays an empty
  // string.
  if (shown < line.size()) std::snprintf(size, sizeof size, "...(%u bytes)", static_cast<unsigned>(line.size()));
  UserLog().AppendRecord(m_LogLines, {"R [", text, size, "]"});
}

// --- sending ----------------------------------------------------------------------------

CASocket::IoResult CASocket::RawWrite(const char* data, size_t size, size_t& put) {
  for (;;) {
    // MSG_NOSIGNAL makes a write to a broken connection fail with EPIPE instead of raising
    // SIGPIPE, which would end the process by default.
    ssize_t n = ::send(m_hSocket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      put = static_cast<size_t>(n);
      return IoResult::kData;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::kWouldBlock;
    m_nLastError = WSAGetLastError();
    return IoResult::kError;
  }
}

void CASocket::ReportSendFailure(const char* where) { ReportSocketError(where, m_nLastError); }

int CASocket::Send(const CStringA& line, LineSecrecy secrecy) {
  if (m_bAhead) {
    // The same text is already on the wire, so it must not be transmitted again.
    if (line == m_strAhead) return ReleaseLineAhead(secrecy);
    ReleaseLineAhead(LineSecrecy::kNone);
  }
  int result = SendBuffer(line, secrecy);
  if (result < 0) ReportSendFailure("CASocket::SendBuffer");
  return result;
}

int CASocket::SendEmptyLine() {
  if (m_bAhead) ReleaseLineAhead(LineSecrecy::kNone);
  if (App().IsUserLogOn()) UserLog().WriteLine(CStringA("S []"));
  // Goes straight to TransmitLine, since SendBuffer drops empty lines. The result is 2 when both
  // bytes are taken at once.
  int result = TransmitLine(CStringA());
  if (result < 0) ReportSendFailure("CASocket::SendBuffer");
  return result;
}

int CASocket::SendAhead(const CStringA& line) {
  if (m_bAhead) ReleaseLineAhead(LineSecrecy::kNone);
  if (line.IsEmpty()) return 0;
  m_strAhead = line;
  m_bAhead = true;
  m_nAheadResult = TransmitLine(line);
  return m_nAheadResult;
}

int CASocket::ReleaseLineAhead(LineSecrecy secrecy) {
  // Cleared first, so a Send made from the owner's error callback does not release the same line
  // twice.
  m_bAhead = false;
  if (App().IsUserLogOn()) {
    CStringA record("S [");
    record += MaskLineForLog(m_strAhead, secrecy);
    record += ']';
    UserLog().WriteLine(record);
  }
  // Nothing touched the socket since the transmission, so its error is
  // still the one to report.
  if (m_nAheadResult < 0) ReportSendFailure("CASocket::SendBuffer");
  return m_nAheadResult;
}

int CASocket::SendBuffer(const CStringA& line, LineSecrecy secrecy) {
  if (line.IsEmpty()) return 0;
  if (App().IsUserLogOn()) {
    CStringA record("S [");
    record += MaskLineForLog(line, secrecy);
    record += ']';
    // The record is written before the transmission, so a line that fails to go out is logged as
    // well.
    UserLog().WriteLine(record);
  }
  return TransmitLine(line);
}

int CASocket::TransmitLine(const CStringA& line) {
  if (m_hSocket < 0) {
    m_nLastError = wsa::WSAENOTSOCK;
    return -1;
  }
  std::string data = line.str();
  data += "\r\n";
  // Writing directly here would put this line in the middle of the waiting one. The 0 means
  // "queued", not "refused".
  if (m_bSendPending) {
    // Lines go out in the order they were sent: behind what still waits.
    m_strSendRest += data;
    return 0;
  }
  return WriteData(std::move(data));
}

// The count includes the CR LF: "STAT" gives 6 when all goes out. If the socket takes 4, the
// result is 4 and "\r\n" waits in m_strSendRest.
int CASocket::WriteData(std::string data) {
  size_t done = 0;
  while (done < data.size()) {
    size_t put = 0;
    IoResult result = RawWrite(data.data() + done, data.size() - done, put);
    if (result == IoResult::kData && put > 0) {
      done += put;
      continue;
    }
    if (result == IoResult::kError) return -1;
    break;
  }
  if (done < data.size()) {
    m_strSendRest = data.substr(done);
    m_bSendPending = true;
    // The rest must go out as soon as the socket can take it, whatever was
    // selected last (unless only the close is awaited).
    if (m_lEvents != FD_CLOSE) m_lEvents |= FD_WRITE;
  } else {
    m_strSendRest.clear();
    m_bSendPending = false;
  }
  return static_cast<int>(done);
}

// --- errors -------------------------------------------------------------------------------

void CASocket::ReportSocketError(const char* where, int code) {
  // Set before the owner is called, so OnSocketError can read the code. The call comes last
  // because the owner may close the socket in it.
  m_nLastError = code;
  if (!(App().IsInternetConnected() & 2)) m_bNoLanAtError = TRUE;
  AccessLog("◆◆◆ SOCKET ERROR : %s (%d) : %s", GetSocketErrorText(code), code, where);
  if (m_pThread) m_pThread->OnSocketError();
}
