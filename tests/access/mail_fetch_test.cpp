// The mail side of the POP3 dialogue driven line by line on an access
// thread that is never started: which messages are new, the fetch order,
// TOP or RETR, the parse into the record, the spam judgement and deletion,
// the counters and progress reports, the dumps of broken mail, and the
// plan states the closing update merges (run here too).
#include "access/pop3_mail_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "access/mail_account_array.h"
#include "access/pop3_dialogue.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

namespace {

using Lines = std::vector<std::string>;

// The socket under the dialogue: records what is sent, sends nothing.
class SendRecorder : public CASocket {
 public:
  using CASocket::CASocket;
  // Stores the command without its line ending, so tests can compare with plain text such as
  // "QUIT". The result counts the two bytes of CRLF as a real send would: 6 for "QUIT".
  int Send(const CStringA& line, LineSecrecy) override {
    sent.push_back(line.str());
    return line.GetLength() + 2;
  }
  BOOL ShutDown(int) override { return TRUE; }
  Lines sent;
};

// A message as the server sends it in answer to RETR / TOP.
Lines Message(const std::string& from, const std::string& subject, const std::string& id = "") {
  // The first line is the server's status reply and the "." ends the multi-line answer, so one
  // Pass of the result completes a fetch. Without an id the Message-ID header is left out
  // altogether.
  Lines lines{"+OK", "From: " + from, "Subject: " + subject};
  if (!id.empty()) lines.push_back("Message-ID: " + id);
  lines.insert(lines.end(), {"", "body of " + subject, "."});
  return lines;
}

// Joins an access thread, the mail side and the dialogue without a running thread or a connection.
// Pass puts lines into the socket's receive queue and lets the dialogue work them off in the
// test's own thread; the commands this leads to end up in socket->sent, where the test reads them.
struct FetchRig {
  FetchRig() : thread(&account), side(account), dialogue(&side) {
    account.m_strMailAddress = L"alice@example.com";
    account.m_strServer = L"127.0.0.1";
    account.m_strAccount = L"alice";
    account.m_strPassword = L"secret";
    // The thread takes over the socket; the raw pointer kept beside it stays valid as long as the
    // thread holds that socket.
    auto s = std::make_unique<SendRecorder>(&account);
    socket = s.get();
    thread.m_pSocket = std::move(s);
  }

  // Puts a record into the account's list as if an earlier access had stored it. The pointer is
  // returned so that tests can check that the very same record is used again, not an equal copy.
  CMailInfo* AddKnown(const wchar_t* uidl, const wchar_t* subject = L"known", int kind = kMailListReceived) {
    auto* mail = new CMailInfo;
    mail->m_pMailAccount = &account;
    mail->m_strUIDL = uidl;
    mail->m_strSubject = subject;
    mail->m_bParsed = TRUE;
    account.GetMailInfoList(kind)->AddTail(mail);
    return mail;
  }

  // The start of an access, as the thread leaves it.
  void Start() {
    // Resets the counters and states of one access, so that a test can run several on the same
    // rig. The mail lists and m_MailInfoListTmp are left alone: what an earlier access stored, or
    // a failed one left for the closing update, is still there.
    account.m_uProblemTemp = 0;
    account.m_nNewMailFound = 0;
    account.m_nNewMailRead = 0;
    account.m_nSpamMailDeleted = 0;
    account.m_nMarkedMailDeleted = 0;
    account.m_bShouldUpdateMailList = FALSE;
    thread.m_eState = Pop3State::kConn;
    thread.m_uPOP3Error = 0;
    dialogue.m_bUidlUnsupported = FALSE;
    dialogue.m_bExistNewMail = FALSE;
    dialogue.m_bExistDeleteMail = FALSE;
    dialogue.m_bWaitMultiLine = FALSE;
    thread.m_bShutdown = FALSE;
    // Emptied so that MailCommands sees the commands of this access alone.
    socket->sent.clear();
    // The side gets its thread and dialogue before OnAccessStart, which begins the access with
    // them.
    side.Bind(&thread, &dialogue);
    dialogue.OnAccessStart(thread);
  }
  // The lines are all queued before the dialogue is called once, so one Pass stands for one
  // arrival of data. Passing the lines of a message one by one imitates slow delivery.
  void Pass(const Lines& lines) {
    for (const std::string& l : lines) socket->m_ReceiveLines.push_back(CStringA(l.c_str()));
    dialogue.OnReceiveLines(thread);
  }
  // Greeting, USER, PASS, STAT, LIST and UIDL (an empty id: UIDL refused).
  void ListMailbox(const std::vector<std::string>& ids) {
    // Answers the commands one at a time and numbers the ids from 1: {"a", "b"} lists "1 a" and "2
    // b". The sizes are placeholders. When it returns, the dialogue has already sent the command
    // that follows the listing, such as the first RETR, so a test goes on by answering that. An
    // empty vector stops after STAT.
    Start();
    Pass({"+OK ready"});
    Pass({"+OK"});
    Pass({"+OK"});
    Pass({"+OK " + std::to_string(ids.size()) + " 100"});
    if (ids.empty()) return;
    Lines list{"+OK"};
    for (size_t i = 0; i < ids.size(); ++i) list.push_back(std::to_string(i + 1) + " 10");
    list.push_back(".");
    Pass(list);
    // The first id decides for the whole listing: when it is empty UIDL is refused and the other
    // ids are not used.
    if (ids[0].empty()) {
      Pass({"-ERR unknown command"});
      return;
    }
    Lines uidl{"+OK"};
    for (size_t i = 0; i < ids.size(); ++i) uidl.push_back(std::to_string(i + 1) + " " + ids[i]);
    uidl.push_back(".");
    Pass(uidl);
  }
  // The commands after UIDL (or after LIST when UIDL was refused).
  Lines MailCommands() const {
    Lines out;
    bool after = false;
    // The flag is tested before it is set, so "UIDL" itself is left out of the result.
    for (const std::string& c : socket->sent) {
      if (after) out.push_back(c);
      if (c == "UIDL") after = true;
    }
    return out;
  }
  // What the access thread's end does after a failure.
  void FailAccess() {
    // Cleared before the call, because OnAccessFailed may set it again when the server has
    // confirmed deletions. In the other order that answer would be lost.
    account.m_bShouldUpdateMailList = FALSE;
    dialogue.OnAccessFailed(thread);
  }
  // What the main window does on a progress report: it reads the counters.
  void MainWindowReadsCounters() {
    // The sums are thrown away; what counts is that they were read, which allows the next progress
    // report to be posted. The array only borrows the account, so it is taken out before the array
    // is destroyed.
    CMailAccountArray array;
    array.Add(&account);
    int found = 0, read = 0, deleted = 0;
    array.SumThreadCounters(found, read, deleted);
    array.RemoveAt(0);  // the rig's own
  }
  int ProgressPosts() const {
    int n = 0;
    for (const PostedMessage& m : app.Posted()) n += (m.wParam == kMailAccessReport && m.lParam == kMailAccessProgress);
    return n;
  }
  std::vector<std::wstring> Subjects(int kind) {
    std::vector<std::wstring> out;
    for (CObject* p : *account.GetMailInfoList(kind)) out.push_back(static_cast<CMailInfo*>(p)->m_strSubject.str());
    return out;
  }
  // The list takes over the entry; the pointer is returned so that tests can read its hit count.
  CSpamMail* AddBlack(const wchar_t* address) {
    return spam.list.GetAt(spam.list.AddEntry(MakeEntry(kSpamTypeBlack, address).release(), false));
  }

