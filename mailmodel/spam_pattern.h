// Text patterns of spam-list entries: CSpamPattern (one pattern: which text
// of the mail it examines, how it compares, its text), CSpamPatternArray
// (the patterns of one entry and the rule that combines them) and the
// choice tables the editor and the list-file reader share.
//
// Pattern texts use a small wildcard language:
//   ?  one character          *  any run, also empty
//   %  a "word": one printable ASCII character, then any characters that
//      are no blank and not CJK (printable ASCII only when another wildcard
//      follows in the pattern)
//   \A letters  \a letters or digits  \d digits  \h hex digits
//   \H hiragana  \K katakana  \e Latin text (emoji and mathematical letters
//      count as one character)          - each one or more characters
//   \0 the end of the text    \n a line feed
//   \? \* \% \\ the character itself    \xHH \uHHHH \XHHHH \u{HHHHH} a code
// Texts with wildcards (or compared with space mode 1 or 3) are matched by
// an anchored PCRE2 expression (spam_wildcard_regex.h) under match, depth
// and heap limits and the CPU-time budget "PatternMatchLimitTime"; a
// pattern that runs into a limit is put on hold (it then never matches)
// and the user is told once per distinct notice. Other texts are compared
// plainly.
//
// Threads: matching runs on the access threads and on the task pool, many
// threads at once on the same patterns; the derived texts and the compiled
// expression are read-only then. The hold flags are atomics set by
// whichever thread hits a limit. Setting a text or a field is an edit:
// only under the spam list's lock, never while the pattern is matched.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/thread_time_limit.h"
#include "mailmodel/spam_wildcard_regex.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CMailInfo;
class CSpamMail;
class CSpamMailTexts;

// --- values of a pattern's fields -----------------------------------------

// Targets: which text of the mail a pattern examines.
constexpr int kSpamTargetSubject = 0;
constexpr int kSpamTargetBody = 1;
constexpr int kSpamTargetHost = 2;
constexpr int kSpamTargetAttachment = 3;
constexpr int kSpamTargetHeader = 4;
constexpr int kSpamTargetArchive = 5;
constexpr int kSpamTargetHtml = 6;
constexpr int kSpamTargetSenderName = 7;
constexpr int kSpamTargetCount = 8;

constexpr int kSpamMethodEquals = 0;
constexpr int kSpamMethodStartsWith = 1;
constexpr int kSpamMethodContains = 2;
constexpr int kSpamMethodEndsWith = 3;
constexpr int kSpamMethodCount = 4;

// Width and case: 0 exact, 1 fuzzy.
constexpr int kSpamFoldExact = 0;
constexpr int kSpamFoldFuzzy = 1;
constexpr int kSpamFoldCount = 2;

constexpr int kSpamSpaceExact = 0;
constexpr int kSpamSpaceFuzzy = 1;
constexpr int kSpamSpaceIgnore = 2;
constexpr int kSpamSpaceInvisible = 3;
constexpr int kSpamSpaceCount = 4;

// --- the choice tables of the editor's pattern columns ----------------------

// Columns: 0 target, 1 text, 2 method, 3 width, 4 case, 5 space.
constexpr int kSpamPatternColumnCount = 6;

// Number of choices of a column (8, 1, 4, 2, 2, 4); 0 for another column.
int GetPatternChoiceCount(int column);
// The column's heading ("対象", "パターン"...); empty for another column.
CString GetPatternColumnName(int column);
// The name of the choice at a display index; empty when there is none.
CString GetPatternChoiceName(int column, int index);
// The display index of a stored value; -1 when no choice has it.
int GetPatternChoiceIndex(int column, int value);
// The stored value of the choice at a display index; -1 when there is none.
int GetPatternChoiceValue(int column, int index);
// The stored value of the choice with that name; 0 when no choice has it.
int GetPatternValueByName(int column, const CString& name);
// The name of a stored value; empty when no choice has it.
CString GetPatternValueName(int column, int value);

// --- the text folding both sides of a comparison go through ----------------

// Full-width forms to half-width (width) and letters to lower case (case),
// code unit by code unit; U+005C and the letter after it keep their case so
// that escapes keep their meaning (only for pattern texts: keepEscapes).
std::wstring FoldSpamText(std::wstring_view text, bool width, bool lower, bool keepEscapes = false);

// --- one matching attempt ---------------------------------------------------

