// The rules of the spam list window's frame, wx-free: its texts, the
// status bar's counts and idle text, the filter bar's handlers and the
// blinking filter notice, the commands the other windows post (adding and
// removing entries from mail), the keys, and what closing does. The frame
// (mail_address_editor_frm_wx) shows what these decide. GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <unordered_set>
#include <vector>

#include "mailmodel/spam_mail.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailAddressEditorDoc;
class CMailInfo;
class CMailAddressListViewModel;
class CMailAddressTreeNode;

// --- texts -----------------------------------------------------------------------

extern const wchar_t* const kSpamEditorTitle;          // "Quillon - 迷惑メールリスト"
extern const wchar_t* const kSpamFilterNoticeText;     // " フィルタリング状態です "
extern const wchar_t* const kSpamFindTitlePrefix;      // "迷惑メールエントリの検索 : "
extern const wchar_t* const kSpamAddedFormat;          // "%d件追加しました"
extern const wchar_t* const kSpamRemovedFormat;        // "%d件削除しました"

// Pane 0's idle text, with its leading space.
CString SpamEditorIdleText(bool updateRunning, int lastProgressState, bool removalOn);
// The find box's title for the node the list shows.
CString SpamFindDialogTitle(const CMailAddressTreeNode& node);
// The status prompt and the tooltip of a command ("" when it has none).
struct CCommandPrompt {
  CString prompt;
  CString tip;
};
CCommandPrompt SpamEditorCommandPrompt(UINT command);

// --- placement -------------------------------------------------------------------

struct CSpamWindowSize {
  int width;
  int height;
};
// 1100 x 700 hundredths of the DPI: 1056 x 672 at 96 DPI.
CSpamWindowSize DefaultSpamWindowSize(int dpi);
// The tree pane: 21 widths of the digit "9" unless a width is stored.
int DefaultSpamTreeWidth(int digitWidth);
// The tree pane's width at the opening: the stored one, unless it is the
// settings' own default (storedDefault, a width the user never chose),
// which gives way to what the special nodes' names need to show whole.
int SpamTreePaneWidth(int stored, int storedDefault, int digitWidth, int namesWidth);
// A list column's width at the opening, in twips, by the same rule: the
// stored one (0 none), unless it is the settings' default, which gives way
// to forFont, the width this font needs (-1: a flexible column, which
// keeps what is stored).
int SpamColumnOpeningTwips(int stored, int storedDefault, int forFont);

// --- status bar ------------------------------------------------------------------

constexpr int kSpamStatusPaneCount = 8;

struct CSpamStatusCounts {
  int black = 0;
  int white = 0;
  int action = 0;
  int pending = 0;
  int total = 0;
};
// Panes 3 to 7: their texts, and for 3 to 6 whether the icon is faded
// (a count below 1).
struct CSpamStatusPane {
  CString text;
  bool faded = false;
  const wchar_t* tip = L"";
};
std::array<CSpamStatusPane, 5> SpamStatusCountPanes(const CSpamStatusCounts& counts);

// --- filter bar ------------------------------------------------------------------

// The filter buttons and the keyword history, and what the handlers do.
// Each handler returns whether the list must be filled again.
class CSpamFilterBarModel {
 public:
  static constexpr int kHistoryLimit = 20;

  CSpamFilterBarModel(CMailAddressListViewModel& list, bool colouring);

  bool KeywordChecked() const { return m_bKeywordChecked; }
  bool DaysChecked() const { return m_bDaysChecked; }
  bool SimilarChecked() const { return m_bSimilarChecked; }
  bool SimilarEnabled() const { return m_bColouring; }
  bool ColouringChecked() const { return m_bColouring; }
  bool SyncChecked() const { return m_bSyncChecked; }
  const std::vector<CString>& History() const { return m_history; }
  const CString& StoredKeyword() const { return m_strStored; }
  bool HistoryChanged() const { return m_bHistoryChanged; }
  void LoadHistory(const CString& stored, std::vector<CString> history);

  bool OnKeywordButton(const CString& text);   // 32870
  bool OnKeywordEnter(const CString& text);    // 227
  bool OnKeywordChosen(const CString& text);   // 619
  bool OnDaysButton(int days);                 // 32864
  bool OnDaysEnter(int days);                  // 228
  bool OnSimilarButton();                      // 32858
  // 32865: true when the list must be filled again (the similar filter
  // went off with the colouring); the list re-evaluates its colouring.
  bool OnColouringButton();
  bool OnSyncButton();                         // 533

 private:
  void StoreKeyword(const CString& text);

  CMailAddressListViewModel& m_list;
  bool m_bKeywordChecked = false;
  bool m_bDaysChecked = false;
  bool m_bSimilarChecked = false;
  bool m_bColouring = true;
  bool m_bSyncChecked = false;
  CString m_strStored;
  std::vector<CString> m_history;
  bool m_bHistoryChanged = false;
};

