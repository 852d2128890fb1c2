#include "platform/text_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

struct IntCase {
  const wchar_t* text;
  BlankRule rule;
  int expected;
};

// The readers' differences that the file formats depend on: which blanks
// come before the number; everything else is atoi's.
TEST(ReadLeadingInt, ReadsAsAtoiWithTheNamedBlanks) {
  const IntCase cases[] = {
      {L"42", BlankRule::kNone, 42},
      {L"  -17xyz", BlankRule::kSpaceTab, -17},
      {L"+8", BlankRule::kSpaceTab, 8},
      {L"", BlankRule::kCSpace, 0},
      {L"-", BlankRule::kCSpace, 0},
      {L"x12", BlankRule::kCSpace, 0},
      {L"\t 5", BlankRule::kNone, 0},
      {L"\r\n\v\f 7", BlankRule::kCSpace, 7},
      {L"\n7", BlankRule::kSpaceTab, 0},
      {L"\n7", BlankRule::kSpaceTabCrLf, 7},
      {L"\v7", BlankRule::kSpaceTabCrLf, 0},
      {L"\x3000" L"9", BlankRule::kSpaceTabIdeographic, 9},
      {L"\x3000" L"9", BlankRule::kCSpace, 0},
      {L"2147483647", BlankRule::kCSpace, INT_MAX},
      {L"2147483648", BlankRule::kCSpace, INT_MAX},
      {L"-2147483648", BlankRule::kCSpace, INT_MIN},
      {L"-99999999999999999999999", BlankRule::kCSpace, INT_MIN},
      {L"99999999999999999999999", BlankRule::kSpaceTab, INT_MAX},
      {L"12 34", BlankRule::kSpaceTab, 12},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ReadLeadingInt(std::wstring_view(c.text), c.rule), c.expected) << "text '" << std::wstring(c.text).size()
                                                                               << "' chars, rule " << int(c.rule);
  }
  EXPECT_EQ(ReadLeadingInt(std::string_view(" -31 days"), BlankRule::kCSpace), -31);
  // A NUL ends the digits as it ends a C string.
  EXPECT_EQ(ReadLeadingInt(std::wstring_view(L"12\0" L"3", 4), BlankRule::kNone), 12);
}

TEST(IsBlank, EachRuleNamesItsCharacters) {
  const std::wstring all = L" \t\r\n\v\f\x3000" L"a";
  const struct {
    BlankRule rule;
    const wchar_t* blanks;
  } rules[] = {
      {BlankRule::kNone, L""},
      {BlankRule::kSpaceTab, L" \t"},
      {BlankRule::kSpaceTabCrLf, L" \t\r\n"},
      {BlankRule::kCSpace, L" \t\r\n\v\f"},
      {BlankRule::kSpaceTabIdeographic, L" \t\x3000"},
  };
  for (const auto& r : rules) {
    for (wchar_t c : all) {
      EXPECT_EQ(IsBlank(c, r.rule), std::wstring(r.blanks).find(c) != std::wstring::npos)
          << "char " << int(c) << " rule " << int(r.rule);
    }
  }
  EXPECT_TRUE(IsBlank('\t'));
  EXPECT_FALSE(IsBlank('\n'));
  // A byte above 0x7F is never a blank, whatever char's signedness.
  EXPECT_FALSE(IsBlank(static_cast<char>(0xA0), BlankRule::kCSpace));
  EXPECT_FALSE(IsBlank(static_cast<char>(0x89), BlankRule::kCSpace));
}

}  // namespace

// The facts as a byte-by-byte reading states them.
TextFacts FactsByBytes(std::string_view text) {
  TextFacts facts;
  facts.plainPrefix = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b == 0 || b >= 0x80 || b == 0x1B) && facts.plainPrefix == text.size()) facts.plainPrefix = i;
  }
  facts.lineFeed = text.find('\n') != std::string_view::npos;
  facts.reference = text.find("&#") != std::string_view::npos;
  return facts;
}

