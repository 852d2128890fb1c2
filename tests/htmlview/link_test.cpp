/*
 * Checks how links are judged and served. CompareLinkText sets the text a reader sees against the
 * address behind it and returns warning bits; GetUrlWarningFlags looks at the characters of one
 * address, and DecodeDisguisedUrl works out where such an address really leads.
 * FindSplitUrlAnchors marks anchors that continue a URL begun in an earlier one, the case that the
 * mark argument of CompareLinkText covers. The remaining tests work on a parsed tree: finding the
 * link around a node and resolving relative addresses.
 */
#include <gtest/gtest.h>

#include "htmlview/html_treatment.h"

namespace {

class Links : public testing::Test {
 protected:
  // A new treatment for every comparison, built after the row has changed settings, so nothing
  // carries over between rows. The result checked is the return value; the bits argument is not
  // looked at.
  DWORD Compare(const wchar_t* text, const wchar_t* address, int mark = 0) {
    CHtmlTreatment t(settings);
    DWORD bits = 0;
    return t.CompareLinkText(text, address, mark, bits);
  }
  CHtmlTreatmentSettings settings;
};

TEST_F(Links, CompareLinkTextTable) {
  const struct {
    int part;
    bool trick;
    const wchar_t* text;
    const wchar_t* address;
    int mark;
    DWORD bits;
  } rows[] = {
      {0, true, L"http://www.example.com", L"http://www.example.com/", 0, 0},  // final "/" on one side
      {0, true, L"http://www.example.com/", L"http://www.example.com", 0, 0},
      {0, true, L"http://www.example.com/a", L"http://mail.example.com/b", 0, 0},  // same domain
      {0, true, L"http://example.com", L"http://exbmple.com", 0, kFakeLinkText},
      {0, true, L"http://example.com", L"http://www.example.com", 0, 0},
      {0, true, L"  http://a.example.com", L"http://b.example.com", 0, 0},
      {0, true, L"http://a.example.com", L"http://a.evil.com", 0, kFakeLinkText},
      // Dots are looked for inside the host only: a dotless host compares
      // as a whole, and dots in the path do not make it look like a domain.
      {0, true, L"http://localhost/a.b.c", L"http://localhost/x", 0, 0},
      {0, true, L"http://intranet/x.y.z", L"http://evil/x.y.z", 0, kFakeLinkText},
      {0, true, L"http://example.com/a.b", L"http://evil.com/a.b", 0, kFakeLinkText},
      {1, true, L"http://www.example.com", L"http://example.com", 0, kFakeLinkText},
      {1, true, L"http://WWW.Example.com/x", L"http://www.example.com/y", 0, 0},
      {2, true, L"http://example.com/a", L"http://example.com/b", 0, kFakeLinkText},
      {2, true, L"http://example.com/a", L"http://example.com/a", 0, 0},
      {0, true, L"click here", L"http://evil.com", 0, 0},
      {0, true, L"click here", L"http://evil.com", 1, kFakeLinkText},  // continues a split URL
      {0, true, L"http://example.com", L"mailto:a@example.com", 0, kFakeLinkText},
      {0, true, L"http://example.com", L"http://example.com\u2215evil", 0, kFakeSlash},
      {0, false, L"http://example.com", L"http://example.com\u2215evil", 0, kFakeLinkText},
      {0, true, L"http://example.com", L"http://\u2460xample.com", 0, kFakeEnclosed},
      {0, true, L"http://example.com", L"http://example.com/r?u=https://evil.com/?x", 0, kFakeRedirect},
      {0, true, L"http://example.com", L"http://example.com/r?u=evil", 0, 0},
      // Mathematical letters in the text are read as the letters they copy.
      {0, true, L"http://\xD835\xDC1E" L"xample.com", L"http://example.com", 0, 0},
  };
  for (const auto& r : rows) {
    settings.detectFakePart = r.part;
    settings.detectFakeByTrickChar = r.trick;
    EXPECT_EQ(r.bits, Compare(r.text, r.address, r.mark)) << testing::PrintToString(std::wstring(r.text)) << " / "
                                                       << testing::PrintToString(std::wstring(r.address));
  }
}

// Characters above U+FFFF are written as two surrogates: D835 DC00 is 0x10000 + 0x35 * 0x400 =
// U+1D400, a mathematical letter.
TEST(UrlWarningFlags, CodePointsAndTheBrokenSurrogateFallback) {
  EXPECT_EQ(kFakeMath, CHtmlTreatment::GetUrlWarningFlags(L"http://\xD835\xDC00.com"));
  EXPECT_EQ(kFakeEnclosed, CHtmlTreatment::GetUrlWarningFlags(L"http://\xD83C\xDD10.com"));  // U+1F110
  DWORD acc = 1;
  // The lone surrogate D800 does not stop the check: the slash before it and the redirect after it
  // are both reported.
  EXPECT_EQ(kFakeSlash | kFakeRedirect,
            CHtmlTreatment::GetUrlWarningFlags(L"http://a\u2044b\xD800?x=http://evil", &acc));
  // The accumulator keeps the 1 it came with and gains the new bits, while the return value holds
  // those of this URL alone.
  EXPECT_EQ(1u | kFakeSlash | kFakeRedirect, acc);
}

// False means there was nothing to decode, and out keeps its old content. True means out holds the
// plain address.
TEST(DisguisedUrl, DecodesTheRealDestination) {
  std::wstring out = L"unchanged";
  EXPECT_FALSE(CHtmlTreatment::DecodeDisguisedUrl(L"http://example.com/a", out));
  EXPECT_EQ(L"unchanged", out);
  // What stands before the "@" is user information, not the host, so the part with bank.com is
  // dropped. %41 is the letter A.
  EXPECT_TRUE(CHtmlTreatment::DecodeDisguisedUrl(L"https://bank.com\u2215login@evil.net/%41", out));
  EXPECT_EQ(L"https://evil.net/A", out);
  // Squared and negative circled capitals become lower-case letters.
  EXPECT_TRUE(CHtmlTreatment::DecodeDisguisedUrl(L"http://\xD83C\xDD30\xD83C\xDD51\xD83C\xDD72.com", out));
  // Each letter follows from its place in its run: U+1F130 is first in the one from U+1F130,
  // U+1F151 second in the one from U+1F150, U+1F172 third in the one from U+1F170, which gives a,
  // b, c.
  EXPECT_EQ(L"http://abc.com", out);
  // A broken surrogate by itself is no disguise.
  EXPECT_FALSE(CHtmlTreatment::DecodeDisguisedUrl(L"http://a\xD800", out));
}

// A closing bracket, a ">" and the invisible U+200C all end the address. Without one in the text,
// out is left as it was, which the preset "before" shows.
TEST(ExtractUrl, StopsAtTheFirstDelimiter) {
  const struct {
    const wchar_t* text;
    const wchar_t* url;
  } rows[] = {
      {L"see (http://example.com/a) now", L"http://example.com/a"},
      {L"go http://example.com/a\u200Cb", L"http://example.com/a"},
      {L"<http://e.com/x>", L"http://e.com/x"},
      {L"no address", L"before"},
  };
  for (const auto& r : rows) {
    std::wstring out = L"before";
    CHtmlTreatment::ExtractUrlFromText(r.text, out);
    EXPECT_EQ(r.url, out) << r.text;
  }
}

TEST(SplitAnchors, AUrlShownAsThreeAnchorsMarksTheSecondAndThird) {
  CHtmlDocument doc;
  ASSERT_TRUE(doc.Parse(
      L"<body><p id=p><a href=\"http://a\">http://exa</a><a href=\"http://b\">mple.co</a>"
      L"<a href=\"http://c\">m/path more</a> tail <a href=\"http://d\">http://other.com</a><b>x</b>"
      L"<a href=\"http://e\">http://x.</a><span>y</span><a href=\"http://f\">jp</a></p></body>"));
  const CHtmlNode& p = *doc.GetBody()->children[0];
  std::vector<int> marks;
  CHtmlTreatment::FindSplitUrlAnchors(p, marks);
  EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 0, 0, 0, 0, 0}), marks);
}

