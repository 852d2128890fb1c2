// The PCRE2 expressions built from wildcard forms, checked against the
// matcher's rules: a table of the corner cases, then many generated
// patterns and texts compared with a literal implementation of the rules.
#include "mailmodel/spam_wildcard_regex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/thread_time_limit.h"
#include "tests/mailmodel/spam_reference_matcher.h"

namespace {

struct RegexCase {
  const wchar_t* wildcard;
  int space;
  const wchar_t* text;
  bool expected;
};

bool RegexMatches(const std::wstring& wildcard, int space, const std::wstring& text) {
  CSpamWildcardRegex regex;
  CStringA error;
  EXPECT_TRUE(regex.Compile(wildcard, space, &error)) << error.GetString();
  SpamRegexResult r = regex.Match(text, nullptr);
  EXPECT_NE(r, SpamRegexResult::kError);
  EXPECT_NE(r, SpamRegexResult::kLimit);
  return r == SpamRegexResult::kMatch;
}

// Wildcard forms as the pattern preparation leaves them.
const RegexCase kCases[] = {
    {L"abc*", 0, L"abc", true},
    {L"abc*", 0, L"abcdef", true},
    {L"abc**", 0, L"abc", false},  // "**" needs a character
    {L"abc**", 0, L"abcd", true},
    {L"**", 0, L"", false},
    {L"**", 0, L"x", true},
    {L"%", 0, L"\u3042\u3044\u3046", false},
    {L"%", 0, L" abc", false},
    {L"%", 0, L"abc", true},
    {L"%x", 0, L"a\u3042x", false},  // a CJK character is no word character
    {L"%*", 0, L"a\u3042", true},
    {L"%?", 0, L"ab", true},
    {L"%?", 0, L"a\u3042", true},
    {L"%%", 0, L"a\u3042b", false},  // before a wildcard '%' takes printable ASCII only
    {L"\\d\\d", 0, L"12", true},
    {L"\\d\\d", 0, L"1", false},
    {L"\\d*", 0, L"1", true},
    {L"\\d5", 0, L"5", false},
    {L"\\d5", 0, L"55", true},
    {L"\\e*x", 0, L"a", false},
    {L"\\e?", 0, L"\xD83D\xDE00", false},  // the emoji is one character of "\e"
    {L"\\e?", 0, L"\xD83D\xDE00" L"x", true},
    {L"\\d\\0", 0, L"1", true},
    {L"\\d\\0", 0, L"12", false},  // the continuation is never retried at the end
    {L"\\0", 0, L"", true},
    {L"\\0abc", 0, L"", true},  // at the end "\0" succeeds whatever follows
    {L"x\\0", 0, L"x\\0", true},  // elsewhere it is a backslash and a '0'
    {L"\\Ax", 0, L"abcx", true},
    {L"\\Ax", 0, L"ab1x", false},
    {L"\\a", 0, L"ab1", true},
    {L"\\h", 0, L"dead0BEEF", true},
    {L"\\h", 0, L"g", false},
    {L"\\H", 0, L"\u3042\u3093", true},
    {L"\\K", 0, L"\u30AB\u30BF", true},
    {L"\\K", 0, L"\u3042", false},
    {L"a\\*b", 0, L"a*b", true},
    {L"a\\*b", 0, L"axb", false},
    {L"a\\\\b", 0, L"a\\b", true},
    {L"a\\yb", 0, L"a\\yb", true},  // an unknown escape is a backslash
    {L"a\\", 0, L"a\\", true},
    {L"a?c", 0, L"abc", true},
    {L"*buy*", 0, L"please buy now", true},
    {L"*buy*", 0, L"please bu y", false},
    // space mode 1: runs of blanks
    {L"a b", 1, L"a  b", true},
    {L"a b", 1, L"a\tb", true},
    {L"a b", 1, L"ab", false},
    {L"a  b", 1, L"a b", false},
    {L"a\nb", 1, L"a\n\nb", true},
    {L"a\nb", 1, L"a b", false},
    // space mode 3: the last attempt must meet an invisible character
    {L"*buy now*", 3, L"bu\u200By now", true},
    {L"*buy now*", 3, L"buy now\u200B", true},
    {L"*buy now*", 3, L"buy now", false},
    {L"*buy now*", 3, L"\u200Bbuy now", false},
    {L"*buy now*", 3, L"x\u200B buy now", false},
    {L"buy", 3, L"b\xDB40\xDC41" L"uy", true},
    {L"buy", 3, L"b\u00ADuy", true},
};

TEST(SpamWildcardRegexTest, CornerCasesOfTheMatcher) {
  for (const RegexCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "pattern [" << CStringA(CString(c.wildcard)).GetString() << "] space "
                                    << c.space << " text [" << CStringA(CString(c.text)).GetString() << "]");
    EXPECT_EQ(spam_reference::Match(c.wildcard, c.text, c.space), c.expected) << "reference";
    EXPECT_EQ(RegexMatches(c.wildcard, c.space, c.text), c.expected) << "regex";
  }
}

