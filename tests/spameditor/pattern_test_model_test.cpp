// The entry dialog's test pane: which rows decide the verdict, what a
// pass tests and in which order, the 200 ms pass on a clock the test
// keeps, and matching that never holds the pane up.
#include "spameditor/pattern_test_model.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "mailmodel/spam_mail_array.h"
#include "spameditor/pattern_clipboard.h"
#include "spameditor/spam_prop_model.h"
#include "tests/spameditor/fake_prop_owner.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

using PaneOwner = FakePropOwner;

// Runs each job at once, or keeps it until the test lets it finish; and
// records what each job tested.
class TestRunner : public IPatternTestRunner {
 public:
  void Run(std::shared_ptr<const CPatternTestJob> job, std::function<void(CPatternTestOutcome)> done) override {
    targets.push_back(job->targets);
    if (hold) {
      held.push_back({job, std::move(done)});
      return;
    }
    done(RunPatternTestJob(*job));
  }
  bool hold = false;
  std::vector<std::vector<int>> targets;
  std::vector<std::pair<std::shared_ptr<const CPatternTestJob>, std::function<void(CPatternTestOutcome)>>> held;
};

struct PatternSpec {
  int target;
  int method;
  const wchar_t* text;
};

class PatternTestPaneTest : public ::testing::Test {
 protected:
  void Open(const wchar_t* address, std::vector<PatternSpec> patterns) {
    CSpamMail entry;
    entry.SetAddress(address);
    for (const PatternSpec& p : patterns) entry.AddPattern(p.target, p.method, p.text);
    dialog = std::make_unique<CSpamPropModel>(owner);
    dialog->LoadEntry(entry, false);
    dialog->BeginEdit(false);
    pane = std::make_unique<CPatternTestModel>(*dialog, runner);
    pane->SetTestMode(true);
  }
  // The next pass, 200 ms on.
  bool Pass(const CTestPaneEnvironment& env = {}) {
    now += kTestPassPeriodMs;
    return pane->Tick(now, env);
  }

  RecordingAppServices app;
  TestMailModelHost host;
  PaneOwner owner;
  TestRunner runner;
  std::unique_ptr<CSpamPropModel> dialog;
  std::unique_ptr<CPatternTestModel> pane;
  uint64_t now = 0;
};

// What the rows say about a sample, and the verdict.
TEST_F(PatternTestPaneTest, VerdictNeedsEveryUsedRow) {
  struct Case {
    const char* name;
    const wchar_t* address;
    std::vector<PatternSpec> patterns;
    const wchar_t* sampleAddress;
    const wchar_t* subject;
    const wchar_t* body;
    const wchar_t* attachments;
    const wchar_t* verdict;
  };
  const Case cases[] = {
      {"no patterns: the address decides", L"%@example.com", {}, L"a@example.com", L"", L"", L"", kTestVerdictMatched},
      {"no patterns, another domain", L"%@example.com", {}, L"a@other.com", L"", L"", L"", kTestVerdictNoMatch},
      // As the check will store it: trimmed, without the full-width space.
      {"an address typed with blanks", L" Spam@Example.JP\u3000", {}, L"spam@example.jp", L"", L"", L"",
       kTestVerdictMatched},
      {"body and title both match", L"%", {{1, 2, L"offer"}, {0, 2, L"win"}}, L"x@y.jp", L"you win", L"an offer", L"",
       kTestVerdictMatched},
      {"the title does not", L"%", {{1, 2, L"offer"}, {0, 2, L"win"}}, L"x@y.jp", L"hello", L"an offer", L"",
       kTestVerdictNoMatch},
      {"one of the names is enough", L"%", {{3, 0, L"*.exe"}}, L"x@y.jp", L"", L"", L"readme.txt,setup.exe",
       kTestVerdictMatched},
      {"none of the names", L"%", {{3, 0, L"*.exe"}}, L"x@y.jp", L"", L"", L"readme.txt,setup.zip", kTestVerdictNoMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.address, c.patterns);
    pane->SetText(kTestRowAddress, c.sampleAddress);
    pane->SetText(kSpamTargetSubject + 1, c.subject);
    pane->SetText(kSpamTargetBody + 1, c.body);
    pane->SetText(kSpamTargetAttachment + 1, c.attachments);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(pane->GetVerdictText(), c.verdict);
    EXPECT_TRUE(pane->IsVerdictShown());
    EXPECT_EQ(pane->GetRowView(kTestRowVerdict).icon,
              CString(c.verdict) == kTestVerdictMatched ? kTestIconVerdictMatched : kTestIconNoMatch);
  }
  // The title row that failed shows so, the body row its flag, and the
  // body pattern's row in the list its mark.
  Open(L"%", {{1, 2, L"offer"}, {0, 2, L"win"}});
  pane->SetText(kTestRowAddress, L"x@y.jp");
  pane->SetText(kSpamTargetBody + 1, L"an offer");
  pane->SetText(kSpamTargetSubject + 1, L"hello");
  Pass();
  EXPECT_EQ(pane->GetRowView(kSpamTargetSubject + 1).icon, kTestIconNoMatch);
  EXPECT_EQ(pane->GetRowView(kSpamTargetBody + 1).icon, kTestIconMatched);
  EXPECT_FALSE(pane->IsRowUsed(kSpamTargetHost + 1));
  EXPECT_TRUE(dialog->GetPatternList().GetRow(0).state.matched);
  EXPECT_FALSE(dialog->GetPatternList().GetRow(1).state.matched);
}

