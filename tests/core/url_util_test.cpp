/*
 * Checks how addresses are split, compared, sorted, excluded, found in running text and searched
 * for misleading characters. Most tests walk a table and stream the row's text or label into the
 * failure message, so a failing row names itself. The tables depend on one another: the characters
 * accepted as delimiters also bound the backward search for an address, and sorting follows the
 * scheme-blind comparison.
 */
#include "core/url_util.h"

#include <gtest/gtest.h>

#include <string>

#include "core/url_char_warning.h"

namespace {

CStringArray Array(std::initializer_list<const wchar_t*> items) {
  CStringArray a;
  for (const wchar_t* s : items) a.Add(CString(s));
  return a;
}

TEST(ParseUrlTest, Cases) {
  const struct {
    const wchar_t* text;
    int kind;
    const wchar_t* site;
    const wchar_t* path;
  } cases[] = {
      {L"https://user:pw@example.com/a/b?x=1", 0, L"https://user:pw@example.com/", L"a/b?x=1"},
      {L"http://example.com", 0, L"http://example.com", L""},
      {L"http://example.com/", 0, L"http://example.com/", L""},
      {L"http:///example.com/x", 0, L"http:///example.com/", L"x"},
      {L"http://example.com//x", 0, L"http://example.com//x", L""},  // doubled slash: no web match
      {L"http://example.com/a\nb", 0, L"http://example.com/a\nb", L""},
      {L"http://example.com/\nb", 0, L"http://example.com/", L"\nb"},
      {L"http://", 0, L"http://", L""},
      {L"HTTP://example.com/", 0, L"HTTP://example.com/", L""},
      {L"mailto:user@example.com", 1, L"", L"user@example.com"},
      {L"user@example.com", 1, L"", L"user@example.com"},
      {L"mailto:@example.com", 1, L"", L"mailto:@example.com"},
      {L"a@b@c", 0, L"a@b@c", L""},
      {L"user@", 0, L"user@", L""},
      {L"tel:03-1234-5678", 1, L"", L"tel:03-1234-5678"},
      {L"tel:", 0, L"tel:", L""},
      {L"tel:12a", 0, L"tel:12a", L""},
      {L"just text", 0, L"just text", L""},
  };
  for (const auto& c : cases) {
    const CUrlPart p = ParseUrl(CString(c.text));
    EXPECT_EQ(p.kind, c.kind) << c.text;
    EXPECT_EQ(p.site, c.site) << c.text;
    EXPECT_EQ(p.path, c.path) << c.text;
  }
}

TEST(ParseUrlTest, SplitHostPath) {
  // Here the path ends before the "?", unlike in ParseUrl, which leaves the query in it. The file
  // name repeats the path's last part; it is not taken out of the path.
  CUrlHostPath r = SplitUrlHostPath(CString(L"http://example.com/a/b/c.html?x=1"));
  EXPECT_EQ(r.site, L"http://example.com/");
  EXPECT_EQ(r.path, L"a/b/c.html");
  EXPECT_EQ(r.fileName, L"c.html");
  EXPECT_EQ(r.query, L"?x=1");
  r = SplitUrlHostPath(CString(L"http://example.com/index.php"));
  EXPECT_EQ(r.fileName, L"index.php");
  EXPECT_EQ(r.query, L"");
  // A mail address is not cut at the "?", so the subject stays in the path.
  r = SplitUrlHostPath(CString(L"mailto:a@b.c?subject=x"));
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.path, L"a@b.c?subject=x");
  EXPECT_EQ(r.query, L"");
}

