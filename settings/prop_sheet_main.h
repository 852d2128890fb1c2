// The rules of the settings sheet CPropSheetMain apart from its window:
// the save bits it reserves when it closes (what OK wrote back, what a
// closing stores of its own place and tab), where it goes the first time,
// and what each assistant hint of command 1124 does. The window
// (prop_sheet_main_window.h) gathers the facts, asks here and carries out
// what it gets. Pure rules; GUI thread.
#pragma once

#include <functional>

#include "app/settings_schema.h"
#include "core/window_placement.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The sheet's tabs, in order.
enum class ESheetTab : int { Access = 0, Dialup, Lan, Mail, NewArrival, View, Option, Data };
constexpr int kSheetTabCount = 8;

// The tab titles and their icon ids, in tab order.
struct CSheetTabInfo {
  const wchar_t* title;
  UINT iconId;
};
const CSheetTabInfo& SheetTabInfo(ESheetTab tab);

// The sheet's own texts, in one place (its tabs' titles: SheetTabInfo).
struct CSheetTexts {
  const wchar_t* title;
  const wchar_t* pauseText;  // the bar's check box
  const wchar_t* pauseTip;
  const wchar_t* aboutText;
  const wchar_t* exitText;
  const wchar_t* assistantTitle;   // the notice's caption
  const wchar_t* assistantButton;  // and its one button
  const wchar_t* hintAccountFirst;
  const wchar_t* hintAccountNew;
  const wchar_t* hintEmptySchedule;
};
const CSheetTexts& SheetTexts();
// The save bits the sheet reserves (the main window's).
constexpr DWORD kSheetSaveSettings = 0x02;
constexpr DWORD kSheetSaveArrived = 0x04;
constexpr DWORD kSheetSaveDeleted = 0x08;
// The pause check box's id on the bar (the system's).
constexpr int kIdcSheetPause = 1021;
// The page area the pages' forms are laid out for, in dialog units of the
// sheet's font. A page's window is made when the page is first shown, so
// the sheet opens at this size (or the larger one an earlier opening grew
// to): every page fits it, and no page shown later makes the sheet grow.
constexpr int kSheetPageAreaCx = 400;
constexpr int kSheetPageAreaCy = 232;

// The hint codes of command 301 and 1124.
constexpr LPARAM kHintNoAccount = 0x1001;
constexpr LPARAM kHintNoDialupEntry = 0x1002;
constexpr LPARAM kHintEmptySchedule = 0x1004;
constexpr LPARAM kHintFront = 0x100F;

// Whether a change-test group's keys changed since the settings file was
// last read or written.
using SettingsGroupChanged = std::function<bool(ESettingsGroup)>;

// What OK's write-back found, beside the groups.
struct CSheetSaveFacts {
  bool accountListChanged = false;  // the mail page replaced the accounts
  bool lanFiltersChanged = false;   // the LAN page changed the filter list
  bool rasEntriesChanged = false;   // the dial-up entry list's changed flag
  // Which tabs were activated at least once (by ESheetTab index).
  bool activated[kSheetTabCount] = {};
};

// The bits OK adds (2 settings, 4 arrived, 8 deleted): the account list
// adds 0xe, the filter list and the entry list 2; without bit 2 by then,
// 2 when a group that concerns the sheet changed (the sheet's own and the
// text editors' always, a page's only when it was activated).
DWORD SaveFlagsAfterOk(const CSheetSaveFacts& facts, const SettingsGroupChanged& changed);

// What the closing stores of its own.
struct CSheetCloseFacts {
  int posX = 0;  // the sheet's restored position now
  int posY = 0;
  int currentPage = 0;
  int startPage = 0;
};
struct CSheetCloseResult {
  DWORD addBits = 0;
  bool storePosition = false;  // ConfigPosX/Y take posX/posY
  bool storePage = false;      // ConfigPage takes currentPage
};
// storedX/storedY: ConfigPosX/Y. The sheet's and the text editors' groups
// are asked after the position and page were stored.
CSheetCloseResult DecideSheetClose(const CSheetCloseFacts& facts, int storedX, int storedY,
                                   const SettingsGroupChanged& changed);

