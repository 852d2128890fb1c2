/*
 * Finds which spam list entries match a mail and records them in the mail itself, as pointers in
 * m_SpamMails and as the first entry of each kind in m_pFirstSpamMail. MatchesEntry is the one
 * test that the walks share, whether they go over a span, the whole list or the candidates of an
 * index. MatchEntries adds to the links a mail has, MatchSpamList starts from none, and
 * LinkSpamEntries tries the stored positions before it judges anew. The slots follow from the
 * order of the array, so code that removes or reorders links rebuilds them afterwards. The
 * pointers are borrowed from the list and hold only as long as its entries live.
 */
#include "mailmodel/spam_judge.h"

#include <algorithm>

#include "core/app_services.h"
#include "core/ex_critical_section.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_entry_index.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_mail_texts.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/spam_task_pool.h"

namespace {

CSpamMail* MatchedAt(const CMailInfo& mail, INT_PTR i) { return static_cast<CSpamMail*>(mail.Extras().m_SpamMails[i]); }

// A linear search is enough here, as it runs over the mail's own matches and not over the list.
bool IsMatched(const CMailInfo& mail, const CSpamMail* entry) {
  for (INT_PTR i = 0; i < mail.Extras().m_SpamMails.GetSize(); ++i) {
    if (MatchedAt(mail, i) == entry) return true;
  }
  return false;
}

// A record without its rarely filled block has no links to drop: the
// block is not made for a judgement that finds nothing.
void ClearSlots(CMailInfo& mail) {
  if (!mail.HasExtras()) return;
  CSpamMail** slots = mail.EditExtras().m_pFirstSpamMail;
  std::fill(slots, slots + kSpamSlotCount, nullptr);
}

void ResetMatched(CMailInfo& mail) {
  if (mail.HasExtras()) mail.EditExtras().m_SpamMails.ResetSize();
}

}  // namespace

bool CSpamJudge::MatchesEntry(CMailInfo& mail, CSpamMail* entry, CSpamMailTexts* texts) {
  if (!entry) return false;
  // The address goes first: it is the cheaper test, and a mismatch saves the whole pattern search.
  if (!(texts ? entry->MatchAddress(texts->GetFromAddress()) : entry->MatchAddress(mail.m_strFromAddress))) return false;
  if (!entry->UsesPatterns()) return true;
  // An entry that uses patterns but has none left matches nothing.
  CSpamPatternArray* patterns = entry->GetPatterns();
  return patterns && patterns->MatchMail(entry, mail, nullptr, texts);
}

void CSpamJudge::SetSpamSlot(CMailInfo& mail, CSpamMail* entry) {
  const int type = entry->GetType();
  // The range check keeps the index inside the slot array. Type 1 with a wildcard address gives 2
  // * 1 + 1 = 3, without one 2.
  if (type < kSpamTypeBlack || type > kSpamTypeAction) return;
  const int slot = 2 * type + (entry->IsWildcard() ? 1 : 0);
  // The first entry offered keeps the slot, so the order of calls decides which entry it shows.
  // Reading through Extras() first avoids asking for the editable block when the slot is taken.
  if (!mail.Extras().m_pFirstSpamMail[slot]) mail.EditExtras().m_pFirstSpamMail[slot] = entry;
}

void CSpamJudge::RebuildSpamSlots(CMailInfo& mail) {
  // SetSpamSlot fills only empty slots, so old pointers have to go before the array is walked.
  ClearSlots(mail);
  for (INT_PTR i = 0; i < mail.Extras().m_SpamMails.GetSize(); ++i) SetSpamSlot(mail, MatchedAt(mail, i));
}

void CSpamJudge::MatchEntries(CMailInfo& mail, std::span<CSpamMail* const> entries) {
  // One text object serves the whole walk, so what it prepares for one entry can be used for the
  // next.
  CSpamMailTexts texts(mail);
  for (CSpamMail* entry : entries) {
    // A re-run after an interrupted update offers the same entries again:
    // one link per entry is enough.
    if (IsMatched(mail, entry)) continue;
    if (!MatchesEntry(mail, entry, &texts)) continue;
    mail.EditExtras().m_SpamMails.Add(entry);
    SetSpamSlot(mail, entry);
  }
}