  // The order of the members matters: they are built from top to bottom and destroyed in reverse,
  // so the services and the model host exist before the account is built and outlive the account,
  // thread, side and dialogue that follow.
  RecordingAppServices app;
  TestMailModelHost model;
  TestMailModelHost& spam = model;  // one host serves the records and the spam lists
  CMailAccount account;
  CMailAccessThread thread;
  CPop3MailSide side;
  CPop3Dialogue dialogue;
  SendRecorder* socket = nullptr;
};

// ------------------------------------------------------------ the comparison

TEST(MailFetchTest, TheComparisonFindsNewMailByExactUniqueId) {
  // The position in server plus one is the message number, and newNumbers holds those numbers. In
  // {"a", "c", "b"} with "a" and "b" known, "c" is number 2.
  struct Case {
    const char* name;
    std::vector<const wchar_t*> known;
    std::vector<std::string> server;
    std::set<int> newNumbers;
  };
  // The last case mixes all of it: of n1, c, a, n2 the numbers 1 and 4 are new, c and a keep their
  // stored records under 2 and 3, and "gone" is planned as no longer on the server.
  const Case cases[] = {
      {"nothing known", {}, {"a", "b"}, {1, 2}},
      {"all known", {L"a", L"b"}, {"a", "b"}, {}},
      {"known in another order", {L"b", L"a"}, {"a", "c", "b"}, {2}},
      {"ids differ only in case", {L"abc"}, {"ABC", "abc"}, {1}},
      {"a known mail gone from the server", {L"gone", L"a"}, {"a"}, {}},
      {"an id the server gives twice is taken once", {L"a"}, {"a", "a", "b"}, {3}},
      {"new, known and gone in one listing", {L"a", L"gone", L"c"}, {"n1", "c", "a", "n2"}, {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchRig rig;
    for (const wchar_t* id : c.known) rig.AddKnown(id);
    rig.ListMailbox(c.server);
    std::set<int> found;
    for (int n = 1; n <= static_cast<int>(c.server.size()); ++n) {
      if (rig.side.IsNewMail(n)) found.insert(n);
    }
    EXPECT_EQ(found, c.newNumbers);
    EXPECT_EQ(rig.account.m_nNewMailFound.load(), static_cast<int>(c.newNumbers.size()));
    EXPECT_EQ(rig.account.m_nArrivedMail.load(), static_cast<int>(c.newNumbers.size()));
    // The access result: one record a listed message, in the server's
    // order, under its number and id; the first listing of a known id is
    // the stored record itself, every other one a record of this access.
    const CMailInfoList& received = *rig.account.GetMailInfoList(kMailListReceived);
    ASSERT_EQ(rig.account.m_MailInfoListTmp.GetCount(), static_cast<INT_PTR>(c.server.size()));
    // Ids known beforehand, and those of them already met in this walk. They tell the first
    // listing of a known id from a repeated one.
    std::set<std::string> knownIds, seen;
    for (const wchar_t* id : c.known) knownIds.insert(CStringA(CString(id)).str());
    int number = 0;
    for (CObject* p : rig.account.m_MailInfoListTmp) {
      auto* mail = static_cast<CMailInfo*>(p);
      // number is raised after it has served as the index, so the next line compares with the
      // message number counted from 1.
      const std::string& id = c.server[static_cast<size_t>(number++)];
      EXPECT_EQ(mail->m_nNumber, number);
      EXPECT_EQ(CStringA(mail->m_strUIDL).str(), id);
      // Compares pointers, not contents: the access result must hold the stored object itself.
      const bool stored = std::find(received.begin(), received.end(), p) != received.end();
      // insert().second is true the first time an id goes in. For the listing a, a, b with "a"
      // known, number 1 is expected to be the stored record, number 2 a record of its own and
      // number 3 a new mail.
      EXPECT_EQ(stored, knownIds.count(id) && seen.insert(id).second) << id;
      if (!stored) {
        EXPECT_EQ(mail->m_pMailAccount, &rig.account) << id;
      }
    }
    // Known mail keeps its record, now under the server's number.
    for (CObject* p : *rig.account.GetMailInfoList(kMailListReceived)) {
      auto* q = static_cast<CMailInfo*>(p);
      const bool listed = std::find(c.server.begin(), c.server.end(), CStringA(q->m_strUIDL).str()) != c.server.end();
      EXPECT_EQ(q->m_nPlan, listed ? kPlanKeep : kPlanNoOnTheServer) << CStringA(q->m_strUIDL).str();
      if (listed) {
        EXPECT_EQ(rig.side.FindByNumber(q->m_nNumber), q);
        EXPECT_FALSE(q->m_bNewLastAccess);
      }
    }
  }
}

TEST(MailFetchTest, NewMailIsFetchedFromTheHighestNumberDownAndRecorded) {
  FetchRig rig;
  CMailInfo* known = rig.AddKnown(L"id-2", L"two");
  rig.ListMailbox({"id-1", "id-2", "id-3"});
  rig.Pass(Message("carol@example.org", "three"));
  // Without this reading between the two messages the second report would be held back, and the
  // count of posts below would be 1 instead of 2.
  rig.MainWindowReadsCounters();
  rig.Pass(Message("bob@example.org", "one"));
  rig.Pass({"+OK bye"});
  EXPECT_EQ(rig.MailCommands(), (Lines{"RETR 3", "RETR 1", "QUIT"})) << "message 2 is known: never fetched";
  EXPECT_EQ(rig.account.m_nNewMailFound.load(), 2);
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 2);
  EXPECT_EQ(rig.ProgressPosts(), 2);
  CMailInfo* three = rig.side.FindByNumber(3);
  ASSERT_NE(three, nullptr);
  EXPECT_TRUE(three->m_bParsed);
  EXPECT_EQ(three->m_strFromAddress, L"carol@example.org");
  // The new record is still in the result of the access here; the plan tells the closing update to
  // add it to the received list.
  EXPECT_EQ(three->m_nPlan, kPlanToAppend);
  EXPECT_TRUE(three->m_bNewMark);
  EXPECT_EQ(rig.side.FindByNumber(2), known);

  rig.account.UpdateMailInfoList();
  // The stored mail stays in front and the new ones follow by message number, although 3 was
  // fetched before 1.
  EXPECT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"two", L"one", L"three"}));
  EXPECT_TRUE(rig.account.m_MailInfoListTmp.IsEmpty());
}

