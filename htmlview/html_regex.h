// CHtmlRegex: the treatment's patterns, written in ECMAScript's grammar
// and compiled with PCRE2 over the UTF-16 units of a wide string, with a
// match limit on every search. The ECMAScript meanings that PCRE2 spells
// otherwise are translated when the pattern is compiled: "\s" is the
// ECMAScript white-space class, "." excludes only the four line
// terminators, "$" is the end of the text. Case-insensitive patterns fold
// ASCII letters only, as ECMAScript does for these ASCII patterns.
//
// A compiled object is immutable and may be used by several threads at
// once. Searches that hit the limit count as no match and are counted in
// a per-thread tally (HtmlRegexLimitHits), which the treatment logs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_32;

// Backtracking steps one search may take.
constexpr unsigned kHtmlRegexMatchLimit = 20'000'000;
constexpr unsigned kHtmlRegexDepthLimit = 100'000;

struct CHtmlMatch {
  // Offsets of the whole match (group 0) and the groups; npos when unset.
  std::vector<size_t> begin, end;
  size_t Begin(int g = 0) const { return begin[static_cast<size_t>(g)]; }
  size_t End(int g = 0) const { return end[static_cast<size_t>(g)]; }
  bool Has(int g) const { return static_cast<size_t>(g) < begin.size() && begin[static_cast<size_t>(g)] != std::wstring::npos; }
  std::wstring_view Group(std::wstring_view text, int g) const {
    return Has(g) ? text.substr(Begin(g), End(g) - Begin(g)) : std::wstring_view();
  }
};

class CHtmlRegex {
 public:
  // Throws std::runtime_error when the pattern does not compile (a fault
  // of ours: every pattern is a constant).
  CHtmlRegex(std::wstring_view ecmaPattern, bool caseless);

  // The first match at or after from.
  bool Search(std::wstring_view text, size_t from, CHtmlMatch& match) const;
  bool Contains(std::wstring_view text) const {
    CHtmlMatch m;
    return Search(text, 0, m);
  }
  // Whether the whole text matches.
  bool MatchesWhole(std::wstring_view text) const;
  // Calls fn for every match, left to right; fn returns false to stop.
  void ForEach(std::wstring_view text, const std::function<bool(const CHtmlMatch&)>& fn) const;
  // A copy with every match replaced by what fn gives, into out; true when
  // anything matched (the text may still be unchanged). Without a match
  // out is left alone, so large texts are not copied for nothing.
  bool Replace(std::wstring_view text, std::wstring& out,
               const std::function<std::wstring(const CHtmlMatch&)>& fn) const;
  // Deletes every match in place; true when the text changed.
  bool DeleteAll(std::wstring& text) const;

  static std::wstring TranslateEcma(std::wstring_view ecmaPattern);

 private:
  std::shared_ptr<pcre2_real_code_32> m_code;
  std::shared_ptr<pcre2_real_code_32> m_anchored;
};

// Searches on this thread that stopped at a limit, since it started.
unsigned long HtmlRegexLimitHits();
