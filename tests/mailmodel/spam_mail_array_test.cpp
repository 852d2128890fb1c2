// The spam list: bookkeeping of entries, finding entries, the clean-up of
// old black entries, the full and the incremental re-judgement of stored
// mail, and the list's lock against access threads.
#include "mailmodel/spam_mail_array.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/spam_judge.h"
#include "platform/types.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/recording_app_services.h"

namespace {

class SpamMailArrayTest : public testing::Test {
 protected:
  // The list files are placed in the directory of the recording services, so saving and loading
  // stay within the test. By the time this body runs, both members have been constructed.
  SpamMailArrayTest() {
    spam.listPath = app.dir.wfile("SpmList.txt");
    spam.garbPath = app.dir.wfile("SpmGarb.txt");
  }

  // With record true the entry also goes into the pending additions, which the next RunSpamUpdate
  // matches against stored mail. With false only the list itself changes.
  CSpamMail* Add(int type, const wchar_t* address, std::vector<PatternSpec> patterns = {}, bool record = false) {
    CSpamMail* e = MakeEntry(type, address, std::move(patterns)).release();
    spam.list.AddEntry(e, record);
    return e;
  }

  // Each entry carries its own position, which has to equal its index after every insertion and
  // removal. The links stored with a mail are positions in this list, so a stale one would point
  // to the wrong entry.
  void ExpectPositionsAreIndexes(const CSpamMailArray& list) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i) EXPECT_EQ(list.GetAt(i)->GetListPosition(), i);
  }

  // Collects the lParam of each posted WM_COMMAND with this command, in the order of posting, so
  // that a test can check sequences as well as presence.
  std::vector<LPARAM> Posted(UINT command) {
    std::vector<LPARAM> out;
    for (const PostedMessage& m : app.Posted()) {
      if (m.message == WM_COMMAND && m.wParam == command) out.push_back(m.lParam);
    }
    return out;
  }

  RecordingAppServices app;
  TestMailModelHost spam;
};

TEST_F(SpamMailArrayTest, AddingAndRemovingKeepsCountersAndPositions) {
  CSpamMail* a = Add(kSpamTypeBlack, L"a@example.com");
  CSpamMail* b = Add(kSpamTypeWhite, L"b@example.com", {}, true);
  CSpamMail* c = Add(kSpamTypeAction, L"c@example.com");
  EXPECT_EQ(spam.list.GetBlackCount(), 1);
  EXPECT_EQ(spam.list.GetWhiteCount(), 1);
  EXPECT_EQ(spam.list.GetActionCount(), 1);
  EXPECT_TRUE(spam.list.IsChanged());
  EXPECT_TRUE(spam.list.IsUpdatePending());
  // Only b was added with record true, so a and c are not waiting for an update.
  ASSERT_EQ(spam.list.GetPendingAdditions().size(), 1u);

  // Taking out a recorded addition drops it from the additions as well.
  EXPECT_EQ(spam.list.RemoveEntry(b, true), b);
  EXPECT_TRUE(spam.list.GetPendingAdditions().empty());
  EXPECT_EQ(spam.list.GetPendingRemovals().size(), 1u);
  EXPECT_EQ(b->GetListPosition(), -1);
  // Taking b out of the middle moves c from 2 to 1, while b itself gets -1, the mark of an entry
  // in no list.
  EXPECT_EQ(c->GetListPosition(), 1);
  ExpectPositionsAreIndexes(spam.list);
  EXPECT_EQ(spam.list.GetWhiteCount(), 0);

  // An entry that was never in the list is refused with null, and must leave no pending removal
  // behind.
  CSpamMail stranger;
  EXPECT_EQ(spam.list.RemoveEntry(&stranger, true), nullptr);
  EXPECT_EQ(spam.list.GetSize(), 2);
  EXPECT_EQ(spam.list.GetPendingRemovals().size(), 1u);
  // Put back and taken out again before the update (an undo, a redo and an
  // undo in the editor): still one pending removal, so it is unlinked and
  // freed once.
  spam.list.AddEntry(b, true);
  EXPECT_EQ(spam.list.RemoveEntry(b, true), b);
  EXPECT_EQ(spam.list.GetPendingRemovals().size(), 1u);
  b->m_bDeleteOnUnlink = TRUE;  // a recorded removal lives until the update; then the list deletes it
  // Removed without recording, so no update will deal with it and the test has to delete it
  // itself.
  spam.list.RemoveEntry(a, false);
  delete a;
}

