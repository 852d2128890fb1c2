// The POP3 state machine driven line by line on an access thread that is
// never started, over a socket that records what is sent: every command,
// answer and failure path, the masking of secrets, and a reply fed in tiny
// pieces against the same reply fed whole.
#include "access/pop3_dialogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/mail_security.h"
#include "mailmodel/mail_info.h"
#include "tests/support/recording_app_services.h"

namespace {

// The text is kept in clear next to the secrecy it was sent with, so a test can check both that
// the real secret went out and that its line was flagged for masking.
struct SentLine {
  std::string line;
  LineSecrecy secrecy;
};

// The socket under the dialogue: records what is sent, sends nothing.
class RecordingSocket : public CASocket {
 public:
  using CASocket::CASocket;
  // Every send lands in sent, which is the dialogue's own view. It joins the wire only if it was
  // not put there ahead of time. With "RETR 2" held, Send("RETR 2") leaves the wire alone, while
  // Send("QUIT") adds "QUIT" after the stray "RETR 2", so a comparison of the wire with the
  // commands shows the difference.
  int Send(const CStringA& line, LineSecrecy secrecy) override {
    sent.push_back({line.GetString(), secrecy});
    if (held != line.GetString()) wire.push_back(line.GetString());
    // Cleared whether or not the line matched: a held line answers for one send only, and a later
    // identical command has to reach the wire again.
    held.clear();
    // The 2 stands for the CR LF that ends a line on the wire and is not part of the text recorded
    // here.
    return line.GetLength() + 2;
  }
  // Touches only the wire and the held line. Commands() does not show the command until the
  // dialogue makes the matching Send, so a command that was put on the wire and then forgotten
  // leaves held filled.
  int SendAhead(const CStringA& line) override {
    held = line.GetString();
    wire.push_back(held);
    return line.GetLength() + 2;
  }
  // Counts instead of closing anything, so a test can go on feeding lines after the shutdown and
  // see that they have no effect.
  BOOL ShutDown(int) override {
    ++shutdowns;
    return TRUE;
  }
  std::vector<SentLine> sent;
  // What the server got, in its order; the line sent ahead and not yet sent.
  std::vector<std::string> wire;
  // Empty means that nothing is outstanding, which works because no command is an empty line.
  std::string held;
  int shutdowns = 0;
};

// A mail side with fixed answers: which numbers are new, which to delete.
class ScriptedMailSide : public IPop3MailSide {
 public:
  void MarkMailsChecked() override { ++marks; }
  void ResetMailsChecked() override { ++resets; }
  // Works on the records in the account's temporary list, so they must be there before the call.
  // Every record's flag is overwritten, not just set: with newNumbers {1, 3} and records 1, 2 and
  // 3 the flags become TRUE, FALSE, TRUE. A new number without a record changes nothing and does
  // not make the result TRUE.
  BOOL ProcessCompareNewMail() override {
    ++compares;
    BOOL found = FALSE;
    for (CObject* p : account->m_MailInfoListTmp) {
      auto* mail = static_cast<CMailInfo*>(p);
      mail->m_bNewLastAccess = newNumbers.count(mail->m_nNumber) ? TRUE : FALSE;
      if (mail->m_bNewLastAccess) found = TRUE;
    }
    return found;
  }
  void ClearDeletedNewFlags() override { ++clears; }
  // The set is never shrunk by a deletion, so the answer stays the same for the whole access. The
  // walk through the numbers ends by ChooseMailToDelete returning 0, not by this turning FALSE.
  BOOL HasMailToDelete() override { return deleteNumbers.empty() ? FALSE : TRUE; }
  // Gives the highest chosen number that is not above the limit; the set is sorted upwards, so the
  // search runs from its end. With {1, 2} a limit of 2 gives 2, a limit of 1 gives 1 and a limit
  // of 0 gives 0, which means none is left, as message numbers start at 1.
  int ChooseMailToDelete(int number) override {
    for (auto it = deleteNumbers.rbegin(); it != deleteNumbers.rend(); ++it) {
      if (*it <= number) return *it;
    }
    return 0;
  }
  // Takes lines up to and including the "." and leaves what follows it in the queue. Without a "."
  // the queue is emptied, the lines wait in pending, and the next call for the message carries on
  // from there. Dot-stuffing is not undone, so "..x" is stored as "..x".
  bool TakeMailLines(int number, CPop3LineQueue& lines) override {
    while (!lines.empty()) {
      CStringA line = lines.front();
      lines.pop_front();
      if (line == ".") {
        fetched.push_back(number);
        fetchedText.push_back(std::move(pending));
        // A moved-from vector is valid but its content is unspecified; the clear guarantees that
        // the next message starts with no lines of this one.
        pending.clear();
        return true;
      }
      pending.push_back(line.GetString());
    }
    return false;
  }
  void LogSpamDeletion(int number) override { deleted.push_back(number); }

  std::set<int> newNumbers;
  std::set<int> deleteNumbers;
  // Runs parallel to fetchedText: entry i of one belongs to entry i of the other. Both grow only
  // when a message's "." was taken, so an unfinished message shows in neither.
  std::vector<int> fetched;
  std::vector<std::vector<std::string>> fetchedText;
  std::vector<std::string> pending;  // the lines of the message under way
  std::vector<int> deleted;
  int marks = 0;
  int resets = 0;
  int compares = 0;
  int clears = 0;
  CMailAccount* account = nullptr;  // the rig's, set once it exists
};

// An access thread that is never started, with the recording socket: the
// dialogue runs on the thread's own state and send point.
struct Rig {
  // The side may be null, which runs the dialogue without a mail side. It is passed on as a plain
  // pointer and must outlive the rig. With auth set the account logs in by AUTH and the thread
  // gets the security object this needs; setting only the account's method later leaves that
  // object out, which one row of the dialogue table relies on.
  explicit Rig(IPop3MailSide* side = nullptr, bool auth = false) : thread(&account), dialogue(side) {
    account.m_strMailAddress = L"alice@example.com";
    account.m_strServer = L"127.0.0.1";
    account.m_strAccount = L"alice";
    account.m_strPassword = L"secret";
    auto s = std::make_unique<RecordingSocket>(&account);
    // The plain pointer is taken before the move, because s is empty afterwards. The thread owns
    // the socket, so this pointer is good only as long as the thread keeps it.
    socket = s.get();
    thread.m_pSocket = std::move(s);
    if (auth) {
      account.m_nAuthMethod = kAuthMethodAuth;
      thread.m_pSecurity = std::make_unique<CMailSecurity>();
    }
    // As the thread's start leaves them.
    account.m_uProblemTemp = 0;
    thread.m_eState = Pop3State::kConn;
    // Tests still change the login method, account name and password after this call. That works
    // because the dialogue reads them only when it builds the login commands, after the greeting.
    dialogue.OnAccessStart(thread);
  }
  // One receive pass: the lines join the queue, then the dialogue runs.
  void Pass(const std::vector<std::string>& lines) {
    // Lines are added behind whatever an earlier pass left in the queue, without their line ends.
    // This is how a reply spread over several passes is put together.
    for (const std::string& l : lines) socket->m_ReceiveLines.push_back(CStringA(l.c_str()));
    dialogue.OnReceiveLines(thread);
  }
  // One pass per reply.
  void Passes(const std::vector<std::vector<std::string>>& replies) {
    for (const auto& r : replies) Pass(r);
  }
  // Lists what the dialogue sent through Send, in order. What really reached the server, and when,
  // is in the socket's wire.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const SentLine& l : socket->sent) out.push_back(l.line);
    return out;
  }
  const char* State() const { return CMailAccessThread::GetStateName(thread.m_eState); }

  // Must be declared before thread: the thread is built with this account's address, and members
  // are destroyed in reverse order, so the account also outlives it.
  CMailAccount account;
  CMailAccessThread thread;
  CPop3Dialogue dialogue;
  RecordingSocket* socket = nullptr;
};

