// Recording doubles of the window ports (app/shell/): each records the
// calls meant for its windows by name with the arguments as text, and
// answers questions from public fields. A test of one collaborator takes
// the one it needs; RecordingShell bundles them all over one call log, for
// the main window's own tests. GUI thread only, like the ports, but for
// the calls a port takes from any thread (the log takes them under a lock).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "app/new_mail_actions.h"
#include "app/shell/shell_ports.h"
#include "platform/cstring.h"
#include "platform/format.h"

// The call log the doubles share (a virtual base, so a bundle has one).
class RecordingCallLog {
 public:
  // Spelled out because declaring the copy constructor, even as deleted, stops the language from
  // supplying a default one.
  RecordingCallLog() = default;
  // Copying is off: the fake windows keep a reference to one log, and a copy would go on without
  // their calls.
  RecordingCallLog(const RecordingCallLog&) = delete;
  RecordingCallLog& operator=(const RecordingCallLog&) = delete;
  // One recorded call. A method without arguments leaves args empty. Texts go in as they are, so a
  // '|' inside one looks just like a separator.
  struct Call {
    CString name;  // the method's name
    CString args;  // its arguments, joined with '|'
  };
  // Read once the calls have been made (not while another thread records).
  const std::vector<Call>& Calls() const { return m_calls; }
  // Counts the calls whose name matches exactly, whatever their arguments; 0 for a name that was
  // not recorded.
  int Count(const CString& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Call& c : m_calls) n += c.name == name ? 1 : 0;
    return n;
  }
  // Hands back a copy in recorded order, so a test can compare a whole sequence at once, and the
  // result stays as it was when more calls arrive.
  std::vector<CString> Names() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CString> names;
    for (const Call& c : m_calls) names.push_back(c.name);
    return names;
  }
  // Drops the calls so far but leaves the doubles' answer fields as they are, so a test can bring
  // about a state first and then look only at what follows.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }
  // Name and arguments go in as one entry under one lock, so calls from several threads may
  // interleave but do not mix.
  void Record(const CString& name, const CString& args = CString()) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back({name, args});
  }

 protected:
  // Any nonzero BOOL comes out as "1", so 2 and TRUE log alike; Num would keep the 2.
  static CString Flag(BOOL on) { return on ? L"1" : L"0"; }
  // Widens to a signed 64-bit value, so one helper serves the int, BOOL, LPARAM and WPARAM
  // arguments; Num(-1) gives "-1".
  static CString Num(long long v) { return CString(FormatW(L"%lld", v)); }

 private:
  // Mutable because the const readers lock it too. It is not recursive: a method holding it must
  // not call Record, Count or Names.
  mutable std::mutex m_mutex;
  // In the order in which the callers of Record got the lock.
  std::vector<Call> m_calls;
};

// Built on the null port, as the other doubles are: a port method that has no override here leaves
// no entry in the log.
class RecordingTrayPort : public CNullTrayPort, public virtual RecordingCallLog {
 public:
  void CloseRunningInstance() override { Record(L"CloseRunningInstance"); }
  // The attempt is logged whatever the answer. Set m_bAddTrayIconResult to false beforehand to
  // play a tray that takes no icon.
  bool AddTrayIcon(const CString& tip) override {
    Record(L"AddTrayIcon", tip);
    return m_bAddTrayIconResult;
  }
  void SetTrayTip(const CString& tip) override { Record(L"SetTrayTip", tip); }
  void SetTrayIcon(UINT iconId) override { Record(L"SetTrayIcon", CString(FormatW(L"%u", iconId))); }
  void StartTrayAnimation() override { Record(L"StartTrayAnimation"); }
  void StopTrayAnimation(bool noRefresh) override { Record(L"StopTrayAnimation", noRefresh ? L"1" : L"0"); }
  void RemoveTrayIcon() override { Record(L"RemoveTrayIcon"); }
  void SetMenuIcons(bool removeFirstItem) override { Record(L"SetMenuIcons", removeFirstItem ? L"1" : L"0"); }
  void LoadCursors() override { Record(L"LoadCursors"); }
  void ReleaseCursors() override { Record(L"ReleaseCursors"); }

