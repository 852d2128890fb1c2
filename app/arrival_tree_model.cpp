/*
 * Keeps the rows of an arrived-mail tree as groups of item pointers, apart from the control that
 * draws them, and holds the search behind the find filter and find-next. Refresh rebuilds the
 * groups from scratch; RefreshAddDelMove patches them from the plans set on the mails. Rows taken
 * out on the way are noted in m_dropped, from which ArrivalRowChanges works out what a view must
 * delete and insert. The checked count is kept by hand wherever rows come, go or toggle, so a new
 * path has to adjust it too.
 */
#include "app/arrival_tree_model.h"

#include <algorithm>
#include <string>

#include "access/mail_account_array.h"
#include "app/app_log.h"
#include "core/unicode_text.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/mail_text_views.h"

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The value of count hex digits at text[pos], -1 when one is not a digit
// or the text ends.
long Hex(std::wstring_view text, size_t pos, size_t count) {
  if (pos + count > text.size()) return -1;
  long value = 0;
  for (size_t i = 0; i < count; ++i) {
    const int d = HexValue(text[pos + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// A wchar_t holds 16 bits on Windows, so U+1F600 goes out as the pair D83D DE00, while U+3042 fits
// one unit.
void AppendCodePoint(std::wstring& out, long cp) {
  wchar_t high = 0;
  wchar_t low = 0;
  if (cp > 0xFFFF && CodePointToSurrogates(static_cast<char32_t>(cp), high, low)) {
    out += high;
    out += low;
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

const char* TabTag(int tab) { return tab == kArrivalKindDeleted ? "del" : "ifo"; }

bool HasNewMark(const CMailAccount& account, int tab) {
  const CMailInfoList* list = account.GetMailInfoList(tab);
  if (!list) return false;
  for (CObject* p : *list)
    if (static_cast<CMailInfo*>(p)->m_bNewMark) return true;
  return false;
}

}  // namespace

CString DecodeSearchEscapes(const CString& text) {
  const std::wstring_view s = text.view();
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != L'\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const wchar_t kind = s[i + 1];
    long value = -1;
    size_t used = 0;
    if (kind == L'x') {
      value = Hex(s, i + 2, 2);
      used = 4;
    } else if (kind == L'u' && i + 2 < s.size() && s[i + 2] == L'{') {
      // One to six digits: every code point up to U+10FFFF can be written.
      const size_t close = s.find(L'}', i + 3);
      const size_t digits = close == std::wstring_view::npos ? 0 : close - (i + 3);
      if (digits >= 1 && digits <= 6) {
        value = Hex(s, i + 3, digits);
        if (value > 0x10FFFF) value = -1;
        used = digits + 4;
      }
    } else if (kind == L'u' || kind == L'X') {
      value = Hex(s, i + 2, 4);
      used = 6;
    }
    // Just the backslash is copied; the characters after it are scanned again as ordinary text.
    if (value < 0) {
      out += s[i];
      continue;
    }
    AppendCodePoint(out, value);
    i += used - 1;
  }
  return CString(std::move(out));
}

// --- CArrivalSearch -----------------------------------------------------------

bool CArrivalSearch::Set(const CString& text, const CString& lastText, DWORD flags, bool wholeWordsForAlpha) {
  const CString raw = text.IsEmpty() ? lastText : text;
  // With neither a text nor a last text, the search set before stays untouched.
  if (raw.IsEmpty()) return false;
  const CString decoded = DecodeSearchEscapes(raw);
  ToHalfWidthUpper(decoded, m_strText);
  m_bSender = (flags & kFindSender) != 0;
  m_bSubject = (flags & kFindSubject) != 0;
  m_bBody = (flags & kFindBody) != 0;
  // Asking for 無題 in the subject means mails whose subject is empty, which no text comparison
  // could find.
  m_bUntitled = m_bSubject && (decoded == L"無題" || decoded == L"(無題)");
  // Whole words apply to a text of ASCII letters alone; one with a digit or Japanese characters is
  // searched without that rule.
  m_bWholeWord = wholeWordsForAlpha && IsAsciiAlphaOnly(m_strText);
  return !m_strText.IsEmpty();
}

bool CArrivalSearch::Find(const CString& text) const { return FindWord(text.view(), m_strText.view(), m_bWholeWord); }

// The body comes last, so its text is fetched and normalized just for mails whose sender and
// subject did not hit. For an untitled search the empty subject replaces the text comparison.
bool CArrivalSearch::Match(CMailInfo& mail) const {
  if (m_strText.IsEmpty()) return false;
  CString folded;
  if (m_bSender) {
    mail.GetNormalizedFrom(folded);
    if (Find(folded)) return true;
  }
  if (m_bSubject) {
    if (m_bUntitled) {
      if (mail.m_strSubject.IsEmpty()) return true;
    } else {
      mail.GetNormalizedSubject(folded);
      if (Find(folded)) return true;
    }
  }
  if (m_bBody && Find(CMailTextViews(mail).GetNormalizedBodyText())) return true;
  return false;
}

// Differs from Match in the untitled case: a subject that contains the words 無題 hits here as well
// as an empty one.
bool CArrivalSearch::MatchForFindNext(CMailInfo& mail) const {
  if (m_strText.IsEmpty()) return false;
  CString folded;
  if (m_bSender) {
    mail.GetNormalizedFrom(folded);
    if (Find(folded)) return true;
  }
  if (m_bSubject) {
    mail.GetNormalizedSubject(folded);
    if (Find(folded)) return true;
    if (m_bUntitled && mail.m_strSubject.IsEmpty()) return true;
  }
  if (m_bBody && Find(CMailTextViews(mail).GetNormalizedBodyText())) return true;
  return false;
}

// --- icons, cuts and tips -------------------------------------------------------------

DWORD GetMailIconBits(const CMailInfo& mail, bool treeImage) {
  DWORD bits = 0;
  if (mail.m_bRiskyName || mail.m_bMacro) {
    bits |= kMailIconDangerous;
  } else if (mail.m_bAttachment || mail.HasAttachmentNames()) {
    bits |= kMailIconAttachment;
  }
  if (mail.m_bNewMark) bits |= kMailIconNew;
  if (mail.IsSpam()) {
    // A mail without an account counts as kept, not deleted.
    const bool deletes = mail.m_pMailAccount && mail.m_pMailAccount->IsSpamDeleteEnabled();
    const bool wildcard = mail.Extras().m_pFirstSpamMail[kSlotBlackWildcard] != nullptr;
    if (deletes) {
      bits |= kMailIconSpamDeleted | (wildcard ? kMailIconWildcardDeleted : 0);
    } else {
      bits |= kMailIconSpamKept | (wildcard ? kMailIconWildcardKept : 0);
    }
  }
  if (mail.IsWhiteMatched()) bits |= kMailIconWhite;
  if (mail.m_bDeleteOnServer) bits |= kMailIconServerDelete;
  if (treeImage && mail.m_bChecked) bits |= kMailIconChecked;
  return bits;
}

DWORD GetAccountIconBits(const CMailAccount& account, int tab, bool expanded) {
  DWORD bits = 0;
  // A collapsed account shows the new mark on behalf of its hidden mails; once expanded, their own
  // rows show it.
  if (!expanded && HasNewMark(account, tab)) bits |= 0x1;
  if (account.m_uProblem.load() != 0) bits |= 0x2;
  return bits;
}

// A cut that would end on a high surrogate gives up one more unit, so that no pair is split: two
// letters followed by a pair, cut at 3, leave the two letters.
CString CutWholeCodePoints(const CString& text, int count) {
  if (count <= 0) return CString();
  if (count >= text.GetLength()) return text;
  int n = count;
  const wchar_t last = text[n - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --n;
  return text.Left(n);
}

// Drops the embedding, override and isolate controls. They change the order in which characters
// are displayed, so a file name could appear with its extension in the wrong place.
CString RemoveBidiControls(const CString& text) {
  std::wstring out;
  out.reserve(static_cast<size_t>(text.GetLength()));
  for (wchar_t c : text.view())
    if (!((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))) out += c;
  return CString(std::move(out));
}

CAttachmentTip BuildAttachmentTip(const CMailInfo& mail) {
  CAttachmentTip tip;
  CString names;
  mail.GetAttachmentNamesText(names, L", ");
  if (names.IsEmpty()) return tip;
  tip.dangerous = mail.m_bRiskyName || mail.m_bMacro;
  CString inner;
  mail.GetArchiveEntryNamesText(inner, L", ");
  CString text = CString(L"\x3000") + names;
  if (!inner.IsEmpty()) {
    const int dot = names.ReverseFind(L'.');
    CString type = dot >= 0 ? names.Mid(dot + 1) : CString();
    type.MakeUpper();
    if (type == L"7Z") type = L"7z";
    text += L"\r\n" + type + L"内ファイル：";
    if (tip.dangerous) text += L"【危険性あり】";
    text += L"\r\n\x3000" + inner;
  }
  text = RemoveBidiControls(text);
  // The controls are removed before measuring, so they do not use up the limit. A text of 250
  // units ends with at most 192 of its own plus the 4 of the ending.
  if (text.GetLength() > 200) text = CutWholeCodePoints(text, 192) + L"\r\n\t︙";
  tip.text = text;
  tip.title = L"添付ファイル：";
  // With archive entries listed, the warning already stands beside the archive's type in the text.
  if (tip.dangerous && inner.IsEmpty()) tip.title += L"【危険性あり】";
  return tip;
}

// --- CArrivalTreeModel -------------------------------------------------------------

CArrivalTreeModel::~CArrivalTreeModel() = default;

int CArrivalTreeModel::GetRowCount() const {
  int n = 0;
  for (const Group& g : m_groups) n += static_cast<int>(g.rows.size()) + (g.head ? 1 : 0);
  return n;
}

// The map owns the mail items and deletes them here; the heads go with old when it leaves scope.
// Pointers to rows or heads held elsewhere are invalid afterwards.
void CArrivalTreeModel::Clear() {
  std::vector<Group> old;
  old.swap(m_groups);
  // A view resets itself after a rebuild.
  m_dropped.clear();
  m_nChecked = 0;
  // The rows are gone before their items are: the item map's row removal
  // finds nothing left to drop.
  if (m_context.map)
    for (Group& g : old)
      for (CArrivalTreeItem* item : g.rows) m_context.map->DeleteMailItem(item);
}

bool CArrivalTreeModel::DropRow(const CArrivalMailTreeItem& item) {
  for (Group& g : m_groups) {
    auto it = std::find(g.rows.begin(), g.rows.end(), &item);
    if (it != g.rows.end()) {
      if ((*it)->m_pMailInfo && (*it)->m_pMailInfo->m_bChecked) --m_nChecked;
      // Noted before the erase, which makes the iterator invalid. ArrivalRowChanges compares these
      // pointers without following them, so the item may be deleted meanwhile.
      m_dropped.push_back({*it, g.head.get()});
      g.rows.erase(it);
      return true;
    }
  }
  return false;
}

// Must agree with the filters in Refresh: if the two differed, IsUpToDate would find the wrong
// number of rows right after a rebuild.
bool CArrivalTreeModel::Passes(CMailInfo& mail, const CArrivalTreeSwitches& sw) const {
  if (sw.newOnly && !mail.m_bNewMark) return false;
  if (sw.checkedOnly && !mail.m_bChecked) return false;
  if (sw.findOnly && !mail.m_bFindHit) return false;
  return true;
}

void CArrivalTreeModel::Refresh(const CArrivalTreeSwitches& sw) {
  if (m_bRebuilding || !m_context.buildGroups) return;
  m_bRebuilding = true;
  // Has to precede buildGroups: building replaces the items in the map, and rows still listed
  // would then point to deleted ones.
  Clear();
  m_nFound = 0;
  m_bGrouped = sw.grouped;
  std::vector<CArrivalTreeGroup> built = m_context.buildGroups();
  int accounts = 0;
  int mails = 0;
  for (CArrivalTreeGroup& src : built) {
    Group g;
    g.head = std::move(src.head);
    if (g.head) ++accounts;
    g.expanded = sw.expand;
    for (CArrivalTreeItem* item : src.mails) {
      CMailInfo& mail = *item->m_pMailInfo;
      // Counted ahead of the filters, so a checked mail that a filter hides is included.
      if (mail.m_bChecked) ++m_nChecked;
      if (sw.findOnly) {
        // New mail came after the filter ran: tested now, in either display.
        if (!mail.m_bFindHit && mail.m_bNewMark && m_search.Match(mail)) mail.m_bFindHit = TRUE;
        if (!mail.m_bFindHit) continue;
        ++m_nFound;
      }
      if (sw.newOnly && !mail.m_bNewMark) continue;
      if (sw.checkedOnly && !mail.m_bChecked) continue;
      item->m_bShown = TRUE;
      g.rows.push_back(item);
      ++mails;
    }
    // A group whose mails were filtered out is kept, so its account's head still has a row.
    m_groups.push_back(std::move(g));
  }
  AppLogLine("CArrivalMailTreeCtrl::Refresh(%s) - Account=%d, Mail=%d, DispAccount=%d, DispNew=%d, DispCheck=%d, "
             "DispFindFilter=%d",
             TabTag(m_nTab), accounts, mails, sw.grouped ? 1 : 0, sw.newOnly ? 1 : 0, sw.checkedOnly ? 1 : 0,
             sw.findOnly ? 1 : 0);
  m_bRebuilding = false;
}

// Brings the rows in line with the plans in three steps: sort the incoming lists of the accounts
// to be updated, take out the rows whose mails leave this tab, then insert the arriving ones.
// Returns 0 when the mail of a row cannot be fetched, otherwise 1, also when there was nothing to
// work on or a rebuild is under way.
int CArrivalTreeModel::RefreshAddDelMove(const CArrivalTreeSwitches& sw) {
  if (m_bRebuilding || !m_context.accounts || !m_context.map) return 1;
  m_bRebuilding = true;
  std::vector<CMailAccount*> taking;
  for (CMailAccount* account : *m_context.accounts) {
    if (account->IsAccessTarget() && account->m_bShouldUpdateMailList) {
      account->m_MailInfoListTmp.SortByDate();
      taking.push_back(account);
    }
  }

  int accountItems = 0;
  int kept = 0;
  int gone = 0;
  int moved = 0;
  int cleaned = 0;
  std::vector<CArrivalTreeItem*> doomed;
  for (Group& g : m_groups) {
    if (g.head) ++accountItems;
    std::vector<CArrivalTreeItem*> stay;
    stay.reserve(g.rows.size());
    for (CArrivalTreeItem* item : g.rows) {
      CMailInfo* mail = m_context.fetchMail ? m_context.fetchMail(*item) : item->m_pMailInfo;
      if (!mail) {
        m_bRebuilding = false;
        return 0;
      }
      bool drop = false;
      if (m_nTab == kArrivalKindReceived) {
        if (mail->m_nPlan == kPlanToMoveDeleteList) {
          ++moved;
          drop = true;
        } else if (mail->m_nPlan == kPlanNoOnTheServer) {
          ++gone;
          drop = true;
        }
      } else if (mail->m_nPlan == kPlanToClean) {
        ++cleaned;
        drop = true;
      }
      if (drop) {
        if (mail->m_bChecked) --m_nChecked;
        doomed.push_back(item);
        m_dropped.push_back({item, g.head.get()});
      } else {
        stay.push_back(item);
        ++kept;
      }
    }
    g.rows.swap(stay);
  }
  // Deleted after the walk, because the map's row removal may search the groups while they are
  // being walked. The rows no longer hold these items by now, so the checked count is not lowered
  // twice.
  for (CArrivalTreeItem* item : doomed) m_context.map->DeleteMailItem(item);

  int inserted = 0;
  for (CMailAccount* account : taking) {
    Group* parent = nullptr;
    if (m_bGrouped) {
      for (Group& g : m_groups)
        if (g.head && g.head->m_pAccount == account) parent = &g;
    } else if (!m_groups.empty()) {
      parent = &m_groups.front();
    }
    // In the grouped display an account without a group gets no rows here; they come with the next
    // Refresh.
    if (!parent) continue;
    std::vector<CArrivalTreeItem*> fresh;
    for (CObject* p : account->m_MailInfoListTmp) {
      auto* mail = static_cast<CMailInfo*>(p);
      if (m_nTab == kArrivalKindReceived) {
        if (mail->m_nPlan != kPlanToAppend || sw.checkedOnly) continue;
      } else {
        // The plan that takes a mail out of the received tree is the one that brings it into the
        // deleted tree.
        if (mail->m_nPlan != kPlanToMoveDeleteList || (sw.checkedOnly && !mail->m_bChecked)) continue;
      }
      if (sw.findOnly) {
        mail->m_bFindHit = m_search.Match(*mail) ? TRUE : FALSE;
        if (!mail->m_bFindHit) continue;
      }
      auto item = std::make_unique<CArrivalTreeItem>(m_context.map, mail, m_nTab);
      item->m_bNeedRefresh = TRUE;
      item->m_bShown = TRUE;
      CArrivalTreeItem* raw = item.get();
      SetTreeItemOfMail(*m_context.map, mail, std::move(item));
      if (mail->m_bChecked) ++m_nChecked;
      fresh.push_back(raw);
      ++inserted;
    }
    if (fresh.empty()) continue;
    // Each one goes first, so the last of the ascending list, the newest,
    // ends on top.
    std::reverse(fresh.begin(), fresh.end());
    // Mails of 9:00, 9:05 and 9:10 end as 9:10, 9:05, 9:00 above the old rows. In the flat display
    // each account's batch goes on top of the previous account's, so dates can be out of order
    // across accounts until Refresh sorts them.
    parent->rows.insert(parent->rows.begin(), fresh.begin(), fresh.end());
    if (m_bGrouped && sw.expand) parent->expanded = true;
  }

  m_bRebuilding = false;
  const int deleted = m_nTab == kArrivalKindReceived ? moved + gone : cleaned;
  const char* tag = TabTag(m_nTab);
  if (deleted == 0 && inserted == 0) {
    AppLogLine("CArrivalMailTreeCtrl::RefreshAddDelMove(%s) - (no change) Account=%d, Mail=%d", tag, accountItems, kept);
  } else if (m_nTab == kArrivalKindReceived) {
    AppLogLine("CArrivalMailTreeCtrl::RefreshAddDelMove(ifo) - Deleted=%d, Inserted=%d (PlanAppend=%s, NoOnTheServer=%s, "
               "PlanMoveToDeleteList=%s) Account=%d, Mail=%d",
               deleted, inserted, FormatSignedNumber(inserted), FormatSignedNumber(-gone), FormatSignedNumber(-moved),
               accountItems, kept + inserted);
  } else {
    AppLogLine("CArrivalMailTreeCtrl::RefreshAddDelMove(del) - Deleted=%d, Inserted=%d (PlanMoveToDeleteList=%s, "
               "PlanToClean=%s) Account=%d, Mail=%d",
               deleted, inserted, FormatSignedNumber(inserted), FormatSignedNumber(-cleaned), accountItems,
               kept + inserted);
  }
  return 1;
}

// Walks the accounts' lists and not the rows, so mails hidden by a filter are reached too.
template <typename F>
void CArrivalTreeModel::ForEachListedMail(F f) const {
  if (!m_context.accounts) return;
  for (CMailAccount* account : *m_context.accounts) {
    if (!account->m_bEnabled) continue;
    const CMailInfoList* list = account->GetMailInfoList(m_nTab);
    if (!list) continue;
    for (CObject* p : *list) f(*account, *static_cast<CMailInfo*>(p));
  }
}

// Compares numbers, not the mails themselves: 12 mails passing the switches against 12 rows counts
// as up to date. Grouped, each account must agree by itself, so a surplus in one cannot cancel a
// shortage in another.
bool CArrivalTreeModel::IsUpToDate(const CArrivalTreeSwitches& sw) const {
  if (!m_context.accounts) return true;
  if (!m_bGrouped) {
    size_t expected = 0;
    ForEachListedMail([&](CMailAccount&, CMailInfo& mail) { expected += Passes(mail, sw) ? 1 : 0; });
    size_t rows = 0;
    for (const Group& g : m_groups) rows += g.rows.size();
    return rows == expected;
  }
  for (const Group& g : m_groups) {
    if (!g.head) continue;
    const CMailInfoList* list = g.head->m_pAccount->GetMailInfoList(m_nTab);
    size_t expected = 0;
    if (list)
      for (CObject* p : *list) expected += Passes(*static_cast<CMailInfo*>(p), sw) ? 1 : 0;
    if (expected != g.rows.size()) return false;
  }
  return true;
}

// A head is reported as index -1 in its group, which At turns back into the head; an item not
// found leaves the default position.
CArrivalTreeModel::Position CArrivalTreeModel::Find(const CArrivalTreeItem* item) const {
  Position pos;
  if (!item) return pos;
  for (size_t gi = 0; gi < m_groups.size(); ++gi) {
    const Group& g = m_groups[gi];
    if (g.head.get() == item) return {static_cast<int>(gi), -1};
    auto it = std::find(g.rows.begin(), g.rows.end(), item);
    if (it != g.rows.end()) return {static_cast<int>(gi), static_cast<int>(it - g.rows.begin())};
  }
  return pos;
}

CArrivalTreeItem* CArrivalTreeModel::At(Position pos) const {
  if (pos.group < 0 || pos.group >= static_cast<int>(m_groups.size())) return nullptr;
  const Group& g = m_groups[static_cast<size_t>(pos.group)];
  if (pos.index < 0) return g.head.get();
  return pos.index < static_cast<int>(g.rows.size()) ? g.rows[static_cast<size_t>(pos.index)] : nullptr;
}

// Acts on a real change alone, so repeating a call neither shifts the count nor reports the row
// again.
void CArrivalTreeModel::SetChecked(CArrivalTreeItem& item, bool check,
                                   const std::function<void(CArrivalTreeItem&)>& onChange) {
  CMailInfo* mail = item.m_pMailInfo;
  if (!mail || (mail->m_bChecked != FALSE) == check) return;
  mail->m_bChecked = check ? TRUE : FALSE;
  m_nChecked += check ? 1 : -1;
  if (onChange) onChange(item);
}

bool CArrivalTreeModel::ClickCheck(CArrivalTreeItem* clicked, CArrivalTreeItem* selected, bool shift,
                                   const std::function<void(CArrivalTreeItem&)>& onChange) {
  if (!clicked || clicked->IsAccountItem() || !clicked->m_pMailInfo) return false;
  const Position at = Find(clicked);
  if (!at.valid() || at.index < 0) return false;
  if (shift && selected) {
    const Position from = Find(selected);
    // A range has to lie between two mail rows of one group; otherwise nothing is changed.
    if (!from.valid() || from.index < 0 || from.group != at.group) return false;
    const int lo = std::min(from.index, at.index);
    const int hi = std::max(from.index, at.index);
    Group& g = m_groups[static_cast<size_t>(at.group)];
    // The lower end decides for the whole range, whichever end was clicked: for rows 2 to 5 with
    // row 5 unchecked, all four become checked.
    const bool state = !g.rows[static_cast<size_t>(hi)]->m_pMailInfo->m_bChecked;
    for (int i = lo; i <= hi; ++i) SetChecked(*g.rows[static_cast<size_t>(i)], state, onChange);
    return true;
  }
  SetChecked(*clicked, !clicked->m_pMailInfo->m_bChecked, onChange);
  return true;
}

// A negative group means every group. Rows alone are touched, so mails hidden by a filter keep
// their marks.
void CArrivalTreeModel::CheckAll(int group, bool check, const std::function<void(CArrivalTreeItem&)>& onChange) {
  for (size_t gi = 0; gi < m_groups.size(); ++gi) {
    if (group >= 0 && static_cast<int>(gi) != group) continue;
    for (CArrivalTreeItem* item : m_groups[gi].rows) SetChecked(*item, check, onChange);
  }
}

CArrivalTreeModel::NewestNewMail CArrivalTreeModel::FindNewestNewMail(bool expand) {
  NewestNewMail found;
  if (m_bGrouped && !expand) {
    // Without expanding, the mails may have no visible row, so an account's head stands in; with
    // several, the last one is returned.
    for (Group& g : m_groups)
      if (g.head && g.head->m_pAccount && HasNewMark(*g.head->m_pAccount, m_nTab)) found.row = g.head.get();
    return found;
  }
  const CMailInfo* best = nullptr;
  for (Group& g : m_groups) {
    bool latest = false;
    for (CArrivalTreeItem* item : g.rows) {
      const CMailInfo* mail = item->m_pMailInfo;
      if (!mail || !mail->m_bNewLastAccess) continue;
      latest = true;
      // At equal dates the later row wins.
      if (!best || mail->m_tDate >= best->m_tDate) {
        best = mail;
        found.row = item;
        found.head = g.head.get();
      }
    }
    if (latest && g.head && !g.expanded) {
      g.expanded = true;
      found.expandedAny = true;
    }
  }
  return found;
}

CArrivalTreeItem* CArrivalTreeModel::FindNext(const CArrivalTreeItem* start, bool forward, bool fromTop) {
  std::vector<CArrivalTreeItem*> order;
  for (const Group& g : m_groups) order.insert(order.end(), g.rows.begin(), g.rows.end());
  if (order.empty() || !m_search.IsSet()) return nullptr;
  const long n = static_cast<long>(order.size());
  long begin = -1;
  if (start && !fromTop) {
    auto it = std::find(order.begin(), order.end(), start);
    if (it != order.end()) begin = static_cast<long>(it - order.begin());
  }
  // The walk starts after the start item (or from the end that fits) and
  // wraps round to it.
  long index = begin >= 0 ? begin : (forward ? n - 1 : 0);
  // Takes n steps, so the start item is tested last. With 5 rows, going forward from 3 visits 4,
  // 0, 1, 2, 3, and backward from 1 visits 0, 4, 3, 2, 1. Adding n before taking the remainder
  // keeps a backward step from going negative. Without a start, the first step lands on the end
  // itself.
  for (long step = 0; step < n; ++step) {
    if (begin < 0 && step == 0) {
      index = forward ? 0 : n - 1;
    } else {
      index = forward ? (index + 1) % n : (index + n - 1) % n;
    }
    CArrivalTreeItem* item = order[static_cast<size_t>(index)];
    if (item->m_pMailInfo && m_search.MatchForFindNext(*item->m_pMailInfo)) return item;
  }
  return nullptr;
}

// Sets the hit marks and the count but leaves the rows alone; a Refresh with findOnly applies
// them. True means that a mark changed or that nothing was found.
bool CArrivalTreeModel::ApplyFindFilter() {
  m_nFound = 0;
  bool changed = false;
  ForEachListedMail([&](CMailAccount&, CMailInfo& mail) {
    const BOOL hit = m_search.Match(mail) ? TRUE : FALSE;
    if (hit != mail.m_bFindHit) changed = true;
    mail.m_bFindHit = hit;
    if (hit) ++m_nFound;
  });
  return changed || m_nFound == 0;
}

// True when a mail had no hit mark, and so was hidden by the filter; false means the filter was
// hiding nothing.
bool CArrivalTreeModel::ClearFindFilter() {
  m_nFound = 0;
  bool hidden = false;
  ForEachListedMail([&](CMailAccount&, CMailInfo& mail) {
    if (!mail.m_bFindHit) hidden = true;
    mail.m_bFindHit = FALSE;
  });
  return hidden;
}

CArrivalRowChanges ArrivalRowChanges(const std::unordered_map<const CArrivalTreeItem*, const CArrivalTreeItem*>& shown,
                                     const std::vector<CArrivalTreeModel::Group>& groups,
                                     const std::vector<CArrivalTreeModel::DroppedRow>& dropped) {
  CArrivalRowChanges changes;
  auto held = shown;
  // Dropped rows are settled first because a new item can be created at the address of a deleted
  // one. Compared by pointer alone, it would pass for the old row and be neither deleted nor
  // added; this way the address appears in both lists, and a view must apply the deletions before
  // the additions.
  for (const CArrivalTreeModel::DroppedRow& d : dropped) {
    auto it = held.find(d.item);
    if (it == held.end()) continue;
    changes.deleted.emplace_back(it->first, it->second);
    held.erase(it);
  }
  std::unordered_map<const CArrivalTreeItem*, const CArrivalTreeItem*> now;
  for (const auto& g : groups)
    for (const CArrivalTreeItem* row : g.rows) now[row] = g.head.get();
  // Collected apart, since erasing from held inside the loop over it would invalidate the
  // iterator.
  std::vector<CArrivalRowChanges::Row> gone;
  for (const auto& [row, head] : held)
    if (!now.count(row)) gone.emplace_back(row, head);
  for (const auto& r : gone) {
    changes.deleted.push_back(r);
    held.erase(r.first);
  }
  for (const auto& g : groups)
    for (const CArrivalTreeItem* row : g.rows)
      if (!held.count(row)) {
        changes.added.emplace_back(row, g.head.get());
        held[row] = g.head.get();
      }
  return changes;
}
