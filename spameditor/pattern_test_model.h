// The pattern test pane of the entry property dialog without the window:
// its rows (the address and one per pattern target) with their sample
// texts, the dirty targets, the pass every 200 ms, the row icons and the
// verdict. The patterns are matched away from the GUI thread: a pass
// hands copies of the patterns and the texts to a runner (a worker of its
// own in the program, an inline or held one in tests) and shows the
// outcome when it comes back; a target edited meanwhile drops the stale
// outcome. A pattern whose match ran out of its time budget is put on
// hold in the dialog, and its row shows it. wx-free; GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mailmodel/spam_pattern.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "spameditor/pattern_mail_sample.h"

class CSpamPropModel;

// Rows of the pane: 0 the address, t + 1 target t, 9 the verdict.
constexpr int kTestRowAddress = 0;
constexpr int kTestRowVerdict = 9;
constexpr int kTestRowCount = 10;
constexpr int kTestPassPeriodMs = 200;

// Icons of a row.
constexpr int kTestIconMatched = 265;
constexpr int kTestIconVerdictMatched = 336;
constexpr int kTestIconNoMatch = 579;

inline constexpr const wchar_t* kTestVerdictMatched = L"マッチしました！";    // 443 (444 for white)
inline constexpr const wchar_t* kTestVerdictNoMatch = L"マッチしてません";      // 445
inline constexpr const wchar_t* kMsgSelectMail = L"メール一覧ウィンドウで対象のメールを選択してください";  // 518

// One pattern to match, as a copy.
struct CPatternTestItem {
  int patternIndex = -1;
  CSpamPattern pattern;
  CString text;                // the row's text, CR LF as LF
  std::vector<CString> names;  // attachment and archive names: each in turn
};

struct CPatternTestJob {
  std::vector<int> targets;  // in the pass's order
  std::vector<unsigned> generations;  // per target in targets
  std::vector<CPatternTestItem> items;
  DWORD budgetMs = 10000;
};

struct CPatternTestItemResult {
  int patternIndex = -1;
  int target = 0;
  bool matched = false;
  bool held = false;  // ran out of its budget
  // The pattern matched, to find its row again (rows may have moved).
  CString text;
  int kind = 0;
};

struct CPatternTestOutcome {
  std::vector<int> targets;
  std::vector<unsigned> generations;
  std::vector<CPatternTestItemResult> results;
};

// Matches a job's items (any thread: it touches nothing but the job).
CPatternTestOutcome RunPatternTestJob(const CPatternTestJob& job);

// Runs jobs and gives their outcomes back on the GUI thread.
class IPatternTestRunner {
 public:
  virtual ~IPatternTestRunner() = default;
  virtual void Run(std::shared_ptr<const CPatternTestJob> job, std::function<void(CPatternTestOutcome)> done) = 0;
};

// A worker thread of its own; done runs through post on the GUI thread.
// The worker holds only its jobs: it may outlive the runner (a match it is
// in finishes on its own) and then posts nothing.
class CThreadPatternTestRunner : public IPatternTestRunner {
 public:
  using Post = std::function<void(std::function<void()>)>;
  explicit CThreadPatternTestRunner(Post post);
  ~CThreadPatternTestRunner() override;
  void Run(std::shared_ptr<const CPatternTestJob> job, std::function<void(CPatternTestOutcome)> done) override;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

// What the pane learns of the arrived-mail list at a pass.
struct CTestPaneEnvironment {
  bool listBusy = false;          // the list is being updated: no pass
  bool listOpen = false;
  bool currentIsAccount = false;  // its current item is an account
  bool selectedHasHtml = true;    // its selected mail has an HTML part
};

struct CTestRowView {
  bool shown = false;    // test mode
  bool enabled = false;  // used
  bool iconShown = false;
  int icon = 0;  // 0: none
};

class CPatternTestModel {
 public:
  CPatternTestModel(CSpamPropModel& dialog, IPatternTestRunner& runner);
  ~CPatternTestModel();

  // --- state ---
  void SetTestMode(bool on);
  bool IsTestMode() const { return m_bTestMode; }
  void SetSyncMode(bool on) { m_bSync = on; }
  bool IsSyncMode() const { return m_bSync; }
  bool IsNoData() const { return m_bNoData; }
  // A mail is selected in the arrived-mail list at opening.
  void NoteMailSelectedAtOpen() { m_bNoData = false; }

  // --- the test edits ---
  void SetText(int row, const CString& text);
  const CString& GetText(int row) const { return m_texts[row]; }
  void ClearTexts();
  // The mail (null: none selected); loud asks for message 518 when there
  // is none (returns true then). Everything is tested again.
  bool CopyMail(const CPatternMailSample* mail, bool loud);

  // --- what to test again ---
  void RequestRetest(int target);
  void RequestRetestAll();
  void MarkAddressDirty();

  // The 200 ms timer at nowMs (any clock the caller keeps): a pass when
  // one is due and the pane changed. True when a pass ran.
  bool Tick(uint64_t nowMs, const CTestPaneEnvironment& env);
  // The targets still being matched.
  bool IsMatching() const { return m_nRunning > 0; }

  // --- display ---
  CTestRowView GetRowView(int row) const;
  CString GetVerdictText() const;
  bool IsVerdictShown() const { return m_bTestMode && !m_bNoData; }
  bool IsRowMatched(int row) const { return m_bMatched[row]; }
  bool IsRowUsed(int row) const { return m_bUsed[row]; }

 private:
  void RunPass(const CTestPaneEnvironment& env);
  void TestAddress();
  void TakeOutcome(const CPatternTestOutcome& outcome);
  void Refresh();
  void TakeDialogRequests();

  CSpamPropModel& m_dialog;
  IPatternTestRunner& m_runner;
  std::shared_ptr<bool> m_alive;
  bool m_bTestMode = false;
  bool m_bModePending = false;
  bool m_bSync = true;
  bool m_bNoData = true;
  bool m_bChanged = false;
  bool m_bAddressDirty = false;
  bool m_bDirty[kSpamTargetCount] = {};
  unsigned m_nGeneration[kSpamTargetCount] = {};
  int m_nRunning = 0;
  bool m_bUsed[kTestRowCount] = {};
  bool m_bMatched[kTestRowCount] = {};
  CString m_texts[kSpamTargetCount + 1];
  uint64_t m_nNextPass = 0;
};
