// A shell for tests: records every call by name with its arguments as text,
// and answers questions from public fields. GUI thread only, like the shell.
#pragma once

#include <set>
#include <vector>

#include "app/new_mail_actions.h"
#include "app/shell.h"
#include "platform/cstring.h"
#include "platform/format.h"

class RecordingShell : public IShell {
 public:
  struct Call {
    CString name;  // the method's name
    CString args;  // its arguments, joined with '|'
  };

  // --- IStartupShell ---
  void CloseRunningInstance() override { Record(L"CloseRunningInstance"); }
  bool AddTrayIcon(const CString& tip) override {
    Record(L"AddTrayIcon", tip);
    return m_bAddTrayIconResult;
  }
  void SetTrayTip(const CString& tip) override { Record(L"SetTrayTip", tip); }
  void SetMenuIcons(bool removeFirstItem) override {
    Record(L"SetMenuIcons", removeFirstItem ? L"1" : L"0");
  }
  void LoadCursors() override { Record(L"LoadCursors"); }
  void ReleaseCursors() override { Record(L"ReleaseCursors"); }
  void ShowNotice(const CString& text) override { Record(L"ShowNotice", text); }
  bool AskYesNo(const CString& text, const CString& caption) override {
    Record(L"AskYesNo", text + L"|" + caption);
    return m_bAskYesNoAnswer;
  }
  void RemoveTrayIcon() override { Record(L"RemoveTrayIcon"); }

