/*
 * Turns the patterns of a spam list into comparable forms and tries them on a mail's texts.
 * SetText derives each form from the one before it: the folded and unescaped text, the wildcard
 * form, the run a match needs, the stored bytes and, where the matcher is used, the compiled
 * expression. All of them depend on the modes set at that moment, so the modes come first.
 * MatchTarget asks CompareStored for a quick answer on the stored bytes and goes on to Compare on
 * wide text when there is none. A comparison stopped by its limits puts the pattern on hold, and
 * MatchMail joins the outcomes of the single patterns into one answer for the mail.
 */
#include "mailmodel/spam_pattern.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <vector>

#include "core/log_file.h"
#include "core/text_fold_tables.h"
#include "core/unicode_text.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_log.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_texts.h"
#include "mailmodel/mail_model_host.h"
#include "platform/stored_units.h"
#include "platform/text_scan.h"

IMPLEMENT_DYNAMIC(CSpamPattern, CObject)

// --- choice tables -------------------------------------------------------------

namespace {

// One choice of a column: the name that is shown and read back by ParseFields, and the value kept
// in the pattern. The place in the table is the index the functions below speak of, and it need
// not equal the value.
struct Choice {
  const wchar_t* name;
  int value;
};

// The order here is the order of the indexes, not of the values: index 0 has value 7 and index 1
// has value 0. Changing a value changes the meaning of patterns that hold it, while moving a row
// changes only its index.
const Choice kTargetChoices[] = {{L"送信者名", 7}, {L"タイトル", 0},     {L"本文", 1},           {L"HTMLテキスト", 6},
                                 {L"ホスト", 2},   {L"ヘッダ", 4},       {L"添付ファイル名", 3}, {L"ZIP内ファイル名", 5}};
// The pattern text is free, so its column has one nameless choice with value 0.
const Choice kTextChoices[] = {{L"", 0}};
const Choice kMethodChoices[] = {{L"一致", 0}, {L"で始まる", 1}, {L"を含む", 2}, {L"で終わる", 3}};
const Choice kFoldChoices[] = {{L"正確に", 0}, {L"曖昧に", 1}};
const Choice kSpaceChoices[] = {{L"正確に", 0}, {L"曖昧に", 1}, {L"無視する", 2}, {L"不可視含む", 3}};

// In the order of the column numbers that ChoicesOf, ParseFields and GetColumnTexts use.
const wchar_t* const kColumnNames[kSpamPatternColumnCount] = {L"対象",     L"パターン", L"照合方法",
                                                              L"半角全角", L"大小文字", L"スペース"};

// The spans point at static tables, so they stay valid. An unknown column gives an empty span,
// which lets the functions below do without a column check: their loops find nothing and their
// index checks fail.
std::span<const Choice> ChoicesOf(int column) {
  switch (column) {
    case 0:
      return kTargetChoices;
    case 1:
      return kTextChoices;
    case 2:
      return kMethodChoices;
    case 3:
    case 4:
      return kFoldChoices;
    case 5:
      return kSpaceChoices;
    default:
      return {};
  }
}

}  // namespace

int GetPatternChoiceCount(int column) { return static_cast<int>(ChoicesOf(column).size()); }

CString GetPatternColumnName(int column) {
  if (column < 0 || column >= kSpamPatternColumnCount) return CString();
  return CString(kColumnNames[column]);
}

// The -1 that GetPatternChoiceIndex gives for an unknown value is caught here and becomes an empty
// name; GetPatternValueName relies on that.
CString GetPatternChoiceName(int column, int index) {
  auto choices = ChoicesOf(column);
  if (index < 0 || index >= static_cast<int>(choices.size())) return CString();
  return CString(choices[static_cast<size_t>(index)].name);
}

// Maps a value back to its place in the table, or to -1 when no choice has it. In column 0 the
// value 7 gives index 0 and the value 0 gives index 1.
int GetPatternChoiceIndex(int column, int value) {
  auto choices = ChoicesOf(column);
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].value == value) return static_cast<int>(i);
  }
  return -1;
}

// No table holds a negative value, so -1 cannot be mistaken for a choice.
int GetPatternChoiceValue(int column, int index) {
  auto choices = ChoicesOf(column);
  if (index < 0 || index >= static_cast<int>(choices.size())) return -1;
  return choices[static_cast<size_t>(index)].value;
}

// An unknown or empty name reads as 0, which in the tables is the title as target, the whole-text
// comparison as method and the exact mode of the folds and spaces. A row with missing cells thus
// still gives a usable pattern.
int GetPatternValueByName(int column, const CString& name) {
  for (const Choice& c : ChoicesOf(column)) {
    if (name == c.name) return c.value;
  }
  return 0;
}

CString GetPatternValueName(int column, int value) { return GetPatternChoiceName(column, GetPatternChoiceIndex(column, value)); }

// --- folding -------------------------------------------------------------------

namespace {

// Lower case by inverting the simple upper-case mapping; where several
// letters share an upper case the ordinary small letter is taken.
const std::vector<wchar_t>& LowerTable() {
  // Built once, on the first call; the language makes that safe when several threads arrive
  // together.
  static const std::vector<wchar_t> table = [] {
    std::vector<wchar_t> t(0x10000);
    for (size_t c = 0; c < t.size(); ++c) t[c] = static_cast<wchar_t>(c);
    // Runs downwards so that the lowest letter writes last and wins where several share an upper
    // case. For U+039C that would be the micro sign U+00B5 instead of U+03BC, which is why the
    // list of fixes follows.
    for (long c = 0xFFFF; c >= 0; --c) {
      wchar_t u = ToUpperSimple(static_cast<wchar_t>(c));
      if (u != static_cast<wchar_t>(c) && static_cast<unsigned long>(u) < t.size()) t[static_cast<size_t>(u)] = static_cast<wchar_t>(c);
    }
    const std::pair<wchar_t, wchar_t> fixes[] = {
        {0x039C, 0x03BC}, {0x0399, 0x03B9}, {0x03A3, 0x03C3},  // not the micro sign, the iota subscript, final sigma
        {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x01C7, 0x01C9}, {0x01C8, 0x01C9},
        {0x01CA, 0x01CC}, {0x01CB, 0x01CC}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3},
    };
    // Must come after the loop, whose results it replaces. U+01C5 has the upper case U+01C4 and is
    // visited after U+01C6, so the loop leaves it as the small letter of U+01C4. No letter has
    // U+01C5 itself as its upper case, so that one needs an entry too.
    for (auto [from, to] : fixes) t[static_cast<size_t>(from)] = to;
    return t;
  }();
  return table;
}