// The order is taken once after the comparison; these are the listings
// where a walk of the result and a prepared order could part ways.
TEST(MailFetchTest, TheFetchOrderIsTheNewNumbersHighestFirst) {
  struct Case {
    const char* name;
    std::vector<const wchar_t*> known;
    // Kept apart from the number of listed messages, so that a case can list numbers with gaps, or
    // one above what STAT announced.
    int statCount;
    std::vector<std::pair<int, std::string>> listed;  // number and id, in the server's order
    int cutShort;                                      // 0: every fetch arrives whole
    Lines commands;                                    // after UIDL
    Lines again;                                       // after UIDL in a second access (empty: not run)
  };
  // With a count of 3 and the numbers 1, 7 and 2 listed, 7 lies above the count and just 2 and 1
  // are fetched. In the last case b is known and 3 is cut short: the first access fetches 4, 3 and
  // 1, the second only 3, since 4 and 1 were recorded.
  const Case cases[] = {
      {"in order", {}, 3, {{1, "a"}, {2, "b"}, {3, "c"}}, 0, {"RETR 3", "RETR 2", "RETR 1", "QUIT"}, {"QUIT"}},
      {"listed in any order", {}, 5, {{2, "b"}, {5, "e"}, {1, "a"}, {4, "d"}, {3, "c"}}, 0,
       {"RETR 5", "RETR 4", "RETR 3", "RETR 2", "RETR 1", "QUIT"}, {"QUIT"}},
      {"known mail between", {L"b", L"d"}, 5, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}, 0,
       {"RETR 5", "RETR 3", "RETR 1", "QUIT"}, {"QUIT"}},
      {"numbers missing between", {}, 9, {{9, "c"}, {1, "a"}, {4, "b"}}, 0, {"RETR 9", "RETR 4", "RETR 1", "QUIT"},
       {"QUIT"}},
      {"a number above the count is passed over", {}, 3, {{1, "a"}, {7, "x"}, {2, "b"}}, 0,
       {"RETR 2", "RETR 1", "QUIT"}, {"QUIT"}},
      {"a number listed twice is fetched once", {}, 3, {{2, "b"}, {2, "b2"}, {1, "a"}}, 0,
       {"RETR 2", "RETR 1", "QUIT"}, {}},
      {"a cut-short mail is fetched again next time", {L"b"}, 4, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}, 3,
       {"RETR 4", "RETR 3", "RETR 1", "QUIT"}, {"RETR 3", "QUIT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchRig rig;
    for (const wchar_t* id : c.known) rig.AddKnown(id);
    // Runs a whole access on the case's rig, closing update included. The second call therefore
    // meets the records the first one left, which is what the expected commands in again are based
    // on.
    auto access = [&](bool first) {
      rig.Start();
      for (const char* reply : {"+OK ready", "+OK", "+OK"}) rig.Pass({reply});
      rig.Pass({"+OK " + std::to_string(c.statCount) + " 100"});
      Lines list{"+OK"};
      Lines uidl{"+OK"};
      for (const auto& [number, id] : c.listed) {
        list.push_back(std::to_string(number) + " 10");
        uidl.push_back(std::to_string(number) + " " + id);
      }
      list.push_back(".");
      uidl.push_back(".");
      rig.Pass(list);
      rig.Pass(uidl);
      // Each fetch is answered until QUIT is sent.
      for (int guard = 0; guard < 20 && rig.socket->sent.back() != "QUIT"; ++guard) {
        const std::string command = rig.socket->sent.back();
        // rfind with position 0 tests for the prefix. It must hold before the number is cut out
        // behind "RETR ", as stoi throws on text without a number. On a failure the assertion
        // leaves the lambda, not the test.
        ASSERT_EQ(command.rfind("RETR ", 0), 0u) << command;
        const int number = std::stoi(command.substr(5));
        // The fetch is cut in the first access only; the same number is served whole in the
        // second.
        if (first && number == c.cutShort) {
          rig.Pass({"+OK", "Subject: cut " + std::to_string(number), "", "the first half"});
          // Takes the place of the time-out: the state is set by hand as if NOOP had been sent,
          // and the "+OK" passed next answers it. As no "." has arrived, the mail counts as
          // incomplete.
          rig.thread.m_eState = Pop3State::kTopRecover;
          rig.Pass({"+OK"});
        } else {
          rig.Pass(Message("a@example.org", "mail " + std::to_string(number)));
        }
      }
      rig.Pass({"+OK bye"});
      rig.account.UpdateMailInfoList();
    };
    access(true);
    EXPECT_EQ(rig.MailCommands(), c.commands);
    if (c.again.empty()) continue;
    access(false);
    EXPECT_EQ(rig.MailCommands(), c.again);
  }
}

