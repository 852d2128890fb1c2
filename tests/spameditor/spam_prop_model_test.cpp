// The entry property dialog's rules on a fake owner: the address check
// with its messages, the write-back into the list's entries in single and
// multi mode, the change test and the close question, the reset toggles
// and the type change.
#include "spameditor/spam_prop_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mailmodel/spam_mail_array.h"
#include "spameditor/pattern_clipboard.h"
#include "tests/spameditor/fake_prop_owner.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

using FakeOwner = FakePropOwner;

// Puts a heap-made entry into the list and returns the pointer, so a test can go on setting fields
// or compare with it later. A pattern, when given, becomes a body pattern with the contains
// method; null leaves the entry without patterns. Nothing here deletes the entry.
CSpamMail* AddEntry(CSpamMailArray& list, int type, const wchar_t* address, const wchar_t* pattern = nullptr) {
  auto* e = new CSpamMail;
  e->m_nType = type;
  e->SetAddress(address);
  if (pattern) e->AddPattern(kSpamTargetBody, kSpamMethodContains, pattern);
  list.AddEntry(e, false);
  return e;
}

class SpamPropModelTest : public ::testing::Test {
 protected:
  // A new entry, as the list view opens one.
  void OpenNew(int type = kSpamTypeBlack) {
    // A new model for each opening, so that a table of cases starts each time without the edits of
    // the case before. The owner is not renewed: its list, warnings and counter carry over. The
    // entry is loaded first, then BeginEdit starts the edit with the type.
    model = std::make_unique<CSpamPropModel>(owner);
    CSpamMailEx fresh;
    model->LoadEntry(fresh, false);
    model->BeginEdit(true, type);
  }
  // Column 1 holds the pattern's text. The row index comes from NewRow and not from the row count,
  // as NewRow may give back a row that is still empty instead of adding one.
  void AddPatternRow(const wchar_t* text) {
    CPatternListModel& list = model->GetPatternList();
    const int row = list.NewRow();
    list.EditCell(row, 1, text);
  }

  // The order of the members matters: they are destroyed from the last to the first, so the model
  // goes before the owner it was built on, and both go before the host and the services.
  RecordingAppServices app;
  TestMailModelHost host;
  FakeOwner owner;
  std::unique_ptr<CSpamPropModel> model;
};

