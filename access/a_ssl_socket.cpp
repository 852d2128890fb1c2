/*
 * Runs the line protocol of CASocket over OpenSSL, replacing connection setup, raw reads and
 * writes, and teardown while framing and queueing stay in the base. Connect resolves the host and
 * builds the context, StartAttempt opens a TCP socket, and OnConnect creates the SSL object and
 * begins a handshake that DispatchEvents continues step by step. A handshake that fails for
 * certain TLS reasons is repeated on a new socket at a lower security level, and the level that
 * worked is stored in the account. Failures with a TLS reason go to ReportSSLError, those of the
 * TCP connection to ReportSocketError.
 */
#include "access/a_ssl_socket.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "access/access_log.h"
#include "access/winsock_errors.h"
#include "mailmodel/mail_account.h"

namespace {

CCriticalSection& TlsLock() {
  static CCriticalSection* lock = new CCriticalSection;  // never destroyed: see the header
  return *lock;
}

// Releases the lock on every way out of the block, including the early returns of the functions
// that create the context and the SSL object.
class TlsLockScope {
 public:
  TlsLockScope() { TlsLock().Lock(); }
  ~TlsLockScope() { TlsLock().Unlock(); }
  TlsLockScope(const TlsLockScope&) = delete;
  TlsLockScope& operator=(const TlsLockScope&) = delete;
};

// Verification failures that only say the key or digest is too weak for
// the security level: the level step-down is meant for these, and the
// chain and name are still checked at the lower level.
bool IsSecurityLevelRefusal(long verifyResult) {
  return verifyResult == X509_V_ERR_EE_KEY_TOO_SMALL || verifyResult == X509_V_ERR_CA_KEY_TOO_SMALL ||
         verifyResult == X509_V_ERR_CA_MD_TOO_WEAK;
}

bool IsAddressLiteral(const CStringA& host) {
  in_addr v4{};
  in6_addr v6{};
  // inet_pton takes complete addresses only, so a shortened numeric form counts as a name.
  return inet_pton(AF_INET, host.GetString(), &v4) == 1 || inet_pton(AF_INET6, host.GetString(), &v6) == 1;
}

int AccountLevel(const CMailAccount* account) {
  int level = account ? account->m_nSecurityLevel.load() : kDefaultSecurityLevel;
  // OpenSSL defines levels 0 to 5; a stored 7 is used as 5.
  return std::clamp(level, 0, 5);
}

CStringA AccountName(const CMailAccount* account) {
  return account ? CStringA(account->m_strMailAddress) : CStringA();
}

}  // namespace

void InitSSLCriticalSection() {
  // Creates the lock ahead of its first real use.
  TlsLock();
  OPENSSL_init_ssl(0, nullptr);
}

// The lock outlives every thread that might still take it; there is
// nothing to release.
void DeleteSSLCriticalSection() {}

CASSLSocket::CASSLSocket(CMailAccount* owner, std::string trustFile)
    : CASocket(owner), m_strTrustFile(std::move(trustFile)) {}

// SSL_free does not close the descriptor, because SSL_set_fd attaches it without ownership; the
// base destructor closes it afterwards.
CASSLSocket::~CASSLSocket() {
  FreeSSL();
  FreeCTX();
}

void CASSLSocket::FreeSSL() {
  if (m_pSSL) SSL_free(m_pSSL);
  m_pSSL = nullptr;
}

void CASSLSocket::FreeCTX() {
  if (m_pCTX) SSL_CTX_free(m_pCTX);
  m_pCTX = nullptr;
}

// Opens nothing and only remembers the events: StartAttempt makes the socket, because each
// handshake attempt needs a fresh connection.
BOOL CASSLSocket::Create(UINT /*port*/, int /*type*/, long events, LPCTSTR /*address*/) {
  AccessExLog("> CASSLSocket::Create()...");
  m_lEvents = events;
  AccessExLog("< CASSLSocket::Create()... return %s", "TRUE");
  return TRUE;
}

