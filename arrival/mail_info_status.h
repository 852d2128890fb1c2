// The rules of the mail window's status bar (CMailInfoStatusBar,
// mail_info_status_bar_window.h): the update requests it gathers, the
// icons its slots show for what the HTML protections found, the summary,
// how the bar is divided for each tab, and its texts. The bar only draws
// what these say. GUI thread.
#pragma once

#include <array>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// The kinds of an update request (bits).
constexpr UINT kStatusLayout = 0x01;
constexpr UINT kStatusIcons = 0x02;
constexpr UINT kStatusNote = 0x04;
constexpr UINT kStatusResetNote = 0x08;
constexpr UINT kStatusCaret = 0x10;
constexpr UINT kStatusLoading = 0x20;
constexpr UINT kStatusFull = 0x40;

// The tabs of the mail window.
constexpr int kMailTabBody = 0;
constexpr int kMailTabHeader = 1;
constexpr int kMailTabHtml = 2;

// The kinds of outside reference the HTML view reports, in slot order
// (slots 2 to 6).
enum EHtmlReferenceKind { kRefScript, kRefStyleSheet, kRefResource, kRefWebFont, kRefBackground, kRefKindCount };

// What the HTML view found in the page it shows.
struct CHtmlFindings {
  bool noteHidden = false;   // hidden elements were found
  bool noteMarked = false;   // hidden elements are marked in the page
  bool noteExempt = false;   // some hidden elements were exempt
  int hiddenTotal = 0;
  int hiddenExempt = 0;
  bool noteFake = false;     // fake links
  bool styleSplit = false;   // a style block was split off
  std::array<bool, kRefKindCount> neutralised{};
  std::array<bool, kRefKindCount> detected{};
  bool timedOut = false;     // the loading window gave up waiting
};

struct CStatusSlot {
  UINT icon = 0;           // 0: the slot is empty
  bool alternate = false;  // the icon's grey copy
  const wchar_t* tip = nullptr;
};
constexpr int kStatusSlotCount = 8;
using CStatusSlots = std::array<CStatusSlot, kStatusSlotCount>;

// The icons the bar knows, each with the icon of the same number; a click
// on one of them opens the HTML view's menu of that item.
const std::vector<UINT>& StatusIconItems();

CStatusSlots MakeHtmlSlots(const CHtmlFindings& findings);
// "隠し要素・偽装リンクが存在します．" and its parts; "(タイムアウトしました)"
// after a page that did not end.
CString MakeHtmlSummary(const CHtmlFindings& findings);
// The body tab: slot 1 and the summary when the mail's first link looks
// disguised.
extern const wchar_t kBodyFakeLinkSummary[];  // "偽装リンクが存在します"

// The parts of the bar, as widths left to right.
struct CStatusMetrics {
  int gap = 2;           // the bar's gap between parts
  int smallIcon = 16;    // the application's small icon size
  int clientWidth = 500;
  int scrollBarWidth = 16;
};
// loading: the loading layout. htmlTextView: the HTML tab shows the HTML
// part's text.
std::vector<int> StatusPartWidths(int tab, bool htmlTextView, bool loading, const CStatusSlots& slots,
                                  const CStatusMetrics& metrics);
// The part the note goes to; -1 when the tab shows none.
int StatusNotePart(int tab, bool htmlTextView, const CStatusSlots& slots);
// Part of each icon of the rendered HTML view (index: slot), -1 for an
// empty slot; the summary's part.
std::array<int, kStatusSlotCount> StatusIconParts(const CStatusSlots& slots, int& summaryPart);

// The line count of part 1.
struct CLineCountFacts {
  int tab = kMailTabBody;
  bool htmlTextView = false;
  bool multipart = false;
  bool wholeMultipart = false;  // ContentsMultipart
  bool hasTextPart = false;
  bool hasHtmlPart = false;
  int paneLines = 0;       // the non-wrapping pane's line count
  int textPartLines = 0;   // the line count the record keeps of its text part
};
// Empty when the tab shows none.
CString StatusLineCountText(const CLineCountFacts& facts);
// " %d, %d" (1-based), or with "（表示打ち切り）" when the text was cut.
CString StatusCaretText(int line, int column, bool cut);
// The loading text of a tab; empty for the header tab.
CString StatusLoadingText(int tab);

// The requests not carried out yet. Kinds of several requests add up, so a
// full update asked for before a caret update is still done; the note, its
// icon and the tab are the last request's.
class CStatusRequests {
 public:
  void Add(UINT kinds, const CString& note, UINT noteIcon, int tab);
  bool IsPending() const { return m_nKinds != 0; }
  UINT Kinds() const { return m_nKinds; }
  const CString& Note() const { return m_strNote; }
  UINT NoteIcon() const { return m_nNoteIcon; }
  int Tab() const { return m_nTab; }
  // Taken to be carried out: the pending request, then none.
  struct Request {
    UINT kinds = 0;
    CString note;
    UINT noteIcon = 0;
    int tab = -1;
  };
  Request Take();
  // A request that could not be carried out (no mail yet) waits again,
  // with anything asked for meanwhile added.
  void PutBack(const Request& request);

 private:
  UINT m_nKinds = 0;
  CString m_strNote;
  UINT m_nNoteIcon = 0;
  int m_nTab = -1;
};
