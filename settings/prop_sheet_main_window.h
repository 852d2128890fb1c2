// CPropSheetMain: the settings window, a modeless sheet of the eight pages
// with its bar below them (the pause switch, the about box and exit that
// GTK gives no window menu for, OK, Cancel and Help). It writes the pages
// back on OK or on its close box, remembers its place and last tab, and
// on closing reserves the save of what changed and tells the main window
// to catch up. Its rules are prop_sheet_main.h's.
//
// Made by the settings sheet's port (settings_sheet_port_wx.h) with new;
// it destroys itself once closed, after calling onGone. GUI thread.
#pragma once

#include <wx/weakref.h>

#include <functional>

#include "controls/ex_property_sheet_window.h"
#include "settings/prop_sheet_main.h"
#include "settings/settings_context.h"
#include "settings/settings_page_context_app.h"
#include "settings/settings_page_links.h"
#include "settings/sheet_view_windows.h"

class CCountdownMsgBox;
class wxButton;
class wxCheckBox;
class IMailPageLinks;

class CPropSheetMain : public CExPropertySheet {
 public:
  // onGone: runs once as the sheet goes, before the main window is told
  // (the port forgets the sheet there). links: the other families'
  // windows its pages reach (outlives the sheet); none by default.
  CPropSheetMain(CSettingsSheetContext& context, std::function<void()> onGone, const CSheetLinks& links = NoSheetLinks());
  // Links to no window at all.
  static const CSheetLinks& NoSheetLinks();
  ~CPropSheetMain() override;

  // Makes and shows the window at its place; false when it could not be
  // made (the object is then the caller's to delete).
  bool CreateSheet();

  // Command 1124: the assistant's hint of that code.
  void ShowAccountHint(LPARAM hint);
  // Spam/DeleteSpamMail changed elsewhere: the mail page shows it.
  void SetSpamRemovalCheck(int check);
  // Shows the page at that tab; the data page's keep-count edit gets the
  // focus when focusKeepCount.
  void ShowTab(int tab, bool focusKeepCount);

  void OnCommandOK() override;
  void OnCommandCancel() override;
  // The closing itself (WM_CLOSE): false when it must wait for a dialog
  // of the sheet to go (it has been asked to close, and the closing is
  // tried again). The window is destroyed when it returns true.
  bool CloseSheet();

  CExPropertyPage* GetTabPage(ESheetTab tab) const { return GetPage(static_cast<int>(tab)); }
  // The assistant's notice up now; null when none (it deletes itself).
  CCountdownMsgBox* GetNoticeBox() const { return m_pNoticeBox.get(); }
  wxCheckBox* GetPauseCheck() const { return m_pPause; }
  const CPropSheetMainModel& GetModel() const { return m_model; }

 protected:
  void OnInitDialog() override;

 private:
  void BuildButtonBar();
  void PlaceSheet();
  void ShowNotice(const CString& text, ESheetHintTarget target, LONG x, LONG y, UINT flags);
  void PlaceNotice();
  void OnMailAccountsChanged();
  void SaveAllPages();
  void AfterClose();
  void OnCloseWindow(wxCloseEvent& event);
  void PostClose();
  bool GroupChanged(ESettingsGroup group) const;
  IMailPageLinks* MailLinks() const;

  CSettingsSheetContext& m_context;
  // What the pages get of the program.
  CAppSettingsPageContext m_pageContext;
  std::function<void()> m_onGone;
  const CSheetLinks& m_links;
  CSheetViewWindows m_viewWindows;  // the view page's, over m_links
  CPropSheetMainModel m_model;
  wxCheckBox* m_pPause = nullptr;
  wxWeakRef<CCountdownMsgBox> m_pNoticeBox;
  // The account notice up now (show false: none, or another notice).
  CSheetAccountHint m_shownHint;
  bool m_bFirstPlace = false;  // placed by SheetStartPosition
  bool m_bClosing = false;
  bool m_bGone = false;
};