// The blinking filter notice: pane 1 and the active filters' buttons show
// for 1 s and hide for 0.5 s while a filter is on.
class CSpamFilterBlink {
 public:
  static constexpr UINT kTimerShow = 1;
  static constexpr UINT kTimerHide = 2;

  struct Step {
    UINT timer = 0;       // the timer to start (0: none)
    UINT delayMs = 0;
    bool noticeShown = false;
    bool blinkImages = false;
  };

  // After every fill: with a filter on, timer 1 runs at once; with none,
  // both timers stop and the panes are cleared.
  Step OnFilterCount(bool filterOn);
  Step OnTimer(UINT timer);
  bool IsRunning() const { return m_bRunning; }
  const CString& PaneText() const { return m_strPane; }

 private:
  bool m_bRunning = false;
  CString m_strPane;
};

// --- commands from other windows ---------------------------------------------------

// Adds an entry from offered mail data; null when the address is empty or
// an entry without data has it already (an entry with patterns or a host
// goes in beside others of the same address, such as "%").
CSpamMail* SpamAddFromSource(CMailAddressEditorDoc& doc, const CSpamSourceInfo& source, bool selectRow, int mark);

// 192 and 194: the senders of the checked mails (given as offered data)
// into the black (0) or white (1) list as one undo group; the count added.
int SpamAddCheckedSenders(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list,
                          const std::vector<CSpamSourceInfo>& senders, int type);
// 539's adding: one entry of the type per address (the bulk dialog's
// new ones) as one undo group, the marked rows selected and the lists
// judged again; the status text, empty when nothing was added.
CString SpamAddBulkAddresses(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list, const CStringArray& addresses,
                             int type);
// 193: the entries that judged the checked mails removed as one group.
int SpamRemoveJudgingEntries(CMailAddressEditorDoc& doc, const std::vector<CSpamMail*>& entries);

// The entries a mail matched (none for no mail). The set is only compared
// with the rows' entries, never read through.
std::unordered_set<const CSpamMail*> SpamEntriesMatchedBy(const CMailInfo* mail);
// 32892: the entries the mail matched, from the root: the root is
// selected and the mail-list sync filter turned on (its button checked)
// unless it is on already; the list is filled again.
void SpamExtractEntriesOfMail(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list, CSpamFilterBarModel& bar,
                              std::unordered_set<const CSpamMail*> matched);

// --- the pattern-space notice (command 4101) ---------------------------------------

struct CCountdownBoxContent;
// The keyword that finds the entries whose patterns treat spaces
// loosely: "#スペース=曖昧に,無視する".
extern const wchar_t* const kPatternSpaceKeyword;
// The notice after an update from a version that read those space options
// otherwise: caption "Quillon - アシスタント", the information icon and
// sound, "検索する" (the default, which calls onSearch) and "閉じる".
CCountdownBoxContent PatternSpaceNoticeContent(std::function<void()> onSearch);
// "検索する": every entry from the root, through the keyword filter on the
// keyword (turned on, its button checked, the keyword stored; a filter on
// already stays on). True when the list must be filled again.
bool SpamSearchPatternSpace(CMailAddressEditorDoc& doc, CSpamFilterBarModel& bar, const CString& keyword);

// --- the delete command ---------------------------------------------------------

class CIconPopupMenu;
// The delete command of the node shown: complete removal (32811) while
// the trash is shown, to the trash (32889) for every other node. The menu
// bar's "編集(&E)", the list's "MailAddressListMenu" and the main
// toolbar's button carry that one only.
UINT SpamShownDeleteCommand(bool trashShown);
// The menu's model shows that command and hides the other one.
void ShowSpamDeleteCommand(CIconPopupMenu& menu, bool trashShown);

// --- keys and closing --------------------------------------------------------------

enum class SpamPane { kTree, kList, kOther };
// Tab: between the two panes; anywhere else nothing (the key is kept).
SpamPane SpamTabTarget(SpamPane focused);
// F3 without a find box: the stored flags without "from the top".
DWORD SpamFindAgainFlags(DWORD storedFlags);

enum class SpamCloseStep {
  kClosePropDlgOnly,   // the property dialog closes; the window stays
  kCloseChildThenRetry,
  kClose,
};
SpamCloseStep DecideSpamClose(bool propDlgOpen, bool otherDialogOpen);
// The save reservation at closing: 2 settings, 0x10 the spam list, 0x20
// the removed-entries list; 0 for none.
DWORD SpamCloseSaveFlags(bool settingsChanged, bool spamListChanged, bool removedListChanged);
// The lists' part of it, from the document's two lists as they are now
// (each read under its lock).
DWORD SpamCloseListSaveFlags(CMailAddressEditorDoc& doc);