TEST_F(SpamMailArrayTest, NewEntriesFromTheAddToSpamDialog) {
  Add(kSpamTypeBlack, L"known@example.com");
  CSpamSourceInfo source;
  source.m_strAddress = L"Known@Example.COM";
  EXPECT_EQ(spam.list.AddNewEntry(source), nullptr);  // a duplicate in another case
  // The address is still a duplicate, but an entry with a pattern is not the same as the plain
  // one, so it is accepted and recorded as an addition.
  source.m_strSubject = L"but with a pattern";
  CSpamMail* withPattern = spam.list.AddNewEntry(source);
  ASSERT_NE(withPattern, nullptr);
  EXPECT_EQ(withPattern->GetPatternCount(), 1);
  EXPECT_EQ(spam.list.GetPendingAdditions().back(), withPattern);
  // With neither an address nor a pattern there is nothing to match on, so no entry is made.
  CSpamSourceInfo empty;
  EXPECT_EQ(spam.list.AddNewEntry(empty), nullptr);
}

// The entries stand at 0 to 3 in the order added, and two of them share an address, so that the
// type and the excluded entry decide which is found.
TEST_F(SpamMailArrayTest, Finding) {
  CSpamMail* exact = Add(kSpamTypeBlack, L"a@example.com");
  CSpamMail* white = Add(kSpamTypeWhite, L"a@example.com");
  CSpamMail* patterned = Add(kSpamTypeBlack, L"p@example.com", {{0, 2, L"x"}, {1, 2, L"y"}});
  Add(kSpamTypeBlack, L"%@example.com");
  EXPECT_EQ(spam.list.FindIndex(L"a@example.com", -1, false, nullptr), 0);
  EXPECT_EQ(spam.list.FindIndex(L"a@example.com", kSpamTypeWhite, false, nullptr), 1);
  // Leaving out the entry at 0 lets the search go on to the white one at 1, as needed when an
  // entry is checked for duplicates of itself.
  EXPECT_EQ(spam.list.FindIndex(L"a@example.com", -1, false, exact), 1);
  // With the third argument true, entries with patterns are passed over, and so are wildcard
  // addresses: the entry at 3 has no pattern and is still not found.
  EXPECT_EQ(spam.list.FindIndex(L"p@example.com", -1, true, nullptr), -1);
  EXPECT_EQ(spam.list.FindIndex(L"%@example.com", -1, true, nullptr), -1);
  EXPECT_EQ(spam.list.FindDuplicate(L"A@EXAMPLE.COM", false, nullptr), exact);
  // The second argument makes case count, so the capitals no longer match.
  EXPECT_EQ(spam.list.FindDuplicate(L"A@EXAMPLE.COM", true, nullptr), nullptr);
  // The % is compared here as plain text, so a wildcard entry is found by its own address.
  EXPECT_EQ(spam.list.FindByAddress(L"%@example.com"), spam.list.GetAt(3));

  auto sameWhite = MakeEntry(kSpamTypeWhite, L"a@example.com");
  // The black entry at 0 has the same address, but the type is part of the comparison.
  EXPECT_EQ(spam.list.FindSameEntry(*sameWhite), white);
  // The patterns are compared as a set: the same two in another order still make the same entry.
  auto samePatterns = MakeEntry(kSpamTypeBlack, L"p@example.com", {{1, 2, L"y"}, {0, 2, L"x"}});  // other order
  EXPECT_EQ(spam.list.FindSameEntry(*samePatterns), patterned);
  auto otherPatterns = MakeEntry(kSpamTypeBlack, L"p@example.com", {{1, 2, L"z"}});
  EXPECT_EQ(spam.list.FindSameEntry(*otherPatterns), nullptr);
}