  bool m_bAddTrayIconResult = true;
};

// The questions are not recorded: only what the main window asks to be
// done.
class RecordingArrivalListPort : public CNullArrivalListPort, public virtual RecordingCallLog {
 public:
  BOOL IsArrivalMailDlgOpen() override { return m_answerIsArrivalMailDlgOpen; }
  BOOL IsAccountDlgOpen() override { return m_answerIsAccountDlgOpen; }
  BOOL HasUserInput() override { return m_answerHasUserInput; }
  BOOL FindChildDialog() override { return m_answerFindChildDialog; }
  void CloseArrivalMailDlg() override { Record(L"CloseArrivalMailDlg"); }
  void RefreshAddDelMove() override { Record(L"RefreshAddDelMove"); }
  // Num keeps the raw value of the BOOL, where Flag would reduce it to 0 or 1, so the log shows
  // the very number passed.
  void UpdateAccountItems(BOOL flag) override { Record(L"UpdateAccountItems", Num(flag)); }
  void UpdateToolbarCounters(BOOL flag) override { Record(L"UpdateToolbarCounters", Num(flag)); }
  void RefreshArrivalTrees() override { Record(L"RefreshArrivalTrees"); }
  void RecalcLayout() override { Record(L"RecalcLayout"); }
  void PostArrivalCommand(WPARAM command) override { Record(L"PostArrivalCommand", Num(command)); }
  void SetStatusText(LPARAM value) override { Record(L"SetStatusText", Num(value)); }
  void UpdateToolbarState(const CString& statusText) override { Record(L"UpdateToolbarState", statusText); }
  void InvalidateArrivalMailDlg() override { Record(L"InvalidateArrivalMailDlg"); }
  // Arguments (TRUE, FALSE) log as "1|0". The call is only logged: m_answerIsArrivalMailDlgOpen
  // stays as the test set it, so a test that needs the dialog open afterwards sets the field
  // itself.
  void CreateArrivalMailDlg(BOOL byArrival, BOOL selectNewest) override {
    Record(L"CreateArrivalMailDlg", Flag(byArrival) + L"|" + Flag(selectNewest));
  }
  void SelectTab(int tab) override { Record(L"SelectTab", Num(tab)); }
  void ActivateArrivalMailDlg() override { Record(L"ActivateArrivalMailDlg"); }
  void SelectNewestNewMail() override { Record(L"SelectNewestNewMail"); }
  CArrivalTreeItem* GetSelectedTreeItem() override { return m_pSelectedTreeItem; }
  // Button 12 pressed logs as "12|1", and released as "12|0".
  void PressToolbarButton(int id, BOOL press) override { Record(L"PressToolbarButton", Num(id) + L"|" + Flag(press)); }
  void UpdateSelectionButtons() override { Record(L"UpdateSelectionButtons"); }
  void ShowSpamRemovalState(BOOL on) override { Record(L"ShowSpamRemovalState", Flag(on)); }

  BOOL m_answerIsArrivalMailDlgOpen = FALSE;
  BOOL m_answerIsAccountDlgOpen = FALSE;
  BOOL m_answerHasUserInput = FALSE;
  BOOL m_answerFindChildDialog = FALSE;
  // Not owned: the test keeps the item alive for as long as the code under it may ask for the
  // selection.
  CArrivalTreeItem* m_pSelectedTreeItem = nullptr;
};

// Its one override is a question, so this double adds nothing to the log.
class RecordingMailWindowPort : public CNullMailWindowPort, public virtual RecordingCallLog {
 public:
  bool IsMailWindowOpen() override { return m_bMailWindowOpen; }
  bool m_bMailWindowOpen = false;
};

