// The access thread of one account and one access cycle.
//
// CASocketThread is a worker thread that owns exactly one socket (CASocket,
// or CASSLSocket for a TLS account), made on the thread itself, and runs
// one loop: poll() on the socket and on the thread's queue, socket events
// first (in Winsock's order), then the queued messages: the tick
// WM_USER+101 that the main window posts every 500 ms during a cycle, and
// the quit request. Nothing else wakes the thread, so its handlers never
// run at the same time and take no lock.
//
// CMailAccessThread adds the access around the socket: the start (socket,
// optional wait for a dial-up, start delay, connect), the time-outs that
// the tick enforces against an injectable clock (connect, response with
// the NOOP recovery of a stalled fetch, the wait for the server's close,
// the forced end), the one send point for protocol lines (which masks
// secrets in every log), the diagnosis of a failed access into the
// account's problem bits and the end report to the main window
// (WM_COMMAND 576 with 768 or 1024, or 595 to retry the account).
//
// The POP3 dialogue itself is an IMailAccessDialogue that the thread calls
// when lines have arrived; it reads them from the socket's queue, sets
// m_eState and answers through SendCommand.
//
// Threads: construct on any thread, then CreateThread; everything else runs
// on the access thread. The account is shared with the GUI thread as
// CMailAccount describes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "access/a_socket.h"
#include "access/access_settings.h"
#include "access/mail_security.h"
#include "core/main_wnd_messages.h"
#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/thread.h"
#include "platform/types.h"

class CMailAccount;
class CMailAccessThread;

// The tick the main window posts to every running access thread.
constexpr UINT WM_TELL_TIMER_EVENT = WM_USER + 101;
// Exit code of the quit request that the close of the connection posts.
constexpr int kAccessThreadQuitCode = 555;

// The dialogue's states (m_eState); the values are those the logs and
// the diagnosis have always used.
enum class Pop3State : UINT {
  kInit = 0x1111,
  kConn = 1,
  kAuthQuery = 2,
  kAuthCom = 3,
  kAuthReq = 4,
  kAuthRes = 5,
  kApop = 6,
  kUser = 7,
  kPass = 8,
  kStat = 9,
  kList = 10,
  kUidl = 11,
  kTop = 12,
  kTopRecover = 13,
  kRetr = 14,
  kDele = 15,
  kQuit = 16,
  kClose = 17,
};

// Failure codes of the dialogue (m_uPOP3Error) set by the thread itself.
constexpr UINT kPop3ErrorConnect = 0x1;
constexpr UINT kPop3ErrorAuth = 0x2;
constexpr UINT kPop3ErrorTimeout = 0x10;
constexpr UINT kPop3ErrorConnectTimeout = 0x11;
constexpr UINT kPop3ErrorPassTimeout = 0x15;

// What the thread takes from the settings and the application.
struct CMailAccessOptions : CAccessSettings {
  const IClock* pClock = nullptr;  // null: the system clock; must outlive the thread
  // PEM file of the CAs a TLS server must chain to; empty for the system's
  // store (tests point it at their own CA).
  std::string strTlsTrustFile;
};

// The POP3 dialogue on top of the thread. Every call runs on the access
// thread.
class IMailAccessDialogue {
 public:
  virtual ~IMailAccessDialogue() = default;
  // The connection is under way; the lists of the access can be bound and
  // the known mail marked.
  virtual void OnAccessStart(CMailAccessThread& /*thread*/) {}
  // Complete lines wait in the socket's queue (TakeLine).
  virtual void OnReceiveLines(CMailAccessThread& thread) = 0;
  // The access ended with a problem: nothing it found may reach the mail
  // lists (the marks of the access are to be reset).
  virtual void OnAccessFailed(CMailAccessThread& /*thread*/) {}
};

class CASocketThread : public CWinThread, public CASocketEvents {
 public:
  // The largest number of queued messages handled before the socket is
  // looked at again.
  static constexpr int kMaxMessagesPerTurn = 64;

  explicit CASocketThread(CMailAccount* owner);
  ~CASocketThread() override;

  // Makes the socket (a CASSLSocket when m_bSSL is set). Returns FALSE as
  // the class library's thread base does; callers go on regardless.
  BOOL InitInstance() override;
  // The loop: until the quit request, then ExitInstance.
  int Run() override;
  // Deletes the socket; for a TLS account then runs the per-thread TLS
  // clean-up, the last TLS call of the thread.
  int ExitInstance() override;