// ASCII is answered without the table. A unit of 0x10000 or more has no entry in it and comes back
// unchanged, as does a negative one where wchar_t is signed.
wchar_t ToLowerUnit(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  if (static_cast<unsigned long>(c) >= 0x10000) return c;
  return LowerTable()[static_cast<size_t>(c)];
}

// The escape letters whose case is their meaning.
bool IsCaseSensitiveEscapeLetter(wchar_t c) {
  switch (c) {
    case L'A':
    case L'a':
    case L'd':
    case L'e':
    case L'h':
    case L'H':
    case L'K':
    case L'n':
    case L'x':
    case L'X':
    case L'u':
      return true;
    default:
      return false;
  }
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// False when fewer than count units are left, so callers may pass a position at or past the end,
// as PrepareText does for a text that ends in "\x".
bool HexRun(std::wstring_view s, size_t pos, size_t count) {
  if (pos + count > s.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!IsHexDigit(s[pos + i])) return false;
  }
  return true;
}

// An empty needle counts as found in any text, as it does for the wide search, and memmem is not
// asked about it.
bool ContainsBytes(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > text.size()) return false;
  return memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
}

// Horspool's search over wide text. The bad-character table is keyed by
// a unit's low byte (units that share one take the smallest shift among
// them), so a step is an array read, not a hash.
bool ContainsWide(std::wstring_view text, std::wstring_view p) {
  const size_t m = p.size();
  // Short patterns go to the library's search, where filling a table of 256 shifts would not pay.
  // An empty pattern ends here too and is found at once.
  if (m <= 16) return text.find(p) != std::wstring_view::npos;
  if (m > text.size()) return false;
  size_t shift[256];
  std::fill(std::begin(shift), std::end(shift), m);
  // The last unit is left out, so no shift is 0 and the search always moves on. Later places
  // overwrite earlier ones with smaller shifts: with m = 20 the first unit gets 19 and the one
  // before the last gets 1, while a low byte that does not occur keeps 20.
  for (size_t i = 0; i + 1 < m; ++i) shift[static_cast<uint32_t>(p[i]) & 0xFF] = m - 1 - i;
  const wchar_t last = p[m - 1];
  for (size_t pos = 0; pos + m <= text.size();) {
    const wchar_t c = text[pos + m - 1];
    // The last unit has just been compared, so m - 1 units are left to check.
    if (c == last && std::wmemcmp(text.data() + pos, p.data(), m - 1) == 0) return true;
    // The step depends on the text's unit under the pattern's end, whether or not that unit
    // matched. Two units with the same low byte can only make the step shorter than it might be,
    // so no place is missed.
    pos += shift[static_cast<uint32_t>(c) & 0xFF];
  }
  return false;
}

DWORD BudgetMilliseconds() {
  long long seconds = MailModelHost().GetSettings().nPatternMatchLimitTime;
  // A budget of nothing would put every pattern on hold at its first use.
  if (seconds < 1) seconds = 1;
  long long ms = seconds * 1000;
  // Cut to the largest DWORD: the cast alone would wrap a very long limit round to a short one.
  if (ms > 0xFFFFFFFFLL) ms = 0xFFFFFFFFLL;
  return static_cast<DWORD>(ms);
}

}  // namespace

// Folds unit by unit, the width before the case, so that a full-width capital becomes an ASCII
// capital first and then a small letter. With keepEscapes, for pattern texts, the letter after a
// backslash keeps its case when the case carries its meaning; mail text is folded without it.
std::wstring FoldSpamText(std::wstring_view text, bool width, bool lower, bool keepEscapes) {
  std::wstring out;
  out.reserve(text.size());
  bool afterBackslash = false;
  for (wchar_t c : text) {
    // One unit may become several in the width fold, so the start is kept to lower everything this
    // unit has added.
    size_t start = out.size();
    if (width) {
      AppendHalfWidth(out, c);
    } else {
      out += c;
    }
    // Looks at the folded unit, not at c, so an escape typed in full-width letters is recognised
    // as well.
    bool keepCase = keepEscapes && afterBackslash && out.size() == start + 1 && IsCaseSensitiveEscapeLetter(out[start]);
    if (lower && !keepCase) {
      for (size_t i = start; i < out.size(); ++i) out[i] = ToLowerUnit(out[i]);
    }
    // A backslash that was itself escaped starts nothing.
    afterBackslash = keepEscapes && !afterBackslash && out.size() == start + 1 && out[start] == L'\\';
  }
  return out;
}

// --- CSpamPattern ----------------------------------------------------------------

CSpamPattern::CSpamPattern(const CSpamPattern& other)
    : CObject(),
      m_nTarget(other.m_nTarget),
      m_nMethod(other.m_nMethod),
      m_nWidth(other.m_nWidth),
      m_nCase(other.m_nCase),
      m_nSpace(other.m_nSpace),
      m_bOnHold(other.m_bOnHold.load(std::memory_order_relaxed)),
      m_strText(other.m_strText),
      m_strPrepared(other.m_strPrepared),
      m_strWildcard(other.m_strWildcard),
      m_bHasWildcards(other.m_bHasWildcards),
      m_strRequired(other.m_strRequired),
      m_nStoredUse(other.m_nStoredUse),
      m_bStoredLower(other.m_bStoredLower),
      m_strStoredNeedle(other.m_strStoredNeedle),
      m_pRegex(other.m_pRegex) {}