TEST_F(PatternTestPaneTest, PassTestsTheDirtyTargetsInItsOrderEvery200ms) {
  Open(L"%", {{1, 2, L"a"}});
  ASSERT_TRUE(Pass());
  ASSERT_EQ(runner.targets.size(), 1u);
  EXPECT_EQ(runner.targets[0], (std::vector<int>{kSpamTargetBody, kSpamTargetHtml, kSpamTargetHeader,
                                                 kSpamTargetSenderName, kSpamTargetSubject, kSpamTargetHost,
                                                 kSpamTargetAttachment, kSpamTargetArchive}));
  // Typing into the body retests the body only, at the next tick that is due.
  pane->SetText(kSpamTargetBody + 1, L"b");
  EXPECT_FALSE(pane->Tick(now + 100, {}));
  EXPECT_TRUE(Pass());
  EXPECT_EQ(runner.targets.back(), std::vector<int>{kSpamTargetBody});
  // Nothing changed: no pass.
  EXPECT_FALSE(Pass());
  // An edit in the dialog's list asks for its target.
  dialog->GetPatternList().EditCell(0, 0, L"ヘッダ");
  EXPECT_TRUE(Pass());
  EXPECT_EQ(runner.targets.back(), (std::vector<int>{kSpamTargetBody, kSpamTargetHeader}));
  // The list being updated holds the pass back.
  pane->SetText(kSpamTargetBody + 1, L"c");
  CTestPaneEnvironment busy;
  busy.listBusy = true;
  EXPECT_FALSE(Pass(busy));
  EXPECT_TRUE(Pass());
}

TEST_F(PatternTestPaneTest, HtmlTargetIsSkippedForAMailWithoutHtml) {
  Open(L"%", {{6, 2, L"a"}});
  CTestPaneEnvironment noHtml;
  noHtml.listOpen = true;
  noHtml.selectedHasHtml = false;
  ASSERT_TRUE(Pass(noHtml));
  for (int t : runner.targets.back()) EXPECT_NE(t, kSpamTargetHtml);
}

TEST_F(PatternTestPaneTest, NoMailQuietlyEmptiesTheRowsAndHidesTheVerdict) {
  Open(L"%", {{1, 2, L"a"}});
  pane->SetText(kSpamTargetBody + 1, L"text");
  EXPECT_FALSE(pane->CopyMail(nullptr, false));
  EXPECT_EQ(pane->GetText(kSpamTargetBody + 1), L"");
  EXPECT_TRUE(pane->IsNoData());
  Pass();
  EXPECT_FALSE(pane->IsVerdictShown());
  EXPECT_EQ(pane->GetRowView(kSpamTargetBody + 1).icon, 0);
  EXPECT_TRUE(pane->CopyMail(nullptr, true));  // loudly: message 518
  CPatternMailSample mail;
  mail.address = L"s@example.com";
  mail.texts[kSpamTargetBody] = L"a body";
  EXPECT_FALSE(pane->CopyMail(&mail, true));
  Pass();
  EXPECT_EQ(pane->GetVerdictText(), kTestVerdictMatched);
  // Test mode off: nothing shows, the list's marks go.
  pane->SetTestMode(false);
  EXPECT_EQ(pane->GetVerdictText(), L"");
  EXPECT_FALSE(dialog->GetPatternList().GetRow(0).state.matched);
}