TEST_F(SpamMailArrayTest, CopyFromCopiesEveryEntry) {
  Add(kSpamTypeBlack, L"a@example.com", {{0, 2, L"x"}});
  Add(kSpamTypeWhite, L"b@example.com");
  CSpamMailArray copy;
  copy.CopyFrom(spam.list);
  ASSERT_EQ(copy.GetSize(), 2);
  // The copies are objects of their own, so changing or freeing one list does not touch the other.
  // The counters are built up as well, but a copy starts with nothing pending.
  EXPECT_NE(copy.GetAt(0), spam.list.GetAt(0));
  EXPECT_EQ(copy.GetAt(0)->GetPatternCount(), 1);
  EXPECT_EQ(copy.GetWhiteCount(), 1);
  EXPECT_FALSE(copy.IsUpdatePending());
}

// The key that posted commands carry: each entry made, new, copied or
// loaded, has its own; the key of an entry that left the list finds
// nothing there.
TEST_F(SpamMailArrayTest, EntriesAreFoundByTheirKey) {
  CSpamMail* a = Add(kSpamTypeBlack, L"a@example.com");
  CSpamMail* b = Add(kSpamTypeWhite, L"b@example.com", {{0, 2, L"x"}});
  EXPECT_EQ(spam.list.FindByEntryId(a->GetEntryId()), a);
  EXPECT_EQ(spam.list.FindByEntryId(b->GetEntryId()), b);
  // 0 is never given out as a key, so it can stand for no entry.
  EXPECT_EQ(spam.list.FindByEntryId(0), nullptr);

  CSpamMailArray copy;
  copy.CopyFrom(spam.list);
  ASSERT_TRUE(spam.list.SaveFile(false));
  CSpamMailArray loaded;
  // Reads back what SaveFile has just written. The keys of the loaded entries are new ones and not
  // those of the entries saved.
  ASSERT_TRUE(loaded.LoadFile(false, false));
  ASSERT_EQ(loaded.GetSize(), 2);
  std::set<UINT_PTR> keys;
  for (const CSpamMailArray* list : {&spam.list, &copy, &loaded}) {
    for (const CSpamMail* e : *list) {
      EXPECT_NE(e->GetEntryId(), 0u);
      keys.insert(e->GetEntryId());
    }
  }
  // Three lists of two entries each, so any key used twice would make the set smaller than 6.
  EXPECT_EQ(keys.size(), 6u);
  EXPECT_EQ(copy.FindByEntryId(a->GetEntryId()), nullptr);  // a copy is another entry

  spam.list.RemoveEntry(a, false);
  // The entry has left the list but is still alive, so its key can be read here; it is deleted
  // only afterwards.
  EXPECT_EQ(spam.list.FindByEntryId(a->GetEntryId()), nullptr);
  delete a;
}

// --- clean-up -------------------------------------------------------------------

TEST_F(SpamMailArrayTest, ACleanUpWithNothingOldOnlyShowsTheTip) {
  CSpamMail* fresh = Add(kSpamTypeBlack, L"fresh@example.com");
  // Without this the entry would have an unset time, which counts as old, and it would be cleaned
  // up.
  fresh->m_tUpdate = spam.now;
  EXPECT_EQ(spam.list.CleanUpByTimeOver(), 0u);
  ASSERT_FALSE(app.Progress().empty());
  EXPECT_EQ(app.Progress().back(), L"古い迷惑メールのクリーンアップ\r\n0件");
  EXPECT_EQ(spam.list.GetSize(), 1);
  // With the setting off the result is also 0, which tells the caller that there is nothing to
  // save.
  spam.settings.bSpamClean = FALSE;
  EXPECT_EQ(spam.list.CleanUpByTimeOver(), 0u);
}

