// CPop3Dialogue: the POP3 conversation of one access of one account, as a
// state machine with one state variable. The access thread feeds it the
// lines its socket received (Lines(), then OnReceiveLines); the dialogue
// handles the reply (OnReply), chooses the next state and sends the next
// command through its channel (SendNextCommand). It logs in by USER/PASS,
// APOP or AUTH, then runs STAT, LIST and UIDL and ends with QUIT; what is
// new, fetched and deleted is asked of the mail side (IPop3MailSide).
//
// Each command's expected answers and failure codes are in the tables of
// pop3_dialogue.cpp, one row per state. Every command leaves through one
// send point (SendCommand), which also builds the masked form for the logs:
// no password, and no Base64 of one, is ever handed out for logging.
//
// Threads: everything runs on the account's access thread. The GUI thread
// may set the account's m_bForceTerminating meanwhile; the dialogue reads
// it at every reply.
#pragma once

#include <deque>
#include <list>

#include "access/a_socket.h"
#include "mailmodel/mail_account.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailSecurity;

// --- states (m_uState) -------------------------------------------------------
constexpr UINT STATE_INIT = 0x1111;
constexpr UINT STATE_CONN = 1;
constexpr UINT STATE_AUTH_QUERY = 2;
constexpr UINT STATE_AUTH_COM = 3;
constexpr UINT STATE_AUTH_REQ = 4;
constexpr UINT STATE_AUTH_RES = 5;
constexpr UINT STATE_APOP = 6;
constexpr UINT STATE_USER = 7;
constexpr UINT STATE_PASS = 8;
constexpr UINT STATE_STAT = 9;
constexpr UINT STATE_LIST = 10;
constexpr UINT STATE_UIDL = 11;
constexpr UINT STATE_TOP = 12;
constexpr UINT STATE_TOP_RECOVER = 13;
constexpr UINT STATE_RETR = 14;
constexpr UINT STATE_DELE = 15;
constexpr UINT STATE_QUIT = 16;
constexpr UINT STATE_CLOSE = 17;

// --- failure codes (m_uPOP3Error) -------------------------------------------
// The low nibble names the step, 0x10 a time-out, 0x100 "-ERR [SYS/TEMP]".
constexpr UINT kPop3ErrorConnect = 1;
constexpr UINT kPop3ErrorAuth = 2;
constexpr UINT kPop3ErrorApop = 3;
constexpr UINT kPop3ErrorUser = 4;
constexpr UINT kPop3ErrorPass = 5;
constexpr UINT kPop3ErrorStat = 6;
constexpr UINT kPop3ErrorList = 7;
constexpr UINT kPop3ErrorUidl = 8;
constexpr UINT kPop3ErrorTop = 9;
constexpr UINT kPop3ErrorRetr = 10;
constexpr UINT kPop3ErrorDele = 11;
constexpr UINT kPop3ErrorQuit = 12;
constexpr UINT kPop3ErrorClose = 13;
constexpr UINT kPop3ErrorTimeout = 0x10;
constexpr UINT kPop3ErrorConnectTimeout = 0x11;
constexpr UINT kPop3ErrorPassTimeout = 0x15;
constexpr UINT kPop3ErrorSysTemp = 0x100;

// The line count of "TOP n lines" that fetches a whole message.
constexpr long long kTopWholeMessageLines = 999999999;

// The received lines, without their CR LF, oldest first.
using CPop3LineQueue = std::deque<CStringA>;

// What the dialogue needs of its connection; the access thread implements
// it over its socket. Called on the access thread.
class IPop3Channel {
 public:
  virtual ~IPop3Channel() = default;
  // Sends one command line (CR LF is appended there). secrecy says what of
  // it the "S [...]" record of the user log must mask.
  virtual void SendLine(const CStringA& line, LineSecrecy secrecy) = 0;
  // No more sends: shutdown of the sending side. The server's close then
  // ends the access.
  virtual void ShutDownSend() = 0;
  // A sign of life from the server (the time-outs count from it).
  virtual void ResetActivityTime() = 0;
};

// The mail side of the dialogue: which messages are new, fetched and
// deleted. Without one, the dialogue lists the mailbox and quits: nothing is
// new, a fetched message's text is drained, nothing is deleted. Called on
// the access thread.
class IPop3MailSide {
 public:
  virtual ~IPop3MailSide() = default;
  // Compares the access result list with the known mail; true when new
  // mail was found.
  virtual BOOL ProcessCompareNewMail() = 0;
  virtual void ClearDeletedNewFlags() = 0;
  virtual BOOL IsNewMail(int number) = 0;
  // True when some message of the result list is to be deleted.
  virtual BOOL HasMailToDelete() = 0;
  // The next message to delete at or below number (counted as sent), or 0
  // when none is left.
  virtual int ChooseMailToDelete(int number) = 0;
  // Message number is complete in lines (its text through the "." line):
  // parse it, count it, and take its lines out of the queue.
  virtual void OnMailFetched(int number, CPop3LineQueue& lines) = 0;
  // The server accepted the DELE of message number.
  virtual void LogSpamDeletion(int number) = 0;
};