  // --- IShell groups (in the order of app/shell.h) ---
  // Tray icon.
  void SetTrayIcon(UINT iconId) override { Record(L"SetTrayIcon", CString(FormatW(L"%u", iconId))); }
  void StartTrayAnimation() override { Record(L"StartTrayAnimation"); }
  void StopTrayAnimation(bool noRefresh) override { Record(L"StopTrayAnimation", noRefresh ? L"1" : L"0"); }
  // Arrival list
  BOOL IsArrivalMailDlgOpen() override {
    return m_answerIsArrivalMailDlgOpen;
  }
  BOOL IsAccountDlgOpen() override {
    return m_answerIsAccountDlgOpen;
  }
  BOOL HasUserInput() override {
    return m_answerHasUserInput;
  }
  BOOL FindChildDialog() override {
    return m_answerFindChildDialog;
  }
  void CloseArrivalMailDlg() override { Record(L"CloseArrivalMailDlg"); }
  void RefreshAddDelMove() override { Record(L"RefreshAddDelMove"); }
  void UpdateAccountItems(BOOL flag) override { Record(L"UpdateAccountItems", Num(flag)); }
  void UpdateToolbarCounters(BOOL flag) override { Record(L"UpdateToolbarCounters", Num(flag)); }
  void RefreshArrivalTrees() override { Record(L"RefreshArrivalTrees"); }
  void PostArrivalCommand(WPARAM command) override { Record(L"PostArrivalCommand", Num(command)); }
  void SetStatusText(LPARAM value) override { Record(L"SetStatusText", Num(value)); }
  void InvalidateArrivalMailDlg() override { Record(L"InvalidateArrivalMailDlg"); }
  void CreateArrivalMailDlg(BOOL byArrival, BOOL selectNewest) override {
    Record(L"CreateArrivalMailDlg", Flag(byArrival) + L"|" + Flag(selectNewest));
  }
  void SelectTab(int tab) override { Record(L"SelectTab", Num(tab)); }
  void ActivateArrivalMailDlg() override { Record(L"ActivateArrivalMailDlg"); }
  void SelectNewestNewMail() override { Record(L"SelectNewestNewMail"); }
  CArrivalTreeItem* GetSelectedTreeItem() override { return m_pSelectedTreeItem; }
  void PressToolbarButton(int id, BOOL press) override { Record(L"PressToolbarButton", Num(id) + L"|" + Flag(press)); }
  void UpdateSelectionButtons() override { Record(L"UpdateSelectionButtons"); }
  void ShowSpamRemovalState(BOOL on) override { Record(L"ShowSpamRemovalState", Flag(on)); }
  // Settings sheet
  BOOL IsConfigDlgOpen() override {
    return m_answerIsConfigDlgOpen;
  }
  void ConfigDlg(LPARAM param) override { Record(L"ConfigDlg", Num(param)); }
  // Spam list editor
  BOOL IsSpamWndOpen() override {
    return m_answerIsSpamWndOpen;
  }
  void ActivateSpamWnd() override { Record(L"ActivateSpamWnd"); }
  void OpenSpamWnd() override {
    Record(L"OpenSpamWnd");
    m_answerIsSpamWndOpen = TRUE;
  }
  void PostSpamWndCommand(WPARAM command) override { Record(L"PostSpamWndCommand", Num(command)); }
  void UpdateSpamWndStatusCounts() override { Record(L"UpdateSpamWndStatusCounts"); }
  void SetSpamStatusText(LPARAM started) override { Record(L"SetSpamStatusText", Num(started)); }
  // Boxes
  BOOL AskOkCancel(const CString& text, const CString& caption) override {
    Record(L"AskOkCancel", text + L"|" + caption);
    return m_answerAskOkCancel;
  }
  void ShowInformation(const CString& text, const CString& caption) override {
    Record(L"ShowInformation", text + L"|" + caption);
  }
  BOOL ShowRedialBox(const CString& title, const CString& text, const CString& countdownLine, int seconds) override {
    Record(L"ShowRedialBox", title + L"|" + text + L"|" + countdownLine + L"|" + Num(seconds));
    return m_answerShowRedialBox;
  }
  void ShowNoticeBox(const CString& title, const CString& text, const CString& line) override {
    Record(L"ShowNoticeBox", title + L"|" + text + L"|" + line);
  }
  void CloseNoticeBox() override { Record(L"CloseNoticeBox"); }
  BOOL ShowAutoDisconnectBox(int seconds, BOOL minimised) override {
    Record(L"ShowAutoDisconnectBox", Num(seconds) + L"|" + Num(minimised));
    return m_answerShowAutoDisconnectBox;
  }
  void ShowAboutBox() override { Record(L"ShowAboutBox"); }
  // Programs
  ActiveWindow GetActiveWindow() override { return m_answerActiveWindow; }
  CString GetActivePageHelp() override { return m_answerActivePageHelp; }
  void PostHelpCommand() override { Record(L"PostHelpCommand"); }

  // Answers of the IShell questions (the questions themselves are not
  // recorded: only what the main window asks to be done).
  BOOL m_answerIsArrivalMailDlgOpen = FALSE;
  BOOL m_answerIsAccountDlgOpen = FALSE;
  BOOL m_answerHasUserInput = FALSE;
  BOOL m_answerFindChildDialog = FALSE;
  BOOL m_answerIsConfigDlgOpen = FALSE;
  BOOL m_answerIsSpamWndOpen = FALSE;
  BOOL m_answerAskOkCancel = FALSE;
  BOOL m_answerShowRedialBox = FALSE;
  BOOL m_answerShowAutoDisconnectBox = FALSE;
  CArrivalTreeItem* m_pSelectedTreeItem = nullptr;
  ActiveWindow m_answerActiveWindow = ActiveWindow::MainWindow;
  CString m_answerActivePageHelp;