TEST(MailFetchTest, KeepInListFetchesTheWholeMessageWithTop) {
  FetchRig rig;
  rig.account.m_bKeepInList = TRUE;
  rig.AddKnown(L"id-1");
  rig.ListMailbox({"id-1", "id-2", "id-3"});
  rig.Pass(Message("a@example.org", "three"));
  rig.Pass(Message("a@example.org", "two"));
  // TOP takes a number of body lines, and this one is far larger than any body here, so the whole
  // message comes. Message 1 is known and is not asked for.
  EXPECT_EQ(rig.MailCommands(), (Lines{"TOP 3 999999999", "TOP 2 999999999", "QUIT"}));
}

// The lines of a fetch reach the parser as they arrive; with the trace or
// the temporary-file switch the message is parsed whole, header and body
// apart. Every way must leave the same record and the same mail log.
TEST(MailFetchTest, AMessageParsedAsItArrivesGivesTheRecordOfOneParsedWhole) {
  // A text part and an encoded attachment, so that the parser has to cross part boundaries while
  // lines are still arriving. The first and last lines belong to the protocol, not to the mail.
  const Lines reply{"+OK",
                    "From: Carol <carol@example.org>",
                    "Subject: parts",
                    "MIME-Version: 1.0",
                    "Content-Type: multipart/mixed; boundary=\"b1\"",
                    "",
                    "--b1",
                    "Content-Type: text/plain; charset=us-ascii",
                    "",
                    "the text part",
                    "second line",
                    "--b1",
                    "Content-Type: application/octet-stream; name=\"a.bin\"",
                    "Content-Transfer-Encoding: base64",
                    "",
                    "AAECAwQFBgcICQ==",
                    "--b1--",
                    "."};
  struct Mode {
    const char* name;
    bool rawTrace;
    bool tempFile;
    bool lineByLine;
  };
  const Mode modes[] = {
      {"all lines at once", false, false, false},
      {"one line at a time", false, false, true},
      {"the trace switch: parsed whole", true, false, true},
      {"the temporary-file switch: parsed whole", false, true, true},
  };
  // The record of the first mode becomes the measure for the other three. In the first round the
  // comparison is with itself.
  std::string first;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    FetchRig rig;
    rig.app.mailLog = true;
    rig.app.rawLog = m.rawTrace;
    rig.app.mailTmp = m.tempFile;
    rig.ListMailbox({"id-1"});
    if (m.lineByLine) {
      // Each line is a separate arrival, so the parser has to keep its place between calls, even
      // in the middle of the headers or of a part.
      for (const std::string& line : reply) rig.Pass({line});
    } else {
      rig.Pass(reply);
    }
    EXPECT_EQ(rig.MailCommands(), (Lines{"RETR 1", "QUIT"}));
    const CMailInfo* mail = rig.side.FindByNumber(1);
    ASSERT_NE(mail, nullptr);
    EXPECT_TRUE(mail->m_bParsed);
    // Flattens subject, sender, number of parts and body lines into one string, so that a
    // difference in any of them shows in a single comparison.
    std::string record = CStringA(mail->m_strSubject + L"|" + mail->m_strFromAddress).str();
    record += "|parts=" + std::to_string(mail->m_MultiPartInfoArray.GetSize());
    for (const CString& line : mail->m_strBodyLines) record += "|" + CStringA(line).str();
    EXPECT_NE(record.find("the text part"), std::string::npos) << record;
    if (first.empty()) first = record;
    EXPECT_EQ(record, first);

    const std::string mailLog = rig.app.LogBytes(AppLog::Mail);
    std::string source;
    // Starts at 1 to leave out the "+OK". The closing "." stays in, so the mail log is expected to
    // hold that line too.
    for (size_t i = 1; i < reply.size(); ++i) source += reply[i] + "\r\n";
    EXPECT_NE(mailLog.find("parts\r\n" + source + "\r\n"), std::string::npos) << mailLog;
    const std::string sys = rig.app.LogBytes(AppLog::System);
    const size_t banner = sys.find("Mail Body - alice@example.com[1] \"parts\"");
    // The banner belongs to the trace switch alone, so its absence is checked in the other three
    // modes. With the trace on it stands between the header parse and the body parse.
    EXPECT_EQ(banner != std::string::npos, m.rawTrace);
    if (m.rawTrace) {
      EXPECT_LT(sys.find("> CMailParser::ParseHeader("), banner);
      EXPECT_GT(sys.find("> CMailParser::ParseBodyMultiPart("), banner);
    }
    // Looks through the whole directory in each mode, so a file left behind by any of the ways to
    // parse would be found.
    for (const auto& entry : std::filesystem::directory_iterator(rig.app.dir.path())) {
      EXPECT_EQ(entry.path().filename().string().find("_M_"), std::string::npos) << "the temporary file is removed";
    }
  }
}