void CSpamJudge::MatchEntries(CMailInfo& mail, const CSpamEntryIndex& entries) {
  CSpamMailTexts texts(mail);
  std::vector<uint32_t> candidates;
  // The same texts go to the index and to MatchesEntry, so both look at one set of prepared texts.
  entries.FindCandidates(mail, candidates, &texts);
  for (uint32_t position : candidates) {
    CSpamMail* entry = entries.GetEntry(position);
    if (IsMatched(mail, entry)) continue;
    if (!MatchesEntry(mail, entry, &texts)) continue;
    mail.EditExtras().m_SpamMails.Add(entry);
    SetSpamSlot(mail, entry);
  }
}

void CSpamJudge::MatchSpamList(CMailInfo& mail, const CSpamEntryIndex& list) {
  ResetMatched(mail);
  ClearSlots(mail);
  MatchEntries(mail, list);
}

void CSpamJudge::MatchSpamList(CMailInfo& mail, const CSpamMailArray& list) {
  ResetMatched(mail);
  ClearSlots(mail);
  // No IsMatched check is needed in this walk, because the array has just been emptied.
  CSpamMailTexts texts(mail);
  for (CSpamMail* entry : list) {
    if (!MatchesEntry(mail, entry, &texts)) continue;
    mail.EditExtras().m_SpamMails.Add(entry);
    SetSpamSlot(mail, entry);
  }
}

void CSpamJudge::JudgeSpam(CMailInfo& mail) {
  CSpamMailArray& list = MailModelHost().GetSpamList();
  CExLockGuard guard(list.GetLock());
  MatchSpamList(mail, list);
}

void CSpamJudge::JudgeSpam(CMailInfo& mail, CSpamEntryIndexCache& cache) {
  CSpamMailArray& list = MailModelHost().GetSpamList();
  // The lock is taken before cache.Get, so the list cannot change between the check of its stamp
  // and the end of the judgement.
  CExLockGuard guard(list.GetLock());
  MatchSpamList(mail, cache.Get(list));
}

void CSpamJudge::UnmatchEntries(CMailInfo& mail, std::span<CSpamMail* const> entries) {
  for (CSpamMail* entry : entries) {
    // Walking backwards keeps the positions still to be visited unchanged when RemoveAt closes a
    // gap. The loop goes on after a hit, so repeated links go too.
    for (INT_PTR i = mail.Extras().m_SpamMails.GetSize() - 1; i >= 0; --i) {
      if (MatchedAt(mail, i) == entry) mail.EditExtras().m_SpamMails.RemoveAt(i);
    }
  }
  RebuildSpamSlots(mail);
}

void CSpamJudge::UnmatchEntries(CMailInfo& mail, const std::unordered_set<const CSpamMail*>& entries) {
  // One pass with a set lookup per link, so the cost hardly depends on how many entries are being
  // removed.
  for (INT_PTR i = mail.Extras().m_SpamMails.GetSize() - 1; i >= 0; --i) {
    if (entries.count(MatchedAt(mail, i))) mail.EditExtras().m_SpamMails.RemoveAt(i);
  }
  RebuildSpamSlots(mail);
}

void CSpamJudge::SortMatchedSpamEntries(CMailInfo& mail) {
  const INT_PTR n = mail.Extras().m_SpamMails.GetSize();
  if (n < 2) return;
  std::vector<CSpamMail*> entries;
  entries.reserve(static_cast<size_t>(n));
  for (INT_PTR i = 0; i < n; ++i) entries.push_back(MatchedAt(mail, i));
  // Entries with equal positions keep their present order. The positions must be up to date in the
  // entries before this is called.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const CSpamMail* a, const CSpamMail* b) { return a->GetListPosition() < b->GetListPosition(); });
  for (INT_PTR i = 0; i < n; ++i) mail.EditExtras().m_SpamMails.SetAt(i, entries[static_cast<size_t>(i)]);
  RebuildSpamSlots(mail);
}