TEST_F(SpamMailArrayTest, TheCleanUpMovesOldBlackEntriesToTheRemovedList) {
  // 181 days back is beyond the age the clean-up allows. The LL suffix makes the product a 64-bit
  // one.
  const CTime old = spam.now - CTimeSpan(181 * 86400LL);
  std::vector<CSpamMail*> olds;
  for (const wchar_t* a : {L"old1@example.com", L"old2@example.com"}) {
    CSpamMail* e = Add(kSpamTypeBlack, a);
    e->m_tUpdate = old;
    olds.push_back(e);
  }
  CSpamMail* keep = Add(kSpamTypeBlack, L"keep@example.com");
  keep->m_tUpdate = spam.now;
  olds.push_back(Add(kSpamTypeBlack, L"unset@example.com"));  // an unset time counts as old
  CSpamMail* oldWhite = Add(kSpamTypeWhite, L"white@example.com");
  oldWhite->m_tUpdate = old;  // white entries never expire

  CMailInfo* linked = spam.AddStored(kMailListReceived, MakeMail(L"old1@example.com"));
  // Linked before the clean-up, so that there is a link to old1 for it to take away.
  CSpamJudge::MatchSpamList(*linked, spam.list);
  ASSERT_TRUE(linked->IsSpam());

  const int blackBefore = spam.list.GetBlackCount();
  EXPECT_EQ(spam.list.CleanUpByTimeOver(), kSpamCleanUpSaveFlags);
  // Of four black entries only keep is left. The order was old1, old2, keep, unset, white, so keep
  // and white move up to 0 and 1.
  EXPECT_EQ(spam.list.GetBlackCount(), blackBefore - 3);
  ASSERT_EQ(spam.list.GetSize(), 2);
  EXPECT_EQ(spam.list.GetAt(0), keep);
  EXPECT_EQ(spam.list.GetAt(1), oldWhite);
  ExpectPositionsAreIndexes(spam.list);
  ASSERT_EQ(spam.removedList.GetSize(), 3);
  // The entries are moved and not deleted, so the pointers in olds are still good; each entry is
  // marked as removed.
  for (CSpamMail* e : olds) {
    EXPECT_TRUE(spam.removedList.Contains(e));
    EXPECT_TRUE(e->m_bRemovedEntry);
  }
  // The removed list therefore holds unset, old2, old1.
  EXPECT_EQ(spam.removedList.GetAt(0), olds[2]);  // walked from the last entry
  EXPECT_FALSE(linked->IsSpam());  // the stored mail was brought up to date
  EXPECT_EQ(linked->Extras().m_SpamMails.GetSize(), 0);
  // The clean-up has already unlinked the stored mail itself, so nothing is left for a later
  // update.
  EXPECT_TRUE(spam.list.GetPendingRemovals().empty());
  EXPECT_NE(app.LogBytes(AppLog::System).find("CSpamMailArray::CleanUpByTimeOver() - 3 Cleaned"), std::string::npos);
}

// --- re-judgement -----------------------------------------------------------------