TEST(MailFetchTest, EachRecordSharesTheSourceOfItsOwnMessage) {
  // Mails that are mostly text as received: their records keep their body
  // lines as places in the source the access thread received. The next
  // message's source is a new one; the record's stays as it was.
  const auto reply = [](const std::string& word) {
    // Forty numbered lines and one that begins with a dot give the 41 body lines expected below.
    // POP3 doubles a leading dot in transit, so "..a stuffed dot" must be stored as ".a stuffed
    // dot".
    Lines lines{"+OK", "From: a@example.org", "Subject: " + word, ""};
    for (int i = 0; i < 40; ++i) lines.push_back(word + " line " + std::to_string(i) + " of the body text");
    lines.push_back("..a stuffed dot");
    lines.push_back(".");
    return lines;
  };
  FetchRig rig;
  rig.ListMailbox({"id-1", "id-2"});
  rig.Pass(reply("second"));
  rig.Pass(reply("first"));
  EXPECT_EQ(rig.MailCommands(), (Lines{"RETR 2", "RETR 1", "QUIT"}));
  // Holding both sources keeps them alive until the comparison at the end. Different pointers then
  // really mean two strings, not one address used again after the first was freed.
  std::shared_ptr<const std::string> sources[2];
  for (int n = 1; n <= 2; ++n) {
    const CMailInfo* mail = rig.side.FindByNumber(n);
    ASSERT_NE(mail, nullptr);
    // The highest number is fetched first, so the reply named "second" went to message 2.
    const std::string word = n == 1 ? "first" : "second";
    const CMailLines& body = mail->m_strBodyLines;
    sources[n - 1] = body.GetSource();
    ASSERT_NE(sources[n - 1], nullptr) << n;
    EXPECT_TRUE(body.IsSourceLine(0)) << n;
    ASSERT_EQ(body.GetSize(), 41) << n;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(body.GetUtf8(i), word + " line " + std::to_string(i) + " of the body text");
    EXPECT_EQ(body.GetUtf8(40), ".a stuffed dot");
  }
  EXPECT_NE(sources[0], sources[1]);
  // The side must not hold on to the last message once it is recorded; its text now lives on
  // through the record's own share.
  EXPECT_TRUE(rig.side.GetSource().empty());
}

// A large box read while the main window is busy: one report waits in its
// queue, however many mails are read, and the next change after the main
// window has read the counters reports again. (A report a mail once put
// 50,000 in the queue, each redrawing the tray's tip.)
TEST(MailFetchTest, ProgressReportsWaitForTheMainWindowToReadTheCounters) {
  FetchRig rig;
  std::vector<std::string> ids;
  for (int i = 1; i <= 200; ++i) ids.push_back("id-" + std::to_string(i));
  rig.ListMailbox(ids);
  // Reads the mails 200 down to 101, a hundred of them. The first posts a report, and the other
  // ninety-nine find it still waiting.
  for (int i = 200; i > 100; --i) rig.Pass(Message("bob@example.org", "mail " + std::to_string(i)));
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 100);
  EXPECT_EQ(rig.ProgressPosts(), 1);
  rig.MainWindowReadsCounters();
  rig.Pass(Message("bob@example.org", "mail 100"));
  EXPECT_EQ(rig.ProgressPosts(), 2);
  // Here the counters are read before each mail, so each of the 99 posts a report: 2 before the
  // loop and 99 from it make 101.
  for (int i = 99; i > 0; --i) {
    rig.MainWindowReadsCounters();
    rig.Pass(Message("bob@example.org", "mail " + std::to_string(i)));
  }
  EXPECT_EQ(rig.ProgressPosts(), 101);
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 200);
}

// ------------------------------------------------------------ deletion

TEST(MailFetchTest, NewSpamIsDeletedAndItsNewCountersGoBack) {
  FetchRig rig;
  CSpamMail* entry = rig.AddBlack(L"spammer@example.net");
  rig.ListMailbox({"id-1", "id-2"});
  // Answers RETR 2, so the spam is message 2. It counts as a new mail read for now, and its DELE
  // waits until message 1 has been fetched as well.
  rig.Pass(Message("spammer@example.net", "buy now"));
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 1);
  rig.Pass(Message("friend@example.org", "hello"));
  ASSERT_EQ(rig.MailCommands(), (Lines{"RETR 2", "RETR 1", "DELE 2"}));
  // The deletion counter goes up as soon as DELE is sent, while the counters of new mail keep the
  // spam until the server has accepted it.
  EXPECT_EQ(rig.account.m_nNewMailFound.load(), 2);
  EXPECT_EQ(rig.account.m_nSpamMailDeleted.load(), 1);
  // Allows a new report, so that the one caused by the accepted deletion can be seen in the count
  // of posts.
  rig.MainWindowReadsCounters();
  const int postsBeforeDele = rig.ProgressPosts();
  rig.Pass({"+OK deleted"});
  EXPECT_EQ(rig.MailCommands().back(), "QUIT");
  // The "+OK" takes the spam out again: found and read both fall from 2 to 1, and it moves over to
  // m_nSpamMailFound.
  EXPECT_EQ(rig.account.m_nNewMailFound.load(), 1);
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 1);
  EXPECT_EQ(rig.account.m_nArrivedMail.load(), 1);
  EXPECT_EQ(rig.account.m_nSpamMailFound.load(), 1);
  EXPECT_EQ(rig.ProgressPosts(), postsBeforeDele + 1);
  CMailInfo* spam = rig.side.FindByNumber(2);
  ASSERT_NE(spam, nullptr);
  // The record stays in the result of the access with this plan, and the closing update moves it
  // to the deleted list.
  EXPECT_EQ(spam->m_nPlan, kPlanToMoveDeleteList);
  EXPECT_TRUE(spam->m_bFromDeletedFile);
  EXPECT_EQ(entry->m_nHitCount, 1);

  const std::string log = rig.app.LogBytes(AppLog::Spam);
  EXPECT_NE(log.find("*Spam* "), std::string::npos) << log;
  EXPECT_NE(log.find("Mail Box : alice@example.com"), std::string::npos) << log;
  EXPECT_NE(log.find("Spam Mail: spammer@example.net"), std::string::npos) << log;
  EXPECT_NE(log.find("body of buy now"), std::string::npos) << log;
  EXPECT_EQ(log.find("Wildcard :"), std::string::npos) << "an exact address";

  rig.Pass({"+OK bye"});
  rig.account.UpdateMailInfoList();
  EXPECT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"hello"}));
  EXPECT_EQ(rig.Subjects(kMailListDeleted), (std::vector<std::wstring>{L"buy now"}));
}