TEST(CompareUrlsTest, IgnoresTheScheme) {
  EXPECT_EQ(CompareUrlsIgnoringScheme(CString(L"http://a.com"), CString(L"https://a.com")), 0);
  // The sign comes from what follows "://". Compared whole, "https" would come after "http:" and
  // the sign would flip.
  EXPECT_LT(CompareUrlsIgnoringScheme(CString(L"https://a.com"), CString(L"http://b.com")), 0);
  EXPECT_GT(CompareUrlsIgnoringScheme(CString(L"b"), CString(L"a")), 0);
  // The scheme is skipped only when both sides have one, so these two are compared whole and
  // differ.
  EXPECT_NE(CompareUrlsIgnoringScheme(CString(L"http://a.com"), CString(L"a.com")), 0);
  EXPECT_NE(CompareUrlsIgnoringScheme(CString(L"A"), CString(L"a")), 0);
}

TEST(SortUniqueStringsTest, SortsStablyAndRemovesDuplicates) {
  CStringArray items = Array({L"https://b.com", L"", L"http://a.com", L"https://a.com", L"http://a.com", L"c"});
  SortUniqueStrings(items, true);
  ASSERT_EQ(items.GetSize(), 4);
  EXPECT_TRUE(items[0] == L"c");              // compared whole with the others: "c" < "http"
  EXPECT_TRUE(items[1] == L"http://a.com");   // equal after "://": former order kept
  EXPECT_TRUE(items[2] == L"https://a.com");
  EXPECT_TRUE(items[3] == L"https://b.com");
  // Without sorting, the first copy of each text keeps its place, so z stays before a.
  CStringArray unsorted = Array({L"z", L"a", L"z", L"", L"a"});
  SortUniqueStrings(unsorted, false);
  ASSERT_EQ(unsorted.GetSize(), 2);
  EXPECT_EQ(unsorted[0], L"z");
  EXPECT_EQ(unsorted[1], L"a");
}

// A bare host item must end where a name ends: ".com" hits "x.com/" but not "x.company". An item
// that reaches into the path may stop in mid-word, as "//x.com/a" does in "x.com/abc". An empty
// item excludes nothing, although an empty string can be found in any text.
TEST(IsUrlExcludedTest, Cases) {
  const struct {
    const wchar_t* url;
    const wchar_t* item;
    bool excluded;
  } cases[] = {
      {L"http://www.example.com/x", L"example.com", true},        // end of the host, after a dot
      {L"http://myexample.comx/x", L"example.com", false},        // glued to letters
      {L"http://a.com/?u=example.com", L"example.com", false},    // only in the query
      {L"http://a.com/dir/example.com/", L"example.com", false},  // deep in the path
      {L"http://a.com/example.com", L"/example.com", true},       // the start of the path
      {L"http://example.com", L"example.com", true},              // reaches the end
      {L"https://example.com/", L"https://", true},
      {L"http://x.com/abc", L"//x.com/a", true},                  // a slash beyond its "//"
      {L"http://x.company/abc", L".com", false},                  // runs on into letters
      {L"http://x.com/abc", L".com", true},
      {L"http://x.com/abc", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUrlExcluded(CString(c.url), Array({c.item})), c.excluded) << c.url << " / " << c.item;
  }
  EXPECT_TRUE(IsUrlExcluded(CString(L"http://www.example.com/"), Array({L"nomatch", L"example.com"})));
}

// Single UTF-16 units are judged here, so half a surrogate pair gets its own answer: 0xD840, which
// leads pairs of ideographs, is a delimiter, while 0xD83D, which leads emoji pairs, is not.
TEST(DelimiterTest, Characters) {
  const struct {
    wchar_t c;
    bool delimiter;
  } cases[] = {
      {L' ', true},    {0x3000, true},  {0x3042, true},  {0x4E00, true},  {0xFF01, true}, {L'"', true},
      {L'<', true},    {L')', true},    {0x00A0, true},  {0xD840, true},  {L'a', false},  {L'/', false},
      {0x2215, false}, {0x2044, false}, {0x29F8, false}, {0x2460, false}, {0xDD30, false}, {0xD83D, false},
      {L'-', false},   {0xFF61, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUrlDelimiterChar(c.c) != 0, c.delimiter) << std::hex << static_cast<int>(c.c);
    // A hit returns the character itself, not 1; zero means no delimiter.
    if (c.delimiter) {
      EXPECT_EQ(IsUrlDelimiterChar(c.c), c.c);
    }
  }
  EXPECT_EQ(IsUrlDelimiterCodePoint(0x1D41A), 0u);
  EXPECT_EQ(IsUrlDelimiterCodePoint(0x1F130), 0u);
  EXPECT_EQ(IsUrlDelimiterCodePoint(0x20B9F), 0x20B9Fu);  // a supplementary ideograph
  EXPECT_EQ(IsUrlDelimiterCodePoint(0x1F600), 0u);
  EXPECT_EQ(IsUrlDelimiterCodePointW(0x3000), 0x3000u);
}

