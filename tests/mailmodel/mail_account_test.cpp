/*
 * Runs a mail account through its whole life against a recording app and a scripted host, checking
 * lists, flags, log text and files. An access cycle leaves its records in m_MailInfoListTmp, and
 * UpdateMailInfoList then sorts them and the older ones into the received, deleted or garbage list
 * by each record's m_nPlan. Records that leave a list wait in m_MailInfoListGarbage until
 * CleanGarbageMailInfoList finds that no window shows them. The later tests take the account's
 * settings through the tab-separated settings row, its lists through the binary archive in old and
 * current layouts, and the queued action copies through real shell scripts.
 */
#include "mailmodel/mail_account.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "core/password_cipher.h"
#include "core/start_failure.h"
#include "mailmodel/arrival_map.h"
#include "tests/mailmodel/archive_bytes.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/recording_app_services.h"

namespace {

// One fixed moment serves as the access time, the current time and the stored times, so ages and
// deletion stamps can be compared exactly instead of within a tolerance.
constexpr int64_t kCycleTime = 1700000000;

// Every test gets an account with an address and a server but no password. The address matters
// beyond the settings: it appears in the log lines and the access-log headings that the tests
// match word for word.
class AccountTest : public ::testing::Test {
 protected:
  AccountTest() {
    account.m_strMailAddress = L"taro@example.com";
    account.m_strServer = L"pop.example.com";
    model.lastAccess = CTime(kCycleTime);
    model.now = CTime(kCycleTime);
  }

  // Returns a heap record that the caller must put in a list or delete. m_bParsed is set because
  // the merge throws an unparsed new record into the garbage, and ExtractFromAddress supplies the
  // bare address that the access log prints instead of the full From text.
  CMailInfo* NewMail(const wchar_t* uidl) {
    auto* m = new CMailInfo;
    m->m_strUIDL = uidl;
    m->m_strFrom = L"Spammer <spam@example.net>";
    m->m_strSubject = L"offer";
    m->ExtractFromAddress();
    m->m_bParsed = TRUE;
    return m;
  }
  CMailInfoList& Received() { return *account.GetMailInfoList(kMailListReceived); }
  CMailInfoList& Deleted() { return *account.GetMailInfoList(kMailListDeleted); }

  // Declaration order counts here: account is constructed last and destroyed first, so the
  // services and the host still exist while it clears its lists.
  RecordingAppServices app;
  TestMailModelHost model;
  CMailAccount account;
};

// --- the merge of an access result -----------------------------------------------

enum class Where { Received, ReceivedAndResult, ResultOnly, Deleted };
// Result means the record is still in m_MailInfoListTmp after the merge, which happens only for a
// plan that makes no sense there.
enum class Ends { Received, Deleted, Garbage, Result };

// One row of the merge table: where the record starts, its plan and marks, then the list it must
// end in, the exact change flags and the access-log heading. The flags are compared as a whole, so
// an extra bit fails the test as much as a missing one.
struct MergeCase {
  const char* name;
  Where starts;
  int plan;
  bool parsed;
  bool spam;
  bool marked;
  bool actionQueued;
  Ends ends;
  DWORD flags;
  const wchar_t* accessLogTitle;  // the heading the access log gets, or nullptr
};

// The flags name only lists whose content changed. A known mail that is deleted sets both list
// bits, since it leaves one list and enters the other, while spam seen for the first time sets
// only the deleted bit because it never was in the received list. A record that fails to parse
// goes from the result to the garbage and sets no bit at all.
const MergeCase kMergeCases[] = {
    {"kept_in_both_lists", Where::ReceivedAndResult, kPlanKeep, true, false, false, false, Ends::Received, 0, nullptr},
    {"kept_without_result", Where::Received, kPlanKeep, true, false, false, false, Ends::Received, 0, nullptr},
    {"gone_from_the_server", Where::Received, kPlanNoOnTheServer, true, false, false, false, Ends::Garbage,
     kMailListChangedReceived, nullptr},
    {"appended", Where::ResultOnly, kPlanToAppend, true, false, false, false, Ends::Received, kMailListChangedReceived,
     nullptr},
    {"parse_failed", Where::ResultOnly, kPlanToAppend, false, false, false, false, Ends::Garbage, 0, nullptr},
    {"deleted_spam", Where::ReceivedAndResult, kPlanToMoveDeleteList, true, true, false, false, Ends::Deleted,
     kMailListChangedReceived | kMailListChangedDeleted | kSpamDeletedOnServer, L"削除した迷惑メール: "},
    {"deleted_by_the_user", Where::ReceivedAndResult, kPlanToMoveDeleteList, true, false, true, false, Ends::Deleted,
     kMailListChangedReceived | kMailListChangedDeleted, L"削除したメール: "},
    {"deleted_neither_spam_nor_marked", Where::ReceivedAndResult, kPlanToMoveDeleteList, true, false, false, false,
     Ends::Deleted, kMailListChangedReceived | kMailListChangedDeleted, nullptr},
    {"new_spam_deleted_at_once", Where::ResultOnly, kPlanToMoveDeleteList, true, true, false, false, Ends::Deleted,
     kMailListChangedDeleted | kSpamDeletedOnServer, L"削除した迷惑メール: "},
    {"deleted_by_the_server_missing_from_result", Where::Received, kPlanToMoveDeleteList, true, false, false, false,
     Ends::Deleted, kMailListChangedReceived | kMailListChangedDeleted, nullptr},
    {"cleaned", Where::Deleted, kPlanToClean, true, false, false, false, Ends::Garbage, kMailListChangedDeleted,
     nullptr},
    {"clean_waits_for_a_queued_action", Where::Deleted, kPlanToClean, true, false, false, true, Ends::Deleted, 0,
     nullptr},
    {"deleted_list_kept", Where::Deleted, kPlanKeep, true, false, false, false, Ends::Deleted, 0, nullptr},
    {"illegal_state_stays_in_the_result", Where::ResultOnly, kPlanToClean, true, false, false, false, Ends::Result, 0,
     nullptr},
};

// Joins the account fixture with the table row, so each row runs on a fresh account, host and log.
class MergeTest : public AccountTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, PlanState) {
  const MergeCase& c = GetParam();
  CSpamMail black;
  CMailInfo* mail = NewMail(L"uid");
  mail->m_nPlan = c.plan;
  mail->m_bParsed = c.parsed ? TRUE : FALSE;
  mail->m_bDeleteOnServer = c.marked ? TRUE : FALSE;
  mail->m_bActionQueued = c.actionQueued ? TRUE : FALSE;
  mail->m_bChecked = TRUE;
  // A black entry in one of the slots is what makes the record spam for the merge. It decides
  // between the heading for deleted spam and the one for mail deleted by the user, and adds
  // kSpamDeletedOnServer to the flags.
  if (c.spam) mail->EditExtras().m_pFirstSpamMail[kSlotBlackExact] = &black;
  switch (c.starts) {
    case Where::Received: Received().AddTail(mail); break;
    // The same pointer goes into both lists, as when a known mail is seen again on the server. The
    // merge must treat it as one record and must not append it a second time.
    case Where::ReceivedAndResult:
      Received().AddTail(mail);
      account.m_MailInfoListTmp.AddTail(mail);
      break;
    case Where::ResultOnly: account.m_MailInfoListTmp.AddTail(mail); break;
    case Where::Deleted: Deleted().AddTail(mail); break;
  }

