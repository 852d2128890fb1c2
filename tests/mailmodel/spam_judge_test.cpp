// Judgement: which entries match a mail, the precedence of the slots the
// verdicts come from, the counters a hit moves, and restoring the links of
// loaded mail.
#include "mailmodel/spam_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/recording_app_services.h"

namespace {

class SpamJudgeTest : public testing::Test {
 protected:
  // The unique pointer is released because the list takes the raw one. The returned pointer is
  // only a handle for comparing, good while the entry stays in spam.list. Passing false leaves the
  // pending additions alone.
  CSpamMail* Add(int type, const wchar_t* address, std::vector<PatternSpec> patterns = {}) {
    CSpamMail* e = MakeEntry(type, address, std::move(patterns)).release();
    spam.list.AddEntry(e, false);
    return e;
  }

  // Declared before spam, so it is constructed first and destroyed last; the host can count on
  // these services for its whole life.
  RecordingAppServices app;
  TestMailModelHost spam;
};

struct EntrySpec {
  int type;
  const wchar_t* address;
  const wchar_t* subjectPattern;  // null: none
};

// One row of the table. The indexes name the entry expected in each verdict slot, while matched
// counts every linked entry, including those that a stronger slot overrides. Only a winning black
// entry is expected to raise its hit count; white and action entries stay at 0 even when their hit
// is recorded.
struct PrecedenceCase {
  const char* name;
  std::vector<EntrySpec> entries;
  bool spam;
  int spamEntry;    // index in entries, -1 none
  int whiteEntry;   // index, -1 none
  int actionEntry;  // index, -1 none
  int matched;      // entries that matched
  std::vector<int> hits;  // hit counts after recording the cycle's hits
};

const int B = kSpamTypeBlack, W = kSpamTypeWhite, A = kSpamTypeAction;

const PrecedenceCase kPrecedence[] = {
    {"no entry matches", {{B, L"other@example.com", nullptr}}, false, -1, -1, -1, 0, {0}},
    {"a black entry", {{B, L"spam@example.com", nullptr}}, true, 0, -1, -1, 1, {1}},
    {"white before black", {{B, L"spam@example.com", nullptr}, {W, L"%@example.com", nullptr}}, false, -1, 1, -1, 2, {0, 0}},
    {"white earlier in the list", {{W, L"spam@example.com", nullptr}, {B, L"%@example.com", nullptr}}, false, -1, 0, -1, 2, {0, 0}},
    {"exact before wildcard, whatever the order",
     {{B, L"%@example.com", nullptr}, {B, L"spam@example.com", nullptr}}, true, 1, -1, -1, 2, {0, 1}},
    {"two wildcards: the earlier one",
     {{B, L"%@example.com", nullptr}, {B, L"spam@%.com", nullptr}}, true, 0, -1, -1, 2, {1, 0}},
    {"only an action entry", {{A, L"spam@example.com", nullptr}}, false, -1, -1, 0, 1, {0}},
    {"action and black", {{A, L"%", L"offer"}, {B, L"spam@example.com", nullptr}}, true, 1, -1, 0, 2, {0, 1}},
    {"a pattern that does not match", {{B, L"%", L"nothing like it"}}, false, -1, -1, -1, 0, {0}},
    {"a pattern that matches", {{B, L"%", L"offer"}}, true, 0, -1, -1, 1, {1}},
    {"white wildcard beats black exact", {{B, L"spam@example.com", nullptr}, {W, L"%", L"offer"}}, false, -1, 1, -1, 2, {0, 0}},
};

TEST_F(SpamJudgeTest, PrecedenceOfTheVerdicts) {
  for (const PrecedenceCase& c : kPrecedence) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty list, so that an index in the row is also the entry's
    // position in the list.
    spam.list.RemoveAll(true);
    std::vector<CSpamMail*> entries;
    for (const EntrySpec& e : c.entries) {
      std::vector<PatternSpec> patterns;
      if (e.subjectPattern) patterns.push_back({kSpamTargetSubject, kSpamMethodContains, e.subjectPattern});
      entries.push_back(Add(e.type, e.address, patterns));
    }
    // The display name and the capitals are deliberate: the lower-case addresses of the table
    // match only if the address is taken out of the brackets and compared without regard to case.
    auto mail = MakeMail(L"Spammer <SPAM@example.com>", L"a special offer");
    CSpamJudge::JudgeSpam(*mail);
    EXPECT_EQ(mail->IsSpam() != FALSE, c.spam);
    // An index of -1 expects null, and the test for it comes before the cast, which would turn -1
    // into a huge subscript.
    EXPECT_EQ(mail->GetMatchedSpamEntry(), c.spamEntry >= 0 ? entries[static_cast<size_t>(c.spamEntry)] : nullptr);
    EXPECT_EQ(mail->GetMatchedWhiteEntry(), c.whiteEntry >= 0 ? entries[static_cast<size_t>(c.whiteEntry)] : nullptr);
    EXPECT_EQ(mail->GetMatchedActionEntry(), c.actionEntry >= 0 ? entries[static_cast<size_t>(c.actionEntry)] : nullptr);
    EXPECT_EQ(mail->Extras().m_SpamMails.GetSize(), c.matched);

    // The cycle's hits: the spam entry when the mail was deleted, the white
    // and action entries of the mail.
    const CTime cycle(1717000000);
    // The spam entry is null when a white entry decided, so in "white before black" the black
    // entry matched but gets no hit.
    if (CSpamMail* e = mail->GetMatchedSpamEntry()) spam.list.RecordHitLocked(e, cycle, mail.get());
    if (CSpamMail* e = mail->GetMatchedWhiteEntry()) e->RecordHit(cycle, mail.get());
    if (CSpamMail* e = mail->GetMatchedActionEntry()) e->RecordHit(cycle, mail.get());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i]->m_nHitCount, c.hits[i]) << "entry " << i;
      // A hit also sets the entry's update time to that of the cycle. The clean-up of old black
      // entries goes by this time, so an entry that still hits stays young.
      if (entries[i]->GetType() == kSpamTypeBlack && c.hits[i] > 0) {
        EXPECT_EQ(entries[i]->m_tUpdate, cycle);
      }
    }
  }
}