// What one pattern examines: a fresh context for every pattern.
class CSpamMatchContext {
 public:
  CSpamMail* m_pEntry = nullptr;   // not owned; may be null
  CMailInfo* m_pMail = nullptr;    // not owned; may be null
  int m_nTarget = kSpamTargetSubject;
  int m_nPatternIndex = -1;        // index of the pattern within its set
  // The current text (not owned), cut to m_nLengthLimit characters (-1:
  // the whole text). With m_pTexts, a single-text target's text comes from
  // them instead, in the form the pattern compares.
  const CString* m_pText = nullptr;
  int m_nLengthLimit = -1;
  CSpamMailTexts* m_pTexts = nullptr;  // the mail's prepared texts, when the caller keeps them
  CThreadTimeLimit m_TimeLimit;
  // The CPU-time budget of one match in ms; 0: "PatternMatchLimitTime".
  // A matcher away from the judgement (the editor's test) passes the
  // limit it read, so that it never asks the host from its worker.
  DWORD m_nBudgetMs = 0;
  bool m_bLimitHit = false;        // the last match ended on a limit
  int m_nLimitCode = 0;            // PCRE2's code for it (the budget gives PCRE2_ERROR_CALLOUT)
};

// --- a pattern as a row of the editor's list --------------------------------

// The row's kind of icon: plain text compared for equality, a pattern that
// searches (wildcards or another method), an empty text, or held.
enum class CSpamPatternRowIcon { kPlain, kActive, kEmpty, kHeld };

struct CSpamPatternRowState {
  CSpamPatternRowIcon icon = CSpamPatternRowIcon::kEmpty;
  bool held = false;     // the hold tip on column 0, the row greyed
  bool matched = false;  // the test's flag over the icon (never while held)
  bool grey = false;     // the text is empty
};

struct CSpamPatternRow {
  // Target name, text, method, width, case and space names.
  CString texts[kSpamPatternColumnCount];
  CSpamPatternRowState state;
  bool editable = true;  // in-place editors on the cells
};

// --- one pattern -----------------------------------------------------------

class CSpamPattern : public CObject {
  DECLARE_DYNAMIC(CSpamPattern)

 public:
  CSpamPattern() = default;
  CSpamPattern(const CSpamPattern& other);
  CSpamPattern& operator=(const CSpamPattern& other);
  ~CSpamPattern() override = default;

  // Stores the text and derives the prepared text, the wildcard form, the
  // has-wildcards flag and the compiled expression from it and the current
  // method, width, case and space values (set those first).
  void SetText(const CString& text);
  const CString& GetText() const { return m_strText; }
  const CString& GetPreparedText() const { return m_strPrepared; }
  const CString& GetWildcardForm() const { return m_strWildcard; }
  BOOL GetHasWildcards() const { return m_bHasWildcards; }
  // The compiled expression (null when the pattern is compared plainly or
  // PCRE2 refused it).
  const CSpamWildcardRegex* GetRegex() const { return m_pRegex.get(); }

  // The text uses a wildcard or an escape (raw text).
  static bool HasWildcards(const CString& text);
  // The pattern text folded and its escapes resolved.
  static CString PrepareText(const CString& text, int width, int caseFold, int space);
  // The prepared text with the '*' that the method implies.
  static CString MakeWildcardForm(const CString& prepared, int method);
  // The longest run of plain characters of a wildcard form (escaped
  // wildcard characters count as plain): in space modes 0 and 2 every text
  // the form matches contains it. In space mode 1 (spaceMode) blanks,
  // invisible characters and surrogates end a run too: a blank there
  // stands for a run of blanks of some length.
  static std::wstring GetRequiredText(std::wstring_view wildcardForm, int spaceMode = kSpamSpaceExact);
  // Whether the text has a character that space mode 3 lets through (a
  // lead of such a pair counts).
  static bool MayHoldInvisible(std::wstring_view text);
  // Whether the unit is such a character or such a lead.
  static bool IsInvisibleUnit(uint32_t c);
  // A mail text prepared for this pattern's comparison: cut to limit
  // characters (limit >= 0), folded, and in space mode 2 without blanks
  // and line feeds.
  std::wstring FoldText(const CString& text, int limit) const;
  // Whether a prepared mail text is matched by this pattern (no hold
  // check, no report): the plain comparison or the expression.
  bool Compare(std::wstring_view prepared, CSpamMatchContext& context) const;

  // Matches the context's current text; a pattern on hold never matches.
  // A match stopped by a limit puts the pattern on hold and reports it
  // (ReportTimeLimit).
  bool MatchTarget(CSpamMatchContext& context);
  // The same for an attachment name, whose trailing macro marker '!' is
  // dropped unless the pattern itself ends with '!'.
  bool MatchAttachmentName(CSpamMatchContext& context);

  // Bytes that the target's stored-form text (GetStored with
  // GetStoredNeedleLower and space mode 2's noSpace) must contain for this
  // pattern to match it, where that text decides; empty when it does not.
  std::string_view GetStoredNeedle() const {
    return m_nStoredUse == StoredUse::kNone ? std::string_view() : std::string_view(m_strStoredNeedle);
  }
  bool GetStoredNeedleLower() const { return m_bStoredLower; }

  bool IsOnHold() const { return m_bOnHold.load(std::memory_order_relaxed) != 0; }
  void SetOnHold(bool hold) { m_bOnHold.store(hold ? 1 : 0, std::memory_order_relaxed); }