  DWORD flags = account.UpdateMailInfoList();
  EXPECT_EQ(flags, c.flags);

  // The four checks together pin the record to exactly one list, because c.ends can equal only one
  // of the values.
  EXPECT_EQ(Received().Contains(mail), c.ends == Ends::Received);
  EXPECT_EQ(Deleted().Contains(mail), c.ends == Ends::Deleted);
  EXPECT_EQ(account.m_MailInfoListGarbage.Contains(mail), c.ends == Ends::Garbage);
  EXPECT_EQ(account.m_MailInfoListTmp.Contains(mail), c.ends == Ends::Result);
  if (c.ends == Ends::Received || c.ends == Ends::Deleted) {
    EXPECT_EQ(mail->m_nPlan, kPlanKeep);
  }

  // True when the record changed lists. For starts=ResultOnly and ends=Received the first two
  // conditions hold and the third does not apply, so it moved. For starts=ReceivedAndResult and
  // ends=Received the second condition fails, so it stayed.
  const bool movedList = c.ends != Ends::Result && !(c.ends == Ends::Received && c.starts != Where::ResultOnly) &&
                         !(c.ends == Ends::Deleted && c.starts == Where::Deleted);
  // The arrival map hears only of records that changed lists; one that stays where it was must not
  // be registered.
  EXPECT_EQ(model.map.Contains(mail), movedList);

  // Entering the deleted list stamps the record with the cycle's time, from which its keep time
  // later runs, and takes away the check mark the test had set.
  if (c.plan == kPlanToMoveDeleteList) {
    EXPECT_EQ(mail->m_tDeleted.GetTime(), kCycleTime);
    EXPECT_FALSE(mail->m_bChecked);
  }
  CString log = account.GetAccessLogText();
  if (c.accessLogTitle) {
    CString expected;
    // The heading carries the account's address, and the indented line below it the sender's bare
    // address and the subject.
    expected.Format(L"%s (taro@example.com)\r\n  spam@example.net : offer\r\n", c.accessLogTitle);
    EXPECT_EQ(log, expected);
  } else {
    EXPECT_TRUE(log.IsEmpty()) << CStringA(log).GetString();
  }
  // An impossible plan is reported as an error and the record is left alone. The test therefore
  // has to take it out of the result list itself before deleting it, so that no list keeps a
  // dangling pointer.
  if (c.ends == Ends::Result) {
    ASSERT_EQ(app.Errors().size(), 1u);
    EXPECT_EQ(app.Errors()[0].text, L"Illegal state in TMP: PlanToClean");
    account.m_MailInfoListTmp.DetachAll();
    delete mail;
  }
  // The log names the lost mail by its subject, so a dropped record can still be traced.
  if (!c.parsed) {
    EXPECT_NE(app.LogBytes(AppLog::System).find("CMailAccount::UpdateMailInfoList(taro@example.com) - Parse fail [offer]"),
              std::string::npos);
  }
}