  // Balloon
  void NotifyBalloonClose(BOOL byUser, BOOL stopTimers) override {
    Record(L"NotifyBalloonClose", Flag(byUser) + L"|" + Flag(stopTimers));
    m_bBalloonVisible = FALSE;
  }
  void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>& items) override {
    CString args;
    for (const CBalloonToolTipMailInfo& item : items) args += (args.IsEmpty() ? L"" : L"|") + item.m_strDispSubject;
    Record(L"NotifyBalloonRebuild", args);
    m_bBalloonVisible = TRUE;
  }
  void NotifyBalloonStartTimers() override { Record(L"NotifyBalloonStartTimers"); }
  void NotifyBalloonApplySettings(UINT flags) override {
    CString args;
    args.Format(L"0x%X", flags);
    Record(L"NotifyBalloonApplySettings", args);
  }
  BOOL NotifyBalloonIsVisible() override { return m_bBalloonVisible; }
  void NotifyBalloonFitText(CBalloonToolTipMailInfo& item, int width) override {
    CString args;
    args.Format(L"%d", width);
    Record(L"NotifyBalloonFitText", args);
    (void)item;
  }
  double NotifyBalloonGetRightEdge() override { return m_dBalloonRightEdge; }

  // Message window
  BOOL NotifyMessageWndCreate(UINT id, const CString& text, BOOL resetPosition, BOOL sample) override {
    CString number;
    number.Format(L"%u", id);
    Record(L"NotifyMessageWndCreate", text + L"|" + Flag(resetPosition) + L"|" + Flag(sample) + L"|" + number);
    return m_bNotifyMessageWndCreateResult;
  }
  void NotifyMessageWndClose() override { Record(L"NotifyMessageWndClose"); }
  void NotifyMessageWndSetColors(int textColor, int shadowColor) override {
    CString args;
    args.Format(L"%d|%d", textColor, shadowColor);
    Record(L"NotifyMessageWndSetColors", args);
  }
  void NotifyMessageWndSetBlinkPeriod(int ms) override {
    CString args;
    args.Format(L"%d", ms);
    Record(L"NotifyMessageWndSetBlinkPeriod", args);
  }
  void NotifyMessageWndSetAlpha(int percent) override {
    CString args;
    args.Format(L"%d", percent);
    Record(L"NotifyMessageWndSetAlpha", args);
  }
  void NotifyMessageWndRedraw() override { Record(L"NotifyMessageWndRedraw"); }
  void NotifyMessagePropDlgPosChange() override { Record(L"NotifyMessagePropDlgPosChange"); }
  // --- Boxes ---
  void ShowExitNoticeBox(const CString& text) override { Record(L"ShowExitNoticeBox", text); }
  void MinimizeExitNoticeBox() override { Record(L"MinimizeExitNoticeBox"); }

  // --- Closing windows ---
  bool IsWindowOpen(ClosingWindow window) const override { return m_openWindows.count(window) != 0; }
  bool CloseWindowForExit(ClosingWindow window) override {
    Record(L"CloseWindowForExit", CString(FormatW(L"%d", static_cast<int>(window))));
    if (m_refusingWindows.count(window)) return false;
    m_openWindows.erase(window);
    return true;
  }

  // Answers.
  bool m_bAddTrayIconResult = true;
  BOOL m_bBalloonVisible = FALSE;
  double m_dBalloonRightEdge = 0;
  BOOL m_bNotifyMessageWndCreateResult = TRUE;
  bool m_bAskYesNoAnswer = false;
  // The windows open now, and those that refuse to close.
  std::set<ClosingWindow> m_openWindows;
  std::set<ClosingWindow> m_refusingWindows;

  const std::vector<Call>& Calls() const { return m_calls; }
  int Count(const CString& name) const {
    int n = 0;
    for (const Call& c : m_calls) n += c.name == name ? 1 : 0;
    return n;
  }
  std::vector<CString> Names() const {
    std::vector<CString> names;
    for (const Call& c : m_calls) names.push_back(c.name);
    return names;
  }
  void Clear() { m_calls.clear(); }

 protected:
  static CString Flag(BOOL on) { return on ? L"1" : L"0"; }
  static CString Num(long long v) { return CString(FormatW(L"%lld", v)); }
  void Record(const CString& name, const CString& args = CString()) { m_calls.push_back({name, args}); }

 private:
  std::vector<Call> m_calls;
};