class RecordingSettingsSheetPort : public CNullSettingsSheetPort, public virtual RecordingCallLog {
 public:
  BOOL IsConfigDlgOpen() override { return m_answerIsConfigDlgOpen; }
  void ConfigDlg(LPARAM param) override { Record(L"ConfigDlg", Num(param)); }
  void SetSpamRemovalCheck(int check) override { Record(L"SetSpamRemovalCheck", Num(check)); }
  // Not changed by ConfigDlg, which only logs; the test sets it to have the sheet count as open.
  BOOL m_answerIsConfigDlgOpen = FALSE;
};

// The spam list editor: the main window's calls and the spam engine's
// (entries by their keys, as numbers). Its held-pattern calls may come
// from a matching thread.
class RecordingSpamEditorPort : public CNullSpamEditorPort, public virtual RecordingCallLog {
 public:
  BOOL IsSpamWndOpen() override { return m_answerIsSpamWndOpen; }
  void ActivateSpamWnd() override { Record(L"ActivateSpamWnd"); }
  // Unlike most of the doubles' commands this one changes an answer: after it IsSpamWndOpen says
  // TRUE, so a second request can be seen to take the already-open path. Nothing here sets it
  // back; a test that closes the editor does so itself.
  void OpenSpamWnd() override {
    Record(L"OpenSpamWnd");
    m_answerIsSpamWndOpen = TRUE;
  }
  void PostSpamWndCommand(WPARAM command) override { Record(L"PostSpamWndCommand", Num(command)); }
  void UpdateSpamWndStatusCounts() override { Record(L"UpdateSpamWndStatusCounts"); }
  void SetSpamStatusText(LPARAM started) override { Record(L"SetSpamStatusText", Num(started)); }
  void SetSpamWndRemovalState(BOOL on) override { Record(L"SetSpamWndRemovalState", Flag(on)); }
  void AddToPendingPatternNode(UINT_PTR entryId) override { Record(L"AddToPendingPatternNode", Key(entryId)); }
  void PostHeldEntry(UINT_PTR entryId) override { Record(L"PostHeldEntry", Key(entryId)); }
  UINT_PTR GetEditedEntry() override { return m_answerEditedEntry; }
  CSpamPatternArray* GetPropDlgPatterns() override { return m_pPropDlgPatterns; }
  // Entry 7 with pattern 2 logs as "7|2". The answer comes from the field and does not depend on
  // the entry or the index.
  bool EditHeldPattern(UINT_PTR entryId, int patternIndex) override {
    Record(L"EditHeldPattern", Key(entryId) + L"|" + Num(patternIndex));
    return m_answerEditHeldPattern;
  }
  // The opener is logged only as present or absent, since its address would differ from run to
  // run. Command 3 for entry 7 with the address "a" logs as "3|opener|7|a", or as "3||7|a" when
  // the opener is null. Of info, only the address is kept.
  void PostSpamWndCommandEx(WPARAM command, IRegisteredWindow* opener, UINT_PTR entryId,
                            CSpamSourceInfo info) override {
    Record(L"PostSpamWndCommandEx", Num(command) + (opener ? L"|opener|" : L"||") + Key(entryId) + L"|" + info.m_strAddress);
  }
  // Shows the opener in the same way: command 3 with value 5 and no opener logs as "3||5".
  void PostSpamWndCommandWith(WPARAM command, IRegisteredWindow* opener, LPARAM value) override {
    Record(L"PostSpamWndCommandWith", Num(command) + (opener ? L"|opener|" : L"||") + Num(value));
  }

  // Atomic, so that one thread can ask IsSpamWndOpen while OpenSpamWnd sets it on another. The
  // answers below are plain fields: set them before a matching thread starts.
  std::atomic<BOOL> m_answerIsSpamWndOpen{FALSE};
  UINT_PTR m_answerEditedEntry = 0;
  // Not owned; null until the test supplies a list that outlives its use.
  CSpamPatternArray* m_pPropDlgPatterns = nullptr;
  bool m_answerEditHeldPattern = true;

 private:
  // Turns an entry's key into the signed type Num takes; key 7 logs as "7".
  static CString Key(UINT_PTR entryId) { return Num(static_cast<long long>(entryId)); }
};

