// The nesting caps know elements by their names in lower case. These tests
// tell names apart through what the caps leave out: with the stack full, a
// start tag is left out, and an end tag goes with it exactly when its name
// is the same.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "htmltext/html_document.h"

namespace {

std::string CapsDeepDivs() {
  std::string deep;
  for (int i = 0; i < kMaxHtmlNesting; ++i) deep += "<div>";
  return deep;
}

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

struct CapsNamePair {
  std::string start;
  std::string end;
  bool same;
};

std::vector<CapsNamePair> CapsNamePairs() {
  std::vector<CapsNamePair> pairs;
  // Every length around the seven bytes that make a short name's key.
  const std::string letters = "abcdefghijk";
  for (size_t length = 1; length <= 10; ++length) {
    const std::string name = letters.substr(0, length);
    std::string mixed = name;
    for (size_t k = 0; k < mixed.size(); k += 2) mixed[k] = static_cast<char>(mixed[k] - 32);
    std::string firstOther = name;
    firstOther.front() = 'q';
    std::string lastOther = name;
    lastOther.back() = 'z';
    pairs.push_back({name, UpperAscii(name), true});
    pairs.push_back({mixed, name, true});
    pairs.push_back({UpperAscii(name), mixed, true});
    pairs.push_back({name, firstOther, false});
    pairs.push_back({name, lastOther, false});
    pairs.push_back({name, name + "k", false});
    pairs.push_back({name + "k", name, false});
  }
  const CapsNamePair quirks[] = {
      {"ab", "ba", false},
      // Eight bytes and more are no short name: a length in the key's top
      // byte would mix with the first ('a' | 8 is 'i').
      {"abcdefgh", "ibcdefgh", false},
      {"abcdefghi", "ibcdefghi", false},
      // Control bytes other than white space belong to the name.
      {"a\x01" "b", "A\x01" "B", true},
      {"a\x01" "b", "a", false},
      {"a\x0b" "b", "A\x0b" "B", true},
      {std::string("a\0", 2), std::string("A\0", 2), true},
      {std::string("a\0", 2), "a", false},
      // Only 'A' to 'Z' are lowered: not their neighbours, nor letters
      // past ASCII.
      {"a@", "a`", false},
      {"a[", "a{", false},
      {"a`", "A`", true},
      {"az", "AZ", true},
      {"mnopqrs", "MNOPQRS", true},
      {"tuvwxyz", "TUVWXYZ", true},
      {"x\xc3\xa9", "X\xc3\x89", false},
      {"x\xc3\x89", "X\xc3\x89", true},
      {"abcdef\xc3", "ABCDEF\xc3", true},
      {"abcdefg\xc3", "abcdefg", false},
  };
  pairs.insert(pairs.end(), std::begin(quirks), std::end(quirks));
  return pairs;
}

// The pairs with each way a start and an end tag's name can end, the
// start tag at every place of a sixteen-byte stretch and past it.
TEST(HtmlNestingCapsTest, EndTagGoesWithItsLeftOutStartTagByName) {
  const std::string deep = CapsDeepDivs();
  const char* const startEnds[] = {">", " class=x>", "/>", "\t>"};
  const char* const endEnds[] = {">", " >", "\n>", "/>", ""};  // "": cut off by the markup's end
  for (const CapsNamePair& pair : CapsNamePairs()) {
    for (const char* startEnd : startEnds) {
      for (const char* endEnd : endEnds) {
        for (size_t before = 0; before <= 17; ++before) {
          const std::string text(before, 't');
          const std::string endTag = "</" + pair.end + endEnd;
          const std::string html = deep + text + "<" + pair.start + startEnd + "y" + endTag;
          int dropped = -1;
          const std::string capped = CHtmlDocument::CapNesting(html, &dropped);
          EXPECT_EQ(capped, deep + text + "y" + (pair.same ? "" : endTag))
              << "<" << pair.start << startEnd << " and " << endTag << " after " << before;
          EXPECT_EQ(dropped, 1);
        }
      }
    }
  }
}

// Thousands of names, of every length around the short names' seven
// bytes (which also makes the table of names grow): the end tags of half
// of them go with their start tags, those of the other half, whose start
// tags never came, stay.
TEST(HtmlNestingCapsTest, ManyNamesStayApart) {
  std::vector<std::string> leftOut;
  std::vector<std::string> others;
  std::set<std::string> seen;
  std::mt19937 random(7);
  const std::string bytes = "abcdefghijklmnopqrstuvwxyz0123456789-_:";
  while (seen.size() < 4000) {
    // A letter and a digit first: no element the caps treat apart.
    std::string name = std::string(1, static_cast<char>('a' + random() % 26)) + static_cast<char>('0' + random() % 10);
    const size_t length = 2 + random() % 8;
    while (name.size() < length) name += bytes[random() % bytes.size()];
    if (!seen.insert(name).second) continue;
    (seen.size() % 2 == 0 ? leftOut : others).push_back(std::move(name));
  }
  const std::string deep = CapsDeepDivs();
  std::string html = deep;
  for (const std::string& name : leftOut) html += "<" + name + ">";
  std::string kept;
  for (const std::string& name : others) kept += "</" + name + ">";
  html += kept;
  for (const std::string& name : leftOut) html += "</" + UpperAscii(name) + ">";
  int dropped = -1;
  EXPECT_EQ(CHtmlDocument::CapNesting(html, &dropped), deep + kept);
  EXPECT_EQ(dropped, static_cast<int>(leftOut.size()));
}

// A start tag whose name the markup's end cuts off is left out whole.
TEST(HtmlNestingCapsTest, NameCutOffByTheEnd) {
  const std::string deep = CapsDeepDivs();
  for (size_t length = 1; length <= 10; ++length) {
    for (size_t before = 0; before <= 17; ++before) {
      const std::string text(before, 't');
      const std::string name = UpperAscii(std::string("abcdefghij").substr(0, length));
      int dropped = -1;
      EXPECT_EQ(CHtmlDocument::CapNesting(deep + text + "<" + name, &dropped), deep + text)
          << name << " after " << before;
      EXPECT_EQ(dropped, 1);
      // And an end tag cut off so goes with the start tag of its name.
      EXPECT_EQ(CHtmlDocument::CapNesting(deep + "<" + name + ">" + text + "</" + name, &dropped), deep + text)
          << name << " after " << before;
    }
  }
}

// A raw-text element is found again by its name in any case: what stands
// inside is passed over, so that only the tag after it is left out.
TEST(HtmlNestingCapsTest, RawTextEndsAtItsOwnName) {
  const std::string deep = CapsDeepDivs();
  const char* const names[] = {"xmp", "title", "style", "script", "iframe", "noembed", "noscript", "textarea",
                               "noframes"};
  for (const char* lower : names) {
    const std::string upper = UpperAscii(lower);
    for (const auto& [start, end] : {std::pair{std::string(lower), upper}, std::pair{upper, std::string(lower)}}) {
      const std::string kept = "<" + start + "><q>x</" + end + ">";
      int dropped = -1;
      EXPECT_EQ(CHtmlDocument::CapNesting(deep + kept + "<q>y", &dropped), deep + kept + "y") << start;
      EXPECT_EQ(dropped, 1) << start;
    }
  }
  int dropped = -1;
  const std::string plain = "<PlainText><q></plaintext><q>";
  EXPECT_EQ(CHtmlDocument::CapNesting(deep + plain, &dropped), deep + plain);
  EXPECT_EQ(dropped, 0);
}

// The caps written over the markup itself leave what the copying caps
// write, for left-out tags next to each other or with text between, and
// whatever room the markup's buffer has after its end.
TEST(HtmlNestingCapsTest, InPlaceCapsWriteWhatTheCopyWrites) {
  const char* const gaps[] = {"", "x", "xy\n", "<br>", "<span>z</span>"};
  // Past the depth cap, and past the cap of open formatting elements (no
  // name thrice, which the scanner leaves to the engine).
  const char* const formatting[] = {"b", "i", "u", "s", "em", "strong", "code", "big", "small", "strike", "tt"};
  int scannerRoads = 0;
  for (const char* gap : gaps) {
    for (const int extra : {1, 2, 5}) {
      std::string deep = "<html><body>";
      for (int i = 0; i < kMaxHtmlNesting + extra; ++i) deep += std::string("<div>") + gap;
      deep += "text";
      for (int i = 0; i < kMaxHtmlNesting + extra; ++i) deep += std::string(gap) + "</div>";
      std::string open;
      std::string close;
      for (int i = 0; i < kMaxOpenFormattingElements + extra; ++i) {
        const std::string name = formatting[i % std::size(formatting)];
        open += "<" + name + ">" + gap;
        close = gap + ("</" + name + ">") + close;
      }
      for (const auto& [kind, html] : {std::pair{"divs", deep + "end"},
                                       std::pair{"formatting", "<html><body>" + open + "text" + close + "end"}}) {
        int dropped = -1;
        const std::string capped = CHtmlDocument::CapNesting(html, &dropped);
        ASSERT_GE(dropped, extra);
        for (const size_t room : {size_t{0}, size_t{8}, html.size()}) {
          std::string markup;
          markup.reserve(html.size() + room);
          markup = html;
          std::string stored;
          bool hasBody = false;
          CHtmlDocument document;
          const bool complete = document.GetBodyTextInPlace(markup, stored, &hasBody);
          const std::string what = std::string(kind) + ", gap " + gap + ", " + std::to_string(extra) + " past the cap";
          EXPECT_EQ(document.GetDroppedTags(), dropped) << what;
          if (complete && document.GetTextPath() == CHtmlDocument::TextPath::Scanner) {
            ++scannerRoads;
            EXPECT_EQ(markup, capped) << what << ", room " << room;
          } else {
            EXPECT_EQ(markup, html) << what << ", room " << room;
          }
        }
      }
    }
  }
  // The comparison is not empty: the scanner reads these.
  EXPECT_EQ(scannerRoads, static_cast<int>(std::size(gaps)) * 3 * 2 * 3);
}

}  // namespace
