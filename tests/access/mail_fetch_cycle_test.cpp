// Whole access cycles with the real mail side (the account array's own
// thread factory): against dovecot, new mail is fetched, parsed and
// recorded, known mail is not fetched again, spam is deleted on the server
// and logged, keep-in-list fetches with TOP, and a mailbox of thousands is
// compared without a fetch; against the scripted peer, the time-outs and
// drops end with their problem bits and reports and record no half mail.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "access/mail_account_array.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail.h"
#include "tests/access/pop3_cycle_harness.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/fake_pop3_peer.h"

namespace {

using Peer = FakePop3Peer;

std::string Mail(const std::string& from, const std::string& subject) {
  return "From: " + from + "\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject + "@example.org>\r\n\r\nbody of " +
         subject + "\r\n";
}

// The search resumes one character after the last hit, so overlapping matches would count too. The
// patterns used here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// The subjects keep the order of the list, so a comparison with a vector checks the order of the
// records as well as their presence. The cast relies on the list holding CMailInfo records.
std::vector<std::wstring> Subjects(CMailAccount& account, int kind) {
  std::vector<std::wstring> out;
  for (CObject* p : *account.GetMailInfoList(kind)) out.push_back(static_cast<CMailInfo*>(p)->m_strSubject.str());
  return out;
}

// The user log is not emptied between the cycles of a test, so the command counts read from it are
// running totals: two RETR after the first cycle and still two after a second one that fetched
// nothing.
class MailFetchCycleTest : public ::testing::Test {
 protected:
  // One cycle, then the closing update as the main window runs it.
  void Cycle(DWORD limitMs = 30000) {
    // Reset before the run so that the state an earlier cycle left in the window does not carry
    // over into this one.
    rig.window.closed = false;
    // A fatal assertion leaves only this helper: when the cycle does not end within limitMs the
    // closing update is skipped, but the calling test goes on to its own checks.
    ASSERT_TRUE(rig.RunCycle(limitMs)) << rig.AllLogs();
    rig.array.UpdateMailInfoList();
  }
  std::string UserLog() const { return rig.app.LogBytes(AppLog::User); }

  CycleRig rig;
  // Another name for the rig's model host, so entries added through it are the ones the rig's
  // accounts are judged by. It is declared after rig because it refers to a member of it.
  TestMailModelHost& spam = rig.model;
};

TEST_F(MailFetchCycleTest, DovecotNewMailKnownMailSpamAndKeepInList) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  DovecotServer server;
  server.AddMessage("alice", Mail("friend@example.org", "first"));
  server.AddMessage("alice", Mail("friend@example.org", "second"));
  CMailAccount* account = rig.AddAccount(L"alice@example.com", L"alice", L"secret", server.Pop3Port());

  // The first cycle fetches both and records them.
  Cycle();
  EXPECT_EQ(account->m_uProblem.load(), 0u) << rig.AllLogs();
  EXPECT_EQ(Subjects(*account, kMailListReceived), (std::vector<std::wstring>{L"first", L"second"}));
  EXPECT_EQ(Count(UserLog(), "S [RETR "), 2u);
  for (CObject* p : *account->GetMailInfoList(kMailListReceived)) {
    auto* mail = static_cast<CMailInfo*>(p);
    EXPECT_TRUE(mail->m_bParsed);
    EXPECT_EQ(mail->m_strFromAddress, L"friend@example.org");
    EXPECT_FALSE(mail->m_strUIDL.IsEmpty());
  }

  // The second finds nothing new and fetches nothing.
  Cycle();
  EXPECT_EQ(account->m_uProblem.load(), 0u);
  EXPECT_EQ(account->m_nNewMailFound.load(), 0);
  EXPECT_EQ(Count(UserLog(), "S [RETR "), 2u);
  EXPECT_EQ(account->GetMailInfoList(kMailListReceived)->GetCount(), 2);

