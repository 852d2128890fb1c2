// The text path hands the HTML engine start tags without the attributes
// nothing reads, and reads a long table in runs of rows. These tests hold
// it to the text of the full markup read whole, byte for byte, on markup
// where a scan that read tags differently from the engine's tokenizer, or
// a run that began where the engine did not stand, would part from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "htmltext/html_document.h"
#include "htmltext/html_to_text.h"
#include "tests/support/generated_html.h"

namespace {

// The body text with bare tags (in runs of pieceBytes) and with the full
// markup read whole. Returns the runs read.
size_t ExpectSameText(const std::string& html, const std::string& what, size_t pieceBytes = 0) {
  std::wstring bare;
  std::wstring full;
  bool bareBody = false;
  bool fullBody = false;
  CHtmlDocument bareDocument;
  bareDocument.SetPieceBytes(pieceBytes);
  bareDocument.SetTextScanner(false);
  CHtmlDocument fullDocument;
  fullDocument.SetBareTags(false);
  fullDocument.SetPieceBytes(0);
  fullDocument.SetTextScanner(false);
  const bool bareComplete = bareDocument.GetBodyTextUtf8(html, bare, &bareBody);
  const bool fullComplete = fullDocument.GetBodyTextUtf8(html, full, &fullBody);
  EXPECT_EQ(bareComplete, fullComplete) << what;
  EXPECT_EQ(bareBody, fullBody) << what;
  EXPECT_EQ(bareDocument.GetDroppedTags(), fullDocument.GetDroppedTags()) << what;
  EXPECT_TRUE(bare == full) << what << ": the texts differ";
  return bareDocument.GetRuns();
}

// Markup as the text path gives it to the engine, and as it came.
size_t ExpectSameTextBothWays(std::string html, const std::string& what, size_t pieceBytes = 0) {
  size_t runs = ExpectSameText(html, what + " (as it came)", pieceBytes);
  CHtmlToText::PrepareMarkupUtf8(html, FALSE);
  runs += ExpectSameText(html, what + " (prepared)", pieceBytes);
  return runs;
}

TEST(HtmlBareTagsTest, SameTextWhereScanAndTokenizerCouldPart) {
  const char* const cases[] = {
      "<p class=a hidden>gone</p><p HIDDEN=no>gone too</p><div>seen</div>",
      "<div title='a>b'>x</div><td a=\"<p>\">y",
      "<div a=b/>not closed</div><br/>z<hr / >w",
      "<p a=\"unterminated>rest of the text</p>",
      "<p =x hidden>equals first</p><p a b = c hidden>spaces</p>",
      "<p a='x'b='y'>missing blank</p><p a=\"x\"/ >q</p>",
      // End tags read by the attribute rules.
      "<b>a</b title=\">\"><p x=y>seen?</p>",
      "<b>a</b a='x'<p b=c>q</b>",
      "<b>a</b a=\"><p x='\">text'>after",
      "</ x <p a=\"1>2\">after a bogus comment",
      "<!---><p a=b>after an abrupt comment<!-- c --!><p d=e>f",
      "<!--><div a='-->'>g</div>",
      // Raw text whose end is no true end tag.
      "<textarea><p a=b>kept</textareax><div c=d>in the box</div></textarea>after",
      "<title><p a=b></titlex><p>t</title><p>u",
      "<xmp><td a=b>x</xmp ><p>y",
      "<plaintext><p a=b>all text",
      // Foreign content: CDATA, raw-text names that are not raw there,
      // font's break-out attributes, integration points.
      "<svg><![CDATA[<p a=\"]]>\">x]]></svg>y",
      "<svg><![CDATA[ a > <p x=\"]]>\">q]]></svg>",
      "<svg><title><p a='</title>'>t</p></title><style><b c=d></style></svg>z",
      "<svg><xmp><b a='</xmp><i x=\"'>t</i>\">u</b>",
      "<math><mtext><table><mglyph><style><img src=x></style></mglyph></table></mtext></math>after",
      "<svg><font color=red>out</font><font>in</font></svg>",
      "<math><annotation-xml encoding=\"text/html\"><p a=b>h</p></annotation-xml></math>",
      // Tables: a hidden input stays in place, other text is moved out.
      "<table><input type=hidden name=a><tr><td class=c>1</td></tr>lost<tr><td>2</td></tr></table>",
      "<table><tr><td>a<b class=x>b<p>c</b>d</td></tr></table>e",
      // A second body merges its attributes.
      "<body><div>a</div><body hidden><p>b</p>",
      "<a href=x>1<a href=y>2</a>3<div class=d>4</a>5</div>",
      "<pre class=p>\nfirst line kept</pre><pre>\n\nsecond</pre>",
      "<p a=b",
      "<p a='b",
      "<",
      "</",
      "</>",
  };
  for (const char* html : cases) ExpectSameTextBothWays(html, html);
}

// A newsletter's long table with one row of its own in the middle, read
// in runs of about two rows: what that row leaves behind in the engine
// (an open form, a formatting element kept for later, text moved out of
// the table, a hidden section, the table's end) must not make the runs
// part from the whole.
TEST(HtmlBareTagsTest, SameTextInRunsWhereTheEngineCarriesState) {
  struct RunCase {
    const char* what;
    const char* row;   // the row of its own, in the middle
    const char* tail;  // after the rows' table
  };
  const RunCase cases[] = {
      {"plain rows", "<tr><td>x</td></tr>", ""},
      {"a form left open", "<tr><td><form>open</td></tr>", ""},
      {"a formatting element kept past an object", "<tr><td><b hidden><object></td></tr>", "</table>mid<table><tr><td>m</td></tr>"},
      {"text moved out of the table", "<tr>moved<td>x</td></tr>", ""},
      {"a hidden section", "<tbody hidden><tr><td>h</td></tr>", ""},
      {"a head section", "<thead><tr><td>h</td></tr>", ""},
      {"a caption", "<caption>c</caption>", ""},
      {"the table ends and another starts", "</table>between<table><tr><td>t</td></tr>", ""},
      {"a template", "<tr><td><template><tr><td>t", ""},
      {"a frameset", "<frameset><frame></frameset>", ""},
      {"a nested table left open", "<tr><td><table><tr><td>n", ""},
      {"an unclosed object", "<tr><td><object>o", ""},
      {"a select left open", "<tr><td><select><option>s", ""},
  };
  for (const auto& c : cases) {
    std::string html = "<!DOCTYPE html><html><head><title>T</title></head><body>\n<table>\n";
    for (int row = 0; row < 30; ++row) {
      if (row == 15) html += c.row;
      html += "<tr><td>a<form>b</form>c</td><td>row " + std::to_string(row) + "</td></tr>\n";
    }
    html += c.tail;
    html += "</table>\nafter</body></html>";
    ExpectSameText(html, c.what, 64);
  }
}

// Documents made of the hostile constructs of mail, mixed at random, in
// the cells of a newsletter's one long table and, as stray markup, between
// its rows; read in runs of a few rows.
TEST(HtmlBareTagsTest, SameTextOnMixedConstructs) {
  const char* const pieces[] = {
      "<p class=\"c\" style=\"padding:1px\">para</p>", "<td class=c>cell</td>", "<tr><td>row</td></tr>",
      "<table width=1><tr><td bgcolor=#fff>t</td></tr></table>", "<a href=\"http://x/?a=1&amp;b=2\">link</a>",
      "<b>bold <i>it <font color=red>red", "</p></div></td>", "<div hidden>hid</div>", "<span style='x'>s</span>",
      "<svg onload=\"a()\"><image href=\"x\"/></svg>", "<math><mtext><table><mglyph></mglyph></table></mtext></math>",
      "<noscript><p title=\"</noscript><img src=x>\"></p></noscript>", "<!--[if mso]><v:rect/><![endif]-->",
      "<form action=x><input name=pw type=password><input type=hidden></form>", "<br>", "<br/>", "\n", " text ",
      "<pre>\n a  b </pre>", "<li>item", "<ul class=u><li>one<li>two</ul>", "<h1 id=h>head</h1>", "&amp;&nbsp;",
      "<body onload=\"init()\">", "<object data=x><param name=a value=b></object>", "<embed src=x>",
      "<select><option value=1>o</option></select>", "<textarea rows=2>ta <b>x</b></textarea>", "<a>",
      "</a>", "<b class=z>", "</b>", "<p>", "<table>", "</table>", "<tr class=q>", "<td>", "</td>", "<form>",
      "</form>", "<object>", "<tbody hidden>", "<thead>", "<caption>c", "<u hidden>", "<template>", "</tr>",
      "<frameset>", "<marquee>m", "<plaintext>",
  };
  std::mt19937 random(18);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> stray(0, 9);
  int readInRuns = 0;
  for (int doc = 0; doc < 80; ++doc) {
    const int density = doc % 4;  // constructs in about density rows of ten
    std::string html = "<!DOCTYPE html><html><head><title>T</title></head><body>\n<table width=600>\n";
    for (int row = 0; row < 40; ++row) {
      html += "<tr><td class=c><p>row " + std::to_string(row) + "</p>";
      if (stray(random) < density) html += pieces[pick(random)];
      if (stray(random) < density) html += pieces[pick(random)];
      html += "</td></tr>\n";
      if (stray(random) < density / 2) html += pieces[pick(random)];
    }
    html += "</table>\n<p>after</p></body></html>";
    if (ExpectSameText(html, "mixed document " + std::to_string(doc), 128) > 0) ++readInRuns;
    ExpectSameTextBothWays(html, "mixed document " + std::to_string(doc) + ", whole");
  }
  EXPECT_GT(readInRuns, 20);
}

// The shared generators' mail bodies, when python3 and the generators are
// there: gen_html.py's hostile bodies (whose first row ends the table, so
// they are read whole) and the corpus's newsletters as gen_corpus.py makes
// them for mail (one long table, read in runs).
TEST(HtmlBareTagsTest, SameTextOnGeneratedBodies) {
  std::string skipWhy;
  const std::vector<GeneratedHtmlBody> bodies =
      GenerateHtmlBodies(QUILLON_GEN_HTML, "quillon_html_bare_tags", "bare-tags", 16, "0.4", skipWhy);
  if (!skipWhy.empty()) GTEST_SKIP() << skipWhy;
  int files = 0;
  int readInRuns = 0;
  for (const GeneratedHtmlBody& body : bodies) {
    if (ExpectSameTextBothWays(body.html, body.name, 1024) > 0) ++readInRuns;
    ++files;
  }
  EXPECT_EQ(files, 28);
  EXPECT_GE(readInRuns, 8);
}

}  // namespace