// Most stored mails match nothing: their judgement makes no block for the
// links, and a link made later is kept in one.
TEST_F(SpamJudgeTest, AJudgementThatFindsNothingMakesNoBlockForLinks) {
  // Another domain than the mail's, so neither the judgement nor the linking has anything to
  // store.
  Add(B, L"%@example.org");
  auto mail = MakeMail(L"a@example.com");
  CSpamJudge::JudgeSpam(*mail);
  CSpamJudge::LinkSpamEntries(*mail);
  EXPECT_FALSE(mail->HasExtras());
  EXPECT_FALSE(mail->IsBlackMatched());
  // The same mail is judged again once an entry fits it. The block now appears and holds one link,
  // as the example.org entry still does not match.
  Add(B, L"%@example.com");
  CSpamJudge::JudgeSpam(*mail);
  EXPECT_TRUE(mail->HasExtras());
  EXPECT_TRUE(mail->IsSpam());
  EXPECT_EQ(mail->Extras().m_SpamMails.GetSize(), 1);
}

TEST_F(SpamJudgeTest, AJudgementKeepsTheArraysStorage) {
  Add(B, L"%@example.com");
  auto mail = MakeMail(L"a@example.com");
  CSpamJudge::JudgeSpam(*mail);
  // Taken while one link is stored. The second judgement has to empty the array, since its entry
  // has left the list, yet keep the allocation for the next links.
  const INT_PTR capacity = mail->Extras().m_SpamMails.GetCapacity();
  spam.list.RemoveAll(true);
  CSpamJudge::JudgeSpam(*mail);
  EXPECT_EQ(mail->Extras().m_SpamMails.GetSize(), 0);
  EXPECT_EQ(mail->Extras().m_SpamMails.GetCapacity(), capacity);
  EXPECT_FALSE(mail->IsBlackMatched());
}