using Lines = std::vector<std::string>;

// Carries a timestamp in angle brackets, which the APOP rows need for their digest. The USER rows
// use the same greeting and show that a timestamp alone does not switch the login to APOP.
const char* const kGreeting = "+OK Dovecot ready. <1896.697170952@dbc.mtview.ca.us>";
// MD5 of the greeting's timestamp and "secret".
const char* const kApopCommand = "APOP alice 3f18b52881e44c0cc6067f46e0ced7bc";

// --- whole dialogues -------------------------------------------------------------

// One server behaviour per row: the replies (one pass each) and what the
// dialogue must have done.
struct DialogueCase {
  const char* name;
  int authMethod;
  // Each inner list is one receive pass and so one whole reply. A row may end early: where the
  // dialogue shuts down at a refusal, no further replies are scripted.
  std::vector<std::vector<std::string>> passes;
  // Without UIDL the list holds a fetch for every message, from the highest number down: two
  // messages give RETR 2, then RETR 1. This needs a refusal that says the command is unknown or
  // not supported, in any case of letters; "-ERR broken" is an error and leads to QUIT instead.
  Lines commands;
  // A refused login stays in the state of the command that failed, since the connection is shut
  // down on the spot. Once QUIT was answered, even by -ERR, the state is kClose.
  Pop3State endState;
  // The first failure's code, which must survive the QUIT that follows it: a refused LIST still
  // reads kPop3ErrorList after the "+OK bye".
  UINT pop3Error;
  bool shutDown;
  // TRUE in the rows whose STAT reply could be read, even if LIST or UIDL failed later, and FALSE
  // in those that ended before or at STAT.
  BOOL shouldUpdate;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

class DialogueTable : public ::testing::TestWithParam<DialogueCase> {
 protected:
  // A fixture member, so it exists before the rig in the test body is built and is still there
  // when that rig is destroyed. The plain tests keep the same order by declaring it first.
  RecordingAppServices app;
};

TEST_P(DialogueTable, RunsAsScripted) {
  const DialogueCase& c = GetParam();
  Rig rig;
  rig.account.m_nAuthMethod = c.authMethod;
  rig.Passes(c.passes);
  EXPECT_EQ(rig.Commands(), c.commands);
  // Compared by name so that a failure prints readable states.
  EXPECT_STREQ(rig.State(), CMailAccessThread::GetStateName(c.endState));
  EXPECT_EQ(rig.thread.m_uPOP3Error, c.pop3Error);
  EXPECT_EQ(rig.socket->shutdowns > 0, c.shutDown);
  EXPECT_EQ(rig.account.m_bShouldUpdateMailList, c.shouldUpdate);
}

// The rows fall into two groups. A failure before STAT shuts the connection down without QUIT.
// From STAT on the login is complete, so a failure still sends QUIT and the access ends in kClose
// with its error kept. The STAT count must fit a signed 32-bit int: 2147483648 is one above its
// maximum of 2147483647 and is treated like a reply that cannot be read. A count of 0 skips LIST
// and UIDL and goes straight to QUIT.
INSTANTIATE_TEST_SUITE_P(
    Pop3, DialogueTable,
    ::testing::Values(
        DialogueCase{"UserPassListsAndQuits",
                     0,
                     {{kGreeting},
                      {"+OK"},
                      {"+OK Logged in."},
                      {"+OK 2 320"},
                      {"+OK 2 messages:", "1 120", "2 200", "."},
                      {"+OK", "1 uid-a", "2 uid-b", "."},
                      {"+OK Logging out."}},
                     {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "QUIT"},
                     Pop3State::kClose,
                     0,
                     true,
                     TRUE},
        DialogueCase{"EmptyMailboxSkipsList",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 0 0"}, {"+OK bye"}},
                     {"USER alice", "PASS secret", "STAT", "QUIT"},
                     Pop3State::kClose,
                     0,
                     true,
                     TRUE},
        DialogueCase{"GreetingRefused", 0, {{"-ERR go away"}}, {}, Pop3State::kConn, kPop3ErrorConnect, true, FALSE},
        DialogueCase{"UserRefused",
                     0,
                     {{kGreeting}, {"-ERR no such user"}},
                     {"USER alice"},
                     Pop3State::kUser,
                     kPop3ErrorUser,
                     true,
                     FALSE},
        DialogueCase{"WrongPassword",
                     0,
                     {{kGreeting}, {"+OK"}, {"-ERR [AUTH] Authentication failed."}},
                     {"USER alice", "PASS secret"},
                     Pop3State::kPass,
                     kPop3ErrorPass,
                     true,
                     FALSE},
        DialogueCase{"PasswordSysTemp",
                     0,
                     {{kGreeting}, {"+OK"}, {"-ERR [SYS/TEMP] try later"}},
                     {"USER alice", "PASS secret"},
                     Pop3State::kPass,
                     kPop3ErrorSysTemp,
                     true,
                     FALSE},
        DialogueCase{"PasswordTimeoutAnyCase",
                     0,
                     {{kGreeting}, {"+OK"}, {"-ERR Auth TimeOut"}},
                     {"USER alice", "PASS secret"},
                     Pop3State::kPass,
                     kPop3ErrorTimeout,
                     true,
                     FALSE},
        DialogueCase{"StatUnparseable",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK"}, {"+OK bye"}},
                     {"USER alice", "PASS secret", "STAT", "QUIT"},
                     Pop3State::kClose,
                     kPop3ErrorStat,
                     true,
                     FALSE},
        DialogueCase{"StatCountTooLarge",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2147483648 1"}, {"+OK bye"}},
                     {"USER alice", "PASS secret", "STAT", "QUIT"},
                     Pop3State::kClose,
                     kPop3ErrorStat,
                     true,
                     FALSE},
        DialogueCase{"ListRefused",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 10"}, {"-ERR no"}, {"+OK bye"}},
                     {"USER alice", "PASS secret", "STAT", "LIST", "QUIT"},
                     Pop3State::kClose,
                     kPop3ErrorList,
                     true,
                     TRUE},
        DialogueCase{"ListLineUnparseable",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 10"}, {"+OK", "x 5", "2 5", "."}, {"+OK bye"}},
                     {"USER alice", "PASS secret", "STAT", "LIST", "QUIT"},
                     Pop3State::kClose,
                     kPop3ErrorList,
                     true,
                     TRUE},
        DialogueCase{"ListMoreEntriesThanStat",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 10"}, {"+OK", "1 5", "2 5", "."}, {"+OK bye"}},
                     {"USER alice", "PASS secret", "STAT", "LIST", "QUIT"},
                     Pop3State::kClose,
                     kPop3ErrorList,
                     true,
                     TRUE},
        DialogueCase{"UidlRefusedOtherwise",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 10"}, {"+OK", "1 10", "."}, {"-ERR broken"}, {"+OK"}},
                     {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "QUIT"},
                     Pop3State::kClose,
                     kPop3ErrorUidl,
                     true,
                     TRUE},
        DialogueCase{"UidlUnknownFetchesEveryMessage",
                     0,
                     {{kGreeting},
                      {"+OK"},
                      {"+OK"},
                      {"+OK 2 10"},
                      {"+OK", "1 5", "2 5", "."},
                      {"-ERR Unknown command"},
                      {"+OK", "Subject: b", "", "two", "."},
                      {"+OK", "Subject: a", "", "one", "."},
                      {"+OK bye"}},
                     {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 2", "RETR 1", "QUIT"},
                     Pop3State::kClose,
                     0,
                     true,
                     TRUE},
        DialogueCase{"UidlNotSupported",
                     0,
                     {{kGreeting},
                      {"+OK"},
                      {"+OK"},
                      {"+OK 1 10"},
                      {"+OK", "1 5", "."},
                      {"-ERR command NOT SUPPORTED"},
                      {"+OK", "x", "."},
                      {"+OK"}},
                     {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 1", "QUIT"},
                     Pop3State::kClose,
                     0,
                     true,
                     TRUE},
        DialogueCase{"QuitRefusedStillCloses",
                     0,
                     {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 0 0"}, {"-ERR whatever"}},
                     {"USER alice", "PASS secret", "STAT", "QUIT"},
                     Pop3State::kClose,
                     0,
                     true,
                     TRUE},
        DialogueCase{"ApopWithTimestamp",
                     kAuthMethodApop,
                     {{kGreeting}, {"+OK"}, {"+OK 0 0"}, {"+OK"}},
                     {kApopCommand, "STAT", "QUIT"},
                     Pop3State::kClose,
                     0,
                     true,
                     TRUE},
        DialogueCase{"ApopRefusedByServer",
                     kAuthMethodApop,
                     {{kGreeting}, {"-ERR [AUTH] Authentication failed."}},
                     {kApopCommand},
                     Pop3State::kApop,
                     kPop3ErrorApop,
                     true,
                     FALSE},
        DialogueCase{"ApopWithoutTimestampIsNotSent",
                     kAuthMethodApop,
                     {{"+OK ready"}},
                     {},
                     Pop3State::kApop,
                     kPop3ErrorApop,
                     true,
                     FALSE},
        DialogueCase{"ApopWithEmptyTimestampIsNotSent",
                     kAuthMethodApop,
                     {{"+OK ready <>"}},
                     {},
                     Pop3State::kApop,
                     kPop3ErrorApop,
                     true,
                     FALSE},
        DialogueCase{"AuthWithoutSecurityObjectFails",
                     kAuthMethodAuth,
                     {{kGreeting}, {"+OK", "LOGIN", "."}},
                     {"AUTH"},
                     Pop3State::kAuthQuery,
                     kPop3ErrorAuth,
                     true,
                     FALSE}),
    [](const ::testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.name); });

// --- APOP ---------------------------------------------------------------------------

TEST(ApopDigest, MatchesTheExampleOfTheStandard) {
  // RFC 1939, section 7.
  EXPECT_EQ(CPop3Dialogue::MakeApopDigest("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>", L"tanstaaf"),
            "c4c9334bac560ecc979e58001b3e22fb");
}

// A usable timestamp is a non-empty text between "<" and a later ">", with no blank or tab in it.
// Each greeting breaks one of these rules. The empty digest is the signal on which the dialogue
// refuses to send APOP.
TEST(ApopDigest, NeedsATimestamp) {
  const char* const greetings[] = {"+OK ready",       "+OK <>",           "+OK <unclosed",
                                   "+OK >backwards<", "+OK <with space>", "+OK <tab\tinside>"};
  for (const char* g : greetings) {
    EXPECT_TRUE(CPop3Dialogue::MakeApopDigest(g, L"secret").IsEmpty()) << g;
  }
}

// With no timestamp there is nothing to hash, so the login fails before a command goes out; it
// does not fall back to USER and PASS, which would send the password in clear.
TEST(ApopRefusal, IsLoggedAndNothingIsSent) {
  RecordingAppServices app;
  Rig rig;
  rig.account.m_nAuthMethod = kAuthMethodApop;
  rig.Pass({"+OK ready"});
  EXPECT_TRUE(rig.socket->sent.empty());
  const std::string log = app.LogBytes(AppLog::User);
  EXPECT_NE(log.find("◆◆◆ APOP REFUSED (alice@example.com)"), std::string::npos) << log;
  EXPECT_NE(log.find("◆◆◆ POP3 ERROR (alice@example.com) uError=0x3, m_uState=STATE_APOP"), std::string::npos) << log;
  // The command is stored for the user although it was not sent, and it holds only the account
  // name, since there is no digest.
  EXPECT_EQ(rig.account.m_strCommand, L"APOP alice");
  // Turns the POP3 error code into the problem kept on the account. The APOP failure has a problem
  // of its own, apart from the PROB_AUTHENTICATION that a refused AUTH gives.
  rig.thread.DiagnoseMailAccessError();
  EXPECT_EQ(rig.account.m_uProblemTemp.load(), PROB_AUTHENTICATION_APOP);
}

// --- replies in pieces -------------------------------------------------------------

TEST(Pop3Pieces, AReplyInTinyPiecesEqualsTheWholeReply) {
  RecordingAppServices app;
  // The same dialogue twice: every line in a pass of its own, and every
  // reply in one pass. The records built must be the same.
  auto run = [](bool oneByOne) {
    Rig rig;
    const std::vector<std::vector<std::string>> replies = {{kGreeting},
                                                           {"+OK"},
                                                           {"+OK"},
                                                           {"+OK 3 60"},
                                                           {"+OK", "1 10", "2 20", "3 30", "."},
                                                           {"+OK", "1 a", "2 b", "3 c", "."},
                                                           {"+OK"}};
    for (const auto& reply : replies) {
      if (oneByOne) {
        for (const std::string& l : reply) rig.Pass({l});
      } else {
        rig.Pass(reply);
      }
    }
    // One text per record in the form number/size/id, so message 1 of 10 bytes with id a becomes
    // "1/10/a". The state and the commands are appended, so that one comparison also covers what
    // was sent and where the dialogue ended.
    std::vector<std::string> records;
    for (CObject* p : rig.account.m_MailInfoListTmp) {
      auto* m = static_cast<CMailInfo*>(p);
      records.push_back(std::to_string(m->m_nNumber) + "/" + std::to_string(m->m_nSize) + "/" +
                        CStringA(m->m_strUIDL).GetString());
    }
    records.push_back(rig.State());
    for (const std::string& c : rig.Commands()) records.push_back(c);
    return records;
  };
  const auto whole = run(false);
  EXPECT_EQ(run(true), whole);
  // Pins the result itself. Comparing the two runs alone would also pass if both went wrong in the
  // same way.
  EXPECT_EQ(whole, (Lines{"1/10/a", "2/20/b", "3/30/c", "STATE_CLOSE", "USER alice", "PASS secret", "STAT", "LIST",
                          "UIDL", "QUIT"}));
}

TEST(Pop3Pieces, AMultiLineReplyIsHandledOnceItsEndArrived) {
  RecordingAppServices app;
  Rig rig;
  rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 30"}});
  rig.Pass({"+OK 2 messages", "1 10"});
  // The status line has been read and an entry has arrived, but no "." yet, so the dialogue only
  // remembers that it is waiting.
  EXPECT_TRUE(rig.dialogue.m_bWaitMultiLine);
  EXPECT_EQ(rig.thread.m_eState, Pop3State::kList);
  rig.Pass({"2 20"});
  // Both entries have arrived by now and still none is listed: parsing starts at the "." and not
  // line by line. A reply that breaks off therefore leaves no partial listing.
  EXPECT_TRUE(rig.dialogue.GetListing().messages.empty());
  rig.Pass({"."});
  EXPECT_FALSE(rig.dialogue.m_bWaitMultiLine);
  EXPECT_EQ(rig.dialogue.GetListing().messages.size(), 2u);
  EXPECT_EQ(rig.Commands().back(), "UIDL");
}

// --- the parsers -----------------------------------------------------------------------------

struct ListLineCase {
  const char* line;
  bool parses;
  int number;
  DWORD size;
};

TEST(Pop3Parsers, ListLines) {
  // The number must fit a signed 32-bit int and the size an unsigned one, so 2147483647 and
  // 4294967295 pass and one more of either fails. Several blanks or tabs may separate the two, and
  // text after the size is ignored, but a blank before the number is refused. The number is not
  // checked against the STAT count, as 2147483647 passes in a mailbox of one.
  const ListLineCase cases[] = {
      {"1 120", true, 1, 120},
      {"2\t\t300 extra words", true, 2, 300},
      {"3 4294967295", true, 3, 4294967295u},
      {"4 4294967296", false, 0, 0},
      {"2147483647 1", true, 2147483647, 1},
      {"2147483648 1", false, 0, 0},
      {"x 1", false, 0, 0},
      {"5", false, 0, 0},
      {"5 ", false, 0, 0},
      {" 6 1", false, 0, 0},
      {"7 x", false, 0, 0},
  };
  RecordingAppServices app;
  for (const ListLineCase& c : cases) {
    Rig rig;
    // STAT announces one message so that the single entry is within the limit. The replies stop
    // after LIST, which leaves an accepted entry in the listing, where it can be inspected.
    rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 1"}, {"+OK", c.line, "."}});
    EXPECT_EQ(rig.thread.m_uPOP3Error == 0, c.parses) << c.line;
    if (!c.parses) {
      EXPECT_EQ(rig.Commands().back(), "QUIT") << c.line;
      continue;
    }
    // Listed, waiting for its UIDL and the comparison: no record yet.
    EXPECT_TRUE(rig.account.m_MailInfoListTmp.IsEmpty()) << c.line;
    // An ASSERT, because the next line takes front() of this container, which is undefined when it
    // is empty.
    ASSERT_EQ(rig.dialogue.GetListing().messages.size(), 1u) << c.line;
    const CPop3ListedMessage& m = rig.dialogue.GetListing().messages.front();
    EXPECT_EQ(m.number, c.number) << c.line;
    EXPECT_EQ(m.size, c.size) << c.line;
  }
}

TEST(Pop3Parsers, ListStopsTakingEntriesAtTheStatCount) {
  RecordingAppServices app;
  Rig rig;
  // At the limit: as many entries as STAT said.
  rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."}});
  // At the limit there is no error and the entries are still in the listing, waiting for their
  // ids. In the failing run below they have already been turned into records.
  EXPECT_EQ(rig.thread.m_uPOP3Error, 0u);
  EXPECT_EQ(rig.dialogue.GetListing().messages.size(), 2u);
  // One past it: the access ends there, and what was listed stays in its
  // result as records.
  Rig past;
  past.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "3 10", "."}});
  EXPECT_EQ(past.thread.m_uPOP3Error, kPop3ErrorList);
  EXPECT_EQ(past.account.m_MailInfoListTmp.GetCount(), 2);
  // The log names both the limit and the line that broke it, the third entry "3 10" after a STAT
  // count of 2.
  EXPECT_NE(app.LogBytes(AppLog::User).find("◆More entries than StatCount=2 [3 10]"), std::string::npos);
}