// Generated patterns and texts over an alphabet that hits every rule.
TEST(SpamWildcardRegexTest, AgreesWithTheRulesOnGeneratedCases) {
  const std::wstring patternPieces[] = {L"a", L"b", L"1", L" ", L"\n", L"*", L"%", L"?", L"\\d", L"\\e", L"\\A",
                                        L"\\h", L"\\0", L"\\*", L"\\\\", L"\\y", L"\u3042", L"\t", L"\\a", L"\\K"};
  const std::wstring textPieces[] = {L"a", L"b", L"1", L"2", L" ", L"  ", L"\n", L"\t", L"\u200B", L"\u3042",
                                     L"\xD83D\xDE00", L"\xDB40\xDC20", L"*", L"\\", L"0", L"\u30AB", L"y", L"\u00AD"};
  std::mt19937 rng(20240611);
  int compared = 0;
  for (int i = 0; i < 30000; ++i) {
    std::wstring pattern, text;
    int pn = static_cast<int>(rng() % 6) + 1;
    for (int j = 0; j < pn; ++j) pattern += patternPieces[rng() % std::size(patternPieces)];
    int tn = static_cast<int>(rng() % 7);
    for (int j = 0; j < tn; ++j) text += textPieces[rng() % std::size(textPieces)];
    int space = static_cast<int>(rng() % 4);
    bool expected = spam_reference::Match(pattern, text, space);
    bool got = RegexMatches(pattern, space, text);
    if (got != expected) {
      ADD_FAILURE() << "pattern [" << CStringA(CString(pattern.c_str())).GetString() << "] space " << space
                    << " text [" << CStringA(CString(text.c_str())).GetString() << "] expected " << expected
                    << "\nregex: " << CStringA(CString(CSpamWildcardRegex::BuildSource(pattern, space).c_str())).GetString();
      if (++compared > 20) break;
    }
  }
}

}  // namespace

namespace {

// A pattern whose attempts multiply with every '*': on a long text without
// the final character it backtracks past any limit.
const wchar_t* const kRunaway = L"*a*a*a*a*a*a*a*a*a*a*b";

TEST(SpamWildcardRegexTest, TheLimitsStopACatastrophicMatch) {
  CSpamWildcardRegex regex;
  ASSERT_TRUE(regex.Compile(kRunaway, 0));
  const std::wstring text = std::wstring(100 * 1024, L'a') + L"bc";

  // PCRE2's own limits end it without a budget ...
  int code = 0;
  EXPECT_EQ(regex.Match(text, nullptr, 0, &code), SpamRegexResult::kLimit);
  EXPECT_NE(code, 0);

  // ... and a small CPU budget ends it sooner.
  CThreadTimeLimit budget;
  EXPECT_EQ(regex.Match(text, &budget, 1, &code), SpamRegexResult::kLimit);
  EXPECT_TRUE(budget.IsOver());
  EXPECT_EQ(budget.GetLimitMs(), 1u);

  // The thread's match data is usable again afterwards.
  EXPECT_EQ(regex.Match(L"aaaaaaaaaab", nullptr), SpamRegexResult::kMatch);
}

TEST(SpamWildcardRegexTest, OrdinaryPatternsOnLongTextsStayWithinTheLimits) {
  struct Case {
    const wchar_t* wildcard;
    int space;
    bool needle;
  };
  const Case cases[] = {
      {L"*needle*", 0, false}, {L"*needle*", 0, true}, {L"*buy now*", 3, false},
      {L"\\e*z", 0, false},     {L"%*z", 0, false},     {L"**", 0, true},
  };
  for (const Case& c : cases) {
    std::wstring text(1000 * 1000, L'x');
    if (c.needle) text.replace(text.size() - 10, 6, L"needle");
    CSpamWildcardRegex regex;
    ASSERT_TRUE(regex.Compile(c.wildcard, c.space));
    SpamRegexResult r = regex.Match(text, nullptr);
    EXPECT_EQ(r, c.needle ? SpamRegexResult::kMatch : SpamRegexResult::kNoMatch)
        << CStringA(CString(c.wildcard)).GetString();
  }
}

}  // namespace