// Written by hand like the copy constructor, since an atomic member cannot be copied by default: a
// new member has to be added in both. The compiled expression is shared between the copies;
// SetText gives its own pattern a new one and leaves the others as they are.
CSpamPattern& CSpamPattern::operator=(const CSpamPattern& other) {
  if (this == &other) return *this;
  m_nTarget = other.m_nTarget;
  m_nMethod = other.m_nMethod;
  m_nWidth = other.m_nWidth;
  m_nCase = other.m_nCase;
  m_nSpace = other.m_nSpace;
  m_bOnHold.store(other.m_bOnHold.load(std::memory_order_relaxed), std::memory_order_relaxed);
  m_strText = other.m_strText;
  m_strPrepared = other.m_strPrepared;
  m_strWildcard = other.m_strWildcard;
  m_bHasWildcards = other.m_bHasWildcards;
  m_strRequired = other.m_strRequired;
  m_nStoredUse = other.m_nStoredUse;
  m_bStoredLower = other.m_bStoredLower;
  m_strStoredNeedle = other.m_strStoredNeedle;
  m_pRegex = other.m_pRegex;
  return *this;
}

// Looks at the text as the user typed it. An escape for a literal character, such as "\*", counts
// as well, because the text then does not stand for itself. A backslash at the very end does not
// count.
bool CSpamPattern::HasWildcards(const CString& text) {
  std::wstring_view s = text.view();
  for (size_t i = 0; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (c == L'%' || c == L'*' || c == L'?') return true;
    if (c != L'\\' || i + 1 >= s.size()) continue;
    switch (s[i + 1]) {
      case L'%':
      case L'*':
      case L'0':
      case L'?':
      case L'A':
      case L'H':
      case L'K':
      case L'\\':
      case L'a':
      case L'd':
      case L'e':
      case L'h':
      case L'n':
        return true;
      default:
        break;
    }
    if (IsEscapeX2(s, i + 1) || IsEscapeU4(s, i + 1) || IsEscapeBracedU(s, i + 1)) return true;
  }
  return false;
}

// Folds the whole text first, keeping escape letters, then decodes the code escapes and "\n" in
// one walk. Wildcards, classes such as "\d" and escaped literals keep their written form, since
// the later steps still have to tell a wildcard from the same character meant literally.
CString CSpamPattern::PrepareText(const CString& text, int width, int caseFold, int space) {
  const bool fold = width != kSpamFoldExact || caseFold != kSpamFoldExact;
  std::wstring folded = fold ? FoldSpamText(text.view(), width != 0, caseFold != 0, true) : text.str();
  const bool ignoreSpaces = space == kSpamSpaceIgnore;
  std::wstring out;
  out.reserve(folded.size());
  auto emitCode = [&](long long code) {
    std::wstring ch;
    if (code > 0x10FFFF || code < 0) {
      ch = L"\xFFFD";
    } else {
      CodePointToWString(static_cast<char32_t>(code), ch);
    }
    // The character stands for itself: it is folded like the text around
    // it (so "\x41" still matches "a" with case fuzzy) and, when it is a
    // wildcard character, kept literal.
    if (fold) ch = FoldSpamText(ch, width != 0, caseFold != 0);
    // For example "\x2A" has the code of the star and is written as "\*"; without the backslash it
    // would turn into a wildcard.
    if (ch.size() == 1 && (ch[0] == L'\\' || ch[0] == L'*' || ch[0] == L'%' || ch[0] == L'?')) {
      out += L'\\';
      out += ch;
    } else if (ignoreSpaces && ch.size() == 1 && IsBlank(ch[0], BlankRule::kSpaceTabIdeographic)) {
      // dropped
    } else {
      out += ch;
    }
  };
  std::wstring_view s = folded;
  size_t i = 0;
  while (i < s.size()) {
    wchar_t c = s[i];
    if (c == L'\\' && i + 1 < s.size()) {
      wchar_t e = s[i + 1];
      // The pair is copied and skipped as one. In "\\*" the second backslash therefore does not
      // escape the star, which stays a wildcard.
      if (e == L'\\' || e == L'*' || e == L'%' || e == L'?') {
        out += c;
        out += e;
        i += 2;
        continue;
      }
      if (e == L'n') {
        // When spaces are ignored FoldText takes the line feeds out of the mail text, so one left
        // in the pattern could not be met.
        if (!ignoreSpaces) out += L'\n';
        i += 2;
        continue;
      }
      // Code escapes need real hexadecimal digits; anything else keeps its
      // backslash as a literal one.
      if (e == L'x' && HexRun(s, i + 2, 2)) {
        emitCode(HexDigitsToInt(s.data() + i + 2, 2));
        i += 4;
        continue;
      }
      if ((e == L'u' || e == L'X') && (i + 2 >= s.size() || s[i + 2] != L'{') && HexRun(s, i + 2, 4)) {
        emitCode(HexDigitsToInt(s.data() + i + 2, 4));
        i += 6;
        continue;
      }
      if (e == L'u' && i + 2 < s.size() && s[i + 2] == L'{' && HexRun(s, i + 3, 5) && i + 8 < s.size() &&
          s[i + 8] == L'}') {
        emitCode(HexDigitsToInt(s.data() + i + 3, 5));
        i += 9;
        continue;
      }
      // Only the backslash is consumed here; the unit after it takes its own turn, so "\d" passes
      // through unchanged.
      out += c;
      ++i;
      continue;
    }
    if (ignoreSpaces && IsBlank(c, BlankRule::kSpaceTabIdeographic)) {
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return CString(std::move(out));
}

// Expresses the method as stars, so that the matcher needs to know only one way of matching: "abc"
// becomes "*abc*" for contains, "abc*" for starts with and "*abc" for ends with. Other methods
// leave the text as it is.
CString CSpamPattern::MakeWildcardForm(const CString& prepared, int method) {
  const std::wstring& s = prepared.str();
  const size_t n = s.size();
  const bool front = !(n >= 1 && s[0] == L'*');
  // A final star after a backslash is taken as a literal, so "a\*" still gets its own star and
  // becomes "*a\**" for contains. The test for two units keeps s[n - 2] inside the text.
  const bool back = !(n >= 2 && s[n - 1] == L'*' && s[n - 2] != L'\\');
  std::wstring out;
  switch (method) {
    case kSpamMethodContains:
      if (front) out += L'*';
      out += s;
      if (back) out += L'*';
      break;
    case kSpamMethodStartsWith:
      out = s;
      if (back) out += L'*';
      break;
    case kSpamMethodEndsWith:
      if (front) out += L'*';
      out += s;
      break;
    default:
      out = s;
      break;
  }
  return CString(std::move(out));
}

bool CSpamPattern::IsInvisibleUnit(uint32_t c) {
  // The invisible characters of space mode 3, and the leads of the pairs
  // among them.
  return c == 0xAD || c == 0x34F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xDB40 || c == 0xD834;
}

// A yes is only a maybe, since the lead 0xD834 also begins pairs of visible characters. The
// callers rely on the no alone, to rule out a match in space mode 3.
bool CSpamPattern::MayHoldInvisible(std::wstring_view text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return IsInvisibleUnit(static_cast<uint32_t>(c)); });
}

