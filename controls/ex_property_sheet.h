// CExPropertySheetModel: the rules of the program's property sheets, apart
// from their windows: which page runs its one Init when, what each tab
// shows as its page comes and goes (the faded icon and, on the last tab,
// the title with a blank while inactive), the sheet's start page, and
// which pages OK saves (only those that were ever initialised, so a page
// never opened leaves its settings alone). The sheet window
// (ex_property_sheet_window.h) tells it every activation and shows what it
// returns. A sheet may make each page's window only when the page is first
// shown (a page never shown then costs no window), on a page area that
// grows to the largest page made. GUI thread.
#pragma once

#include <optional>
#include <vector>

#include "controls/update_value.h"
#include "platform/cstring.h"
#include "platform/types.h"

// What one tab shows: its image, and its text when setText.
struct CExTabLook {
  int tab = -1;
  int image = -1;
  bool setText = false;
  CString text;
  bool operator==(const CExTabLook&) const = default;
};

// One page as the sheet keeps it.
struct CExPageState {
  bool onSheet = false;  // added with AddExPage: its tab follows its state
  UINT iconId = 0;
  int tabIndex = -1;
  int activeImage = -1;
  int inactiveImage = -1;
  bool initialised = false;
  bool activated = false;  // set on every activation, never cleared
  bool changed = false;    // its last Save changed a stored value
  bool windowMade = false;
  CString title;
  CString inactiveTitle;   // the title and one blank
};

// The page area of a sheet whose pages are made when shown, in pixels: at
// least the area its forms were laid out for, and as large as the largest
// page made so far. Its owner may keep it between opens, so that a sheet
// opened again has the size the pages it will show need.
struct CExPageArea {
  int cx = 0;
  int cy = 0;
  // A page of that size was made; true when the area grew for it.
  bool Take(int pageCx, int pageCy);
};

class CExPropertySheetModel {
 public:
  // Appends a page in tab order; its index. onSheet: see CExPageState.
  int AddPage(UINT iconId, bool onSheet);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  const CExPageState& GetPage(int page) const { return m_pages.at(static_cast<size_t>(page)); }

  // The page's window is made: its title, and the inactive form of it.
  void SetTitle(int page, const CString& title);
  // The tab images are installed: page i's faded icon is image i, its
  // full icon image count + i, and its tab index i.
  void SetupTabIcons();

  // The pages' windows are made as each page is first activated, not all
  // with the sheet's window. Before the window is made.
  void SetMakeWindowsWhenShown(bool whenShown) { m_bWindowsWhenShown = whenShown; }
  bool IsMakingWindowsWhenShown() const { return m_bWindowsWhenShown; }
  void MarkWindowMade(int page);

  struct Activation {
    std::optional<CExTabLook> look;  // none for a page not on the sheet
    bool makeWindow = false;         // its window is not made yet: make it first
    bool runInit = false;            // first activation: run its Init now
  };
  // The page becomes the active one.
  Activation Activate(int page);
  // Its Init has run (the window marks it, so a page whose Init forgets
  // is still never initialised twice).
  void MarkInitialised(int page);
  // The page stops being the active one.
  std::optional<CExTabLook> Deactivate(int page);

  // The pages to activate, in order, to show page index: the first request
  // (of either kind) fixes the start page, and a first request by index
  // activates the last page before it.
  std::vector<int> RequestIndex(int index);
  std::vector<int> RequestPage(int page);

  // OK: the pages to save, in tab order (the initialised ones).
  std::vector<int> PagesToSave() const;
  // After a page's Save: its changed flag, which sets the sheet's.
  void NoteSaved(int page, bool changed);

  bool IsChanged() const { return m_bChanged; }
  int GetStartPage() const { return m_nStartPage; }
  int GetCurrentPage() const { return m_nCurrentPage; }

 private:
  CExTabLook LookOf(int page, bool active) const;

  std::vector<CExPageState> m_pages;
  bool m_bChanged = false;
  bool m_bWindowsWhenShown = false;
  int m_nStartPage = -1;
  int m_nCurrentPage = -1;
};

// A page's Save writes back through UpdateValue (controls/update_value.h).