bool CASSLSocket::Exec_SSL_CTX_new() {
  // The context outlives single attempts, so a retry keeps the loaded certificates.
  if (m_pCTX) return true;
  TlsLockScope lock;
  m_pCTX = SSL_CTX_new(TLS_client_method());
  if (!m_pCTX) return false;
  SSL_CTX_set_options(m_pCTX, 0);
  // Partial and moved writes let a non-blocking write resume with the rest
  // of the line from the socket's own buffer.
  SSL_CTX_set_mode(m_pCTX, SSL_MODE_AUTO_RETRY | SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_security_level(m_pCTX, m_nLevel);
  // On a client this makes the handshake itself fail when the server's certificate does not
  // verify.
  SSL_CTX_set_verify(m_pCTX, SSL_VERIFY_PEER, nullptr);
  int loaded = m_strTrustFile.empty() ? SSL_CTX_set_default_verify_paths(m_pCTX)
                                      : SSL_CTX_load_verify_locations(m_pCTX, m_strTrustFile.c_str(), nullptr);
  if (loaded != 1) {
    // No trust, no connection: a context that cannot verify is not used.
    FreeCTX();
    return false;
  }
  return true;
}

// Needs the context and an open m_hSocket. On failure no SSL object is left behind, so the next
// call starts anew.
bool CASSLSocket::Exec_SSL_new() {
  if (m_pSSL) return true;
  TlsLockScope lock;
  m_pSSL = SSL_new(m_pCTX);
  if (!m_pSSL) return false;
  bool named;
  if (IsAddressLiteral(m_strHost)) {
    // An address is checked against the certificate's IP entries and is
    // never sent as a server name.
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_pSSL), m_strHost.GetString()) == 1;
  } else {
    // A wildcard that is only part of a label, such as "ma*", no longer matches; a whole label "*"
    // still does.
    SSL_set_hostflags(m_pSSL, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The first call tells the server which name is wanted, the second makes verification compare
    // the certificate with it. Without the second, a valid certificate for another host would
    // pass.
    named = SSL_set_tlsext_host_name(m_pSSL, m_strHost.GetString()) == 1 &&
            SSL_set1_host(m_pSSL, m_strHost.GetString()) == 1;
  }
  if (!named || SSL_set_fd(m_pSSL, m_hSocket) != 1) {
    FreeSSL();
    return false;
  }
  return true;
}

BOOL CASSLSocket::Connect(const CString& host, UINT port) {
  m_strHost = CStringA(host);
  AccessExLog("> CASSLSocket::Connect1(lpszHostAddress=%s, nHostPort=%d)...", m_strHost, static_cast<int>(port));
  m_nLevel = AccountLevel(m_pOwner);
  // The budget counts the permitted steps down. Level 2 allows two, so at most three attempts: 2,
  // 1 and 0.
  m_nBudget = m_nLevel;
  AccessExLog("CASSLSocket::Connect1() : SSLSecurityLevel = %d", m_nLevel);
  in_addr address{};
  int code = 0;
  if (!Resolve(m_strHost, "CASSLSocket::Connect1()", address, code)) {
    ReportSocketError("CASSLSocket::Connect1 : GetHostByName()", code);
    return FALSE;
  }
  // Kept in a member so that a retry connects to the same address without another lookup.
  m_address = sockaddr_in{};
  m_address.sin_family = AF_INET;
  m_address.sin_port = htons(static_cast<uint16_t>(port));
  m_address.sin_addr = address;
  // Error queue entries belong to the thread and may stem from earlier calls; cleared here, the
  // code read below is from this step.
  ERR_clear_error();
  if (!Exec_SSL_CTX_new()) {
    m_nSSLLastError = ERR_get_error();
    CStringA text = ErrorText(m_nSSLLastError, X509_V_OK);
    if (!m_strTrustFile.empty()) text.AppendFormat(" (trusted certificates: %s)", m_strTrustFile.c_str());
    ReportSSLError("CASSLSocket::Connect1 : CTXNew()", text);
    return FALSE;
  }
  // With no events selected the base would never read, so an unset selection becomes all events.
  if (m_lEvents == 0) m_lEvents = FD_ALL_EVENTS;
  return StartAttempt() ? TRUE : FALSE;
}

// Begins each attempt from nothing: a TLS session that failed cannot be continued on its old
// connection. The context and m_lEvents are kept. It reports its own failures.
bool CASSLSocket::StartAttempt() {
  CloseHandle();
  FreeSSL();
  ResetConnectionState();
  m_bHandshaking = false;
  m_bWriteWantsRead = false;
  m_hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_hSocket < 0) {
    ReportSocketError("CASSLSocket::Connect1 : socket()", WSAGetLastError());
    return false;
  }
  // The address is in network order, so its bytes print in the usual dotted order.
  const unsigned char* ip = reinterpret_cast<const unsigned char*>(&m_address.sin_addr);
  AccessExLog("hSocket = %X, sockaddr_in = {%u,%X(%d),%d.%d.%d.%d,%s}", m_hSocket,
              static_cast<unsigned>(m_address.sin_family), ntohs(m_address.sin_port), ntohs(m_address.sin_port),
              ip[0], ip[1], ip[2], ip[3], m_strHost);
  int code = 0;
  if (!StartConnect(m_address, code)) {
    CloseHandle();
    ReportSocketError("CASSLSocket::Connect1 : connect()", code);
    return false;
  }
  return true;
}

