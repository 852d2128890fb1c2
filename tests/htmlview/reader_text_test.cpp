// What the reader sees of a mail is never the treatment's to change: CSS
// written in the text survives verbatim, while the same CSS in a style
// attribute or style sheet is still blocked. And a treated page comes out
// of a second treatment as it went in.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "htmlview/html_treatment.h"

namespace {

std::wstring Escaped(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::wstring Mail(const std::wstring& body) {
  return L"<html><head><title>CSS</title></head><body>" + body + L"</body></html>";
}

TEST(ReaderText, CssWrittenInTheTextSurvivesVerbatim) {
  const CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  const wchar_t* const texts[] = {
      L"In CSS you write background:url(x.png) (like so)",
      L"background-image: url('http://example.com/a.png');",
      L"background:url(>)",
      L"Set content: url(icon.svg); on the ::before rule",
      L"url(http://example.com/track.gif) in a sentence",
      L"Write @import url(print.css); at the top, or @import \"theme.css\";",
      L"@font-face { font-family: F; src: url(f.woff) }",
      L"width: expression(document.body.clientWidth)",
      L"background: linear-gradient(red, blue)",
  };
  for (const wchar_t* text : texts) {
    for (const wchar_t* element : {L"p", L"td", L"pre"}) {
      const std::wstring html = std::wstring(L"<") + element + L">" + Escaped(text) + L"</" + element + L">";
      const std::wstring body = std::wstring(element) == L"td" ? L"<table><tr>" + html + L"</tr></table>" : html;
      const std::wstring page = t.TreatMail(Mail(body), false);
      EXPECT_NE(std::wstring::npos, page.find(html)) << testing::PrintToString(std::wstring(text)) << "\n"
                                                     << testing::PrintToString(page);
    }
  }
}

TEST(ReaderText, BackgroundsInStylesAreStillBlocked) {
  const CHtmlTreatmentSettings settings;
  const struct {
    const char* what;
    const wchar_t* body;
  } rows[] = {
      {"style attribute", L"<div style=\"color:red;background:url(http://e.test/a.png)\">text</div>"},
      {"background-image", L"<p style='background-image: url(\"http://e.test/b.png\")'>text</p>"},
      {"content", L"<span style=\"content:url(http://e.test/c.png)\">text</span>"},
      {"style sheet", L"<style>p{background:url(http://e.test/d.png) no-repeat}</style><p>text</p>"},
      {"beside the same CSS as text",
       L"<p>background:url(x.png)</p><div style=\"background:url(http://e.test/e.png)\">text</div>"},
  };
  for (const auto& r : rows) {
    CHtmlTreatment t(settings);
    t.m_bShowImages = true;  // the image pass would hold the address back too
    const std::wstring page = t.TreatMail(Mail(r.body), false);
    EXPECT_EQ(std::wstring::npos, page.find(L"http://e.test/")) << r.what << "\n" << testing::PrintToString(page);
    EXPECT_EQ(1, t.m_nBlockResult[4]) << r.what;
    EXPECT_NE(std::wstring::npos, page.find(L"text")) << r.what;
  }
}

// The treatment without the marking that by design writes what a second
// run reads differently.
CHtmlTreatmentSettings RemovalOnly() {
  CHtmlTreatmentSettings s;
  s.detectHide = false;
  s.detectFake = false;
  return s;
}

std::wstring_view WithoutDocType(std::wstring_view page) {
  constexpr std::wstring_view kDocType = L"<!DOCTYPE html>\n";
  if (page.starts_with(kDocType)) page.remove_prefix(kDocType.size());
  return page;
}

TEST(TreatedTwice, ASecondTreatmentChangesNothing) {
  const CHtmlTreatmentSettings settings = RemovalOnly();
  const std::wstring filler = L"<p>" + std::wstring(120, L'x') + L"</p>";
  const struct {
    const char* what;
    std::wstring html;
  } rows[] = {
      // Deleted from the text once it was written back as "&gt;".
      {"css text with a bracket", L"background:url(>)"},
      {"css text in a page", Mail(L"<p>background:url(&gt;) and background:url(a.png);</p>")},
      // A bogus comment is written as a comment in front of the
      // declaration, which the next normalisation drops.
      {"bogus comment before a declaration", L"<!Dd><meta http-equiv=\"Content-Type\" content=\"text/html\">" + filler},
      {"comment before a declaration further on",
       L"<!--a--><html><head><title>" + std::wstring(100, L't') +
           L"</title><meta http-equiv=\"Content-Type\" content=\"text/html\"></head><body>" + filler},
      // A short white is written in full where '"' or ';' follows, and
      // every value is written back quoted.
      {"short white in an unquoted value", Mail(L"<table><tr><td bgcolor=#fff>cell</td></tr></table>")},
      {"short white spelled with references", Mail(L"<p title='&#35;FFFF'>#ff&#102;&#59; x</p>")},
      {"comment text in a style before a declaration",
       L"<html><head><style><!-- p{color:red} --></style><meta http-equiv=\"Content-Type\" "
       L"content=\"text/html\"></head><body>" + filler},
  };
  for (const auto& r : rows) {
    CHtmlTreatment t(settings);
    t.m_bShowImages = true;
    const std::wstring once = t.TreatMail(r.html, false);
    const std::wstring twice = t.TreatMail(once, false);
    // A page in quirks mode may be put in standards mode by the second
    // run (the normalisation reads the page's length): the document type
    // aside, it must be the same.
    EXPECT_EQ(WithoutDocType(once), WithoutDocType(twice)) << r.what;
    // Nothing written as a comment stands in front of the declaration.
    const size_t declaration = once.find(L"http-equiv");
    if (declaration != std::wstring::npos) {
      EXPECT_EQ(std::wstring::npos, once.rfind(L"<!--", declaration)) << r.what;
    }
  }
}

}  // namespace
