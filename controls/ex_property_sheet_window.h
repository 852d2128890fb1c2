// CExPropertySheet and CExPropertyPage: the bases of the program's property
// sheets and their pages, on a wxNotebook in a dialog. A sheet gets its
// pages before its window is made; CreateModeless or DoModal then makes
// the window, every page's window and the tab icons (faded while a tab is
// inactive), or, on a sheet that makes its pages when shown, each page's
// window at the page's first activation. A page fills itself in Init on
// its first activation, and OK runs Save on every page that was
// initialised, then closes the sheet. The rules are
// CExPropertySheetModel's (ex_property_sheet.h). GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <functional>
#include <vector>

#include "controls/ex_property_sheet.h"
#include "controls/ex_tooltip_window.h"

class wxBookCtrlEvent;
class wxListEvent;
class wxNotebook;
class CExPropertySheet;

class CExPropertyPage : public wxPanel {
 public:
  // The page's window is made later, by the sheet it is added to.
  explicit CExPropertyPage(const CString& title);
  ~CExPropertyPage() override;

  // Fills the page's controls from the settings; runs once, at the page's
  // first activation. Base: nothing.
  virtual void Init() {}
  // Writes the page's values back (only called for an initialised page);
  // a page that stores a different value calls SetChanged. Base: nothing.
  virtual void Save() {}
  // The page's help file name (one of app/help_pages.h); empty: none.
  virtual CString GetHelpPage() { return CString(); }
  // An item of a list on the page gained (true) or lost (false) the
  // selected state. Base: nothing.
  virtual void OnItemSelChanged(bool /*selected*/) {}
  // The page is left; false keeps it active (its values do not validate).
  virtual bool OnKillActive() { return true; }

  const CString& GetTitle() const { return m_strTitle; }
  CExPropertySheet* GetSheet() const { return m_pSheet; }
  bool IsInitialised() const;
  bool IsActivated() const;
  bool IsChanged() const { return m_bChanged; }
  int GetTabIndex() const { return m_nTabIndex; }

 protected:
  // Makes the page's window on the sheet's book (or the book's page that
  // holds it); derived pages may load a form into it instead. Base: a
  // plain panel.
  virtual bool CreatePage(wxWindow* book);
  void SetChanged() { m_bChanged = true; }

 private:
  friend class CExPropertySheet;
  void OnListItemSelected(wxListEvent& event);
  void OnListItemDeselected(wxListEvent& event);

  CString m_strTitle;
  CExPropertySheet* m_pSheet = nullptr;  // set by AddExPage only
  CExPropertySheet* m_pOwnerSheet = nullptr;
  int m_nPage = -1;      // index in the owner's model
  int m_nTabIndex = -1;
  bool m_bChanged = false;
};

class CExPropertySheet : public wxDialog {
 public:
  // owner: the window the sheet is made on (may be null); selectPage: the
  // page shown first.
  CExPropertySheet(const CString& caption, wxWindow* owner, int selectPage = 0);
  ~CExPropertySheet() override;

  // Pages come before the window is made, in tab order; the sheet owns
  // them (made with new). iconId: the tab's icon (controls/icon_table.h).
  void AddExPage(CExPropertyPage* page, UINT iconId);
  // A page whose tab never changes its look.
  void AddPage(CExPropertyPage* page);

  // Makes the window and shows it without waiting; false when it could not
  // be made. style: wx window style, -1 the default.
  bool CreateModeless(long style = -1);
  // Makes the window and runs it modally: wxID_OK or wxID_CANCEL.
  int DoModal();

  void SetActivePageIndex(int index);
  void SetActivePageObject(CExPropertyPage* page);
  CExPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CExPropertyPage* GetPage(int index) const;
  wxNotebook* GetBook() const { return m_pBook; }
  const CExPropertySheetModel& GetModel() const { return m_model; }
  bool IsChanged() const { return m_model.IsChanged(); }
  int GetStartPageIndex() const { return m_model.GetStartPage(); }
  int GetCurrentPageIndex() const { return m_model.GetCurrentPage(); }
  bool IsModelessSheet() const { return m_bModeless; }
  // The sheet's tooltip control, made with its window; derived sheets add
  // their tools to it.
  CExToolTipCtrl& GetExToolTip() { return m_ToolTip; }

  // Tab icons' size in pixels (16 by default); before the window is made.
  void SetTabIconSize(int px) { m_nIconPx = px; }
  // Each page's window is made at the page's first activation, not with
  // the sheet's: the pages sit on a page area of at least areaDialogUnits
  // (dialog units of the sheet's font), which grows, and the sheet with
  // it, when a page made later is larger. kept: the area an earlier sheet
  // of the caller's grew to, taken and updated (it outlives the sheet);
  // null: none. Before the window is made.
  void MakePagesWhenShown(const wxSize& areaDialogUnits, CExPageArea* kept = nullptr);
  // The page's window exists.
  bool IsPageWindowMade(int index) const;
  // Where Help goes: the active page's help file name is handed to it;
  // without one, to OpenHelpPage (core/util.h), the program's help opener.
  void SetHelpOpener(std::function<void(const CString& page)> opener) { m_helpOpener = std::move(opener); }
  // The active page's help file name, empty when it has none.
  CString GetActiveHelpPage() const;

  // The buttons. OK saves the initialised pages and closes the sheet;
  // Cancel closes it; Help opens the active page's help.
  virtual void OnCommandOK();
  virtual void OnCommandCancel();
  virtual void OnHelp();

 protected:
  // After the window and the pages are made and the first page shown.
  virtual void OnInitDialog() {}
  // The pages go: those with windows with the window's children, the
  // others as objects. A derived sheet whose pages use its members calls
  // it in its destructor; the base's destructor does it otherwise.
  void DestroyPages();

 private:
  bool Build(long style);
  bool MakePageWindow(int page);
  void TakePageSize(CExPropertyPage* page);
  void PlacePage(CExPropertyPage* page);
  void CentreByFrame();
  void SetupTabIcons();
  void ShowLook(const CExTabLook& look);
  void ActivatePage(int page);
  void DeactivatePage(int page);
  void SwitchTo(int page);
  void OnPageChanging(wxBookCtrlEvent& event);
  void OnPageChanged(wxBookCtrlEvent& event);
  void AddPageOf(CExPropertyPage* page, UINT iconId, bool onSheet);

  CString m_strCaption;
  wxWindow* m_pOwner;
  int m_nSelectPage;
  int m_nIconPx = 16;
  bool m_bModeless = false;
  bool m_bBuilt = false;
  bool m_bSwitching = false;
  int m_nActive = -1;
  wxNotebook* m_pBook = nullptr;
  std::vector<CExPropertyPage*> m_pages;
  // A sheet that makes its pages when shown: the book's page that holds
  // each, the least page area and the area now.
  std::vector<wxWindow*> m_holders;
  wxSize m_areaDialogUnits;
  CExPageArea* m_pKeptArea = nullptr;
  CExPageArea m_area;
  CExPropertySheetModel m_model;
  std::function<void(const CString&)> m_helpOpener;
  CExToolTipCtrl m_ToolTip;
};
