// CSpamEntryIndex: the entries of a spam list (or of a run of added
// entries) arranged so that a mail's judgement tries only the entries that
// can match it, in their list order: exact addresses by hash, wildcard
// addresses by their literal tail (else head), and the entries whose
// address takes every mail ("%") grouped by the mail texts their patterns
// need (attachment names, archive names, HTML text), so that a mail without
// them passes those entries over at once. An entry whose patterns of one
// target all need a literal run is passed over when none of those runs is
// in the mail's text, which is scanned once for the runs of every entry.
//
// An entry the index offers is still judged in full (CSpamJudge::
// MatchesEntry); the index only leaves out entries that cannot match, so a
// judgement through it gives what the walk of every entry gives, in the
// same order.
//
// Built from the entries as they are; the entries must not change while it
// is used (as for any judgement, see spam_mail_array.h). Read-only once
// built: many threads may ask it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mailmodel/spam_needle_set.h"

class CMailInfo;
class CSpamMail;
class CSpamMailArray;
class CSpamMailTexts;
class CSpamPattern;

class CSpamEntryIndex {
 public:
  explicit CSpamEntryIndex(std::span<CSpamMail* const> entries);
  explicit CSpamEntryIndex(const CSpamMailArray& list);
  CSpamEntryIndex(const CSpamEntryIndex&) = delete;
  CSpamEntryIndex& operator=(const CSpamEntryIndex&) = delete;

  size_t GetSize() const { return m_entries.size(); }
  CSpamMail* GetEntry(uint32_t position) const { return m_entries[position]; }
  // The positions (ascending) of the entries that may match the mail.
  // With the mail's texts, entries whose patterns of a target all look for
  // invisible characters (space mode 3) are passed over when that text
  // has none, and so are entries none of whose patterns of a target can
  // find the literal run it needs there.
  void FindCandidates(const CMailInfo& mail, std::vector<uint32_t>& positions, CSpamMailTexts* texts = nullptr) const;

 private:
  // Keys are views of the entries' own addresses. A bucket is a chain of
  // positions, ascending, through m_next.
  struct Chain {
    uint32_t first;
    uint32_t last;
  };
  using Buckets = std::unordered_map<std::wstring_view, Chain>;

  void AddChain(const Chain& chain, std::vector<uint32_t>& positions) const;
  // Adds the positions of every bucket keyed by a head (prefixes) or a
  // tail (suffixes) of the address.
  void AddAffixMatches(const Buckets& buckets, const std::vector<size_t>& lengths, std::wstring_view address,
                       bool suffix, std::vector<uint32_t>& positions) const;
  void Add(Buckets& buckets, std::vector<size_t>* lengths, std::wstring_view key, uint32_t position);

  // A target whose patterns (in an entry) all use space mode 3, with one
  // pattern for each way of folding among them.
  struct Gate {
    int target;
    std::vector<const CSpamPattern*> patterns;
  };
  static bool Passes(const Gate& gate, CSpamMailTexts& texts);
  void AddGate(uint32_t position);

  // The literal runs the entries' patterns cannot match without, by the
  // stored text they are looked for in (a target and its folding), each
  // text searched once per mail for all its runs.
  struct NeedleText {
    int target;
    bool lower;
    bool noSpace;
    CSpamNeedleSet needles;
  };
  // A target of an entry all of whose patterns need one of these runs.
  struct NeedleClause {
    std::vector<std::pair<uint32_t, uint32_t>> needles;  // (text, run of it)
  };
  // Which runs of one text occur in a mail's text: the search made on
  // first need.
  struct NeedleScan {
    bool scanned = false;
    CSpamNeedleSet::Found found;
  };
  void AddNeedleClauses(uint32_t position);
  static void Scan(const NeedleText& text, CSpamMailTexts& texts, NeedleScan& scan);
  bool LacksNeedles(uint32_t position, CSpamMailTexts& texts, std::vector<NeedleScan>& scans) const;

  std::vector<NeedleText> m_needleTexts;
  std::vector<NeedleClause> m_clauses;
  // Per position, its clauses in m_clauses (first, end); equal when none.
  std::vector<std::pair<uint32_t, uint32_t>> m_clausesOf;

  std::vector<CSpamMail*> m_entries;
  std::vector<Gate> m_gates;
  std::vector<int32_t> m_gateOf;  // per position, -1 when the entry has none
  // Per position, the mail texts without which the entry cannot match
  // (kNeeds... bits of the .cpp).
  std::vector<uint8_t> m_needs;
  std::vector<uint32_t> m_next;
  Buckets m_exact;
  Buckets m_tails;
  Buckets m_heads;
  std::vector<size_t> m_tailLengths;  // distinct key lengths, ascending
  std::vector<size_t> m_headLengths;
  // Addresses that take every mail, grouped by what their patterns need.
  struct AlwaysGroup {
    uint8_t needs;
    int32_t gate;
    bool needles;  // its entries have clauses: each is looked at
    std::vector<uint32_t> positions;
  };
  std::vector<AlwaysGroup> m_always;
};

// The index of one list kept across many judgements (the new mails of one
// access) and built anew when the list's change stamp moved on. Used under
// the list's lock by one thread at a time.
class CSpamEntryIndexCache {
 public:
  const CSpamEntryIndex& Get(const CSpamMailArray& list);

 private:
  const CSpamMailArray* m_pList = nullptr;
  unsigned long long m_nStamp = 0;
  std::unique_ptr<CSpamEntryIndex> m_pIndex;
};
