// The one-pass search for many runs against a plain find of each run in
// the joined (and, caseless, lower-cased) text: the text whole, as a block
// of lines without their line feeds, and line by line.
#include "mailmodel/spam_needle_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return s;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) out += '\n';
    out += lines[k];
  }
  return out;
}

// The three ways of searching; the block and the lines cannot hold a run
// with a line feed, so those runs are left out of their comparisons.
void ExpectLikeFind(const CSpamNeedleSet& set, const std::vector<std::string>& lines, const std::string& what) {
  const std::string joined = Join(lines);
  const std::string model = set.IsCaseless() ? LowerAscii(joined) : joined;
  std::string block;
  std::vector<size_t> ends;
  for (const std::string& line : lines) {
    block += line;
    ends.push_back(block.size());
  }
  CSpamNeedleSet::Found whole;
  CSpamNeedleSet::Found inBlock;
  CSpamNeedleSet::Found byLine;
  whole.Reset(set.GetSize());
  inBlock.Reset(set.GetSize());
  byLine.Reset(set.GetSize());
  const bool all = set.Search(joined, {}, whole);
  EXPECT_EQ(all, whole.All()) << what;
  set.Search(block, ends, inBlock);
  for (const std::string& line : lines) {
    if (set.Search(line, {}, byLine)) break;
  }
  for (uint32_t id = 0; id < set.GetSize(); ++id) {
    const std::string_view needle = set.GetNeedle(id);
    const bool expected = model.find(needle) != std::string::npos;
    EXPECT_EQ(whole.flags[id] != 0, expected) << what << " whole, run [" << needle << "]";
    if (needle.find('\n') != std::string_view::npos) continue;
    EXPECT_EQ(inBlock.flags[id] != 0, expected) << what << " block, run [" << needle << "]";
    EXPECT_EQ(byLine.flags[id] != 0, expected) << what << " lines, run [" << needle << "]";
  }
  size_t count = 0;
  for (const uint8_t f : whole.flags) count += f;
  EXPECT_EQ(whole.count, count) << what;
}

struct NeedleCase {
  const char* what;
  bool caseless;
  std::vector<std::string> needles;
  std::vector<std::string> lines;
};

TEST(SpamNeedleSetTest, ChosenPlacesAndRuns) {
  const std::string sixteen = "0123456789abcdef";
  const NeedleCase cases[] = {
      {"at the very start and end", false, {"zq-u", "q-end", "zq-unlikely"}, {"zq-unlikely middle q-end"}},
      {"over a sixteen-byte boundary", false, {"defzq", "cdefz", "fzqx"}, {sixteen + "zq" + sixteen}},
      {"an anchor past the run's start, before the text's start", false, {"eeeeez", "eeez"}, {"eez", "z"}},
      {"over a line's end: only the joined text", false, {"ab\ncd", "abcd", "b\nc"}, {"xab", "cdx"}},
      {"caseless: capitals in the text", true, {"offer", "buy now", "x-mailer: bulk"},
       {"An OFFER", "X-Mailer: BULK 7"}},
      {"caseless: a run with capitals is never found", true, {"Offer", "OFF"}, {"Offer OFF"}},
      {"short runs, with and without letters", true, {"re:", "!!", "a", "\xE3\x81\x82"}, {"RE: hi!!", "\xE3\x81\x82"}},
      {"runs longer than the text", false, {"longer than it", "abcde"}, {"abcd"}},
      {"one head for many runs", false, {"zq-unlikely-offer-8", "zq-unlikely-offer-18", "zq-unlikely-offer-1"},
       {"see zq-unlikely-offer-18 now", "zq-unlikely-offer-"}},
      {"UTF-8 runs", false, {"\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\xAB", "\xE4\xBC\x9A\xE8\xAD\xB0"},
       {"\xE5\xA4\xA7\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\xAB\xE4\xBC\x9A"}},
      {"no lines", false, {"abcd"}, {}},
      {"empty lines between", false, {"abcd", "cdab"}, {"ab", "", "cd", "", "ab"}},
  };
  for (const NeedleCase& c : cases) {
    CSpamNeedleSet set(c.caseless);
    for (const std::string& n : c.needles) set.Add(n);
    EXPECT_EQ(set.Add(c.needles[0]), 0u) << c.what << ": the same run, the same id";
    ExpectLikeFind(set, c.lines, c.what);
  }
}

// Many generated sets (from one run to dozens, so both the sixteen-byte
// search and the byte-wise one) against generated texts of a small
// alphabet, so that runs are often there, often cut by a line's end.
TEST(SpamNeedleSetTest, GeneratedRunsAndTextsLikeFind) {
  const std::vector<std::string> units = {"a", "b", "z", "A", "Z", " ", "-", "\xC3\xA9", "\xE3\x81\x82", "\xE3\x81\x84",
                                          "q", "e", "E", "0"};
  std::mt19937 rng(31);
  auto piece = [&](size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += units[rng() % units.size()];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    const bool caseless = rng() % 2 != 0;
    std::vector<std::string> lines;
    for (int l = static_cast<int>(rng() % 6); l > 0; --l) lines.push_back(piece(rng() % 60));
    const std::string joined = Join(lines);
    CSpamNeedleSet set(caseless);
    const int needles = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 40 : 6));
    for (int n = 0; n < needles; ++n) {
      std::string needle;
      if (!joined.empty() && rng() % 2) {
        // A run taken from the text (maybe over a line feed).
        const size_t at = rng() % joined.size();
        needle = joined.substr(at, 1 + rng() % 12);
      } else {
        needle = piece(1 + rng() % 6);
      }
      if (caseless && rng() % 4 != 0) needle = LowerAscii(needle);
      set.Add(needle);
    }
    ExpectLikeFind(set, lines, "round " + std::to_string(round));
  }
}

}  // namespace