TEST(MailFetchTest, WhatIsDeletedFollowsTheMarksAndTheSpamSwitches) {
  // Spam is deleted only when the account's switch and the setting are both on. The user's mark on
  // a stored mail works without either of them.
  struct Case {
    const char* name;
    BOOL accountSpamDelete;
    BOOL settingDeleteSpam;
    bool markKnown;  // the user marked the known message 1 for deletion
    Lines commands;  // after the fetch of message 2
    int spamDeleted;
    int markedDeleted;
  };
  const Case cases[] = {
      {"spam deletion on", TRUE, TRUE, false, {"DELE 2", "QUIT"}, 1, 0},
      {"the account's switch off", FALSE, TRUE, false, {"QUIT"}, 0, 0},
      {"the setting off", TRUE, FALSE, false, {"QUIT"}, 0, 0},
      {"a marked mail goes even with spam deletion off", FALSE, TRUE, true, {"DELE 1", "QUIT"}, 0, 1},
      {"both", TRUE, TRUE, true, {"DELE 2", "DELE 1", "QUIT"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchRig rig;
    CSpamMail* entry = rig.AddBlack(L"spammer@example.net");
    rig.account.m_bSpamDelete = c.accountSpamDelete;
    rig.model.settings.bDeleteSpamMail = c.settingDeleteSpam;
    CMailInfo* known = rig.AddKnown(L"id-1", L"marked");
    // Not the black-listed sender, so the known mail can be deleted because of its mark only,
    // never as spam. That keeps the two counters apart.
    known->m_strFromAddress = L"friend@example.org";
    known->m_bDeleteOnServer = c.markKnown ? TRUE : FALSE;
    rig.ListMailbox({"id-1", "id-2"});
    rig.Pass(Message("spammer@example.net", "spam"));
    // Accepts each DELE. The last command is QUIT, which is left unanswered, hence one reply fewer
    // than there are commands: two for "both", none where only QUIT is expected.
    for (size_t i = 0; i + 1 < c.commands.size(); ++i) rig.Pass({"+OK"});
    Lines expected{"RETR 2"};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(rig.MailCommands(), expected);
    EXPECT_EQ(rig.account.m_nSpamMailDeleted.load(), c.spamDeleted);
    EXPECT_EQ(rig.account.m_nMarkedMailDeleted.load(), c.markedDeleted);
    EXPECT_EQ(entry->m_nHitCount, c.spamDeleted) << "a marked mail that is no spam records no hit";
    EXPECT_EQ(rig.account.m_nSpamMailFound.load(), c.spamDeleted);
    EXPECT_EQ(known->m_nPlan, c.markKnown ? kPlanToMoveDeleteList : kPlanKeep);
  }
}

// ------------------------------------------------------------ without UIDL

TEST(MailFetchTest, WithoutUidlEveryMessageIsFetchedAndKnownOnesTakeTheirStoredRecords) {
  FetchRig rig;
  // Mail fetched without UIDL is recognised by its Message-ID, so the stored records carry that in
  // the place of the unique id.
  CMailInfo* first = rig.AddKnown(L"<one@example.org>", L"stored one");
  CMailInfo* second = rig.AddKnown(L"<two@example.org>", L"stored two");
  // Two messages whose first id is empty: UIDL is refused, and the server's listing alone cannot
  // tell whether they are known.
  rig.ListMailbox({"", ""});
  ASSERT_TRUE(rig.dialogue.m_bUidlUnsupported);
  rig.Pass(Message("a@example.org", "two", "<two@example.org>"));
  rig.Pass(Message("a@example.org", "one", "<one@example.org>"));
  EXPECT_EQ(rig.socket->sent.back(), "QUIT");
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 0);
  EXPECT_EQ(rig.account.m_nNewMailFound.load(), 0);
  EXPECT_EQ(rig.ProgressPosts(), 0) << "nothing is new while it is fetched";
  // The records made for this access have been replaced by the stored ones, the same objects, so
  // the stored subjects survive and the closing update adds no second copy.
  EXPECT_EQ(rig.side.FindByNumber(1), first);
  EXPECT_EQ(rig.side.FindByNumber(2), second);
  EXPECT_EQ(rig.account.m_MailInfoListTmp.GetCount(), 2);
  rig.Pass({"+OK bye"});
  rig.account.UpdateMailInfoList();
  EXPECT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"stored one", L"stored two"}));
}

// ------------------------------------------------------------ faults mended

// A fetch the NOOP recovery ended before the message's "." line: the start
// of a mail must not be recorded as the mail, or it would never be fetched
// whole.
TEST(MailFetchTest, AMailCutShortByAStallIsNotRecordedAndIsFetchedAgain) {
  FetchRig rig;
  rig.ListMailbox({"id-1", "id-2"});
  // Message 2 without its "." line. The state is still kRetr afterwards, as the dialogue is
  // waiting for the rest.
  rig.Pass({"+OK", "From: a@example.org", "Subject: long", "", "first half"});
  ASSERT_EQ(rig.thread.m_eState, Pop3State::kRetr);
  rig.thread.m_eState = Pop3State::kTopRecover;  // as the tick starts the recovery
  rig.Pass({"+OK"});
  // The recovery gives up message 2 but not the access: message 1 is asked for next.
  EXPECT_EQ(rig.MailCommands(), (Lines{"RETR 2", "RETR 1"}));
  // The given-up mail is taken out of the new and arrived counts, 2 down to 1, and it was never
  // counted as read.
  EXPECT_EQ(rig.account.m_nNewMailFound.load(), 1);
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 0);
  EXPECT_EQ(rig.account.m_nArrivedMail.load(), 1);
  rig.Pass(Message("a@example.org", "short"));
  EXPECT_EQ(rig.account.m_nNewMailRead.load(), 1);
  rig.Pass({"+OK bye"});
  rig.account.UpdateMailInfoList();
  EXPECT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"short"}));

  // The next access finds it new and fetches it whole.
  rig.ListMailbox({"id-1", "id-2"});
  EXPECT_EQ(rig.MailCommands(), (Lines{"RETR 2"}));
  rig.Pass(Message("a@example.org", "long"));
  rig.Pass({"+OK bye"});
  rig.account.UpdateMailInfoList();
  // The mail fetched late goes to the end of the list, behind the one stored by the access before,
  // although its message number is the higher one in both.
  EXPECT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"short", L"long"}));
}

