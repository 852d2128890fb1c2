/*
 * Turns ECMAScript patterns into PCRE2 code and runs searches, replacements and deletions with it.
 * The constructor translates a pattern once and compiles it twice, as a floating and as an
 * anchored program; Search and MatchesWhole run one each through RunMatch, and ForEach repeats
 * Search on behalf of Replace and DeleteAll. What changes during a match (context, JIT stack,
 * tally) belongs to the thread, so the compiled code can be shared without a lock.
 */
#include "htmlview/html_regex.h"

// Must stand before the include: it makes the generic pcre2 names mean the 32-bit library.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <stdexcept>

// Text is passed to PCRE2 by a cast, without conversion, so both character types must have the
// same size.
static_assert(sizeof(wchar_t) == sizeof(PCRE2_UCHAR32));

namespace {

thread_local unsigned long t_limitHits = 0;

// ECMAScript's WhiteSpace and LineTerminator code points.
constexpr std::wstring_view kEcmaSpace =
    L"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// One per thread, since two matches running at once must not share a JIT stack.
struct ThreadMatchState {
  ThreadMatchState() {
    context = pcre2_match_context_create(nullptr);
    // The limits belong to the context, so they bind only matches that are given it. JIT code
    // ignores the depth limit; the interpreter keeps both.
    pcre2_set_match_limit(context, kHtmlRegexMatchLimit);
    pcre2_set_depth_limit(context, kHtmlRegexDepthLimit);
    stack = pcre2_jit_stack_create(64 * 1024, 4 * 1024 * 1024, nullptr);
    // With a null callback PCRE2 takes the last argument as the stack itself. If the stack could
    // not be made, JIT code falls back to its small default on the machine stack.
    if (stack) pcre2_jit_stack_assign(context, nullptr, stack);
  }
  ~ThreadMatchState() {
    pcre2_match_context_free(context);
    if (stack) pcre2_jit_stack_free(stack);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
};

ThreadMatchState& MatchState() {
  thread_local ThreadMatchState state;
  return state;
}

// The offset in the exception counts in the translated pattern, not in the ECMAScript one.
std::shared_ptr<pcre2_real_code_32> CompileCode(const std::wstring& pattern, uint32_t options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                   &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(error, buf, 256);
    std::string msg = "pattern does not compile at " + std::to_string(offset) + ": ";
    for (PCRE2_UCHAR* p = buf; *p; ++p) msg += static_cast<char>(*p);
    throw std::runtime_error(msg);
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs
  return std::shared_ptr<pcre2_real_code_32>(code, pcre2_code_free);
}

struct MatchData {
  explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* data;
};

// Fills match only on success; after false it still holds what it held before. Errors come back as
// false too, and only the tally tells them from a plain no match.
bool RunMatch(const pcre2_code* code, std::wstring_view text, size_t from, CHtmlMatch& match) {
  MatchData md(code);
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, md.data,
                             MatchState().context);
  if (rc < 0) {
    if (rc != PCRE2_ERROR_NOMATCH) ++t_limitHits;
    return false;
  }
  // The count comes from the pattern, not from rc, which stops at the last group that was set. So
  // trailing unset groups get their npos entries too.
  const uint32_t pairs = pcre2_get_ovector_count(md.data);
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
  match.begin.assign(pairs, std::wstring::npos);
  match.end.assign(pairs, std::wstring::npos);
  for (uint32_t i = 0; i < pairs; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    match.begin[i] = ov[2 * i];
    match.end[i] = ov[2 * i + 1];
  }
  return true;
}

}  // namespace

std::wstring CHtmlRegex::TranslateEcma(std::wstring_view p) {
  std::wstring out;
  bool inClass = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const wchar_t c = p[i];
    if (c == L'\\' && i + 1 < p.size()) {
      const wchar_t n = p[i + 1];
      ++i;
      if (n == L's') {
        // Inside a class the list goes in bare, as the surrounding brackets are already written.
        if (inClass) {
          out += kEcmaSpace;
        } else {
          out += L'[';
          out += kEcmaSpace;
          out += L']';
        }
      } else if (n == L'S' && !inClass) {
        out += L"[^";
        out += kEcmaSpace;
        out += L']';
      } else if (n == L'u' && i + 1 < p.size() && p[i + 1] == L'{') {
        // \u{XXXXX}
        const size_t close = p.find(L'}', i);
        out += L"\\x";
        out += p.substr(i + 1, close - i);
        i = close;
      } else if (n == L'u' && i + 4 < p.size()) {
        out += L"\\x{";
        out += p.substr(i + 1, 4);
        out += L'}';
        i += 4;
      } else {
        // Other escapes are copied as a pair, so an escaped bracket does not switch inClass and an
        // escaped dot stays a literal dot.
        out += c;
        out += n;
      }
      continue;
    }
    if (inClass) {
      if (c == L']') inClass = false;
      out += c;
      continue;
    }
    if (c == L'[') {
      inClass = true;
      out += c;
      // A "]" or "^]" right after "[" is a member in PCRE2 but closes an
      // empty class in ECMAScript; none of our patterns writes one.
      continue;
    }
    if (c == L'.') {
      out += L"[^\\n\\r\\x{2028}\\x{2029}]";
      continue;
    }
    out += c;
  }
  return out;
}