TEST_F(SpamMailArrayTest, TheFullReJudgementJudgesAllStoredMail) {
  Add(kSpamTypeBlack, L"%@spam.example");
  Add(kSpamTypeBlack, L"%", {{kSpamTargetBody, kSpamMethodContains, L"pills"}});
  // Odd mails go to the received list and even ones to the deleted list, 60 each. The bodies grow
  // from 0 to 1190 filler characters, so the mails differ in the work they take.
  for (int i = 0; i < 120; ++i) {
    std::wstring body(static_cast<size_t>(i * 10), L'x');
    if (i % 3 == 0) body += L" pills";
    spam.AddStored(i % 2 ? kMailListReceived : kMailListDeleted,
                   MakeMail(i % 5 == 0 ? L"a@spam.example" : L"a@good.example", L"", {body}));
  }
  spam.list.UpdateMailInfoListAboutSpam(true, false, true, false);
  int spamReceived = 0;
  for (auto& m : spam.received) spamReceived += m->IsSpam() ? 1 : 0;
  int judgedDeleted = 0;
  // Counts links and not verdicts, so that even a match without a spam verdict would show that
  // deleted mail had been judged.
  for (auto& m : spam.deleted) judgedDeleted += m->Extras().m_SpamMails.GetSize() > 0 ? 1 : 0;
  EXPECT_EQ(judgedDeleted, 0);  // deleted mail was not asked for
  int expected = 0;
  // The same rule worked out by hand for the odd numbers: 20 multiples of 3 and 12 of 5, less 4
  // counted twice, make 28.
  for (int i = 1; i < 120; i += 2) expected += (i % 5 == 0 || i % 3 == 0) ? 1 : 0;
  EXPECT_EQ(spamReceived, expected);
  EXPECT_EQ(app.Progress().front(), L"迷惑メールリスト処理中...");
  std::string log = app.LogBytes(AppLog::System);
  // The total is 60 and not 120, as only the received mails were taken up.
  EXPECT_NE(log.find("CSpamMailArray:UpdateMailInfoListAboutSpam() : nMailInfoTotal = 60, SpamEntry = 2, "),
            std::string::npos);
}

TEST_F(SpamMailArrayTest, TheIncrementalReJudgementAppliesRemovalsAndAdditions) {
  CSpamMail* oldEntry = Add(kSpamTypeBlack, L"a@example.com");
  CMailInfo* shown = spam.AddStored(kMailListReceived, MakeMail(L"a@example.com"));
  CMailInfo* hidden = spam.AddStored(kMailListDeleted, MakeMail(L"a@example.com"));
  // Both mails start out linked to the old entry, so the update has a link to remove as well as
  // one to add.
  CSpamJudge::MatchSpamList(*shown, spam.list);
  CSpamJudge::MatchSpamList(*hidden, spam.list);
  // The arrival window is open on the received list with shown as its current mail; hidden is in
  // the deleted list, so its row is not on view.
  spam.arrival.open = true;
  spam.arrival.shownKind = kMailListReceived;
  spam.arrival.currentMail = shown;

  // A recorded removal leaves the links in stored mail until the update runs, so the entry must
  // live until then. With m_bDeleteOnUnlink set it belongs to the list, and the test may not use
  // it after RunSpamUpdate.
  spam.list.RemoveEntry(oldEntry, true);
  oldEntry->m_bDeleteOnUnlink = TRUE;
  CSpamMail* white = Add(kSpamTypeWhite, L"%@example.com", {}, true);
  ASSERT_TRUE(spam.list.RunSpamUpdate());

  for (CMailInfo* m : {shown, hidden}) {
    ASSERT_EQ(m->Extras().m_SpamMails.GetSize(), 1);
    EXPECT_EQ(m->Extras().m_SpamMails[0], white);
    EXPECT_FALSE(m->IsSpam());
  }
  EXPECT_FALSE(spam.list.IsUpdatePending());
  EXPECT_TRUE(spam.list.GetPendingAdditions().empty());
  EXPECT_TRUE(spam.list.GetPendingRemovals().empty());
  EXPECT_FALSE(spam.list.RunSpamUpdate());  // nothing pending

  // Stages 1, 2 to 5 and 0; the shown mail's row refreshed.
  EXPECT_EQ(Posted(kCmdSpamUpdateStage), (std::vector<LPARAM>{1, 2, 3, 4, 5, 0}));
  auto refreshed = Posted(kCmdRefreshArrivalMail);
  // The posted command carries the mail's key and not its address. Hidden was changed too, but has
  // no row to refresh.
  EXPECT_NE(std::find(refreshed.begin(), refreshed.end(), static_cast<LPARAM>(shown->GetEntryId())), refreshed.end());
  EXPECT_EQ(std::find(refreshed.begin(), refreshed.end(), static_cast<LPARAM>(hidden->GetEntryId())), refreshed.end());
}

