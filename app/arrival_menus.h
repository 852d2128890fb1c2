// The arrived-mail list's two context menus ("MailAccount" over an account
// or the empty area, "Mail" over a mail) as a function of what the click
// met: which items show, which are enabled, and the texts and icons that
// depend on the mail. The list window gathers the state and tracks the
// menu. GUI thread.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CIconPopupMenu;
class CMailInfo;

// Where the list stands: no access busy, no caption override, no modal
// dialog of the spam-list window it opened.
struct CArrivalMenuBase {
  bool enabled = true;
  int tab = 0;
  bool flat = false;
};

struct CAccountMenuState : CArrivalMenuBase {
  bool onAccount = false;  // the click met an account's row
  int enabledAccounts = 1;
  int mails = 0;    // N: in the account's list of the tab, or in all lists without one
  int checked = 0;  // C: of them, with a check mark
};

// The marks of the tab's checked mails: all set, none set, or mixed.
enum class CMarkSpread { None = 0, All = 1, Mixed = 2 };

struct CMailMenuState : CArrivalMenuBase {
  bool checked = false;        // c
  bool exactSpam = false;      // x
  bool exactWhite = false;     // w
  bool anySpam = false;        // S
  bool anyWhite = false;       // W
  bool serverDelete = false;   // M
  int matchedEntries = 0;      // K
  bool attachments = false;
  bool linkedIsWildcardEntry = false;  // the row's linked entry is the mail's wildcard spam entry
  bool urlsNotExcluded = false;  // the mail has URLs the exclusion list lets through
  bool urlsExcluded = false;     // and URLs it excludes
  bool propDlgOpen = false;      // an entry property dialog is open
  CMarkSpread deletionMarks = CMarkSpread::None;  // D
  CMarkSpread exactSpamMarks = CMarkSpread::None;  // X
  int accountMails = 0;    // N and C in the clicked mail's account (the flat display's check-all)
  int accountChecked = 0;
};

// The icons of the add-by-URL item.
constexpr UINT kIconAddUrlToSpamList = 315;
constexpr UINT kIconAddUrlToEditedEntry = 526;

// Resets the named popup to its full item list and sets it for the state;
// surplus separators go.
void PrepareAccountMenu(CIconPopupMenu& menu, const CAccountMenuState& state);
void PrepareMailMenu(CIconPopupMenu& menu, const CMailMenuState& state);

// The mail's part of the state (c, x, w, S, W, M, K, attachments).
void FillMailMenuState(const CMailInfo& mail, CMailMenuState& state);