// Returns the longest run of literal characters that stands in every match, or nothing when there
// is none. The form "*ab\*cd?e*" has the runs "ab*cd" and "e" and gives "ab*cd". A run that is too
// long or wrongly joined would make Compare turn down real matches, so a doubtful unit ends the
// run.
std::wstring CSpamPattern::GetRequiredText(std::wstring_view wildcardForm, int spaceMode) {
  const bool fuzzySpace = spaceMode == kSpamSpaceFuzzy;
  std::wstring best;
  std::wstring run;
  auto endRun = [&] {
    // The first of several equally long runs is kept.
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  for (size_t i = 0; i < wildcardForm.size(); ++i) {
    const wchar_t c = wildcardForm[i];
    if (c == L'\\') {
      const wchar_t e = i + 1 < wildcardForm.size() ? wildcardForm[i + 1] : 0;
      if (e == L'\\' || e == L'*' || e == L'%' || e == L'?') {
        run += e;
      } else if (e == L'0') {
        // At the end of the text "\0" succeeds whatever follows it.
        break;
      } else {
        // A class, the end, or a backslash read as itself: the run ends.
        endRun();
      }
      // Skips the unit after the backslash, so that the letter of a class such as "\d" is not
      // taken for a literal.
      ++i;
      continue;
    }
    if (c == L'*' || c == L'%' || c == L'?') {
      endRun();
      continue;
    }
    const auto u = static_cast<uint32_t>(c);
    // With fuzzy spaces these units cannot be relied on to stand in the text as written, and a
    // surrogate pair is not cut in two. "free offer" thus gives "offer".
    if (fuzzySpace && (c == L' ' || c == L'\t' || c == L'\n' || c == 0x3000 || IsInvisibleUnit(u) ||
                       (u >= 0xD800 && u <= 0xDFFF))) {
      endRun();
      continue;
    }
    run += c;
  }
  // Closes the run still open at the end of the form or at "\0"; what stands before "\0" is needed
  // all the same.
  endRun();
  return best;
}

// Call this again after a change of method, width, case or space mode, since the forms are built
// from them. The hold is left as it was.
void CSpamPattern::SetText(const CString& text) {
  m_strText = text;
  m_strPrepared = PrepareText(text, m_nWidth, m_nCase, m_nSpace);
  m_strWildcard = MakeWildcardForm(m_strPrepared, m_nMethod);
  m_bHasWildcards = HasWildcards(text) ? TRUE : FALSE;
  // Space mode 3 lets invisible characters stand between the letters: no
  // run of the form is then needed as it stands.
  m_strRequired.clear();
  if (m_nSpace != kSpamSpaceInvisible) m_strRequired = GetRequiredText(m_strWildcard.view(), m_nSpace);
  PrepareStoredNeedle();
  // The old expression goes first: if the new one fails to compile the pointer stays empty, and
  // Compare then reports no match.
  m_pRegex.reset();
  if (UsesMatcher()) {
    auto regex = std::make_shared<CSpamWildcardRegex>();
    CStringA error;
    if (regex->Compile(m_strWildcard.view(), m_nSpace, &error)) {
      m_pRegex = std::move(regex);
    } else {
      // Cannot happen for the expressions we build; if it does, the pattern
      // matches nothing rather than everything.
      MailModelLogF("! CSpamPattern::SetText() - PCRE2: %s [%s]", error, CStringA(m_strWildcard));
    }
  }
}

// Decides how far the stored bytes can answer for this pattern. With kCompare they settle the
// outcome, with kRequired they can only rule a match out, and with kNone the wide text has to be
// compared. Each early return leaves kNone, which costs time but no correctness.
void CSpamPattern::PrepareStoredNeedle() {
  m_nStoredUse = StoredUse::kNone;
  m_bStoredLower = false;
  m_strStoredNeedle.clear();
  // A width fold turns one unit into two and letters past ASCII into
  // ASCII: only the wide form can follow it.
  if (m_nWidth != kSpamFoldExact) return;
  const bool matcher = UsesMatcher();
  // With no run that every match needs there is nothing to search the bytes for.
  if (matcher && m_strRequired.empty()) return;
  const std::wstring_view needle = matcher ? std::wstring_view(m_strRequired) : m_strPrepared.view();
  bool ascii = true;
  bool letters = false;
  for (const wchar_t c : needle) {
    const auto u = static_cast<uint32_t>(c);
    // The stored form writes these as U+FFFD: the bytes would not tell
    // them apart.
    if (u >= 0x80000000u) return;
    if (u >= 0x80) ascii = false;
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) letters = true;
  }
  // The case fold maps ASCII to ASCII and nothing else to ASCII, so an
  // ASCII text finds the same places in a copy whose ASCII letters alone
  // are folded; a text with other letters needs the whole fold.
  if (m_nCase != kSpamFoldExact && !ascii) return;
  // A needle without letters, such as "2024", is the same in either case, so it can use the stored
  // text that is not lowered.
  m_bStoredLower = m_nCase != kSpamFoldExact && letters;
  m_strStoredNeedle.reserve(needle.size());
  for (const wchar_t c : needle) {
    char unit[6];
    m_strStoredNeedle.append(unit, EncodeStoredUnit(static_cast<uint32_t>(c), unit));
  }
  m_nStoredUse = matcher ? StoredUse::kRequired : StoredUse::kCompare;
}