// The parse runs while a message arrives; a drop in the middle leaves a
// parse under way whose record the failed access destroys. The next
// access's fetch of the same number must start afresh.
TEST(MailFetchTest, AFetchDroppedMidMessageLeavesNothingForTheNextAccess) {
  FetchRig rig;
  rig.ListMailbox({"id-1"});
  rig.Pass({"+OK", "From: a@example.org", "Subject: dropped", "", "the first half"});
  rig.FailAccess();
  EXPECT_TRUE(rig.account.m_MailInfoListTmp.IsEmpty());
  // The same number and id as before the drop, so anything left of the first parse would end up in
  // this fetch. The sender and the body lines checked below would show it.
  rig.ListMailbox({"id-1"});
  rig.Pass(Message("b@example.org", "whole"));
  rig.Pass({"+OK bye"});
  rig.account.UpdateMailInfoList();
  ASSERT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"whole"}));
  const auto* mail = static_cast<CMailInfo*>(rig.account.GetMailInfoList(kMailListReceived)->GetHead());
  EXPECT_EQ(mail->m_strFromAddress, L"b@example.org");
  for (const CString& line : mail->m_strBodyLines) EXPECT_EQ(line.Find(L"first half"), -1);
}

TEST(MailFetchTest, ARecoveredFetchWhoseMessageHadArrivedWholeIsRecorded) {
  FetchRig rig;
  rig.ListMailbox({"id-1"});
  rig.thread.m_eState = Pop3State::kTopRecover;
  // The whole message and the reply to NOOP in a single arrival. The "." ends the mail and the
  // "+OK" behind it answers the NOOP, so the dialogue must not take the recovery as a reason to
  // drop the mail.
  rig.Pass({"+OK", "Subject: whole", "", "text", ".", "+OK"});
  rig.Pass({"+OK bye"});
  rig.account.UpdateMailInfoList();
  EXPECT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"whole"}));
}

// Deletions after which the access failed. The server removes what DELE
// marked only when it confirms QUIT; then the records must reach the
// deleted list although the access failed. Without that confirmation the
// server keeps the messages, and so do the lists.
TEST(MailFetchTest, DeletionsTheServerConfirmedStayRecordedWhenTheAccessFails) {
  // The tail is what the server still says after it has accepted DELE 3. The next reply answers
  // DELE 1 for the marked mail, the one after that QUIT.
  struct Case {
    const char* name;
    Lines tail;  // after the DELE 3 was accepted
    bool committed;
  };
  // Just the first case has a "+OK" to QUIT, so it is the only one where message 3 has really left
  // the server and its record may move to the deleted list.
  const Case cases[] = {
      {"the next DELE refused, QUIT confirmed", {"-ERR no such message", "+OK bye"}, true},
      {"the next DELE refused, QUIT refused", {"-ERR no such message", "-ERR failed"}, false},
      {"dropped before QUIT was answered", {"-ERR no such message"}, false},
      {"dropped after the DELE", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchRig rig;
    rig.AddBlack(L"spammer@example.net");
    CMailInfo* marked = rig.AddKnown(L"id-1", L"marked");
    marked->m_bDeleteOnServer = TRUE;
    CMailInfo* kept = rig.AddKnown(L"id-2", L"kept");
    // Missing from the listing, yet it must stay in the received list: a failed access proves
    // nothing about mail it would otherwise drop.
    rig.AddKnown(L"gone", L"gone from the server");
    rig.ListMailbox({"id-1", "id-2", "id-3"});
    rig.Pass(Message("spammer@example.net", "spam"));
    rig.Pass({"+OK"});  // DELE 3
    for (const std::string& line : c.tail) rig.Pass({line});
    rig.FailAccess();
    EXPECT_EQ(rig.account.m_bShouldUpdateMailList, c.committed ? TRUE : FALSE);
    EXPECT_EQ(kept->m_nPlan, kPlanKeep);
    EXPECT_EQ(marked->m_nPlan, kPlanKeep) << "its DELE was refused";
    // When the deletion is confirmed the spam's record alone remains for the closing update.
    // Otherwise the result of the access is emptied.
    EXPECT_EQ(rig.account.m_MailInfoListTmp.GetCount(), c.committed ? 1 : 0);
    if (rig.account.m_bShouldUpdateMailList) rig.account.UpdateMailInfoList();
    EXPECT_EQ(rig.Subjects(kMailListReceived),
              (std::vector<std::wstring>{L"marked", L"kept", L"gone from the server"}));
    EXPECT_EQ(rig.Subjects(kMailListDeleted), c.committed ? std::vector<std::wstring>{L"spam"}
                                                          : std::vector<std::wstring>{});
  }
}

// A confirmed deletion of an access that failed and is retried before the
// closing update: the retry must not forget it.
TEST(MailFetchTest, AConfirmedDeletionSurvivesARetryOfTheAccess) {
  FetchRig rig;
  rig.AddBlack(L"spammer@example.net");
  rig.AddKnown(L"id-1", L"kept");
  rig.ListMailbox({"id-1", "id-2", "id-3"});
  rig.Pass(Message("spammer@example.net", "spam three"));
  rig.Pass(Message("spammer@example.net", "spam two"));
  // DELE 3 is accepted and DELE 2 refused, but QUIT is confirmed. Message 3 is therefore gone for
  // good while message 2 is still on the server.
  rig.Pass({"+OK"});           // DELE 3
  rig.Pass({"-ERR refused"});  // DELE 2
  rig.Pass({"+OK bye"});
  rig.FailAccess();
  // The record of "spam three" waits here for a closing update that has not run yet.
  ASSERT_EQ(rig.account.m_MailInfoListTmp.GetCount(), 1);

  // The retry lists two messages, as the third has been removed. Starting an access must keep the
  // waiting record, because the server can no longer supply that mail.
  rig.ListMailbox({"id-1", "id-2"});
  rig.Pass(Message("spammer@example.net", "spam two"));
  rig.Pass({"+OK"});  // DELE 2
  rig.Pass({"+OK bye"});
  rig.account.UpdateMailInfoList();
  EXPECT_EQ(rig.Subjects(kMailListReceived), (std::vector<std::wstring>{L"kept"}));
  // Both deletions arrive through one update, the one of the failed access first.
  EXPECT_EQ(rig.Subjects(kMailListDeleted), (std::vector<std::wstring>{L"spam three", L"spam two"}));
}

TEST(MailFetchTest, AFailedAccessWithoutDeletionsLeavesTheListsAsTheyWere) {
  FetchRig rig;
  rig.AddKnown(L"id-1", L"one");
  rig.AddKnown(L"gone", L"gone");
  rig.ListMailbox({"id-1", "id-2"});
  // Answers RETR 2, so one new mail has been read completely when the access fails. It must vanish
  // with the access and be found new the next time.
  rig.Pass(Message("a@example.org", "new"));
  rig.FailAccess();
  EXPECT_FALSE(rig.account.m_bShouldUpdateMailList);
  EXPECT_TRUE(rig.account.m_MailInfoListTmp.IsEmpty());
  // The comparison had planned "gone" as no longer on the server. The failure has to set that
  // back, or a later update could drop the mail.
  for (CObject* p : *rig.account.GetMailInfoList(kMailListReceived)) {
    EXPECT_EQ(static_cast<CMailInfo*>(p)->m_nPlan, kPlanKeep);
  }
}

// ------------------------------------------------------------ broken mail and dumps

TEST(MailFetchTest, AMessageThatCannotBeParsedIsStillCompletedReportedAndDumped) {
  FetchRig rig;
  rig.ListMailbox({"id-1"});
  CMailInfo* mail = rig.side.FindByNumber(1);
  ASSERT_NE(mail, nullptr);
  CStringListA lines;
  lines.AddTail(CStringA(""));
  // Two empty lines are handed straight to the parse, past the dialogue, whose RETR is still open:
  // a source without a single header.
  lines.AddTail(CStringA(""));
  rig.side.ParseTOP(1, lines);
  EXPECT_TRUE(mail->m_bParsed);
  std::vector<ErrorMessage> errors = rig.app.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].text.Find(L"メール構造に問題がある可能性があります"), -1);
  // The test has its own directory, so the first free dump number is 1.
  EXPECT_TRUE(std::filesystem::exists(CStringA(rig.app.GetTempFilePrefix() + L"_MailEx0001.txt").str()));
  EXPECT_NE(rig.app.LogBytes(AppLog::Extended).find("ParseTOP - SEH Exception Code = 0"), std::string::npos);
  // The trace lines held back during the parse must be written out on this path too, not kept for
  // the next message.
  EXPECT_TRUE(rig.side.GetExLogLines().empty());
}

