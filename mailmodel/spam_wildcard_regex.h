// CSpamWildcardRegex: a spam pattern's wildcard form (see spam_pattern.h
// for the language) compiled into one anchored PCRE2 expression over UTF-16
// code units, and run under PCRE2's match, depth and heap limits plus the
// CPU-time budget of the matching thread.
//
// The expression reproduces the pattern matcher exactly, including its
// corners: '*' and the classes are lazy runs tried shortest first; a class
// followed by a wildcard never retries its continuation at the end of the
// text; "**" needs at least one character; "\0" succeeds wherever the text
// has ended; space mode 1 compares runs of blanks; space mode 3 lets
// invisible characters through at every step and requires the last attempt
// to have met at least one (each attempt is a "region" with a named group
// that records the invisibles it skipped).
//
// A compiled object is immutable: any number of threads may match with it
// at once (each thread has its own match data).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/cstring.h"
#include "platform/types.h"

class CThreadTimeLimit;
struct pcre2_real_code_32;

// What one match ended with.
enum class SpamRegexResult {
  kMatch,
  kNoMatch,
  kLimit,  // a match, depth or heap limit or the CPU-time budget stopped it
  kError,  // PCRE2 failed otherwise (reported by the caller)
};

// Backtracking steps one match may take (PCRE2's match limit). A plain
// "contains" on a body of a megabyte takes about two million.
constexpr unsigned kPatternMatchLimit = 50'000'000;
// Nested backtracking points one match may keep (PCRE2's depth limit): the
// runs of space mode 3 and of "\e" keep one per character.
constexpr unsigned kPatternDepthLimit = 1'000'000;
// Memory one match may use for its backtracking frames, in KiB.
constexpr unsigned kPatternHeapLimitKiB = 64 * 1024;
// The CPU clock is read every this many callouts (one per attempt).
constexpr unsigned kPatternBudgetCheckInterval = 256;

class CSpamWildcardRegex {
 public:
  CSpamWildcardRegex() = default;

  // Builds and compiles the expression for the wildcard form under space
  // mode spaceMode (0 to 3). False when PCRE2 refuses it; error then says
  // why. A failed object matches nothing.
  [[nodiscard]] bool Compile(std::wstring_view wildcardForm, int spaceMode, CStringA* error = nullptr);
  bool IsCompiled() const { return m_code != nullptr; }

  // Matches the whole text (already prepared). With a budget, it is set to
  // budgetMs once the match has made kPatternBudgetCheckInterval attempts
  // (short matches never read the CPU clock), then checked every as many
  // attempts; kLimit once it is over. A budget already set (budgetMs 0) is
  // only checked. errorCode receives PCRE2's code for kLimit and kError.
  SpamRegexResult Match(std::wstring_view text, CThreadTimeLimit* budget, DWORD budgetMs = 0,
                        int* errorCode = nullptr) const;

  // The expression's source, for logs and tests.
  const std::wstring& GetSource() const { return m_source; }

  // Builds the expression's source only.
  static std::wstring BuildSource(std::wstring_view wildcardForm, int spaceMode);
  // PCRE2's text for an error code.
  static CStringA GetErrorText(int errorCode);

 private:
  std::shared_ptr<pcre2_real_code_32> m_code;
  std::wstring m_source;
};
