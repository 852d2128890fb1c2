// CASocket: the plain TCP socket of a POP3 access. It is non-blocking and
// is driven by its thread's poll() loop: the loop asks GetPollEvents() what
// to wait for and hands what poll() saw to DispatchEvents(), which calls the
// notifications in the order Winsock delivers them (connect, then read,
// then write, then close once the last data has been read). The byte
// stream is cut into CR LF lines, queued in m_ReceiveLines for the
// dialogue, and the owner (CASocketEvents, the access thread) is called
// back when lines were queued, when the connection is up or closed, and
// after every socket error, whose Winsock code stays in m_nLastError.
//
// Lines longer than kMaxLineBytes are queued in pieces of that size, so a
// hostile or broken server cannot make one line grow memory without
// bound; NUL bytes are part of a line like any other byte.
//
// Every call, and every callback, runs on the one thread that owns the
// socket. The socket never throws.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "access/received_lines.h"
#include "core/log_file.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailAccount;

// The notification bits of an asynchronous socket, as Winsock numbers them.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = 63;

// How a line sent to the server is shown in the logs. The wire always
// gets the line as it is.
enum class LineSecrecy {
  kNone,          // as it stands
  kArgument,      // "PASS secret": everything after the first blank masked
  kLastArgument,  // "APOP alice <digest>": everything after the last blank
  kWhole,         // a SASL answer (Base64 of a password or digest): all of it
};

// The line as the logs may show it: masked characters become '*'.
CStringA MaskLineForLog(const CStringA& line, LineSecrecy secrecy);

// What the socket calls back. The access thread implements it; tests may
// implement it directly and drive the socket with WaitAndDispatch.
class CASocketEvents {
 public:
  // The connection is up (for TLS: the handshake is done).
  virtual void OnConnected() = 0;
  // At least one complete line was queued.
  virtual void OnReceive() = 0;
  // The server closed the connection in order.
  virtual void OnClosed() = 0;
  // A socket error was reported (logged, code in m_nLastError).
  virtual void OnSocketError() = 0;
  // QUIT was sent: an abort of the connection after it is no failure.
  virtual BOOL IsQuitSent() const { return FALSE; }

 protected:
  ~CASocketEvents() = default;
};

class CASocket {
 public:
  // One read takes at most this much.
  static constexpr size_t kReceiveChunkBytes = 16384;
  // A longer line is queued in pieces of this size.
  static constexpr size_t kMaxLineBytes = 1024 * 1024;
  // Reads of one receive pass; a server that never pauses cannot keep the
  // thread from its queue (the tick, the quit request).
  static constexpr int kMaxReadsPerPass = 64;
  // A received line is logged up to this length.
  static constexpr size_t kMaxLogLineBytes = 4096;

  // owner: the account, not owned; it names the connection in the logs.
  explicit CASocket(CMailAccount* owner);
  virtual ~CASocket();
  CASocket(const CASocket&) = delete;
  CASocket& operator=(const CASocket&) = delete;

  // Makes the socket (two attempts). port, type and address are accepted
  // for the familiar call shape; the socket is always a TCP client.
  virtual BOOL Create(UINT port = 0, int type = SOCK_STREAM, long events = FD_ALL_EVENTS,
                      LPCTSTR address = nullptr);
  // Resolves the host (IPv4) and starts the connection; TRUE while it is
  // under way. The outcome arrives as OnConnected or as a socket error. A
  // resolution failure or an immediate local failure is reported at once
  // and gives FALSE.
  virtual BOOL Connect(const CString& host, UINT port);
  // Sends one line with CR LF added; what cannot go out now is kept and
  // sent, in order, when the socket can take it. The user log gets
  // "S [line]" masked as secrecy says. Returns the bytes taken now (0 for
  // an empty line, which sends nothing), -1 after a reported failure.
  virtual int Send(const CStringA& line, LineSecrecy secrecy = LineSecrecy::kNone);
  // CR LF alone, which Send never sends: the empty answer an AUTH exchange
  // may owe (GSSAPI's answer to the server's proof). Logged "S []".
  int SendEmptyLine();
  // Puts line on the wire now but keeps back its user-log record and the
  // report of a failure until Send is called with the same line, which
  // then only logs and returns what this transmission gave: the server
  // starts on the command while the caller finishes its own work, and the
  // logs keep their order. One line is held at a time; any other Send (or
  // a second SendAhead) first writes the held line's record and reports
  // its failure, so the log never hides what the server got.
  virtual int SendAhead(const CStringA& line);
  bool HasLineAhead() const { return m_bAhead; }
  // The bytes waiting to be read (0 when not connected).
  virtual int ReceivePeek();
  // how 1: no more sends (the only use); 0 and 2 as shutdown(2) takes them.
  virtual BOOL ShutDown(int how = 1);
  // Closes the socket at once; no notification follows.
  virtual void Close();
  // Which notifications are wanted (FD_* bits). FALSE when there is no
  // socket.
  BOOL AsyncSelect(long events);
  long GetSelectedEvents() const { return m_lEvents; }
  bool IsSendPending() const { return m_bSendPending; }
  bool IsOpen() const { return m_hSocket >= 0; }
  // Stores the Winsock code in m_nLastError, notes a missing LAN, logs the
  // error and calls the owner's OnSocketError.
  void ReportSocketError(const char* where, int code);

