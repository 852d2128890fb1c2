// The rows of one of the arrived-mail list's two trees, without the tree
// control: which mails stand under which account and in which order, the
// full rebuild and the update in place after an access cycle, the
// consistency test, check marks (with Shift ranges), the search and its
// filter, the row icons' bits and the attachment tip. The list window's
// tree control shows a model and forwards its input here. GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/arrival_mail_tree.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailAccount;
class CMailAccountArray;
class CMailInfo;

// The display switches of one tab.
struct CArrivalTreeSwitches {
  bool grouped = true;      // "MailAccount": one group per account
  bool newOnly = false;     // "NewArrivalMail"
  bool checkedOnly = false;  // "CheckMark"
  bool findOnly = false;    // the search filter is on
  bool expand = true;       // "Expand"
};

// Search options ("MailFlag" of the find settings).
constexpr DWORD kFindDown = 0x001;
constexpr DWORD kFindFromTop = 0x010;
constexpr DWORD kFindSubject = 0x100;
constexpr DWORD kFindBody = 0x200;
constexpr DWORD kFindSender = 0x400;

// Resolves "\xHH", "\uHHHH", "\XHHHH" and "\u{H...}" (one to six digits,
// up to U+10FFFF; beyond U+FFFF as a surrogate pair); any other backslash
// stays as it is.
CString DecodeSearchEscapes(const CString& text);

// The search of one tree: the text decoded and folded, and its options.
class CArrivalSearch {
 public:
  // An empty text means the find dialog's last text (lastText); false
  // when that is empty too.
  bool Set(const CString& text, const CString& lastText, DWORD flags, bool wholeWordsForAlpha);
  bool IsSet() const { return !m_strText.IsEmpty(); }
  const CString& GetText() const { return m_strText; }
  // The filter's test: sender, then subject (the untitled search: only
  // whether the subject is empty), then body.
  bool Match(CMailInfo& mail) const;
  // The find-next test: the same, with the untitled search also finding
  // "無題" in a subject.
  bool MatchForFindNext(CMailInfo& mail) const;

 private:
  bool Find(const CString& text) const;
  CString m_strText;
  bool m_bSender = false;
  bool m_bSubject = false;
  bool m_bBody = false;
  bool m_bUntitled = false;
  bool m_bWholeWord = false;
};

// The icon bits of a mail's row (the detail pane leaves out the check
// mark, 0x200).
constexpr DWORD kMailIconAttachment = 0x001;
constexpr DWORD kMailIconDangerous = 0x002;
constexpr DWORD kMailIconNew = 0x004;
constexpr DWORD kMailIconSpamDeleted = 0x008;
constexpr DWORD kMailIconSpamKept = 0x010;
constexpr DWORD kMailIconWhite = 0x020;
constexpr DWORD kMailIconServerDelete = 0x040;
constexpr DWORD kMailIconWildcardDeleted = 0x080;
constexpr DWORD kMailIconWildcardKept = 0x100;
constexpr DWORD kMailIconChecked = 0x200;
DWORD GetMailIconBits(const CMailInfo& mail, bool treeImage);
// An account row: bit 0 collapsed with new mail in this tab's list, bit 1
// a problem from its last access.
DWORD GetAccountIconBits(const CMailAccount& account, int tab, bool expanded);

// The first count units of text, one fewer where a surrogate pair would
// be split.
CString CutWholeCodePoints(const CString& text, int count);
// Without bidirectional controls (U+202A-U+202E, U+2066-U+2069).
CString RemoveBidiControls(const CString& text);

struct CAttachmentTip {
  CString title;
  CString text;
  bool dangerous = false;  // drawn in red
};
// The tip over a mail's icon; empty text for a mail without attachment
// names.
CAttachmentTip BuildAttachmentTip(const CMailInfo& mail);

class CArrivalTreeModel {
 public:
  struct Group {
    std::unique_ptr<CArrivalTreeItem> head;  // null in the flat display
    std::vector<CArrivalTreeItem*> rows;     // mail items, owned by the item map
    bool expanded = false;
  };

  // What the model asks of its surroundings.
  struct Context {
    CMailAccountArray* accounts = nullptr;
    CArrivalMailItemMap* map = nullptr;
    // The mail behind an item for the update pass (tab 0 validates it
    // against the cycle's snapshot); null makes the update fail.
    std::function<CMailInfo*(CArrivalTreeItem&)> fetchMail;
    // The groups of a full rebuild (the main window's BuildArrivalMailTree).
    std::function<std::vector<CArrivalTreeGroup>()> buildGroups;
  };

  CArrivalTreeModel(int tab, Context context) : m_nTab(tab), m_context(std::move(context)) {}
  CArrivalTreeModel(const CArrivalTreeModel&) = delete;
  CArrivalTreeModel& operator=(const CArrivalTreeModel&) = delete;
  ~CArrivalTreeModel();