// Gives mail text the same folds PrepareText gives the pattern; the two have to change together. A
// negative limit means the whole text, and the limit counts units before folding, which may add or
// remove some.
std::wstring CSpamPattern::FoldText(const CString& text, int limit) const {
  std::wstring_view v = text.view();
  if (limit >= 0 && static_cast<size_t>(limit) < v.size()) v = v.substr(0, static_cast<size_t>(limit));
  const bool fold = m_nWidth != kSpamFoldExact || m_nCase != kSpamFoldExact;
  std::wstring out = fold ? FoldSpamText(v, m_nWidth != 0, m_nCase != 0) : std::wstring(v);
  if (m_nSpace == kSpamSpaceIgnore) {
    out.erase(std::remove_if(out.begin(), out.end(), [](wchar_t c) { return IsBlank(c, BlankRule::kSpaceTabIdeographic) || c == L'\n'; }),
              out.end());
  }
  return out;
}

bool CSpamPattern::Compare(std::wstring_view prepared, CSpamMatchContext& context) const {
  // Cleared on every call because one context may serve several names in turn, and an earlier stop
  // must not count for this one.
  context.m_bLimitHit = false;
  if (UsesMatcher()) {
    if (!m_pRegex) return false;
    // Text without the letters every match needs cannot match: one search
    // instead of the expression (most entries fail most mails this way).
    if (!m_strRequired.empty() && prepared.find(m_strRequired) == std::wstring_view::npos) return false;
    // Space mode 3 matches only where it let an invisible character through.
    if (m_nSpace == kSpamSpaceInvisible) {
      // For these targets the mail's texts answer the question. Attachment and archive names are
      // passed one by one, so the name itself is looked through.
      const bool fromTexts = context.m_pTexts && context.m_nTarget != kSpamTargetAttachment &&
                             context.m_nTarget != kSpamTargetArchive;
      if (!(fromTexts ? context.m_pTexts->MayHoldInvisible(context.m_nTarget) : MayHoldInvisible(prepared))) {
        return false;
      }
    }
    int code = 0;
    SpamRegexResult r = m_pRegex->Match(prepared, &context.m_TimeLimit,
                                        context.m_nBudgetMs ? context.m_nBudgetMs : BudgetMilliseconds(), &code);
    // A stopped search is no match, but it is told apart from one through the context, so that
    // MatchTarget can put the pattern on hold.
    if (r == SpamRegexResult::kLimit) {
      context.m_bLimitHit = true;
      context.m_nLimitCode = code;
      return false;
    }
    // An error is logged and counts as no match; unlike a limit it does not put the pattern on
    // hold.
    if (r == SpamRegexResult::kError) {
      MailModelLogF("! CSpamPattern::Match() - PCRE2: %s [%s]", CSpamWildcardRegex::GetErrorText(code),
                    CStringA(m_strWildcard));
      return false;
    }
    return r == SpamRegexResult::kMatch;
  }
  std::wstring_view p = m_strPrepared.view();
  switch (m_nMethod) {
    case kSpamMethodContains:
      return ContainsWide(prepared, p);
    case kSpamMethodStartsWith:
      // A text shorter than the pattern is cut to its own length and then differs in size, so it
      // fails without a check of its own.
      return prepared.substr(0, std::min(prepared.size(), p.size())) == p;
    case kSpamMethodEndsWith:
      // The sizes are compared first, as the subtraction would wrap round for a shorter text.
      return prepared.size() >= p.size() && prepared.substr(prepared.size() - p.size()) == p;
    default:
      return prepared == p;
  }
}

// Returns 1 for a match, 0 for none and -1 when the wide text has to decide. Where only the
// required run is known the answer is 0 or -1: the run's presence proves nothing yet, its absence
// does.
int CSpamPattern::CompareStored(CSpamMailTexts& texts, int target) const {
  // Space mode 3 needs an invisible character in the text, and the folds
  // never make nor take one away.
  if (m_nSpace == kSpamSpaceInvisible && !texts.MayHoldInvisible(target)) return 0;
  if (m_nStoredUse == StoredUse::kNone) return -1;
  const bool noSpace = m_nSpace == kSpamSpaceIgnore;
  // A search of the body needs no join of its lines when nothing is folded
  // and the text cannot meet a line feed.
  const bool search = m_nStoredUse == StoredUse::kRequired || m_nMethod == kSpamMethodContains;
  if (target == kSpamTargetBody && search && !m_bStoredLower && !noSpace &&
      m_strStoredNeedle.find('\n') == std::string::npos) {
    const int found = texts.StoredBodyContains(m_strStoredNeedle);
    // A negative answer leaves the question open, and the search goes on in the stored text below.
    if (found >= 0) return m_nStoredUse == StoredUse::kRequired ? (found ? -1 : 0) : found;
  }
  const std::string_view* stored = texts.GetStored(target, m_bStoredLower, noSpace);
  if (!stored) return -1;
  // Each unit is one sequence of the stored form and no sequence begins
  // inside another: texts meet in the bytes where they meet in the units.
  const std::string_view text = *stored;
  const std::string_view p = m_strStoredNeedle;
  if (m_nStoredUse == StoredUse::kRequired) return ContainsBytes(text, p) ? -1 : 0;
  switch (m_nMethod) {
    case kSpamMethodContains:
      return ContainsBytes(text, p) ? 1 : 0;
    case kSpamMethodStartsWith:
      return text.substr(0, std::min(text.size(), p.size())) == p ? 1 : 0;
    case kSpamMethodEndsWith:
      return text.size() >= p.size() && text.substr(text.size() - p.size()) == p ? 1 : 0;
    default:
      return text == p ? 1 : 0;
  }
}