void CASSLSocket::OnConnect(int err) {
  if (err != 0) {
    // Everything is released before the report, so the owner finds a closed socket in its
    // callback.
    CloseHandle();
    FreeCTX();
    ReportSocketError("CASSLSocket::Connect1 : connect()", err);
    return;
  }
  ERR_clear_error();
  if (!Exec_SSL_new()) {
    // Read before the cleanup, whose calls could change the error queue.
    m_nSSLLastError = ERR_get_error();
    CloseHandle();
    FreeCTX();
    ReportSSLError("CASSLSocket::Connect1 : SSLNew()", ErrorText(m_nSSLLastError, X509_V_OK));
    return;
  }
  AccessExLog("CASSLSocket::Connect1() : Exec_SSL_connect()... level %d", m_nLevel);
  m_bHandshaking = true;
  m_bHandshakeWantsWrite = true;
  // The client speaks first, so the first step is taken now instead of waiting for poll.
  ContinueHandshake();
}

// One step of the handshake. When OpenSSL has to wait, the flag set here tells GetPollEvents which
// direction to wait for, and DispatchEvents comes back with the same SSL object.
void CASSLSocket::ContinueHandshake() {
  // SSL_get_error also looks at the thread's error queue, so an old entry would turn a simple wait
  // into a failure.
  ERR_clear_error();
  int rc = SSL_connect(m_pSSL);
  if (rc == 1) {
    HandshakeSucceeded();
    return;
  }
  int error = SSL_get_error(m_pSSL, rc);
  if (error == SSL_ERROR_WANT_READ) {
    m_bHandshakeWantsWrite = false;
    return;
  }
  if (error == SSL_ERROR_WANT_WRITE) {
    m_bHandshakeWantsWrite = true;
    return;
  }
  HandshakeFailed(error);
}

void CASSLSocket::HandshakeSucceeded() {
  m_bHandshaking = false;
  // SSL_VERIFY_PEER already refuses an unverified server; this keeps it so
  // should the context ever be set up otherwise.
  X509* peer = SSL_get1_peer_certificate(m_pSSL);
  long verify = SSL_get_verify_result(m_pSSL);
  // The certificate came with its own reference, which is given back here; below, the pointer is
  // only compared with null.
  if (peer) X509_free(peer);
  if (!peer || verify != X509_V_OK) {
    // OpenSSL reports X509_V_OK when no certificate was presented at all, so that case gets a code
    // that reads as an error.
    CStringA text = ErrorText(0, verify == X509_V_OK ? X509_V_ERR_UNSPECIFIED : verify);
    CloseHandle();
    FreeSSL();
    FreeCTX();
    ReportSSLError("CASSLSocket::Connect1 :Exec_SSL_connect()", text);
    return;
  }
  GetCipherVersion();
  if (m_pOwner && m_pOwner->m_nSecurityLevel.load() != m_nLevel) {
    // An account at level 2 that got through at 1 is stored as 1; its next Connect starts there
    // with a budget of one step.
    m_pOwner->m_nSecurityLevel = m_nLevel;
    AccessLog("CASSLSocket::Connect1(%s) - Security level %d stored after a successful handshake",
              AccountName(m_pOwner), m_nLevel);
  }
  // Stays FALSE until here, which keeps the base from reading during the handshake. It must be set
  // before the callback, since RawWrite refuses to send without it.
  m_bConnected = TRUE;
  if (m_pThread) m_pThread->OnConnected();
}