CHtmlRegex::CHtmlRegex(std::wstring_view ecmaPattern, bool caseless) {
  const std::wstring translated = TranslateEcma(ecmaPattern);
  // Without this option "$" would also match before a final newline. PCRE2_UTF is not set, so
  // surrogate values in the text do not make a match fail.
  uint32_t options = PCRE2_DOLLAR_ENDONLY;
  if (caseless) options |= PCRE2_CASELESS;
  m_code = CompileCode(translated, options);
  // The group holds alternatives together: "a|ab" becomes "(?:a|ab)\z", which matches all of "ab"
  // through its second branch. Without it "\z" would bind to the last branch only.
  m_anchored = CompileCode(L"(?:" + translated + L")\\z", options | PCRE2_ANCHORED);
}

bool CHtmlRegex::Search(std::wstring_view text, size_t from, CHtmlMatch& match) const {
  // PCRE2 answers a start past the end with an error, which RunMatch would count in the tally.
  if (from > text.size()) return false;
  return RunMatch(m_code.get(), text, from, match);
}

bool CHtmlRegex::MatchesWhole(std::wstring_view text) const {
  CHtmlMatch m;
  return RunMatch(m_anchored.get(), text, 0, m);
}

void CHtmlRegex::ForEach(std::wstring_view text, const std::function<bool(const CHtmlMatch&)>& fn) const {
  CHtmlMatch m;
  size_t from = 0;
  while (from <= text.size() && Search(text, from, m)) {
    if (!fn(m)) return;
    // An empty match must move on by one or the loop would find it for ever. At the end of the
    // text this makes from larger than the size, which ends the loop.
    from = m.End() > m.Begin() ? m.End() : m.End() + 1;
  }
}

// The result is built apart and moved into out last, so text may be a view of out itself.
bool CHtmlRegex::Replace(std::wstring_view text, std::wstring& out,
                         const std::function<std::wstring(const CHtmlMatch&)>& fn) const {
  std::wstring result;
  size_t copied = 0;
  bool any = false;
  ForEach(text, [&](const CHtmlMatch& m) {
    if (!any) result.reserve(text.size());
    any = true;
    result.append(text.substr(copied, m.Begin() - copied));
    result += fn(m);
    copied = m.End();
    return true;
  });
  if (!any) return false;
  result.append(text.substr(copied));
  out = std::move(result);
  return true;
}

bool CHtmlRegex::DeleteAll(std::wstring& text) const {
  // The matches are found on the text as it stands, then the kept pieces
  // are moved together in place: no second copy of a large text.
  std::vector<std::pair<size_t, size_t>> ranges;
  ForEach(text, [&](const CHtmlMatch& m) {
    if (m.End() > m.Begin()) ranges.emplace_back(m.Begin(), m.End());
    return true;
  });
  if (ranges.empty()) return false;
  // For "aXXbXc" with ranges 1-3 and 4-5, write starts at 1, "b" moves from 3 to 1, "c" from 5 to
  // 2, and the text is cut to 3 units.
  size_t write = ranges.front().first;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const size_t keepFrom = ranges[i].second;
    const size_t keepTo = i + 1 < ranges.size() ? ranges[i + 1].first : text.size();
    if (keepTo > keepFrom) {
      // Source and target may overlap when a kept piece is longer than the gap before it, so this
      // has to be move, not copy.
      std::char_traits<wchar_t>::move(text.data() + write, text.data() + keepFrom, keepTo - keepFrom);
      write += keepTo - keepFrom;
    }
  }
  text.resize(write);
  return true;
}

unsigned long HtmlRegexLimitHits() { return t_limitHits; }
