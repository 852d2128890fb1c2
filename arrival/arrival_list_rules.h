// The rules of the arrived-mail list's window without the window: where it
// opens, where its bars, trees, detail pane and status bar go, what its
// status parts, detail pane and caption say, the save flags of its close
// and the order of its closing. The wx frame measures and shows; it asks
// these. wx-free.
#pragma once

#include <functional>
#include <vector>

#include "app/arrival_tree_model.h"
#include "app/shell/mail_window_port.h"
#include "app/window_metrics.h"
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
// The pixels of the bars' pictures in the view metrics of now: the
// toolbar icon of the set the toolbar scale chose (16 before any metrics
// are known).
int ArrivalToolIconPx(const CWindowMetrics& metrics);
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

// The counters' parts after the tabs, in order: the checked mails of the
// current tree, those its search filter found, the new mails of the
// received and of the deleted lists, and today's arrived mails and
// deleted spam.
constexpr int kArrivalStatusParts = 6;
struct CArrivalStatusPartInfo {
  UINT icon;
  const wchar_t* tip;
  const wchar_t* sizeText;  // the text the part is made wide enough for
};
const CArrivalStatusPartInfo& ArrivalStatusPartInfo(int part);

struct CArrivalStatusValues {
  int checked = 0;
  int found = -1;  // -1: the filter has not counted
  int newReceived = 0;
  int newDeleted = 0;
  int arrivedToday = 0;
  int deletedSpamToday = 0;
  bool findFilterOn = false;  // of the current tab
};
struct CArrivalStatusShown {
  UINT icon = 0;  // 0: no icon
  CString text;
};
// What each of the six parts shows. The found count shows only while the
// filter is on: its icon and the count ("0" too), or the icon alone while
// the filter is still counting (-1).
std::vector<CArrivalStatusShown> ArrivalStatusBar(const CArrivalStatusValues& v);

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

// A mail's text in the pane: its runs of blank lines made one when the
// option (Option/RemoveInfoSpaceLines) is on, and the line the view
// scrolls to, the first that is not blank.
struct CDetailBody {
  CString text;
  int firstLine = 0;
};
CDetailBody DetailPaneBody(const CString& preview, bool removeSpaceLines);

// --- caption ------------------------------------------------------------------------------

constexpr int kArrivalCaptionDotsMs = 500;
// kind 0: the status text; 1: the override text; 5: the status text and
// dots (0 to 3, cycling); "データ整理中..." while the data is reorganised.
CString ArrivalCaption(int kind, const CString& statusText, const CString& overrideText, int dots, bool reorganising);
// The override flag after a caption kind: on for any kind but 0 and 5.
bool CaptionOverridesAfter(int kind);

// The window's title: the main window's status text, or what the spam
// re-judgement's stages (command 593) make of it.
class CArrivalCaptionState {
 public:
  // A stage's kind: 5 starts the dots (true: the 500 ms timer is to
  // run), 0 and 1 stop them.
  bool SetKind(int kind);
  // The dots' timer: one dot more, after three none again.
  void Tick() { m_nDots = (m_nDots + 1) % 4; }
  bool IsDotsRunning() const { return m_nKind == 5; }
  // While on, the trees' context menu offers no command (the stored mail
  // is being judged again).
  bool IsOverride() const { return m_bOverride; }
  int GetKind() const { return m_nKind; }
  // The title: "データ整理中..." while the data is reorganised; the
  // override text while a stage holds it; the status text with its dots
  // while they run; else text when given, else the status text.
  CString Text(const CString& text, const CString& statusText, const CString& overrideText, bool reorganising) const;

 private:
  int m_nKind = 0;
  int m_nDots = 0;
  bool m_bOverride = false;
};

// --- toolbar state ------------------------------------------------------------------------

struct CArrivalToolbarInput {
  bool accessPossible = false;  // the main window could access now
  bool accessBusy = false;
  bool reorganising = false;  // the main window reorganises its data
  bool settingsOpen = false;
  bool spamWndOpen = false;
};
struct CArrivalToolbarState {
  bool accessNow = false;  // button 174
  CString accessNowTip;
  bool settings = false;     // 117
  bool spamList = false;     // 172
  bool spamRemoval = false;  // 556
  bool viewBar = true;       // every view bar button (held while off)
  bool trees = true;
};
CArrivalToolbarState ArrivalToolbarState(const CArrivalToolbarInput& in);

// The view bar's buttons in order (the search filter's among them).
const std::vector<int>& ArrivalViewBarCommands();

// The view bar while the data is reorganised: its buttons are disabled,
// and each gets back the state it had before once the reorganising ends.
class CArrivalViewBarHold {
 public:
  struct Change {
    int command;
    bool enabled;
    bool operator==(const Change&) const = default;
  };
  // What to set now: entering the hold, every button off (each one's
  // state, read through isEnabled, kept); leaving it, the kept states;
  // otherwise nothing.
  std::vector<Change> Update(bool reorganising, const std::function<bool(int)>& isEnabled);
  bool IsHolding() const { return m_bHolding; }