  // --- the loop ---------------------------------------------------------------
  int GetSocketHandle() const { return m_hSocket; }
  // The poll() events to wait for now; 0 when none.
  virtual short GetPollEvents() const;
  // True when an event can be dispatched without waiting (a deferred
  // connect result, a close not yet delivered, data buffered by TLS).
  virtual bool HasPendingEvent() const;
  // Calls the notifications for what poll() reported (revents of this
  // socket's descriptor, 0 when it was not polled).
  virtual void DispatchEvents(short revents);
  // Waits up to timeoutMs (-1: no limit) for this socket and, when extraFd
  // is not negative, for extraFd to become readable; dispatches the
  // socket's events first. True when extraFd is readable.
  bool WaitAndDispatch(int timeoutMs, int extraFd = -1);

  // --- line framing -------------------------------------------------------------
  // Cuts received bytes into lines: each LF ends one; CRs in front of it
  // are dropped; the rest waits in the carry for the next bytes. Returns
  // the number of lines queued. The receive pass calls it; it is public so
  // that the framing can be fed directly.
  int FrameReceivedBytes(const char* bytes, size_t count);
  const std::string& GetCarry() const { return m_strCarry; }

  CMailAccount* m_pOwner;
  CASocketEvents* m_pThread = nullptr;
  // Received lines without their line ends, oldest first; the dialogue
  // takes them from the front.
  CReceivedLines m_ReceiveLines;
  BOOL m_bConnected = FALSE;
  // The Winsock code of the last reported socket error.
  int m_nLastError = 0;
  // There was no LAN connection when the last socket error was reported.
  BOOL m_bNoLanAtError = FALSE;
  // A TLS failure was reported (those leave m_nLastError alone).
  BOOL m_bTlsFailed = FALSE;

 protected:
  enum class IoResult { kData, kWouldBlock, kEnd, kError };

  // Notifications, in Winsock's meaning of err.
  virtual void OnConnect(int err);
  virtual void OnReceive(int err);
  virtual void OnSend(int err);
  virtual void OnClose(int err);
  virtual void OnOutOfBandData(int /*err*/) {}

  // One read or write on the connection. On kError the implementation has
  // recorded what the matching Report*Failure call reports.
  virtual IoResult RawRead(char* buffer, size_t size, size_t& got);
  virtual IoResult RawWrite(const char* data, size_t size, size_t& put);
  virtual bool HasBufferedInput() const { return false; }
  virtual void ReportReceiveFailure();
  virtual void ReportSendFailure(const char* where);

  // The receive pass: reads until nothing more waits (or kMaxReadsPerPass),
  // frames the bytes and logs them. Returns the lines queued; a failure is
  // left in m_bReadFailed and an orderly end in m_nEndCode.
  int ReceiveBuffer();
  // Logs the line and sends it, or appends it to the waiting rest.
  int SendBuffer(const CStringA& line, LineSecrecy secrecy);
  // The wire half of SendBuffer.
  int TransmitLine(const CStringA& line);
  // Writes the held line's record and reports its failure, if it failed;
  // returns its result.
  int ReleaseLineAhead(LineSecrecy secrecy);
  // Writes as much as the socket takes; keeps the rest. -1 on failure.
  int WriteData(std::string data);
  // Starts a non-blocking connect of the socket to address; false (with
  // the Winsock code in code) on an immediate local failure. A refusal or
  // unreachable network becomes a deferred connect notification.
  bool StartConnect(const sockaddr_in& address, int& code);
  // Resolves host to an IPv4 address, logging as where says; false with
  // the Winsock code in code.
  static bool Resolve(const CStringA& host, const char* where, in_addr& address, int& code);
  void CloseHandle();
  void ResetConnectionState();

  int m_hSocket = -1;
  long m_lEvents = 0;
  bool m_bConnecting = false;
  int m_nDeferredConnectError = 0;
  // The end of the stream was read: its close code (0 in order, WSAEDISCON
  // inside a line, or the reset's code); -1 while the stream is open.
  int m_nEndCode = -1;
  bool m_bCloseNotified = false;
  bool m_bReadFailed = false;
  std::string m_strCarry;
  std::string m_strSendRest;
  bool m_bSendPending = false;
  // The line SendAhead transmitted and the result it gave.
  CStringA m_strAhead;
  bool m_bAhead = false;
  int m_nAheadResult = 0;
  std::vector<char> m_buffer;
  // The user log's records of the lines of a receive pass, written at its end.
  CLogFile::CRecordBatch m_LogLines;
  std::string m_strLogRecord;

 private:
  void AppendToCarry(const char* bytes, size_t count, int& lines);
  void QueueLine(std::string_view line, int& lines);
  void QueuePiece(std::string_view piece, int& lines);
  void LogReceivedLine(std::string_view line);
  bool m_bSplitLogged = false;
};