// Goes from the cheapest answer to the dearest: the hold, the stored bytes, the text already
// prepared for this pattern's folds, and last a folded copy of the context's own text. Without any
// text there is no match.
bool CSpamPattern::MatchTarget(CSpamMatchContext& context) {
  if (IsOnHold()) return false;
  std::wstring local;
  const std::wstring* prepared = nullptr;
  if (context.m_pTexts && context.m_nTarget != kSpamTargetAttachment && context.m_nTarget != kSpamTargetArchive) {
    const int stored = CompareStored(*context.m_pTexts, context.m_nTarget);
    if (stored >= 0) {
      // Compare, which otherwise clears this, has not run.
      context.m_bLimitHit = false;
      return stored != 0;
    }
    prepared = context.m_pTexts->GetPrepared(context.m_nTarget, *this);
  }
  if (!prepared) {
    if (!context.m_pText) return false;
    local = FoldText(*context.m_pText, context.m_nLengthLimit);
    prepared = &local;
  }
  bool result = Compare(*prepared, context);
  // Several threads may reach the limit with the same pattern. The exchange lets only the one that
  // turns 0 into 1 log and report it.
  if (context.m_bLimitHit && m_bOnHold.exchange(1, std::memory_order_relaxed) == 0) {
    MailModelLogF("CSpamPattern::MatchTarget() - stopped by the limits (%s), pattern held: [%s]",
                  CSpamWildcardRegex::GetErrorText(context.m_nLimitCode), CStringA(m_strWildcard));
    ReportTimeLimit(context);
  }
  return result;
}

// Compares a name without its final "!", unless the pattern ends in one as well: "a.exe!" is tried
// as "a.exe" against the pattern "a.exe", but as it stands against "exe!".
bool CSpamPattern::MatchAttachmentName(CSpamMatchContext& context) {
  if (!context.m_pText) return false;
  const CString& name = *context.m_pText;
  if (name.GetLength() > 0 && name[name.GetLength() - 1] == L'!' &&
      !(m_strPrepared.GetLength() > 0 && m_strPrepared[m_strPrepared.GetLength() - 1] == L'!')) {
    CString cut = name.Left(name.GetLength() - 1);
    const CString* previous = context.m_pText;
    context.m_pText = &cut;
    bool r = MatchTarget(context);
    // The cut name lives only in this block while the context belongs to the caller, so the
    // pointer has to be put back.
    context.m_pText = previous;
    return r;
  }
  return MatchTarget(context);
}

// Compares what the user sets. The derived forms follow from that, and the hold is a passing
// state, so neither is looked at.
bool CSpamPattern::IsEqual(const CSpamPattern& other) const {
  return m_nTarget == other.m_nTarget && m_nMethod == other.m_nMethod && m_nWidth == other.m_nWidth &&
         m_nCase == other.m_nCase && m_nSpace == other.m_nSpace && m_strText == other.m_strText;
}

CString CSpamPattern::Describe() const {
  CString out;
  out.Format(L"%s:[%s] %s:[%s] %s:[%s] %s:[%s] %s:[%s] %s:[%s]", GetPatternColumnName(0), GetPatternValueName(0, m_nTarget),
             GetPatternColumnName(1), m_strText, GetPatternColumnName(2), GetPatternValueName(2, m_nMethod),
             GetPatternColumnName(3), GetPatternValueName(3, m_nWidth), GetPatternColumnName(4),
             GetPatternValueName(4, m_nCase), GetPatternColumnName(5), GetPatternValueName(5, m_nSpace));
  return out;
}

// Reads the cells in column order, taking missing ones as empty. When text is given it replaces
// the cell of column 1. SetText comes last because it prepares the text by the modes read here.
void CSpamPattern::ParseFields(const CStringArray& row, const CString* text) {
  auto cell = [&row](int i) { return i < row.GetSize() ? row[i] : CString(); };
  m_nTarget = GetPatternValueByName(0, cell(0));
  m_nMethod = GetPatternValueByName(2, cell(2));
  m_nWidth = GetPatternValueByName(3, cell(3));
  m_nCase = GetPatternValueByName(4, cell(4));
  m_nSpace = GetPatternValueByName(5, cell(5));
  SetText(text ? *text : cell(1));
}

// The counterpart of ParseFields, in the same column order. A value without a choice gives an
// empty cell, which would be read back as 0.
void CSpamPattern::GetColumnTexts(CStringArray& out) const {
  out.RemoveAll();
  out.Add(GetPatternValueName(0, m_nTarget));
  out.Add(m_strText);
  out.Add(GetPatternValueName(2, m_nMethod));
  out.Add(GetPatternValueName(3, m_nWidth));
  out.Add(GetPatternValueName(4, m_nCase));
  out.Add(GetPatternValueName(5, m_nSpace));
}

CSpamPatternRow CSpamPattern::ShowInList() const {
  CSpamPatternRow row;
  row.texts[0] = GetPatternValueName(0, m_nTarget);
  row.texts[1] = m_strText;
  row.texts[2] = GetPatternValueName(2, m_nMethod);
  row.texts[3] = GetPatternValueName(3, m_nWidth);
  row.texts[4] = GetPatternValueName(4, m_nCase);
  row.texts[5] = GetPatternValueName(5, m_nSpace);
  row.state = UpdateListRowState(false);
  return row;
}