TEST_F(SpamMailArrayTest, ANewRequestDuringTheAddedPhaseKeepsTheAdditionsForTheNextRun) {
  std::vector<CMailInfo*> mails;
  // Enough mail in both lists that the matching is still under way when the request arrives.
  for (int i = 0; i < 400; ++i) mails.push_back(spam.AddStored(i % 2 ? kMailListReceived : kMailListDeleted, MakeMail(L"a@example.com")));
  CSpamMail* added = Add(kSpamTypeBlack, L"a@example.com", {}, true);
  spam.requestAfterChecks = 1;  // the request comes while the groups are matched
  ASSERT_TRUE(spam.list.RunSpamUpdate());
  // The run was cut short, so the additions stay pending even though it returned true; dropping
  // them would leave the mails not yet reached unmatched for good.
  EXPECT_TRUE(spam.list.IsUpdatePending());
  ASSERT_EQ(spam.list.GetPendingAdditions().size(), 1u);

  // Switches the simulated request off, so that this run can finish.
  spam.requestAfterChecks = -1;
  ASSERT_TRUE(spam.list.RunSpamUpdate());
  EXPECT_FALSE(spam.list.IsUpdatePending());
  for (CMailInfo* m : mails) {
    // Mails reached by the first run are offered the entry again. The matching skips entries
    // already linked, so they keep a single link.
    ASSERT_EQ(m->Extras().m_SpamMails.GetSize(), 1);  // matched once, never twice
    EXPECT_EQ(m->Extras().m_SpamMails[0], added);
  }
}

TEST_F(SpamMailArrayTest, ARequestWaitingBeforeTheAddedPhaseKeepsTheAdditionsToo) {
  CMailInfo* mail = spam.AddStored(kMailListReceived, MakeMail(L"a@example.com"));
  Add(kSpamTypeBlack, L"a@example.com", {}, true);
  // The request is there before the run starts, so the added phase matches nothing and the mail
  // has no link yet.
  spam.updateRequested = true;
  spam.list.RunSpamUpdate();
  EXPECT_EQ(mail->Extras().m_SpamMails.GetSize(), 0);
  EXPECT_EQ(spam.list.GetPendingAdditions().size(), 1u);
  spam.updateRequested = false;
  spam.list.RunSpamUpdate();
  EXPECT_TRUE(mail->IsSpam());
}

TEST_F(SpamMailArrayTest, ReleasingHeldPatternsRejudgesAgainstThem) {
  CSpamMail* held = Add(kSpamTypeBlack, L"%", {{0, 2, L"x*"}});
  // Both flags are set by hand to stand for an entry whose pattern was held during matching; the
  // hold is kept on the pattern and on the entry.
  held->GetPatterns()->GetAt(0)->SetOnHold(true);
  held->SetOnHold(true);
  Add(kSpamTypeBlack, L"plain@example.com");
  EXPECT_EQ(spam.list.CountPendingPatternEntries(), 1);
  spam.list.ReleasePendingPatterns();
  EXPECT_EQ(spam.list.CountPendingPatternEntries(), 0);
  EXPECT_FALSE(held->GetPatterns()->GetAt(0)->IsOnHold());
  EXPECT_EQ(spam.updateThreadRequests.load(), 1);
  // Only the released entry is recorded as an addition: stored mail passed it over while it was
  // held, whereas the plain entry was already applied.
  ASSERT_EQ(spam.list.GetPendingAdditions().size(), 1u);
  EXPECT_EQ(spam.list.GetPendingAdditions()[0], held);
  spam.list.ReleasePendingPatterns();  // nothing held: no request
  EXPECT_EQ(spam.updateThreadRequests.load(), 1);
}

