// The treated page on its own: read again as a browser would read it, with
// the protections of a first start on, nothing in it runs, frames, loads a
// style sheet, a web font or another resource, and no markup hidden in the
// mail comes back as elements.
#include <gtest/gtest.h>

#include "fuzz/treated_page_check.h"
#include "htmlview/html_treatment.h"

namespace {

using treated_page_check::FindLiveContent;

// With no treatment passed in, the page goes through one made for this call, so its counts and
// switches cannot carry over to the next page; the const settings are shared between calls.
std::wstring Treat(const std::wstring& html, CHtmlTreatment* pTreatment = nullptr) {
  static const CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  return (pTreatment ? *pTreatment : t).TreatMail(html, false);
}

// A reader that runs scripts takes a noscript for raw text up to the
// first "</noscript": what it sees of the page is what is left when each
// such stretch is cut out.
std::wstring AsReadWithScripts(std::wstring page) {
  // Lowers A to Z alone, one character for one (N, 78, becomes n, 110), so a position found in the
  // lowered copy is also right in page, which keeps its own case.
  auto lower = [](std::wstring s) {
    for (wchar_t& c : s) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    return s;
  };
  // After a cut the search goes on from the same position, where the end tag now stands; its slash
  // keeps it from matching, so the loop moves forward. The page is lowered again on each turn
  // because the erase has shifted the text.
  for (size_t open = lower(page).find(L"<noscript"); open != std::wstring::npos;
       open = lower(page).find(L"<noscript", open)) {
    // The end tag is looked for from the start tag's closing bracket on. Without a bracket gt is
    // npos, the next find gives npos too, and the rest of the page is cut.
    const size_t gt = page.find(L'>', open);
    const size_t close = lower(page).find(L"</noscript", gt);
    // The cut stops before the end tag, which stays behind as a stray one. With "a" before, "b"
    // inside and "c" after the element, 11 characters go from position 1, and "a", the end tag and
    // "c" remain.
    page.erase(open, (close == std::wstring::npos ? page.size() : close) - open);
  }
  return page;
}

// Each row is checked twice: untreated it must count as live, treated it must not. A new row
// therefore has to be something FindLiveContent recognises.
TEST(StandalonePage, NoReferenceKindStaysLive) {
  struct Row {
    const char* what;
    const wchar_t* body;
  };
  // Several rows depend on how a reader decodes them. The entity for character 9 is a tab, which
  // URL parsing drops, so the scheme reads javascript. In the style sheets \69 is "i" and \72 is
  // "r"; the letter after each is no hex digit and ends the escape, which gives @import and url.
  const Row rows[] = {
      {"script with a source", L"<script src=http://e.test/x.js></script>"},
      {"script end tag with a blank", L"<script>alert(1)</script >after"},
      {"unclosed iframe", L"<iframe src=http://e.test/f.html>"},
      {"object", L"<object data=http://e.test/x.swf></object>"},
      {"embed", L"<embed src=http://e.test/e.swf>"},
      {"frameset", L"<frameset><frame src=http://e.test/f.html></frameset>"},
      {"onerror", L"<img src=x onerror=alert(1)>"},
      {"ontoggle", L"<details open ontoggle=alert(1)><summary>s</summary></details>"},
      {"body onload", L"<body onload=alert(1)>t"},
      {"javascript with an entity tab", L"<a href=\"jav&#x09;ascript:alert(1)\">t</a>"},
      {"javascript after a control character", L"<a href=\"&#1; javascript:alert(1)\">t</a>"},
      {"vbscript", L"<a href=\"VBScript:msgbox(1)\">t</a>"},
      {"formaction", L"<form><button formaction=\"javascript:alert(1)\">b</button></form>"},
      {"svg link", L"<svg><a xlink:href=\"javascript:alert(1)\"><text>t</text></a></svg>"},
      {"svg animation", L"<svg><a><animate attributeName=href to=javascript:alert(1) /><text>t</text></a></svg>"},
      {"svg use", L"<svg><use href=\"http://e.test/s.svg#a\"/></svg>"},
      {"import without a blank", L"<style>@import\"http://e.test/a.css\";p{}</style>"},
      {"import with an escape", L"<style>@\\69mport url(http://e.test/a.css);</style>"},
      {"import after a comment", L"<style>@import/**/'http://e.test/a.css';</style>"},
      {"import in svg", L"<svg><style>@import url(http://e.test/a.css);</style></svg>"},
      {"web font with an escape", L"<style>@font-face{font-family:x;src:u\\72l(http://e.test/f.woff)}</style>"},
      {"link in single quotes", L"<link rel=stylesheet href='http://e.test/a.css'>"},
      {"link without quotes", L"<link rel=stylesheet href=http://e.test/a.css>"},
      {"meta refresh", L"<meta http-equiv=refresh content=\"0;url=http://e.test/\">"},
      {"meta policy", L"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src *\">"},
      {"base", L"<base href=\"http://e.test/\"><a href=x>t</a>"},
      {"ping", L"<a href=\"http://e.test/\" ping=\"http://e.test/track\">t</a>"},
      {"bgsound", L"<bgsound src=http://e.test/s.wav>"},
  };
  for (const Row& r : rows) {
    // An explicit body start tag makes an HTML parser ignore a frameset that follows it, so this
    // row goes in without one; otherwise it would fail the check for live content before the
    // treatment.
    const bool frames = std::wstring_view(r.body).starts_with(L"<frameset");
    const std::wstring html =
        std::wstring(frames ? L"<html><head></head>" : L"<html><head></head><body>") + r.body + L"</body></html>";
    // Fatal, unlike the check after the treatment: a row that shows nothing live beforehand would
    // pass that one without proving anything.
    ASSERT_NE("", FindLiveContent(html)) << r.what << ": the row shows nothing live";
    const std::wstring page = Treat(html);
    EXPECT_EQ("", FindLiveContent(page)) << r.what;
  }
}

// A comment ends where the page's parser ends it: a background in a style
// attribute after "<!-->", "<!--->" or "--!>" is live in the page, and goes
// on the first treatment, also with the mail's images shown (the image
// pass then leaves it to the background blocker).
TEST(StandalonePage, BackgroundsAfterEveryEndOfACommentGo) {
  // Crossed with the two styles this gives eight pages.
  const wchar_t* const comments[] = {L"<!-->", L"<!--->", L"<!-- a --!>", L"<!-- a -->"};
  const wchar_t* const styles[] = {L"background:url('http://e.test/b.png')", L"content:url(http://e.test/c.png)"};
  for (const wchar_t* comment : comments) {
    for (const wchar_t* style : styles) {
      static const CHtmlTreatmentSettings settings;
      // A new treatment for each page, because the count checked below has to belong to this page
      // alone. The image switch must be set before TreatMail runs.
      CHtmlTreatment t(settings);
      t.m_bShowImages = true;
      const std::wstring html = std::wstring(L"<html><body>") + comment + L"<div style=\"" + style + L"\">t</div></body></html>";
      const std::wstring page = t.TreatMail(html, false);
      // The host stands nowhere but in the style, so its absence from the whole page shows that
      // the reference went, whatever the rest of the attribute looks like.
      EXPECT_EQ(std::wstring::npos, page.find(L"e.test")) << CStringA(comment).GetString() << " " << CStringA(style).GetString();
      EXPECT_EQ(1, t.m_nBlockResult[4]) << CStringA(comment).GetString();
    }
  }
}

// The switch at index 0 has to be set before the treatment. The mail holds a handler and a script
// element, and both must come through unchanged; the found entry is still 1, not 2, so it does not
// add the two up.
TEST(StandalonePage, ScriptsStayWhereTheMailEnablesThem) {
  CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  t.m_bEnableKind[0] = true;
  const std::wstring page = t.TreatMail(L"<html><body><p onclick=\"go()\">t</p><script>x()</script></body></html>",
                                        false);
  EXPECT_NE(std::wstring::npos, page.find(L"onclick=\"go()\""));
  EXPECT_NE(std::wstring::npos, page.find(L"<script>x()</script>"));
  EXPECT_EQ(0, t.m_nBlockResult[0]);
  EXPECT_EQ(1, t.m_nBlockResult[5]);  // found, not removed
}

// Cutting the inner element joins the text on both sides of it: "scr" and "ipt" become a script
// tag, "o" and "nerror" a handler. The script blocker is tried alone first, then the whole
// treatment on the untouched html.
TEST(StandalonePage, CuttingAnInnerTagMakesNoNewOne) {
  const struct {
    const wchar_t* body;
    bool textPhaseCatches;  // the script blocker alone leaves no such tag
  } rows[] = {
      {L"<scr<script>x</script>ipt src=http://e.test/x.js></script>", true},
      {L"<ifr<iframe></iframe>ame src=http://e.test/f.html></iframe>", true},
      {L"<img src=x o<script></script>nerror=alert(1)>", false},
  };
  for (const auto& r : rows) {
    const std::wstring html = std::wstring(L"<html><body>") + r.body + L"</body></html>";
    CHtmlTreatmentSettings settings;
    CHtmlTreatment t(settings);
    std::wstring text = html;
    // The same string is passed as source and result, so the blocker has to cope with working in
    // place. It reports 1 for the handler row too, where the joined text is left to the later
    // steps.
    EXPECT_EQ(1, t.BlockScripts(text, text, 1));
    if (r.textPhaseCatches) {
      EXPECT_EQ(std::wstring::npos, text.find(L"<script")) << testing::PrintToString(text);
      EXPECT_EQ(std::wstring::npos, text.find(L"<iframe")) << testing::PrintToString(text);
    }
    EXPECT_EQ("", FindLiveContent(Treat(html))) << testing::PrintToString(std::wstring(r.body));
  }
}

// The rows hide an image with a handler in an attribute value, a style or a comment. A reader that
// ends the enclosing element at the first matching end tag would see that image as an element.
TEST(StandalonePage, MarkupInsideAttributeValuesStaysText) {
  const wchar_t* const rows[] = {
      L"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></p></noscript>",
      L"<noscript><style></noscript><img src=x onerror=alert(1)></style></noscript>",
      L"<noscript><!-- </noscript><img src=x onerror=alert(1)> --></noscript>",
      L"<svg></p><style><a id=\"</style><img src=x onerror=alert(1)>\"></a></style></svg>",
  };
  for (const wchar_t* body : rows) {
    const std::wstring page = Treat(std::wstring(L"<html><body>") + body + L"</body></html>");
    EXPECT_EQ("", FindLiveContent(page)) << testing::PrintToString(page);
    // The same page read the other way: a noscript that is harmless as parsed markup can end early
    // as raw text and release what follows, so both readings must find nothing.
    EXPECT_EQ("", FindLiveContent(AsReadWithScripts(page))) << testing::PrintToString(page);
  }
  const std::wstring page = Treat(L"<html><body><p title=\"<b>a</b> &amp; &quot;q&quot;\u00a0\">t</p></body></html>");
  // Angle brackets in a value are written as entities, so no reader can take them for a tag. The
  // entities of the mail are decoded once and written once: &amp; comes back as itself, not
  // doubled, and the no-break space is written by name.
  EXPECT_NE(std::wstring::npos, page.find(L"title=\"&lt;b&gt;a&lt;/b&gt; &amp; &quot;q&quot;&nbsp;\""));
}

TEST(StandalonePage, SerialisationKeepsForeignNamesAndBreaks) {
  const std::wstring page = Treat(
      L"<html><body><svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><a xlink:href=\"http://e.test/\" "
      L"xml:lang=\"ja\"><text>t</text></a><unknown/></svg><pre>\n\nx</pre><plaintext>a</b>"
      L"</body></html>");
  EXPECT_NE(std::wstring::npos, page.find(L"<a xlink:href=\"http://e.test/\" xml:lang=\"ja\">")) << page;
  EXPECT_NE(std::wstring::npos, page.find(L"xmlns:xlink=")) << page;
  // An HTML parser drops one line break directly after a pre start tag. Of the two in the mail one
  // reaches the tree, so the writer has to put one back, or each further treatment would lose a
  // line.
  EXPECT_NE(std::wstring::npos, page.find(L"<pre>\n\nx</pre>")) << page;
  // A plaintext element has no end tag and would swallow the rest of the page when read again. It
  // is written as a pre instead, with the markup-like text in it escaped.
  EXPECT_NE(std::wstring::npos, page.find(L"<pre>a&lt;/b&gt;")) << page;
  // Treated again, the page is the same page (a longer page may be given
  // standards mode).
  EXPECT_EQ(treated_page_check::WithoutDocType(page), treated_page_check::WithoutDocType(Treat(page)));
}

// With the base gone, relative links would have nothing to resolve against, so they must be made
// absolute first. Against dir/page.html?q#f, rel.html replaces the last path segment, /root the
// whole path, and //other.test/x all but the scheme; #top keeps the path and query, ?p=1 the path
// alone.
TEST(StandalonePage, RelativeLinksTakeTheBaseThatGoes) {
  const std::wstring page = Treat(
      L"<html><head><base href=\"http://e.test/dir/page.html?q#f\"></head><body>"
      L"<a href=\"rel.html\">1</a><a href=\"/root\">2</a><a href=\"//other.test/x\">3</a>"
      L"<a href=\"#top\">4</a><a href=\"?p=1\">5</a><a href=\"https://abs.test/\">6</a></body></html>");
  EXPECT_EQ(std::wstring::npos, page.find(L"<base"));
  for (const wchar_t* href : {L"http://e.test/dir/rel.html", L"http://e.test/root", L"http://other.test/x",
                              L"http://e.test/dir/page.html?q#top", L"http://e.test/dir/page.html?p=1",
                              L"https://abs.test/"}) {
    EXPECT_NE(std::wstring::npos, page.find(std::wstring(L"href=\"") + href + L"\"")) << href;
  }
}

}  // namespace
