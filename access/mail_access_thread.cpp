/*
 * Runs one POP3 access of a mail account on its own thread, from connecting to the report posted
 * to the main window. InitInstance resets the account's counters, makes the socket and starts the
 * connection; Run then alternates between the socket and the thread's messages, and received lines
 * go to the dialogue object. Timer ticks arrive as thread messages and watch for silence, a forced
 * end or an unanswered shutdown. A closed or failed connection goes through OnClosed, whose quit
 * message takes Run to ExitInstance. There the errors become problem bits on the account and
 * decide between success, a retry and a reported problem.
 */
#include "access/mail_access_thread.h"

#include <poll.h>

#include <cerrno>
#include <exception>

#include "access/a_ssl_socket.h"
#include "access/access_log.h"
#include "access/winsock_errors.h"
#include "mailmodel/mail_account.h"
#include "platform/exceptions.h"
#include "platform/sync.h"

namespace {

// A notification handler that throws must not end the thread: the failure
// is shown as the class library's structured exceptions were, and the
// loop goes on.
template <typename F>
void Guarded(const char* what, F&& f) {
  // Wraps a single dispatch or message, so a throw skips the rest of that handler and nothing
  // else. Exceptions of types other than these two still pass through.
  try {
    f();
  } catch (CException& e) {
    AccessLog("%s - CException: %s", what, CStringA(e.GetErrorMessage()));
    App().ReportSehException(CStringA(what), 0, TRUE);
  } catch (const std::exception& e) {
    AccessLog("%s - exception: %s", what, e.what());
    App().ReportSehException(CStringA(what), 0, TRUE);
  }
}

}  // namespace

// --- CASocketThread --------------------------------------------------------------------

CASocketThread::CASocketThread(CMailAccount* owner) : m_pOwner(owner) {}

CASocketThread::~CASocketThread() = default;

// Only makes the socket. The FALSE is this base class's own answer; CMailAccessThread ignores it
// and returns its own.
BOOL CASocketThread::InitInstance() {
  if (m_bSSL) {
    m_pSocket = std::make_unique<CASSLSocket>(m_pOwner, m_strTlsTrustFile);
  } else {
    m_pSocket = std::make_unique<CASocket>(m_pOwner);
  }
  m_pSocket->m_pThread = this;
  return FALSE;
}