// The row's name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores. New rows must keep to these and must not repeat a name.
INSTANTIATE_TEST_SUITE_P(States, MergeTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds one merge in which every kind of move happens, chosen so that the totals cancel out. The
// received list goes 3 + 2 appended - 1 gone - 1 moved = 3, and the deleted list 1 + 1 moved - 1
// cleaned = 1.
TEST_F(AccountTest, MergeLogsTheCountsOfEveryList) {
  CMailInfo* kept = NewMail(L"k");
  CMailInfo* gone = NewMail(L"g");
  gone->m_nPlan = kPlanNoOnTheServer;
  CMailInfo* moved = NewMail(L"m");
  moved->m_nPlan = kPlanToMoveDeleteList;
  Received().AddTail(kept);
  Received().AddTail(gone);
  Received().AddTail(moved);
  account.m_MailInfoListTmp.AddTail(kept);
  account.m_MailInfoListTmp.AddTail(moved);
  // New mail stands only in the result list, unlike kept and moved above, which stand in both.
  for (const wchar_t* uidl : {L"n1", L"n2"}) {
    CMailInfo* fresh = NewMail(uidl);
    fresh->m_nPlan = kPlanToAppend;
    account.m_MailInfoListTmp.AddTail(fresh);
  }
  CMailInfo* old = NewMail(L"old");
  old->m_nPlan = kPlanToClean;
  Deleted().AddTail(old);

  EXPECT_EQ(account.UpdateMailInfoList(), kMailListChangedReceived | kMailListChangedDeleted);
  EXPECT_EQ(Received().GetCount(), 3);
  EXPECT_EQ(Deleted().GetCount(), 1);
  // The garbage gets gone and old. The moved record is not among them, since it lives on in the
  // deleted list.
  EXPECT_EQ(account.m_MailInfoListGarbage.GetCount(), 2);
  EXPECT_EQ(account.m_nDiffReceived, 0);
  EXPECT_EQ(account.m_nDiffDeleted, 0);
  // The result list held kept, moved, n1 and n2 and is empty after the merge, hence -4.
  EXPECT_EQ(account.m_nDiffTmp, -4);
  std::string log = app.LogBytes(AppLog::User);
  // The log breaks the difference down by plan, so the parts stay visible even where they add up
  // to +0.
  EXPECT_NE(log.find("CMailAccount::UpdateMailInfoList(ifo, taro@example.com) - Count=3->3 (+0) (PlanAppend=+2, "
                     "NoOnTheServer=-1, PlanMoveToDeleteList=-1)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("CMailAccount::UpdateMailInfoList(del, taro@example.com) - Count=1->1 (+0) "
                     "(PlanMoveToDeleteList=+1, PlanToClean=-1)"),
            std::string::npos)
      << log;
  // The result list gets no line of its own in the user log, although its count changed by 4.
  EXPECT_EQ(log.find("UpdateMailInfoList(tmp"), std::string::npos);
}

// Two mails match the same action entry, but only the one marked new may start it. Otherwise the
// command would run again for mail that was already there.
TEST_F(AccountTest, MergeQueuesTheActionOfNewMailAndRecordsHits) {
  CSpamMail white;
  white.m_nType = kSpamTypeWhite;
  CSpamMail action;
  action.m_nType = kSpamTypeAction;
  action.m_strActionCommand = L"notify-me";
  CMailInfo* mail = NewMail(L"new");
  mail->m_nPlan = kPlanToAppend;
  mail->m_bNewMark = TRUE;
  // A white and an action entry sit in different slots of one mail, and the merge records a hit
  // for both.
  mail->EditExtras().m_pFirstSpamMail[kSlotWhiteExact] = &white;
  mail->EditExtras().m_pFirstSpamMail[kSlotActionWildcard] = &action;
  account.m_MailInfoListTmp.AddTail(mail);
  CMailInfo* old = NewMail(L"old");  // not new: no action
  old->EditExtras().m_pFirstSpamMail[kSlotActionWildcard] = &action;
  Received().AddTail(old);
  account.m_MailInfoListTmp.AddTail(old);

  account.UpdateMailInfoList();
  ASSERT_EQ(account.m_MailInfoListAction.GetCount(), 1);
  CMailInfo* copy = account.m_MailInfoListAction.GetHead();
  // The action list gets a record of its own, so the queued command does not depend on what later
  // happens to the mail in the lists. The copy takes the command text from the entry that matched.
  EXPECT_NE(copy, mail);
  EXPECT_EQ(copy->m_strActionCommand, L"notify-me");
  EXPECT_EQ(copy->m_strUIDL, L"new");
  // This mark is what later holds back kPlanToClean for the mail, as the row
  // clean_waits_for_a_queued_action shows.
  EXPECT_TRUE(mail->m_bActionQueued);
  // One hit and not two: the old mail points to the same entry but adds nothing to its count.
  EXPECT_EQ(action.m_nRecordedHits, 1);
  EXPECT_EQ(action.m_pLastHitMail, mail);
  EXPECT_EQ(white.m_nRecordedHits, 1);
  EXPECT_EQ(white.m_nHitCount, 0);  // only black entries count hits

  // A second merge does not queue it again.
  mail->m_nPlan = kPlanKeep;
  // Putting the mail back in the result list imitates the next access, in which the server still
  // reports it.
  account.m_MailInfoListTmp.AddTail(mail);
  account.UpdateMailInfoList();
  EXPECT_EQ(account.m_MailInfoListAction.GetCount(), 1);
}

// A mail can have a row in the open arrival list before its parsing fails. The merge must then
// take that row away as well, or the list would show a mail the account has dropped.
TEST_F(AccountTest, ParseFailureRemovesTheArrivedListRow) {
  TestArrivalTree tree;
  model.tree = &tree;
  CMailInfo* mail = NewMail(L"broken");
  mail->m_nPlan = kPlanToAppend;
  mail->m_bParsed = FALSE;
  // Gives the mail its row before the merge; without it there would be nothing to delete from the
  // tree.
  model.map.CreateItem(mail, kArrivalKindReceived);
  account.m_MailInfoListTmp.AddTail(mail);
  account.UpdateMailInfoList();
  ASSERT_EQ(tree.deletedRows.size(), 1u);
  EXPECT_EQ(tree.deletedRows[0], mail);
  EXPECT_TRUE(account.m_MailInfoListGarbage.Contains(mail));
  // The tree is local to the test and is destroyed before the fixture's host, so the host must not
  // keep the pointer.
  model.tree = nullptr;
}

// --- clean-ups ----------------------------------------------------------------------

TEST_F(AccountTest, CleanUpByAge) {
  // The setting counts days and the ages count seconds: 10 days are 10 * 86400 = 864000 seconds.
  model.settings.nDeletedMailKeepTime = 10;
  const int64_t keep = 10 * 86400;
  struct {
    const wchar_t* uidl;
    int64_t age;
    bool marked;
  } cases[] = {{L"young", 3600, false}, {L"exactly", keep, false}, {L"one_second_older", keep + 1, true},
               {L"old", keep * 3, true}};
  // The limit is strict. A mail of exactly 864000 seconds stays, and one of 864001 is marked.
  for (const auto& c : cases) {
    CMailInfo* m = NewMail(c.uidl);
    m->m_tDeleted = CTime(kCycleTime - c.age);
    Deleted().AddTail(m);
  }
  // With false the call only sets kPlanToClean and returns how many it marked. The records stay in
  // the list until a merge takes them out, which is why the count below is still 4.
  EXPECT_EQ(account.CleanUpDeletedMailByTimeOver(false), 2);
  EXPECT_EQ(Deleted().GetCount(), 4);  // only marked
  for (const auto& c : cases) {
    EXPECT_EQ(Deleted().FindByUidl(c.uidl)->m_nPlan == kPlanToClean, c.marked) << CStringA(CString(c.uidl)).GetString();
  }
  std::string log = app.LogBytes(AppLog::System);
  EXPECT_NE(log.find("CMailAccount::CleanUpDeletedMailByTimeOver(taro@example.com) - PlanToClean=2"), std::string::npos);
  EXPECT_NE(log.find("CMailAccount::CleanUpDeletedMailByTimeOver(taro@example.com) - Cleaned=2"), std::string::npos);
  // The next merge removes what was marked.
  EXPECT_EQ(account.UpdateMailInfoList(), kMailListChangedDeleted);
  // The two young records remain, and the two marked ones moved to the garbage.
  EXPECT_EQ(Deleted().GetCount(), 2);
  EXPECT_EQ(account.m_MailInfoListGarbage.GetCount(), 2);

  // With removeNow the records leave at once.
  model.now = CTime(kCycleTime + keep);
  // Only model.now went forward, not lastAccess, so the age is measured against the current time.
  // The youngest record is now 3600 + 864000 seconds old, and so both remaining ones are over the
  // limit.
  EXPECT_EQ(account.CleanUpDeletedMailByTimeOver(true), 2);
  EXPECT_EQ(Deleted().GetCount(), 0);
  EXPECT_EQ(account.m_MailInfoListGarbage.GetCount(), 4);
}

TEST_F(AccountTest, CleanUpByCount) {
  // Marks records 0, 2 and 4, which gives 3 to clean and 2 to keep.
  for (int i = 0; i < 5; ++i) {
    CMailInfo* m = NewMail(L"d");
    if (i % 2 == 0) m->m_nPlan = kPlanToClean;
    Deleted().AddTail(m);
  }
  // The records that leave are those already marked; the call returns their number and moves them
  // without waiting for a merge. A second call finds no marked record and returns 0.
  EXPECT_EQ(account.CleanUpDeletedMailByCountLimit(), 3);
  EXPECT_EQ(Deleted().GetCount(), 2);
  EXPECT_EQ(account.m_MailInfoListGarbage.GetCount(), 3);
  EXPECT_NE(app.LogBytes(AppLog::System).find("CMailAccount::CleanUpDeletedMailByCountLimit(taro@example.com) - Cleaned=3"),
            std::string::npos);
  EXPECT_EQ(account.CleanUpDeletedMailByCountLimit(), 0);
}

// The three records stand for the reasons to keep garbage or let it go: one has an entry in the
// arrival map, one is shown in the mail-information window, and one is in neither.
TEST_F(AccountTest, GarbageSparesWhatAWindowStillShows) {
  TestArrivalTree tree;
  CMailInfo* listed = NewMail(L"listed");
  CMailInfo* shown = NewMail(L"shown");
  CMailInfo* free1 = NewMail(L"free");
  for (CMailInfo* m : {listed, shown, free1}) account.m_MailInfoListGarbage.AddTail(m);
  model.map.Register(listed);
  model.infoWindowMail = shown;

  model.tree = &tree;  // the arrived-mail list is open
  // While the arrival list is open its entries protect their records, so only the third record is
  // freed.
  EXPECT_EQ(account.CleanGarbageMailInfoList(), 1);
  EXPECT_EQ(account.m_MailInfoListGarbage.GetCount(), 2);

  // Closed: the entry no longer protects, the mail-information window still
  // does.
  tree.open = false;
  EXPECT_EQ(account.CleanGarbageMailInfoList(), 1);
  // The map entry goes together with its record; left behind, it would point to freed memory.
  EXPECT_FALSE(model.map.Contains(listed));
  ASSERT_EQ(account.m_MailInfoListGarbage.GetCount(), 1);
  EXPECT_EQ(account.m_MailInfoListGarbage.GetHead(), shown);
  // Once the window lets go of the record, nothing protects it, and the next clean-up empties the
  // garbage.
  model.infoWindowMail = nullptr;
  EXPECT_EQ(account.CleanGarbageMailInfoList(), 1);
  EXPECT_TRUE(account.m_MailInfoListGarbage.IsEmpty());
  model.tree = nullptr;
}

// Each way of removing returns how many records it took and sends them to the garbage. The sum at
// the end is 1 single + 2 checked + 2 remaining = 5.
TEST_F(AccountTest, RemovingRecords) {
  for (int i = 0; i < 4; ++i) {
    CMailInfo* m = NewMail(L"r");
    m->m_bChecked = (i < 2) ? TRUE : FALSE;
    Received().AddTail(m);
  }
  CMailInfo* del = NewMail(L"d");
  Deleted().AddTail(del);
  model.map.CreateItem(del, kArrivalKindDeleted);
  EXPECT_EQ(account.CountCheckedMail(kMailListReceived), 2);
  EXPECT_TRUE(account.RemoveMailInfo(del));
  EXPECT_FALSE(model.map.Contains(del));  // its item went with it
  EXPECT_TRUE(model.map.GetItems().empty());
  // The record now waits in the garbage, which does not count as one of the account's lists, so a
  // second removal reports failure.
  EXPECT_FALSE(account.RemoveMailInfo(del));
  EXPECT_EQ(account.RemoveCheckedMailInfo(kMailListReceived), 2);
  EXPECT_EQ(account.RemoveAllMailInfo(kMailListReceived), 2);
  EXPECT_EQ(account.m_MailInfoListGarbage.GetCount(), 5);

  CMailInfo* more = NewMail(L"x");
  Received().AddTail(more);
  // An enabled account keeps its mail, and the call then reports 0.
  EXPECT_EQ(account.DeleteAllMailInfoIfDisabled(), 0);
  account.m_bEnabled = FALSE;
  model.infoWindowMail = more;
  // Disabling the account does not clear it by itself; this call does. The five records of the
  // earlier steps are destroyed here, so the one that the window shows is all that remains in the
  // garbage.
  EXPECT_EQ(account.DeleteAllMailInfoIfDisabled(), 1);
  EXPECT_TRUE(Received().IsEmpty());
  // The shown record waits in the garbage instead of being destroyed under
  // the window.
  ASSERT_EQ(account.m_MailInfoListGarbage.GetCount(), 1);
  EXPECT_EQ(account.m_MailInfoListGarbage.GetHead(), more);
}

// --- settings and texts ---------------------------------------------------------------

TEST_F(AccountTest, CompletenessAndTargets) {
  CMailAccount a;
  EXPECT_EQ(a.m_nPort, 110);
  // A new account starts out as incomplete and must not be accessed until UpdateEnabledState has
  // looked at its fields.
  EXPECT_EQ(a.m_uProblem.load(), PROB_CONFIG);
  EXPECT_FALSE(a.IsAccessible());
  a.m_strMailAddress = L"  taro@example.com ";
  a.m_strServer = L"pop.example.com";
  a.m_strAccount = L"taro";
  a.m_strPassword = L" secret ";
  // Trims the address and the password in place, then clears PROB_CONFIG because the fields are
  // filled in.
  a.UpdateEnabledState();
  EXPECT_EQ(a.m_uProblem.load(), 0u);
  EXPECT_EQ(a.m_strMailAddress, L"taro@example.com");
  EXPECT_EQ(a.m_strPassword, L"secret");
  EXPECT_TRUE(a.IsAccessible());
  EXPECT_TRUE(a.IsAccessTarget());
  model.selected = &account;
  // When an account is selected, only that account is a target. Being complete and enabled is
  // necessary but not enough.
  EXPECT_FALSE(a.IsAccessTarget());
  model.selected = &a;
  EXPECT_TRUE(a.IsAccessTarget());
  a.m_bEnabled = FALSE;
  EXPECT_FALSE(a.IsAccessTarget());
  a.m_bEnabled = TRUE;
  EXPECT_TRUE(a.IsSpamDeleteEnabled());
  // Deleting spam needs both switches, the account's own and the global setting, so each is turned
  // off in turn with the other left on.
  a.m_bSpamDelete = FALSE;
  EXPECT_FALSE(a.IsSpamDeleteEnabled());
  a.m_bSpamDelete = TRUE;
  model.settings.bDeleteSpamMail = FALSE;
  EXPECT_FALSE(a.IsSpamDeleteEnabled());
}

TEST_F(AccountTest, StatusText) {
  // Three problem bits are set, but the text describes only the login failure, followed by the
  // last command and the last reply.
  account.m_uProblem = PROB_AUTHORIZATION | PROB_NETWORK_HOSTNOTFOUND | PROB_NETWORK_ABORT;
  account.m_strLastCommand = L"PASS ****";
  account.m_strLastReply = L"-ERR denied";
  EXPECT_EQ(account.GetStatusText(),
            L"メールサーバーへのログインに失敗しました。\r\nアカウント名とパスワードの設定に誤りがあるかもしれません。\r\n"
            L"\r\n送信メッセージ [PASS ****]\r\n受信メッセージ [-ERR denied]\r\n");
  // With no problem left, the text depends on the received list: first the sentence for an empty
  // list, then the counts.
  account.m_uProblem = 0;
  EXPECT_EQ(account.GetStatusText(), L"taro@example.com に届いているメールはありません");
  CMailInfo* m = NewMail(L"a");
  m->m_bNewMark = TRUE;
  Received().AddTail(m);
  Received().AddTail(NewMail(L"b"));
  // The new mail is counted before the text is asked for; of the two records one carries the mark,
  // so the text says 1 new of 2. The access log's lines follow the counts.
  Received().CountNewMail();
  account.m_strAccessLog.AddTail(L"line");
  EXPECT_EQ(account.GetStatusText(), L"taro@example.com に届いているメール:\r\n新着1 / 計2 通\r\nline\r\n");
  EXPECT_EQ(account.GetServerText(), "(pop.example.com:110 - taro@example.com)");
}

// The return value carries all three bits. The log lines come in the order of the problem table,
// not in the order in which the bits were combined, and PROB_NETWORK_REFUSED gets no line under
// that name.
TEST_F(AccountTest, ReportProblemNamesEveryBitInTableOrder) {
  account.m_uProblemTemp = PROB_UNKNOWN | PROB_CONFIG | PROB_NETWORK_REFUSED;
  EXPECT_EQ(account.ReportProbrem(), PROB_UNKNOWN | PROB_CONFIG | PROB_NETWORK_REFUSED);
  std::string log = app.LogBytes(AppLog::System);
  size_t config = log.find("CMailAccount::ReportProbrem(taro@example.com) - PROBLEM CODE=PROB_CONFIG");
  size_t unknown = log.find("CMailAccount::ReportProbrem(taro@example.com) - PROBLEM CODE=PROB_UNKNOWN");
  ASSERT_NE(config, std::string::npos);
  ASSERT_NE(unknown, std::string::npos);
  EXPECT_LT(config, unknown);
  EXPECT_EQ(log.find("PROBLEM CODE=PROB_NETWORK_REFUSED"), std::string::npos);
}

TEST_F(AccountTest, CopySettingsAndListHandOver) {
  CMailAccount src;
  src.m_strMailAddress = L"a@example.com";
  src.m_strPassword = L"pw";
  src.m_nPort = 995;
  src.m_bSSL = TRUE;
  // Set in the temporary problem word, yet expected in the final one of the copy: copying the
  // settings takes over what the source found out last.
  src.m_uProblemTemp = PROB_TIMEOUT;
  src.GetMailInfoList(kMailListReceived)->AddTail(NewMail(L"s"));
  account.m_strLastCommand = L"LIST";
  account.CopySettingsFrom(src);
  EXPECT_EQ(account.m_strMailAddress, L"a@example.com");
  EXPECT_EQ(account.m_nPort, 995);
  EXPECT_EQ(account.m_uProblem.load(), PROB_TIMEOUT);
  // The last command belongs to the old settings' session, so it is cleared along with them.
  EXPECT_TRUE(account.m_strLastCommand.IsEmpty());
  EXPECT_TRUE(Received().IsEmpty());  // lists stay

  // Between these two calls both accounts hold the same records. The source must detach its lists
  // before it is destroyed at the end of the test, or both accounts would own the mail.
  account.AttachMailInfoLists(src);
  src.DetachMailInfoLists();
  EXPECT_EQ(Received().GetCount(), 1);
  // The records moved by pointer and do not yet belong to this account; this call sets their back
  // pointer to it.
  account.SetMailInfoOwner();
  EXPECT_EQ(Received().GetHead()->m_pMailAccount, &account);
}

// The form is 32 upper-case hexadecimal digits and 4 hyphens, 36 characters in groups of
// 8-4-4-4-12, without braces.
TEST(CreateGuidString, FormAndUniqueness) {
  CString a = CreateGuidString();
  CString b = CreateGuidString();
  EXPECT_NE(a, b);
  // Stops the test on a wrong length, because the loop below reads all 36 positions.
  ASSERT_EQ(a.GetLength(), 36);
  for (int i = 0; i < 36; ++i) {
    wchar_t c = a[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(c, L'-');
    } else {
      EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) << i;
    }
  }
}