class RecordingBalloonPort : public CNullBalloonPort, public virtual RecordingCallLog {
 public:
  // Closing also clears the visible state, so NotifyBalloonIsVisible agrees with the last close or
  // rebuild without help from the test.
  void NotifyBalloonClose(BOOL byUser, BOOL stopTimers) override {
    Record(L"NotifyBalloonClose", Flag(byUser) + L"|" + Flag(stopTimers));
    m_bBalloonVisible = FALSE;
  }
  // Logs the displayed subjects in list order: two mails "a" and "b" give "a|b". An empty list
  // logs empty arguments, and the balloon still counts as visible afterwards.
  void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>& items) override {
    CString args;
    for (const CBalloonToolTipMailInfo& item : items) args += (args.IsEmpty() ? L"" : L"|") + item.m_strDispSubject;
    Record(L"NotifyBalloonRebuild", args);
    m_bBalloonVisible = TRUE;
  }
  void NotifyBalloonStartTimers() override { Record(L"NotifyBalloonStartTimers"); }
  // Flags are logged in hexadecimal with capital digits, so that the single bits can be read: 26
  // gives "0x1A".
  void NotifyBalloonApplySettings(UINT flags) override { Record(L"NotifyBalloonApplySettings", CString(FormatW(L"0x%X", flags))); }
  BOOL NotifyBalloonIsVisible() override { return m_bBalloonVisible; }
  // The item is left untouched, so its text comes back unfitted; only the width is logged.
  void NotifyBalloonFitText(CBalloonToolTipMailInfo&, int width) override { Record(L"NotifyBalloonFitText", Num(width)); }
  double NotifyBalloonGetRightEdge() override { return m_dBalloonRightEdge; }

  BOOL m_bBalloonVisible = FALSE;
  double m_dBalloonRightEdge = 0;
};

class RecordingMessageWindowPort : public CNullMessageWindowPort, public virtual RecordingCallLog {
 public:
  // The log's order is not the parameters' order: the text comes first and the id last. Id 5 with
  // "Hi", TRUE and FALSE logs as "Hi|1|0|5".
  BOOL NotifyMessageWndCreate(UINT id, const CString& text, BOOL resetPosition, BOOL sample) override {
    Record(L"NotifyMessageWndCreate", text + L"|" + Flag(resetPosition) + L"|" + Flag(sample) + L"|" +
                                          CString(FormatW(L"%u", id)));
    return m_bNotifyMessageWndCreateResult;
  }
  void NotifyMessageWndClose() override { Record(L"NotifyMessageWndClose"); }
  void NotifyMessageWndSetColors(int textColor, int shadowColor) override {
    Record(L"NotifyMessageWndSetColors", Num(textColor) + L"|" + Num(shadowColor));
  }
  void NotifyMessageWndSetBlinkPeriod(int ms) override { Record(L"NotifyMessageWndSetBlinkPeriod", Num(ms)); }
  void NotifyMessageWndSetAlpha(int percent) override { Record(L"NotifyMessageWndSetAlpha", Num(percent)); }
  void NotifyMessageWndRedraw() override { Record(L"NotifyMessageWndRedraw"); }
  void NotifyMessagePropDlgPosChange() override { Record(L"NotifyMessagePropDlgPosChange"); }

  // What NotifyMessageWndCreate returns; FALSE plays a window that could not be made. The call is
  // logged either way.
  BOOL m_bNotifyMessageWndCreateResult = TRUE;
};

