// The rules of the spam list window's entry list, wx-free: its columns and
// their widths, the text and icons of a row, the filters and the keyword
// syntax, the order of the rows, and the search. The list view
// (mail_address_list_wx) shows the rows this model keeps and paints them.
// GUI thread only.
#pragma once

#include <array>
#include <unordered_set>
#include <vector>

#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"
#include "spameditor/mail_address_tree.h"

class CSpamMail;

// --- columns ---------------------------------------------------------------------

constexpr int kSpamListColumnCount = 7;  // 0: icons, 1 to 6: texts

struct CSpamListColumn {
  const wchar_t* header;   // empty for the icon column
  bool rightAligned;
  const wchar_t* setting;  // the width key in section "Spam" (none for column 0)
  int defaultDigits;       // default width in digit widths, -1 flexible
};

const CSpamListColumn& SpamListColumn(int column);

// Twips (1/1440 inch) and pixels at a DPI; -1 stays -1.
int TwipsToPixels(int twips, int dpi);
int PixelsToTwips(int pixels, int dpi);

// The widths in pixels of columns 1 to 6 from their stored twips (-1:
// flexible, sharing what is left; under 100 twips or wider than the client
// area: 400 twips).
std::array<int, 6> ComputeSpamListColumnWidths(const std::array<int, 6>& storedTwips, int clientWidth,
                                                int column0Width, int scrollBarWidth, int dpi);

// --- row texts and icons -----------------------------------------------------------

// "[" + text + "] " for each pattern; past 400 characters cut to its first
// 400 (never inside a surrogate pair) and "..." added. Empty without a
// pattern set.
CString BuildPatternSummary(const CSpamMail& entry);
// The address, two spaces and the pattern summary.
CString BuildDisplayText(const CSpamMail& entry);
// Keeps both in the entry's editor texts (1: display text, 2: summary),
// which the order of the rows compares.
void UpdateSpamRowTexts(CSpamMail& entry);

struct CSpamRowIcons {
  int state = 1;    // 1-based index into the row's state list
  int image = 0;    // entry image
  int overlay = 0;  // 1: wildcard
  bool trashSet = false;
};
CSpamRowIcons ComputeSpamRowIcons(const CSpamMail& entry, bool matchedByMail);

// --- filters ---------------------------------------------------------------------

// A "#" keyword: a pattern column name, "=", then choice names of that
// column (optionally separated by ","), each choice adding bit (v + 1).
// Column -1 and an empty set when the keyword is plain text.
void ParseSpamKeywordQuery(const CString& keyword, int& column, DWORD& valueSet);

struct CSpamListFilters {
  bool similarOnly = false;
  bool updatedWithin = false;
  LONGLONG spanSeconds = 0;  // (days - 1) x 86400
  bool keyword = false;
  CString keywordText;
  bool mailSync = false;

  bool AnyOn() const { return similarOnly || updatedWithin || keyword || mailSync; }
};

// The span of a day count, and the local midnight of the day of now - span.
LONGLONG SpamFilterSpanOfDays(int days);
CTime SpamFilterLimit(CTime now, LONGLONG spanSeconds);

// What FillFromNode works with, prepared once per fill.
class CSpamListFilterPass {
 public:
  CSpamListFilterPass(const CSpamListFilters& filters, CTime now, const std::unordered_set<const CSpamMail*>* matched);
  // Sets the node's matched-by-mail mark and tells whether its entry
  // passes every filter that is on.
  bool Passes(CMailAddressTreeNode& node) const;

 private:
  const CSpamListFilters& m_filters;
  CTime m_limit;
  CString m_keyword;  // half-width upper case
  int m_column = -1;
  DWORD m_valueSet = 0;
  const std::unordered_set<const CSpamMail*>* m_matched;
};

// The rows of a node that pass, its own entries first and then its child
// domains', depth first.
void FillSpamRows(CMailAddressTreeNode& node, const CSpamListFilterPass& pass,
                  std::vector<CMailAddressTreeNode*>& rows);

constexpr const wchar_t* kSpamListNoEntriesText = L"フィルタ条件に該当するエントリはありません";

// --- order -----------------------------------------------------------------------

struct CSpamSortState {
  int column = 3;
  bool direction = true;  // set: newest, highest first; texts ascending
  // A header click: another column becomes the sort column with the same
  // direction; the sort column again flips it.
  void Click(int clicked);
};

// Negative when row a goes first. Rows of marked nodes come first
// (insertTop) or last; a row without a node (the new-entry placeholder)
// goes after every other row, so that the order stays strict.
int CompareSpamRows(const CMailAddressTreeNode* a, const CMailAddressTreeNode* b, const CSpamSortState& sort,
                    bool insertTop);
void SortSpamRows(std::vector<CMailAddressTreeNode*>& rows, const CSpamSortState& sort, bool insertTop);

// --- search ----------------------------------------------------------------------

constexpr DWORD kSpamSearchFromTop = 0x10;
constexpr DWORD kSpamSearchAddress = 0x100;
constexpr DWORD kSpamSearchPatterns = 0x200;
constexpr DWORD kSpamSearchComment = 0x400;
constexpr DWORD kSpamSearchDefaultFlags = 1792;

// The row the search finds from the first selected row (-1: none) in one
// pass with wrap-around; -1 when no row matches. text is half-width upper
// case.
int SearchSpamRows(const std::vector<CMailAddressTreeNode*>& rows, int firstSelected, bool forward, DWORD flags,
                   const CString& text, bool wholeWord);