void CASSLSocket::HandshakeFailed(int sslError) {
  m_bHandshaking = false;
  unsigned long code = ERR_get_error();
  // Has to be read before FreeSSL drops the object that holds it.
  long verify = SSL_get_verify_result(m_pSSL);
  m_nSSLLastError = code;
  if (code == 0 && sslError == SSL_ERROR_SYSCALL) {
    // No TLS reason: the connection itself broke during the handshake.
    int wsaCode = errno != 0 ? WSAGetLastError() : wsa::WSAECONNRESET;
    CloseHandle();
    FreeSSL();
    FreeCTX();
    ReportSocketError("CASSLSocket::Connect1 :Exec_SSL_connect()", wsaCode);
    return;
  }
  CStringA text = ErrorText(code, verify);
  AccessExLog("CASSLSocket::Connect1() : ERR_get_error() = %s", text);
  // An expired or untrusted certificate or a wrong name ends the attempts; a lower level would not
  // be the answer to it.
  bool verificationRefused = verify != X509_V_OK && !IsSecurityLevelRefusal(verify);
  // The step down also needs an error from the SSL library itself, so system errors do not cause
  // one. At level 0 the budget is used up and the failure is reported below.
  if (m_nBudget > 0 && code != 0 && ERR_GET_LIB(code) == ERR_LIB_SSL && m_nLevel - 1 >= 0 && !verificationRefused) {
    int newLevel = m_nLevel - 1;
    AccessLog("CASSLSocket::Connect1(%s) - Retry, Security level down: %d->%d, Reason: %s", AccountName(m_pOwner),
              m_nLevel, newLevel, text);
    AccessExLog("CASSLSocket::Connect1(%s) - Retry, Security level down: %d->%d, Reason: %s",
                AccountName(m_pOwner), m_nLevel, newLevel, text);
    m_nLevel = newLevel;
    // SSL objects take the level from the context when they are created, so it must change before
    // the next attempt makes a new one.
    SSL_CTX_set_security_level(m_pCTX, m_nLevel);
    --m_nBudget;
    // The result can be ignored: a failure was already reported, and success continues through the
    // loop.
    StartAttempt();
    return;
  }
  CloseHandle();
  FreeSSL();
  FreeCTX();
  ReportSSLError("CASSLSocket::Connect1 :Exec_SSL_connect()", text);
}

void CASSLSocket::GetCipherVersion() {
  const SSL_CIPHER* cipher = SSL_get_current_cipher(m_pSSL);
  m_strCipher = cipher ? SSL_CIPHER_get_name(cipher) : "";
  m_strVersion = SSL_get_version(m_pSSL);
  CStringA server = m_pOwner ? m_pOwner->GetServerText() : CStringA();
  AccessUserLog("SSL CIPHER [%s %s]... %s", m_strCipher, m_strVersion, server);
}

CStringA CASSLSocket::ErrorText(unsigned long code, long verifyResult) const {
  CStringA reason;
  if (code == 0) {
    reason = "no error code";
  } else if (ERR_SYSTEM_ERROR(code)) {
    char buf[256];
    // This form of strerror_r returns the text, which need not be in buf, so the returned pointer
    // is the one to use.
    const char* text = strerror_r(static_cast<int>(ERR_GET_REASON(code)), buf, sizeof buf);
    if (text && *text) reason = text;
    else reason.Format("r=%lu, ", static_cast<unsigned long>(ERR_GET_REASON(code)));
  } else {
    const char* text = ERR_reason_error_string(code);
    if (text) reason = text;
    else reason.Format("r=%lu, ", static_cast<unsigned long>(ERR_GET_REASON(code)));
  }
  CStringA result;
  // Code 0 without a verification error gives "(no error code) nError=0x00000000".
  result.Format("(%s) nError=0x%08lX", reason, code);
  if (verifyResult != X509_V_OK) {
    result.AppendFormat(": %s (verify %ld)", X509_verify_cert_error_string(verifyResult), verifyResult);
  }
  return result;
}

// An OpenSSL code has no meaning as a Winsock code, so the text and a flag of its own carry the
// failure to the owner.
void CASSLSocket::ReportSSLError(const char* where, const CStringA& text) {
  m_bTlsFailed = TRUE;
  m_strLastTlsError = text;
  AccessLog("◆◆◆ SSL SOCKET ERROR : %s : %s", text, where);
  if (m_pThread) m_pThread->OnSocketError();
}

// --- the loop ---------------------------------------------------------------------------

short CASSLSocket::GetPollEvents() const {
  if (m_hSocket < 0) return 0;
  // Only the direction OpenSSL asked for is polled; waiting for writability while it needs input
  // would return at once every time. Before this phase the base handles the TCP connect.
  if (m_bHandshaking) return m_bHandshakeWantsWrite ? POLLOUT : POLLIN;
  short events = CASocket::GetPollEvents();
  if (m_bWriteWantsRead && m_bSendPending) {
    // The library must read before it can write again; waiting for
    // "writable" would only spin.
    events = static_cast<short>((events & ~POLLOUT) | POLLIN);
  }
  return events;
}