// The snapshot the editor's import compares against is a copy with no
// holds left; the list it was copied from keeps its own, and nothing else
// of the entries changes, nor any list's bookkeeping.
TEST_F(SpamMailArrayTest, ResetPatternStatesClearsTheHoldsOfACopyOnly) {
  CSpamMail* held = Add(kSpamTypeBlack, L"%", {{0, 2, L"x*"}, {1, 2, L"y"}});
  held->GetPatterns()->GetAt(1)->SetOnHold(true);
  held->SetOnHold(true);
  Add(kSpamTypeWhite, L"b@example.com");
  CSpamMailArray copy;
  copy.CopyFrom(spam.list);
  // The holds are set on the copy by hand, so the test does not depend on whether CopyFrom carries
  // them over.
  copy.GetAt(0)->GetPatterns()->GetAt(1)->SetOnHold(true);
  copy.GetAt(0)->SetOnHold(true);
  copy.ResetPatternStates();
  EXPECT_EQ(copy.CountPendingPatternEntries(), 0);
  EXPECT_FALSE(copy.GetAt(0)->GetPatterns()->GetAt(1)->IsOnHold());
  // Only the hold goes; the pattern itself has to stay for the comparison.
  EXPECT_EQ(copy.GetAt(0)->GetPatternCount(), 2);
  EXPECT_TRUE(held->IsOnHold());
  EXPECT_TRUE(held->GetPatterns()->GetAt(1)->IsOnHold());
  EXPECT_FALSE(copy.IsUpdatePending());
  EXPECT_TRUE(copy.GetPendingAdditions().empty());
}

// --- the lock ---------------------------------------------------------------------

// Access threads judge new mail while the GUI thread adds entries and takes
// them out again (deleting them): judged under the list's lock, a reader
// never sees an entry that is being destroyed.
TEST_F(SpamMailArrayTest, AccessThreadsJudgeWhileTheListChanges) {
  for (int i = 0; i < 50; ++i) Add(kSpamTypeBlack, L"%@example.com", {{kSpamTargetSubject, kSpamMethodContains, L"sale*now"}});
  std::atomic<bool> stop{false};
  std::atomic<int> judged{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      // Each reader has a mail of its own, so the spam list is the only model object that the
      // threads share.
      auto mail = MakeMail(L"a@example.com", L"big sale right now");
      while (!stop.load()) {
        CSpamJudge::JudgeSpam(*mail);
        judged.fetch_add(1);
        std::this_thread::yield();  // let the writer in now and then
      }
    });
  }
  while (judged.load() == 0) std::this_thread::yield();
  // Runs at least 100 rounds and then on until 300 judgements are done, with 20000 rounds as the
  // limit so that starved readers cannot keep it going for ever.
  for (int round = 0; round < 100 || (judged.load() < 300 && round < 20000); ++round) {
    CSpamMail* e = Add(kSpamTypeBlack, L"%@example.com", {{kSpamTargetSubject, kSpamMethodContains, L"sale"}});
    std::this_thread::yield();
    // The entry may be deleted only after RemoveEntry has returned: from then on no judgement can
    // find it in the list.
    ASSERT_EQ(spam.list.RemoveEntry(e, false), e);
    delete e;
    // Each round also replaces the oldest entry with a new one at the end, so the size stays at 50
    // and positions shift under the readers.
    CSpamMail* first = spam.list.GetAt(0);
    spam.list.RemoveEntry(first, false);
    delete first;
    Add(kSpamTypeBlack, L"%@example.com", {{kSpamTargetSubject, kSpamMethodContains, L"sale*now"}});
  }
  // Set before the joins, as the readers leave their loops only when they see it.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_GE(judged.load(), 300);
}

}  // namespace