// Every length from empty to past three stretches of sixteen, with each
// kind of byte at every place (a stretch's first and last byte, the last
// overlapped stretch), and "&#" split across every boundary.
TEST(ScanTextFacts, AgreesWithAByteByByteReading) {
  const std::string marks[] = {"\x80", std::string(1, '\0'), "\x1B", "\xE3", "\n", "&#", "&", "#", "\x7F", "\r"};
  for (size_t length = 0; length <= 50; ++length) {
    for (const std::string& mark : marks) {
      for (size_t at = 0; at + mark.size() <= length; ++at) {
        std::string text(length, 'a');
        text.replace(at, mark.size(), mark);
        // A second mark further on shows the prefix stops at the first.
        if (at + mark.size() + 3 < length) text[length - 1] = '\x80';
        const TextFacts got = ScanTextFacts(text);
        const TextFacts want = FactsByBytes(text);
        EXPECT_EQ(got.plainPrefix, want.plainPrefix) << length << " " << at;
        EXPECT_EQ(got.lineFeed, want.lineFeed) << length << " " << at;
        EXPECT_EQ(got.reference, want.reference) << length << " " << at;
      }
    }
  }
  // A '&' and a '#' apart are no reference; one ending a stretch and one
  // beginning the next are.
  EXPECT_FALSE(ScanTextFacts(std::string(15, 'a') + "&a#" + std::string(15, 'a')).reference);
  EXPECT_TRUE(ScanTextFacts(std::string(15, 'a') + "&#" + std::string(15, 'a')).reference);
  // Short texts are read as two overlapping halves: a '&' ending the first
  // and a '#' beginning the second are not neighbours in the text.
  for (size_t length = 9; length < 16; ++length) {
    std::string text(length, 'a');
    text[7] = '&';
    text[length - 8] = '#';
    EXPECT_FALSE(ScanTextFacts(text).reference) << length;
  }
}

// Every place of the set's bytes, in order, whatever the length and
// wherever the places stand against the sixteen-byte stretches; bytes of
// the set past ASCII are told from their neighbours.
TEST(ForEachByteOf, GivesEveryPlaceOfTheSetInOrder) {
  const std::string set = "&\xCD\xE2";
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string text(length, 'a');
      text[at] = set[at % set.size()];
      if (at + 5 < length) text[at + 5] = '\xCE';  // a neighbour of 0xCD, not in the set
      if (at + 16 < length) text[at + 16] = set[(at + 1) % set.size()];
      std::vector<size_t> want;
      for (size_t i = 0; i < text.size(); ++i) {
        if (set.find(text[i]) != std::string::npos) want.push_back(i);
      }
      std::vector<size_t> got;
      ForEachByteOf(text, set, [&](size_t i) { got.push_back(i); });
      EXPECT_EQ(got, want) << length << " " << at;
    }
  }
  std::vector<size_t> none;
  ForEachByteOf("a&b", "", [&](size_t i) { none.push_back(i); });
  EXPECT_TRUE(none.empty());
  // A set of more than four bytes is read whole, past the sixteen-byte walk too.
  const std::string five = std::string(20, 'a') + "e" + std::string(20, 'a');
  std::vector<size_t> got;
  ForEachByteOf(five, "bcdxe", [&](size_t i) { got.push_back(i); });
  EXPECT_EQ(got, std::vector<size_t>{20});
}

// The first place of a byte of the set from where the search starts, the
// end when there is none, wherever the bytes stand against the sixteen-byte
// stretches; a byte of the set before the start is not seen.
TEST(FindFirstByteOf, GivesTheFirstPlaceOfTheSetFromTheStart) {
  for (const std::string& set : {std::string("<"), std::string("<&"), std::string("\n\xE2"), std::string("abcd"),
                                std::string("vwxyz")}) {
    for (size_t length = 0; length <= 40; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, '.');
        text[at] = set.back();
        if (at + 1 < length) text[at + 1] = '\xE3';  // a neighbour of 0xE2, not in the set
        if (at + 17 < length) text[at + 17] = set.front();
        for (const size_t from : {size_t{0}, at, at + 1}) {
          size_t want = from;
          while (want < text.size() && set.find(text[want]) == std::string::npos) ++want;
          EXPECT_EQ(FindFirstByteOf(text, from, set), want) << set.size() << " " << length << " " << at << " " << from;
        }
      }
    }
  }
}

// A line is read up to its line feed, and nothing after that counts: the
// next line begins with what would change each fact. Without a line feed
// the facts are those of all the bytes.
TEST(FindLineEnd, GivesTheLineEndAndTheFactsOfTheLineBeforeIt) {
  const std::string marks[] = {"\x80", std::string(1, '\0'), "\x1B", "&#", "&", "#", "\r"};
  const std::string after[] = {"", "\n", "\n#\x80" + std::string(20, 'b'), "\n\x1B&#" + std::string(40, 'c')};
  for (size_t length = 0; length <= 40; ++length) {
    for (const std::string& mark : marks) {
      for (size_t at = 0; at + mark.size() <= length; ++at) {
        std::string line(length, 'a');
        line.replace(at, mark.size(), mark);
        for (const std::string& rest : after) {
          const std::string bytes = line + rest;
          TextFacts got;
          const size_t end = FindLineEnd(bytes, got);
          const TextFacts want = FactsByBytes(line);
          EXPECT_EQ(end, rest.empty() ? std::string::npos : length) << length << " " << at;
          EXPECT_EQ(got.plainPrefix, want.plainPrefix) << length << " " << at << " " << rest.size();
          EXPECT_EQ(got.reference, want.reference) << length << " " << at << " " << rest.size();
          EXPECT_FALSE(got.lineFeed);
        }
      }
    }
  }
}