  // target x 65536 + method x 256 + width x 16 + case x 4 + space.
  int GetKindCode() const { return m_nTarget * 65536 + m_nMethod * 256 + m_nWidth * 16 + m_nCase * 4 + m_nSpace; }
  // Target, method, width, case, space and text are equal.
  bool IsEqual(const CSpamPattern& other) const;

  // "対象:[本文] パターン:[...] 照合方法:[を含む] ..." for the spam log.
  CString Describe() const;
  // Fields from the display names of an editor row (columns 0 to 5), then
  // the text from the row's text column or from text when given.
  void ParseFields(const CStringArray& row, const CString* text = nullptr);
  // The six column texts of an editor row.
  void GetColumnTexts(CStringArray& out) const;
  // The row of the editor's list that shows this pattern, with its state
  // (not matched); the read-only form for a list without editors.
  CSpamPatternRow ShowInList() const;
  CSpamPatternRow ShowInListReadOnly() const;
  // The row's icon and marks after a test (matched) or a change.
  CSpamPatternRowState UpdateListRowState(bool matched) const;

  // Reports the hold of this pattern to the mail-model host
  // (IMailModelHost::ReportPatternHeld), which shows it once per distinct
  // text.
  void ReportTimeLimit(const CSpamMatchContext& context) const;

  int m_nTarget = kSpamTargetSubject;
  int m_nMethod = kSpamMethodContains;
  int m_nWidth = kSpamFoldExact;
  int m_nCase = kSpamFoldExact;
  int m_nSpace = kSpamSpaceExact;

 private:
  bool UsesMatcher() const { return m_bHasWildcards || m_nSpace == kSpamSpaceFuzzy || m_nSpace == kSpamSpaceInvisible; }

  std::atomic<int> m_bOnHold{0};
  CString m_strText;
  CString m_strPrepared;
  CString m_strWildcard;
  BOOL m_bHasWildcards = FALSE;
  std::wstring m_strRequired;  // GetRequiredText of the wildcard form, empty when none is needed
  // The comparison on the mail's stored form (see CompareStored): the
  // prepared text (plain patterns) or the required run (expressions) in
  // that form, and how the mail text must be folded for it.
  enum class StoredUse : uint8_t { kNone, kCompare, kRequired };
  void PrepareStoredNeedle();
  // 1 or 0 when the stored form decides the match, -1 when the prepared
  // wide text must.
  int CompareStored(CSpamMailTexts& texts, int target) const;
  StoredUse m_nStoredUse = StoredUse::kNone;
  bool m_bStoredLower = false;
  std::string m_strStoredNeedle;
  std::shared_ptr<const CSpamWildcardRegex> m_pRegex;
};

// --- the patterns of one entry ---------------------------------------------

// Owns its patterns (COwningArray; its own DeleteAll also clears the
// counts). Keeps, per target, how many patterns examine it
// (CountTargets, rerun after every change).
class CSpamPatternArray : public COwningArray<CSpamPattern> {
 public:
  CSpamPatternArray() = default;
  CSpamPatternArray(const CSpamPatternArray&) = delete;
  CSpamPatternArray& operator=(const CSpamPatternArray&) = delete;
  ~CSpamPatternArray() override { DeleteAll(); }

  void DeleteAll();
  void CountTargets();
  int GetTargetCount(int target) const;

  // Patterns of the same target are alternatives; every target the set
  // uses must be matched. An empty set matches nothing. matched (8 slots,
  // optional) receives per target the first pattern that matched it.
  // texts: the mail's prepared texts when the caller keeps them (faster
  // for many entries), else they are made here.
  bool MatchMail(CSpamMail* entry, CMailInfo& mail, CSpamPattern* matched[kSpamTargetCount] = nullptr,
                 CSpamMailTexts* texts = nullptr);

  // The editor's filters: column -1 looks for the keyword in the
  // half-width upper-case form of a text; another column tests whether a
  // pattern's value v there has bit v + 1 set in mask.
  bool HasPatternWith(const CString& keyword, int column, DWORD mask) const;
  bool ContainsKeyword(const CString& keyword, bool wholeWord) const;
  // Same text and kind code.
  bool HasSamePattern(const CSpamPattern& pattern) const;
  // Same count and, position by position, the same text and kind code.
  bool IsSame(const CSpamPatternArray& other) const;
  // By text, then by kind code.
  void Sort();
  // Some pattern has wildcards or a method other than equals.
  bool HasActivePattern() const;
  bool HasPending() const;
  // Clear the hold of every pattern / of pattern i; the entry's hold goes
  // when no pattern is on hold any more.
  void ClearPending(CSpamMail* entry);
  void ClearPendingAt(CSpamMail* entry, int i);
  // Replaces the set by copies of other's patterns.
  void CopyFrom(const CSpamPatternArray& other);
  // Not the same count of pairwise equal patterns.
  bool IsDifferent(const CSpamPatternArray& other) const;

 private:
  int m_nTargetCounts[kSpamTargetCount] = {};
};