TEST(Pop3Parsers, UidlLinesStoreTheIdOnTheRecordOfTheirNumber) {
  RecordingAppServices app;
  Rig rig;
  // The ids come out of order on purpose: they must be matched by number and not by position.
  // Blanks between the number and the id are skipped while those inside the id are kept, and
  // number 9, which LIST did not name, is passed over without an error.
  rig.Passes({{kGreeting},
              {"+OK"},
              {"+OK"},
              {"+OK 3 30"},
              {"+OK", "1 10", "2 10", "3 10", "."},
              {"+OK", "3 id-three", "1   id one with blanks", "9 no-such-record", "2 id-two", "."}});
  EXPECT_EQ(rig.thread.m_uPOP3Error, 0u);
  EXPECT_EQ(rig.account.m_MailInfoListTmp.FindByNumber(1)->m_strUIDL, L"id one with blanks");
  EXPECT_EQ(rig.account.m_MailInfoListTmp.FindByNumber(2)->m_strUIDL, L"id-two");
  EXPECT_EQ(rig.account.m_MailInfoListTmp.FindByNumber(3)->m_strUIDL, L"id-three");
  // Counts the ids that were stored and not the lines read: four lines came, and the one for
  // number 9 found no record.
  EXPECT_NE(app.LogBytes(AppLog::User).find("CMailAccessThread::ParseUIDL(alice@example.com) - UidCount=3"),
            std::string::npos);
  // The comparison counts as done even though this rig has no mail side to do it.
  EXPECT_TRUE(rig.dialogue.IsListCompared());
}

