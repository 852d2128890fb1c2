#include "mailmodel/spam_entry_index.h"

#include <algorithm>

#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_mail_texts.h"
#include "mailmodel/spam_pattern.h"

namespace {

constexpr uint8_t kNeedsAttachments = 1;
constexpr uint8_t kNeedsArchives = 2;
constexpr uint8_t kNeedsHtml = 4;

// The texts an entry's patterns cannot do without. A target all of whose
// patterns examine a list of names needs names, unless one of them asks
// for "\0" (no names at all); an HTML pattern needs the HTML text. A mail
// without such a text fails every pattern of that target, so the entry.
uint8_t NeedsOf(const CSpamMail& entry) {
  if (!entry.UsesPatterns() || !entry.GetPatterns()) return 0;
  bool used[kSpamTargetCount] = {};
  bool acceptsNone[kSpamTargetCount] = {};
  for (const CSpamPattern* p : *entry.GetPatterns()) {
    if (!p || p->m_nTarget < 0 || p->m_nTarget >= kSpamTargetCount) continue;
    used[p->m_nTarget] = true;
    if (p->GetText() == L"\\0") acceptsNone[p->m_nTarget] = true;
  }
  uint8_t needs = 0;
  if (used[kSpamTargetAttachment] && !acceptsNone[kSpamTargetAttachment]) needs |= kNeedsAttachments;
  if (used[kSpamTargetArchive] && !acceptsNone[kSpamTargetArchive]) needs |= kNeedsArchives;
  if (used[kSpamTargetHtml]) needs |= kNeedsHtml;
  return needs;
}

uint8_t FeaturesOf(const CMailInfo& mail) {
  uint8_t features = 0;
  if (!mail.Extras().m_strAttachmentFileNames.IsEmpty()) features |= kNeedsAttachments;
  if (!mail.Extras().m_strArchiveFileNames.IsEmpty()) features |= kNeedsArchives;
  if (mail.m_bTextHtml) features |= kNeedsHtml;
  return features;
}

}  // namespace

CSpamEntryIndex::CSpamEntryIndex(const CSpamMailArray& list)
    : CSpamEntryIndex(std::vector<CSpamMail*>(list.begin(), list.end())) {}

CSpamEntryIndex::CSpamEntryIndex(std::span<CSpamMail* const> entries) : m_entries(entries.begin(), entries.end()) {
  m_needs.resize(m_entries.size(), 0);
  m_gateOf.resize(m_entries.size(), -1);
  m_next.resize(m_entries.size(), UINT32_MAX);
  m_clausesOf.resize(m_entries.size(), {0, 0});
  m_exact.reserve(m_entries.size());
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const CSpamMail* entry = m_entries[i];
    if (!entry) continue;
    const auto position = static_cast<uint32_t>(i);
    // A pattern held while its entry is not: only the judgement that
    // tries the pattern puts the entry on hold, so it is never passed over.
    if (entry->IsOnHold() || !entry->HasHeldPattern()) {
      m_needs[i] = NeedsOf(*entry);
      AddGate(position);
      AddNeedleClauses(position);
    }
    const std::wstring_view address = entry->GetAddress().view();
    // The address rule's literal head and tail must stand at the ends of
    // the mail's address (CSpamMail::MatchWildcardAddress).
    const size_t first = entry->IsWildcard() ? address.find_first_of(L"%*") : std::wstring_view::npos;
    if (first == std::wstring_view::npos) {
      Add(m_exact, nullptr, address, position);
      continue;
    }
    const size_t last = address.find_last_of(L"%*");
    if (last + 1 < address.size()) {
      Add(m_tails, &m_tailLengths, address.substr(last + 1), position);
    } else if (first > 0) {
      Add(m_heads, &m_headLengths, address.substr(0, first), position);
    } else {
      const bool needles = m_clausesOf[i].first != m_clausesOf[i].second;
      auto group = std::find_if(m_always.begin(), m_always.end(), [&](const AlwaysGroup& g) {
        return g.needs == m_needs[i] && g.gate == m_gateOf[i] && g.needles == needles;
      });
      if (group == m_always.end()) {
        group = m_always.insert(m_always.end(), AlwaysGroup{m_needs[i], m_gateOf[i], needles, {}});
      }
      group->positions.push_back(position);
    }
  }
}