class CPop3Dialogue {
 public:
  // account, channel and the optional security object (AUTH accounts) and
  // mail side belong to the caller and must outlive the dialogue.
  CPop3Dialogue(CMailAccount& account, IPop3Channel& channel, CMailSecurity* security = nullptr,
                IPop3MailSide* mailSide = nullptr);
  CPop3Dialogue(const CPop3Dialogue&) = delete;
  CPop3Dialogue& operator=(const CPop3Dialogue&) = delete;

  // The start of an access: every member back to its first value, state
  // STATE_INIT.
  void Reset();
  // The connection is being made: STATE_CONN; the first reply is the
  // greeting.
  void BeginConnect() { m_uState = STATE_CONN; }

  // The received lines the dialogue takes its replies from: its own queue
  // unless the socket's is attached (which must then outlive the dialogue).
  CPop3LineQueue& Lines() { return *m_pLines; }
  void AttachLineQueue(CPop3LineQueue& socketLines) { m_pLines = &socketLines; }
  // One or more lines were queued.
  void OnReceiveLines();
  // The reply half and the command half of the machine.
  void OnReply();
  void SendNextCommand();

  // The server closed the connection. Before QUIT was sent the access is
  // incomplete: the failure of the current step is recorded (once) and the
  // mail lists must not be updated from what was received.
  void OnConnectionClosed();

  // Records a failure: uError (0 keeps the current code), the last command
  // (masked) and reply on the account, and the log line.
  void SetMailAccessError(UINT uError);
  // The failure code of the current step, from the reply and the state.
  UINT GetPOP3Error() const;
  static const char* GetStateName(UINT state);

  // --- the parsers: TRUE when every line parsed ---
  BOOL ParseSTAT();
  BOOL ParseLIST();
  BOOL ParseUIDL();
  void ReadAuthMechanisms();
  // The APOP digest: MD5 of the greeting's timestamp ("<...>") and the
  // password, 32 lowercase hex digits. Empty when the greeting carries no
  // timestamp: an unsalted digest of the password must not be sent.
  static CStringA MakeApopDigest(const CStringA& greeting, const CString& password);
  // The reply's text after its first run of blanks; empty without a blank.
  static CStringA GetChallengeText(const CStringA& reply);
  // The system log's form of a reply line in the password states.
  static CStringA MaskLoginReply(const CStringA& line);

  // --- for the thread's time-outs and diagnosis ---
  UINT GetState() const { return m_uState; }
  void SetState(UINT state) { m_uState = state; }
  UINT GetPOP3ErrorCode() const { return m_uPOP3Error; }
  void SetPOP3ErrorCode(UINT code) { m_uPOP3Error = code; }
  const CStringA& GetLastRecv() const { return m_strLastRecv; }
  const CStringA& GetCommand() const { return m_strCommand; }
  BOOL IsShutdown() const { return m_bShutdown; }
  void SetShutdown() { m_bShutdown = TRUE; }
  BOOL IsQuitSent() const { return m_bQuitSent; }
  BOOL IsWaitMultiLine() const { return m_bWaitMultiLine; }
  BOOL IsUidlUnsupported() const { return m_bUidlUnsupported; }
  // The mailbox listing was compared with the known mail: until then an
  // ended access has no usable result.
  BOOL IsListCompared() const { return m_bListCompared; }
  int GetStatCount() const { return m_nStatCount; }
  int GetMailNumber() const { return m_nMailNumber; }
  BOOL ExistsNewMail() const { return m_bExistNewMail; }
  const std::list<CStringA>& GetAuthMechanisms() const { return m_AuthMechanisms; }
  // A stalled fetch: "NOOP" is sent at once (m_strCommand keeps the fetch
  // command) and its "+OK" completes the message (STATE_TOP_RECOVER).
  void BeginTopRecovery();

 private:
  // The one send point of protocol lines; secrecy masks the logged and the
  // stored form of the command.
  void SendCommand(const CStringA& line, LineSecrecy secrecy = LineSecrecy::kNone);
  void ShutDownNow();
  void FailAndShutDown(UINT uError);
  void DrainQueue();
  // The multi-line rule: false (and waiting) until the queue ends with ".".
  bool MultiLineComplete();
  void AfterMultiLine();
  void HandleFetched();
  void AfterLastFetch();
  void CompleteRecovery();
  void ChooseNextFetch();
  bool BuildAuthAnswer();

  CMailAccount& m_account;
  IPop3Channel& m_channel;
  CMailSecurity* m_pSecurity;
  IPop3MailSide* m_pMailSide;

  UINT m_uState = STATE_INIT;
  CPop3LineQueue m_ownLines;
  CPop3LineQueue* m_pLines = &m_ownLines;
  CStringA m_strLastRecv;
  CStringA m_strCommand;
  CStringA m_strGreeting;
  LineSecrecy m_commandSecrecy = LineSecrecy::kNone;  // of m_strCommand
  int m_nStatCount = 0;
  int m_nMailNumber = 0;
  BOOL m_bWaitMultiLine = FALSE;
  BOOL m_bUidlUnsupported = FALSE;
  BOOL m_bExistNewMail = FALSE;
  BOOL m_bExistDeleteMail = FALSE;
  BOOL m_bListCompared = FALSE;
  int m_nAuthSteps = 0;
  std::list<CStringA> m_AuthMechanisms;
  CString m_strMechanism;
  BOOL m_bShutdown = FALSE;
  BOOL m_bQuitSent = FALSE;
  UINT m_uPOP3Error = 0;
};
