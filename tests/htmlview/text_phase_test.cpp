/*
 * Exercises the steps of the treatment that work on strings: normalising a page, blocking scripts,
 * imports, links, fonts and backgrounds, flattening gradients, listing addresses, matching
 * exclusion lists and removing reserved marks. Each step is called directly with a small input and
 * its exact output compared, so one step's result does not depend on another having run. The
 * TextPhase fixture gives each test a new treatment with default settings; the static helpers are
 * tested without it.
 */
#include <gtest/gtest.h>

#include "htmlview/html_treatment.h"

namespace {

class TextPhase : public testing::Test {
 protected:
  CHtmlTreatmentSettings settings;
  // Built from settings, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  CHtmlTreatment t{settings};
};

// Filler without markup, used to bring a page over or under the lengths at which the normalisation
// behaves differently.
std::wstring Pad(size_t n) { return std::wstring(n, L'x'); }

TEST_F(TextPhase, PlainTextIsWrappedEscapedAndKeepsItsLineBreaks) {
  const std::wstring body = L"Mail from <a@b> & friends\nsecond line " + Pad(120);
  std::wstring out;
  t.NormalizeHtml(body, out, true);
  EXPECT_EQ(L"<html><head></head><body style = 'font-family: \"メイリオ\"; font-size: 9.0pt; white-space: pre-wrap;'>\n"
            L"Mail from &lt;a@b&gt; &amp; friends\nsecond line " + Pad(120) + L"\n</body></html>",
            out);
  // Without the flag it only gains the closing tag.
  t.NormalizeHtml(body, out, false);
  EXPECT_EQ(body + L"</html>", out);
  // A page under 200 characters is never searched for its html tag.
  t.NormalizeHtml(L"<html><body>short</body></html>", out, true);
  // With the flag set, a page whose html tag was not looked for is taken as plain text, so its own
  // tags come out escaped.
  EXPECT_NE(std::wstring::npos, out.find(L"&lt;html&gt;"));
}

TEST_F(TextPhase, NormalizeHtmlTable) {
  // The 220 letters bring the rows built on this over the 200 characters from which the html tag
  // is searched. The rows with a p tag stay below that and still get the closing tag and the full
  // white.
  const std::wstring tail = L"<body>" + Pad(220) + L"</body>";
  const struct {
    std::wstring in, out;
  } rows[] = {
      // Bare html tag, no DOCTYPE: both added; the closing tag is there.
      {L"<html>" + tail + L"</html>", L"<!DOCTYPE html>\r\n<html><head></head>" + tail + L"</html>"},
      // Attributes on the tag: only the head.
      {L"<html lang=\"ja\">" + tail + L"</html>", L"<html lang=\"ja\"><head></head>" + tail + L"</html>"},
      // A DOCTYPE already there.
      {L"<!DOCTYPE html><html>" + tail, L"<!DOCTYPE html><html><head></head>" + tail + L"</html>"},
      // Short white forms written in full.
      {L"<p style=\"color:#fff;background:#FFFF\">" + Pad(100),
       L"<p style=\"color:#ffffff;background:#ffffff\">" + Pad(100) + L"</html>"},
      {L"<p style=\"color:#ffffff;\">", L"<p style=\"color:#ffffff;\"></html>"},
  };
  for (const auto& r : rows) {
    std::wstring out;
    t.NormalizeHtml(r.in, out, false);
    EXPECT_EQ(r.out, out) << testing::PrintToString(r.in);
  }
}

TEST_F(TextPhase, CommentBeforeAnEarlyContentTypeGoes) {
  const std::wstring meta = L"<meta http-equiv=\"Content-Type\" content=\"text/html\">";
  const std::wstring rest = L"<!-- after -->" + Pad(200) + L"</html>";
  std::wstring out;
  t.NormalizeHtml(L"<!-- x -->" + meta + rest, out, false);
  // Only the comment in front of the declaration goes; the one after it stays. Here the
  // declaration starts at character 10.
  EXPECT_EQ(meta + rest, out);
  // Past the first 100 characters nothing is removed.
  const std::wstring late = L"<!-- x -->" + Pad(100) + meta + rest;
  // The same comment now has the declaration at character 110, beyond the limit, so the page comes
  // back whole.
  t.NormalizeHtml(late, out, false);
  EXPECT_EQ(late, out);
}

TEST_F(TextPhase, BlockersInBothModes) {
  const struct {
    // Index into the array of blockers in the loop below.
    int kind;
    std::wstring in;
    // Expected counts for mode 0, which only looks, and mode 1, which deletes. They differ for the
    // iframe row: 0 and 1.
    int detect, remove;
    std::wstring removed;
  } rows[] = {
      {0, L"a<script src=x>alert(1)</script>b", 1, 1, L"ab"},
      {0, L"a<SCRIPT>\nx\n</Script>b", 1, 1, L"ab"},
      {0, L"a<iframe src=x></iframe>b", 0, 1, L"ab"},  // frames only removed
      {0, L"a<script>never closed", 0, 0, L"a<script>never closed"},
      // The lazy tail takes nothing: a media list after url() stays.
      {1, L"<style>x@import url('http://e/a.css') screen;y</style>", 1, 1, L"<style>x screen;y</style>"},
      {1, L"<style>x@import \"http://e/a.css\";y</style>", 1, 1, L"<style>xy</style>"},
      {2, L"<link rel=stylesheet href=\"http://e/a.css\">t", 1, 1, L"t"},
      {2, L"<link rel=stylesheet>t", 0, 0, L"<link rel=stylesheet>t"},
      {3, L"<style>s@font-face { font-family: F; src: url(http://e/f.woff) }e</style>", 1, 1, L"<style>se</style>"},
      {4, L"<div style=\"background-image:url('http://e/b.jpg');color:red\">", 1, 1,
       L"<div style=\"color:red\">"},
      {4, L"<STYLE>p{content: url(http://e/c.png);}</style>", 1, 1, L"<STYLE>p{}</style>"},
      {4, L"<style>p{background:#fff;}</style>", 0, 0, L"<style>p{background:#fff;}</style>"},
      // A deletion that joins a new declaration is deleted again.
      {4, L"<p style=\"backgrounbackground:url(a);d:url(b)\">", 1, 1, L"<p style=\"\">"},
      // The CSS blockers act on style sheets and style attributes only:
      // CSS in the text, in another attribute or in a comment stays.
      {4, L"<p>In CSS you write background:url(x.png) (like so)</p>", 0, 0,
       L"<p>In CSS you write background:url(x.png) (like so)</p>"},
      {4, L"background:url(>)", 0, 0, L"background:url(>)"},
      {4, L"<p title=\"background:url(x)\">t</p><!-- content:url(y) -->", 0, 0,
       L"<p title=\"background:url(x)\">t</p><!-- content:url(y) -->"},
      {1, L"<p>Write @import url(a.css); first</p>", 0, 0, L"<p>Write @import url(a.css); first</p>"},
      {3, L"<p>@font-face { src: url(f.woff) }</p>", 0, 0, L"<p>@font-face { src: url(f.woff) }</p>"},
      // A match that starts in the text does not hide one in the style.
      {4, L"background: <p style=\"background:url(x)\">", 1, 1, L"background: <p style=\"\">"},
  };
  for (const auto& r : rows) {
    using Fn = int (CHtmlTreatment::*)(const std::wstring&, std::wstring&, int);
    // The order must follow the kind numbers of the rows: 0 scripts, 1 imports, 2 links, 3 font
    // faces, 4 backgrounds.
    const Fn fns[] = {&CHtmlTreatment::BlockScripts, &CHtmlTreatment::BlockImports, &CHtmlTreatment::BlockLinks,
                      &CHtmlTreatment::BlockFontFaces, &CHtmlTreatment::BlockBackgroundImages};
    std::wstring out = L"untouched";
    EXPECT_EQ(r.detect, (t.*fns[r.kind])(r.in, out, 0)) << testing::PrintToString(r.in);
    // Looking must not write to the output, even when something was found; a caller can pass a
    // string it still needs.
    EXPECT_EQ(L"untouched", out);
    // A row without a match expects its input back, so the output starts as a copy of it.
    out = r.in;
    // In the row with the joined declaration, deleting "background:url(a);" leaves "backgroun"
    // directly before "d:url(b)", which together form a new background. That goes too, yet the
    // count stays 1.
    EXPECT_EQ(r.remove, (t.*fns[r.kind])(r.in, out, 1)) << testing::PrintToString(r.in);
    EXPECT_EQ(r.removed, out);
  }
}

TEST_F(TextPhase, GradientsAndColours) {
  std::wstring out;
  EXPECT_TRUE(t.FixLinearGradients(L"<td style=\"background: linear-gradient(to right, red, #00f)\">", out));
  // The gradient becomes one flat colour, the mean of its stops: red FF0000 and blue 0000FF give
  // 255 / 2 = 127, or 7f, for red and blue and 0 for green. The piece "to right" is no colour and
  // does not count.
  EXPECT_EQ(L"<td style=\"background:#7f007f;\">", out);
  out = L"same";
  EXPECT_FALSE(t.FixLinearGradients(L"background: linear-gradient(to right, red)", out));
  // When nothing is replaced the output keeps what it held, so a caller must go by the return
  // value.
  EXPECT_EQ(L"same", out);
  // rgb() falls apart at its commas and gives no colour.
  EXPECT_FALSE(t.FixLinearGradients(L"background:linear-gradient(rgb(1,2,3), rgb(4,5,6))", out));

  const struct {
    const wchar_t* piece;
    int value;
  } rows[] = {
      {L"#abc", 0xAABBCC},  {L"#A0B0C0", 0xA0B0C0}, {L"#12345", -1},        {L"Navy", 0x000080},
      {L"red 10%", 0xFF0000}, {L"to", -1},          {L"45deg", -1},         {L"rgb(1, 2, 3)", 0x010203},
      {L"rgba(300,0,0,0.5)", 0xFF0000}, {L"rgb(1", -1}, {L"rebeccapurple", -1},
  };
  // Three digits are doubled, so #abc is AABBCC, and five are refused. A stop's position after the
  // name is ignored, a channel above 255 is capped, as 300 is here, and alpha is dropped. Names
  // match in either case, unlike in LookUpCssColorName.
  for (const auto& r : rows) EXPECT_EQ(r.value, CHtmlTreatment::ParseCssColorToken(r.piece)) << r.piece;
  int c = 0;
  EXPECT_FALSE(CHtmlTreatment::ParseHexColor(L"#zz0000", c));
  // The leading # is optional here.
  EXPECT_TRUE(CHtmlTreatment::ParseHexColor(L"fff", c));
  EXPECT_EQ(0xFFFFFF, c);
}

TEST(ExclusionLists, MatchHostsAndAddressesNotSubstrings) {
  const std::vector<std::wstring> senders = {L"boss@example.com", L"@partner.jp", L"trusted.org", L""};
  const struct {
    const wchar_t* sender;
    bool excluded;
  } rows[] = {
      {L"boss@example.com", true},   {L"BOSS@Example.com", true},     {L"xboss@example.com", false},
      {L"boss@example.com.evil", false}, {L"a@partner.jp", true},     {L"a@mail.partner.jp", true},
      {L"a@notpartner.jp", false},   {L"a@trusted.org", true},        {L"trusted.org@evil.net", false},
      {L"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.excluded, CHtmlTreatment::IsSenderExcluded(r.sender, senders)) << r.sender;

  // A bare host covers itself and its subdomains. An entry with a scheme and path covers what lies
  // below that path, ending at a slash: /img/a.png matches and /imgx does not.
  const std::vector<std::wstring> urls = {L"example.com", L"https://cdn.shop.jp/img", L""};
  const struct {
    const wchar_t* url;
    bool listed;
  } urlRows[] = {
      {L"http://example.com/a.png", true},         {L"https://img.example.com/a.png", true},
      {L"http://example.com.evil.net/a", false},   {L"http://evil.net/?u=example.com", false},
      {L"http://user@example.com:8080/x", true},   {L"https://cdn.shop.jp/img/a.png", true},
      {L"https://cdn.shop.jp/imgx", false},        {L"https://cdn.shop.jp.evil/img", false},
      {L"cid:abc@example.com", false},
  };
  for (const auto& r : urlRows) EXPECT_EQ(r.listed, CHtmlTreatment::IsUrlListed(r.url, urls)) << r.url;
}

TEST_F(TextPhase, CollectQueries) {
  const std::wstring html =
      L"<style>@import url('http://e/a.css'); @import \"http://e/b.css\";"
      L"@font-face{src:url(http://e/f.woff)} p{background: url( \"http://e/bg.png\");}</style>"
      L"<link rel=x href=\"http://e/l.css\"><script src=\"http://e/s.js\"></script><script>var a=1;</script>";
  std::vector<std::wstring> list;
  EXPECT_EQ(2, t.CollectImportUrls(html, list));
  // The list is not in page order: b.css, written without url(), comes before a.css, which stands
  // first in the style sheet.
  EXPECT_EQ((std::vector<std::wstring>{L"http://e/b.css", L"http://e/a.css"}), list);
  // The collecting methods append, so the list has to be emptied between kinds.
  list.clear();
  EXPECT_EQ(1, t.CollectFontFaceUrls(html, list));
  EXPECT_EQ(L"http://e/f.woff", list[0]);
  list.clear();
  EXPECT_EQ(1, t.CollectBackgroundImageUrls(html, list));
  // The quotes and the blank inside url( ) are not part of the address.
  EXPECT_EQ(L"http://e/bg.png", list[0]);
  list.clear();
  EXPECT_EQ(1, t.CollectLinkUrls(html, list));
  EXPECT_EQ(1, t.CollectScriptUrls(html, list));
  // Not cleared after the link, so the script lands at index 1. The script without a src is not
  // counted here; CollectEmbeddedScripts lists that kind.
  EXPECT_EQ(L"http://e/s.js", list[1]);
  list.clear();
  EXPECT_EQ(1, t.CollectEmbeddedScripts(L"<script>" + Pad(400) + L"</script>", list));
  // A long script is listed cut short: 400 letters come back as an entry of 303 characters.
  EXPECT_EQ(303u, list[0].size());
}

TEST(ReservedMarks, TheMailsOwnMarksAreRemovedBeforeTreatment) {
  const struct {
    std::wstring in, out;
  } rows[] = {
      {L"<img srcbak=\"http://e/x\" src=a>", L"<img  src=a>"},
      {L"<IMG SRCFLAG=0 srccid='cid:x'src=a>", L"<IMG  src=a>"},
      {L"<span QuillonAttribute=\"0\">t</span>", L"<span >t</span>"},
      {L"<img/srcbak=x/src=a>", L"<img/>"},  // an unquoted value runs over "/"
      {L"<img/srcbak=x src=a>", L"<img/ src=a>"},
      {L"<p title=\"srcbak=x\">t</p>", L"<p title=\"srcbak=x\">t</p>"},  // only an attribute's value
      {L"a < srcbak=x", L"a < srcbak=x"},
  };
  for (const auto& r : rows) {
    std::wstring s = r.in;
    // Works in place. The treatment keeps its own state in attributes such as srcbak and srcflag,
    // so values the mail brought along could be mistaken for it. Name and value go but the blanks
    // around them stay, which is why two blanks are left before src in some rows.
    CHtmlTreatment::RemoveReservedMarks(s);
    EXPECT_EQ(r.out, s) << testing::PrintToString(r.in);
  }
}

}  // namespace
