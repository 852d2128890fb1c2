// CArrivalMailDlg: the arrived-mail list ("メール一覧"), a frame of its own
// with a taskbar entry: the view and action bars, the two trees (one per
// tab), the detail pane and the status bar with the tabs and counters. Its
// rules live in arrival/arrival_list_rules.h, the trees' rows in
// app/arrival_tree_model.h, the menus and mail actions in app/. GUI thread.
#pragma once

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <functional>
#include <memory>

#include "app/arrival_actions.h"
#include "app/arrival_tree_model.h"
#include "arrival/arrival_list_rules.h"
#include "arrival/attachment_asker_window.h"
#include "controls/ex_edit_menu.h"
#include "controls/info_pane_window.h"
#include "core/window_placement.h"

class CArrivalMailTreeCtrl;
class CIconMenu;
class CMainWnd;
class wxMenu;
class wxStaticBitmap;
class wxStaticText;

class CFindDlg;
class IRegisteredWindow;

class CArrivalMailDlg : public wxFrame, public IArrivalActionHost, public IExEditMailSource {
 public:
  // urlExcludeFile: where the exclusion list of add by URL is saved;
  // onGone: told as the frame is destroyed.
  CArrivalMailDlg(CMainWnd& wnd, bool byArrival, CString urlExcludeFile, std::function<void()> onGone);
  // The registered window this list is to the others (its port): the spam
  // window it opens remembers it, and closes with it.
  void SetRegisteredWindow(IRegisteredWindow* window) { m_pRegistered = window; }
  ~CArrivalMailDlg() override;

