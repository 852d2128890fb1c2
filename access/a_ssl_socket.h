// CASSLSocket: the socket of an account that uses TLS from the first byte
// (POP3 over TLS), on OpenSSL 3. It keeps CASocket's line framing,
// callbacks and logs; the TCP connect and the handshake run in the same
// non-blocking loop as everything else, so the connect time-out of the
// access also ends a server that accepts and then never completes the
// handshake.
//
// The server is always verified: its chain against the system's trusted
// certificates (or, for tests, a CA file given at construction) and its
// name against the account's server (SSL_set1_host; SNI is sent for names,
// not for address literals). When a handshake fails for a reason of the
// TLS library, the attempt is repeated with the security level lowered by
// one (an account at 3 tries at most 3, 2, 1, 0); each step is logged. A
// failed verification of the chain or the name is never a reason to step
// down; the one kind of verification failure that is (a key or digest too
// weak for the level, such as a 2048-bit RSA key at level 3) is retried
// with verification still on. The lowered level is stored on the account
// only once a handshake at that level has succeeded.
//
// One process-wide lock serialises the creation of contexts and connection
// objects and the per-thread clean-up (InitSSLCriticalSection at start-up,
// DeleteSSLCriticalSection at exit). Each socket belongs to its access
// thread, as CASocket does.
#pragma once

#include <openssl/ssl.h>

#include <string>

#include "access/a_socket.h"
#include "platform/sync.h"

// The process-wide TLS lock. Init may be called again (it is then a no-op);
// the lock object itself lives until the process ends, so a thread that is
// late at exit never meets a destroyed lock.
void InitSSLCriticalSection();
void DeleteSSLCriticalSection();

class CASSLSocket : public CASocket {
 public:
  // trustFile: a PEM file of trusted CA certificates; empty for the
  // system's store.
  explicit CASSLSocket(CMailAccount* owner, std::string trustFile = std::string());
  ~CASSLSocket() override;

  // Makes nothing: the connection's socket is the one Connect makes.
  BOOL Create(UINT port = 0, int type = SOCK_STREAM, long events = FD_ALL_EVENTS,
              LPCTSTR address = nullptr) override;
  // Resolves the host and starts the TCP connect; the handshake follows in
  // the loop. TRUE while under way; OnConnected comes once the handshake
  // succeeded, a socket error report once every attempt has failed.
  BOOL Connect(const CString& host, UINT port) override;
  // The decrypted bytes waiting.
  int ReceivePeek() override;
  // Sends close_notify (unless the connection already failed) and waits for
  // the server's close; the TCP connection itself is not shut down.
  BOOL ShutDown(int how = 1) override;
  void Close() override;

  short GetPollEvents() const override;
  void DispatchEvents(short revents) override;

  // After the handshake: the cipher's name and the protocol version text.
  const CStringA& GetCipherName() const { return m_strCipher; }
  const CStringA& GetVersionText() const { return m_strVersion; }
  // The level of the running (or last) attempt.
  int GetSecurityLevel() const { return m_nLevel; }
  // The text of the last TLS failure reported, "" when none.
  const CStringA& GetLastTlsErrorText() const { return m_strLastTlsError; }
  bool IsHandshaking() const { return m_bHandshaking; }

  // The per-thread clean-up of the TLS library, under the TLS lock; the
  // access thread of a TLS account calls it when it ends.
  static void FreeSSLEveryThread();

  // The first error code of the library's queue for the last failure.
  unsigned long m_nSSLLastError = 0;
  // SSL_get_error of the last failed read (0 after a good one).
  int m_nSSLLastReadError = 0;

 protected:
  void OnConnect(int err) override;
  void OnClose(int err) override;
  IoResult RawRead(char* buffer, size_t size, size_t& got) override;
  IoResult RawWrite(const char* data, size_t size, size_t& put) override;
  bool HasBufferedInput() const override;
  void ReportReceiveFailure() override;
  void ReportSendFailure(const char* where) override;

 private:
  bool Exec_SSL_CTX_new();
  bool Exec_SSL_new();
  bool StartAttempt();
  void ContinueHandshake();
  void HandshakeFailed(int sslError);
  void HandshakeSucceeded();
  void GetCipherVersion();
  void ReportSSLError(const char* where, const CStringA& text);
  void FreeSSL();
  void FreeCTX();
  // "(reason) nError=0x..." for a code of the error queue, with the
  // verification result's text when the certificate was refused.
  CStringA ErrorText(unsigned long code, long verifyResult) const;

  std::string m_strTrustFile;
  SSL_CTX* m_pCTX = nullptr;
  SSL* m_pSSL = nullptr;
  CStringA m_strHost;
  sockaddr_in m_address{};
  int m_nLevel = 0;
  int m_nBudget = 0;
  bool m_bHandshaking = false;
  bool m_bHandshakeWantsWrite = false;
  bool m_bWriteWantsRead = false;
  bool m_bFailureIsTls = false;  // the last read or write failure was the TLS library's
  CStringA m_strCipher;
  CStringA m_strVersion;
  CStringA m_strLastTlsError;
};