// The first place of a sheet that has none stored (-1 in either): its
// right and bottom edges on the area's. The stored place otherwise.
PlacementPoint SheetStartPosition(int storedX, int storedY, LONG width, LONG height, const PlacementRect& area);
inline bool IsSheetPositionUnset(int storedX, int storedY) { return storedX == -1 || storedY == -1; }

// What the account notice points at on the mail page.
enum class ESheetHintTarget { None, NewButton, EditButton };

// The account notice that applies with these rows on the mail page: no
// account yet, "新規" (hintAccountNew); an account still incomplete, its
// settings, "設定" (hintAccountFirst); every account complete: none, the
// notice goes.
struct CSheetAccountHint {
  bool show = false;
  CString text;
  ESheetHintTarget target = ESheetHintTarget::None;
};
CSheetAccountHint ChooseAccountHint(int accountRows, int incompleteRows);
// After a step on the mail page (an account added, edited, removed) with
// the notice up: what the notice does now. keep: it stays as it is;
// otherwise it closes, and shows next when next.show.
struct CSheetHintStep {
  bool keep = true;
  CSheetAccountHint next;
};
CSheetHintStep NextAccountHint(const CSheetAccountHint& shown, int accountRows, int incompleteRows);

// Where a notice goes beside the control it points at (target), as the
// top-left of its boxWidth x boxHeight frame: level with the target, just
// outside the sheet, on its left when the work area has room there, else
// on its right; when neither side has room, beside the target inside the
// sheet (left of it, else right), and never over the sheet's button row
// (buttonRow: the row of OK, キャンセル, ヘルプ). Always inside the work area.
PlacementPoint PlaceNoticeBeside(const PlacementRect& target, const PlacementRect& sheet,
                                 const PlacementRect& buttonRow, LONG boxWidth, LONG boxHeight,
                                 const PlacementRect& workArea);
constexpr LONG kNoticeGap = 8;

// What a hint of command 1124 asks.
struct CSheetHint {
  bool closeNotice = true;       // the current notice box goes first
  bool showMailPage = false;
  bool selectIncompleteAccount = false;
  bool dropDownDialupEntry = false;  // the dial-up page, its entry list open
  bool showNotice = false;
  CString text;
  // The control the notice is placed beside (PlaceNoticeBeside); None: at
  // the point below.
  ESheetHintTarget target = ESheetHintTarget::None;
  // The notice's point, from the sheet's rectangle, and its placement flags.
  LONG x = 0;
  LONG y = 0;
  UINT placementFlags = 0;
};
// accountRows: rows of the mail page's account list; sheet: its rectangle.
// The account hint points at "新規" without rows, else at "設定".
CSheetHint DecideSheetHint(LPARAM hint, int accountRows, const PlacementRect& sheet);

class IArrivalListPort;
class IMailPageLinks;
class INewArrivalPageLinks;

// After OK wrote the pages back: an open arrived-mail list catches up
// with the mail page (a new account list: its trees are built anew; else a
// changed spam-removal switch: its icons; then, when the new-arrival page
// changed a program its bar shows, its layout), and only then are the
// account objects the page replaced let go, so no tree item ever points at
// a deleted account. mail and arrival may be null (no such page). Whether
// the account list changed.
bool CatchUpAfterPagesSaved(IMailPageLinks* mail, INewArrivalPageLinks* arrival, IArrivalListPort& list,
                            BOOL deleteSpamMail);

// The closing state the window carries between OK and its WM_CLOSE.
class CPropSheetMainModel {
 public:
  // OK saved the pages.
  void OnOkSaved(DWORD bits) {
    m_bClosedByOk = true;
    m_dwSaveFlags |= bits;
  }
  void AddSaveFlags(DWORD bits) { m_dwSaveFlags |= bits; }
  bool IsClosedByOk() const { return m_bClosedByOk; }
  DWORD GetSaveFlags() const { return m_dwSaveFlags; }

 private:
  bool m_bClosedByOk = false;
  DWORD m_dwSaveFlags = 0;
};
