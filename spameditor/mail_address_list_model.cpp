/*
 * Turns the entries of a domain subtree into filtered, ordered and searchable rows, through free
 * functions that keep no state of their own. A fill prepares one CSpamListFilterPass, and
 * FillSpamRows walks the nodes with it, collecting those that pass. Filling also writes into the
 * shared objects: the mail mark into the node, the display texts into the entry. CompareSpamRows
 * reads those stored texts, so a row has to go through UpdateSpamRowTexts before it is sorted.
 */
#include "spameditor/mail_address_list_model.h"

#include <algorithm>

#include "core/unicode_text.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_pattern.h"

namespace {

// The setting keys do not follow the display order: the comment is column 6 but keeps its width
// under ColumnWidth3. A key must therefore be read from this table, not built from the column
// number.
constexpr CSpamListColumn kColumns[kSpamListColumnCount] = {
    {L"", false, nullptr, 0},
    {L"メールアドレス", false, L"ColumnWidth0", -1},
    {L"回数", true, L"ColumnWidth1", 7},
    {L"更新日時", false, L"ColumnWidth2", 13},
    {L"ホスト", false, L"ColumnWidth4", 13},
    {L"ホストIP", false, L"ColumnWidth5", 13},
    {L"コメント", false, L"ColumnWidth3", -1},
};

// Counted before "..." is added, so a cut summary has at most 403 characters.
constexpr int kPatternSummaryLimit = 400;

// Takes 64 bits so that a difference of counts, widened first, cannot wrap and reverse the order.
int Sign(LONGLONG v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// An index out of range gives the nearest column: -1 the icon column, 9 the comment column.
const CSpamListColumn& SpamListColumn(int column) {
  return kColumns[std::clamp(column, 0, kSpamListColumnCount - 1)];
}

// The product is taken in 64 bits and the result truncated: 400 twips at 96 DPI are 26 pixels.
int TwipsToPixels(int twips, int dpi) {
  if (twips == -1) return -1;
  return static_cast<int>(static_cast<LONGLONG>(twips) * dpi / 1440);
}

// Truncates as well, so a round trip can shrink a width: 26 pixels at 96 DPI come back as 390
// twips.
int PixelsToTwips(int pixels, int dpi) {
  if (pixels == -1 || dpi <= 0) return -1;
  return static_cast<int>(static_cast<LONGLONG>(pixels) * 1440 / dpi);
}

// Fixed columns are settled first, then the flexible ones share the rest. At 96 DPI, client width
// 800, icon column 40, scroll bar 16 and stored -1, 600, 1200, 1200, 1200, -1: the fixed ones take
// 40 + 3 x 80 = 280 pixels, and each flexible one gets (800 - 280 - 40 - 16) / 2 = 232.
std::array<int, 6> ComputeSpamListColumnWidths(const std::array<int, 6>& storedTwips, int clientWidth,
                                                int column0Width, int scrollBarWidth, int dpi) {
  std::array<int, 6> widths{};
  const int clientTwips = PixelsToTwips(clientWidth, dpi);
  int fixed = 0;
  int flexible = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    int twips = storedTwips[i];
    if (twips == -1) {
      widths[i] = -1;
      ++flexible;
      continue;
    }
    if (twips < 100 || twips > clientTwips) twips = 400;
    widths[i] = TwipsToPixels(twips, dpi);
    fixed += widths[i];
  }
  // With no flexible column the share goes unused; the 6 just keeps the divisor from being zero.
  const int share = (clientWidth - fixed - column0Width - scrollBarWidth) / (flexible > 0 ? flexible : 6);
  for (int& w : widths) {
    if (w == -1) w = std::max(share, 0);
  }
  return widths;
}

CString BuildPatternSummary(const CSpamMail& entry) {
  CString summary;
  const CSpamPatternArray* patterns = entry.GetPatterns();
  if (!patterns) return summary;
  for (INT_PTR i = 0; i < patterns->GetSize(); ++i) {
    summary += L"[";
    summary += entry.GetPatternText(static_cast<int>(i));
    summary += L"] ";
    // Tested after each pattern, so the loop ends at the one that crosses the limit. A summary of
    // exactly 400 characters stays whole.
    if (summary.GetLength() > kPatternSummaryLimit) {
      int cut = kPatternSummaryLimit;
      // Whole code points only: a high surrogate at the cut goes with its pair.
      const wchar_t last = summary[cut - 1];
      if (last >= 0xD800 && last <= 0xDBFF) --cut;
      summary = summary.Left(cut) + L"...";
      break;
    }
  }
  return summary;
}

CString BuildDisplayText(const CSpamMail& entry) { return entry.m_strAddress + L"  " + BuildPatternSummary(entry); }

void UpdateSpamRowTexts(CSpamMail& entry) {
  entry.m_strEditorText2 = BuildPatternSummary(entry);
  entry.m_strEditorText1 = entry.m_strAddress + L"  " + entry.m_strEditorText2;
}

// State 1 has no patterns, 2 has none active, 3 has an active one and 4 is pending, which is
// tested before active. A matched entry with an active pattern gets 3 + 4 = 7; a pending one stays
// at 4.
CSpamRowIcons ComputeSpamRowIcons(const CSpamMail& entry, bool matchedByMail) {
  CSpamRowIcons icons;
  icons.trashSet = entry.m_bRemovedEntry != FALSE;
  if (!entry.UsesPatterns()) {
    icons.state = 1;
  } else if (entry.IsPatternPending()) {
    icons.state = 4;
  } else if (entry.GetPatterns() && entry.GetPatterns()->HasActivePattern()) {
    icons.state = 3;
  } else {
    icons.state = 2;
  }
  // The state list holds the four states, then the first three with the
  // matched mark drawn over them.
  if (matchedByMail && icons.state <= 3) icons.state += 4;
  icons.image = entry.m_nType == kSpamTypeWhite ? entry.m_nParam : entry.m_nType == kSpamTypeAction ? 4 : 0;
  icons.overlay = entry.IsWildcard() ? 1 : 0;
  return icons;
}

// The first column whose name follows "#" and that yields at least one choice wins. If column X
// has choices A and B with values 0 and 2, "#X=A,B" sets bits 1 and 3, giving 0x0A.
void ParseSpamKeywordQuery(const CString& keyword, int& column, DWORD& valueSet) {
  column = -1;
  valueSet = 0;
  if (keyword.IsEmpty() || keyword[0] != L'#') return;
  const std::wstring_view text(keyword.GetString(), static_cast<size_t>(keyword.GetLength()));
  for (int c = 0; c < kSpamPatternColumnCount; ++c) {
    const CString name = GetPatternColumnName(c) + L"=";
    const std::wstring_view nameView(name.GetString(), static_cast<size_t>(name.GetLength()));
    if (text.substr(1, nameView.size()) != nameView) continue;
    size_t pos = 1 + nameView.size();
    DWORD set = 0;
    int read = 0;
    while (pos < text.size()) {
      // Commas count as separators only after a choice, so "#X=,A" is plain text.
      if (read > 0 && text[pos] == L',') {
        ++pos;
        continue;
      }
      bool matched = false;
      // The first choice in table order that fits is taken, not the longest, so a name that begins
      // with another choice's name must come before it.
      for (int i = 0; i < GetPatternChoiceCount(c); ++i) {
        const CString choice = GetPatternChoiceName(c, i);
        // An empty name would match everywhere without moving pos, and the outer loop would never
        // end.
        if (choice.IsEmpty()) continue;
        const std::wstring_view choiceView(choice.GetString(), static_cast<size_t>(choice.GetLength()));
        if (text.substr(pos, choiceView.size()) == choiceView) {
          set |= DWORD{1} << (GetPatternChoiceValue(c, i) + 1);
          pos += choiceView.size();
          ++read;
          matched = true;
          break;
        }
      }
      if (!matched) break;
    }
    if (read > 0) {
      column = c;
      valueSet = set;
      return;
    }
  }
}

// Today counts as the first day: 1 day gives a span of 0, 3 days give 172800 seconds.
LONGLONG SpamFilterSpanOfDays(int days) { return static_cast<LONGLONG>(days - 1) * 86400; }

// Dropping the time of day makes whole calendar days: on the 15th at 10:30, a span of 172800 gives
// the 13th at 00:00.
CTime SpamFilterLimit(CTime now, LONGLONG spanSeconds) {
  const CTime day = now - CTimeSpan(spanSeconds);
  return CTime(day.GetYear(), day.GetMonth(), day.GetDay(), 0, 0, 0);
}

// Keeps a reference to the filters and the pointer to the matched set, so both must outlive the
// pass. The query is parsed from the keyword as typed; only the copy for the text search is
// folded.
CSpamListFilterPass::CSpamListFilterPass(const CSpamListFilters& filters, CTime now,
                                         const std::unordered_set<const CSpamMail*>* matched)
    : m_filters(filters), m_matched(matched) {
  if (filters.updatedWithin) m_limit = SpamFilterLimit(now, filters.spanSeconds);
  if (filters.keyword) {
    ParseSpamKeywordQuery(filters.keywordText, m_column, m_valueSet);
    ToHalfWidthUpper(filters.keywordText, m_keyword);
  }
}

bool CSpamListFilterPass::Passes(CMailAddressTreeNode& node) const {
  const CSpamMail* entry = node.m_pEntry;
  const bool matched = m_matched && m_matched->count(entry) != 0;
  // Set before the first return, so that a rejected node does not keep the mark of an earlier
  // mail.
  node.m_nSyncMark = matched ? 1 : 0;
  if (m_filters.mailSync && !matched) return false;
  if (m_filters.similarOnly &&
      entry->m_Host.m_nSimilarityLevel < 1 && entry->m_Host.m_Address.m_nPrefixLevel < 1) {
    return false;
  }
  if (m_filters.updatedWithin && entry->m_tUpdate < m_limit) return false;
  if (m_filters.keyword && !entry->ContainsKeyword(m_keyword, m_column, m_valueSet)) return false;
  return true;
}

// Appends to rows without clearing them, so the caller empties them first.
void FillSpamRows(CMailAddressTreeNode& node, const CSpamListFilterPass& pass,
                  std::vector<CMailAddressTreeNode*>& rows) {
  for (CMailAddressTreeNode* entry : node.GetEntries()) {
    if (!pass.Passes(*entry)) continue;
    UpdateSpamRowTexts(*entry->m_pEntry);
    rows.push_back(entry);
  }
  for (CMailAddressTreeNode* child : node.GetChildren()) FillSpamRows(*child, pass, rows);
}

void CSpamSortState::Click(int clicked) {
  if (clicked == column) {
    direction = !direction;
  } else {
    column = clicked;
  }
}

// Placeholders and marked nodes are decided before the sort direction is applied, so reversing a
// column does not move them to the other end.
int CompareSpamRows(const CMailAddressTreeNode* a, const CMailAddressTreeNode* b, const CSpamSortState& sort,
                    bool insertTop) {
  const bool aNone = !a || !a->m_pEntry;
  const bool bNone = !b || !b->m_pEntry;
  if (aNone || bNone) return aNone == bNone ? 0 : aNone ? 1 : -1;
  const CSpamMail& ea = *a->m_pEntry;
  const CSpamMail& eb = *b->m_pEntry;
  const bool aMarked = a->m_nMark != 0;
  const bool bMarked = b->m_nMark != 0;
  if (aMarked != bMarked) {
    const int e = insertTop ? -1 : 1;
    return aMarked ? e : -e;
  }
  const int t = Sign(ea.m_strEditorText1.CompareNoCase(eb.m_strEditorText1));
  const int d = Sign(ea.m_nType - eb.m_nType);
  // Ties on the column fall to the entry type, then to the display text.
  auto orD = [&](int r) { return r != 0 ? r : d != 0 ? d : t; };
  int r;
  switch (sort.column) {
    case 0: {
      auto key = [](const CSpamMail& e) {
        // A white entry with parameter 1, a wildcard and an active pattern scores 10 + 6 + 230 =
        // 246. The larger key goes first.
        int k = e.IsWildcard() ? 10 : 1;
        if (e.UsesPatterns()) k += (e.GetPatterns() && e.GetPatterns()->HasActivePattern()) ? 6 : 3;
        k += e.m_nType == kSpamTypeWhite ? 200 + 30 * e.m_nParam : e.m_nType == kSpamTypeAction ? 300 : 100;
        return k;
      };
      r = Sign(key(eb) - key(ea));
      if (r == 0) r = t;
      break;
    }
    case 1:
      r = t;
      break;
    case 2:
      r = orD(Sign(static_cast<LONGLONG>(eb.m_nHitCount) - ea.m_nHitCount));
      break;
    case 3:
      r = orD(ea.m_tUpdate > eb.m_tUpdate ? -1 : ea.m_tUpdate < eb.m_tUpdate ? 1 : 0);
      break;
    case 4:
      r = orD(Sign(ea.m_Host.m_strHost.CompareNoCase(eb.m_Host.m_strHost)));
      break;
    case 5: {
      const DWORD ia = ea.m_Host.m_Address.m_uAddress;
      const DWORD ib = eb.m_Host.m_Address.m_uAddress;
      r = orD(ia > ib ? -1 : ia < ib ? 1 : 0);
      break;
    }
    case 6:
      r = orD(Sign(ea.m_strComment.CompareNoCase(eb.m_strComment)));
      break;
    default:
      r = t;
      break;
  }
  return sort.direction ? r : -r;
}

void SortSpamRows(std::vector<CMailAddressTreeNode*>& rows, const CSpamSortState& sort, bool insertTop) {
  std::stable_sort(rows.begin(), rows.end(), [&](const CMailAddressTreeNode* a, const CMailAddressTreeNode* b) {
    return CompareSpamRows(a, b, sort, insertTop) < 0;
  });
}

int SearchSpamRows(const std::vector<CMailAddressTreeNode*>& rows, int firstSelected, bool forward, DWORD flags,
                   const CString& text, bool wholeWord) {
  const int count = static_cast<int>(rows.size());
  if (count == 0 || text.IsEmpty()) return -1;
  int start;
  if (flags & kSpamSearchFromTop) {
    start = 0;
  } else if (firstSelected < 0) {
    start = forward ? 0 : count - 1;
  } else {
    // C++ keeps the sign of a negative remainder, hence the added count: backwards from row 0 of
    // 5, (-1 + 5) % 5 gives row 4. The selected row itself is tried last.
    start = ((firstSelected + (forward ? 1 : -1)) % count + count) % count;
  }
  const std::wstring_view word(text.GetString(), static_cast<size_t>(text.GetLength()));
  for (int step = 0; step < count; ++step) {
    const int row = ((start + (forward ? step : -step)) % count + count) % count;
    const CMailAddressTreeNode* node = rows[static_cast<size_t>(row)];
    if (!node || !node->m_pEntry) continue;
    const CSpamMail& entry = *node->m_pEntry;
    CString folded;
    if (flags & kSpamSearchAddress) {
      ToHalfWidthUpper(entry.m_strAddress, folded);
      if (FindWord(folded.view(), word, wholeWord)) return row;
    }
    if (flags & kSpamSearchComment) {
      ToHalfWidthUpper(entry.m_strComment, folded);
      if (FindWord(folded.view(), word, wholeWord)) return row;
    }
    if ((flags & kSpamSearchPatterns) && entry.PatternsContainKeyword(text, wholeWord)) return row;
  }
  return -1;
}
