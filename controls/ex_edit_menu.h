// The "TextEdit" context menu of the extended edit: what it shows,
// enables and names for the state of the moment (a mail, a link, an HTML
// view, read-only, a running access cycle, an open spam-entry dialog),
// and what a chosen command does. The services it needs of the rest of
// the program come through IExEditHost and the two small sources below.
// GUI thread only.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"

class CIconMenu;
class CIconPopupMenu;
class CMailInfo;

// The mail a header pane shows (the pane the edit belongs to).
class IExEditMailSource {
 public:
  virtual ~IExEditMailSource() = default;
  // The mail shown now, or null; not owned.
  virtual CMailInfo* GetShownMail() = 0;
};

// The HTML view whose source the menu shows.
class IExEditHtmlView {
 public:
  virtual ~IExEditHtmlView() = default;
  virtual void ViewSource() = 0;
};

// An add-to-spam request of the menu: the kind code (209 address, 659
// sender name, 663 title, 210 link, 557 selection), the field kind, the
// mail and the text, for the arrived-mail list to act on.
struct CExEditSpamRequest {
  int code = 0;
  int fieldKind = 0;
  CMailInfo* mail = nullptr;  // not owned; valid during the call
  CString text;
};
constexpr int kSpamCodeAddress = 209;
constexpr int kSpamCodeLink = 210;
constexpr int kSpamCodeSelection = 557;
constexpr int kSpamCodeSenderName = 659;
constexpr int kSpamCodeTitle = 663;

// What the menu asks of the program. The default host (no program around
// it) answers "not busy, nothing open, nothing excluded" and drops the
// requests.
class IExEditHost {
 public:
  virtual ~IExEditHost() = default;
  // The program's named context menus; null: the edit uses its own copy.
  virtual CIconMenu* GetContextMenus() { return nullptr; }
  virtual bool IsAccessBusy() { return false; }
  // A spam entry's property dialog is open (the add items then fill it).
  virtual bool IsSpamEntryDialogOpen() { return false; }
  // The link is on the body-URL exclusion list.
  virtual bool IsBodyUrlExcluded(const CString&) { return false; }
  // The arrived-mail list is open to take add-to-spam requests.
  virtual bool IsArrivalListOpen() { return false; }
  virtual void AddToSpamList(const CExEditSpamRequest&) {}
  // Opens the link as a menu's "open in browser" does.
  virtual void OpenUrl(const CString&) {}
};
// The process's host (never null); set by the program at start-up.
IExEditHost& GetExEditHost();
// host: not owned, outlives every edit; null puts the default back.
void SetExEditHost(IExEditHost* host);

// Everything the menu's showing depends on, read when it opens.
struct CExEditMenuFacts {
  bool hasMail = false;
  CString senderName;
  bool hasHtmlView = false;
  bool showEditCmd = false;
  CString link;
  int spamFieldKind = -9;  // after GetSpamFieldKind's update
  bool hasListOp = false;
  bool readOnly = false;   // the control refuses typing
  bool excluded = false;   // the link is on the exclusion list
  bool busy = false;       // an access cycle runs
  bool spamEntryDialogOpen = false;
  bool selectionEmpty = true;
  bool canUndo = false;
  bool canRedo = false;
  bool clipboardHasText = false;
};

// The suffix of the link item for a link on the exclusion list.
constexpr const wchar_t* kExcludedUrlSuffix = L" ...(除外URLです)";

// Sets the popup ("TextEdit") for this showing: reset, shown and hidden
// items, texts, icons and enables, then the extra separators removed.
void ApplyExEditMenuState(CIconPopupMenu& popup, const CExEditMenuFacts& facts);

// What a chosen command does.
struct CExEditMenuAction {
  enum class Kind {
    None,
    AddToSpam,     // request below, for the host
    OpenUrl,       // text: the link
    CopyLink,      // text: the link
    ViewSource,
    PostEditCmd,   // the owner's edit command (32849)
    SelectLine,
    ListOp,
    Copy,
    Cut,
    Find,
    Paste,
    SelectAll,
    Undo,          // refused by a read-only-ex edit as the key is
    Redo,
  };
  Kind kind = Kind::None;
  CExEditSpamRequest request;
  CString text;
};
// escapedLink and selection: the link in the escaped pattern form and the
// selected text, for the add items. An add command without a mail, and
// any command the menu does not hold, is None.
CExEditMenuAction ExEditMenuAction(UINT command, const CExEditMenuFacts& facts, CMailInfo* mail,
                                   const CString& escapedLink, const CString& selection);
