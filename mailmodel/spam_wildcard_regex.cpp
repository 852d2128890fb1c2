#include "mailmodel/spam_wildcard_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/thread_time_limit.h"

static_assert(sizeof(wchar_t) == sizeof(PCRE2_UCHAR32), "the texts are handed to PCRE2 as they lie in memory");

namespace {

// Invisible characters: skipped at every step in space mode 3.
const wchar_t* const kInvisibleItem =
    L"(?:[\\x{AD}\\x{34F}\\x{200B}-\\x{200F}\\x{202A}-\\x{202E}\\x{2060}-\\x{206F}\\x{FE00}-\\x{FE0F}\\x{FEFF}]"
    L"|\\x{DB40}[\\x{DC00}-\\x{DC7F}\\x{DD00}-\\x{DDEF}]|\\x{D834}[\\x{DD73}-\\x{DD7A}])";
// Blanks: the runs that space mode 1 compares by length.
const wchar_t* const kBlankItem =
    L"(?:[\\x{9}\\x{A}\\x{20}\\x{AD}\\x{34F}\\x{200B}-\\x{200F}\\x{202A}-\\x{202E}\\x{2060}-\\x{206F}\\x{3000}"
    L"\\x{FE00}-\\x{FE0F}\\x{FEFF}]|\\x{DB40}[\\x{DC00}-\\x{DC7F}\\x{DD00}-\\x{DDEF}]|\\x{D834}[\\x{DD73}-\\x{DD7A}])";
const wchar_t* const kAnyItem = L"[\\s\\S]";
// "\e": an emoji or mathematical letter as one surrogate pair, or one unit
// outside the CJK ranges (atomic, so that a pair is never split).
const wchar_t* const kLatinItem =
    L"(?>\\x{D835}[\\x{DC00}-\\x{DFFF}]|\\x{D83C}[\\x{DF00}-\\x{DFFF}]|\\x{D83D}[\\x{DC00}-\\x{DFFF}]"
    L"|\\x{D83E}[\\x{DC00}-\\x{DEFF}]|[^\\x{2E80}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{D840}-\\x{DFFF}])";
const wchar_t* const kPrintableItem = L"[\\x{21}-\\x{7E}]";
// A further character of '%' that no wildcard follows in the pattern.
const wchar_t* const kWordItem =
    L"[^\\x{20}\\x{A0}\\x{9}\\x{3000}\\x{D}\\x{A}\\x{2E80}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{D840}-\\x{DFFF}]";

bool IsBlankUnit(wchar_t c) {
  return c == 0x09 || c == 0x0A || c == 0x20 || c == 0xAD || c == 0x34F || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3000 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

bool IsInvisiblePair(wchar_t high, wchar_t low) {
  if (high == 0xDB40) return (low >= 0xDC00 && low <= 0xDC7F) || (low >= 0xDD00 && low <= 0xDDEF);
  if (high == 0xD834) return low >= 0xDD73 && low <= 0xDD7A;
  return false;
}

bool IsClassLetter(wchar_t e) {
  return e == L'A' || e == L'a' || e == L'd' || e == L'h' || e == L'H' || e == L'K' || e == L'e';
}

// The characters that, right after a class, start a new attempt in place
// instead of being searched for.
bool IsWildcardChar(wchar_t c) { return c == L'\\' || c == L'*' || c == L'%' || c == L'?'; }

// Where a class character is read: as the first one, before a wildcard,
// before an ordinary character, or up to the end of the pattern.
enum class ClassPlace { kFirst, kBeforeWildcard, kBeforeOrdinary, kAtEnd };

std::wstring ClassItem(wchar_t k, ClassPlace place) {
  switch (k) {
    case L'A':
      return L"[A-Za-z]";
    case L'a':
      return L"[A-Za-z0-9]";
    case L'd':
      return L"[0-9]";
    case L'h':
      return L"[0-9A-Fa-f]";
    case L'H':
      return L"[\\x{3040}-\\x{309F}]";
    case L'K':
      return L"[\\x{30A0}-\\x{30FF}]";
    case L'e':
      return kLatinItem;
    case L'%':
      return (place == ClassPlace::kFirst || place == ClassPlace::kBeforeWildcard) ? kPrintableItem : kWordItem;
    default:
      return kAnyItem;
  }
}

class Builder {
 public:
  Builder(std::wstring_view w, int mode) : m_w(w), m_mode(mode) {}

  std::wstring Build() {
    size_t p = 0;
    int region = NewRegion();
    bool firstStep = true;
    bool firstGapCaptures = true;
    bool forced = false;  // the character at p is matched as an ordinary one
    const size_t n = m_w.size();

    for (;;) {
      Gap(region, firstStep ? firstGapCaptures : true);
      firstStep = false;
      if (p >= n) {
        m_out += L"\\z";
        FCheck(region, false);
        break;
      }
      const wchar_t c = m_w[p];
      wchar_t pending = 0;
      if (forced) {
        Unit(c);
        ++p;
        forced = false;
        continue;
      }
      if (c == L'*' && p + 1 == n) {
        // A lone '*' at the end takes the rest, also at the end of the text.
        m_out += L"[\\s\\S]*+\\z";
        FCheck(region, false);
        break;
      }
      if (c == L'\\') {
        if (p + 1 >= n) {  // a trailing backslash matches itself
          Unit(L'\\');
          ++p;
          continue;
        }
        const wchar_t e = m_w[p + 1];
        if (e == L'0') {
          // At the end of the text "\0" ends the attempt with success,
          // whatever follows; elsewhere it is a backslash and a '0'.
          m_out += L"(?:\\z";
          FCheck(region, true);
          m_out += L"|";
          Unit(L'\\');
          m_out += L")";
          p += 1;
          forced = true;
          continue;
        }
        if (e == L'%' || e == L'*' || e == L'?' || e == L'\\') {
          Unit(e);
          p += 2;
          continue;
        }
        if (IsClassLetter(e)) {
          m_out += ClassItem(e, ClassPlace::kFirst);
          p += 2;
          pending = e;
        } else {
          Unit(L'\\');
          p += 1;
          forced = true;
          continue;
        }
      } else if (m_mode == 1 && c == L' ') {
        size_t q = p;
        int run = 0;
        while (q < n) {
          if (IsBlankUnit(m_w[q])) {
            ++q;
          } else if (q + 1 < n && IsInvisiblePair(m_w[q], m_w[q + 1])) {
            q += 2;
          } else {
            break;
          }
          ++run;
        }
        m_out += kBlankItem;
        m_out += L"{" + std::to_wstring(run) + L",}+";
        p = q;
        continue;
      } else if (m_mode == 1 && c == L'\n') {
        size_t q = p;
        while (q < n && m_w[q] == L'\n') ++q;
        m_out += L"\\x{A}{" + std::to_wstring(q - p) + L",}+";
        p = q;
        continue;
      } else if (c == L'%') {
        m_out += kPrintableItem;
        p += 1;
        pending = L'%';
      } else if (c == L'*') {
        m_out += L"(?=[\\s\\S])";  // elsewhere than at the end "*" needs a character
        p += 1;
        pending = L'*';
      } else if (c == L'?') {
        m_out += kAnyItem;
        ++p;
        continue;
      } else {
        Unit(c);
        ++p;
        continue;
      }

      // A class is pending: its further characters, then the next attempt.
      if (pending != L'*') Gap(region, true);
      if (p >= n) {
        m_out += ClassItem(pending, ClassPlace::kAtEnd) + L"*+\\z";
        FCheck(region, false);
        break;
      }
      const wchar_t d = m_w[p];
      if (IsWildcardChar(d)) {
        // The next attempt starts here, else after one more class character
        // that does not end the text.
        const bool singleUnit = pending != L'e' && (m_mode != 3 || pending == L'*');
        if (d == L'*') {
          // A '*' next takes any run itself: every later start is one of
          // its own, so only this one is tried (no square cost on "**",
          // "%*", "\e*").
        } else if (singleUnit) {
          m_out += L"(?:" + ClassItem(pending, ClassPlace::kBeforeWildcard) + L"+?(?=[\\s\\S]))??";
        } else {
          m_out += L"(?:" + ClassItem(pending, ClassPlace::kBeforeWildcard) + L"(?=[\\s\\S])";
          Gap(region, false);
          m_out += L")*?";
        }
        m_out += L"(?C1)";
        region = NewRegion();
        firstStep = true;
        firstGapCaptures = false;  // what it would skip first belongs to the attempt that started it
      } else {
        m_out += ClassItem(pending, ClassPlace::kBeforeOrdinary) + L"*?";
        Unit(d);
        m_out += L"(?C1)";
        p += 1;
        region = NewRegion();
        firstStep = true;
        firstGapCaptures = true;
      }
    }

    // A region whose F is tested but that has no group of its own (it
    // never skips anything) gets one that never matches.
    std::wstring prefix;
    for (size_t r = 0; r < m_captured.size(); ++r) {
      if (m_referenced[r] && !m_captured[r]) prefix += L"(?<f" + std::to_wstring(r) + L">(*FAIL))?";
    }
    return prefix + m_out;
  }

 private:
  int NewRegion() {
    m_captured.push_back(false);
    m_referenced.push_back(false);
    return static_cast<int>(m_captured.size()) - 1;
  }

  void Unit(wchar_t c) {
    wchar_t buf[24];
    std::swprintf(buf, sizeof(buf) / sizeof(buf[0]), L"\\x{%X}", static_cast<unsigned>(c));
    m_out += buf;
  }

  // The skip of invisible characters before a step (space mode 3 only);
  // captured, it counts for the region's F.
  void Gap(int region, bool capture) {
    if (m_mode != 3) return;
    if (capture) {
      m_out += L"(?<f" + std::to_wstring(region) + L">";
      m_out += kInvisibleItem;
      m_out += L"++)?+";
      m_captured[static_cast<size_t>(region)] = true;
    } else {
      m_out += kInvisibleItem;
      m_out += L"*+";
    }
  }

  // Success of the region's attempt needs F (in space mode 3 an invisible
  // character met by this attempt).
  void FCheck(int region, bool accept) {
    if (m_mode != 3) {
      if (accept) m_out += L"(*ACCEPT)";
      return;
    }
    m_referenced[static_cast<size_t>(region)] = true;
    m_out += L"(?(<f" + std::to_wstring(region) + L">)";
    if (accept) m_out += L"(*ACCEPT)";
    m_out += L"|(*FAIL))";
  }

  std::wstring_view m_w;
  int m_mode;
  std::wstring m_out;
  std::vector<bool> m_captured;
  std::vector<bool> m_referenced;
};

struct CalloutState {
  CThreadTimeLimit* budget = nullptr;
  DWORD budgetMs = 0;  // 0: the budget is set already
  unsigned count = 0;
  bool over = false;
};

int BudgetCallout(pcre2_callout_block_32*, void* data) {
  auto* state = static_cast<CalloutState*>(data);
  if (!state->budget) return 0;
  if (++state->count % kPatternBudgetCheckInterval != 0) return 0;
  if (state->budgetMs != 0) {
    // Reading the thread's CPU clock is a system call: a match that ends
    // within its first attempts never pays for it.
    state->budget->SetLimit(state->budgetMs);
    state->budgetMs = 0;
    return 0;
  }
  if (state->budget->CheckOver()) {
    state->over = true;
    return PCRE2_ERROR_CALLOUT;
  }
  return 0;
}

// Each matching thread keeps its own match data and context.
class ThreadMatchState {
 public:
  ThreadMatchState() = default;
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
  ~ThreadMatchState() {
    FreeData();
    if (m_context) pcre2_match_context_free(m_context);
  }

  pcre2_match_data_32* Data() {
    if (!m_data) m_data = pcre2_match_data_create(1, nullptr);
    return m_data;
  }
  pcre2_match_context_32* Context() {
    if (!m_context) {
      m_context = pcre2_match_context_create(nullptr);
      if (m_context) {
        pcre2_set_match_limit(m_context, kPatternMatchLimit);
        pcre2_set_depth_limit(m_context, kPatternDepthLimit);
        pcre2_set_heap_limit(m_context, kPatternHeapLimitKiB);
      }
    }
    return m_context;
  }
  // The match data keeps the frames of its largest match: after a match
  // that ran into a limit they are given back.
  void FreeData() {
    if (m_data) pcre2_match_data_free(m_data);
    m_data = nullptr;
  }

 private:
  pcre2_match_data_32* m_data = nullptr;
  pcre2_match_context_32* m_context = nullptr;
};

ThreadMatchState& ThreadState() {
  thread_local ThreadMatchState state;
  return state;
}

}  // namespace

std::wstring CSpamWildcardRegex::BuildSource(std::wstring_view wildcardForm, int spaceMode) {
  return Builder(wildcardForm, spaceMode).Build();
}

CStringA CSpamWildcardRegex::GetErrorText(int errorCode) {
  PCRE2_UCHAR32 buffer[256];
  int n = pcre2_get_error_message(errorCode, buffer, sizeof(buffer) / sizeof(buffer[0]));
  if (n < 0) return CStringA(FormatA("PCRE2 error %d", errorCode));
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>(buffer[i] < 0x80 ? buffer[i] : '?');
  return CStringA(text.c_str());
}

bool CSpamWildcardRegex::Compile(std::wstring_view wildcardForm, int spaceMode, CStringA* error) {
  m_code.reset();
  m_source = BuildSource(wildcardForm, spaceMode);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code_32* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR32>(m_source.data()), m_source.size(), PCRE2_ANCHORED | PCRE2_DUPNAMES,
                    &errorCode, &errorOffset, nullptr);
  if (!code) {
    if (error) *error = CStringA(FormatA("%s at %d", GetErrorText(errorCode), static_cast<int>(errorOffset)));
    return false;
  }
  m_code = std::shared_ptr<pcre2_real_code_32>(code, [](pcre2_real_code_32* c) { pcre2_code_free(c); });
  return true;
}

SpamRegexResult CSpamWildcardRegex::Match(std::wstring_view text, CThreadTimeLimit* budget, DWORD budgetMs,
                                          int* errorCode) const {
  if (!m_code) return SpamRegexResult::kNoMatch;
  ThreadMatchState& tls = ThreadState();
  pcre2_match_data_32* data = tls.Data();
  pcre2_match_context_32* context = tls.Context();
  if (!data || !context) {
    if (errorCode) *errorCode = PCRE2_ERROR_NOMEMORY;
    return SpamRegexResult::kError;
  }
  CalloutState state;
  state.budget = budget;
  state.budgetMs = budgetMs;
  pcre2_set_callout(context, BudgetCallout, &state);
  int rc = pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR32>(text.data()), text.size(), 0, 0, data, context);
  pcre2_set_callout(context, nullptr, nullptr);
  if (rc >= 0) return SpamRegexResult::kMatch;
  if (rc == PCRE2_ERROR_NOMATCH) return SpamRegexResult::kNoMatch;
  if (errorCode) *errorCode = rc;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_NOMEMORY || (rc == PCRE2_ERROR_CALLOUT && state.over)) {
    tls.FreeData();
    return SpamRegexResult::kLimit;
  }
  return SpamRegexResult::kError;
}