// What the check says of an address, with and without a pattern.
TEST_F(SpamPropModelTest, CheckAndApplyAcceptsOrNamesTheFault) {
  // The entry the duplicate cases run into. It has no pattern, and a typed address equal to it is
  // refused only while the new entry has none either.
  AddEntry(owner.list, kSpamTypeBlack, L"taken@example.com");
  struct Case {
    const wchar_t* typed;
    const wchar_t* pattern;  // null: none
    int result;
    const wchar_t* message;  // null: accepted
    const wchar_t* stored;
  };
  const Case cases[] = {
      {L"  Foo@Example.COM\u3000", nullptr, 1, nullptr, L"foo@example.com"},
      {L"", nullptr, 0, kMsgEmptyAddress, L""},
      {L" \u3000 ", nullptr, 0, kMsgEmptyAddress, L" \u3000 "},
      {L"%", nullptr, 0, kMsgDangerousWildcard, L"%"},
      {L"%", L"win", 1, nullptr, L"%"},
      {L"*", nullptr, 0, kMsgDangerousWildcard, L"*"},
      {L"%@example.com", nullptr, 1, nullptr, L"%@example.com"},
      {L"%@%", nullptr, 0, kMsgDangerousWildcard, L"%@%"},
      {L"%%@%", nullptr, 0, kMsgDangerousWildcard, L"%%@%"},
      {L"*%@%", nullptr, 0, kMsgDangerousWildcard, L"*%@%"},
      {L"*@*.jp", nullptr, 0, kMsgDangerousWildcard, L"*@*.jp"},
      {L"Taken@example.com", nullptr, 0, kMsgDuplicateAddress, L"taken@example.com"},
      {L"taken@example.com", L"win", 1, nullptr, L"taken@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.typed)).GetString());
    OpenNew();
    // The owner outlives the model of each case, so its record is emptied here; otherwise the
    // second refused case would find two warnings and fail the count of one.
    owner.warnings.clear();
    owner.applied = 0;
    model->SetAddressText(c.typed);
    if (c.pattern) {
      model->SetUsesPatterns(true);
      AddPatternRow(c.pattern);
    }
    EXPECT_EQ(model->CheckAndApply(), c.result);
    // The result doubles as the expected number of hand-overs: an accepted entry reaches the owner
    // exactly once, a refused one not at all.
    EXPECT_EQ(owner.applied, c.result);
    if (c.message) {
      // An ASSERT, since the next line reads the first warning and must not run on an empty
      // vector.
      ASSERT_EQ(owner.warnings.size(), 1u);
      EXPECT_EQ(owner.warnings[0], c.message);
    } else {
      EXPECT_TRUE(owner.warnings.empty());
    }
    EXPECT_EQ(model->GetAddressText(), c.stored);
  }
}

// The empty rows must be dropped before the address is judged. If they still counted as patterns,
// "%" would pass here, as it does with a real pattern.
TEST_F(SpamPropModelTest, EmptyRowsGoBottomUpAndTheSwitchGoesWithTheLast) {
  OpenNew();
  model->SetAddressText(L"%");
  model->SetUsesPatterns(true);
  AddPatternRow(L"");
  model->GetPatternList().NewRow();  // reuses the empty row
  EXPECT_EQ(model->GetPatternList().GetRowCount(), 1);
  EXPECT_EQ(model->CheckAndApply(), 0);  // no pattern left: "%" alone
  EXPECT_EQ(model->GetPatternList().GetRowCount(), 0);
  EXPECT_FALSE(model->GetEdited().m_bUsePatterns);
  ASSERT_EQ(owner.warnings.size(), 1u);
  EXPECT_EQ(owner.warnings[0], kMsgDangerousWildcard);

  // With rows left, only the empty ones go.
  OpenNew();
  model->SetAddressText(L"a@example.com");
  model->SetUsesPatterns(true);
  AddPatternRow(L"one");
  AddPatternRow(L"two");
  // Empties the first of two rows, so the removal has to shift the other up: "two" is then found
  // at index 0, and the switch stays on because a row is left.
  model->GetPatternList().EditCell(0, 1, L"");
  EXPECT_EQ(model->CheckAndApply(), 1);
  ASSERT_EQ(model->GetPatternList().GetRowCount(), 1);
  EXPECT_EQ(model->GetPatternList().GetPattern(0).GetText(), L"two");
  EXPECT_TRUE(model->GetEdited().m_bUsePatterns);
}

// A new entry nobody has touched counts as unchanged although its address is empty. OK then closes
// without the check, which would have refused the empty address. Once an address is typed, the
// same close question gives kConfirm, or kAskChild when asked with true.
TEST_F(SpamPropModelTest, IsChangedTakesAnEmptyAddressForTheNewEntryPlaceholder) {
  OpenNew();
  EXPECT_EQ(model->GetTitle(), L"無題 のプロパティ");
  EXPECT_EQ(model->GetAddressText(), L"");
  EXPECT_FALSE(model->IsChanged());
  EXPECT_TRUE(model->OnOK());  // nothing typed: no check, no entry
  EXPECT_EQ(owner.applied, 0);
  EXPECT_EQ(model->QueryClose(false), CPropCloseAnswer::kClose);
  model->SetAddressText(L"a@example.com");
  EXPECT_TRUE(model->IsChanged());
  EXPECT_TRUE(model->GetChanged().address);
  EXPECT_EQ(model->QueryClose(false), CPropCloseAnswer::kConfirm);
  EXPECT_EQ(model->QueryClose(true), CPropCloseAnswer::kAskChild);
}

// The write-back into an entry, by the dialog's type.
TEST_F(SpamPropModelTest, ApplyToEntryGivesTheTypesTheirTimeAndCount) {
  // A fixed time, so that the time written into the entry can be compared exactly.
  const CTime now(2024, 6, 10, 12, 0, 0);
  struct Case {
    int type;
    CTime expectedTime;
  };
  const Case cases[] = {{kSpamTypeBlack, now}, {kSpamTypeWhite, CTime()}, {kSpamTypeAction, CTime()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    OpenNew(c.type);
    model->SetAddressText(L"new@example.com");
    ASSERT_EQ(model->CheckAndApply(), 1);
    CSpamMail entry;
    // A count that is not zero shows the difference by type: a black entry keeps its 4, white and
    // action entries are set to 0.
    entry.m_nHitCount = 4;
    model->ApplyToEntry(entry, now);
    EXPECT_EQ(entry.GetAddress(), L"new@example.com");
    EXPECT_EQ(entry.m_nType, c.type);
    EXPECT_EQ(entry.m_tUpdate.GetTime(), c.expectedTime.GetTime());
    EXPECT_EQ(entry.m_nHitCount, c.type == kSpamTypeBlack ? 4 : 0);
  }
}

// The three entries differ in what a careless write-back would level out: a has a count and a
// time, b another type and a parameter, c a pattern. Only the comment is typed, so only the
// comment may differ afterwards.
TEST_F(SpamPropModelTest, MultiModeChangesOnlyTheCommentAndKeepsMixedTypes) {
  CSpamMail* a = AddEntry(owner.list, kSpamTypeBlack, L"a@example.com");
  CSpamMail* b = AddEntry(owner.list, kSpamTypeWhite, L"b@example.com");
  CSpamMail* c = AddEntry(owner.list, kSpamTypeBlack, L"c@example.com", L"win");
  a->m_nHitCount = 3;
  a->m_tUpdate = CTime(2024, 1, 2, 3, 4, 0);
  b->m_nParam = 2;
  model = std::make_unique<CSpamPropModel>(owner);
  // Several entries are loaded one after another with true, before the single BeginEdit. As black
  // and white are mixed, the type of the edited entry is then -1, which must not be written back.
  for (CSpamMail* e : {a, b, c}) model->LoadEntry(*e, true);
  model->BeginEdit(false);
  EXPECT_EQ(model->GetTitle(), L"複数迷惑メールのプロパティ");
  EXPECT_EQ(model->GetEdited().m_nType, -1);
  EXPECT_EQ(model->GetAddressText(), L"");
  EXPECT_FALSE(model->IsChanged());
  model->SetCommentText(L"checked");
  ASSERT_EQ(model->CheckAndApply(), 1);
  const CTime now(2024, 6, 10, 12, 0, 0);
  for (CSpamMail* e : {a, b, c}) {
    // The write-back goes into a copy, so that the entry itself still holds the values expected
    // below.
    CSpamMail copy;
    copy.Copy(*e);
    model->ApplyToEntry(copy, now);
    EXPECT_EQ(copy.m_strComment, L"checked");
    EXPECT_EQ(copy.GetAddress(), e->GetAddress());
    EXPECT_EQ(copy.m_nType, e->m_nType);
    EXPECT_EQ(copy.m_nHitCount, e->m_nHitCount);
    EXPECT_EQ(copy.m_tUpdate.GetTime(), e->m_tUpdate.GetTime());
    EXPECT_EQ(copy.m_nParam, e->m_nParam);
    EXPECT_EQ(copy.GetPatternCount(), e->GetPatternCount());
  }
}

TEST_F(SpamPropModelTest, ResetTogglesEmptyAndGiveBack) {
  CSpamMail* a = AddEntry(owner.list, kSpamTypeBlack, L"a@example.com");
  a->m_nHitCount = 7;
  a->m_strComment = L"old subject";
  a->m_tUpdate = CTime(2024, 1, 2, 3, 4, 0);
  model = std::make_unique<CSpamPropModel>(owner);
  model->LoadEntry(*a, false);
  model->BeginEdit(false);
  EXPECT_EQ(model->GetEdited().m_strCountText, L"7");
  const CTime now(2024, 6, 10, 12, 30, 0);
  EXPECT_EQ(model->GetResetTip(CPropReset::kCount), L"回数の記録をリセット");
  // Each reset changes the shown text at once: the count "7" and the comment become empty, the
  // update time becomes the given time, to the minute. The entry gets the values only with
  // ApplyToEntry, where the empty count is written as 0.
  model->SetReset(CPropReset::kCount, true, now);
  model->SetReset(CPropReset::kComment, true, now);
  model->SetReset(CPropReset::kUpdate, true, now);
  EXPECT_EQ(model->GetResetTip(CPropReset::kCount), L"リセットのキャンセル");
  EXPECT_EQ(model->GetEdited().m_strCountText, L"");
  EXPECT_EQ(model->GetEdited().m_strComment, L"");
  EXPECT_EQ(model->GetEdited().m_strUpdateText, L"2024/06/10 12:30");
  CSpamMail copy;
  copy.Copy(*a);
  ASSERT_EQ(model->CheckAndApply(), 1);
  model->ApplyToEntry(copy, now);
  EXPECT_EQ(copy.m_nHitCount, 0);
  EXPECT_EQ(copy.m_strComment, L"");
  EXPECT_EQ(copy.m_tUpdate.GetTime(), now.GetTime());
  // Off again: the texts of the opening come back, and nothing is changed.
  model->SetReset(CPropReset::kCount, false, now);
  model->SetReset(CPropReset::kComment, false, now);
  model->SetReset(CPropReset::kUpdate, false, now);
  EXPECT_FALSE(model->IsChanged());
}

// SetType returns which controls the type needs, so the rule can be tested without a window. The
// types go round from white over black and action back to white.
TEST_F(SpamPropModelTest, TypeChangeShowsTheTypesControls) {
  CSpamMail* w = AddEntry(owner.list, kSpamTypeWhite, L"w@example.com");
  model = std::make_unique<CSpamPropModel>(owner);
  model->LoadEntry(*w, false);
  model->BeginEdit(false);
  CPropTypeView black = model->SetType(kSpamTypeBlack);
  EXPECT_TRUE(black.resetsEnabled);
  EXPECT_FALSE(black.iconBarShown);
  EXPECT_TRUE(model->IsChanged());
  EXPECT_TRUE(model->GetChanged().type);
  CPropTypeView action = model->SetType(kSpamTypeAction);
  EXPECT_TRUE(action.commandShown);
  EXPECT_TRUE(action.selectCommand);
  EXPECT_FALSE(action.resetsEnabled);
  CPropTypeView white = model->SetType(kSpamTypeWhite);
  EXPECT_TRUE(white.iconBarShown);
  EXPECT_EQ(model->GetEdited().m_strCountText, L"");
  // Back at the type it was loaded with, the entry is unchanged again: the test compares with the
  // opening state and does not remember that a switch took place.
  EXPECT_FALSE(model->IsChanged());
}

// Both the entry and its only pattern are on hold. A new pattern text takes the edited entry off
// hold at once, and the accepted check tells the owner the entry's id, once.
TEST_F(SpamPropModelTest, AnEntryThatIsNoLongerHeldLeavesTheHeldNode) {
  CSpamMail* e = AddEntry(owner.list, kSpamTypeBlack, L"h@example.com", L"slow*");
  e->GetPatterns()->GetAt(0)->SetOnHold(true);
  e->SetOnHold(true);
  model = std::make_unique<CSpamPropModel>(owner);
  model->LoadEntry(*e, false);
  model->BeginEdit(false);
  model->GetPatternList().EditCell(0, 1, L"fast");
  EXPECT_FALSE(model->GetEdited().IsOnHold());
  ASSERT_EQ(model->CheckAndApply(), 1);
  EXPECT_EQ(owner.unheld, (std::vector<UINT_PTR>{e->GetEntryId()}));
  CSpamMail copy;
  copy.Copy(*e);
  model->ApplyToEntry(copy, CTime(2024, 6, 10, 12, 0, 0));
  EXPECT_FALSE(copy.IsOnHold());
  EXPECT_EQ(copy.GetPatterns()->GetAt(0)->GetText(), L"fast");
}

}  // namespace

namespace {

// A chosen path reaches the shell as one word.
TEST(QuoteChosenCommandPath, QuotesWhatTheShellWouldSplitOrRead) {
  struct Case {
    const wchar_t* path;
    const wchar_t* command;
  };
  // Inside single quotes a POSIX shell expands nothing, so blanks, ";", "$" and backquotes stay
  // part of the word. A single quote cannot stand there itself: it's.sh becomes 'it'\''s.sh',
  // which closes the quotes, adds an escaped quote and opens them again. A plain path is left as
  // it is.
  const Case cases[] = {
      {L"/usr/bin/notify-send", L"/usr/bin/notify-send"},
      {L"/home/u/My Scripts/run.sh", L"'/home/u/My Scripts/run.sh'"},
      {L"/home/u/a;rm -rf ~", L"'/home/u/a;rm -rf ~'"},
      {L"/home/u/$HOME`x`", L"'/home/u/$HOME`x`'"},
      {L"/home/u/it's.sh", L"'/home/u/it'\\''s.sh'"},
      {L"/home/u/全角\u3000空白", L"'/home/u/全角\u3000空白'"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteChosenCommandPath(c.path), c.command);
}

}  // namespace

namespace {

// AddPatternsFromEntry returns how many rows it added: 1 for the one body text, then 0 for the
// same source again. The sender's address keeps its capitals until CheckAndApply makes them small.
TEST_F(SpamPropModelTest, AddToSpamRecordTurnsPatternsOnAndGoesInOnce) {
  OpenNew();
  EXPECT_FALSE(model->GetEdited().m_bUsePatterns);
  CSpamSourceInfo source;
  source.m_strAddress = L"Sender@Example.com";
  source.m_strBodyTexts.Add(L"http://spam.example/");
  model->SetAddressText(source);
  EXPECT_EQ(model->GetAddressText(), L"Sender@Example.com");
  EXPECT_EQ(model->AddPatternsFromEntry(source), 1);
  EXPECT_TRUE(model->GetEdited().m_bUsePatterns);
  EXPECT_TRUE(model->GetPatternList().IsListEnabled());
  EXPECT_EQ(model->AddPatternsFromEntry(source), 0);
  EXPECT_EQ(model->TakeRetestTargets(), 0xFFu);  // the switch turned on: everything again
  ASSERT_EQ(model->CheckAndApply(), 1);
  EXPECT_EQ(model->GetAddressText(), L"sender@example.com");
}

}  // namespace

// The window opening its test pane: it grows inside the work area, then
// the pane's rows give way down to their least height, and the list
// keeps its least (several rows) wherever the screen allows it.
TEST(SpamPropPaneSpace, TheListKeepsSeveralRowsWhenThePaneOpensOnALowScreen) {
  // A window of 545 pixels whose list is 150 high; opened, the pane adds
  // 350 (rows of 300 and the verdict): 445 besides the list and the rows.
  const struct {
    // The split is given as window, list, rows.
    int area, wanted;
    CPropPaneSplit split;
  } cases[] = {
      {1200, 895, {895, 150, 300}},   // room for everything
      {1200, 1000, {1000, 255, 300}}, // a taller window: the list has the rest
      {800, 895, {800, 125, 230}},    // 1280x800: the rows scroll, the list keeps its least
      {768, 895, {768, 125, 198}},    // the same under a panel
      {600, 895, {600, 89, 66}},      // 1024x600: both at their least, the list the rest
      {480, 895, {480, 17, 18}},      // lower still: the list keeps half
  };
  // The window takes the smaller of wanted and area, and what is left after the fixed 445 is
  // shared. For 800 that is 355: the list gets its least 125, the rows 230. For 600 it is 155: the
  // rows stop at 66, the list has 89. For 480 it is 35, less than the rows and the list need at
  // least, and is halved to 17 and 18.
  for (const auto& c : cases) {
    CPropPaneSpace space;
    space.areaHeight = c.area;
    space.wantedHeight = c.wanted;
    space.fixedHeight = 445;
    space.rowsFull = 300;
    space.rowsLeast = 66;
    space.listLeast = 125;
    const CPropPaneSplit got = SplitPaneSpace(space);
    EXPECT_EQ(got.windowHeight, c.split.windowHeight) << c.area << " " << c.wanted;
    EXPECT_EQ(got.listHeight, c.split.listHeight) << c.area << " " << c.wanted;
    EXPECT_EQ(got.rowsHeight, c.split.rowsHeight) << c.area << " " << c.wanted;
  }
}