  int GetTab() const { return m_nTab; }
  const std::vector<Group>& GetGroups() const { return m_groups; }
  bool IsGrouped() const { return m_bGrouped; }
  int GetCheckedCount() const { return m_nChecked; }
  int GetFoundCount() const { return m_nFound; }
  int GetRowCount() const;
  CArrivalSearch& Search() { return m_search; }
  const CArrivalSearch& Search() const { return m_search; }

  // Every row anew from the main window's groups and the switches; logs
  // the counts.
  void Refresh(const CArrivalTreeSwitches& switches);
  // After an access cycle: deletes the rows whose mail left this tab's
  // list and puts the new mails on top; 0 when a row's mail is no longer
  // known (the caller then rebuilds), else 1.
  int RefreshAddDelMove(const CArrivalTreeSwitches& switches);
  // The rows are those the switches let through.
  bool IsUpToDate(const CArrivalTreeSwitches& switches) const;
  // Deletes every row (items through the item map).
  void Clear();
  // Takes the row of item out (the item itself stays); false when there
  // is none.
  bool DropRow(const CArrivalMailTreeItem& item);
  // The rows taken out since the last call, each with the head it stood
  // under (null in the flat display), by the update in place or DropRow.
  // Their items may be gone, and a row made afterwards may have the
  // address one of them had: a view tells these deletions before it
  // looks for new rows, never guessing them from the addresses.
  struct DroppedRow {
    const CArrivalTreeItem* item;
    const CArrivalTreeItem* head;
  };
  std::vector<DroppedRow> TakeDroppedRows() { return std::exchange(m_dropped, {}); }

  // Where a row stands: group and index in it (index -1 for the head).
  struct Position {
    int group = -1;
    int index = -1;
    bool valid() const { return group >= 0; }
  };
  Position Find(const CArrivalTreeItem* item) const;
  CArrivalTreeItem* At(Position pos) const;

  // A click on a row's icon: toggles its check mark, or with Shift and a
  // selected sibling gives the range between them the opposite of the
  // later one's state. Returns false when nothing was toggled (the click
  // is left to the tree). onChange runs for each mail changed.
  bool ClickCheck(CArrivalTreeItem* clicked, CArrivalTreeItem* selected, bool shift,
                  const std::function<void(CArrivalTreeItem&)>& onChange);
  // Marks of all mails under one group (-1: all groups).
  void CheckAll(int group, bool check, const std::function<void(CArrivalTreeItem&)>& onChange);

  // The row the list shows when it opens or comes up for new mail. In the
  // grouped display with Expand off: the last head whose list holds mail
  // with the new mark. Otherwise every collapsed group holding mail of
  // the last access is expanded (groups' expanded set), and the row is
  // that mail of the last access with the latest date (on equal dates
  // the one met later). head: the row's head in the grouped display (made
  // visible first). Both null when there is none; the selection is not
  // the model's to change.
  struct NewestNewMail {
    CArrivalTreeItem* row = nullptr;
    CArrivalTreeItem* head = nullptr;
    bool expandedAny = false;  // a group was expanded on the way
  };
  NewestNewMail FindNewestNewMail(bool expand);

  // The next (or previous) mail that matches the search, from after
  // start (null or fromTop: from the first or last), wrapping; null when
  // none matches.
  CArrivalTreeItem* FindNext(const CArrivalTreeItem* start, bool forward, bool fromTop);
  // The filter's timers: with the search set, every mail of this tab's
  // lists in enabled accounts gets its match flag; the result says
  // whether a rebuild is due.
  bool ApplyFindFilter();
  bool ClearFindFilter();

 private:
  void SetChecked(CArrivalTreeItem& item, bool check, const std::function<void(CArrivalTreeItem&)>& onChange);
  bool Passes(CMailInfo& mail, const CArrivalTreeSwitches& switches) const;
  template <typename F>
  void ForEachListedMail(F f) const;

  int m_nTab;
  Context m_context;
  std::vector<Group> m_groups;
  bool m_bGrouped = true;
  int m_nChecked = 0;
  int m_nFound = -1;
  CArrivalSearch m_search;
  bool m_bRebuilding = false;
  std::vector<DroppedRow> m_dropped;
};

// What a view of a model's rows is told after the rows changed in place.
// shown: the rows the view holds, each with its head (null in the flat
// display); dropped: the rows the model took out meanwhile (its
// TakeDroppedRows). Deleted first: every dropped row the view holds (an
// address a new row has since taken included), then every other row the
// model no longer has; then added, in the rows' order, each row the view
// does not hold. Each pair is (row, head).
struct CArrivalRowChanges {
  using Row = std::pair<const CArrivalTreeItem*, const CArrivalTreeItem*>;
  std::vector<Row> deleted;
  std::vector<Row> added;
};
CArrivalRowChanges ArrivalRowChanges(const std::unordered_map<const CArrivalTreeItem*, const CArrivalTreeItem*>& shown,
                                     const std::vector<CArrivalTreeModel::Group>& groups,
                                     const std::vector<CArrivalTreeModel::DroppedRow>& dropped);
