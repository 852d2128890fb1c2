/*
 * Matches sample texts against the dialog's patterns in passes and turns the outcomes into row
 * marks and a verdict. Edits only set dirty flags; when a pass is due, Tick has the dirty targets'
 * patterns and texts copied into a job for the runner. The outcome returns through a callback, and
 * a generation number per target tells whether it still counts. The model's own state stays on the
 * caller's thread, while the worker shares just the queue, the stop flag and the post function,
 * under one lock.
 */
#include "spameditor/pattern_test_model.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "mailmodel/mail_model_host.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/spam_prop_model.h"

namespace {

// The order of a pass: the long texts first, the address in their midst.
constexpr int kAddressStep = -1;
constexpr int kPassOrder[] = {kSpamTargetBody,       kSpamTargetHtml,    kSpamTargetHeader,
                              kAddressStep,          kSpamTargetSenderName, kSpamTargetSubject,
                              kSpamTargetHost,       kSpamTargetAttachment, kSpamTargetArchive};

bool IsLongText(int target) {
  return target == kSpamTargetBody || target == kSpamTargetHeader || target == kSpamTargetHtml;
}

// An attachment name that ends in '!' loses that one character unless the prepared pattern ends in
// '!' too: "a.exe!" is tried as "a.exe" against "a.exe", but whole against "a.exe!".
bool MatchOne(const CSpamPattern& pattern, const CString& text, bool attachment, CSpamMatchContext& ctx) {
  CString name = text;
  if (attachment && name.GetLength() > 0 && name[name.GetLength() - 1] == L'!') {
    const CString& prepared = pattern.GetPreparedText();
    if (!(prepared.GetLength() > 0 && prepared[prepared.GetLength() - 1] == L'!')) name = name.Left(name.GetLength() - 1);
  }
  return pattern.Compare(pattern.FoldText(name, -1), ctx);
}

}  // namespace

CPatternTestOutcome RunPatternTestJob(const CPatternTestJob& job) {
  CPatternTestOutcome outcome;
  // Targets and generations go back unchanged, even for a target without items: TakeOutcome needs
  // them to clear that target's mark.
  outcome.targets = job.targets;
  outcome.generations = job.generations;
  for (const CPatternTestItem& item : job.items) {
    CPatternTestItemResult r;
    r.patternIndex = item.patternIndex;
    r.target = item.pattern.m_nTarget;
    r.text = item.pattern.GetText();
    r.kind = item.pattern.GetKindCode();
    CSpamMatchContext ctx;
    ctx.m_nTarget = r.target;
    ctx.m_nPatternIndex = item.patternIndex;
    ctx.m_nBudgetMs = job.budgetMs;
    if (r.target == kSpamTargetAttachment || r.target == kSpamTargetArchive) {
      // Each name in turn until one matches.
      for (const CString& name : item.names) {
        r.matched = MatchOne(item.pattern, name, r.target == kSpamTargetAttachment, ctx);
        r.held = ctx.m_bLimitHit;
        // A name that hits the limit ends the item too, since the pattern is going on hold anyway.
        if (r.matched || r.held) break;
      }
    } else {
      r.matched = MatchOne(item.pattern, item.text, false, ctx);
      r.held = ctx.m_bLimitHit;
    }
    // Running out of budget counts as no match, whatever Compare returned.
    if (r.held) r.matched = false;
    outcome.results.push_back(r);
  }
  return outcome;
}

// --- the worker ------------------------------------------------------------------------

struct CThreadPatternTestRunner::Shared {
  // Guards jobs and stop; the worker also holds it while it calls post.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::pair<std::shared_ptr<const CPatternTestJob>, std::function<void(CPatternTestOutcome)>>> jobs;
  bool stop = false;
  Post post;
};