CSpamPatternRow CSpamPattern::ShowInListReadOnly() const {
  CSpamPatternRow row = ShowInList();
  row.editable = false;
  return row;
}

// The order of the tests is the precedence of the icons: a held pattern shows as held even when
// its text is empty. Wildcards, or any method but the whole-text comparison, make it active.
CSpamPatternRowState CSpamPattern::UpdateListRowState(bool matched) const {
  CSpamPatternRowState state;
  state.held = IsOnHold();
  state.grey = m_strText.IsEmpty();
  if (state.held) {
    state.icon = CSpamPatternRowIcon::kHeld;
  } else if (state.grey) {
    state.icon = CSpamPatternRowIcon::kEmpty;
  } else if (m_bHasWildcards || m_nMethod != kSpamMethodEquals) {
    state.icon = CSpamPatternRowIcon::kActive;
  } else {
    state.icon = CSpamPatternRowIcon::kPlain;
  }
  // A pattern on hold is not tried, so it is not shown as matched either.
  state.matched = matched && !state.held;
  return state;
}

void CSpamPattern::ReportTimeLimit(const CSpamMatchContext& context) const {
  const int seconds = static_cast<int>(BudgetMilliseconds() / 1000);
  CString text;
  text.Format(L"パターンマッチが制限時間(%d秒)を超えたため，このパターンを保留にしました．\r\n"
              L"原因としてパターンに「*」「\\e」が多く含まれることが考えられます．\r\n\r\n"
              L"パターン: [%s]\r\n対象　 : [%s]\r\n",
              seconds, m_strWildcard, GetPatternValueName(0, m_nTarget));
  if (context.m_pMail) text.AppendFormat(L"\r\n照合中のメール　: [%s]\r\n", context.m_pMail->m_strSubject);

  CSpamPatternHeld report;
  report.text = text;
  // An entry id of 0 tells the host that the pattern was tried without an entry.
  report.entryId = context.m_pEntry ? context.m_pEntry->GetEntryId() : 0;
  report.patternIndex = context.m_nPatternIndex;
  MailModelHost().ReportPatternHeld(report);
}

// --- CSpamPatternArray -----------------------------------------------------------

void CSpamPatternArray::DeleteAll() {
  // The array owns its patterns; pointers to them kept elsewhere are dead after this.
  for (CSpamPattern* p : *this) delete p;
  RemoveAll();
  std::fill(std::begin(m_nTargetCounts), std::end(m_nTargetCounts), 0);
}

// MatchMail uses these counts to see when the last pattern of a target has failed, so they have to
// be renewed after patterns are added or removed or change their target. Targets out of range are
// left out, as they are there.
void CSpamPatternArray::CountTargets() {
  std::fill(std::begin(m_nTargetCounts), std::end(m_nTargetCounts), 0);
  for (CSpamPattern* p : *this) {
    if (p->m_nTarget >= 0 && p->m_nTarget < kSpamTargetCount) ++m_nTargetCounts[p->m_nTarget];
  }
}

int CSpamPatternArray::GetTargetCount(int target) const {
  return (target >= 0 && target < kSpamTargetCount) ? m_nTargetCounts[target] : 0;
}

// Patterns of one target are alternatives, and each target in use needs a hit: with two title
// patterns and one body pattern, either title and the body must match. When matched is given it
// receives the pattern that hit for each target, or null, even if the answer is false.
bool CSpamPatternArray::MatchMail(CSpamMail* entry, CMailInfo& mail, CSpamPattern* matched[kSpamTargetCount],
                                  CSpamMailTexts* texts) {
  std::unique_ptr<CSpamMailTexts> own;
  // Without texts from the caller, a set made for this call alone is used; passing one in lets
  // several entries share prepared texts and known results.
  if (!texts) {
    own = std::make_unique<CSpamMailTexts>(mail);
    texts = own.get();
  }
  CSpamPattern* found[kSpamTargetCount] = {};
  bool used[kSpamTargetCount] = {};
  int examined[kSpamTargetCount] = {};

  for (INT_PTR i = 0; i < GetSize(); ++i) {
    CSpamPattern* pattern = GetAt(i);
    const int target = pattern->m_nTarget;
    if (target < 0 || target >= kSpamTargetCount) continue;
    // One hit settles a target, so its other patterns are skipped.
    if (found[target]) continue;
    used[target] = true;

    CSpamMatchContext context;
    context.m_pEntry = entry;
    context.m_pMail = &mail;
    context.m_nTarget = target;
    context.m_nPatternIndex = static_cast<int>(i);
    bool hit = false;
    // A pattern on hold is tried as it is (it fails), never answered for
    // by an equal pattern that is not.
    const int known = pattern->IsOnHold() ? -1 : texts->GetKnownResult(*pattern);
    if (known >= 0) {
      hit = known != 0;
    } else if (target == kSpamTargetAttachment || target == kSpamTargetArchive) {
      const CStringArray& names = target == kSpamTargetAttachment ? mail.Extras().m_strAttachmentFileNames
                                                                  : mail.Extras().m_strArchiveFileNames;
      if (names.IsEmpty()) {
        // A mail without names has nothing to compare, so here the text "\0" is recognised
        // directly and matches just that case.
        hit = !pattern->IsOnHold() && pattern->GetText() == L"\\0";
      } else {
        // One matching name is enough. The same context serves all the names, with only its text
        // pointer changed.
        for (INT_PTR j = 0; j < names.GetSize() && !hit; ++j) {
          const CString& name = names[j];
          context.m_pText = &name;
          hit = target == kSpamTargetAttachment ? pattern->MatchAttachmentName(context) : pattern->MatchTarget(context);
        }
      }
    } else {
      // The texts make the form the pattern compares (see MatchTarget).
      context.m_pTexts = texts;
      hit = texts->HasTargetText(target) && pattern->MatchTarget(context);
    }
    // A limit puts the pattern on hold: an outcome it stopped is no answer
    // for the equal patterns of other entries, which try for themselves.
    if (known < 0 && !pattern->IsOnHold()) texts->SetKnownResult(*pattern, hit);
    // One held pattern puts the whole entry on hold. An entry that is held already is not set
    // again.
    if (pattern->IsOnHold() && entry && !entry->IsOnHold()) entry->SetOnHold(true);
    if (hit) {
      found[target] = pattern;
    } else if (++examined[target] >= m_nTargetCounts[target]) {
      // The last pattern of this target has failed, so the mail cannot match and the rest need not
      // be tried. With two title patterns that both fail, a body pattern after them is never run.
      if (matched) std::copy(std::begin(found), std::end(found), matched);
      return false;
    }
  }
  if (matched) std::copy(std::begin(found), std::end(found), matched);
  // With no pattern of a valid target the answer is false; an empty list would otherwise match
  // every mail.
  bool any = false;
  for (int t = 0; t < kSpamTargetCount; ++t) {
    if (!used[t]) continue;
    any = true;
    if (!found[t]) return false;
  }
  return any;
}