// A question is answered at once from its field, or, with m_bHoldQuestions,
// kept until the test answers it (AnswerQuestion): what the window does
// meanwhile is the point of such a test.
class RecordingBoxesPort : public CNullBoxesPort, public virtual RecordingCallLog {
 public:
  void ShowNotice(const CString& text) override { Record(L"ShowNotice", text); }
  void ShowInformation(const CString& text, const CString& caption) override {
    Record(L"ShowInformation", text + L"|" + caption);
  }
  void ShowNoticeBox(const CString& title, const CString& text, const CString& line) override {
    Record(L"ShowNoticeBox", title + L"|" + text + L"|" + line);
  }
  void CloseNoticeBox() override { Record(L"CloseNoticeBox"); }
  void ShowExitNoticeBox(const CString& text) override { Record(L"ShowExitNoticeBox", text); }
  void MinimizeExitNoticeBox() override { Record(L"MinimizeExitNoticeBox"); }
  bool ShowAboutBox() override {
    Record(L"ShowAboutBox");
    return aboutHomePage;
  }
  // What the about box answers: its home-page button pressed.
  bool aboutHomePage = false;
  // The question is logged before Ask runs, so in the log it stands ahead of whatever its answer
  // sets off.
  void AskOkCancel(const CString& text, const CString& caption, Answer done) override {
    Record(L"AskOkCancel", text + L"|" + caption);
    Ask(m_answerAskOkCancel != FALSE, std::move(done));
  }
  // The seconds are only logged, as the last part; no countdown runs here, and the answer comes
  // from the field or from AnswerQuestion.
  void AskRedial(const CString& title, const CString& text, const CString& countdownLine, int seconds,
                 Answer done) override {
    Record(L"AskRedial", title + L"|" + text + L"|" + countdownLine + L"|" + Num(seconds));
    Ask(m_answerAskRedial != FALSE, std::move(done));
  }
  void AskAutoDisconnect(int seconds, bool minimised, Answer done) override {
    Record(L"AskAutoDisconnect", Num(seconds) + L"|" + Num(minimised));
    Ask(m_answerAskAutoDisconnect != FALSE, std::move(done));
  }
  // Answers through its return value, so m_bHoldQuestions has no effect on it: there is no
  // callback to keep.
  bool AskYesNoAtStartup(const CString& text, const CString& caption) override {
    Record(L"AskYesNoAtStartup", text + L"|" + caption);
    return m_bAskYesNoAnswer;
  }

  // The question kept open; false when none is.
  bool IsQuestionOpen() const { return static_cast<bool>(m_pending); }
  // Gives the kept question its answer; does nothing when none is open. The slot is emptied before
  // the callback runs, because the callback may ask the next question, which Ask then stores in
  // m_pending. Clearing it afterwards would lose that new question.
  void AnswerQuestion(bool answer) {
    Answer done = std::move(m_pending);
    // Set by hand, since a moved-from callback need not test as empty and IsQuestionOpen relies on
    // that test.
    m_pending = nullptr;
    if (done) done(answer);
  }

  BOOL m_answerAskOkCancel = FALSE;
  BOOL m_answerAskRedial = FALSE;
  BOOL m_answerAskAutoDisconnect = FALSE;
  bool m_bAskYesNoAnswer = false;
  // Read at the moment a question is asked; turning it off later does not release a question
  // already kept.
  bool m_bHoldQuestions = false;

 private:
  // Without holding, done runs before the asking call returns, so the caller must be ready for its
  // answer while still inside the call. With holding, the answer passed in is dropped and
  // AnswerQuestion supplies one. There is a single slot: a second kept question replaces the
  // first, whose callback then does not run.
  void Ask(bool answer, Answer done) {
    if (m_bHoldQuestions)
      m_pending = std::move(done);
    else
      done(answer);
  }
  Answer m_pending;
};

// A registered window: open, active and refusing as the test sets; its
// help a page, or its own (recorded as PostHelpCommand).
class FakeRegisteredWindow : public IRegisteredWindow {
 public:
  // The log is kept by reference and must outlive the window; the name is what CloseForExit writes
  // to it.
  FakeRegisteredWindow(RecordingCallLog& log, const wchar_t* name) : m_log(log), m_name(name) {}
  bool IsOpen() override { return open; }
  bool IsActive() override { return active; }
  // With ownHelp the window logs the command and returns false, leaving page as it was; otherwise
  // it fills page from helpPage and returns true.
  bool Help(CString& page) override {
    if (ownHelp) {
      m_log.Record(L"PostHelpCommand");
      return false;
    }
    page = helpPage;
    return true;
  }
  // Logged before the refusal is looked at, so the log shows each window that was asked, not just
  // those that closed. A refusing window keeps its open state.
  bool CloseForExit() override {
    m_log.Record(L"CloseWindowForExit", m_name);
    if (refuses) return false;
    open = false;
    return true;
  }