  BOOL IsQuitSent() const override { return m_bQuitSent; }
  CASocket* GetSocket() const { return m_pSocket.get(); }

  CMailAccount* m_pOwner;
  BOOL m_bSSL = FALSE;
  std::unique_ptr<CASocket> m_pSocket;
  BOOL m_bQuitSent = FALSE;
  std::string m_strTlsTrustFile;
};

class CMailAccessThread : public CASocketThread {
 public:
  // account: not owned; it must outlive the thread. dialogue: owned; null
  // for a thread that only connects and discards what it receives.
  CMailAccessThread(CMailAccount* account, const CMailAccessOptions& options = CMailAccessOptions(),
                    std::unique_ptr<IMailAccessDialogue> dialogue = nullptr);
  ~CMailAccessThread() override;

  // The start of the access; FALSE when it must not run (ExitInstance then
  // follows at once and reports).
  BOOL InitInstance() override;
  // The end: diagnosis, the account's result, the report to the main
  // window (the last thing the thread does with the account).
  int ExitInstance() override;
  BOOL OnThreadMessage(MSG* msg) override;

  // Starts the connection (Pop3State::kConn); FALSE with code 1 on failure.
  BOOL Connect();

  // --- the socket's callbacks ---
  void OnConnected() override;
  void OnReceive() override;
  void OnClosed() override;
  void OnSocketError() override;

  // --- time-outs ---
  void OnTellTimerEvent();
  void ResetActivityTime();

  // --- for the dialogue ---
  // The one send point of protocol lines: remembers the line as the
  // current command (and its secrecy, for the stored copy), empties
  // m_strLastRecv and sends. A "PASS " line is always masked. Returns what
  // CASocket::Send returns.
  int SendCommand(const CStringA& line, LineSecrecy secrecy = LineSecrecy::kNone);
  // The same for an empty line (an AUTH exchange's empty answer).
  int SendEmptyAnswer();
  // Puts a plain command on the wire ahead of its SendCommand, which must
  // follow with the same line before anything else is sent; until then the
  // current command, the last reply and the logs are as they were (see
  // CASocket::SendAhead).
  int SendCommandAhead(const CStringA& line);
  // Takes the oldest queued line; false when none waits.
  bool TakeLine(CStringA& line);
  size_t GetQueuedLineCount() const;
  // Shuts the sending side down and waits for the server's close.
  void ShutDownSending();
  // Records a failure: the command (masked) and reply on the account,
  // uError (unless 0) as the failure code, and a log line.
  void SetMailAccessError(UINT uError);
  // Turns the socket's last error and the failure code into problem bits.
  void DiagnoseMailAccessError();
  static const char* GetStateName(Pop3State state);

  CMailAccount* GetAccount() const { return m_pMailAccount; }
  CMailSecurity* GetSecurity() const { return m_pSecurity.get(); }
  const IClock& GetClock() const { return *m_pClock; }

  CMailAccount* m_pMailAccount;
  std::unique_ptr<CMailSecurity> m_pSecurity;
  Pop3State m_eState = Pop3State::kInit;
  CStringA m_strLastRecv;
  CStringA m_strCommand;
  LineSecrecy m_eCommandSecrecy = LineSecrecy::kNone;
  UINT m_uPOP3Error = 0;
  BOOL m_bShutdown = FALSE;
  BOOL m_bClosed = FALSE;

  // Time-outs, in seconds; the activity time in the clock's milliseconds.
  ULONGLONG m_tLastActivity = 0;
  long long m_tLastElapsed = 0;
  int m_nConnectTimeout;
  int m_nResponseTimeout;

  // For tests and diagnostics: ticks handled, and whether the start went
  // through to the loop.
  std::atomic<int> m_nTicksHandled{0};
  std::atomic<bool> m_bStarted{false};

 private:
  void RecordTimeout();
  void CloseByTick();
  void ShutDownByTick();
  void RearmSocket();
  CStringA AccountName() const;

  CMailAccessOptions m_options;
  const IClock* m_pClock;
  std::unique_ptr<IMailAccessDialogue> m_pDialogue;
};