TEST(MailFetchTest, DumpsTakeTheFirstFreeNumberAndKeepTheBytes) {
  RecordingAppServices app;
  CMailAccount account;
  // Opened as binary so that CRLF and bytes outside ASCII come back exactly as they were written.
  auto readFile = [](const CString& path) {
    std::ifstream in(CStringA(path).str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // Two threads at once get two numbers.
  std::vector<CString> paths(2);
  {
    // Each thread uses a side of its own, so the two can agree on different numbers only through
    // the files or state they share. They write to separate elements of paths, which are read
    // after both joins.
    std::thread a([&] { paths[0] = CPop3MailSide(account).DumpMail(); });
    std::thread b([&] { paths[1] = CPop3MailSide(account).DumpMail(); });
    a.join();
    b.join();
  }
  // A set, because which thread gets which number is open. Only the file names are compared,
  // without their directory.
  std::set<std::wstring> names;
  for (const CString& p : paths) names.insert(p.Mid(p.ReverseFind(L'/') + 1).str());
  const std::wstring prefix = app.GetTempFilePrefix().Mid(app.GetTempFilePrefix().ReverseFind(L'/') + 1).str();
  EXPECT_EQ(names, (std::set<std::wstring>{prefix + L"_MailEx0001.txt", prefix + L"_MailEx0002.txt"}));
  // A removed dump's number is used again.
  std::filesystem::remove(CStringA(app.GetTempFilePrefix() + L"_MailEx0001.txt").str());
  CPop3MailSide side(account);
  EXPECT_EQ(side.DumpMail(), app.GetTempFilePrefix() + L"_MailEx0001.txt");

  const CString source = app.GetTempFilePrefix() + L"_source.txt";
  // One line in UTF-8 and one with other bytes: both must reach the file unconverted, with CRLF
  // added to each line, the "." included.
  CPop3MailSide::WriteSourceFile(source, {CStringA("Subject: \xe6\x97\xa5"), CStringA("\x82\xa0 sjis"), CStringA(".")});
  EXPECT_EQ(readFile(source), "Subject: \xe6\x97\xa5\r\n\x82\xa0 sjis\r\n.\r\n");
}

TEST(MailFetchTest, TheParseTraceIsHeldBackUntilTheMessageIsDone) {
  FetchRig rig;
  // Switched on before the listing, so that it is in force when the fetch begins.
  rig.app.logEx = true;
  rig.ListMailbox({"id-1"});
  rig.Pass(Message("a@example.org", "traced"));
  const std::string ex = rig.app.LogBytes(AppLog::Extended);
  const size_t open = ex.find("> CMailAccessThread::ParseTOP()...");
  const size_t close = ex.find("< CMailAccessThread::ParseTOP()...return");
  ASSERT_NE(open, std::string::npos) << ex;
  ASSERT_NE(close, std::string::npos) << ex;
  EXPECT_LT(open, ex.find("CMailAccessThread::ParseTOP: JudgeSpamMail()"));
  // The held lines are in the log by now, and the buffer starts empty for the next message.
  EXPECT_TRUE(rig.side.GetExLogLines().empty());
}

}  // namespace
