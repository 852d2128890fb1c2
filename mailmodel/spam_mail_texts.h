// CSpamMailTexts: the texts of one mail that spam patterns examine, built on
// first use and, for each way of folding, prepared once: judging a mail
// against thousands of entries then folds its body a handful of times, not
// once per pattern.
//
// Each text comes in two forms. The stored form is the record's own bytes
// (each UTF-16 unit as UTF-8 encodes its value, see platform/stored_units.h):
// joined, not converted, so the plain comparisons most entries make cost a
// byte search. The wide form is made only for a pattern that needs it (an
// expression, a width fold, a case fold of non-ASCII letters).
//
// Built from the record's stored lines as the mail's text views build them:
// the body joined with LF (at most "LimitBodyLines" lines, and with
// "MatchStopInAttach" only the characters before the attachment section),
// the header lines joined with LF, the subject, the first-hop host, the
// HTML inner text (HTML mails only) and the sender name.
//
// One object belongs to one thread and one judgement; the mail must not
// change while it lives.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/compact_text.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailInfo;
class CSpamPattern;

class CSpamMailTexts {
 public:
  // One slot per pattern target (kSpamTargetCount).
  static constexpr int kTargetSlots = 8;

  explicit CSpamMailTexts(CMailInfo& mail) : m_mail(mail) {}
  CSpamMailTexts(const CSpamMailTexts&) = delete;
  CSpamMailTexts& operator=(const CSpamMailTexts&) = delete;

  CMailInfo& GetMail() { return m_mail; }
  // The sender address every entry's address is compared with.
  const CString& GetFromAddress();

  // The text a single-text target examines (subject, body, host, header,
  // HTML text, sender name; the body only as far as the line its cut falls
  // in, see GetLengthLimit); null for a mail without HTML (target 6) and
  // for the list targets (attachment and archive names).
  const CString* GetTargetText(int target);
  // The number of characters of the target's text that may be matched,
  // -1 for all of it.
  int GetLengthLimit(int target);
  // The target's text prepared for the pattern's comparison; null when
  // the target has no text (see GetTargetText).
  const std::wstring* GetPrepared(int target, const CSpamPattern& pattern);
  // Whether the target's text (cut to its length limit) has a character
  // that space mode 3 lets through (CSpamPattern::MayHoldInvisible); false
  // when there is no text. The folds never make nor take away such a
  // character, so this holds for the text prepared for any pattern.
  bool MayHoldInvisible(int target);

  // Whether the target has a text (see GetTargetText), without making it.
  bool HasTargetText(int target) const;
  // The target's text in the stored form, cut to its length limit, with
  // ASCII letters in lower case (lower) and without blanks and line feeds
  // (noSpace, the blanks of space mode 2); null when the target has no
  // text or its text has a unit that the stored form cannot tell apart.
  const std::string_view* GetStored(int target, bool lower, bool noSpace);
  // The target's text in the stored form, unfolded and cut, laid out for
  // a search that needs no join: one block of its lines standing side by
  // side without their line feeds (ends: where each line ends in it; empty
  // for a text that is one field), or, when the record does not keep the
  // body's lines one after another, those lines one by one (lines, then
  // not empty unless the body has none). False when GetStored would give
  // null. Valid while the texts live.
  bool GetStoredLines(int target, std::string_view& block, std::span<const size_t>& ends,
                      std::span<const std::string_view>& lines);
  // Whether the stored body (cut) contains the bytes, which hold no line
  // feed: 1 or 0 when the body's lines lie one after another in the
  // record and were searched there, -1 when they do not.
  int StoredBodyContains(std::string_view needle);

  // The outcome a pattern of the same fields and text had on this mail
  // (1 or 0), -1 when none was kept. Lists often repeat a pattern in many
  // entries; its outcome depends only on the pattern and the mail's texts.
  int GetKnownResult(const CSpamPattern& pattern) const;
  // Keeps the outcome of a pattern that ran to its end (no limit stopped
  // it, it is not on hold).
  void SetKnownResult(const CSpamPattern& pattern, bool matched);

 private:
  void BuildBody();
  void BuildBodyLines();
  std::span<const std::string_view> BodyLineViews();
  const std::string_view* Stored(int target);
  // The stored text as pieces joined by line feeds; one is the room for a
  // text of one piece. Empty when the target has no usable stored text.
  std::span<const std::string_view> StoredPieces(int target, std::string_view& one);
  // The record keeps its texts compact; a judgement reads them as wide
  // text many times, so each is made once per judgement.
  struct CachedText {
    CString text;
    bool made = false;
  };
  static const CString* Cached(CachedText& cache, const CCompactText& field);

  CMailInfo& m_mail;
  CachedText m_subject;
  CachedText m_host;
  CachedText m_html;
  CachedText m_senderName;
  CachedText m_fromAddress;
  bool m_bBody = false;
  CString m_strBody;
  bool m_bBodyCut = false;  // the body ends before its last line does
  int m_nBodyLimit = -1;    // the units of the cut body, counted when asked
  bool m_bHeader = false;
  CString m_strHeader;

  // The stored forms: views of the record's own bytes where a text is one
  // field, else of the joins below (cut to the limit, for the body).
  struct StoredText {
    std::string_view view;
    bool made = false;
    bool usable = false;
  };
  StoredText m_stored[kTargetSlots];
  // The body's lines up to the cut (the last one cut itself): where each
  // ends, counted from the first; the block of the record's bytes that
  // holds them when they lie one after another; views of them, made at
  // once when they do not and otherwise on first need (BodyLineViews).
  bool m_bBodyLines = false;
  std::vector<size_t> m_bodyLineEnds;
  bool m_bBodyBlock = false;
  std::string_view m_bodyBlock;
  bool m_bBodyViews = false;
  std::vector<std::string_view> m_bodyLines;
  std::string m_bodyBytes;
  std::string m_headerBytes;
  std::string m_senderNameBytes;
  int m_invisible[kTargetSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // (target, lower | noSpace << 1) -> the folded copy and a view of it
  struct Folded {
    std::string bytes;
    std::string_view view;
  };
  std::map<std::pair<int, int>, Folded> m_folded;

  // (target, folding) -> prepared text
  std::map<std::pair<int, int>, std::wstring> m_prepared;

  // (kind code, text) -> outcome, with the derived forms it was found
  // with. Copies: a pattern may be gone before the texts are.
  struct ResultKey {
    int kind;
    std::wstring text;
  };
  struct ResultKeyView {
    int kind;
    std::wstring_view text;
  };
  struct ResultKeyHash {
    using is_transparent = void;
    size_t operator()(const ResultKeyView& k) const noexcept {
      return std::hash<std::wstring_view>()(k.text) ^ (static_cast<size_t>(k.kind) * 0x9E3779B97F4A7C15ull);
    }
    size_t operator()(const ResultKey& k) const noexcept { return (*this)(ResultKeyView{k.kind, k.text}); }
  };
  struct ResultKeyEqual {
    using is_transparent = void;
    static ResultKeyView View(const ResultKey& k) { return {k.kind, k.text}; }
    static ResultKeyView View(const ResultKeyView& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return View(a).kind == View(b).kind && View(a).text == View(b).text;
    }
  };
  struct KnownResult {
    std::wstring forms;  // the prepared text, then the wildcard form
    size_t preparedLength;
    bool hasWildcards;
    bool matched;
  };
  std::unordered_map<ResultKey, KnownResult, ResultKeyHash, ResultKeyEqual> m_results;
};