TEST(Pop3Parsers, AnUnparseableUidlLineFailsButTheRestIsRead) {
  RecordingAppServices app;
  Rig rig;
  rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."}, {"+OK", "one a", "2 b", "."}});
  EXPECT_EQ(rig.thread.m_uPOP3Error, kPop3ErrorUidl);
  // The line after the bad one is still read, so record 2 has its id although the reply as a whole
  // has failed.
  EXPECT_EQ(rig.account.m_MailInfoListTmp.FindByNumber(2)->m_strUIDL, L"b");
  EXPECT_EQ(rig.Commands().back(), "QUIT");
  // With an id missing, the list must not pass for a compared one, or a message without its id
  // could be taken for something it is not.
  EXPECT_FALSE(rig.dialogue.IsListCompared());
  EXPECT_NE(app.LogBytes(AppLog::User).find("ParseUIDL(alice@example.com) - ◆Unparseable format [one a]"),
            std::string::npos);
}

TEST(Pop3Texts, LoginReplyMask) {
  EXPECT_EQ(CPop3Dialogue::MaskLoginReply("+OK Logged in."), "+OK Logged in.");
  EXPECT_EQ(CPop3Dialogue::MaskLoginReply("+OK   secret"), "+OK ******** secret");
  EXPECT_EQ(CPop3Dialogue::MaskLoginReply("-ERR   x"), "-ERR   x");
}

// --- secrets ---------------------------------------------------------------------------------

TEST(Pop3Secrets, ThePasswordIsSentMaskedForTheLogAndStoredMasked) {
  RecordingAppServices app;
  Rig rig;
  rig.account.m_strPassword = L"pw-1234";
  rig.Passes({{kGreeting}, {"+OK"}});
  // An ASSERT, because the next lines index the second sent line, the PASS.
  ASSERT_EQ(rig.socket->sent.size(), 2u);
  EXPECT_EQ(rig.socket->sent[1].line, "PASS pw-1234");
  EXPECT_EQ(rig.socket->sent[1].secrecy, LineSecrecy::kArgument);
  rig.Pass({"-ERR [AUTH] Authentication failed."});
  // One star for each character: the seven of "pw-1234" give seven stars. The command word stays
  // readable, which matches the kArgument secrecy above.
  EXPECT_EQ(rig.account.m_strCommand, L"PASS *******");
  EXPECT_EQ(rig.account.m_strRecv, L"-ERR [AUTH] Authentication failed.");
  // Each log is searched for the clear text, since masking only the stored command would not be
  // enough if one of them wrote the line as it was sent.
  for (AppLog log : {AppLog::User, AppLog::System, AppLog::Extended}) {
    EXPECT_EQ(app.LogBytes(log).find("pw-1234"), std::string::npos);
  }
  EXPECT_NE(app.LogBytes(AppLog::User)
                .find("◆◆◆ POP3 ERROR (alice@example.com) uError=0x5, m_uState=STATE_PASS, m_uPOP3Error=0x5"),
            std::string::npos);
}

TEST(Pop3Secrets, APasswordWithALineBreakIsNeverSent) {
  RecordingAppServices app;
  Rig rig;
  // On the wire this would be two commands, "PASS pw" and "DELE 1", and the second would delete a
  // message. So PASS is not sent at all, not even its first part, and the access ends as a
  // password failure.
  rig.account.m_strPassword = L"pw\r\nDELE 1";
  rig.Passes({{kGreeting}, {"+OK"}});
  EXPECT_EQ(rig.Commands(), (Lines{"USER alice"}));
  EXPECT_EQ(rig.thread.m_uPOP3Error, kPop3ErrorPass);
  EXPECT_TRUE(rig.thread.m_bShutdown);
  // The stored command is checked too, because the refused text must not turn up there either.
  EXPECT_EQ(std::string(CStringA(rig.account.m_strCommand).GetString()).find("DELE"), std::string::npos);
  EXPECT_NE(app.LogBytes(AppLog::User).find("◆◆◆ POP3 COMMAND REFUSED"), std::string::npos);
}

// --- AUTH through the security object ----------------------------------------------------------------