void CSpamEntryIndex::AddGate(uint32_t position) {
  const CSpamMail& entry = *m_entries[position];
  if (!entry.UsesPatterns() || !entry.GetPatterns()) return;
  for (int target : {kSpamTargetSubject, kSpamTargetBody, kSpamTargetHost, kSpamTargetHeader, kSpamTargetHtml,
                     kSpamTargetSenderName}) {
    Gate gate{target, {}};
    bool all = true;
    for (const CSpamPattern* p : *entry.GetPatterns()) {
      if (!p || p->m_nTarget != target) continue;
      if (p->m_nSpace != kSpamSpaceInvisible) {
        all = false;
        break;
      }
      // One pattern for each folding: they share the prepared text.
      const bool seen = std::any_of(gate.patterns.begin(), gate.patterns.end(), [p](const CSpamPattern* q) {
        return (q->m_nWidth != 0) == (p->m_nWidth != 0) && (q->m_nCase != 0) == (p->m_nCase != 0);
      });
      if (!seen) gate.patterns.push_back(p);
    }
    if (!all || gate.patterns.empty()) continue;
    auto same = [&gate](const Gate& g) {
      if (g.target != gate.target || g.patterns.size() != gate.patterns.size()) return false;
      for (size_t k = 0; k < g.patterns.size(); ++k) {
        if ((g.patterns[k]->m_nWidth != 0) != (gate.patterns[k]->m_nWidth != 0) ||
            (g.patterns[k]->m_nCase != 0) != (gate.patterns[k]->m_nCase != 0)) {
          return false;
        }
      }
      return true;
    };
    auto it = std::find_if(m_gates.begin(), m_gates.end(), same);
    if (it == m_gates.end()) it = m_gates.insert(m_gates.end(), std::move(gate));
    m_gateOf[position] = static_cast<int32_t>(it - m_gates.begin());
    return;
  }
}

void CSpamEntryIndex::AddNeedleClauses(uint32_t position) {
  const CSpamMail& entry = *m_entries[position];
  if (!entry.UsesPatterns() || !entry.GetPatterns()) return;
  const CSpamPatternArray& patterns = *entry.GetPatterns();
  const auto first = static_cast<uint32_t>(m_clauses.size());
  for (int target : {kSpamTargetSubject, kSpamTargetBody, kSpamTargetHost, kSpamTargetHeader, kSpamTargetHtml,
                     kSpamTargetSenderName}) {
    INT_PTR last = -1;
    int count = 0;
    bool all = true;
    for (INT_PTR k = 0; k < patterns.GetSize() && all; ++k) {
      const CSpamPattern* p = patterns.GetAt(k);
      if (!p || p->m_nTarget != target) continue;
      last = k;
      ++count;
      all = !p->GetStoredNeedle().empty();
    }
    // The judgement of the entry ends at the last pattern of a target none
    // of whose patterns matched, when its count of them is right. Passing
    // the entry over must not leave out an expression of another target
    // tried before that point: one stopped by a limit holds the entry.
    if (!all || last < 0 || count != patterns.GetTargetCount(target)) continue;
    bool expressionBefore = false;
    for (INT_PTR k = 0; k < last && !expressionBefore; ++k) {
      const CSpamPattern* p = patterns.GetAt(k);
      expressionBefore = p && p->m_nTarget != target && p->GetRegex();
    }
    if (expressionBefore) continue;
    NeedleClause clause;
    for (INT_PTR k = 0; k <= last; ++k) {
      const CSpamPattern* p = patterns.GetAt(k);
      if (!p || p->m_nTarget != target) continue;
      const bool lower = p->GetStoredNeedleLower();
      const bool noSpace = p->m_nSpace == kSpamSpaceIgnore;
      auto text = std::find_if(m_needleTexts.begin(), m_needleTexts.end(), [&](const NeedleText& t) {
        return t.target == target && t.lower == lower && t.noSpace == noSpace;
      });
      if (text == m_needleTexts.end()) {
        // Space mode 2 searches a folded copy; otherwise the set folds the
        // case as it reads the mail's own bytes.
        text = m_needleTexts.insert(m_needleTexts.end(),
                                    NeedleText{target, lower, noSpace, CSpamNeedleSet(lower && !noSpace)});
      }
      const uint32_t id = text->needles.Add(p->GetStoredNeedle());
      clause.needles.emplace_back(static_cast<uint32_t>(text - m_needleTexts.begin()), id);
    }
    m_clauses.push_back(std::move(clause));
  }
  m_clausesOf[position] = {first, static_cast<uint32_t>(m_clauses.size())};
}

void CSpamEntryIndex::Scan(const NeedleText& text, CSpamMailTexts& texts, NeedleScan& scan) {
  scan.scanned = true;
  CSpamNeedleSet::Found& found = scan.found;
  found.Reset(text.needles.GetSize());
  // No text: every pattern of the target fails.
  if (!texts.HasTargetText(text.target)) return;
  auto unknown = [&found] {
    // The patterns compare the wide form then: nothing is known.
    std::fill(found.flags.begin(), found.flags.end(), 1);
    found.count = found.flags.size();
  };
  if (text.noSpace || text.needles.HasLineFeed()) {
    // Without blanks the text is another one; a run with a line feed can
    // stand only in the lines joined.
    const std::string_view* stored = texts.GetStored(text.target, text.lower && text.noSpace, text.noSpace);
    if (!stored) return unknown();
    text.needles.Search(*stored, {}, found);
    return;
  }
  std::string_view block;
  std::span<const size_t> ends;
  std::span<const std::string_view> lines;
  if (!texts.GetStoredLines(text.target, block, ends, lines)) return unknown();
  if (lines.empty()) {
    text.needles.Search(block, ends, found);
    return;
  }
  for (const std::string_view line : lines) {
    if (text.needles.Search(line, {}, found)) break;
  }
}