  // Mail from a black-listed sender is deleted on the server, exactly it.
  CSpamMail* entry = spam.list.GetAt(spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"spammer@example.net").release(), false));
  // Taken before the spam is added, so equality after the cycle proves that the spam is gone and
  // that the two earlier messages are still there.
  const std::vector<std::string> before = server.MessageKeys("alice");
  const std::string spamKey = server.AddMessage("alice", Mail("spammer@example.net", "offer"));
  Cycle();
  EXPECT_EQ(account->m_uProblem.load(), 0u) << rig.AllLogs();
  EXPECT_EQ(server.MessageKeys("alice"), before);
  // The two kept messages hold the numbers 1 and 2, so the spam was listed as 3.
  EXPECT_EQ(Count(UserLog(), "S [DELE 3]"), 1u);
  EXPECT_EQ(Subjects(*account, kMailListReceived), (std::vector<std::wstring>{L"first", L"second"}));
  EXPECT_EQ(Subjects(*account, kMailListDeleted), (std::vector<std::wstring>{L"offer"}));
  EXPECT_EQ(entry->m_nHitCount, 1);
  EXPECT_EQ(account->m_nSpamMailFound.load(), 1);
  const std::string spamLog = rig.app.LogBytes(AppLog::Spam);
  EXPECT_NE(spamLog.find("Spam Mail: spammer@example.net"), std::string::npos) << spamLog;
  EXPECT_NE(spamLog.find("body of offer"), std::string::npos) << spamLog;

  // With "keep in list" the fetch is TOP with the whole message.
  account->m_bKeepInList = TRUE;
  // The deleted spam freed its number, so this mail is listed as 3 again. The RETR total of 3
  // below is the first two mails plus the spam; the TOP fetch adds nothing to it.
  server.AddMessage("alice", Mail("friend@example.org", "third"));
  Cycle();
  EXPECT_EQ(Count(UserLog(), "S [TOP 3 999999999]"), 1u) << UserLog();
  EXPECT_EQ(Count(UserLog(), "S [RETR "), 3u);
  EXPECT_EQ(Subjects(*account, kMailListReceived), (std::vector<std::wstring>{L"first", L"second", L"third"}));
  EXPECT_EQ(server.MessageCount("alice"), 3u);
}

TEST_F(MailFetchCycleTest, DovecotMailboxOfFiveThousandIsComparedWithoutAFetch) {
  QUILLON_SKIP_WITHOUT_DOVECOT();
  constexpr int kMessages = 5000;
  DovecotServer server;
  // The running number makes the subjects, and with them the Message-IDs, different: m0 to m4999.
  for (int i = 0; i < kMessages; ++i) server.AddMessage("alice", Mail("a@example.org", "m" + std::to_string(i)));
  CMailAccount* account = rig.AddAccount(L"alice@example.com", L"alice", L"secret", server.Pop3Port());
  // Five thousand fetches need far more than the default 30 seconds. The second cycle, which only
  // compares, gets a shorter limit.
  Cycle(240000);
  ASSERT_EQ(account->m_uProblem.load(), 0u);
  ASSERT_EQ(account->GetMailInfoList(kMailListReceived)->GetCount(), kMessages);
  const size_t fetched = Count(UserLog(), "S [RETR ");
  EXPECT_EQ(fetched, static_cast<size_t>(kMessages));

  Cycle(60000);
  EXPECT_EQ(account->m_uProblem.load(), 0u);
  EXPECT_EQ(Count(UserLog(), "S [RETR "), fetched) << "the second cycle fetches nothing";
  EXPECT_EQ(account->m_nNewMailFound.load(), 0);
  EXPECT_EQ(account->GetMailInfoList(kMailListReceived)->GetCount(), kMessages);
}

// ------------------------------------------------------------ the scripted peer

Peer::Script ListOne(Peer::Script s, const std::string& uidl = "uid-1") {
  // Adds the listing of a mailbox with a single message to a login script. The steps must stand in
  // the order in which the client sends STAT, LIST and UIDL. The size 10 is a mere figure: the
  // messages sent later in these scripts are not 10 bytes long.
  for (auto step : {Peer::Expect("STAT"), Peer::Send("+OK 1 10"), Peer::Expect("LIST"), Peer::Send("+OK"),
                    Peer::Send("1 10"), Peer::Send("."), Peer::Expect("UIDL"), Peer::Send("+OK"),
                    Peer::Send("1 " + uidl), Peer::Send(".")}) {
    s.push_back(step);
  }
  return s;
}

