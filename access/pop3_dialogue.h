// CPop3Dialogue: the POP3 conversation of one access of one account, the
// dialogue the access thread runs (IMailAccessDialogue). It is a state
// machine on the thread's m_eState (the thread's time-outs read it too): when lines have arrived, the reply half
// (OnReply) handles the reply and chooses the next state, and the command
// half (SendNextCommand) sends that state's command through the thread's
// one send point. It logs in by USER/PASS, APOP or AUTH, runs STAT, LIST
// and UIDL and ends with QUIT; which messages are new, fetched and deleted
// it asks of the mail side (IPop3MailSide).
//
// Each command's expected answer and its failure code stand side by side in
// the step table of pop3_dialogue.cpp.
//
// Threads: everything runs on the account's access thread (the GUI thread
// may set the account's m_bForceTerminating meanwhile; it is read at every
// reply).
#pragma once

#include <exception>
#include <vector>

#include "access/mail_access_thread.h"
#include "access/received_lines.h"
#include "mailmodel/mail_account.h"
#include "platform/compact_text.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The failure codes of the steps that mail_access_thread.h does not name.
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
constexpr UINT kPop3ErrorSysTemp = 0x100;

// The line count of "TOP n lines" that fetches a whole message.
constexpr long long kTopWholeMessageLines = 999999999;

// The socket's queue of received lines, oldest first.
using CPop3LineQueue = CReceivedLines;

// The mail side of the dialogue: which messages are new, fetched and
// deleted. Without one the dialogue lists the mailbox and quits: nothing is
// new, nothing is deleted, and a failed access leaves no record behind.
// Called on the access thread.
// A message of the server's LIST, and its UIDL once that has come: all the
// comparison with the known mail needs. Only a message that the access
// keeps a record of (a new one, mostly) becomes a CMailInfo.
struct CPop3ListedMessage {
  int number = 0;
  DWORD size = 0;
  CCompactText uidl;
};

// The server's listing of one access, in its order.
struct CPop3Listing {
  std::vector<CPop3ListedMessage> messages;

  // The access result's record of a listed message.
  static CMailInfo* MakeRecord(CPop3ListedMessage& listed, CMailAccount& account);
  // Every listed message a record at the end of the access result, in the
  // listing's order; the listing is empty afterwards.
  void MoveIntoResult(CMailAccount& account);
};

class IPop3MailSide {
 public:
  virtual ~IPop3MailSide() = default;
  // The connection is under way: the known mail is marked (NoOnTheServer)
  // until the comparison finds it.
  virtual void MarkMailsChecked() = 0;
  // The access failed: every mark undone, the access result emptied.
  virtual void ResetMailsChecked() = 0;
  // Compares the access result list with the known mail; TRUE when new
  // mail was found.
  virtual BOOL ProcessCompareNewMail() = 0;
  // The same for the server's listing before anything is fetched: the
  // access result gets the known records and a record of each other listed
  // message; the listing is empty afterwards. By default each listed
  // message becomes a record first and ProcessCompareNewMail compares them.
  virtual BOOL ProcessCompareListing(CPop3Listing& listing, CMailAccount& account) {
    listing.MoveIntoResult(account);
    return ProcessCompareNewMail();
  }
  virtual void ClearDeletedNewFlags() = 0;
  // TRUE when some message of the access result is to be deleted.
  virtual BOOL HasMailToDelete() = 0;
  // The next message to delete at or below number (counted as sent), or 0
  // when none is left.
  virtual int ChooseMailToDelete(int number) = 0;
  // Lines of the reply to the fetch of message number wait in the queue
  // (the "+OK" line already taken): take them, up to and including the "."
  // line that ends the message. True once that line was taken: the message
  // is then complete (parsed and counted), or, for a side that ends mail
  // apart, once EndMail has run. What follows it stays queued.
  virtual bool TakeMailLines(int number, CPop3LineQueue& lines) = 0;
  // True when the side keeps a message's end work (the end of its parse,
  // its judgement and its record) for EndMail: the dialogue then puts the
  // next fetch command on the wire as soon as the message's "." line has
  // arrived, before the last lines are taken, so that the server gets the
  // next message ready while they are parsed and that work runs.
  virtual bool EndsMailApart() const { return false; }
  // The end work of message number, right after TakeMailLines took its "."
  // line (only for a side that ends mail apart).
  virtual void EndMail(int /*number*/) {}
  // The server accepted the DELE of message number.
  virtual void LogSpamDeletion(int number) = 0;
  // The fetch of message number stalled and the NOOP recovery ended it
  // before the message's own "." line: the last TakeMailLines follows with
  // only the start of the message, which must not pass for the whole mail.
  virtual void OnMailCutShort(int /*number*/) {}
};

class CPop3Dialogue : public IMailAccessDialogue {
 public:
  // mailSide: not owned, may be null; it must outlive the dialogue.
  explicit CPop3Dialogue(IPop3MailSide* mailSide = nullptr);
  CPop3Dialogue(const CPop3Dialogue&) = delete;
  CPop3Dialogue& operator=(const CPop3Dialogue&) = delete;