void CASSLSocket::DispatchEvents(short revents) {
  if (m_bHandshaking) {
    if (revents & (POLLIN | POLLOUT | POLLERR | POLLHUP)) ContinueHandshake();
    return;
  }
  // Decided before the base runs, because its callbacks can change these flags.
  bool retryWrite = m_bWriteWantsRead && m_bSendPending && (revents & (POLLIN | POLLERR | POLLHUP));
  CASocket::DispatchEvents(revents);
  // The base may have closed the socket or already sent the rest, so all conditions are tested
  // again.
  if (retryWrite && m_hSocket >= 0 && m_bSendPending && m_bConnected) {
    // Cleared first, so RawWrite can set it anew if the library still needs input.
    m_bWriteWantsRead = false;
    OnSend(0);
  }
}

// Decrypted bytes inside OpenSSL are invisible to poll. If a pass stops at its read limit, this is
// what brings the loop back to them.
bool CASSLSocket::HasBufferedInput() const { return m_pSSL && m_bConnected && SSL_pending(m_pSSL) > 0; }

int CASSLSocket::ReceivePeek() {
  if (!m_bConnected || !m_pSSL) return 0;
  // Counts decrypted bytes only; 0 does not exclude encrypted data still waiting in the kernel.
  return SSL_pending(m_pSSL);
}

CASocket::IoResult CASSLSocket::RawRead(char* buffer, size_t size, size_t& got) {
  if (!m_pSSL) return IoResult::kEnd;
  ERR_clear_error();
  // Zeroed so that a nonzero errno after SSL_ERROR_SYSCALL belongs to this read and not to an
  // earlier call.
  errno = 0;
  int rc = SSL_read_ex(m_pSSL, buffer, size, &got);
  if (rc == 1) {
    m_nSSLLastReadError = 0;
    return IoResult::kData;
  }
  int error = SSL_get_error(m_pSSL, rc);
  switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      // No data for now, including when the library would have to write first; ReceiveBuffer ends
      // its pass without an error.
      return IoResult::kWouldBlock;
    case SSL_ERROR_ZERO_RETURN:
      // ShutDown looks at this value later to decide whether a close message may still be sent.
      m_nSSLLastReadError = error;
      // The server's close_notify. ReceiveBuffer then decides by the carry whether the end was
      // orderly.
      return IoResult::kEnd;
    case SSL_ERROR_SYSCALL: {
      m_nSSLLastReadError = error;
      int err = errno;
      if (err == 0 && ERR_peek_error() == 0) return IoResult::kEnd;  // TCP end without close_notify
      m_bFailureIsTls = false;
      m_nLastError = err != 0 ? WsaErrorFromErrno(err) : wsa::WSAECONNRESET;
      return IoResult::kError;
    }
    default: {
      m_nSSLLastReadError = error;
      unsigned long code = ERR_peek_error();
      if (ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        // Many servers close after QUIT without close_notify. An end inside
        // a line or a reply is caught by the framing and the dialogue.
        ERR_clear_error();
        return IoResult::kEnd;
      }
      m_nSSLLastError = ERR_get_error();
      m_bFailureIsTls = true;
      return IoResult::kError;
    }
  }
}

CASocket::IoResult CASSLSocket::RawWrite(const char* data, size_t size, size_t& put) {
  if (!m_pSSL || !m_bConnected) {
    m_bFailureIsTls = false;
    m_nLastError = wsa::WSAENOTCONN;
    return IoResult::kError;
  }
  ERR_clear_error();
  errno = 0;
  int rc = SSL_write_ex(m_pSSL, data, size, &put);
  if (rc == 1) return IoResult::kData;
  int error = SSL_get_error(m_pSSL, rc);
  // OpenSSL wants the retry to begin with the same bytes. WriteData keeps them at the front of
  // m_strSendRest; lines added later only make it longer.
  if (error == SSL_ERROR_WANT_WRITE) return IoResult::kWouldBlock;
  if (error == SSL_ERROR_WANT_READ) {
    // Makes GetPollEvents wait for input instead of writability, and DispatchEvents repeat the
    // write once input has come.
    m_bWriteWantsRead = true;
    return IoResult::kWouldBlock;
  }
  if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
    m_bFailureIsTls = false;
    m_nLastError = errno != 0 ? WSAGetLastError() : wsa::WSAECONNRESET;
    return IoResult::kError;
  }
  m_nSSLLastError = ERR_get_error();
  m_bFailureIsTls = true;
  return IoResult::kError;
}