// --- the settings-file row --------------------------------------------------------------

class AccountRows : public IIniRecordArray {
 public:
  void RemoveAllIniRecords() override { accounts.clear(); }
  // The row is kept whatever ReadIniRow returns, so a test can look at an account even if its row
  // was not whole.
  void AddIniRecord(CIniRowReader& row) override {
    accounts.push_back(std::make_unique<CMailAccount>());
    accounts.back()->ReadIniRow(row);
  }
  int GetIniRecordCount() const override { return static_cast<int>(accounts.size()); }
  void WriteIniRecord(int index, CIniRowWriter& row) override { accounts[static_cast<size_t>(index)]->WriteIniRow(row); }
  // Owns the accounts. The pointers keep each account at its address when the vector grows, and a
  // test can fill the vector directly before saving.
  std::vector<std::unique_ptr<CMailAccount>> accounts;
};

// Writes the byte-order mark FF FE and then each character with its low byte first, so U+65E5
// becomes E5 65. Only the low 16 bits are written, so the text must not hold characters above
// U+FFFF.
std::string Utf16Le(const std::wstring& text) {
  std::string out = "\xFF\xFE";
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return out;
}

std::wstring FromUtf16Le(const std::string& bytes) {
  std::wstring out;
  // Starts behind the two bytes of the byte-order mark. The condition i + 1 < size leaves out an
  // odd last byte instead of reading past the end.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Without the casts to unsigned char a byte such as E5 could be sign-extended and would spoil
    // the upper bits of the character.
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return out;
}