CThreadPatternTestRunner::CThreadPatternTestRunner(Post post) : m_shared(std::make_shared<Shared>()) {
  m_shared->post = std::move(post);
  // The thread captures the shared state and not this, so the queue and the lock stay valid for it
  // after the runner is destroyed.
  std::thread([shared = m_shared] {
    for (;;) {
      std::shared_ptr<const CPatternTestJob> job;
      std::function<void(CPatternTestOutcome)> done;
      {
        std::unique_lock<std::mutex> guard(shared->lock);
        // The condition is tested before sleeping, so a job queued before the thread got here is
        // not missed.
        shared->wake.wait(guard, [&] { return shared->stop || !shared->jobs.empty(); });
        if (shared->stop) return;
        job = std::move(shared->jobs.front().first);
        done = std::move(shared->jobs.front().second);
        shared->jobs.pop_front();
      }
      // Matched without the lock, so that Run and the destructor do not wait for a long match.
      CPatternTestOutcome outcome = RunPatternTestJob(*job);
      // Held over both the stop test and the post: once the destructor has returned, no new post
      // can start. For the same reason post must not call Run or destroy the runner on the spot,
      // as the mutex is not recursive.
      std::lock_guard<std::mutex> guard(shared->lock);
      if (shared->stop) return;
      shared->post([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    }
  }).detach();
}

// Does not wait for the thread. Jobs still queued are dropped without their done being called.
CThreadPatternTestRunner::~CThreadPatternTestRunner() {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  m_shared->stop = true;
  m_shared->jobs.clear();
  m_shared->wake.notify_all();
}

void CThreadPatternTestRunner::Run(std::shared_ptr<const CPatternTestJob> job,
                                   std::function<void(CPatternTestOutcome)> done) {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  m_shared->jobs.emplace_back(std::move(job), std::move(done));
  m_shared->wake.notify_all();
}

// --- the pane ----------------------------------------------------------------------------

CPatternTestModel::CPatternTestModel(CSpamPropModel& dialog, IPatternTestRunner& runner)
    : m_dialog(dialog), m_runner(runner), m_alive(std::make_shared<bool>(true)) {}

// An outcome may still be on its way. The callback made in RunPass tests this flag before it
// touches the model.
CPatternTestModel::~CPatternTestModel() { *m_alive = false; }

void CPatternTestModel::SetTestMode(bool on) {
  if (on == m_bTestMode) return;
  m_bTestMode = on;
  // Lets one more pass through Tick after the mode goes off; otherwise Tick runs passes in test
  // mode only.
  m_bModePending = true;
  m_bChanged = true;
  if (on && !m_dialog.IsMulti()) {
    RequestRetestAll();
  } else {
    m_dialog.GetPatternList().ClearMatched();
    for (bool& m : m_bMatched) m = false;
  }
  Refresh();
}

void CPatternTestModel::SetText(int row, const CString& text) {
  // The verdict row has no text, so the last valid row is kSpamTargetCount, which holds the last
  // target.
  if (row < 0 || row > kSpamTargetCount) return;
  m_texts[row] = text;
  if (!text.IsEmpty()) m_bNoData = false;
  if (row == kTestRowAddress) {
    MarkAddressDirty();
  } else {
    RequestRetest(row - 1);
  }
}

void CPatternTestModel::ClearTexts() {
  for (CString& t : m_texts) t.Empty();
  m_bNoData = true;
  RequestRetestAll();
}

bool CPatternTestModel::CopyMail(const CPatternMailSample* mail, bool loud) {
  m_dialog.GetPatternList().ClearMatched();
  for (bool& m : m_bMatched) m = false;
  if (!mail) {
    // A loud call keeps the texts already in the pane; a quiet one empties them.
    if (!loud) {
      for (CString& t : m_texts) t.Empty();
    }
    m_bNoData = true;
    RequestRetestAll();
    return loud;
  }
  m_texts[kTestRowAddress] = mail->address;
  for (int t = 0; t < kSpamTargetCount; ++t) m_texts[t + 1] = mail->texts[t];
  m_bNoData = false;
  RequestRetestAll();
  return false;
}

// A negative target stands for all pattern targets, but not for the address, which
// RequestRetestAll adds. A target past the end dirties nothing, yet still sets m_bChanged.
void CPatternTestModel::RequestRetest(int target) {
  if (target < 0) {
    for (bool& d : m_bDirty) d = true;
  } else if (target < kSpamTargetCount) {
    m_bDirty[target] = true;
  }
  m_bChanged = true;
}

void CPatternTestModel::RequestRetestAll() {
  RequestRetest(-1);
  m_bAddressDirty = true;
}

void CPatternTestModel::MarkAddressDirty() {
  m_bAddressDirty = true;
  m_bChanged = true;
}

void CPatternTestModel::TakeDialogRequests() {
  const unsigned targets = m_dialog.TakeRetestTargets();
  for (int t = 0; t < kSpamTargetCount; ++t)
    if (targets & (1u << t)) RequestRetest(t);
  if (m_dialog.TakeAddressDirty()) MarkAddressDirty();
}

bool CPatternTestModel::Tick(uint64_t nowMs, const CTestPaneEnvironment& env) {
  if (nowMs < m_nNextPass) return false;
  // The next time is set even if no pass follows: after a tick at 1000, calls up to 1199 return at
  // once.
  m_nNextPass = nowMs + kTestPassPeriodMs;
  // Requests are taken before the tests below, so changes made while the list is busy or the mode
  // is off wait in the dirty flags for a later pass.
  TakeDialogRequests();
  if (!(m_bTestMode || m_bModePending) || !m_bChanged || env.listBusy) return false;
  RunPass(env);
  return true;
}

void CPatternTestModel::RunPass(const CTestPaneEnvironment& env) {
  auto job = std::make_shared<CPatternTestJob>();
  // At least one second, and computed in 64 bits before the cap to a DWORD: 10 seconds give 10000
  // ms, 5000000 seconds give 0xFFFFFFFF.
  const long long seconds = std::max(1, MailModelHost().GetSettings().nPatternMatchLimitTime);
  job->budgetMs = static_cast<DWORD>(std::min<long long>(seconds * 1000, 0xFFFFFFFFLL));
  CPatternListModel& list = m_dialog.GetPatternList();
  const bool skipHtml = env.listOpen && (env.currentIsAccount || !env.selectedHasHtml);
  for (int step : kPassOrder) {
    if (step == kAddressStep) {
      if (m_bAddressDirty) TestAddress();
      continue;
    }
    const int t = step;
    if (!m_bDirty[t] || (t == kSpamTargetHtml && skipHtml)) continue;
    // Makes any earlier outcome for this target stale: if the body was sent as 1 and again as 2,
    // the outcome carrying 1 is skipped for it.
    ++m_nGeneration[t];
    job->targets.push_back(t);
    job->generations.push_back(m_nGeneration[t]);
    for (int i = 0; i < list.GetRowCount(); ++i) {
      const CSpamPattern& p = list.GetPattern(i);
      if (p.m_nTarget != t) continue;
      // Comes before the empty-text and mode tests, so that a row which gets no item loses its old
      // mark too.
      list.SetMatched(i, false);
      if (p.GetText().IsEmpty() || !m_bTestMode) continue;
      CPatternTestItem item;
      item.patternIndex = i;
      item.pattern = p;
      item.text = m_texts[t + 1];
      if (IsLongText(t)) item.text.Replace(L"\r\n", L"\n");
      if (t == kSpamTargetAttachment || t == kSpamTargetArchive) {
        int pos = 0;
        const CString& all = m_texts[t + 1];
        // Cuts at the commas: "a.txt,b.zip" gives two names. An empty text gives one empty name,
        // so the pattern is still tried once.
        for (;;) {
          const int comma = all.Find(L',', pos);
          item.names.push_back(comma < 0 ? all.Mid(pos) : all.Mid(pos, comma - pos));
          if (comma < 0) break;
          pos = comma + 1;
        }
      }
      job->items.push_back(std::move(item));
    }
  }
  if (!job->targets.empty()) {
    // Counted before Run, because an inline runner calls back before Run returns, and TakeOutcome
    // counts down.
    ++m_nRunning;
    std::weak_ptr<bool> alive = m_alive;
    m_runner.Run(job, [this, alive](CPatternTestOutcome outcome) {
      const std::shared_ptr<bool> live = alive.lock();
      if (!live || !*live) return;
      TakeOutcome(outcome);
    });
  }
  Refresh();
  m_bModePending = false;
  m_bChanged = false;
  m_bAddressDirty = false;
  for (bool& d : m_bDirty) d = false;
}

void CPatternTestModel::TestAddress() {
  // Both as the check stores an address: trimmed, without U+3000, lower.
  auto stored = [](const CString& text) {
    CString address = TrimEntryAddress(text);
    address.MakeLower();
    return address;
  };
  const CString address = stored(m_dialog.GetAddressText());
  const CString sample = stored(m_texts[kTestRowAddress]);
  // An empty address on either side is no match and does not reach the wildcard comparison.
  m_bMatched[kTestRowAddress] = m_bTestMode && !address.IsEmpty() && !sample.IsEmpty() &&
                                CSpamMail::MatchWildcardAddress(address.view(), sample.view());
}

void CPatternTestModel::TakeOutcome(const CPatternTestOutcome& outcome) {
  // Stale outcomes count down too, since each job was counted once when it was sent.
  if (m_nRunning > 0) --m_nRunning;
  CSpamMailEx& entry = m_dialog.GetEdited();
  CPatternListModel& list = m_dialog.GetPatternList();
  const bool marks = entry.m_bUsePatterns && m_bTestMode;
  bool anyHeld = false;
  for (size_t k = 0; k < outcome.targets.size(); ++k) {
    const int t = outcome.targets[k];
    // A target edited since: its newer pass decides.
    if (outcome.generations[k] != m_nGeneration[t]) continue;
    bool matched = false;
    for (const CPatternTestItemResult& r : outcome.results) {
      if (r.target != t) continue;
      // The row the pattern is in now: its own row unless rows moved.
      auto same = [&](int row) {
        const CSpamPattern& p = list.GetPattern(row);
        return p.GetKindCode() == r.kind && p.GetText() == r.text;
      };
      int row = -1;
      if (r.patternIndex >= 0 && r.patternIndex < list.GetRowCount() && same(r.patternIndex)) {
        row = r.patternIndex;
      } else {
        // Searched from the top by kind and text: if row 0 was deleted, the pattern tested as row
        // 2 is found at row 1. One whose text was edited meanwhile is usually not found, and its
        // result is dropped.
        for (int i = 0; i < list.GetRowCount() && row < 0; ++i)
          if (same(i)) row = i;
      }
      if (row < 0) continue;
      if (r.held) {
        list.SetHeld(row);
        anyHeld = true;
      }
      list.SetMatched(row, marks && r.matched);
      // The patterns of a target are alternatives: one match is enough.
      matched = matched || r.matched;
    }
    // This may be set although the entry uses no patterns; Refresh then leaves the row unused, so
    // neither its icon nor the verdict counts it.
    m_bMatched[t + 1] = m_bTestMode && matched;
  }
  if (anyHeld) m_dialog.OnHoldsChanged(true);
  Refresh();
}

void CPatternTestModel::Refresh() {
  const CSpamMailEx& entry = m_dialog.GetEdited();
  CPatternListModel& list = m_dialog.GetPatternList();
  for (bool& u : m_bUsed) u = false;
  m_bUsed[kTestRowAddress] = true;
  m_bUsed[kTestRowVerdict] = true;
  if (entry.m_bUsePatterns) {
    for (int i = 0; i < list.GetRowCount(); ++i) {
      const CSpamPattern& p = list.GetPattern(i);
      if (!p.GetText().IsEmpty() && p.m_nTarget >= 0 && p.m_nTarget < kSpamTargetCount) m_bUsed[p.m_nTarget + 1] = true;
    }
  }
  // Every used row must match. With a subject and a body pattern, the verdict needs the address,
  // the subject and the body; unused rows do not matter.
  bool all = true;
  for (int row = 0; row < kTestRowVerdict; ++row)
    if (m_bUsed[row] && !m_bMatched[row]) all = false;
  m_bMatched[kTestRowVerdict] = m_bTestMode && all;
}

CTestRowView CPatternTestModel::GetRowView(int row) const {
  CTestRowView view;
  if (row < 0 || row >= kTestRowCount) return view;
  view.shown = m_bTestMode;
  view.enabled = m_bUsed[row];
  view.iconShown = m_bTestMode && m_bUsed[row];
  if (m_bTestMode && m_bUsed[row] && m_bMatched[row]) {
    view.icon = row == kTestRowVerdict ? kTestIconVerdictMatched : kTestIconMatched;
  } else {
    // An unused row gets an icon number as well, but iconShown keeps it hidden.
    view.icon = m_bNoData ? 0 : kTestIconNoMatch;
  }
  return view;
}

CString CPatternTestModel::GetVerdictText() const {
  if (!m_bTestMode) return CString();
  return m_bMatched[kTestRowVerdict] ? kTestVerdictMatched : kTestVerdictNoMatch;
}
