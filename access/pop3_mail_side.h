// CPop3MailSide: the mail side of the POP3 dialogue (IPop3MailSide) for one
// access of one account: it decides by unique id which messages on the
// server are new, hands each fetched message to the MIME parser, the
// display preparation and the spam judgement, chooses what to delete (mail
// the user marked, spam when spam deletion is on), records what the server
// deleted, keeps the account's access counters and posts the progress
// reports (WM_COMMAND 576 / 1280) to the main window.
//
// What it leaves behind is the plan state of every record of the account's
// access result list and received list; the closing update on the GUI
// thread (CMailAccount::UpdateMailInfoList) merges them. A failed access
// leaves the lists as they were, except for the messages the server has
// really removed (it confirmed QUIT after accepting their DELE): those stay
// planned for the deleted list, so the deletion is not forgotten.
//
// Threads: built on any thread, then used on the account's access thread
// only. The account's lists belong to that thread while the access runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "access/pop3_dialogue.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/spam_entry_index.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailAccount;
class CMailAccessThread;
class CMailInfo;
class CSpamMail;

// The message number of a record that no longer stands for a message on
// the server (deleted there by an access whose result was never merged).
constexpr int kNoMessageNumber = 0;
// The dump files are numbered from 1 up to this.
constexpr int kMaxDumpNumber = 9999;

// Settings the mail side reads.
struct CPop3MailSideOptions {
  BOOL bSpamLogging = TRUE;  // "Logging" of section "Spam": the spam log blocks
};

class CPop3MailSide : public IPop3MailSide {
 public:
  // account: not owned; it must outlive the mail side.
  explicit CPop3MailSide(CMailAccount& account, const CPop3MailSideOptions& options = CPop3MailSideOptions());
  ~CPop3MailSide() override;
  CPop3MailSide(const CPop3MailSide&) = delete;
  CPop3MailSide& operator=(const CPop3MailSide&) = delete;

  // The thread whose access this is (its state at the end) and the
  // dialogue that runs it (its UIDL mode); not owned, may be null in tests.
  // Call before the access starts.
  void Bind(CMailAccessThread* thread, const CPop3Dialogue* dialogue) {
    m_pThread = thread;
    m_pDialogue = dialogue;
  }

  // --- IPop3MailSide ---
  void MarkMailsChecked() override;
  void ResetMailsChecked() override;
  BOOL ProcessCompareNewMail() override;
  BOOL ProcessCompareListing(CPop3Listing& listing, CMailAccount& account) override;
  void ClearDeletedNewFlags() override;
  BOOL HasMailToDelete() override;
  int ChooseMailToDelete(int number) override;
  bool TakeMailLines(int number, CPop3LineQueue& lines) override;
  bool EndsMailApart() const override { return true; }
  void EndMail(int number) override;
  void OnMailCutShort(int number) override;
  void LogSpamDeletion(int number) override;

  // --- questions about the access result's message n (FALSE without one) ---
  BOOL IsNewMail(int n);
  BOOL IsDeleteRequested(int n);
  BOOL IsSpamMail(int n);
  // The first record of the access result with that number, or null.
  CMailInfo* FindByNumber(int n);

  // The handling of fetched message n (parse, display data, judgement,
  // each failure caught and reported) in three steps, so that the parse
  // runs while the lines arrive: BeginMessage, TakeMessageLine for each
  // line through the final "." line, EndMessage.
  void BeginMessage(int n);
  void TakeMessageLine(std::string_view line);
  void EndMessage();
  // The three steps over lines that have all arrived (emptied).
  void ParseTOP(int n, CStringListA& lines);

  // Writes the current message's lines to the first free
  // "<prefix>_MailEx%04d.txt"; the path, or empty when none could be made.
  CString DumpMail();
  // Creates or truncates path and writes each line's bytes as received,
  // each followed by CR LF; a file that cannot be made is skipped.
  static void WriteSourceFile(const CString& path, const std::vector<CStringA>& lines);