// Many entries repeat one pattern, and a mail's judgement answers the
// repeats from the first outcome. A pattern on hold fails (and holds its
// entry) whatever an equal pattern gave, and an equal pattern whose forms
// were derived under other fields is not answered for.
TEST_F(SpamJudgeTest, EqualPatternsOfSeveralEntries) {
  // The * spans any run of characters, so this pattern matches the body "buy it now".
  const std::vector<PatternSpec> body = {{kSpamTargetBody, kSpamMethodContains, L"buy*now"}};
  const std::vector<PatternSpec> subject = {{kSpamTargetSubject, kSpamMethodContains, L"Offer"}};
  struct HoldCase {
    const char* name;
    int held;  // entry whose pattern is on hold, -1 none
  };
  // With the first held, its failure must not be passed on to the equal patterns of entries 1 and
  // 2. With a later one held, the success of entry 0 must not be passed on to it.
  for (const HoldCase& c : {HoldCase{"none held", -1}, HoldCase{"the first held", 0}, HoldCase{"a later one held", 1}}) {
    SCOPED_TRACE(c.name);
    spam.list.RemoveAll(true);
    std::vector<CSpamMail*> entries;
    // The third entry is white, so an outcome is also shared between entries of different types.
    for (int i = 0; i < 3; ++i) entries.push_back(Add(i == 2 ? W : B, L"%", body));
    // Folded at SetText, compared unfolded: "Offer" kept its lower-case form.
    CSpamMail* derived = Add(B, L"%", {{kSpamTargetSubject, kSpamMethodContains, L"Offer", 0, 1}});
    // Changing the field directly leaves the form derived earlier in place. This pattern and the
    // one of plain now have equal text and equal fields but different outcomes, so an outcome
    // reused on those alone would be wrong for one of them.
    derived->GetPatterns()->GetAt(0)->m_nCase = 0;
    CSpamMail* plain = Add(B, L"%", subject);
    // Only the pattern is put on hold here; the entry's own flag is expected to follow from the
    // matching.
    if (c.held >= 0) entries[static_cast<size_t>(c.held)]->GetPatterns()->GetAt(0)->SetOnHold(true);

    auto mail = MakeMail(L"a@example.com", L"an offer", {L"buy it now"});
    CSpamJudge::MatchSpamList(*mail, spam.list);
    std::vector<const CSpamMail*> matched;
    for (INT_PTR i = 0; i < mail->Extras().m_SpamMails.GetSize(); ++i)
      matched.push_back(static_cast<CSpamMail*>(mail->Extras().m_SpamMails[i]));
    std::vector<const CSpamMail*> expected;
    for (int i = 0; i < 3; ++i) {
      // Links come in list order, so the expected list is built in that order too. With entry 1
      // held it is entry 0, entry 2 and then derived.
      if (i != c.held) expected.push_back(entries[static_cast<size_t>(i)]);
      EXPECT_EQ(entries[static_cast<size_t>(i)]->IsOnHold(), i == c.held) << "entry " << i;
    }
    // Each of the last two alone, as the judgement of it by itself sees it.
    for (CSpamMail* e : {derived, plain}) {
      // A fresh mail and a single entry leave no earlier outcome to reuse, so this gives the true
      // answer for each pattern.
      CSpamMail* const one[] = {e};
      auto alone = MakeMail(L"a@example.com", L"an offer", {L"buy it now"});
      CSpamJudge::MatchEntries(*alone, one);
      if (alone->Extras().m_SpamMails.GetSize() == 1) expected.push_back(e);
    }
    EXPECT_EQ(matched, expected);
    // Pins the two answers as different: the folded "offer" is found in "an offer", the unfolded
    // "Offer" is not. If they agreed, the comparison above would prove nothing about reuse.
    EXPECT_NE(std::find(matched.begin(), matched.end(), derived), matched.end());
    EXPECT_EQ(std::find(matched.begin(), matched.end(), plain), matched.end());
  }
}

TEST_F(SpamJudgeTest, IncrementalMatchingAndUnmatching) {
  CSpamMail* wild = Add(B, L"%@example.com");
  CSpamMail* exact = Add(B, L"a@example.com");
  CSpamMail* white = Add(W, L"a@%");
  auto mail = MakeMail(L"a@example.com");

  // Offered in the reverse of the list order, wild being at 0 and exact at 1. Links are appended
  // as offered, so exact comes first until they are sorted.
  CSpamMail* const later[] = {exact, wild};
  CSpamJudge::MatchEntries(*mail, later);
  ASSERT_EQ(mail->Extras().m_SpamMails.GetSize(), 2);
  EXPECT_EQ(mail->Extras().m_SpamMails[0], exact);
  EXPECT_EQ(mail->Extras().m_pFirstSpamMail[kSlotBlackExact], exact);
  EXPECT_EQ(mail->Extras().m_pFirstSpamMail[kSlotBlackWildcard], wild);

  // Offered again (a re-run), nothing is linked twice.
  CSpamJudge::MatchEntries(*mail, later);
  EXPECT_EQ(mail->Extras().m_SpamMails.GetSize(), 2);

  CSpamMail* const addWhite[] = {white};
  CSpamJudge::MatchEntries(*mail, addWhite);
  // Both black slots are still filled; the white match alone turns the verdict.
  EXPECT_FALSE(mail->IsSpam());

  // Out of list order now: sorting restores it.
  CSpamJudge::SortMatchedSpamEntries(*mail);
  EXPECT_EQ(mail->Extras().m_SpamMails[0], wild);
  EXPECT_EQ(mail->Extras().m_SpamMails[1], exact);
  EXPECT_EQ(mail->Extras().m_SpamMails[2], white);

  // Every occurrence goes.
  mail->EditExtras().m_SpamMails.Add(exact);
  CSpamMail* const gone[] = {exact, white};
  CSpamJudge::UnmatchEntries(*mail, gone);
  ASSERT_EQ(mail->Extras().m_SpamMails.GetSize(), 1);
  EXPECT_EQ(mail->Extras().m_SpamMails[0], wild);
  // The slots are worked out again from what is left: the exact one empties, the wildcard one
  // stays, and without the white entry the mail is spam once more.
  EXPECT_EQ(mail->Extras().m_pFirstSpamMail[kSlotBlackExact], nullptr);
  EXPECT_EQ(mail->Extras().m_pFirstSpamMail[kSlotBlackWildcard], wild);
  EXPECT_TRUE(mail->IsSpam());
}

