/*
 * Checks the lookups that turn domain labels into Japanese descriptions, and the test for text
 * that begins with a known top-level name. The tables pick the first and last rows of the data as
 * well as labels that must miss. All three lookups compare exactly, so a difference in case is a
 * miss.
 */
#include "core/domain_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DomainNamesTest, TopLevelDescriptions) {
  const struct {
    const wchar_t* label;
    const wchar_t* description;
  } cases[] = {
      {L"com", L"商用"},                // first generic row
      {L"post", L"郵便事業"},           // last generic row
      {L"ac", L"アセンション島"},       // first country row
      {L"jp", L"日本"},
      {L"kr", L"韓国"},
      {L"krd", L"クルディスタン地域"},  // the one three-letter country row
      {L"uk", L"イギリス"},
      {L"us", L"アメリカ合衆国"},
      {L"zw", L"ジンバブエ"},           // last country row
      {L"%", L"Any"},
      {L"*", L"Any"},
      {L"COM", L"Unknown"},  // exact comparison
      {L"co.jp", L"Unknown"},
      {L"example", L"Unknown"},
      {L"", L"Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetTldDescription(CString(c.label)), CString(c.description)) << CStringA(CString(c.label)).GetString();
  }
}

// A label without a description gives an empty string here, where the top-level lookup answers
// Unknown.
TEST(DomainNamesTest, JpSecondLevelDescriptions) {
  const struct {
    const wchar_t* label;
    const wchar_t* description;
  } cases[] = {
      {L"ac", L"大学・学校法人・職業訓練法人"},
      {L"co", L"企業"},
      {L"or", L"非営利団体・各種法人・国際機関"},
      {L"ne", L"ネットワーク事業者"},
      {L"com", L""},
      {L"CO", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetJpSecondLevelDescription(CString(c.label)), CString(c.description))
        << CStringA(CString(c.label)).GetString();
  }
}

// Some key must match the start of the text and leave at least one character over. So jpx passes
// through jp, jp alone does not, and example.jp fails because its ending is not looked at.
TEST(DomainNamesTest, StartsWithKnownTldNeedsAProperPrefix) {
  const struct {
    const wchar_t* text;
    bool expected;
  } cases[] = {
      {L"comx", true},   // "com" and "co"
      {L"co.jp", true},  // "co"
      {L"com", true},    // "co" is a proper prefix of it
      {L"co", false},    // equal to a key only
      {L"jp", false},
      {L"jpx", true},
      {L"%x", true},
      {L"%", false},
      {L"example.jp", false},
      {L"Com", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartsWithKnownTld(CString(c.text)), c.expected) << CStringA(CString(c.text)).GetString();
  }
}

}  // namespace