  // The lines of the message being parsed (each followed by LF), and the
  // held-back extended-log records (for tests).
  const std::string& GetSource() const;
  const std::vector<CStringA>& GetExLogLines() const { return m_ExLogLines; }

  // The source buffer keeps at most this much capacity between messages:
  // one large mail must not hold its size for the rest of the access.
  static constexpr size_t kKeptSourceCapacity = 1 << 20;
  // Room made for a message's source up front: its listed size, up to
  // this (a server's word is only a hint).
  static constexpr size_t kMaxReservedSource = size_t{64} << 20;

 private:
  void ExLine(int tag, const CStringA& text);
  void WriteExLog();
  void DropExLog();
  void PostProgress();
  void WriteSpamLogBlock(CMailInfo& mail, CSpamMail& entry);
  void ForgetCutShortMail(CMailInfo& mail);
  // TRUE when the server confirmed QUIT: the DELEs it accepted are done.
  bool DeletionsCommitted() const;
  // Takes every record out of the access result; keep decides which stay.
  template <typename Keep>
  int ClearAccessResult(Keep keep);

  CMailAccount& m_account;
  CPop3MailSideOptions m_options;
  CMailAccessThread* m_pThread = nullptr;
  const CPop3Dialogue* m_pDialogue = nullptr;

  // Keeps a line of the message under way (with LF) for the parse.
  void KeepMessageLine(std::string_view line);
  // Parses what was kept from `from` on; a failure is noted for the end.
  void ParseKeptLines(size_t from);
  // The parse itself, on the lines of the message under way (throws).
  void ParseLines(std::string_view lines);
  void FinishParse(CMailInfo& mail);
  void AbandonMessage();
  // Whether the message is parsed only once it is whole: the trace and
  // temporary-file switches show the header's and the body's parse apart.
  static bool ParsesWholeMessage();

  // The message under way: its number (0: none), record (null: its lines
  // are dropped), parser and what its parse has met so far.
  int m_nMessage = 0;
  CMailInfo* m_pMessage = nullptr;
  std::unique_ptr<CMailParser> m_pParser;
  bool m_bWholeMessage = false;
  bool m_bTextSeen = false;
  bool m_bParseFailed = false;
  CStringA m_strParseFailure;

  // The message's lines as received, each followed by LF: the one copy
  // the parse, the mail log and a dump of a broken mail read. The record
  // keeps its body lines as places in it and shares it from then on: a
  // source the parse handed on is never written again, and the next
  // message gets one of its own.
  std::shared_ptr<std::string> m_pSource;
  // Drops the message's source: kept for the next message when nothing
  // shares it and it is small, else let go; one the record shares first
  // gives back the room it did not use (a message shorter than listed, or
  // one listed without a size).
  void ReleaseSource();
  std::vector<CStringA> m_ExLogLines;
  // The spam list's index, kept across the mails of the access.
  CSpamEntryIndexCache m_SpamIndex;

  // By message number, the first record of each; rebuilt when the access
  // result changed (count or a record replaced).
  std::unordered_map<int, CMailInfo*> m_byNumber;
  INT_PTR m_nIndexedCount = -1;
  bool m_bIndexDirty = true;

  // The message the NOOP recovery is ending now (0: none), and the records
  // whose fetch was cut short in this access.
  int m_nCutShortNumber = 0;
  std::unordered_set<const CMailInfo*> m_CutShort;
  // Records the server accepted a DELE for in this access (or carried over
  // from an earlier access that was never merged).
  std::unordered_set<CMailInfo*> m_DeletedOnServer;
};

// The dialogue of an access with its mail side, as the access thread owns
// it: a CPop3Dialogue over a CPop3MailSide of the account.
std::unique_ptr<IMailAccessDialogue> MakePop3MailDialogue(
    CMailAccount& account, const CPop3MailSideOptions& options = CPop3MailSideOptions());