// Saves one account, checks the row's exact text, loads it into a second array and compares. Every
// field the row holds differs from a new account's value where that is possible, so a field that
// is skipped shows up.
TEST_F(AccountTest, SettingsRowRoundTripsWithoutTheClearPassword) {
  model.settings.strCipherKeyText = L"user pass phrase";
  AccountRows rows;
  auto a = std::make_unique<CMailAccount>();
  a->m_strMailAddress = L"taro@example.com";
  a->m_strServer = L"pop.example.com";
  // A quote inside a field tests the quoting: the row must hold it doubled, and loading must turn
  // it back into one.
  a->m_strAccount = L"ta\"ro";
  a->m_strPassword = L"Secret-Passw0rd";
  a->m_nAuthMethod = kAuthMethodApop;
  a->m_bSpamDelete = FALSE;
  a->m_nPort = 995;
  a->m_bSSL = TRUE;
  a->m_strKey = L"0A1B2C3D-0000-4000-8000-000000000001";
  a->m_bKeepInList = TRUE;
  rows.accounts.push_back(std::move(a));

  const std::string path = app.dir.file("Qulon.ini");
  {
    CIniFile ini(FromUtf8(CStringA(path.c_str())));
    ini.AddSection(new CIniSection(L"MailAccount", &rows));
    ASSERT_TRUE(ini.Save1());
  }
  std::wstring text = FromUtf16Le(ReadFileBytes(path));
  // Only the encrypted form may reach the file, so the plain password must appear nowhere in it,
  // not just in its own field.
  EXPECT_EQ(text.find(L"Secret-Passw0rd"), std::wstring::npos);
  const CString cipher = rows.accounts[0]->m_strPasswordCipher;
  EXPECT_FALSE(cipher.IsEmpty());
  // The eleven fields in order: address, server, account, cipher, enabled (1), login method (2 for
  // APOP), spam deletion (0), port, TLS (1), key, keep in list (1). Texts are quoted and numbers
  // are not.
  std::wstring row = L"\"taro@example.com\"\t\"pop.example.com\"\t\"ta\"\"ro\"\t\"" + cipher.str() +
                     L"\"\t1\t2\t0\t995\t1\t\"0A1B2C3D-0000-4000-8000-000000000001\"\t1\r\n";
  EXPECT_NE(text.find(row), std::wstring::npos) << CStringA(CString(text.c_str())).GetString();

  AccountRows loaded;
  {
    CIniFile ini(FromUtf8(CStringA(path.c_str())));
    ini.AddSection(new CIniSection(L"MailAccount", &loaded));
    ASSERT_TRUE(ini.Load1());
  }
  ASSERT_EQ(loaded.accounts.size(), 1u);
  const CMailAccount& b = *loaded.accounts[0];
  EXPECT_EQ(b.m_strAccount, L"ta\"ro");
  EXPECT_EQ(b.m_strPassword, L"Secret-Passw0rd");
  EXPECT_EQ(b.m_nAuthMethod, kAuthMethodApop);
  EXPECT_FALSE(b.m_bSpamDelete);
  EXPECT_EQ(b.m_nPort, 995);
  EXPECT_TRUE(b.m_bSSL);
  EXPECT_TRUE(b.m_bKeepInList);
  // No problem bit remains, which means the password was decrypted during loading and the account
  // counts as complete.
  EXPECT_EQ(b.m_uProblem.load(), 0u);

  // Another key text cannot read it back.
  model.settings.strCipherKeyText = L"another phrase";
  // Only the cipher text is copied into a fresh account, so the password can come from nowhere but
  // the decryption.
  CMailAccount c;
  c.m_strPasswordCipher = cipher;
  c.DecryptPassword();
  EXPECT_NE(c.m_strPassword, L"Secret-Passw0rd");
}

