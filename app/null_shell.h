// CNullShell: a shell with no windows. Every question about a window is
// answered "closed" and every call meant for one is dropped, as the shell
// does for a window that has closed. The main window runs on it until the
// program gives it a shell of its own; a shell that has only some of the
// windows derives from it and overrides those.
#pragma once

#include <vector>

#include "app/shell.h"

// Gives code that talks to the shell an object it can call at once, before real windows exist. It
// holds no state, so calls may come in any order and none changes what a later query answers:
// after CreateArrivalMailDlg(), IsArrivalMailDlgOpen() is still FALSE. Queries return the neutral
// value of their type, and questions to the user come back declined. A derived shell that
// overrides a call which opens a window has to override the matching query too, or the two
// disagree.
class CNullShell : public IShell {
 public:
  void CloseRunningInstance() override {}
  // Reports success although no icon exists: CQuillonApp::InitInstance() returns FALSE when its
  // tray port fails here, so false would end a start-up that runs on this shell.
  bool AddTrayIcon(const CString&) override { return true; }
  void SetTrayTip(const CString&) override {}
  void SetMenuIcons(bool) override {}
  void LoadCursors() override {}
  void ReleaseCursors() override {}
  void ShowNotice(const CString&) override {}
  // False is the answer No, so a caller that acts only on Yes does nothing when nobody could be
  // asked.
  bool AskYesNo(const CString&, const CString&) override { return false; }
  void RemoveTrayIcon() override {}
  void SetTrayIcon(UINT) override {}
  void StartTrayAnimation() override {}
  void StopTrayAnimation(bool) override {}
  BOOL IsArrivalMailDlgOpen() override { return FALSE; }
  BOOL IsAccountDlgOpen() override { return FALSE; }
  BOOL HasUserInput() override { return FALSE; }
  BOOL FindChildDialog() override { return FALSE; }
  void CloseArrivalMailDlg() override {}
  void RefreshAddDelMove() override {}
  void UpdateAccountItems(BOOL) override {}
  void UpdateToolbarCounters(BOOL) override {}
  void RefreshArrivalTrees() override {}
  void PostArrivalCommand(WPARAM) override {}
  void SetStatusText(LPARAM) override {}
  void InvalidateArrivalMailDlg() override {}
  void CreateArrivalMailDlg(BOOL, BOOL) override {}
  void SelectTab(int) override {}
  void ActivateArrivalMailDlg() override {}
  void SelectNewestNewMail() override {}
  // Null means no selection; a caller has to test for it before using the item.
  CArrivalTreeItem* GetSelectedTreeItem() override { return nullptr; }
  void PressToolbarButton(int, BOOL) override {}
  void UpdateSelectionButtons() override {}
  void ShowSpamRemovalState(BOOL) override {}
  BOOL IsConfigDlgOpen() override { return FALSE; }
  void ConfigDlg(LPARAM) override {}
  BOOL IsSpamWndOpen() override { return FALSE; }
  void ActivateSpamWnd() override {}
  void OpenSpamWnd() override {}
  void PostSpamWndCommand(WPARAM) override {}
  void UpdateSpamWndStatusCounts() override {}
  void SetSpamStatusText(LPARAM) override {}
  void NotifyBalloonClose(BOOL, BOOL) override {}
  void NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>&) override {}
  void NotifyBalloonStartTimers() override {}
  void NotifyBalloonApplySettings(UINT) override {}
  BOOL NotifyBalloonIsVisible() override { return FALSE; }
  // The mail info comes in by non-const reference and stays exactly as the caller passed it.
  void NotifyBalloonFitText(CBalloonToolTipMailInfo&, int) override {}
  double NotifyBalloonGetRightEdge() override { return 0; }
  // FALSE tells the caller that no window was made; the colour, blink and alpha setters below then
  // have nothing to act on.
  BOOL NotifyMessageWndCreate(UINT, const CString&, BOOL, BOOL) override { return FALSE; }
  void NotifyMessageWndClose() override {}
  void NotifyMessageWndSetColors(int, int) override {}
  void NotifyMessageWndSetBlinkPeriod(int) override {}
  void NotifyMessageWndSetAlpha(int) override {}
  void NotifyMessageWndRedraw() override {}
  void NotifyMessagePropDlgPosChange() override {}
  void ShowExitNoticeBox(const CString&) override {}
  void MinimizeExitNoticeBox() override {}
  BOOL AskOkCancel(const CString&, const CString&) override { return FALSE; }
  void ShowInformation(const CString&, const CString&) override {}
  BOOL ShowRedialBox(const CString&, const CString&, const CString&, int) override { return FALSE; }
  void ShowNoticeBox(const CString&, const CString&, const CString&) override {}
  void CloseNoticeBox() override {}
  BOOL ShowAutoDisconnectBox(int, BOOL) override { return FALSE; }
  void ShowAboutBox() override {}
  ActiveWindow GetActiveWindow() override { return ActiveWindow::None; }
  CString GetActivePageHelp() override { return CString(); }
  void PostHelpCommand() override {}
  bool IsWindowOpen(ClosingWindow) const override { return false; }
  // True agrees with IsWindowOpen(), which reports nothing open: there is nothing left to close,
  // so the request counts as done.
  bool CloseWindowForExit(ClosingWindow) override { return true; }
};