// The search walks left from pos to an "http" that stands at the start of the text or after a
// delimiter, a colon, "src=" or "href=". Meeting a delimiter first gives kUrlStartNone; running
// out of text gives kUrlStartNotFound. Positions count wchar_t units, so an address behind one
// surrogate pair starts at 2.
TEST(FindUrlStartTest, Cases) {
  const struct {
    const char* what;
    // Some literals are split after \x3000 or \x2215 because a hex escape would swallow the
    // following b as another digit.
    std::wstring text;
    size_t pos;
    int start;
  } cases[] = {
      {"after a Japanese character", L"詳細はhttp://a.com/x", 12, 3},
      {"at the start", L"http://a.com", 5, 0},
      {"after href=", L"<a href=https://a.com/>", 12, 8},
      {"after src=", L"src=http://a/b", 10, 4},
      {"after a colon", L"URL:http://a", 8, 4},
      {"preceded by a letter, walk on", L"xhttp://a http", 5, kUrlStartNotFound},
      {"letter-glued, earlier start found", L"http://a/?xhttp://b", 15, 0},
      {"the start of the text comes first", L"see http://a", 2, kUrlStartNotFound},
      {"a blank between", L"http://a b", 9, kUrlStartNone},
      {"ideographic space ends it", L"http://a\x3000" L"b", 9, kUrlStartNone},
      {"slash look-alike does not end it", L"http://a\x2215" L"b", 9, 0},
      {"pair before the position", L"\xD842\xDF9Fhttp://a/\xD835\xDC1Ab", 13, 2},
      {"math letter before is no delimiter", L"\xD835\xDC1Ahttp://a", 6, kUrlStartNotFound},
      {"emoji before counts as no delimiter", L"\xD83D\xDE00http://a", 6, kUrlStartNotFound},
      {"ideograph beyond the BMP is one", L"\xD842\xDF9Fhttp://a", 6, 2},
      {"empty text", L"", 0, kUrlStartNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(FindUrlStart(c.text, c.pos), c.start) << c.what;
}

TEST(FindUrlStartTest, SrcHrefAndHttpU32) {
  // The index is that of the "=", and the name is read back from there. A letter before the name
  // does no harm, but upper case does.
  EXPECT_TRUE(IsAfterSrcOrHref(L"src=", 3));
  EXPECT_TRUE(IsAfterSrcOrHref(L"xhref=", 5));
  EXPECT_FALSE(IsAfterSrcOrHref(L"SRC=", 3));
  EXPECT_FALSE(IsAfterSrcOrHref(L"rc=", 2));
  EXPECT_TRUE(IsAfterSrcOrHrefU32(U"href=", 4));
  EXPECT_EQ(FindHttpUrlU32(U"see https://x"), 4u);
  EXPECT_EQ(FindHttpUrlU32(U"http: and http://x"), std::u32string_view::npos);  // only the first "http" counts
  EXPECT_EQ(FindHttpUrlU32(U"nothing"), std::u32string_view::npos);
}

TEST(UrlCharWarningTest, Flags) {
  const struct {
    const char* what;
    std::u32string url;
    DWORD flags;
  } cases[] = {
      {"plain", U"https://example.com/a?b=c", 0},
      {"slash look-alike", U"https://example.com\u2215evil", kUrlWarnSlashLookalike},
      {"fraction slash", U"https://a\u2044b", kUrlWarnSlashLookalike},
      {"enclosed alphanumerics", U"https://\u24D0pple.com", kUrlWarnEnclosedAlphanumeric},
      {"squared letters", U"https://\U0001F130.com", kUrlWarnEnclosedAlphanumeric},
      {"mathematical letters", U"https://\U0001D41Apple.com", kUrlWarnMathAlphanumeric},
      {"address hidden in the query", U"https://t.co/?u=https://evil", kUrlWarnUrlInQuery},
      {"http right at the question mark", U"https://t.co?http://evil", kUrlWarnUrlInQuery},
      {"a later http in the query", U"https://t.co/?a=http:x&b=http://y", kUrlWarnUrlInQuery},
      {"look-alikes after the ? do not count", U"https://t.co/?\u2215", 0},
      {"several", U"https://\u24D0\U0001D41A\u2215?https://x",
       kUrlWarnEnclosedAlphanumeric | kUrlWarnMathAlphanumeric | kUrlWarnSlashLookalike | kUrlWarnUrlInQuery},
  };
  for (const auto& c : cases) EXPECT_EQ(GetUrlCharWarningFlags(c.url), c.flags) << c.what;
  // The optional argument gathers flags over several calls: the 0x1 already there survives, while
  // the return value covers this address alone.
  DWORD acc = 0x1;
  EXPECT_EQ(GetUrlCharWarningFlags(U"https://a\u2215b", &acc), kUrlWarnSlashLookalike);
  EXPECT_EQ(acc, 0x1u | kUrlWarnSlashLookalike);
}

// One megabyte of running text and a 100 KB address: every routine reads
// them once. A routine that backtracked or rescanned would not come back.
TEST(UrlScaleTest, HugeTextAndAddress) {
  std::wstring line;
  while (line.size() < 1000000) line += L"abc http:x httpsX hrefsrc= ";
  line += L"http://end";
  EXPECT_EQ(FindUrlStart(line, line.size() - 1), static_cast<int>(line.size() - 10));
  std::wstring noDelimiter(1000000, L'h');
  EXPECT_EQ(FindUrlStart(noDelimiter, noDelimiter.size() - 1), kUrlStartNotFound);
  std::wstring pairs;
  while (pairs.size() < 1000000) pairs += L"\xD83D\xDE00h";
  EXPECT_EQ(FindUrlStart(pairs, pairs.size() - 1), kUrlStartNotFound);

  const std::wstring host(100000, L'a');
  const std::wstring address = L"https://user:pass@" + host + L"/" + std::wstring(50000, L'b');
  CUrlPart p = ParseUrl(CString(address));
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.site.GetLength(), static_cast<int>(host.size() + 19));
  const std::wstring doubled = L"https://" + host + L"//" + std::wstring(50000, L'b');
  p = ParseUrl(CString(doubled));
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.site.GetLength(), static_cast<int>(doubled.size()));  // doubled slash: the whole text
  std::wstring at(100000, L'@');
  EXPECT_EQ(ParseUrl(CString(at)).kind, 0);
  // The host's run of a's nearly matches the first item at one offset after another and fails only
  // at the b, which is costly for a search that starts over each time.
  CStringArray items = Array({L"aaaaaaaaaaaaaaaaaaaaaaaaaaab", L"example.com"});
  EXPECT_FALSE(IsUrlExcluded(CString(address), items));
  std::u32string u(1000000, U'h');
  u += U"?";
  for (int i = 0; i < 100000; ++i) u += U"http";
  EXPECT_EQ(GetUrlCharWarningFlags(u), 0u);
  EXPECT_EQ(FindHttpUrlU32(u), std::u32string_view::npos);

  CStringArray many;
  // The remainder repeats 5000 different addresses four times, with equal ones far apart in the
  // list.
  for (int i = 0; i < 20000; ++i) many.Add(CString(L"http://site") + CString(std::to_wstring(i % 5000)));
  SortUniqueStrings(many, true);
  EXPECT_EQ(many.GetSize(), 5000);
}

}  // namespace