struct LinkCase {
  const char* name;
  std::vector<DWORD> stored;
  const wchar_t* from;
  BOOL linked;
  int matched;
};

TEST_F(SpamJudgeTest, RestoringTheLinksOfLoadedMail) {
  Add(B, L"a@example.com");  // 0
  Add(B, L"%@example.com");  // 1
  Add(W, L"b@example.com");  // 2
  const LinkCase cases[] = {
      {"positions that hold", {0, 1}, L"a@example.com", TRUE, 2},
      {"a position at the entry count", {0, 3}, L"a@example.com", FALSE, 2},
      {"a position of an entry that no longer matches", {2}, L"a@example.com", FALSE, 2},
      {"a stored -1", {0xFFFFFFFF}, L"a@example.com", FALSE, 2},
      {"nothing stored, nothing matches", {}, L"c@other.example", TRUE, 0},
      {"nothing stored, something matches", {}, L"c@example.com", FALSE, 1},
  };
  for (const LinkCase& c : cases) {
    auto mail = MakeMail(c.from);
    for (DWORD p : c.stored) mail->EditExtras().m_nSpamIndices.Add(p);
    CSpamJudge::LinkSpamEntries(*mail);
    EXPECT_EQ(mail->m_bSpamLinked, c.linked) << c.name;
    EXPECT_EQ(mail->Extras().m_SpamMails.GetSize(), c.matched) << c.name;
  }
}

TEST_F(SpamJudgeTest, RestoringTheLinksOfAWholeList) {
  Add(B, L"a@example.com");
  CMailInfoList empty;
  EXPECT_TRUE(CSpamJudge::SetSpamMailPointer(empty));

  CMailInfoList list;
  for (int i = 0; i < 200; ++i) {
    // Odd mails match entry 0 and have it stored; even ones match nothing and store nothing. Both
    // kinds count as restored, hence TRUE and 100 spam mails out of 200.
    auto mail = MakeMail(i % 2 ? L"a@example.com" : L"x@example.net");
    if (i % 2) mail->EditExtras().m_nSpamIndices.Add(0);
    list.AddTail(mail.release());
  }
  EXPECT_TRUE(CSpamJudge::SetSpamMailPointer(list));
  int spamCount = 0;
  // GetNext returns the mail at pos and moves pos on, so it may be called only once per turn.
  for (POSITION pos = list.GetHeadPosition(); pos;) spamCount += list.GetNext(pos)->IsSpam() ? 1 : 0;
  EXPECT_EQ(spamCount, 100);

  list.GetHead()->m_strFrom = L"a@example.com";  // no stored link, but matches now
  // The address is derived from m_strFrom, so it has to be extracted again after the change for
  // the matching to see it.
  list.GetHead()->ExtractFromAddress();
  std::vector<CMailInfoList*> lists = {&list};
  // One mail whose links do not hold makes the result FALSE for the whole call. This overload is
  // also told the kind of list, and its progress text names received mail.
  EXPECT_FALSE(CSpamJudge::SetSpamMailPointer(kMailListReceived, lists));
  // Asserted, not just expected, because back() on an empty container is undefined.
  ASSERT_FALSE(app.Progress().empty());
  EXPECT_EQ(app.Progress().back(), L"迷惑メールリストと受信メールとの関係構築中...");
}

}  // namespace