  // --- IMailAccessDialogue ---
  void OnAccessStart(CMailAccessThread& thread) override;
  void OnReceiveLines(CMailAccessThread& thread) override;
  void OnAccessFailed(CMailAccessThread& thread) override;

  // The two halves of the machine (OnReceiveLines runs them).
  void OnReply(CMailAccessThread& thread);
  void SendNextCommand(CMailAccessThread& thread);

  // The failure code of the current step, from the reply and the state.
  static UINT GetPOP3Error(const CMailAccessThread& thread);

  // --- parsers of the replies: TRUE when every line parsed ---
  BOOL ParseSTAT(CMailAccessThread& thread);
  BOOL ParseLIST(CMailAccessThread& thread);
  BOOL ParseUIDL(CMailAccessThread& thread);
  void ReadAuthMechanisms(CMailAccessThread& thread);

  // The APOP digest: MD5 of the greeting's timestamp ("<...>") followed by
  // the password, as 32 lowercase hex digits. Empty when the greeting has
  // no timestamp: the digest would then be the same at every login, as
  // good as the password to anyone who saw it once.
  static CStringA MakeApopDigest(const CStringA& greeting, const CString& password);
  // The system log's form of a reply line in the password states.
  static CStringA MaskLoginReply(const CStringA& line);

  // The mailbox listing was compared with the known mail (or the mailbox
  // is empty): from then on the access result describes the server.
  BOOL IsListCompared() const { return m_bListCompared; }
  // What LIST and UIDL gave that the comparison has not taken yet.
  const CPop3Listing& GetListing() const { return m_Listing; }
  const CStringA& GetGreeting() const { return m_strGreeting; }

  // Without a mail side: a failed or stale access result leaves the
  // account, its records of the received list untouched, its own records
  // destroyed, every received record back to Keep.
  static void ResetAccessResult(CMailAccount& account);

  // The dialogue's own record of the access, reset when it starts.
  BOOL m_bExistNewMail = FALSE;
  BOOL m_bExistDeleteMail = FALSE;
  BOOL m_bUidlUnsupported = FALSE;  // the server refused UIDL: messages are told apart by Message-ID
  BOOL m_bWaitMultiLine = FALSE;
  int m_nMailNumber = 0;
  int m_nStatCount = 0;
  int m_nAuthSteps = 0;
  std::vector<CStringA> m_AuthMechanisms;

 private:
  CPop3LineQueue& Lines(CMailAccessThread& thread);
  // The multi-line rule: false (and waiting) until the queue ends with ".".
  bool MultiLineComplete(CMailAccessThread& thread);
  void AfterMultiLine(CMailAccessThread& thread);
  // Hands the fetched message's queued lines on as they arrive, so that no
  // message waits whole in the queue; true once its "." line was taken.
  // ahead: whether the next fetch command may go on the wire before the
  // message's end work.
  bool TakeFetchedLines(CMailAccessThread& thread, bool ahead);
  // Whether the "." line that ends a message waits in the queue.
  static bool HasEndLine(const CPop3LineQueue& lines);
  // The fetch command of message number.
  static CStringA FetchCommand(const CMailAccount& account, int number);
  // The message ChooseNextFetch will pick below the current one, or 0.
  int PeekNextFetch() const;
  void SendFetchAhead(CMailAccessThread& thread);
  void FailAndShutDown(CMailAccessThread& thread, UINT uError);
  // Ends the recovered fetch with a "." line; true when the message's own
  // "." line had arrived before the NOOP's answer (nothing is missing).
  bool CompleteRecovery(CMailAccessThread& thread);
  void AfterLastFetch(CMailAccessThread& thread);
  // The numbers of the new records, highest first, taken once after the
  // comparison: the fetch walks this order instead of the access result.
  void BuildFetchOrder(CMailAccessThread& thread);
  void ChooseNextFetch();
  void SendAuthAnswer(CMailAccessThread& thread);
  // Every command leaves here: a line break in a setting would smuggle a
  // second command onto the wire, so such a line is refused instead.
  void Send(CMailAccessThread& thread, const CStringA& line, LineSecrecy secrecy = LineSecrecy::kNone);
  void Quit(CMailAccessThread& thread);

  IPop3MailSide* m_pMailSide;
  CStringA m_strGreeting;
  CString m_strMechanism;
  BOOL m_bListCompared = FALSE;
  std::vector<int> m_FetchOrder;
  // What LIST and UIDL gave, until the comparison makes the access result
  // of it.
  CPop3Listing m_Listing;
  size_t m_nFetchNext = 0;
  // The fetch command already on the wire, and its message (0: none).
  CStringA m_strFetchAhead;
  int m_nFetchAhead = 0;
  // What escaped the end work of a message whose next fetch was sent ahead.
  std::exception_ptr m_EndFailure;
};
