// What the settings sheet asks of its pages beyond Init and Save: the
// changes that other windows must catch up with, and the few things the
// sheet does on a page (its hints, its closing without OK). A page
// implements the interface of its kind beside CExPropertyPage; the sheet
// finds it with dynamic_cast, so a page without it (a placeholder) simply
// reports no change.
//
// And the other way: what the sheet's pages reach of the windows of the
// other families (CSheetLinks), handed to the sheet by the program's
// composition root. wx-free; GUI thread.
#pragma once

#include <functional>

#include "platform/cstring.h"

class IViewPageWindows;
class wxWindow;

// The mail page.
class IMailPageLinks {
 public:
  virtual ~IMailPageLinks() = default;
  // Its last Save replaced the main window's account list (accounts added,
  // removed, reordered or edited).
  virtual bool IsAccountListChanged() const = 0;
  // Its last Save changed Spam/DeleteSpamMail.
  virtual bool IsSpamRemovalChanged() const = 0;
  // The account objects its Save took out of the main window's list are
  // kept until this call: the sheet makes it once the arrived-mail list
  // shows the new ones, so no tree item ever points at a deleted account.
  virtual void ReleaseReplacedAccounts() = 0;
  // Spam/DeleteSpamMail was changed elsewhere: the page's check box shows
  // check (0 or 1).
  virtual void SetSpamRemovalCheck(int check) = 0;
  // Rows of the page's account list (its working copy).
  virtual int GetAccountRowCount() const = 0;
  // Selects the first row whose overlay image index is 1 (an account that
  // still lacks its settings); nothing when there is none.
  virtual void SelectFirstIncompleteAccount() = 0;
};

// The new-arrival page.
class INewArrivalPageLinks {
 public:
  virtual ~INewArrivalPageLinks() = default;
  // Its last Save changed the mail program or the other program (the
  // arrived-mail list's toolbar shows them).
  virtual bool IsProgramChanged() const = 0;
};

// The LAN page.
class ILanPageLinks {
 public:
  virtual ~ILanPageLinks() = default;
  // Its last Save changed the network filter list.
  virtual bool IsFilterListChanged() const = 0;
};

// The dial-up page.
class IDialupPageLinks {
 public:
  virtual ~IDialupPageLinks() = default;
  // Opens the drop-down list of its entry combo box (1040).
  virtual void DropDownEntryList() = 0;
};

// The view page, which applies its changes at once.
class IViewPageLinks {
 public:
  virtual ~IViewPageLinks() = default;
  // The sheet closes without OK: the display settings the page changed
  // while the sheet was open are put back.
  virtual void StoreDisplaySettings() = 0;
};

// The option page.
class IOptionPageLinks {
 public:
  virtual ~IOptionPageLinks() = default;
  // The sheet closes without OK: a tray-icon change applied at once is
  // undone.
  virtual void RevertTrayIconSetting() = 0;
};

// The data page.
class IDataPageLinks {
 public:
  virtual ~IDataPageLinks() = default;
  // The page was asked for by number: its keep-count edit (1296) gets the
  // focus.
  virtual void FocusKeepCount() = 0;
};

// --- the links to the other families' windows ---------------------------------------

// The setting dialogs the new-arrival page opens, which belong to the
// notification windows; each is shown modally over the page. An empty one
// is not available here: its button says so.
struct CNewArrivalDialogs {
  // The sound row's settings (Action/SoundLoop, SoundVolume), with the
  // row's caption and the sound file the page's field names (the test
  // play's).
  std::function<void(wxWindow* page, const CString& caption, const CString& soundFile)> soundSettings;
  // A program row's settings; returns the row's changed flag (1 when its
  // show-in-toolbar option changed) after OK, -1 after cancel.
  std::function<int(wxWindow* page, int row, const CString& caption)> execSettings;
  std::function<void(wxWindow* page, wxWindow* anchor)> balloonSettings;
  std::function<void(wxWindow* page, wxWindow* anchor)> messageSettings;
};

// The windows that show the view page's settings, one member per family
// (not owned; each outlives the sheet). The sheet tells all that are there
// (CSheetViewWindows).
struct CViewPageWindowLinks {
  IViewPageWindows* arrivalList = nullptr;  // panes 0-2, the date format, the colours
  IViewPageWindows* mailWindow = nullptr;   // panes 3-4, the HTML zoom
  IViewPageWindows* spamEditor = nullptr;   // pane 5
  IViewPageWindows* textEditor = nullptr;   // pane 6
};

// Everything the sheet's pages reach of the other families' windows. The
// program's composition root fills it, each family its own member, as the
// families are built; an empty member is a window not built yet, and the
// page says so ("まだ使えません") where it would open it.
struct CSheetLinks {
  CViewPageWindowLinks viewWindows;
  CNewArrivalDialogs newArrivalDialogs;
  // The view page's button 551: the HTML mail settings opened over the
  // page, or closed when open.
  std::function<void(wxWindow* page)> htmlSettings;
};