// The search starts at the b element and climbs to the anchor around it. The target attribute is
// emptied but stays in place, and m_bTargetCleared tells the caller so.
TEST(LinkServices, GetLinkClimbsAndClearsTheTarget) {
  CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  CHtmlDocument doc;
  ASSERT_TRUE(doc.Parse(L"<body><a href=\"http://e.com/\" target=\"_blank\"><img src=x><b>t</b></a></body>"));
  CHtmlNode& a = *doc.GetBody()->children[0];
  std::wstring link;
  int index = -1;
  t.GetLink(*a.children[1], link, &index);
  EXPECT_EQ(L"http://e.com/", link);
  EXPECT_TRUE(t.m_bTargetCleared);
  EXPECT_EQ(L"", *a.GetAttribute("target"));
  EXPECT_EQ(3, index);  // html 0, head 1, body 2, a 3
  // With no anchor above the node, the link is emptied and the flag from the previous call is
  // reset. The index argument can be left out.
  t.GetLink(*doc.GetBody(), link);
  EXPECT_EQ(L"", link);
  EXPECT_FALSE(t.m_bTargetCleared);
}

TEST(LinkServices, RelativeAddressesResolveAgainstTheBase) {
  CHtmlDocument doc;
  ASSERT_TRUE(doc.Parse(
      L"<body><a href=\"/x\">1</a><a href=\"y\">2</a><a href=\"about:blank\">3</a>"
      L"<a href=\"http://keep\">4</a><a href=\"mailto:a@b\">5</a><div><a href=\"about:blank/z\">6</a></div></body>"));
  CHtmlTreatment::ResolveRelativeLinks(*doc.GetBody(), L"http://base.com/");
  std::vector<CHtmlNode*> anchors;
  CollectElements(*doc.GetBody(), "a", anchors);
  std::vector<std::wstring> hrefs;
  for (CHtmlNode* a : anchors) hrefs.push_back(*a->GetAttribute("href"));
  EXPECT_EQ((std::vector<std::wstring>{L"http://base.com/x", L"http://base.com/y", L"http://base.com/", L"http://keep",
                                       L"mailto:a@b", L"http://base.com/z"}),
            hrefs);
  // A second run with another base leaves an absolute address alone.
  CHtmlTreatment::ResolveRelativeLinks(*doc.GetBody(), L"http://b2");
  EXPECT_EQ(L"http://keep", *anchors[3]->GetAttribute("href"));
}

}  // namespace
