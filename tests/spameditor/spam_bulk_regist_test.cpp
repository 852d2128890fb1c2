// Bulk registration's items and the spam options' effects on the list.
#include "spameditor/spam_bulk_regist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// The type, address and pattern are set before AddEntry, so the list receives a finished entry. A
// null bodyPattern makes an entry that judges by address alone. The pointer is returned so that a
// test can look at the entry afterwards.
CSpamMail* AddListEntry(CSpamMailArray& list, int type, const wchar_t* address, const wchar_t* bodyPattern = nullptr) {
  auto* e = new CSpamMail;
  e->m_nType = type;
  e->SetAddress(address);
  if (bodyPattern) e->AddPattern(kSpamTargetBody, kSpamMethodContains, bodyPattern);
  list.AddEntry(e, false);
  return e;
}

// Copied into standard strings so that a whole list can be compared in one expectation, order
// included.
std::vector<std::wstring> Items(const CStringArray& a) {
  std::vector<std::wstring> out;
  for (const CString& s : a) out.push_back(s.str());
  return out;
}

class SpamBulkTest : public ::testing::Test {
 protected:
  RecordingAppServices app;
  TestMailModelHost host;
  CSpamMailArray list;
};

TEST_F(SpamBulkTest, ItemsSplitAtEveryBreakAndSeparatorOnce) {
  AddListEntry(list, kSpamTypeBlack, L"plain@x.jp");
  AddListEntry(list, kSpamTypeBlack, L"%@wild.jp");
  AddListEntry(list, kSpamTypeBlack, L"pattern@x.jp", L"win");
  struct Case {
    const wchar_t* text;
    int type;
    std::vector<std::wstring> added;
    // Items made up of nothing but wildcards and an at sign; they are reported back, while
    // duplicates and empty items vanish silently.
    std::vector<std::wstring> refused;
  };
  const Case cases[] = {
      {L"A@x.jp\r\nb@y.jp,c@z.jp;a@x.jp", kSpamTypeBlack, {L"a@x.jp", L"b@y.jp", L"c@z.jp"}, {}},
      {L"A@x.jp\nb@y.jp,c@z.jp;a@x.jp", kSpamTypeBlack, {L"a@x.jp", L"b@y.jp", L"c@z.jp"}, {}},
      {L"A@x.jp\rb@y.jp\r\n\r\nc@z.jp", kSpamTypeBlack, {L"a@x.jp", L"b@y.jp", L"c@z.jp"}, {}},
      {L"  d@x.jp \u3000,D@X.JP", kSpamTypeBlack, {L"d@x.jp"}, {}},
      {L"Plain@x.jp", kSpamTypeBlack, {}, {}},
      {L"Plain@x.jp", kSpamTypeWhite, {L"plain@x.jp"}, {}},
      {L"%@wild.jp;pattern@x.jp", kSpamTypeBlack, {L"%@wild.jp", L"pattern@x.jp"}, {}},
      {L",;\r\n  ;\n", kSpamTypeBlack, {}, {}},
      {L"%\n*\n%@%\ne@x.jp\n*%@%", kSpamTypeBlack, {L"e@x.jp"}, {L"%", L"*", L"%@%", L"*%@%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.text)).GetString());
    CBulkRegistResult result;
    SplitBulkAddresses(c.text, c.type, list, result);
    EXPECT_EQ(Items(result.addresses), c.added);
    EXPECT_EQ(Items(result.refused), c.refused);
  }
}

// No refused items give an empty message, so a caller can test for that. Otherwise each item
// stands on a line of its own, which the search for the joined lines proves along with their
// order.
TEST_F(SpamBulkTest, RefusedItemsAreNamed) {
  CStringArray refused;
  EXPECT_EQ(FormatBulkRefusedMessage(refused), L"");
  refused.Add(L"%");
  refused.Add(L"%@%");
  const CString message = FormatBulkRefusedMessage(refused);
  EXPECT_NE(message.Find(L"\r\n%\r\n%@%"), -1);
}

// Stores by writing to fresh settings and reading them back, so stored holds the values as the
// settings keep them, bounds applied. The two counters show how often the code under test stored
// and asked for a re-match.
class CountingOptionHost : public ISpamOptionHost {
 public:
  CSpamOptionValues GetSpamOptions() override { return stored; }
  void StoreSpamOptions(const CSpamOptionValues& values) override {
    CAppSettings settings;
    WriteSpamOptions(values, settings);
    stored = ReadSpamOptions(settings);
    ++stores;
  }
  void StartSpamUpdateThread() override { ++rematches; }
  CSpamOptionValues stored;
  int stores = 0;
  int rematches = 0;
};

// The limits 5 and 20 lie on either side of the default, which before holds. The shorter one is
// tried first, because the longer one releases the pattern and would leave nothing to check.
TEST_F(SpamBulkTest, LongerLimitReleasesHeldPatternsShorterDoesNot) {
  CSpamMail* held = AddListEntry(list, kSpamTypeBlack, L"h@x.jp", L"slow*");
  // The hold is marked on the pattern and on its entry, and a release has to clear both; the last
  // checks look at each.
  held->GetPatterns()->GetAt(0)->SetOnHold(true);
  held->SetOnHold(true);
  CountingOptionHost options;
  CSpamOptionValues before;
  CSpamOptionValues shorter = before;
  shorter.patternMatchLimitTime = 5;
  EXPECT_FALSE(ApplySpamOptionEffects(before, shorter, list, options).released);
  EXPECT_TRUE(held->IsPatternPending());
  CSpamOptionValues longer = before;
  longer.patternMatchLimitTime = 20;
  EXPECT_TRUE(ApplySpamOptionEffects(before, longer, list, options).released);
  EXPECT_FALSE(held->IsPatternPending());
  EXPECT_FALSE(held->GetPatterns()->GetAt(0)->IsOnHold());
  // Releasing alone does not start the re-match thread.
  EXPECT_EQ(options.rematches, 0);
}

TEST_F(SpamBulkTest, BodyReadingChangeRejudgesOnceOnTheRematchThread) {
  CSpamMail* body = AddListEntry(list, kSpamTypeBlack, L"b@x.jp", L"offer");
  AddListEntry(list, kSpamTypeBlack, L"plain@x.jp");
  CountingOptionHost options;
  CSpamOptionValues before;
  // Equal values before and after must cause no work at all.
  EXPECT_FALSE(ApplySpamOptionEffects(before, before, list, options).rejudged);
  EXPECT_EQ(options.rematches, 0);
  EXPECT_FALSE(list.IsUpdatePending());

  CSpamOptionValues after = before;
  // Negated instead of set to a fixed value, so that it differs whatever the default is.
  after.matchStopInAttach = !before.matchStopInAttach;
  EXPECT_TRUE(ApplySpamOptionEffects(before, after, list, options).rejudged);
  EXPECT_EQ(options.rematches, 1);
  // The re-match unlinks the body entry's mail and judges it anew; the
  // entry without a body pattern reads the body not at all.
  EXPECT_TRUE(list.IsUpdatePending());
  EXPECT_EQ(list.GetPendingAdditions(), std::vector<CSpamMail*>{body});
  EXPECT_EQ(list.GetPendingRemovals(), std::vector<CSpamMail*>{body});
}

// Every value goes to its own key and comes back; the spin values are
// kept inside their bounds; Logging lives in [Data].
TEST_F(SpamBulkTest, OptionsGoToTheirKeysAndBack) {
  CSpamOptionValues v;
  v.logging = false;
  v.commentUpdateSubject = false;
  v.clean = false;
  v.cleanPeriod = 365;
  v.verify = false;
  // The one flag that is true: if its key were swapped with that of another flag, the values read
  // back would differ.
  v.autoOpen = true;
  v.insertTop = false;
  v.autoClose = false;
  v.matchStopInAttach = false;
  v.patternMatchLimitTime = 40;
  CAppSettings settings;
  WriteSpamOptions(v, settings);
  EXPECT_EQ(settings.data.m_bSpamLogging, FALSE);
  EXPECT_EQ(settings.spam.m_bAutoOpen, TRUE);
  EXPECT_EQ(settings.spam.m_nCleanPeriod, 365);
  EXPECT_EQ(settings.spam.m_nPatternMatchLimitTime, 40);
  const CSpamOptionValues back = ReadSpamOptions(settings);
  // The table holds pointers to members, so a check box option added to it is compared here
  // without a change to the test.
  for (const CSpamOptionCheck& c : kSpamOptionChecks) EXPECT_EQ(back.*c.value, v.*c.value) << c.name;
  EXPECT_EQ(back.cleanPeriod, 365);
  EXPECT_EQ(back.patternMatchLimitTime, 40);

  struct Bound {
    int period, limit, wantPeriod, wantLimit;
  };
  // Both values are pushed past the same end at once: 0 and 0 are raised to 1 and 1, 5000 and 600
  // are cut to the two maxima. The 365 and 40 above lie inside the bounds and pass unchanged.
  for (const Bound& b : {Bound{0, 0, 1, 1}, Bound{5000, 600, kCleanPeriodMax, kMatchLimitMax}}) {
    v.cleanPeriod = b.period;
    v.patternMatchLimitTime = b.limit;
    WriteSpamOptions(v, settings);
    EXPECT_EQ(settings.spam.m_nCleanPeriod, b.wantPeriod);
    EXPECT_EQ(settings.spam.m_nPatternMatchLimitTime, b.wantLimit);
  }
}

// OK compares with what was stored before it: a raised limit releases
// the held patterns even when the dialog's own start values were stale.
TEST_F(SpamBulkTest, OkStoresThenAppliesAgainstTheStoredValues) {
  CSpamMail* held = AddListEntry(list, kSpamTypeBlack, L"h@x.jp", L"slow*");
  held->GetPatterns()->GetAt(0)->SetOnHold(true);
  held->SetOnHold(true);
  CountingOptionHost options;
  // The old limit exists only in the host. ApplySpamOptions has to read it before it stores the
  // new values; read afterwards, it would compare 30 with 30 and release nothing.
  options.stored.patternMatchLimitTime = 10;
  CSpamOptionValues after = options.stored;
  after.patternMatchLimitTime = 30;
  after.autoOpen = true;
  const CSpamOptionEffects effects = ApplySpamOptions(after, list, options);
  EXPECT_EQ(options.stores, 1);
  EXPECT_TRUE(options.stored.autoOpen);
  EXPECT_TRUE(effects.released);
  // matchStopInAttach is the same before and after, so the raised limit releases but does not
  // judge again.
  EXPECT_FALSE(effects.rejudged);
  EXPECT_FALSE(held->IsPatternPending());
}

}  // namespace