bool CSpamEntryIndex::LacksNeedles(uint32_t position, CSpamMailTexts& texts, std::vector<NeedleScan>& scans) const {
  const auto [first, end] = m_clausesOf[position];
  for (uint32_t c = first; c < end; ++c) {
    bool any = false;
    for (const auto& [text, needle] : m_clauses[c].needles) {
      NeedleScan& scan = scans[text];
      if (!scan.scanned) Scan(m_needleTexts[text], texts, scan);
      if (scan.found.flags[needle]) {
        any = true;
        break;
      }
    }
    if (!any) return true;
  }
  return false;
}

bool CSpamEntryIndex::Passes(const Gate& gate, CSpamMailTexts& texts) {
  // The folds never make nor take away an invisible character: one look
  // at the text serves every folding of the gate.
  return !gate.patterns.empty() && texts.MayHoldInvisible(gate.target);
}

void CSpamEntryIndex::Add(Buckets& buckets, std::vector<size_t>* lengths, std::wstring_view key, uint32_t position) {
  const auto [it, added] = buckets.try_emplace(key, Chain{position, position});
  if (!added) {
    m_next[it->second.last] = position;
    it->second.last = position;
    return;
  }
  if (lengths) {
    auto at = std::lower_bound(lengths->begin(), lengths->end(), key.size());
    if (at == lengths->end() || *at != key.size()) lengths->insert(at, key.size());
  }
}

void CSpamEntryIndex::AddChain(const Chain& chain, std::vector<uint32_t>& positions) const {
  for (uint32_t p = chain.first; p != UINT32_MAX; p = m_next[p]) positions.push_back(p);
}

void CSpamEntryIndex::AddAffixMatches(const Buckets& buckets, const std::vector<size_t>& lengths,
                                      std::wstring_view address, bool suffix, std::vector<uint32_t>& positions) const {
  for (size_t length : lengths) {
    if (length > address.size()) break;
    const auto it = buckets.find(suffix ? address.substr(address.size() - length) : address.substr(0, length));
    if (it != buckets.end()) AddChain(it->second, positions);
  }
}

void CSpamEntryIndex::FindCandidates(const CMailInfo& mail, std::vector<uint32_t>& positions,
                                     CSpamMailTexts* texts) const {
  positions.clear();
  // The texts keep the address for the judgement of the entries offered.
  CString own;
  const std::wstring_view address = (texts ? texts->GetFromAddress() : (own = mail.m_strFromAddress)).view();
  if (const auto it = m_exact.find(address); it != m_exact.end()) AddChain(it->second, positions);
  AddAffixMatches(m_tails, m_tailLengths, address, true, positions);
  AddAffixMatches(m_heads, m_headLengths, address, false, positions);
  // Entries that need a text the mail lacks, or an invisible character its
  // text lacks, fail without a pattern being tried.
  const uint8_t features = FeaturesOf(mail);
  std::vector<int8_t> gates(texts ? m_gates.size() : 0, -1);
  auto cannotMatch = [&](uint8_t needs, int32_t gate) {
    if ((needs & ~features) != 0) return true;
    if (!texts || gate < 0) return false;
    int8_t& passes = gates[static_cast<size_t>(gate)];
    if (passes < 0) passes = Passes(m_gates[static_cast<size_t>(gate)], *texts) ? 1 : 0;
    return passes == 0;
  };
  std::vector<NeedleScan> scans(texts ? m_needleTexts.size() : 0);
  auto lacksNeedles = [&](uint32_t p) { return texts && LacksNeedles(p, *texts, scans); };
  positions.erase(std::remove_if(positions.begin(), positions.end(),
                                 [&](uint32_t p) { return cannotMatch(m_needs[p], m_gateOf[p]) || lacksNeedles(p); }),
                  positions.end());
  for (const AlwaysGroup& group : m_always) {
    if (cannotMatch(group.needs, group.gate)) continue;
    if (!group.needles) {
      positions.insert(positions.end(), group.positions.begin(), group.positions.end());
      continue;
    }
    for (const uint32_t p : group.positions) {
      if (!lacksNeedles(p)) positions.push_back(p);
    }
  }
  std::sort(positions.begin(), positions.end());
}

const CSpamEntryIndex& CSpamEntryIndexCache::Get(const CSpamMailArray& list) {
  if (!m_pIndex || m_pList != &list || m_nStamp != list.GetChangeStamp()) {
    m_pIndex.reset();
    m_pIndex = std::make_unique<CSpamEntryIndex>(list);
    m_pList = &list;
    m_nStamp = list.GetChangeStamp();
  }
  return *m_pIndex;
}