// A pattern that takes long is matched away from the pane: the pane goes
// on, a later edit's outcome wins over the older one, and a pattern that
// ran out of its time shows as held.
TEST_F(PatternTestPaneTest, SlowPatternNeverBlocksThePane) {
  runner.hold = true;
  Open(L"%", {{1, 2, L"slow*x"}, {0, 2, L"t"}});
  pane->SetText(kSpamTargetBody + 1, L"first");
  ASSERT_TRUE(Pass());
  EXPECT_TRUE(pane->IsMatching());
  // The pane takes typing and passes while the match runs.
  pane->SetText(kSpamTargetBody + 1, L"slow second x");
  ASSERT_TRUE(Pass());
  ASSERT_EQ(runner.held.size(), 2u);
  // The newer outcome first, then the stale one: the stale one is dropped.
  auto newer = runner.held[1];
  auto older = runner.held[0];
  newer.second(RunPatternTestJob(*newer.first));
  EXPECT_TRUE(pane->IsRowMatched(kSpamTargetBody + 1));
  CPatternTestOutcome stale = RunPatternTestJob(*older.first);
  for (auto& r : stale.results) r.matched = false;
  older.second(stale);
  EXPECT_TRUE(pane->IsRowMatched(kSpamTargetBody + 1));
  EXPECT_FALSE(pane->IsMatching());

  // Ran out of its time: held in the dialog, and shown so.
  pane->SetText(kSpamTargetBody + 1, L"third");
  ASSERT_TRUE(Pass());
  auto last = runner.held.back();
  CPatternTestOutcome outcome = RunPatternTestJob(*last.first);
  for (auto& r : outcome.results)
    if (r.target == kSpamTargetBody) r.held = true;
  last.second(outcome);
  EXPECT_TRUE(dialog->GetPatternList().GetPattern(0).IsOnHold());
  EXPECT_EQ(dialog->GetPatternList().GetRow(0).state.icon, CSpamPatternRowIcon::kHeld);
  EXPECT_TRUE(dialog->GetEdited().IsOnHold());
  EXPECT_FALSE(pane->IsRowMatched(kSpamTargetBody + 1));
}

// Rows moved while the match ran: the outcome finds its pattern's row,
// and a hold never lands on another pattern.
TEST_F(PatternTestPaneTest, OutcomeFollowsItsPatternToItsNewRow) {
  runner.hold = true;
  Open(L"%", {{1, 2, L"slow"}, {1, 2, L"other"}});
  pane->SetText(kSpamTargetBody + 1, L"slow text");
  ASSERT_TRUE(Pass());
  CPatternListModel& list = dialog->GetPatternList();
  list.SelectOnly(0);
  list.MoveSelected(1);  // "slow" is row 1 now
  auto job = runner.held.back();
  CPatternTestOutcome outcome = RunPatternTestJob(*job.first);
  for (auto& r : outcome.results)
    if (r.text == L"slow") r.held = true;
  job.second(outcome);
  EXPECT_EQ(list.GetPattern(1).GetText(), L"slow");
  EXPECT_TRUE(list.GetPattern(1).IsOnHold());
  EXPECT_FALSE(list.GetPattern(0).IsOnHold());
}

TEST_F(PatternTestPaneTest, AnOutcomeAfterThePaneClosedIsDropped) {
  runner.hold = true;
  Open(L"%", {{1, 2, L"a"}});
  Pass();
  auto job = runner.held.back();
  pane.reset();
  job.second(RunPatternTestJob(*job.first));  // must not reach the closed pane
  SUCCEED();
}

TEST_F(PatternTestPaneTest, WorkerRunsTheJobAndPostsItsOutcome) {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<std::function<void()>> queue;
  CThreadPatternTestRunner worker([&](std::function<void()> f) {
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(std::move(f));
    posted.notify_all();
  });
  auto job = std::make_shared<CPatternTestJob>();
  CPatternTestItem item;
  item.patternIndex = 0;
  item.pattern.m_nTarget = kSpamTargetSubject;
  item.pattern.SetText(L"win");
  item.text = L"you win";
  job->targets = {kSpamTargetSubject};
  job->generations = {1};
  job->items.push_back(item);
  bool matched = false;
  worker.Run(job, [&](CPatternTestOutcome outcome) { matched = outcome.results.at(0).matched; });
  std::function<void()> delivery;
  {
    std::unique_lock<std::mutex> guard(lock);
    posted.wait(guard, [&] { return !queue.empty(); });
    delivery = std::move(queue.front());
  }
  delivery();  // on "the GUI thread"
  EXPECT_TRUE(matched);
}

}  // namespace