TEST(Pop3Auth, CramMd5AnswersTheChallenge) {
  RecordingAppServices app;
  // RFC 2195's example exchange.
  Rig rig(nullptr, true);
  rig.account.m_strAccount = L"tim";
  rig.account.m_strPassword = L"tanstaaftanstaaf";
  // The server offers LOGIN before CRAM-MD5, yet the dialogue takes CRAM-MD5: the choice goes by
  // the dialogue's own preference and not by the order of the offer.
  rig.Passes({{kGreeting},
              {"+OK", "PLAIN", "LOGIN", "CRAM-MD5", "."},
              {"+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"},
              {"+OK Logged in."},
              {"+OK 0 0"},
              {"+OK"}});
  EXPECT_EQ(rig.Commands(),
            (Lines{"AUTH", "AUTH CRAM-MD5", "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "STAT", "QUIT"}));
  // Index 2 is the answer to the challenge, after AUTH and AUTH CRAM-MD5. It has no command word
  // that could stay readable, so the whole line counts as secret.
  EXPECT_EQ(rig.socket->sent[2].secrecy, LineSecrecy::kWhole);
  EXPECT_EQ(rig.thread.m_eState, Pop3State::kClose);
  // Holds the offer in the server's order, without the status line and the closing ".".
  EXPECT_EQ(rig.dialogue.m_AuthMechanisms, (std::vector<CStringA>{"PLAIN", "LOGIN", "CRAM-MD5"}));
}

TEST(Pop3Auth, LoginFollowsTheServersChallenges) {
  RecordingAppServices app;
  Rig rig(nullptr, true);
  // The questions come in the opposite of the usual order. A dialogue that counted steps instead
  // of reading the challenge would send the account name where the password is asked for.
  rig.Passes({{kGreeting}, {"+OK", "LOGIN", "."}, {"+ UGFzc3dvcmQ6"}, {"+ VXNlcm5hbWU6"}, {"+OK"}});
  // "Password:" first, then "Username:": the answers follow the questions.
  EXPECT_EQ(rig.Commands(), (Lines{"AUTH", "AUTH LOGIN", "c2VjcmV0", "YWxpY2U=", "STAT"}));
  // Indexes 2 and 3 are the two answers, after AUTH and AUTH LOGIN. The account name is treated as
  // secret in full just like the password.
  EXPECT_EQ(rig.socket->sent[2].secrecy, LineSecrecy::kWhole);
  EXPECT_EQ(rig.socket->sent[3].secrecy, LineSecrecy::kWhole);
}

TEST(Pop3Auth, ARefusedLoginStoresTheAnswerMasked) {
  RecordingAppServices app;
  Rig rig(nullptr, true);
  // The password is asked for last here, so its answer is the latest line sent when the refusal
  // arrives, and thus the one that is stored on the account.
  rig.Passes({{kGreeting},
              {"+OK", "LOGIN", "."},
              {"+ VXNlcm5hbWU6"},
              {"+ UGFzc3dvcmQ6"},
              {"-ERR [AUTH] Authentication failed."}});
  EXPECT_EQ(rig.thread.m_uPOP3Error, kPop3ErrorAuth);
  EXPECT_EQ(rig.account.m_strCommand, L"********");  // the Base64 of "secret"
  for (AppLog log : {AppLog::User, AppLog::System, AppLog::Extended}) {
    // The search is for the Base64 form, because that is how the password appears in the line
    // sent; a search for the clear text would miss it.
    EXPECT_EQ(app.LogBytes(log).find("c2VjcmV0"), std::string::npos);
  }
  rig.thread.DiagnoseMailAccessError();
  EXPECT_EQ(rig.account.m_uProblemTemp.load(), PROB_AUTHENTICATION);
}

TEST(Pop3Auth, NoUsableMechanismShutsDown) {
  RecordingAppServices app;
  Rig rig(nullptr, true);
  // Neither PLAIN nor GSSAPI is spoken by the dialogue. It gives up after the offer and does not
  // fall back to USER and PASS, which the account did not ask for.
  rig.Passes({{kGreeting}, {"+OK", "PLAIN", "GSSAPI", "."}});
  EXPECT_EQ(rig.Commands(), (Lines{"AUTH"}));
  EXPECT_EQ(rig.thread.m_uPOP3Error, kPop3ErrorAuth);
  EXPECT_TRUE(rig.thread.m_bShutdown);
}

TEST(Pop3Auth, AnUnknownLoginChallengeFailsWithoutAnAnswer) {
  RecordingAppServices app;
  Rig rig(nullptr, true);
  rig.Passes({{kGreeting}, {"+OK", "LOGIN", "."}, {"+ V2hvPw=="}});  // "Who?"
  // Nothing follows AUTH LOGIN: a question that is neither for the name nor for the password gets
  // no answer, so no secret goes out in reply to something unknown.
  EXPECT_EQ(rig.Commands(), (Lines{"AUTH", "AUTH LOGIN"}));
  EXPECT_EQ(rig.thread.m_uPOP3Error, kPop3ErrorAuth);
  EXPECT_TRUE(rig.thread.m_bShutdown);
}

// --- ends ------------------------------------------------------------------------------------

TEST(Pop3Ends, AForcedEndShutsDownWithoutQuit) {
  RecordingAppServices app;
  Rig rig;
  rig.Passes({{kGreeting}, {"+OK"}});
  // Set between two passes, so the dialogue meets it when the good answer to PASS comes in. It
  // then sends neither STAT nor QUIT, shuts down exactly once and goes to kClose.
  rig.account.m_bForceTerminating = TRUE;
  rig.Pass({"+OK Logged in."});
  EXPECT_EQ(rig.Commands(), (Lines{"USER alice", "PASS secret"}));
  EXPECT_EQ(rig.thread.m_eState, Pop3State::kClose);
  EXPECT_EQ(rig.socket->shutdowns, 1);
  // A forced end is no failure, so no error may be left for the diagnosis.
  EXPECT_EQ(rig.thread.m_uPOP3Error, 0u);
}

TEST(Pop3Ends, LinesAfterTheShutdownAreDropped) {
  RecordingAppServices app;
  Rig rig;
  rig.Passes({{kGreeting}, {"+OK"}, {"-ERR no"}});
  const size_t sent = rig.socket->sent.size();
  rig.Pass({"+OK late", "+OK later"});
  EXPECT_EQ(rig.socket->sent.size(), sent);
  // The late lines must be taken out of the queue and not merely ignored, or they would stay there
  // and could be read as replies later.
  EXPECT_TRUE(rig.socket->m_ReceiveLines.empty());
}

// A close by the server with no error, at each point of the dialogue: until
// QUIT was sent, what was listed is not the mailbox.
struct CloseCase {
  const char* name;
  std::vector<std::vector<std::string>> passes;
  // The problem the diagnosis must store on the account; 0 means that the access counts as good.
  UINT problem;
};

TEST(Pop3Ends, ACloseBeforeQuitIsAFailure) {
  RecordingAppServices app;
  const CloseCase cases[] = {
      {"BeforeGreeting", {}, PROB_CONNECT},
      {"AfterStat", {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}}, PROB_NETWORK_DATA_TRANSFER},
      {"InsideList", {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10"}}, PROB_NETWORK_DATA_TRANSFER},
      {"BeforeUidlComparison",
       {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 20"}, {"+OK", "1 10", "."}},
       PROB_NETWORK_DATA_TRANSFER},
      {"AfterQuitSent", {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 0 0"}}, 0},
      {"AfterQuitAnswered", {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 0 0"}, {"+OK bye"}}, 0},
  };
  for (const CloseCase& c : cases) {
    Rig rig;
    rig.Passes(c.passes);
    // Stands for the server's close: the diagnosis runs on whatever state the passes have left. No
    // greeting yet gives a connection problem, a break between login and QUIT a transfer problem.
    // Once QUIT is sent the access is complete, and a missing answer to it does no harm.
    rig.thread.DiagnoseMailAccessError();
    EXPECT_EQ(rig.account.m_uProblemTemp.load(), c.problem) << c.name;
  }
}

// --- without a mail side -----------------------------------------------------------------------

TEST(Pop3Result, AFailedAccessLeavesNoRecordBehind) {
  RecordingAppServices app;
  Rig rig;
  auto* known = new CMailInfo;
  known->m_strUIDL = L"uid-a";
  known->m_nPlan = kPlanNoOnTheServer;
  rig.account.GetMailInfoList(kMailListReceived)->AddTail(known);
  // Both lists now hold the same pointer. Emptying the temporary list must therefore drop this
  // entry without deleting the mail, which the received list still needs.
  rig.account.m_MailInfoListTmp.AddTail(known);  // shared, as the comparison leaves it
  // Stops after LIST, so the two new messages exist only in the listing while the shared mail is
  // the one record. The failure has to clear both places.
  rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."}});
  ASSERT_EQ(rig.account.m_MailInfoListTmp.GetCount(), 1);
  ASSERT_EQ(rig.dialogue.GetListing().messages.size(), 2u);
  rig.dialogue.OnAccessFailed(rig.thread);
  EXPECT_TRUE(rig.account.m_MailInfoListTmp.IsEmpty());
  EXPECT_TRUE(rig.dialogue.GetListing().messages.empty());
  ASSERT_EQ(rig.account.GetMailInfoList(kMailListReceived)->GetCount(), 1);
  // The plan set above said the mail was no longer on the server. A failed access cannot know
  // that, so the plan goes back to keep. Reading known here also depends on the mail not having
  // been deleted with the temporary list.
  EXPECT_EQ(known->m_nPlan, kPlanKeep);
}

TEST(Pop3Result, AStaleResultIsClearedWhenTheNextAccessStarts) {
  RecordingAppServices app;
  Rig rig;
  auto* stale = new CMailInfo;
  stale->m_nNumber = 1;
  stale->m_strUIDL = L"stale";
  // Only in the temporary list, unlike the shared mail of the test above. It has the same number
  // as the message fetched next, so if it stayed, a lookup of number 1 could find the stale
  // record.
  rig.account.m_MailInfoListTmp.AddTail(stale);
  // The second start on this rig, the first being in its constructor. No line was passed in
  // between, so the state is still kConn and a whole dialogue can follow.
  rig.dialogue.OnAccessStart(rig.thread);
  EXPECT_TRUE(rig.account.m_MailInfoListTmp.IsEmpty());
  rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 20"}, {"+OK", "1 10", "."}, {"+OK", "1 fresh", "."}});
  EXPECT_EQ(rig.account.m_MailInfoListTmp.FindByNumber(1)->m_strUIDL, L"fresh");
}

// --- with a mail side ---------------------------------------------------------------------------------

struct MailSideRig {
  // The account can be handed to the side only in the body, once the rig exists. Until then
  // side.account is null, and the rig's constructor already calls OnAccessStart with this side, so
  // that call must not reach the comparison, which uses the account.
  MailSideRig() : rig(&side) { side.account = &rig.account; }
  // Must stay before rig, whose constructor takes its address; the side is then also destroyed
  // after the dialogue that points to it.
  ScriptedMailSide side;
  Rig rig;
};

TEST(Pop3MailSide, NewMailIsFetchedFromTheHighestNumberDown) {
  RecordingAppServices app;
  MailSideRig m;
  // Message 2 is left out so that the walk has to skip a number: after 3 the next fetch is 1.
  m.side.newNumbers = {1, 3};
  m.rig.Passes({{kGreeting},
                {"+OK"},
                {"+OK"},
                {"+OK 3 30"},
                {"+OK", "1 10", "2 10", "3 10", "."},
                {"+OK", "1 a", "2 b", "3 c", "."},
                {"+OK", "Subject: three", "", "..dot-stuffed", "."},
                {"+OK", "Subject: one", "."},
                {"+OK"}});
  EXPECT_EQ(m.rig.Commands(), (Lines{"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 3", "RETR 1", "QUIT"}));
  EXPECT_EQ(m.side.fetched, (std::vector<int>{3, 1}));
  // The side gets the lines as the server sent them. The "+OK" status line has been taken off, but
  // the doubled dot is still there, so undoing it is the side's work.
  EXPECT_EQ(m.side.fetchedText[0], (Lines{"Subject: three", "", "..dot-stuffed"}));
  EXPECT_EQ(m.side.marks, 1);
  EXPECT_EQ(m.side.compares, 1);
  EXPECT_EQ(m.side.clears, 1);
}

TEST(Pop3MailSide, KeepInListFetchesWithTopAndDeletesWhatTheMailSideChose) {
  RecordingAppServices app;
  MailSideRig m;
  // Makes the fetch use TOP with 999999999 body lines in place of RETR. TOP returns the header and
  // at most that many lines, so such a number gives the whole message.
  m.rig.account.m_bKeepInList = TRUE;
  m.side.newNumbers = {2};
  m.side.deleteNumbers = {1, 2};
  m.rig.Passes({{kGreeting},
                {"+OK"},
                {"+OK"},
                {"+OK 2 20"},
                {"+OK", "1 10", "2 10", "."},
                {"+OK", "1 a", "2 b", "."},
                {"+OK", "Subject: two", "."},
                {"+OK deleted"},
                {"+OK deleted"},
                {"+OK"}});
  EXPECT_EQ(m.rig.Commands(), (Lines{"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "TOP 2 999999999", "DELE 2",
                                     "DELE 1", "QUIT"}));
  // The order follows the commands, highest number first, with one entry for each accepted DELE.
  EXPECT_EQ(m.side.deleted, (std::vector<int>{2, 1}));
  EXPECT_EQ(m.rig.thread.m_eState, Pop3State::kClose);
}

TEST(Pop3MailSide, ARefusedDeleEndsWithQuit) {
  RecordingAppServices app;
  MailSideRig m;
  m.side.deleteNumbers = {1};
  m.rig.Passes(
      {{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 10"}, {"+OK", "1 10", "."}, {"+OK", "1 a", "."}, {"-ERR no"}, {"+OK"}});
  EXPECT_EQ(m.rig.Commands().back(), "QUIT");
  EXPECT_EQ(m.rig.thread.m_uPOP3Error, kPop3ErrorDele);
  // The deletion is reported only after the server accepted it, so a refusal leaves no entry.
  EXPECT_TRUE(m.side.deleted.empty());
  EXPECT_EQ(m.rig.thread.m_eState, Pop3State::kClose);
}

TEST(Pop3MailSide, WithoutUidlTheComparisonRunsAfterTheLastFetch) {
  RecordingAppServices app;
  MailSideRig m;
  m.rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."}, {"-ERR unknown command"}});
  // There are no ids to compare yet, and the first fetch has only just been sent. The comparison
  // has to wait until both messages are there.
  EXPECT_EQ(m.side.compares, 0);
  m.rig.Passes({{"+OK", "Subject: b", "."}, {"+OK", "Subject: a", "."}});
  EXPECT_EQ(m.side.fetched, (std::vector<int>{2, 1}));
  EXPECT_EQ(m.side.compares, 1);
  EXPECT_EQ(m.rig.Commands().back(), "QUIT");
}

// The tick's NOOP recovery of a stalled fetch, as the thread starts it.
void StartRecovery(Rig& rig) {
  // The state is changed before the send, so that the dialogue already reads the next reply as the
  // NOOP's. A server answers its commands in order, so that answer proves that nothing more of the
  // stalled message will come.
  rig.thread.m_eState = Pop3State::kTopRecover;
  rig.thread.GetSocket()->Send("NOOP");
}

TEST(Pop3MailSide, TheNoopAnswerCompletesAStalledMessage) {
  RecordingAppServices app;
  MailSideRig m;
  m.side.newNumbers = {1, 2};
  m.rig.Passes({{kGreeting},
                {"+OK"},
                {"+OK"},
                {"+OK 2 20"},
                {"+OK", "1 10", "2 10", "."},
                {"+OK", "1 a", "2 b", "."},
                {"+OK", "Subject: two", "half a li"}});
  // Makes sure that the fetch has really stalled in the middle of a message; a recovery started at
  // any other point would test nothing.
  ASSERT_EQ(m.rig.thread.m_eState, Pop3State::kRetr);
  ASSERT_TRUE(m.rig.dialogue.m_bWaitMultiLine);
  StartRecovery(m.rig);
  // The "+OK" of the NOOP arrives glued to the unfinished line.
  m.rig.Pass({"ne+OK"});
  ASSERT_EQ(m.side.fetched, (std::vector<int>{2}));
  // The glued "+OK" is cut off and the rest is kept as a line of its own. It is not joined to
  // "half a li", which was handed over as a complete line in the earlier pass.
  EXPECT_EQ(m.side.fetchedText[0], (Lines{"Subject: two", "half a li", "ne"}));
  // The state after the recovery is kTop although the command sent is RETR 1.
  EXPECT_EQ(m.rig.thread.m_eState, Pop3State::kTop);
  EXPECT_EQ(m.rig.Commands().back(), "RETR 1");
}

TEST(Pop3MailSide, ANegativeReplyDuringTheRecoveryIsNoFailure) {
  RecordingAppServices app;
  MailSideRig m;
  m.side.newNumbers = {1};
  m.rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 1 10"}, {"+OK", "1 10", "."}, {"+OK", "1 a", "."},
                {"+OK", "Subject: one"}});
  StartRecovery(m.rig);
  m.rig.Pass({"-ERR late"});
  EXPECT_EQ(m.rig.thread.m_uPOP3Error, 0u);
  ASSERT_EQ(m.side.fetched, (std::vector<int>{1}));
  // Unlike the "+OK", the negative line is kept as text of the message. It still ends the
  // recovery, so the message is complete and the dialogue goes on to QUIT with no error.
  EXPECT_EQ(m.side.fetchedText[0], (Lines{"Subject: one", "-ERR late"}));
  EXPECT_EQ(m.rig.Commands().back(), "QUIT");
}

TEST(Pop3MailSide, AFailedAccessResetsTheMarks) {
  RecordingAppServices app;
  MailSideRig m;
  m.rig.dialogue.OnAccessFailed(m.rig.thread);
  EXPECT_EQ(m.side.resets, 1);
}

// --- the next fetch sent ahead of the end work --------------------------------------------------

// A mail side with end work, done apart (after the dialogue may have sent
// the next fetch) or within TakeMailLines as a side without it does. At
// each end it notes the line on the wire ahead of its send.
class EndWorkMailSide : public ScriptedMailSide {
 public:
  // The socket comes as a reference to a pointer, because the side is built before the rig that
  // creates the socket. The pointer is null at this moment and must be read only when lines
  // arrive.
  EndWorkMailSide(bool apart, const RecordingSocket*& socket) : m_apart(apart), m_socket(socket) {}
  bool TakeMailLines(int number, CPop3LineQueue& lines) override {
    bool last = false;
    // Looks through the queue without taking anything, so that the command ahead can be noted
    // before the base class consumes the lines.
    for (size_t i = 0; i < lines.size(); ++i) last = last || lines.View(i) == ".";
    if (last) aheadAtLastLines.push_back(m_socket->held);
    // Throws before any line is taken, so the whole last pass is still in the queue when the
    // dialogue sees the exception.
    if (last && number == throwInTakeAt) throw std::runtime_error("parse failed");
    const bool end = ScriptedMailSide::TakeMailLines(number, lines);
    // Inline, the end work runs before the dialogue gets control back and so before the next
    // command can be sent. Done apart, the dialogue calls EndMail for it.
    if (end && !m_apart) EndWork(number);
    return end;
  }
  bool EndsMailApart() const override { return m_apart; }
  void EndMail(int number) override { EndWork(number); }

  std::vector<std::string> aheadAtEnd;
  // When the pass with the message's "." line reaches the side: the next
  // command must be on the wire before that pass is parsed.
  std::vector<std::string> aheadAtLastLines;
  int throwInTakeAt = 0;  // taking this message's last lines fails
  int forceAt = 0;  // the end work of this message sees a forced end begin
  int throwAt = 0;  // the end work of this message fails with an exception

 private:
  void EndWork(int number) {
    // Notes the held line first, so that an end work which then forces an end or throws has still
    // left its entry. An empty text means that nothing had gone ahead.
    aheadAtEnd.push_back(m_socket->held);
    if (number == forceAt) account->m_bForceTerminating = TRUE;
    if (number == throwAt) throw std::runtime_error("end work failed");
  }
  bool m_apart;
  const RecordingSocket*& m_socket;
};

struct AheadCase {
  const char* name;
  BOOL keepInList;
  std::set<int> newNumbers;
  std::set<int> deleteNumbers;
  int forceAt;
  std::vector<std::vector<std::string>> passes;
  Lines commands;
  // One entry for each message that reaches its end work, empty where nothing was ahead. A refused
  // fetch has none, so that row lists "RETR 1" for message 2 and nothing for message 1.
  std::vector<std::string> aheadAtEnd;  // at each message's end work, in fetch order
  UINT pop3Error;
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

// A dialogue over a mail side that does its end work apart (or inline).
struct AheadRun {
  explicit AheadRun(bool apart) : side(apart, socket), rig(&side) {
    // From here on the side's reference sees the real socket. The rig's constructor does not need
    // it, because no line has been passed yet.
    socket = rig.socket;
    side.account = &rig.account;
  }
  // The order of the three members matters twice: side is bound to socket and rig to side, and the
  // tests unpack them by position as socket, side, rig.
  const RecordingSocket* socket = nullptr;
  EndWorkMailSide side;
  Rig rig;
};

class FetchAheadTable : public ::testing::TestWithParam<AheadCase> {
 protected:
  using Run = AheadRun;
  // The choices must be in place before the passes start, since the comparison and the end work
  // read them on the way.
  void Drive(Run& run, const AheadCase& c) {
    run.rig.account.m_bKeepInList = c.keepInList;
    run.side.newNumbers = c.newNumbers;
    run.side.deleteNumbers = c.deleteNumbers;
    run.side.forceAt = c.forceAt;
    run.rig.Passes(c.passes);
  }
  RecordingAppServices app;
};

// The server sees what it saw when each command waited for the end work,
// and the dialogue does the same; only the moment of the next fetch moves.
TEST_P(FetchAheadTable, TheServerAndTheDialogueSeeWhatTheySawBefore) {
  const AheadCase& c = GetParam();
  // The reference run does its end work inside TakeMailLines. The second run gets the same replies
  // with the end work apart, so that any difference comes from sending ahead.
  Run before(false);
  Drive(before, c);
  Run ahead(true);
  Drive(ahead, c);
  EXPECT_EQ(before.rig.Commands(), c.commands);
  EXPECT_EQ(ahead.rig.Commands(), c.commands);
  // A line sent ahead must be on the wire once and in its place. A second real send, or a command
  // the dialogue later decided against, would show here although Commands() looked right.
  EXPECT_EQ(ahead.socket->wire, c.commands) << "the server got other commands";
  EXPECT_EQ(ahead.side.aheadAtEnd, c.aheadAtEnd);
  // The same list is expected at the earlier moment too: the command has to be out before the pass
  // with the "." is parsed, not just before the end work.
  EXPECT_EQ(ahead.side.aheadAtLastLines, c.aheadAtEnd);
  EXPECT_EQ(ahead.side.fetched, before.side.fetched);
  EXPECT_EQ(ahead.side.fetchedText, before.side.fetchedText);
  EXPECT_EQ(ahead.side.deleted, before.side.deleted);
  EXPECT_EQ(ahead.rig.thread.m_eState, before.rig.thread.m_eState);
  EXPECT_EQ(ahead.rig.thread.m_uPOP3Error, c.pop3Error);
  EXPECT_EQ(before.rig.thread.m_uPOP3Error, c.pop3Error);
  EXPECT_EQ(ahead.rig.socket->shutdowns, before.rig.socket->shutdowns);
  EXPECT_TRUE(ahead.socket->held.empty()) << "a command stayed on the wire without its send";
}

const std::vector<std::string> kLogin = {kGreeting};
// What the held line reads when no command is ahead.
const char* const kNone = "";

// With {1, 2, 4} new, RETR 2 is on the wire at the end of message 4, because 3 is skipped, and
// RETR 1 at the end of 2. At the end of 1 there is nothing ahead, since what follows the last
// fetch, a deletion or QUIT, depends on the end work. Passes after a forced end may still hold
// replies; they must bring no further command.
INSTANTIATE_TEST_SUITE_P(
    Pop3, FetchAheadTable,
    ::testing::Values(
        AheadCase{"EachFetchButTheLastGoesOutBeforeTheEndWork",
                  FALSE,
                  {1, 2, 4},
                  {},
                  0,
                  {kLogin, {"+OK"}, {"+OK"}, {"+OK 4 40"}, {"+OK", "1 10", "2 10", "3 10", "4 10", "."},
                   {"+OK", "1 a", "2 b", "3 c", "4 d", "."},
                   {"+OK", "Subject: four", "."}, {"+OK", "Subject: two", "."}, {"+OK", "Subject: one", "."},
                   {"+OK bye"}},
                  {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 4", "RETR 2", "RETR 1", "QUIT"},
                  {"RETR 2", "RETR 1", kNone},
                  0},
        AheadCase{"TopWhenTheMailStaysOnTheServer",
                  TRUE,
                  {1, 2},
                  {},
                  0,
                  {kLogin, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."},
                   {"+OK", "1 a", "2 b", "."}, {"+OK", "Subject: two", "."}, {"+OK", "Subject: one", "."},
                   {"+OK bye"}},
                  {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "TOP 2 999999999", "TOP 1 999999999", "QUIT"},
                  {"TOP 1 999999999", kNone},
                  0},
        // The last fetch's end work decides the deletions: nothing goes
        // ahead of them.
        AheadCase{"TheLastFetchSendsNothingAheadOfTheDeletions",
                  FALSE,
                  {2, 3},
                  {1},
                  0,
                  {kLogin, {"+OK"}, {"+OK"}, {"+OK 3 30"}, {"+OK", "1 10", "2 10", "3 10", "."},
                   {"+OK", "1 a", "2 b", "3 c", "."}, {"+OK", "Subject: three", "", "body", "."},
                   {"+OK", "Subject: two", "."}, {"+OK deleted"}, {"+OK bye"}},
                  {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 3", "RETR 2", "DELE 1", "QUIT"},
                  {"RETR 2", kNone},
                  0},
        AheadCase{"ARefusalOfTheFetchSentAheadEndsWithQuit",
                  FALSE,
                  {1, 2},
                  {},
                  0,
                  {kLogin, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."},
                   {"+OK", "1 a", "2 b", "."}, {"+OK", "Subject: two", "."}, {"-ERR no such message"},
                   {"+OK bye"}},
                  {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 2", "RETR 1", "QUIT"},
                  {"RETR 1"},
                  kPop3ErrorRetr},
        // A forced end that begins during the end work stops the dialogue
        // at the next reply, as it did when the fetch command followed the
        // work: that command was on its way already.
        AheadCase{"AForcedEndDuringTheEndWorkStopsAtTheNextReply",
                  FALSE,
                  {1, 2, 3},
                  {},
                  3,
                  {kLogin, {"+OK"}, {"+OK"}, {"+OK 3 30"}, {"+OK", "1 10", "2 10", "3 10", "."},
                   {"+OK", "1 a", "2 b", "3 c", "."}, {"+OK", "Subject: three", "."}, {"+OK", "Subject: two", "."},
                   {"+OK bye"}},
                  {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 3", "RETR 2"},
                  {"RETR 2"},
                  0},
        AheadCase{"WithoutUidlEveryNumberGoesAhead",
                  FALSE,
                  {},
                  {},
                  0,
                  {kLogin, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."}, {"-ERR unknown command"},
                   {"+OK", "Subject: b", "."}, {"+OK", "Subject: a", "."}, {"+OK bye"}},
                  {"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 2", "RETR 1", "QUIT"},
                  {"RETR 1", kNone},
                  0}),
    [](const ::testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

// After the NOOP recovery of a stalled fetch the next command waits for the
// end work again: the recovered message's end is the NOOP's answer.
TEST(Pop3FetchAhead, NothingGoesAheadOfTheEndOfARecoveredMessage) {
  RecordingAppServices app;
  AheadRun run(true);
  // The names refer to the members of run itself, so settings made through side reach the running
  // dialogue.
  auto& [socket, side, rig] = run;
  side.newNumbers = {1, 2, 3};
  rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 3 30"}, {"+OK", "1 10", "2 10", "3 10", "."},
              {"+OK", "1 a", "2 b", "3 c", "."}, {"+OK", "Subject: three", "half"}});
  StartRecovery(rig);
  rig.Pass({"+OK"});
  // Nothing was ahead when message 3 ended, although 2 was still to be fetched; RETR 2 went out
  // only after the end work.
  EXPECT_EQ(side.aheadAtEnd, (std::vector<std::string>{kNone}));
  EXPECT_EQ(rig.Commands(), (Lines{"USER alice", "PASS secret", "STAT", "LIST", "UIDL", "RETR 3", "NOOP", "RETR 2"}));
  EXPECT_EQ(socket->wire, rig.Commands());
  // The next message is fetched as usual again.
  rig.Pass({"+OK", "Subject: two", "."});
  EXPECT_EQ(side.aheadAtEnd, (std::vector<std::string>{kNone, "RETR 1"}));
  EXPECT_EQ(socket->wire, rig.Commands());
}

// A failure that escapes the end work reaches the thread's loop as before,
// but only once the command already on the wire was sent for the dialogue
// too: the server's reply is then read as that command's, and the fetch
// goes on.
TEST(Pop3FetchAhead, AFailureOfTheLastLinesOrTheEndWorkFollowsTheSendOfTheCommandAhead) {
  // The two places of failure leave different traces: taking the last lines fails before message 2
  // is stored, the end work after it. The checks below therefore look only at the last entry of
  // what was fetched.
  for (const bool inTake : {false, true}) {
    SCOPED_TRACE(inTake ? "taking the last lines" : "the end work");
    RecordingAppServices app;
    AheadRun run(true);
    auto& [socket, side, rig] = run;
    side.newNumbers = {1, 2};
    (inTake ? side.throwInTakeAt : side.throwAt) = 2;
    rig.Passes({{kGreeting}, {"+OK"}, {"+OK"}, {"+OK 2 20"}, {"+OK", "1 10", "2 10", "."}, {"+OK", "1 a", "2 b", "."}});
    // The line after the "." belongs to no command. It must be dropped along with the rest of the
    // pass, or the next pass would read "late" as the answer to RETR 1.
    EXPECT_THROW(rig.Pass({"+OK", "Subject: two", ".", "late"}), std::runtime_error);
    EXPECT_EQ(rig.Commands().back(), "RETR 1");
    EXPECT_EQ(socket->wire, rig.Commands());
    EXPECT_EQ(rig.socket->m_ReceiveLines.size(), 0u);
    rig.Pass({"+OK", "Subject: one", "."});
    EXPECT_EQ(side.fetched.back(), 1);
    // Nothing of the failed message may run into the next one, so the text is this single line.
    EXPECT_EQ(side.fetchedText.back(), (Lines{"Subject: one"}));
    EXPECT_EQ(rig.Commands().back(), "QUIT");
    // The exception goes to the caller and is not recorded as a POP3 error, so the rest of the
    // access counts as good.
    EXPECT_EQ(rig.thread.m_uPOP3Error, 0u);
  }
}

}  // namespace