  void SelectTab(int tab);
  // Opened or brought up for new mail: the received tree shows its newest
  // new mail (its selection stays).
  void ShowNewestNewMail();
  int GetTab() const { return m_nTab; }
  CArrivalMailTreeCtrl& Tree(int tab) { return *m_pTrees[tab]; }
  CArrivalTreeModel& Rows(int tab) { return *m_pRows[tab]; }
  void RefreshTrees();
  void RefreshAddDelMove();
  // The trees whose rows no longer match their lists, rebuilt.
  void RefreshStaleTrees();
  void UpdateCounters();
  void UpdateDetail();
  // The detail pane, for the tests.
  CInfoPaneDlg& DetailPane() { return *m_pDetail; }
  // The attachment commands (32905 open, 32904 save) on a mail, with the
  // questions the mail window asks.
  void RunAttachmentCommand(UINT command, CMailInfo* mail);
  // IExEditMailSource: the mail of the detail pane's menus.
  CMailInfo* GetShownMail() override;
  // The selection settled (or the tab changed): the detail pane, and with
  // updateMailWindow the open mail window on the selected mail.
  void UpdateDetailPane(bool updateMailWindow);
  // The main window's state changed: the buttons enabled as it allows
  // (the view bar and the trees held off while it reorganises its data),
  // the title set to text (empty: its status text) and the window's icon
  // to its mail state.
  void UpdateToolbarState(const CString& text);
  // A stage of the spam re-judgement (command 593): 1 its override text,
  // 5 the status text with running dots, 0 the status text again.
  void SetCaptionText(int kind);
  bool IsCaptionOverride() const { return m_caption.IsOverride(); }
  // What each status part shows now (for the tests: icon id and text).
  const std::vector<CArrivalStatusShown>& GetStatusShown() const { return m_statusShown; }
  void PressButton(int id, bool press);
  bool DropRow(CArrivalMailTreeItem& item);
  // The context menu of the current tree at a point of it (tree
  // coordinates); the chosen command runs.
  void OpenContextMenu(const wxPoint& at);
  // The menu of the current tree's selected row (the caller owns it);
  // null while the main window ends a cycle.
  wxMenu* MakeContextMenu();
  // A text edit's add-to-spam command for a mail (the list's port): the
  // add-to-spam dialog of that code, filled with text.
  void AddToSpamListFromText(int code, int fieldKind, CMailInfo& mail, const CString& text) {
    m_actions.AddToSpamList(code, fieldKind, &mail, text);
  }
  void RunMailCommand(UINT command, CArrivalTreeItem* item);
  // The account dialog of the menu's "メールアカウントの設定": it edits
  // the account in place (modal, beside a rectangle of parent's client
  // area) and answers whether OK changed it. The program composes it (the
  // dialog is the settings' own).
  using AccountDialog = std::function<bool(CMailAccount& account, wxWindow* parent, const PlacementRect& beside)>;
  void SetAccountDialog(AccountDialog dialog) { m_accountDialog = std::move(dialog); }
  bool IsAccountDlgOpen() const { return m_bAccountDlgOpen; }
  void OpenAccountSettings(CMailAccount& account);
  CArrivalTreeSwitches Switches(int tab) const;
  void RequestClose();
  // Button 219 and a double click on a row: the mail window of the
  // selected mail opened, or closed.
  void ToggleMailWindow();
  void OnRowDoubleClick(CArrivalTreeItem* item);
  void UpdateSelectionButtons();
  // Ctrl+F, command 566 and the button 622: the modeless find dialog;
  // its find and the search filter of the current tab.
  void OpenFindDialog();
  // The program bar made anew from the action settings, and the window
  // laid out again.
  void RebuildProgramBar();
  void RecalcLayout();
  // The view metrics changed (the toolbar scale): the bar's buttons take
  // the icon size of now (made anew when recreate, else when it differs)
  // and the window is laid out again.
  void UpdateControlSizes(bool recreate);
  // The pixels of the bar's pictures now.
  int GetToolIconPx() const { return m_nToolPx; }
  // The filter buttons switched on alternate their pictures every 800 ms.
  void UpdateBlinking();
  // A click on a row's icon: its check mark (Shift: the range from the
  // selected row); false when it was not a mail's.
  bool OnRowIconClick(CArrivalTreeItem* item, bool shift);
  bool IsBlinking() const { return m_blink.IsRunning(); }
  wxToolBar* GetBar() const { return m_pBar; }
  void FindMail(const CString& text, UINT flags);
  void SetFindFilter(const CString& text, UINT flags, bool on);
  void OnFindFilterButton(bool pressed);
  CFindDlg* GetFindDlg() const { return m_pFindDlg; }
  bool IsFindFilterOn(int tab) const { return m_bFindFilter[tab]; }

  // The view page's settings, shown at once. ApplyFont: font n (0 the
  // trees, 1 the detail pane's header, 2 its text) made anew from its
  // Display keys and given to the controls that show it, repainted when
  // redraw; a size that cannot be made keeps the font they have.
  void ApplyFont(int n, bool redraw);
  // The rows' texts formatted anew (the date format), both tabs, the
  // current one first; each tab with its own switches.
  void RefreshMailItemTexts();
  // The texts of one tab's rows formatted anew with its switches (the
  // date, sender and subject buttons); the rows, the selection and the
  // scroll stay.
  void RefreshItemTexts(int tab);
  // The trees repainted in the colour settings.
  void RepaintMailColors();
  // Font n as the list made it last (the controls' own, read back by the
  // tests).
  const wxFont& GetListFont(int n) const { return m_fonts[n]; }

  // IArrivalActionHost
  int Ask(CArrivalBox box, const CString& text) override;
  int RunAppendDialog(CSpamAppendRequest& request) override;
  CMailAccountArray& Accounts() override;
  CSpamMailArray& SpamList() override;
  bool IsAccessBusy() override;
  bool IsSpamWndOpen() override;
  bool PostSpamWndRecord(WPARAM command, const CSpamSourceInfo& info) override;
  bool PostSpamWndEntry(WPARAM command, UINT_PTR entryId) override;
  bool PostSpamWndWith(WPARAM command, int tab) override;
  void StartSpamUpdateThread() override;
  void DelayPlanning(int seconds) override;
  void ReserveSave(DWORD flags) override;
  void AfterClearing() override;
  bool VerifySpamChange() override;
  bool AutoOpenSpamWnd() override;
  bool CommentUpdateSubject() override;
  void GetMailUrls(CMailInfo& mail, CStringArray& out) override;