  bool open = false;
  bool active = false;
  bool refuses = false;
  bool ownHelp = false;
  CString helpPage;

 private:
  RecordingCallLog& m_log;
  CString m_name;
};

// Every port over one log, with the windows exit closes registered as the
// program's parts register them.
class RecordingShell : public RecordingTrayPort,
                       public RecordingArrivalListPort,
                       public RecordingMailWindowPort,
                       public RecordingSettingsSheetPort,
                       public RecordingSpamEditorPort,
                       public RecordingBalloonPort,
                       public RecordingMessageWindowPort,
                       public RecordingBoxesPort {
 public:
  // The windows are members and so already built when they are registered here. Each label repeats
  // the name given to its fake window below; keep the two alike, or the registry and the log will
  // call one window by two names.
  RecordingShell() {
    registry.Add(textEditorWindow, "the text editor", kExitRankTextEditor);
    registry.Add(spamEntryDialogWindow, "the spam entry dialog", kExitRankSpamEntryDialog);
    registry.Add(spamEditorWindow, "m_pMailAddressEditorFrm", kExitRankSpamEditor);
    registry.Add(messageWindow, "m_pNotifyWnd", kExitRankMessageWindow);
    registry.Add(htmlSettingsWindow, "the HTML settings", kExitRankHtmlSettings);
    registry.Add(settingsWindow, "m_pMainDlg", kExitRankSettingsSheet);
    registry.Add(mailWindow, "m_pMailInfoDlg", kExitRankMailWindow);
    registry.Add(arrivalWindow, "m_pArrivalMailDlg", kExitRankArrivalList);
    registry.Add(aboutWindow, "m_pAboutDlg", kExitRankAboutBox);
    registry.Add(balloonWindow, "the balloon", kExitRankBalloon);
    registry.SetMainWindowStandsIn(true);
  }
  RecordingShell(const RecordingShell&) = delete;
  RecordingShell& operator=(const RecordingShell&) = delete;

  // Every pointer leads back to this object, each through its own port base, so calls through any
  // of them land in the one log. Nothing is handed over: the shell must outlive the ports.
  CShellPorts Ports() {
    CShellPorts p;
    p.tray = this;
    p.arrival = this;
    p.mailWindow = this;
    p.settings = this;
    p.spamEditor = this;
    p.balloon = this;
    p.message = this;
    p.boxes = this;
    p.windows = &registry;
    return p;
  }

  // Declared before the windows, so it is built before them and destroyed after them.
  CWindowRegistry registry;
  // *this turns into the log without ambiguity because the log is a virtual base, and bases are
  // complete before members are built.
  FakeRegisteredWindow textEditorWindow{*this, L"the text editor"};
  FakeRegisteredWindow spamEntryDialogWindow{*this, L"the spam entry dialog"};
  FakeRegisteredWindow spamEditorWindow{*this, L"m_pMailAddressEditorFrm"};
  FakeRegisteredWindow messageWindow{*this, L"m_pNotifyWnd"};
  FakeRegisteredWindow htmlSettingsWindow{*this, L"the HTML settings"};
  FakeRegisteredWindow settingsWindow{*this, L"m_pMainDlg"};
  FakeRegisteredWindow mailWindow{*this, L"m_pMailInfoDlg"};
  FakeRegisteredWindow arrivalWindow{*this, L"m_pArrivalMailDlg"};
  FakeRegisteredWindow aboutWindow{*this, L"m_pAboutDlg"};
  FakeRegisteredWindow balloonWindow{*this, L"the balloon"};
};