void CSpamJudge::LinkSpamEntries(CMailInfo& mail, const CSpamMailArray& list, const CSpamEntryIndex* index) {
  auto judgeAnew = [&] {
    if (index) {
      MatchSpamList(mail, *index);
    } else {
      MatchSpamList(mail, list);
    }
  };
  // Set first and taken back below as soon as the stored positions turn out not to describe the
  // judgement.
  mail.m_bSpamLinked = TRUE;
  if (mail.Extras().m_nSpamIndices.GetSize() == 0) {
    judgeAnew();
    // A mail stored without positions that now matches something has outdated stored data.
    if (mail.Extras().m_SpamMails.GetSize() > 0) mail.m_bSpamLinked = FALSE;
    return;
  }
  const DWORD n = static_cast<DWORD>(list.GetSize());
  ResetMatched(mail);
  ClearSlots(mail);
  CSpamMailTexts texts(mail);
  for (INT_PTR i = 0; i < mail.Extras().m_nSpamIndices.GetSize(); ++i) {
    const DWORD pos = mail.Extras().m_nSpamIndices[i];
    // A position past the end counts as a broken link. With stored positions 2 and 7 and a list of
    // five, entry 2 may be linked first; then 7 fails, and judgeAnew drops that link and tries the
    // whole list.
    CSpamMail* entry = pos < n ? list.GetAt(static_cast<INT_PTR>(pos)) : nullptr;
    if (!entry || !MatchesEntry(mail, entry, &texts)) {
      judgeAnew();
      mail.m_bSpamLinked = FALSE;
      return;
    }
    mail.EditExtras().m_SpamMails.Add(entry);
  }
  // The loop only fills the array, so the slots are made once at the end.
  RebuildSpamSlots(mail);
}

void CSpamJudge::LinkSpamEntries(CMailInfo& mail) { LinkSpamEntries(mail, MailModelHost().GetSpamList()); }

void CSpamJudge::MatchSpamList(CMailInfoList& list) {
  // Built once for all the records, which pays off against walking the list for each mail.
  const CSpamEntryIndex index(MailModelHost().GetSpamList());
  for (POSITION pos = list.GetHeadPosition(); pos;) MatchSpamList(*list.GetNext(pos), index);
}

BOOL CSpamJudge::SetSpamMailPointer(CMailInfoList& list, const CSpamMailArray& spamList) {
  std::vector<CMailInfo*> records;
  for (POSITION pos = list.GetHeadPosition(); pos;) records.push_back(list.GetNext(pos));
  if (records.empty()) return TRUE;
  {
    // The index is declared before the pool and so is destroyed after it: the tasks hold
    // references to it.
    const CSpamEntryIndex index(spamList);
    CSpamTaskPool pool;
    pool.Init(static_cast<int>(records.size()));
    for (CMailInfo* mail : records) pool.AddTask([mail, &spamList, &index] { LinkSpamEntries(*mail, spamList, &index); });
    // The flags read below are written by the tasks, so all of them must have ended first.
    pool.WaitForPending(INFINITE);
  }
  for (const CMailInfo* mail : records) {
    if (mail->m_bSpamLinked != TRUE) return FALSE;
  }
  return TRUE;
}

BOOL CSpamJudge::SetSpamMailPointer(CMailInfoList& list) { return SetSpamMailPointer(list, MailModelHost().GetSpamList()); }

BOOL CSpamJudge::SetSpamMailPointer(int kind, const std::vector<CMailInfoList*>& lists) {
  CString tip;
  tip.Format(L"迷惑メールリストと%sとの関係構築中...", kind == kMailListDeleted ? L"削除メール" : L"受信メール");
  App().ReportProgress(tip);
  BOOL result = TRUE;
  for (CMailInfoList* list : lists) {
    // A failed list does not stop the loop: the remaining lists still need their links. Null lists
    // are skipped and do not affect the result.
    if (list && !SetSpamMailPointer(*list)) result = FALSE;
  }
  return result;
}
