// IArrivalListPort: what the main window asks of the arrived-mail list.
// The list's folder implements it and drops what is meant for a list that
// has closed; CNullArrivalListPort answers "closed". GUI thread only,
// except GetShownMail.
#pragma once

#include "mailmodel/mail_model_host.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CArrivalTreeItem;
class CArrivalMailTreeItem;
class CMailInfo;

class IArrivalListPort {
 public:
  virtual ~IArrivalListPort() = default;

  virtual BOOL IsArrivalMailDlgOpen() = 0;
  // The list's modal account dialog is open.
  virtual BOOL IsAccountDlgOpen() = 0;
  // The list's user-input flag: a key or button pressed since it opened.
  virtual BOOL HasUserInput() = 0;
  // A dialog box of the list is open.
  virtual BOOL FindChildDialog() = 0;
  // WM_CLOSE posted to the open list.
  virtual void CloseArrivalMailDlg() = 0;
  virtual void RefreshAddDelMove() = 0;
  virtual void UpdateAccountItems(BOOL flag) = 0;
  virtual void UpdateToolbarCounters(BOOL flag) = 0;
  // After a cycle (the main window's timer 2001): each tree that no
  // longer shows what its lists and switches say is rebuilt.
  virtual void RefreshArrivalTrees() = 0;
  // The program bar is made again from the Action keys and the window
  // laid out anew (the settings changed a mail or other program).
  virtual void RecalcLayout() = 0;
  // Commands 234 and 589, passed on with lParam 0.
  virtual void PostArrivalCommand(WPARAM command) = 0;
  // A stage of the spam re-judgement (command 593): 1 started, 5 working,
  // 0 ended; the list's title shows it.
  virtual void SetStatusText(LPARAM value) = 0;
  // The main window's state changed: the list's buttons enabled anew, and
  // its title set to the status text.
  virtual void UpdateToolbarState(const CString& statusText) = 0;
  virtual void InvalidateArrivalMailDlg() = 0;
  // Made and shown modeless, owned by the main window, under the wait
  // cursor. byArrival: opened for new mail; selectNewest: once its trees
  // are filled it selects the newest new mail.
  virtual void CreateArrivalMailDlg(BOOL byArrival, BOOL selectNewest) = 0;
  // The open list's tab (0 received, 1 deleted) selected.
  virtual void SelectTab(int tab) = 0;
  // The open list brought to the foreground, its tree given the focus.
  virtual void ActivateArrivalMailDlg() = 0;
  virtual void SelectNewestNewMail() = 0;
  // The item of the open list's selected row; null when none is selected.
  virtual CArrivalTreeItem* GetSelectedTreeItem() = 0;
  // A toolbar button of the open list checked and pressed, or cleared of
  // both.
  virtual void PressToolbarButton(int id, BOOL press) = 0;
  // The buttons that depend on the selection set anew.
  virtual void UpdateSelectionButtons() = 0;
  // The spam-removal switch shown on the toolbar, and every mail's icon of
  // both trees drawn anew for it.
  virtual void ShowSpamRemovalState(BOOL on) = 0;
  // The row of the mail model's item taken out of the open list's tree;
  // false when the list is closed or shows no such row.
  virtual bool DropArrivalRow(CArrivalMailTreeItem& item) = 0;
  // What the list shows now, for the order of the spam re-judgement. Any
  // thread (the re-judgement asks from its own): the list answers from a
  // copy of its own, never under the main window's lock.
  virtual void GetShownMail(CShownMail& out) = 0;
  // A text edit's add-to-spam command (code 209 address, 659 sender name,
  // 663 title, 210 link, 557 selection) for the mail it shows: the list
  // opens the new entry's dialog filled with text, or hands the text to
  // the entry dialog that is open. Dropped when the list is closed.
  virtual void AddToSpamList(int code, int fieldKind, CMailInfo& mail, const CString& text) = 0;
};

class CNullArrivalListPort : public IArrivalListPort {
 public:
  BOOL IsArrivalMailDlgOpen() override { return FALSE; }
  BOOL IsAccountDlgOpen() override { return FALSE; }
  BOOL HasUserInput() override { return FALSE; }
  BOOL FindChildDialog() override { return FALSE; }
  void CloseArrivalMailDlg() override {}
  void RefreshAddDelMove() override {}
  void UpdateAccountItems(BOOL) override {}
  void UpdateToolbarCounters(BOOL) override {}
  void RefreshArrivalTrees() override {}
  void RecalcLayout() override {}
  void PostArrivalCommand(WPARAM) override {}
  void SetStatusText(LPARAM) override {}
  void UpdateToolbarState(const CString&) override {}
  void InvalidateArrivalMailDlg() override {}
  void CreateArrivalMailDlg(BOOL, BOOL) override {}
  void SelectTab(int) override {}
  void ActivateArrivalMailDlg() override {}
  void SelectNewestNewMail() override {}
  CArrivalTreeItem* GetSelectedTreeItem() override { return nullptr; }
  void PressToolbarButton(int, BOOL) override {}
  void UpdateSelectionButtons() override {}
  void ShowSpamRemovalState(BOOL) override {}
  bool DropArrivalRow(CArrivalMailTreeItem&) override { return false; }
  void GetShownMail(CShownMail& out) override { out = CShownMail(); }
  void AddToSpamList(int, int, CMailInfo&, const CString&) override {}
};