 private:
  void BuildBars();
  // A button's picture at the bar's size of now.
  wxBitmap ToolIcon(UINT id) const;
  void OnTool(wxCommandEvent& event);
  // The "Spam" menu of button 556: the removal switch and the exclusion
  // list of add by URL.
  void OpenSpamMenu();
  void OnTabButton(int tab);
  void OnClose(wxCloseEvent& event);
  void OnKey(wxKeyEvent& event);
  // The title: the status text, or what the re-judgement's stage makes
  // of it (text: the status text as the main window gave it, or empty).
  void ApplyCaption(const CString& text);
  void Layout2();
  // Font n (1 header, 2 text) on the control that shows that part of the
  // detail pane.
  void ShowDetailFont(int n, bool redraw);
  // At opening: a stored date format the time formatting refuses becomes
  // "" (the rows show no date rather than its broken output).
  void DropInvalidDateFormat();
  CArrivalSavedState SavedState() const;

  CMainWnd& m_wnd;
  CString m_strUrlExcludeFile;
  // The screen rectangle of the row whose context menu opened last: the
  // dialogs of that menu are placed beside it.
  PlacementRect m_rcMenuItem;
  bool m_bMenuItemRect = false;
  std::function<void()> m_onGone;
  IRegisteredWindow* m_pRegistered = nullptr;
  // A close that waits for a child to go.
  static constexpr int kCloseRetryMs = 50;
  wxTimer m_closeRetry;
  bool m_bCloseRetryBound = false;
  void RetryCloseLater();
  int m_nTab = 0;
  std::unique_ptr<CArrivalTreeModel> m_pRows[2];
  CArrivalMailTreeCtrl* m_pTrees[2] = {};
  wxToolBar* m_pBar = nullptr;
  CInfoPaneDlg* m_pDetail = nullptr;
  int m_nInfoRows = 3;                  // the header's collapsed lines (Display/InfoCompactLines)
  const CMailInfo* m_pDetailMail = nullptr;  // the mail the pane shows, compared only
  CMailAttachmentAskerWx m_asker{this};  // the questions of the attachment commands
  wxPanel* m_pStatus = nullptr;
  wxToggleButton* m_pTabs[2] = {};
  wxStaticBitmap* m_pPartIcons[kArrivalStatusParts] = {};
  wxStaticText* m_pParts[kArrivalStatusParts] = {};
  std::vector<CArrivalStatusShown> m_statusShown;
  CArrivalCaptionState m_caption;
  wxTimer m_captionDots;
  CArrivalViewBarHold m_viewBarHold;
  UINT m_nWindowIcon = 0;
  std::unique_ptr<CIconMenu> m_pMenus;
  CArrivalActions m_actions{*this};
  CArrivalCloseGate m_closeGate;
  CArrivalSavedState m_saved;
  DWORD m_nSaveFlags = 0;
  bool m_bClosing = false;
  CArrivalDoubleClick m_dblClick;
  AccountDialog m_accountDialog;
  bool m_bAccountDlgOpen = false;
  CFindDlg* m_pFindDlg = nullptr;   // cleared by the dialog as it goes
  bool m_bFindFilter[2] = {};
  int m_nToolPx = 16;        // the pixels of the bar's pictures
  size_t m_nProgramPos = 0;  // where the program bar's buttons go on the bar
  bool m_bProgramSeparator = false;  // the separator after them
  wxTimer m_blink;
  bool m_bBlinkSecond = false;       // each tab's search filter, not saved
  const void* m_pSelected[2] = {};  // each tree's selected row, compared only
  wxFont m_fonts[3];  // the trees', the detail header's, the detail text's
};
