// The rules of the arrived-mail list's window without the window: where it
// opens, where its bars, trees, detail pane and status bar go, what its
// status parts, detail pane and caption say, the save flags of its close
// and the order of its closing. The wx frame measures and shows; it asks
// these. wx-free.
#pragma once

#include <vector>

#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

// --- placement -------------------------------------------------------------------

struct CArrivalStoredPlace {
  int x = -1;  // -1: at the work area's bottom right
  int y = -1;
  int width = 0;  // below 10: the form's own size
  int height = 0;
};
// The window's rectangle: stored or 10 pixels inside the work area's
// bottom right corner (from the form's size), at least minWidth wide,
// kept inside the work area.
PlacementRect PlaceArrivalList(const PlacementRect& workArea, LONG formWidth, LONG formHeight,
                               const CArrivalStoredPlace& stored, LONG minWidth);

// --- layout --------------------------------------------------------------------------

constexpr LONG kArrivalStatusBarHeight = 20;
constexpr LONG kArrivalMinInfoHeight = 20;

struct CArrivalBarSizes {
  LONG viewWidth = 0, viewHeight = 0;
  LONG programWidth = 0, actionWidth = 0, spamWidth = 0;
  LONG barHeight = 0;  // of the right-hand bars
};

struct CArrivalLayout {
  PlacementRect viewBar, programBar, actionBar, spamBar;
  PlacementRect trees;  // both trees, one shown
  PlacementRect pane;   // empty without the detail pane
  PlacementRect status;
  PlacementRect divider;  // where a drag moves the pane's top; empty without the pane
  int infoHeight = 0;     // the pane height in force (raised to 20)
};
CArrivalLayout ComputeArrivalLayout(LONG clientWidth, LONG clientHeight, const CArrivalBarSizes& bars,
                                    bool information, int infoHeight);
// The pane height after a divider drag of dy pixels from the height at
// the drag's start: never below 20, never above the trees' top.
int DragInfoHeight(const CArrivalLayout& layout, LONG clientHeight, int startHeight, LONG dy);
// The narrowest the window may be: its frame, the four bars and a margin.
LONG ArrivalMinWidth(LONG frameWidth, const CArrivalBarSizes& bars, LONG margin);

// --- status bar ------------------------------------------------------------------------

struct CStatusPart {
  bool icon = false;
  CString text;
};
// A part with value: above 0 the icon and "%-2d"; -1 the icon alone; 0
// nothing, unless forced (the search filter's part while the filter is
// on: the icon and "0").
CStatusPart ArrivalStatusPart(int value, bool showZero);

// --- detail pane ------------------------------------------------------------------------

struct CNoSelectionDetail {
  int tab = 0;
  CTime lastAccess;
  CString newMailCountText;
  CString statusText;
  CString accessLog;
  int deletedNew = 0;
  int deletedTotal = 0;
  bool accessBusy = false;
  bool reorganising = false;
};
CString NoSelectionDetailText(const CNoSelectionDetail& d);
// An account's row on the deleted tab.
CString DeletedAccountDetailText(const CString& address, int newCount, int total);
constexpr int kDetailFirstCut = 5000;
// The first text the pane shows of a mail: all of it, or with a body of
// more than 5000 characters its first 5000 (whole code points) and
// needsRest set (the whole text follows 200 ms later).
CString FirstDetailText(const CString& preview, int bodyLength, bool& needsRest);

// --- caption ------------------------------------------------------------------------------

// kind 0: the status text; 1: the override text; 5: the status text and
// dots (0 to 3, cycling); "データ整理中..." while the data is reorganised.
CString ArrivalCaption(int kind, const CString& statusText, const CString& overrideText, int dots, bool reorganising);
// The override flag after a caption kind: on for any kind but 0 and 5.
bool CaptionOverridesAfter(int kind);

// --- closing --------------------------------------------------------------------------------

// The keys whose change a close saves.
struct CArrivalSavedState {
  int pos[4] = {};
  int infoHeight = 0;
  BOOL cutUrlDomain = FALSE;
  BOOL information = FALSE;
  BOOL tabSwitches[2][7] = {};  // Expand, MailAccount, NewArrivalMail, CheckMark, MailDate, MailFrom, MailSubject
  int editorPlaces[4] = {};     // the exclusion-list editors' stored places
  BOOL deleteSpamMail = FALSE;
  bool operator==(const CArrivalSavedState&) const = default;
};
// The save flags a close reserves: the accumulated ones, and 2 when a
// saved key changed.
DWORD ArrivalCloseSaveFlags(DWORD accumulated, const CArrivalSavedState& saved, const CArrivalSavedState& now);

enum class CArrivalCloseStep {
  Proceed,            // close now
  Defer,              // the re-match is running: close when it ends
  CloseChildAndRetry,  // close the modal child, post the close again
  CloseSpamAndRetry,   // close the spam-list window, post the close again
};

struct CArrivalCloseState {
  bool rematchRunning = false;
  int lastCaptionKind = 0;
  bool modalChildOpen = false;
  bool spamWndFromHere = false;
  bool autoClose = false;
  bool spamPropDlgWasOpen = false;  // what closing its property dialog reported
};

// The close request's order. A request the running re-match holds back is
// kept, and the re-match's end says to post it again.
class CArrivalCloseGate {
 public:
  CArrivalCloseStep Request(const CArrivalCloseState& state);
  // The re-match ended: true when a held-back close is to be posted now.
  bool OnRematchEnded();
  bool IsPending() const { return m_bPending; }

 private:
  bool m_bPending = false;
};

// --- mail window -----------------------------------------------------------------------------

enum class CMailWindowStep { None, Open, Close };

// The double click on a row. A closed mail window opens; an open one
// closes only when the clicked row was already the selected one at the
// last double click or selection change (the remembered row), so a double
// click that selects another mail keeps the window, which follows the
// selection. The clicked row is remembered either way. Rows are compared,
// never read.
class CArrivalDoubleClick {
 public:
  // The selection moved; before: the row selected until now.
  void OnSelectionChanged(const void* before) { m_pRemembered = before; }
  // busy: the main window finishes a cycle or the tree rebuilds; head: an
  // account row of the grouped display.
  CMailWindowStep OnDoubleClick(const void* row, bool windowOpen, bool busy, bool head);

 private:
  const void* m_pRemembered = nullptr;
};

// --- program bar ------------------------------------------------------------------------------

constexpr int kArrivalButtonMailer = 119;
constexpr int kArrivalButtonApp = 542;

struct CArrivalProgramButton {
  int command = 0;
  CString file;
  CString tip;  // the file's name without its folder
};
// The program bar's buttons: the mail program's (119) and the other
// program's (542), each when its file is set and it is to be shown on the
// bar.
std::vector<CArrivalProgramButton> ArrivalProgramButtons(const CString& mailerFile, bool mailerOnBar,
                                                         const CString& appFile, bool appOnBar);

// --- blinking -----------------------------------------------------------------------------------

constexpr int kArrivalBlinkMs = 800;
struct CArrivalBlinkButton {
  int command;
  int firstIcon;
  int secondIcon;
};
// The filter buttons of the current tab that blink (new only 113,
// checked only 563, search filter 622): those switched on.
std::vector<CArrivalBlinkButton> ArrivalBlinkingButtons(bool newOnly, bool checkedOnly, bool findFilter);
// The picture a filter button shows: its second one in the second phase
// while it blinks, else its first.
int ArrivalBlinkIcon(const CArrivalBlinkButton& button, bool on, bool secondPhase);
// All three, on or not.
const std::vector<CArrivalBlinkButton>& ArrivalFilterButtons();