int CASocketThread::Run() {
  // The logs stay open for the whole access: a receive pass writes its
  // records as before, but a fetch of thousands of short replies would open
  // each log once a pass. Rotation and clean-up close a held file first.
  CAccessLogHold hold;
  // Negative when the message queue has no descriptor to poll. With one, the socket wait below has
  // no time limit and depends on queueFd to be woken by a posted message.
  const int queueFd = GetQueueFd();
  for (;;) {
    if (m_pSocket) {
      // Without a pollable queue the socket is polled in short turns.
      const int timeout = queueFd >= 0 ? -1 : 100;
      Guarded("◆◆◆ CASocket OnReceive()", [&] { m_pSocket->WaitAndDispatch(timeout, queueFd); });
    } else if (queueFd >= 0) {
      pollfd p{queueFd, POLLIN, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
    } else {
      Sleep(100);
    }
    // The number of messages per turn is limited so that a busy queue cannot keep the socket from
    // being served. WM_QUIT is tested before dispatching and leaves later messages unread.
    for (int i = 0; i < kMaxMessagesPerTurn && PeekMessage(&m_msgCur, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (m_msgCur.message == WM_QUIT) return ExitInstance();
      Guarded("◆◆◆ CMailAccessThread OnThreadMessage()", [&] {
        if (!PreTranslateMessage(&m_msgCur)) DispatchThreadMessage(&m_msgCur);
      });
    }
  }
}

int CASocketThread::ExitInstance() {
  m_pSocket.reset();
  // After the socket's TLS objects are gone: nothing of the library may
  // run on this thread once its thread state is released.
  if (m_bSSL) CASSLSocket::FreeSSLEveryThread();
  return CWinThread::ExitInstance();
}

// --- CMailAccessThread: start ------------------------------------------------------------

CMailAccessThread::CMailAccessThread(CMailAccount* account, const CMailAccessOptions& options,
                                     std::unique_ptr<IMailAccessDialogue> dialogue)
    : CASocketThread(account),
      m_pMailAccount(account),
      m_nConnectTimeout(options.nTimeoutSeconds),
      m_nResponseTimeout(options.nTimeoutSeconds),
      m_options(options),
      m_pClock(options.pClock ? options.pClock : &GetSystemClock()),
      m_pDialogue(std::move(dialogue)) {
  m_strTlsTrustFile = options.strTlsTrustFile;
}

CMailAccessThread::~CMailAccessThread() = default;

CStringA CMailAccessThread::AccountName() const {
  return m_pMailAccount ? CStringA(m_pMailAccount->m_strMailAddress) : CStringA();
}

// The order matters: the account's results are cleared first, the socket exists before the
// security package and the waits, and the dialogue is told only once connecting has begun.
// m_bStarted is set on the successful path alone.
BOOL CMailAccessThread::InitInstance() {
  const CStringA who = AccountName();
  AccessLog("> CMailAccessThread::InitInstance(%s)...", who);
  CMailAccount& account = *m_pMailAccount;
  account.m_nThreadID = m_nThreadID;
  account.m_nNewMailFound = 0;
  account.m_nNewMailRead = 0;
  account.m_bProgressPosted = false;
  account.m_nSpamMailDeleted = 0;
  account.m_nMarkedMailDeleted = 0;
  account.m_uProblemTemp = 0;
  account.m_bProblemIgnored = FALSE;

  m_strLastRecv.Empty();
  m_strCommand.Empty();
  m_eCommandSecrecy = LineSecrecy::kNone;
  m_bShutdown = FALSE;
  m_pSecurity.reset();
  m_uPOP3Error = 0;
  m_nResponseTimeout = m_options.nTimeoutSeconds;
  m_eState = Pop3State::kInit;
  // Must be set before the base InitInstance, which picks the socket class by it; later casts to
  // CASSLSocket rely on the same flag.
  m_bSSL = account.m_bSSL;

  CASocketThread::InitInstance();

  if (account.m_nAuthMethod == kAuthMethodAuth) {
    m_pSecurity = std::make_unique<CMailSecurity>();
    m_pSecurity->SetTargetHost(account.m_strServer);
    if (!m_pSecurity->InitLibrary()) {
      // A login that cannot even start is a failed login, not a quiet end.
      m_uPOP3Error = kPop3ErrorAuth;
      AccessLog("< CMailAccessThread::InitInstance(%s)...return FALSE: !m_pSecurity->InitLibrary()", who);
      return FALSE;
    }
  }
  if (account.m_bWaitForDialup) {
    // A release that overtakes this suspension cancels it (CWinThread).
    SuspendThread();
    account.m_bWaitForDialup = FALSE;
  }
  // The forced end is tested again after each wait, since it may have been requested while the
  // thread was suspended or delayed.
  if (account.m_bForceTerminating) {
    AccessLog("< CMailAccessThread::InitInstance(%s)...return FALSE: m_pMailAccount->m_bForceTerminating", who);
    return FALSE;
  }
  // The delay is in seconds: 3 gives a limit 3000 ms ahead, looked at every 100 ms. The cast comes
  // before the multiplication so that it is done in 64 bits.
  if (account.m_nStartDelay > 0) {
    // In short steps, so that a forced end is not held up by the delay.
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(account.m_nStartDelay) * 1000;
    while (!account.m_bForceTerminating && GetTickCount64() < until) Sleep(100);
  }
  if (account.m_bForceTerminating) {
    AccessLog("< CMailAccessThread::InitInstance(%s)...return FALSE: m_pMailAccount->m_bForceTerminating(2)", who);
    return FALSE;
  }
  if (!Connect()) {
    AccessLog("< CMailAccessThread::InitInstance(%s)...return FALSE: !Connect()", who);
    return FALSE;
  }
  if (m_pDialogue) m_pDialogue->OnAccessStart(*this);
  ResetActivityTime();
  AccessLog("< CMailAccessThread::InitInstance(%s)...return", who);
  m_bStarted = true;
  return TRUE;
}

// The state becomes kConn before anything can fail, because the time-outs and the diagnosis tell
// connection failures from later ones by it.
BOOL CMailAccessThread::Connect() {
  m_eState = Pop3State::kConn;
  m_bClosed = FALSE;
  CMailAccount& account = *m_pMailAccount;
  AccessLog("POP3 CONNECTING... (%s) %s:%d", AccountName(), CStringA(account.m_strServer), account.m_nPort);
  if (!m_pSocket->Create(0, SOCK_STREAM, FD_ALL_EVENTS, nullptr) ||
      !m_pSocket->Connect(account.m_strServer, static_cast<UINT>(account.m_nPort))) {
    m_uPOP3Error = kPop3ErrorConnect;
    return FALSE;
  }
  return TRUE;
}

// --- callbacks -------------------------------------------------------------------------------

void CMailAccessThread::OnConnected() {
  // The state is not changed here, so the connect time limit, counted afresh from this point,
  // still applies until the state moves on from kConn.
  ResetActivityTime();
  if (m_bSSL) {
    auto* tls = static_cast<CASSLSocket*>(m_pSocket.get());
    AccessLog("POP3 CONNECTED (%s) SSLVersion=%s, SSLCipher=%s, SecLevel=%d", AccountName(), tls->GetVersionText(),
              tls->GetCipherName(), m_pMailAccount->m_nSecurityLevel.load());
  } else {
    AccessLog("POP3 CONNECTED (%s)", AccountName());
  }
}

void CMailAccessThread::OnReceive() {
  ResetActivityTime();
  // After the shutdown the lines are dropped, so that the dialogue does not act on replies while
  // the close is awaited.
  if (m_bShutdown || !m_pDialogue) {
    m_pSocket->m_ReceiveLines.clear();
    return;
  }
  m_pDialogue->OnReceiveLines(*this);
}

// Can be reached more than once for one connection, for instance from OnSocketError and from
// CloseByTick; m_bClosed keeps it to a single quit message.
void CMailAccessThread::OnClosed() {
  ResetActivityTime();
  if (m_bClosed) return;
  AccessLog("POP3 CLOSED (%s) LastRecv=[%s]", AccountName(), m_strLastRecv);
  m_bClosed = TRUE;
  PostQuitMessage(kAccessThreadQuitCode);
}

void CMailAccessThread::OnSocketError() {
  // An error in kClose is not recorded, as the dialogue is already over; the thread still ends
  // through OnClosed.
  if (m_eState != Pop3State::kClose) {
    SetMailAccessError(0);
    // Has to follow SetMailAccessError, which has just overwritten the account's m_strRecv with
    // the empty last reply.
    if (m_bSSL && m_strLastRecv.IsEmpty()) {
      // The account's status shows the last reply; for a refused TLS
      // server the reason is the one thing worth showing there.
      const CStringA& reason = static_cast<CASSLSocket*>(m_pSocket.get())->GetLastTlsErrorText();
      if (!reason.IsEmpty()) m_pMailAccount->m_strRecv = CString(reason);
    }
  }
  OnClosed();
}

BOOL CMailAccessThread::OnThreadMessage(MSG* msg) {
  if (msg->message == WM_TELL_TIMER_EVENT) {
    OnTellTimerEvent();
    return TRUE;
  }
  return FALSE;
}

// --- sending and lines -------------------------------------------------------------------------

int CMailAccessThread::SendCommand(const CStringA& line, LineSecrecy secrecy) {
  // A PASS line is treated as secret even when the caller did not say so; only its argument is
  // marked, not the command word.
  if (secrecy == LineSecrecy::kNone && line.Left(5) == "PASS ") secrecy = LineSecrecy::kArgument;
  m_strCommand = line;
  m_eCommandSecrecy = secrecy;
  if (line == "QUIT") m_bQuitSent = TRUE;
  // The old reply is cleared so that an error before the next one is not shown with the answer to
  // an earlier command.
  m_strLastRecv.Empty();
  if (!m_pSocket) return -1;
  return m_pSocket->Send(line, secrecy);
}

// Forgets the current command, so an error after the empty line is not blamed on the command
// before it.
int CMailAccessThread::SendEmptyAnswer() {
  m_strCommand.Empty();
  m_eCommandSecrecy = LineSecrecy::kNone;
  m_strLastRecv.Empty();
  if (!m_pSocket) return -1;
  return m_pSocket->SendEmptyLine();
}

// Leaves m_strCommand and m_strLastRecv alone: they still belong to the earlier command, and an
// error goes on being reported against that one.
int CMailAccessThread::SendCommandAhead(const CStringA& line) {
  if (!m_pSocket) return -1;
  return m_pSocket->SendAhead(line);
}

bool CMailAccessThread::TakeLine(CStringA& line) {
  if (!m_pSocket || m_pSocket->m_ReceiveLines.empty()) return false;
  line = m_pSocket->m_ReceiveLines.front();
  m_pSocket->m_ReceiveLines.pop_front();
  return true;
}

size_t CMailAccessThread::GetQueuedLineCount() const { return m_pSocket ? m_pSocket->m_ReceiveLines.size() : 0; }

// The 1 closes the sending direction only, so the server's close can still arrive. m_bShutdown
// then switches OnReceive to dropping lines and the ticks to waiting for that close.
void CMailAccessThread::ShutDownSending() {
  if (m_pSocket) m_pSocket->ShutDown(1);
  m_bShutdown = TRUE;
}

// --- failures ------------------------------------------------------------------------------------

const char* CMailAccessThread::GetStateName(Pop3State state) {
  switch (state) {
    case Pop3State::kInit: return "STATE_INIT";
    case Pop3State::kConn: return "STATE_CONN";
    case Pop3State::kAuthQuery: return "STATE_AUTH_QUERY";
    case Pop3State::kAuthCom: return "STATE_AUTH_COM";
    case Pop3State::kAuthReq: return "STATE_AUTH_REQ";
    case Pop3State::kAuthRes: return "STATE_AUTH_RES";
    case Pop3State::kApop: return "STATE_APOP";
    case Pop3State::kUser: return "STATE_USER";
    case Pop3State::kPass: return "STATE_PASS";
    case Pop3State::kStat: return "STATE_STAT";
    case Pop3State::kList: return "STATE_LIST";
    case Pop3State::kUidl: return "STATE_UIDL";
    case Pop3State::kTop: return "STATE_TOP";
    case Pop3State::kTopRecover: return "STATE_TOP_RECOVER";
    case Pop3State::kRetr: return "STATE_RETR";
    case Pop3State::kDele: return "STATE_DELE";
    case Pop3State::kQuit: return "STATE_QUIT";
    case Pop3State::kClose: return "STATE_CLOSE";
    default: return "(UNKNOWN STATE)";
  }
}

// Copies the current command, masked where needed, and the last reply to the account. An error of
// 0 keeps the code already in m_uPOP3Error, which lets RecordTimeout set the code first and then
// call this.
void CMailAccessThread::SetMailAccessError(UINT uError) {
  CStringA command = m_strCommand;
  command.TrimRight();
  if (m_eCommandSecrecy == LineSecrecy::kWhole) {
    command = MaskLineForLog(command, LineSecrecy::kWhole);
  } else if (m_eState == Pop3State::kPass || command.Left(5) == "PASS ") {
    // Masking starts after the five characters of "PASS ": "PASS abc" becomes "PASS ***". Trimming
    // came first so that a line end is not turned into stars.
    for (int i = 5; i < command.GetLength(); ++i) command.SetAt(i, '*');
  } else if (m_eCommandSecrecy != LineSecrecy::kNone) {
    command = MaskLineForLog(command, m_eCommandSecrecy);
  }
  m_pMailAccount->m_strCommand = CString(command);
  CStringA reply = m_strLastRecv;
  reply.TrimRight();
  m_pMailAccount->m_strRecv = CString(reply);
  if (uError != 0) m_uPOP3Error = uError;
  AccessLog("◆◆◆ POP3 ERROR (%s) uError=0x%X, m_uState=%s, m_uPOP3Error=0x%X", AccountName(), uError,
            GetStateName(m_eState), m_uPOP3Error);
}

// Turns the socket error, the TLS result, the state and m_uPOP3Error into problem bits. It reads
// the socket's last error, so the socket object must still exist, though it may be closed.
void CMailAccessThread::DiagnoseMailAccessError() {
  CMailAccount& account = *m_pMailAccount;
  const int socketError = m_pSocket ? m_pSocket->m_nLastError : 0;
  const bool tlsFailed = m_pSocket && m_pSocket->m_bTlsFailed;
  UINT bits = 0;
  if (m_options.bUseLan && m_pSocket && m_pSocket->m_bNoLanAtError) {
    account.m_bProblemIgnored = TRUE;
    AccessLog("No InternetLanConnection: problem is ignored");
  } else {
    if (socketError != 0 || tlsFailed) {
      if (m_eState == Pop3State::kConn) {
        // A refused connection, for example, gives PROB_NETWORK_CONNECT, PROB_CONNECT and
        // PROB_NETWORK_REFUSED together. A TLS failure without a socket error sets none of these
        // and is carried by the error code below.
        if (socketError != 0) {
          bits |= PROB_NETWORK_CONNECT | PROB_CONNECT;
          switch (socketError) {
            case wsa::WSAEACCES: bits |= PROB_NETWORK_ACCESS; break;
            case wsa::WSAEINVAL:
            case wsa::WSAHOST_NOT_FOUND: bits |= PROB_NETWORK_HOSTNOTFOUND; break;
            case wsa::WSAETIMEDOUT: bits |= PROB_NETWORK_TIMEOUT; break;
            case wsa::WSAECONNREFUSED: bits |= PROB_NETWORK_REFUSED; break;
            default: break;
          }
        }
        m_uPOP3Error |= kPop3ErrorConnect;
      } else if (m_eState == Pop3State::kQuit || m_eState == Pop3State::kClose) {
        // Once QUIT has been reached, a socket error adds at most the abort bit, which
        // ExitInstance removes from the result.
        if (socketError == wsa::WSAECONNABORTED) bits |= PROB_NETWORK_ABORT;
      } else {
        // This bit is the one that makes ExitInstance ask for a retry while the account has tries
        // left.
        bits |= PROB_NETWORK_DATA_TRANSFER;
      }
    } else if (m_uPOP3Error == 0 && m_eState != Pop3State::kInit && m_eState != Pop3State::kQuit && m_eState != Pop3State::kClose) {
      // The server ended the connection before the dialogue was done, with
      // no error of its own: what the access gathered is incomplete and
      // must not pass as a good result.
      AccessLog("◆◆◆ POP3 CLOSED BEFORE QUIT (%s) m_uState=%s", AccountName(), GetStateName(m_eState));
      if (m_eState == Pop3State::kConn) {
        m_uPOP3Error = kPop3ErrorConnect;
      } else {
        bits |= PROB_NETWORK_DATA_TRANSFER;
      }
    }
    // The error code is read digit by digit in hexadecimal. A 1 in the second digit, as in 0x15,
    // gives PROB_TIMEOUT, or PROB_CONNECT while still connecting; a 1 in the third digit adds
    // PROB_POP3_ERR_SYS_TEMP.
    if ((m_uPOP3Error & 0xF0) == 0x10) bits |= m_eState == Pop3State::kConn ? PROB_CONNECT : PROB_TIMEOUT;
    if ((m_uPOP3Error & 0xF00) == 0x100) bits |= PROB_POP3_ERR_SYS_TEMP;
    // The lowest digit is used only if no bit under this mask was found above. For 0x102 it is 2
    // and adds PROB_AUTHENTICATION; 6 to 11 add PROB_TRANSACTION; 0 and 12 to 15 add nothing.
    if ((bits & 0x100FF0) == 0) {
      switch (m_uPOP3Error & 0xF) {
        case 1: bits |= PROB_CONNECT; break;
        case 2: bits |= PROB_AUTHENTICATION; break;
        case 3: bits |= PROB_AUTHENTICATION_APOP; break;
        case 4:
        case 5: bits |= PROB_AUTHORIZATION; break;
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11: bits |= PROB_TRANSACTION; break;
        default: break;
      }
    }
    // Added to the bits already there, so problems noted earlier in this access are kept.
    account.m_uProblemTemp |= bits;
  }
  if (account.m_uProblemTemp != 0 || socketError != 0 || m_uPOP3Error != 0) {
    AccessLog("CMailAccessThread::DiagnoseMailAccessError() - SocketError= %d, m_uPOP3Error=0x%X, m_uProblemTemp=0x%X",
              socketError, m_uPOP3Error, account.m_uProblemTemp.load());
  }
}

// --- time-outs -------------------------------------------------------------------------------------

void CMailAccessThread::ResetActivityTime() {
  m_tLastActivity = m_pClock->NowMs();
  m_tLastElapsed = 0;
}

// Chooses the code by the current state, so it must run before a caller changes that state.
void CMailAccessThread::RecordTimeout() {
  if (m_eState == Pop3State::kConn) {
    m_uPOP3Error = kPop3ErrorConnectTimeout;
  } else if (m_eState == Pop3State::kPass) {
    m_uPOP3Error = kPop3ErrorPassTimeout;
  } else {
    m_uPOP3Error = kPop3ErrorTimeout;
  }
  SetMailAccessError(0);
}

// Calls OnClosed itself, so that the quit message is posted whether or not closing the socket
// reports anything.
void CMailAccessThread::CloseByTick() {
  if (m_pSocket) m_pSocket->Close();
  OnClosed();
  if (m_pMailAccount->m_bForceTerminating) {
    AccessLog("◆◆◆POP3 CLOSE BY FORCE TERMINATE (%s)", AccountName());
  } else {
    AccessLog("◆◆◆ POP3 CLOSE BY TIMEOUT (%s)", AccountName());
  }
  ResetActivityTime();
}

void CMailAccessThread::ShutDownByTick() {
  if (m_pSocket) m_pSocket->ShutDown(1);
  if (m_pMailAccount->m_bForceTerminating) {
    AccessLog("◆◆◆ POP3 SHUTDOWN BY FORCE TERMINATE (%s)", AccountName());
  } else {
    AccessLog("◆◆◆ POP3 SHUTDOWN BY TIMEOUT (%s)", AccountName());
  }
  m_bShutdown = TRUE;
  // Restarts the count, so the limit for the server's close runs from the shutdown and not from
  // the last reply.
  ResetActivityTime();
}

void CMailAccessThread::RearmSocket() {
  if (m_bClosed || !m_pSocket) return;
  long events;
  if (m_bShutdown) {
    events = FD_CLOSE;
  } else if (m_pSocket->m_bConnected) {
    // Writability is asked for only while data waits to be sent; an idle connection is nearly
    // always writable and would keep waking the thread.
    events = FD_READ | FD_CLOSE | (m_pSocket->IsSendPending() ? FD_WRITE : 0);
  } else {
    return;
  }
  if (!m_pSocket->AsyncSelect(events) && m_pSocket->m_nLastError != wsa::WSAEWOULDBLOCK) {
    m_pSocket->ReportSocketError("CASocket::OnTellTimerEvent-AsyncSelect", m_pSocket->m_nLastError);
  }
}

void CMailAccessThread::OnTellTimerEvent() {
  // Counts the tick when the function returns, whichever return is taken.
  struct CountTick {
    std::atomic<int>& n;
    ~CountTick() { ++n; }
  } countTick{m_nTicksHandled};

  const long long elapsed = static_cast<long long>((m_pClock->NowMs() - m_tLastActivity) / 1000);
  // Acts at most once per whole second of silence: ticks at 2100 and 2900 ms both give 2, and the
  // second is ignored. After a reset nothing happens until a full second has passed.
  if (elapsed <= m_tLastElapsed) return;
  m_tLastElapsed = elapsed;
  if (m_bClosed) return;
  const bool forced = m_pMailAccount->m_bForceTerminating;

  if (m_bShutdown) {
    AccessLog("CMailAccessThread::OnTellTimerEvent(%s) - *** CLOSE is not returned for SHUTDOWN. ***", AccountName());
    // The server gets 15 seconds to answer the shutdown with its close, or 5 when the access is
    // being forced to end.
    if (elapsed >= (forced ? 5 : 15)) {
      RecordTimeout();
      CloseByTick();
      return;
    }
    RearmSocket();
    return;
  }
  if (elapsed >= m_nConnectTimeout && m_eState == Pop3State::kConn) {
    AccessLog("CMailAccessThread::OnTellTimerEvent(%s) - *** Connection failed. ***", AccountName());
    RecordTimeout();
    CloseByTick();
    return;
  }
  if (elapsed >= m_nResponseTimeout && m_eState != Pop3State::kConn && m_eState != Pop3State::kInit) {
    AccessLog("CMailAccessThread::OnTellTimerEvent(%s) - *** No response returned. ***", AccountName());
    if (m_eState == Pop3State::kTop || m_eState == Pop3State::kRetr) {
      // The "+OK" that answers the NOOP stands in for the end of the
      // stalled message; the fetch command stays the current command.
      m_eState = Pop3State::kTopRecover;
      // Sent straight through the socket, because SendCommand would replace m_strCommand and clear
      // the last reply. If the NOOP stays unanswered too, the state is now kTopRecover and the
      // next time-out closes the connection.
      if (m_pSocket) m_pSocket->Send("NOOP");
      // The shorter limit stays in force for the rest of the access: 60 seconds become 30, and a
      // second stalled message makes it 15.
      m_nResponseTimeout /= 2;
      ResetActivityTime();
      RearmSocket();
      return;
    }
    RecordTimeout();
    CloseByTick();
    return;
  }
  if (forced) {
    RecordTimeout();
    // While connecting, the socket is closed at once; in later states only sending is shut down,
    // and the following ticks wait for the server's close.
    if (m_eState == Pop3State::kConn) {
      CloseByTick();
    } else {
      ShutDownByTick();
    }
    return;
  }
  RearmSocket();
}

// --- the end -----------------------------------------------------------------------------------------

int CMailAccessThread::ExitInstance() {
  const CStringA who = AccountName();
  AccessLog("> CMailAccessThread::ExitInstance(%s)...", who);
  CMailAccount& account = *m_pMailAccount;
  // A forced end skips the diagnosis, so the result holds just the bits already gathered in
  // m_uProblemTemp. Otherwise the socket is closed but kept, since the diagnosis reads its last
  // error.
  if (!account.m_bForceTerminating) {
    if (m_pSocket) m_pSocket->Close();
    DiagnoseMailAccessError();
  }
  // An aborted connection alone does not count as a problem; with no other bit set the access ends
  // as successful.
  const UINT result = account.m_uProblemTemp & ~PROB_NETWORK_ABORT;
  account.m_uProblem = result;
  account.m_strLastCommand = account.m_strCommand;
  account.m_strLastReply = account.m_strRecv;
  account.m_bAccessRunning = FALSE;

  WPARAM command = kMailAccessReport;
  LPARAM code = kMailAccessEndOk;
  // With 2 tries left, a broken transfer leaves 1 and posts a retry carrying the account's id.
  // With 0 left, the same failure falls to the next branch and is reported as a problem.
  if ((result & PROB_NETWORK_DATA_TRANSFER) && account.m_nRetriesLeft > 0) {
    --account.m_nRetriesLeft;
    AccessLog("CMailAccessThread::ExitInstance(%s) - PROB_NETWORK_KEEP, Retry Access", who);
    AccessLog("CMailAccessThread::ExitInstance(%s) - ShouldUpdateMailList=FALSE", who);
    account.m_bShouldUpdateMailList = FALSE;
    if (m_pDialogue) m_pDialogue->OnAccessFailed(*this);
    command = kMailAccessRetry;
    code = static_cast<LPARAM>(m_pMailAccount->GetAccountId());
  } else if (result != 0) {
    account.m_bShouldUpdateMailList = FALSE;
    AccessLog("CMailAccessThread::ExitInstance(%s) - ShouldUpdateMailList=FALSE", who);
    if (m_pDialogue) m_pDialogue->OnAccessFailed(*this);
    code = kMailAccessEndProblem;
  }
  if (m_pSecurity) {
    m_pSecurity->FreeLibrary();
    m_pSecurity.reset();
  }
  // Cleared before the message is posted, because the next access may set these fields as soon as
  // the main window reacts.
  account.m_hThread = nullptr;
  account.m_nThreadID = 0;
  int exitCode = CASocketThread::ExitInstance();
  // Posted last: once the main window has it, it may start this account's
  // next access, so this thread must be done with the account.
  App().PostMainWndMessage(WM_COMMAND, command, code);
  AccessLog("< CMailAccessThread::ExitInstance(%s)...return", who);
  return exitCode;
}