void CASSLSocket::ReportReceiveFailure() {
  // RawRead set the flag together with the matching code, so the report goes to the channel that
  // can express it.
  if (m_bFailureIsTls) {
    ReportSSLError("CASSLSocket::ReceiveBuffer", ErrorText(m_nSSLLastError, X509_V_OK));
  } else {
    ReportSocketError("CASSLSocket::ReceiveBuffer", m_nLastError);
  }
}

void CASSLSocket::ReportSendFailure(const char* /*where*/) {
  if (m_bFailureIsTls) {
    ReportSSLError("CASSLSocket::SendBuffer", ErrorText(m_nSSLLastError, X509_V_OK));
  } else {
    ReportSocketError("CASSLSocket::SendBuffer", m_nLastError);
  }
}

// Sends the TLS close message instead of shutting down the TCP side, so how has no effect.
BOOL CASSLSocket::ShutDown(int /*how*/) {
  if (!m_pSSL || m_hSocket < 0) return FALSE;
  // After a fatal error on the connection OpenSSL does not allow SSL_shutdown, so it is skipped.
  if (m_nSSLLastReadError == SSL_ERROR_SYSCALL || m_nSSLLastReadError == SSL_ERROR_SSL) {
    AccessExLog("CASSLSocket::ShutDown1() : SSL_shutdown() cancelled.");
  } else if (m_bConnected) {
    constexpr int kAttempts = 5;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      ERR_clear_error();
      int rc = SSL_shutdown(m_pSSL);
      // 0 means that our message is out and the server's has not come yet, which is enough here.
      if (rc >= 0) break;
      // Must come before the queue is emptied below, because its answer depends on the queue.
      int error = SSL_get_error(m_pSSL, rc);
      unsigned long queued = ERR_get_error();
      if (queued == 0) AccessExLog("CASSLSocket::ShutDown1() : SSL_shutdown() : No error in queue.");
      for (; queued != 0; queued = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(queued, text, sizeof text);
        AccessExLog("CASSLSocket::ShutDown1() : SSL_shutdown() : Error queue: [%s]", text);
      }
      // These do not improve by repeating; a wish to read or write is tried again at once, five
      // times in all.
      if (error == SSL_ERROR_NONE || error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) break;
      AccessLog("CASSLSocket::ShutDown1(%s) : : SSL_shutdown() : Retry %d/%d Error =%d", AccountName(m_pOwner),
                attempt, kAttempts, error);
    }
  }
  // From here the base reads to find the end and discards what it gets. WriteData also leaves a
  // selection of exactly FD_CLOSE unchanged.
  AsyncSelect(FD_CLOSE);
  return TRUE;
}

void CASSLSocket::Close() {
  AccessExLog("CASSLSocket::Close() : SSLFree()...");
  FreeSSL();
  AccessExLog("CASSLSocket::Close() : SSLFree()... done");
  AccessExLog("CASSLSocket::Close() : CTXFree()...");
  FreeCTX();
  AccessExLog("CASSLSocket::Close() : CTXFree()... done");
  AccessExLog("CASSLSocket::Close() : CAsyncSocket::Close()...");
  CASocket::Close();
  // The base's reset does not know the TLS flags; a leftover m_bHandshaking would send later
  // events to a freed SSL object.
  m_bHandshaking = false;
  m_bWriteWantsRead = false;
  AccessExLog("CASSLSocket::Close() : CAsyncSocket::Close()... done");
}

// Unlike the base version it releases everything before telling the owner, so the callback finds
// the socket closed.
void CASSLSocket::OnClose(int err) {
  AccessExLog("CASSLSocket::OnClose() : SSLFree()...");
  FreeSSL();
  FreeCTX();
  CloseHandle();
  m_bConnected = FALSE;
  AccessExLog("CASSLSocket::OnClose() : CAsyncSocket::Close()... done");
  // An abort counts as an orderly end only after QUIT; an end inside a line (WSAEDISCON) remains
  // an error even then.
  if (err == 0 || (err == wsa::WSAECONNABORTED && m_pThread && m_pThread->IsQuitSent())) {
    if (m_pThread) m_pThread->OnClosed();
    return;
  }
  ReportSocketError("CASSLSocket::OnClose", err);
}

void CASSLSocket::FreeSSLEveryThread() {
  TlsLockScope lock;
  // Frees OpenSSL's data of the calling thread alone, so it has to run on the thread that used the
  // library.
  OPENSSL_thread_stop();
}