 private:
  bool m_bHolding = false;
  std::vector<Change> m_kept;
};

// --- attachment tip -----------------------------------------------------------------------

constexpr int kArrivalTipDelayMs = 300;
constexpr unsigned kArrivalTipShowMs = 32767;

// The tip over a mail row's icon, as the pointer moves over a tree.
class CArrivalAttachmentTip {
 public:
  enum class Step {
    None,     // as it is
    Hide,     // emptied and hidden
    Replace,  // the new title and text, shown
  };
  // The pointer rests at point over row (null: none), on its icon or not;
  // tip is what the row's mail would show (an empty text: no
  // attachments, an account's row). Rows are compared, never read.
  Step Update(const void* row, bool onIcon, PlacementPoint point, const CAttachmentTip& tip);
  // A move while the tip is up updates it at once; otherwise after a rest
  // of kArrivalTipDelayMs.
  bool UpdatesAtOnce() const { return m_bShown; }
  // The tip went by itself (its time ran out): the next rest shows it
  // again.
  void OnHidden() { m_bShown = false; }
  bool IsShown() const { return m_bShown; }
  const CAttachmentTip& GetShown() const { return m_shown; }

 private:
  bool m_bShown = false;
  const void* m_pRow = nullptr;
  PlacementPoint m_point;
  CAttachmentTip m_shown;
};

// --- program bar commands -------------------------------------------------------------------

enum class CArrivalProgram { Mailer, App };
struct CArrivalProgramRun {
  CArrivalProgram program;
  bool close = false;  // the list closes after starting it
};
// Button 119 runs the mail program and button 542 the other program,
// each with its arguments; each closes the list when so set.
CArrivalProgramRun ArrivalProgramButtonRun(int command, bool mailerCloseByButton, bool appCloseByButton);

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

enum class CMailWindowStep { None, Open, Close, Follow };

// The double click on a row. A closed mail window opens; an open one
// closes only when the clicked row was already the selected one at the
// last double click or selection change (the remembered row), so a double
// click that selects another mail keeps the window, which follows the
// selection. The clicked row is remembered either way. Rows are compared,
// never read.
class CArrivalDoubleClick {
 public:
  // The selection notice: before the row selected until now, now the
  // one selected. The toolkit may tell the same selection twice, and may
  // tell a double click's selection after the double click itself: only
  // a move remembers the row it left, and not a move onto the row the
  // double click has just remembered.
  void OnSelectionChanged(const void* before, const void* now) {
    if (before != now && now != m_pRemembered) m_pRemembered = before;
  }
  // busy: the main window finishes a cycle or the tree rebuilds; head: an
  // account row of the grouped display; showsRow: the open window shows
  // this row's mail. An open window on another mail follows to it and
  // stays, whatever order the toolkit tells the click's selection and
  // the double click in.
  CMailWindowStep OnDoubleClick(const void* row, bool windowOpen, bool busy, bool head, bool showsRow = true);

 private:
  const void* m_pRemembered = nullptr;
};

// A settled selection and the open mail window: true when the window is
// to show the selected mail (selectedMail, null for an account's row or
// none), which it does not show yet (shownMail). A closed window stays
// closed; a row without a mail leaves the window on its mail. Compared,
// never read.
bool MailWindowFollowsSelection(bool windowOpen, const void* shownMail, const void* selectedMail);
// The icon the mail window shows for a mail of a tab, whether the list
// opens the window on it or the window follows the selection to it: the
// mail's icon as the tab's tree draws it, without the check mark (the
// window has none).
CMailWindowIcon MailWindowIcon(const CMailInfo& mail, int tab);

// --- view switches ----------------------------------------------------------------------------

// What a view switch of the bar changes: which rows the tree holds (110
// opened groups, 109 grouped by account, 113 new only, 563 checked only:
// the tree is built again), or only the texts of the rows it holds (617
// the date, 111 the sender, 112 the subject: the rows, the selection and
// the scroll stay). None: no view switch.
enum class EViewSwitchEffect { None, Rebuild, Texts };
EViewSwitchEffect ViewSwitchEffect(int command);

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

// --- account settings ------------------------------------------------------------------------

// What the list does after the account dialog of its menu (32808) ended:
// on OK with changes the account's password is encrypted anew, its
// enabled state recomputed, its row redrawn and the settings saved
// (flag 2); an account whose last access had a problem then tells its
// status text in a box captioned "メールアカウントの設定".
struct CAccountDlgOutcome {
  bool apply = false;
  bool tellStatus = false;
  DWORD saveFlags = 0;
};
CAccountDlgOutcome AccountDlgOutcome(bool okWithChanges, UINT problemCode);
constexpr const wchar_t* kAccountDlgCaption = L"メールアカウントの設定";