void Append(Peer::Script& s, const std::vector<Peer::Step>& steps) { s.insert(s.end(), steps.begin(), steps.end()); }

TEST_F(MailFetchCycleTest, TimeOutsAndDropsEndWithTheirProblemBitsAndRecordNoHalfMail) {
  // Shortens the wait on a silent peer to one second, so the stalls below end soon. It has to be
  // set before the first cycle runs.
  rig.host.settings.nTimeoutSeconds = 1;

  {
    SCOPED_TRACE("never greets");
    Peer peer({Peer::StallForever()});
    CMailAccount* account = rig.AddAccount(L"mute@example.com", L"mute", L"pw", peer.Port());
    Cycle();
    EXPECT_EQ(account->m_uProblem.load(), PROB_CONNECT);
    EXPECT_FALSE(account->m_bShouldUpdateMailList);
    ASSERT_FALSE(rig.Reports().empty());
    EXPECT_EQ(rig.Reports().back().lParam, kMailAccessEndProblem);
    // The script would hold the connection open for ever, so the peer is stopped first. The access
    // threads must have ended before DeleteAll removes their accounts, and with the array empty
    // the next block's cycle runs just its own account.
    peer.Stop();
    rig.array.WaitForTerminateAll(10000);
    rig.array.DeleteAll();
  }
  {
    SCOPED_TRACE("stalls in the middle of RETR, then the same mail again");
    Peer::Script stall = ListOne(Peer::Login("carol", "pw"));
    // No "." line follows "the first half", so the client runs into its time-out and sends NOOP.
    // The "+OK" to that ends the fetch, and the session goes on to a normal QUIT, which is why
    // this cycle ends without a problem bit.
    Append(stall, {Peer::Expect("RETR 1"), Peer::Send("+OK"), Peer::Send("From: a@example.org"),
                   Peer::Send("Subject: cut"), Peer::Send(""), Peer::Send("the first half"), Peer::Expect("NOOP"),
                   Peer::Send("+OK"), Peer::Expect("QUIT"), Peer::Send("+OK bye"), Peer::Close()});
    Peer::Script whole = ListOne(Peer::Login("carol", "pw"));
    Append(whole, {Peer::Expect("RETR 1"), Peer::Send("+OK"), Peer::Send("Subject: whole"), Peer::Send(""),
                   Peer::Send("all of it"), Peer::Send("."), Peer::Expect("QUIT"), Peer::Send("+OK bye"),
                   Peer::Close()});
    // One script for each connection: the first cycle meets the stall, the second is served the
    // whole message under the same unique id.
    Peer peer({stall, whole}, Peer::Options());
    CMailAccount* account = rig.AddAccount(L"carol@example.com", L"carol", L"pw", peer.Port());
    Cycle();
    EXPECT_EQ(account->m_uProblem.load(), 0u) << rig.AllLogs();
    EXPECT_EQ(rig.Reports().back().lParam, kMailAccessEndOk);
    EXPECT_TRUE(Subjects(*account, kMailListReceived).empty()) << "half a mail is not the mail";
    // The same id is fetched once more because the cut mail left no record that would make it
    // known.
    Cycle();
    EXPECT_EQ(Subjects(*account, kMailListReceived), (std::vector<std::wstring>{L"whole"}));
    // The peer's problems are read after it has finished both scripts, so a deviation near the end
    // of the second session would be seen too.
    EXPECT_TRUE(peer.WaitUntilDone(std::chrono::seconds(5)));
    EXPECT_TRUE(peer.Problems().empty()) << peer.EventText();
    rig.array.WaitForTerminateAll(10000);
    rig.array.DeleteAll();
  }
  {
    SCOPED_TRACE("dropped in the middle of RETR, then the same mail again");
    // Here the connection closes in mid-message instead of falling silent. There is nothing left
    // to recover with NOOP, so the access fails with the data transfer bit, where the stall above
    // ended with none.
    Peer::Script drop = ListOne(Peer::Login("erin", "pw"));
    Append(drop, {Peer::Expect("RETR 1"), Peer::Send("+OK"), Peer::Send("Subject: cut"), Peer::Send(""),
                  Peer::Send("the first half"), Peer::Close()});
    Peer::Script whole = ListOne(Peer::Login("erin", "pw"));
    Append(whole, {Peer::Expect("RETR 1"), Peer::Send("+OK"), Peer::Send("Subject: whole"), Peer::Send(""),
                   Peer::Send("."), Peer::Expect("QUIT"), Peer::Send("+OK bye"), Peer::Close()});
    Peer peer({drop, whole}, Peer::Options());
    CMailAccount* account = rig.AddAccount(L"erin@example.com", L"erin", L"pw", peer.Port());
    Cycle();
    EXPECT_EQ(account->m_uProblem.load(), PROB_NETWORK_DATA_TRANSFER) << rig.AllLogs();
    EXPECT_EQ(rig.Reports().back().lParam, kMailAccessEndProblem);
    EXPECT_TRUE(Subjects(*account, kMailListReceived).empty());
    // The records of the failed access must be gone, or the closing update could carry the half
    // mail into the received list.
    EXPECT_TRUE(account->m_MailInfoListTmp.IsEmpty());
    Cycle();
    EXPECT_EQ(account->m_uProblem.load(), 0u) << rig.AllLogs();
    EXPECT_EQ(Subjects(*account, kMailListReceived), (std::vector<std::wstring>{L"whole"}));
    rig.array.WaitForTerminateAll(10000);
    rig.array.DeleteAll();
  }
  {
    SCOPED_TRACE("drops after a DELE");
    spam.list.AddEntry(MakeEntry(kSpamTypeBlack, L"spammer@example.net").release(), false);
    Peer::Script s = Peer::Login("dave", "pw");
    // Both messages are spam. They are fetched as 2 and then 1, and the deletions follow in the
    // same order once both are read. The peer accepts DELE 2 and closes on DELE 1, so QUIT is
    // never answered.
    Append(s, {Peer::Expect("STAT"), Peer::Send("+OK 2 20"), Peer::Expect("LIST"), Peer::Send("+OK"),
               Peer::Send("1 10"), Peer::Send("2 10"), Peer::Send("."), Peer::Expect("UIDL"), Peer::Send("+OK"),
               Peer::Send("1 uid-1"), Peer::Send("2 uid-2"), Peer::Send("."), Peer::Expect("RETR 2"),
               Peer::Send("+OK"), Peer::Send("From: spammer@example.net"), Peer::Send("Subject: two"),
               Peer::Send(""), Peer::Send("."), Peer::Expect("RETR 1"), Peer::Send("+OK"),
               Peer::Send("From: spammer@example.net"), Peer::Send("Subject: one"), Peer::Send(""),
               Peer::Send("."), Peer::Expect("DELE 2"), Peer::Send("+OK"), Peer::Expect("DELE 1"), Peer::Close()});
    Peer peer(s);
    CMailAccount* account = rig.AddAccount(L"dave@example.com", L"dave", L"pw", peer.Port());
    // A stored mail whose id the peer does not list. An access that succeeds would plan it as no
    // longer on the server; after this failure it must be back at kPlanKeep and still in the
    // received list.
    CMailInfo* known = new CMailInfo;
    known->m_strUIDL = L"uid-old";
    known->m_strSubject = L"old";
    known->m_pMailAccount = account;
    account->GetMailInfoList(kMailListReceived)->AddTail(known);
    Cycle();
    EXPECT_EQ(account->m_uProblem.load(), PROB_NETWORK_DATA_TRANSFER) << rig.AllLogs();
    EXPECT_EQ(rig.Reports().back().lParam, kMailAccessEndProblem);
    EXPECT_FALSE(account->m_bShouldUpdateMailList) << "the server deletes nothing without QUIT";
    EXPECT_EQ(Subjects(*account, kMailListReceived), (std::vector<std::wstring>{L"old"}));
    EXPECT_TRUE(Subjects(*account, kMailListDeleted).empty());
    EXPECT_EQ(known->m_nPlan, kPlanKeep);
    EXPECT_TRUE(account->m_MailInfoListTmp.IsEmpty());
  }
}

}  // namespace