// A negative column searches the pattern texts, and only these are folded here, so the keyword has
// to come in half-width capitals already. Other columns are tested by value against the mask;
// column 1 and unknown ones find nothing.
bool CSpamPatternArray::HasPatternWith(const CString& keyword, int column, DWORD mask) const {
  for (const CSpamPattern* p : *this) {
    if (column < 0) {
      CString folded;
      ToHalfWidthUpper(p->GetText(), folded);
      if (folded.Find(keyword) >= 0) return true;
      continue;
    }
    int v;
    switch (column) {
      case 0:
        v = p->m_nTarget;
        break;
      case 2:
        v = p->m_nMethod;
        break;
      case 3:
        v = p->m_nWidth;
        break;
      case 4:
        v = p->m_nCase;
        break;
      case 5:
        v = p->m_nSpace;
        break;
      default:
        continue;
    }
    // The value v is asked for by bit v + 1, so target 7 is bit 8 and bit 0 is not looked at. The
    // limit of 31 keeps the shift below the mask's 32 bits.
    if (v >= 0 && v < 31 && ((mask >> (v + 1)) & 1)) return true;
  }
  return false;
}

bool CSpamPatternArray::ContainsKeyword(const CString& keyword, bool wholeWord) const {
  for (const CSpamPattern* p : *this) {
    CString folded;
    ToHalfWidthUpper(p->GetText(), folded);
    if (FindWord(folded.view(), keyword.view(), wholeWord)) return true;
  }
  return false;
}

bool CSpamPatternArray::HasSamePattern(const CSpamPattern& pattern) const {
  for (const CSpamPattern* p : *this) {
    if (p->GetText() == pattern.GetText() && p->GetKindCode() == pattern.GetKindCode()) return true;
  }
  return false;
}

// Compares place by place, so the same patterns in another order count as different; Sort both
// arrays first where the order should not matter.
bool CSpamPatternArray::IsSame(const CSpamPatternArray& other) const {
  if (GetSize() != other.GetSize()) return false;
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    if (GetAt(i)->GetText() != other.GetAt(i)->GetText() || GetAt(i)->GetKindCode() != other.GetAt(i)->GetKindCode()) {
      return false;
    }
  }
  return true;
}

// Orders by text and then by kind code, moving only the pointers. The patterns and the target
// counts stay as they are, but an index taken before the sort may now mean another pattern.
void CSpamPatternArray::Sort() {
  std::vector<CSpamPattern*> items(begin(), end());
  std::stable_sort(items.begin(), items.end(), [](const CSpamPattern* a, const CSpamPattern* b) {
    int c = a->GetText().Compare(b->GetText());
    if (c != 0) return c < 0;
    return a->GetKindCode() < b->GetKindCode();
  });
  for (size_t i = 0; i < items.size(); ++i) SetAt(static_cast<INT_PTR>(i), items[i]);
}

// The same test that gives a row its active icon, without regard to holds or empty texts.
bool CSpamPatternArray::HasActivePattern() const {
  for (const CSpamPattern* p : *this) {
    if (p->GetHasWildcards() || p->m_nMethod != kSpamMethodEquals) return true;
  }
  return false;
}

bool CSpamPatternArray::HasPending() const {
  for (const CSpamPattern* p : *this) {
    if (p->IsOnHold()) return true;
  }
  return false;
}

void CSpamPatternArray::ClearPending(CSpamMail* entry) {
  for (CSpamPattern* p : *this) p->SetOnHold(false);
  if (entry) entry->SetOnHold(false);
}

// The entry is released only once none of its patterns is held any more. An index out of range
// changes no pattern, but the entry is still checked.
void CSpamPatternArray::ClearPendingAt(CSpamMail* entry, int i) {
  if (i >= 0 && i < GetSize()) GetAt(i)->SetOnHold(false);
  if (entry && !HasPending()) entry->SetOnHold(false);
}

void CSpamPatternArray::CopyFrom(const CSpamPatternArray& other) {
  // Needed, since DeleteAll would destroy the very patterns that are to be copied.
  if (&other == this) return;
  DeleteAll();
  // Each pattern is a new object owned by this array, and a hold is copied along with it.
  for (const CSpamPattern* p : other) Add(new CSpamPattern(*p));
  CountTargets();
}

// Like IsSame it goes by place, but it asks IsEqual, which compares the text and each mode one by
// one; a hold alone makes no difference.
bool CSpamPatternArray::IsDifferent(const CSpamPatternArray& other) const {
  if (GetSize() != other.GetSize()) return true;
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    if (!GetAt(i)->IsEqual(*other.GetAt(i))) return true;
  }
  return false;
}