// A settings row from an older form and the values that the fields it lacks must take.
struct OldRowCase {
  const char* name;
  const wchar_t* row;
  int port;
  BOOL ssl;
  const wchar_t* key;
  BOOL keepInList;
};

TEST_F(AccountTest, OldRowFormsLoadWithDefaults) {
  // A row without the keep field gets its value from the server name: it is on if the server
  // belongs to this domain, whatever the case of the letters, so pop.WebMail.example matches. A
  // field that is there wins, so a 0 stays off even for such a server.
  model.settings.strWebMailDomain = L".webmail.example";
  // A missing port becomes 110, a missing TLS field means off, and a missing key is empty. The
  // fields were added one after another, so the rows stop after 7, 8, 9, 10 or 11 of them.
  const OldRowCase cases[] = {
      {"seven_fields", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1", 110, FALSE, L"", FALSE},
      {"seven_fields_web_mail", L"\"a@x\"\t\"pop.WebMail.example\"\t\"a\"\t\"\"\t1\t0\t1", 110, FALSE, L"", TRUE},
      {"with_port_only", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t995", 995, FALSE, L"", FALSE},
      {"with_port_and_tls", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t995\t1", 995, TRUE, L"", FALSE},
      {"with_key", L"\"a@x\"\t\"pop.webmail.example\"\t\"a\"\t\"\"\t1\t0\t1\t110\t0\t\"K-1\"", 110, FALSE, L"K-1",
       TRUE},
      {"empty_keep_field", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t110\t0\t\"K\"\t\"\"", 110, FALSE, L"K", FALSE},
      {"keep_field_set", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t110\t0\t\"K\"\t1", 110, FALSE, L"K", TRUE},
      {"keep_field_cleared_on_web_mail", L"\"a@x\"\t\"pop.webmail.example\"\t\"a\"\t\"\"\t1\t0\t1\t110\t0\t\"K\"\t0",
       110, FALSE, L"K", FALSE},
  };
  for (const OldRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMailAccount a;
    CIniRowReader row(c.row);
    EXPECT_TRUE(a.ReadIniRow(row)) << "an older form is a whole row";
    EXPECT_EQ(a.m_nPort, c.port);
    EXPECT_EQ(a.m_bSSL, c.ssl);
    EXPECT_EQ(a.m_strKey, CString(c.key));
    EXPECT_EQ(a.m_bKeepInList, c.keepInList);
    EXPECT_TRUE(a.m_bEnabled);
    EXPECT_TRUE(a.m_strPassword.IsEmpty());
    EXPECT_EQ(a.m_uProblem.load(), PROB_CONFIG);  // no password: incomplete
  }
}

// ReadIniRow tells an old, shorter row from a damaged one. This matters because both can have
// fewer than eleven fields.
TEST_F(AccountTest, ARowReadsWholeOnlyWithAllItsFieldsIntact) {
  const std::wstring whole = L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t995\t1\t\"K-1\"\t0";
  struct Case {
    const char* name;
    std::wstring row;
    bool cutShort;
    bool whole;
  };
  // Cutting matters only while fields may be missing. Eleven fields are whole even on an
  // unterminated last line, but seven fields cut short are not, since the port may have been about
  // to follow. The row with a NUL gives its length, 26 characters, because the literal would
  // otherwise end at the NUL and test a shorter row.
  const Case cases[] = {
      {"eleven fields", whole, false, true},
      {"eleven fields, the file's unterminated last line", whole, true, true},
      {"the keep field empty", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t995\t1\t\"K-1\"\t\"\"", false, true},
      {"seven fields", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1", false, true},
      {"seven fields, cut where the port began", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1", true, false},
      {"nine fields, cut before the key", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t995\t1", true, false},
      {"cut inside the address", L"\"alic\xFFFD", true, false},
      {"cut inside the server, between characters", L"\"alice@x\"\t\"pop.ex", true, false},
      {"six fields", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0", false, false},
      {"twelve fields", whole + L"\t7", false, false},
      {"a line of NULs", std::wstring(20, L'\0'), false, false},
      {"a NUL in the server", std::wstring(L"\"a@x\"\t\"pop\0x\"\t\"a\"\t\"\"\t1\t0\t1", 26), false, false},
      {"a broken quote", L"\"a@x\"\t\"pop\"x\"\t\"a\"\t\"\"\t1\t0\t1\t995\t1\t\"K-1\"\t0", false, false},
      {"a word where a number stands", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\tyes\t0\t1", false, false},
      {"a word in the keep field", L"\"a@x\"\t\"pop.x\"\t\"a\"\t\"\"\t1\t0\t1\t995\t1\t\"K-1\"\tx", false, false},
      {"a half character at the end", whole + L"\xD83D", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMailAccount a;
    CIniRowReader row{CString(c.row)};
    // Must be set before the row is read, because the same text can be whole or not depending on
    // it.
    row.SetCutShort(c.cutShort ? TRUE : FALSE);
    EXPECT_EQ(a.ReadIniRow(row) != FALSE, c.whole);
  }
}

TEST_F(AccountTest, SettingsFileWrittenByHandLoads) {
  // The cipher text is made at run time with the key in force in this test, which is also the key
  // the account decrypts with while loading.
  CString cipher = CPasswordCipher().Encrypt(L"pw");
  std::wstring file = L"[MailAccount]\r\n\"b@example.com\"\t\"pop.example.com\"\t\"b\"\t\"" + cipher.str() +
                      L"\"\t0\t1\t1\r\n";
  const std::string path = app.dir.file("old.ini");
  WriteFileBytes(path, Utf16Le(file));
  AccountRows loaded;
  CIniFile ini(FromUtf8(CStringA(path.c_str())));
  ini.AddSection(new CIniSection(L"MailAccount", &loaded));
  ASSERT_TRUE(ini.Load1());
  ASSERT_EQ(loaded.accounts.size(), 1u);
  EXPECT_EQ(loaded.accounts[0]->m_strPassword, L"pw");
  // The three numbers 0, 1, 1 are enabled, login method and spam deletion. A disabled account can
  // still be complete, so no problem bit is expected below.
  EXPECT_FALSE(loaded.accounts[0]->m_bEnabled);
  EXPECT_EQ(loaded.accounts[0]->m_nAuthMethod, kAuthMethodAuth);
  EXPECT_EQ(loaded.accounts[0]->m_uProblem.load(), 0u);
}

// --- the data files ----------------------------------------------------------------------

// A mail record of file schema 6 (the class record of the mail gets index
// 3, after the account's class and the account).
std::string Schema6Mail(const std::wstring& uidl, bool first, bool deleted = false) {
  ByteWriter w;
  // An archive writes a class by name the first time and afterwards refers to it by its index.
  // Only the first mail in a file may therefore set this flag; a second name record would shift
  // the indexes that follow.
  if (first) {
    w.NewClass("CMailInfo");
  } else {
    w.ClassRef(3);
  }
  w.Wide(uidl).Wide(L"f").Wide(L"s").Wide(L"d").Time(kCycleTime).Dword(1).Wide(L"text").Wide(L"plain").Dword(0);
  // The deletion time exists only in files of the deleted list and sits in the middle of the
  // record. Leaving it out or adding it wrongly would make the reader take the next fields from
  // the wrong bytes.
  if (deleted) w.Time(kCycleTime);
  w.Wide(L"host").Strings({}).Strings({L"body"});
  return w.str();
}

class AccountSerializeTest : public AccountTest {
 protected:
  // Loads one account object.
  CMailAccount* LoadAccount(const std::string& accountBytes, uint32_t schema, uint32_t version, int kind) {
    // Tells the reading code which version, schema and kind of list it has before it. The scope
    // must stay alive until the archive has been read.
    CMailDataFormatScope scope(version, schema, kind);
    CMailAccount* loaded = nullptr;
    LoadFromBytes(accountBytes, [&](CArchive& ar) {
      // ReadObject checks the stored class against CMailAccount, which makes the cast below valid.
      // The caller owns the returned object.
      CObject* object = ar.ReadObject(RUNTIME_CLASS(CMailAccount));
      loaded = static_cast<CMailAccount*>(object);
    });
    return loaded;
  }
};

TEST_F(AccountSerializeTest, LayoutsOfTheAccountRecord) {
  struct Case {
    const char* name;
    uint32_t schema;
    uint32_t version;
    int kind;
    std::function<void(ByteWriter&)> fields;  // what precedes the list
    const wchar_t* key;
    const wchar_t* address;
  };
  // Each row is one historical layout: what stands before the mail list depends on the schema, the
  // version and the kind of file. The lambdas write just that part, and the list follows from the
  // code below.
  const Case cases[] = {
      {"deleted_with_key", 16, 0x457, kMailListDeleted, [](ByteWriter& w) { w.Wide(L"KEY-1"); }, L"KEY-1", L""},
      {"deleted_before_keys", 6, 0x300, kMailListDeleted, [](ByteWriter&) {}, L"", L""},
      {"received_with_key", 13, 0x420, kMailListReceived, [](ByteWriter& w) { w.Wide(L"KEY-2"); }, L"KEY-2", L""},
      {"received_before_keys", 6, 0x300, kMailListReceived, [](ByteWriter&) {}, L"", L""},
      {"received_schema_3_settings", 3, 0x290, kMailListReceived,
       [](ByteWriter& w) {
         w.Dword(0x01020304).Raw(std::string(12, '\x5A'));  // length 1+2+3+4 = 10, in whole words 12
         // Three settings follow the padded text: enabled, login method and spam deletion. The 0
         // values differ from a new account's defaults, so the checks for schema 3 prove that they
         // were read.
         w.Dword(0).Dword(kAuthMethodApop).Dword(0);
       },
       L"", L""},
      {"received_version_256_plain_settings", 0, 256, kMailListReceived,
       [](ByteWriter& w) {
         // The oldest layout holds the settings as narrow strings with the password in the clear,
         // so the account is complete as soon as it is loaded.
         w.Narrow("old@example.com").Narrow("pop.example.com").Narrow("old").Narrow("pw");
         w.Dword(1).Dword(0);
       },
       L"", L"old@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteWriter w;
    w.NewClass("CMailAccount");
    c.fields(w);
    // The list: two records (the mail class record gets index 2).
    std::string mails;
    // The mail record changed with the schema too. Schemas 16 and 13 take the first branch, 6 the
    // second, 3 the third and 0 the last, where the record has only narrow strings and an
    // old-style time.
    if (c.schema >= 13) {
      ByteWriter m;
      m.NewClass("CMailInfo");
      m.Wide(L"u1").Wide(L"f").Wide(L"s").Wide(L"d").Time(kCycleTime).Dword(1).Wide(L"text").Wide(L"plain").Dword(0);
      if (c.kind == kMailListDeleted) m.Time(kCycleTime);
      m.Wide(L"").Strings({}).Strings({}).Ints({}).Strings({}).Strings({}).Dwords({}).Count(0);
      m.Int(-1).Int(-1).Int(-1).Wide(L"").Dword(0);
      mails = m.str();
      w.Count(1).Raw(mails);
    } else if (c.schema >= 6) {
      const bool deleted = c.kind == kMailListDeleted;
      // Two records here, so that the second one exercises the reference to a class already
      // written.
      w.Count(2).Raw(Schema6Mail(L"u1", true, deleted)).Raw(Schema6Mail(L"u2", false, deleted));
    } else if (c.schema >= 1) {
      ByteWriter m;
      m.NewClass("CMailInfo").Wide(L"u1").Wide(L"f").Wide(L"s").Wide(L"d").OldTime(1000).Dword(1).Wide(L"text");
      m.Wide(L"plain").Dword(0).Wide(L"h").Strings({L"x"});
      w.Count(1).Raw(m.str());
    } else {
      ByteWriter m;
      m.NewClass("CMailInfo").Narrow("u1").Narrow("f").Narrow("s").OldTime(1000);
      w.Count(1).Raw(m.str());
    }
    std::unique_ptr<CMailAccount> a(LoadAccount(w.str(), c.schema, c.version, c.kind));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_strKey, CString(c.key));
    EXPECT_EQ(a->m_strMailAddress, CString(c.address));
    CMailInfoList* list = a->GetMailInfoList(c.kind);
    ASSERT_FALSE(list->IsEmpty());
    EXPECT_EQ(list->GetHead()->m_strUIDL, L"u1");
    // The kinds are 0 and 1, so 1 - c.kind is the other list. A file fills only the list of its
    // own kind.
    EXPECT_TRUE(a->GetMailInfoList(1 - c.kind)->IsEmpty());
    // For schemas up to 5, loading also sets the back pointer from the mail to its account.
    if (c.schema <= 5) {
      EXPECT_EQ(list->GetHead()->m_pMailAccount, a.get());
    }
    if (c.schema == 3) {
      EXPECT_FALSE(a->m_bEnabled);
      EXPECT_EQ(a->m_nAuthMethod, kAuthMethodApop);
      EXPECT_FALSE(a->m_bSpamDelete);
    }
    if (c.schema == 0) {
      EXPECT_EQ(a->m_strPassword, L"pw");
      EXPECT_FALSE(a->m_strPasswordCipher.IsEmpty());  // the stored form follows the plain password
      EXPECT_EQ(a->m_uProblem.load(), 0u);
    }
  }
}

TEST_F(AccountSerializeTest, AccountOfANewerVersionIsRefused) {
  ByteWriter w;
  w.NewClass("CMailAccount").Raw("rest");
  try {
    // 0x458 is one above 0x457, a version that loads in the other tests. Loading must stop at the
    // version, before it tries to make sense of the bytes that follow.
    std::unique_ptr<CMailAccount> a(LoadAccount(w.str(), 0, 0x458, kMailListReceived));
    FAIL() << "no exception";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    // The version appears in hexadecimal, as 458, together with the class that refused it.
    EXPECT_EQ(e.m_strFileName, L"Version:458  Object:CMailAccount");
  }
  EXPECT_NE(app.LogBytes(AppLog::System).find("! CMailAccount::Serialize() - CException: "), std::string::npos);
}

TEST_F(AccountSerializeTest, EndOfFileInTheListIsLoggedAndPassedOn) {
  ByteWriter w;
  // The count promises three records. Two whole ones and the first 10 bytes of the third follow,
  // so the file ends inside a record and not between two.
  w.NewClass("CMailAccount").Count(3).Raw(Schema6Mail(L"u1", true)).Raw(Schema6Mail(L"u2", false));
  std::string third = Schema6Mail(L"u3", false);
  w.Raw(third.substr(0, 10));
  try {
    std::unique_ptr<CMailAccount>(LoadAccount(w.str(), 6, 0x300, kMailListReceived));
    ADD_FAILURE() << "a list the file ends inside was taken as complete";
  } catch (CArchiveException& e) {
    // The exception has to reach the caller even though two records were read, or a cut file would
    // pass for a shorter list and could be saved over.
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  EXPECT_NE(app.LogBytes(AppLog::System)
                .find("! CMailAccount::Serialize() - CArchiveException: MailInfoList loading was terminated because of "
                      "EOF: test.ifo"),
            std::string::npos);
}

TEST_F(AccountSerializeTest, StoreWritesTheKeyAndTheListOfTheFileKind) {
  account.m_strKey = L"K";
  CMailInfo* r = NewMail(L"r");
  r->m_strDate = L"d";
  Received().AddTail(r);
  CMailInfo* d = NewMail(L"d");
  d->m_strDate = L"d";
  d->m_tDeleted = CTime(kCycleTime);
  Deleted().AddTail(d);
  // Stores the same account once for each kind of file. Both files carry the key, which joins the
  // two halves again, but each carries only its own list.
  for (int kind : {kMailListReceived, kMailListDeleted}) {
    CMailDataFormatScope scope(0x457, kCurrentMailFileSchema, kind);
    // The outer scope governs the writing; LoadAccount opens a scope of its own with the same
    // values for the reading.
    std::string bytes = StoreToBytes([&](CArchive& ar) { ar.WriteObject(&account); });
    std::unique_ptr<CMailAccount> a(LoadAccount(bytes, kCurrentMailFileSchema, 0x457, kind));
    EXPECT_EQ(a->m_strKey, L"K");
    ASSERT_EQ(a->GetMailInfoList(kind)->GetCount(), 1);
    EXPECT_EQ(a->GetMailInfoList(kind)->GetHead()->m_strUIDL, kind == kMailListReceived ? L"r" : L"d");
    EXPECT_TRUE(a->GetMailInfoList(1 - kind)->IsEmpty());
  }
}

// --- action commands ---------------------------------------------------------------------

TEST_F(AccountTest, ActionCommandGetsTheMailAsSeparateArguments) {
  // The script saves its arguments to files: the first is the path of a file with the body, the
  // second the sender's address and the third the subject.
  const std::string dir = app.dir.path();
  const std::string script = dir + "action.sh";
  WriteFileBytes(script, "#!/bin/sh\ncp \"$1\" '" + dir + "copy.txt'\nprintf '%s\\n' \"$2\" \"$3\" > '" + dir +
                             "args.txt'\n");
  chmod(script.c_str(), 0700);
  auto* copy = new CMailInfo;
  copy->m_strFromAddress = L"spam@example.net";
  // The subject holds a command substitution, backticks, quotes, a backslash and a semicolon. It
  // must arrive as one unchanged argument; if a shell read it, the substitution would create the
  // file whose absence is checked below.
  copy->m_strSubject = CString(L"$(touch ") + FromUtf8(CStringA((dir + "pwned").c_str())) + L") `x` \"q\\\" ; end";
  copy->m_strBodyLines.Add(L"line 1");
  copy->m_strBodyLines.Add(L"\x65E5\x672C");
  // The two trailing blanks must be cut off, or the path would name no existing file.
  copy->m_strActionCommand = FromUtf8(CStringA(script.c_str())) + L"  ";
  account.m_MailInfoListAction.AddTail(copy);

  // Taken before the call, because the record is gone afterwards.
  const std::string subject = ToUtf8(copy->m_strSubject).GetString();
  // The script's files are read right after this call, so it must not return before the script has
  // ended.
  account.ProcessActionCommand();  // destroys the copy
  EXPECT_TRUE(account.m_MailInfoListAction.IsEmpty());
  EXPECT_EQ(ReadFileBytes(dir + "args.txt"), "spam@example.net\n" + subject + "\n");
  EXPECT_NE(access((dir + "pwned").c_str(), F_OK), 0);
  // The body went to the file as UTF-16 text with a byte-order mark, each
  // line ending in CR LF.
  EXPECT_EQ(ReadFileBytes(dir + "copy.txt"), Utf16Le(L"line 1\r\n\x65E5\x672C\r\n"));
  EXPECT_NE(app.LogBytes(AppLog::System).find("Action: " + script), std::string::npos);
}

// A .js or .vbs command runs as the file it is (its first line names its
// interpreter); a command that cannot be run is logged each time and said
// in a box once.
TEST_F(AccountTest, ActionCommandRunsTheScriptAsItIsAndAFailedStartIsSaidOnce) {
  // The memory of which failures have been shown lives outside the fixture, so an earlier test
  // could otherwise suppress the boxes expected here.
  ResetProgramStartFailures();
  const std::string dir = app.dir.path();
  const std::string script = dir + "action.js";
  // Prints without a newline, so ran.txt must equal the address alone. That it runs at all shows
  // that the shell of its first line was used despite the .js ending.
  WriteFileBytes(script, "#!/bin/sh\nprintf '%s' \"$2\" > '" + dir + "ran.txt'\n");
  chmod(script.c_str(), 0700);
  const std::string plain = dir + "action.vbs";  // not executable
  WriteFileBytes(plain, "WScript.Echo 1\n");
  chmod(plain.c_str(), 0600);
  // Makes a new record for each call, since ProcessActionCommand destroys those it has handled.
  auto queue = [&](const std::string& command) {
    auto* copy = new CMailInfo;
    copy->m_strFromAddress = L"a@example.com";
    copy->m_strSubject = L"s";
    copy->m_strActionCommand = FromUtf8(CStringA(command.c_str()));
    account.m_MailInfoListAction.AddTail(copy);
  };
  queue(script);
  account.ProcessActionCommand();
  EXPECT_EQ(ReadFileBytes(dir + "ran.txt"), "a@example.com");
  EXPECT_TRUE(app.Errors().empty());

  // The script that may not be executed is queued twice and the missing command once: three
  // failures, of two different commands.
  for (const std::string& command : {plain, plain, dir + "missing-command"}) queue(command);
  account.ProcessActionCommand();
  const std::string log = app.LogBytes(AppLog::System);
  EXPECT_NE(log.find("the program could not be started: " + plain + " (ファイルを実行できません)"), std::string::npos)
      << log;
  // The inner search finds the first log line and the outer one starts one character behind it, so
  // a match proves that there is a second line.
  EXPECT_NE(log.find(plain + " (ファイルを実行できません)", log.find(plain + " (ファイルを実行できません)") + 1),
            std::string::npos)
      << "each failure is logged";
  std::vector<CString> shown;
  // Only errors with the show mark reach the user as a box. The repeated failure adds no box, so
  // two remain, one for each command, with the reason on the second line.
  for (const ErrorMessage& e : app.Errors())
    if (e.show) shown.push_back(e.text);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], L"プログラムを起動できません : " + FromUtf8(CStringA(plain.c_str())) + L"\r\nファイルを実行できません");
  EXPECT_EQ(shown[1], L"プログラムを起動できません : " + FromUtf8(CStringA((dir + "missing-command").c_str())) +
                          L"\r\nコマンドが見つかりません");
}

}  // namespace
