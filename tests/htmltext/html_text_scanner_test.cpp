// The text scanner reads a body's text without a tree and hands the engine
// only what its model of the open elements cannot follow. These tests hold
// its text to the engine's (full markup, read whole) byte for byte, on the
// markup where a tokenizer, a reference decoder or an element model that
// parted from the engine's would show it, and check that the common mail
// markup takes the scanner's road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "htmltext/html_document.h"
#include "htmltext/html_text_scanner.h"
#include "htmltext/html_to_text.h"
#include "platform/codepage.h"
#include "tests/support/generated_html.h"

namespace {

using TextPath = CHtmlDocument::TextPath;

// The scanner's text against the engine's; returns the road taken.
TextPath ExpectScannerText(const std::string& html, const std::string& what) {
  std::wstring scanned;
  std::wstring reference;
  bool scannedBody = false;
  bool referenceBody = false;
  CHtmlDocument scanner;
  CHtmlDocument engine;
  engine.SetTextScanner(false);
  engine.SetBareTags(false);
  engine.SetPieceBytes(0);
  const bool scannedComplete = scanner.GetBodyTextUtf8(html, scanned, &scannedBody);
  const bool referenceComplete = engine.GetBodyTextUtf8(html, reference, &referenceBody);
  EXPECT_EQ(scannedComplete, referenceComplete) << what;
  EXPECT_EQ(scannedBody, referenceBody) << what;
  EXPECT_EQ(scanner.GetDroppedTags(), engine.GetDroppedTags()) << what;
  if (scanned != reference) {
    size_t at = 0;
    while (at < scanned.size() && at < reference.size() && scanned[at] == reference[at]) ++at;
    const size_t from = at > 40 ? at - 40 : 0;
    ADD_FAILURE() << what << ": the texts differ at " << at << "\n scanner: [" << WideToUtf8(scanned.substr(from, 80))
                  << "]\n engine:  [" << WideToUtf8(reference.substr(from, 80)) << "]";
  }
  // The entry that writes the caps over the markup gives the same text by
  // the same road, and leaves the markup as it came when it returns false;
  // also where the markup's buffer has room after its end for none, some
  // or all of the tags the caps leave out.
  for (const size_t room : {size_t{0}, size_t{16}, html.size()}) {
    std::string markup;
    markup.reserve(html.size() + room);
    markup = html;
    std::string stored;
    bool inPlaceBody = false;
    CHtmlDocument inPlace;
    const bool inPlaceComplete = inPlace.GetBodyTextInPlace(markup, stored, &inPlaceBody);
    EXPECT_EQ(inPlaceComplete, scannedComplete) << what << " (in place)";
    EXPECT_EQ(inPlaceBody, scannedBody) << what << " (in place)";
    EXPECT_EQ(inPlace.GetDroppedTags(), scanner.GetDroppedTags()) << what << " (in place)";
    EXPECT_EQ(inPlace.GetTextPath(), scanner.GetTextPath()) << what << " (in place)";
    EXPECT_TRUE(WideOfStoredUnits(stored) == scanned) << what << ": the in-place text differs";
    if (!inPlaceComplete || inPlace.GetTextPath() == TextPath::Engine) {
      EXPECT_TRUE(markup == html) << what << ": the markup was not given back as it came (room " << room << ")";
    }
  }
  return scanner.GetTextPath();
}

TextPath ExpectScannerTextBothWays(std::string html, const std::string& what) {
  ExpectScannerText(html, what + " (as it came)");
  CHtmlToText::PrepareMarkupUtf8(html, FALSE);
  return ExpectScannerText(html, what + " (prepared)");
}

// Every named reference, with and without what may follow it, and the
// numbers at the edges of their ranges, decoded as the engine does.
TEST(HtmlTextScannerTest, ReferencesDecodeAsTheEngineDoes) {
  std::vector<std::string> names;
  {
    // Prefixes, case, the legacy names without ';', two-point values.
    const char* const sample[] = {"amp", "AMP", "amp;", "lt;", "gt", "nbsp;", "nbsp", "copy", "copy;", "not",
                                  "notin;", "notit;", "notinva;", "ampx", "AElig", "Aacute;", "NotEqualTilde;",
                                  "acE;", "bne;", "fjlig;", "ThickSpace;", "CounterClockwiseContourIntegral;",
                                  "zwnj;", "yuml", "yen", "frac12", "frac34;", "unknown;", "a", "Amp;", "lt",
                                  "LT", "quot", "QUOT;", "sup1", "sup", "supe;", "times", "timesb;", "euro;"};
    for (const char* s : sample) names.emplace_back(s);
  }
  std::string html = "<body><p>";
  for (const auto& name : names) html += "[&" + name + "][&" + name + "x][&" + name + "=]";
  html += "</p><p>";
  const char* const numbers[] = {"#0;", "#x0;", "#9;", "#10", "#13;", "#32;", "#65", "#x41;", "#X41",
                                 "#x7F;", "#x80;", "#x81;", "#x8D;", "#x9F;", "#xA0;", "#xD7FF;", "#xD800;",
                                 "#xDFFF;", "#xFFFE;", "#xFFFF;", "#x10FFFF;", "#x110000;", "#1114111;",
                                 "#99999999;", "#x1F600;", "#;", "#x;", "#xg;", "#", "#12a;", "#x0041;", "#00065;"};
  for (const char* num : numbers) html += "[&" + std::string(num) + "]";
  html += "</p><p>& &<&&amp; &\n&\t&</p>";
  EXPECT_EQ(ExpectScannerText(html, "references"), TextPath::Scanner);
  // Each reference alone, in text and in a textarea (RCDATA), so that one
  // wrong decoding shows which.
  for (const auto& name : names) {
    ExpectScannerText("<p>&" + name + "</p><textarea>&" + name + "</textarea>", name);
  }
}

struct NamedEntry {
  const char* name;
  char32_t first;
  char32_t second;
};

constexpr NamedEntry kTableNames[] = {
#include "htmltext/html_named_references.inc"
};

// Every name of the decoder's table, alone and with a letter after it,
// where the engine reads it; in pieces, so that a difference is found
// near its name.
TEST(HtmlTextScannerTest, EveryNamedReferenceMatchesTheEngine) {
  std::string html;
  size_t count = 0;
  for (size_t i = 0; i < std::size(kTableNames); ++i) {
    const std::string name = kTableNames[i].name;
    html += "<p>&" + name + "|&" + name + "z</p>";
    if (++count == 200 || i + 1 == std::size(kTableNames)) {
      EXPECT_EQ(ExpectScannerText("<body>" + html, "names up to " + name), TextPath::Scanner);
      html.clear();
      count = 0;
    }
  }
}

// Hand-written corners of the tokenizer and of tree building, each read
// by the scanner (or handed back to the engine) with the engine's text.
TEST(HtmlTextScannerTest, SameTextOnTokenizerAndTreeCorners) {
  const char* const cases[] = {
      // Tokenizer: attributes, quoting, bogus comments, doctypes.
      "<p class=a hidden>gone</p><p HIDDEN=no>gone too</p><div>seen</div>",
      "<div title='a>b'>x</div><td a=\"<p>\">y",
      "<div a=b/>not closed</div><br/>z<hr / >w",
      "<p a=\"unterminated>rest of the text</p>",
      "<p =x hidden>equals first</p><p a b = c hidden>spaces</p>",
      "<p a='x'b='y'>missing blank</p><p a=\"x\"/ >q</p>",
      "<b>a</b title=\">\"><p x=y>seen?</p>",
      "</ x <p a=\"1>2\">after a bogus comment",
      "a</>b<?php echo 1 ?>c<!x>d<![CDATA[e]]>f",
      "<!---><p a=b>after an abrupt comment<!-- c --!><p d=e>f",
      "<!--><div a='-->'>g</div>",
      "<!-- a -- b ---->c<!---->d",
      "a<!-- b --!> c -->d",
      "<!DOCTYPE html><p>a<table><tr><td>in a p</table>",
      "<p>a<table><tr><td>quirks: the p stays open</table>b",
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>a<table><tr><td>x</table>",
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"
      "<p>a<table><tr><td>x</table>",
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><p>a<table><tr><td>x</table>",
      "<!doctype foo><p>a<table><tr><td>x</table>",
      "x<!DOCTYPE html><p>a<table><tr><td>late doctype</table>",
      "<!-- first --><!DOCTYPE html><p>a<table><tr><td>x</table>",
      // Raw text and RCDATA.
      "<textarea><p a=b>kept</textareax><div c=d>in the box</div></textarea>after",
      "<textarea>\nfirst line dropped &amp; refs</textarea><textarea>\r\nCR LF too</textarea>",
      "<title><p a=b></titlex><p>t</title><p>u",
      "<xmp><td a=b>x &amp;</xmp ><p>y",
      "<plaintext><p a=b>all text &amp;",
      "<pre>\nfirst line kept</pre><pre>\n\nsecond</pre><listing>\nl</listing>",
      "<pre>a\r\nb\rc</pre>",
      "<style>p{}</style><script>if (a<b) x()</script><script><!-- y --></script>z",
      "<iframe><p>not shown</iframe><noembed>n</noembed><noframes>f</noframes>after",
      "<div><style hidden>s</style>t</div>",
      // Blocks, lists, headings, paragraphs.
      "<p>one<p>two<div>three</p>four</div>five</p>six",
      "<ul><li>a<li>b<ol><li>c</ol>d</ul>e",
      "<dl><dt>t<dd>d<dt>t2</dl>",
      "<li>a<div><li>b</div></li>",
      "<h1>a<h2>b</h1>c</h3>d",
      "<p>a</p></p>b",
      "<div hidden><p>x</p><table><tr><td>y</table></div>z",
      "<center>c</center><blockquote>q</blockquote><address>a</address>",
      "<span hidden>s<div>d</div></span>after",
      "a<br>b<br hidden>c</br>d",
      "<p>a<image src=x>b<image/>c<image hidden>d</p>",
      "<hr>x<hr hidden>y",
      "<form>a<form>b</form>c</form>d",
      "<div><form>a</div>b</form>c",
      "<p><form>f</form></p>",
      // Formatting elements and their end tags.
      "<b>1<p>2</b>3</p>4",
      "<b>1<i>2</b>3</i>4",
      "<a href=x>1<a href=y>2</a>3",
      "<a>x<div>y<a>z</a>w</div>v",
      "<a>1<p>2<a>3</p>4",
      "<table><tr><td><a>1</td><td><a>2</a></table>",
      "<b><b><b><b>deep</b></b></b></b>after",
      "<p>unclosed <b>bold <i>italic <font color=\"red\">t</p></div></td>x",
      "<b>a<table><tr><td>b</td></tr></table>c</b>",
      "<u hidden>hid</u>shown",
      "<b>1</p>2</b>3",
      "<object data=x><param name=a><b>o</b></object>after",
      "<marquee>m<p>p</marquee>q",
      "<nobr>n</nobr>",
      // Tables.
      "<table><tr><td>1<td>2<tr><th>3</table>after",
      "<table>\n<tbody>\n<tr>\n<td>a</td>\n</tr>\n</tbody>\n</table>",
      "<table><tr><td>a</td></tr>lost<tr><td>2</td></tr></table>",
      "<table><b>x</b><tr><td>y</table>",
      "<table><tr><td><table><tr><td>nested</table>after nested</td></tr></table>",
      "<table><thead hidden><tr><td>h</thead><tbody><tr hidden><td>r<tr><td>s</table>",
      "<table><tr><td>a</tbody></td>b</tr></table>c",
      "<table><td>no row</td></table>",
      "<table><caption>c</caption><tr><td>x</table>",
      "<table><colgroup><col></colgroup><tr><td>x</table>",
      "<table><tr><td>a</table></td>b",
      "<table><tr><td><p>open</table>after",
      "<table><tr><td>a</tr></td>b</table>",
      "<table><script>s</script><style>t</style><tr><td>x</table>",
      "<table>&amp;<tr><td>x</table>",
      "<table>&#32;&#9;&#10;<tr><td>x</table>",
      "<table>&nbsp;<tr><td>x</table>",
      "<table><tr><td>x</td></tr></table></div>y",
      "<table><input type=hidden><tr><td>1</table>",
      // Foreign content, templates, framesets, selects: the engine's road.
      "<svg><title>t</title></svg>after",
      "a<svg/>b<svg><image/></svg>c<math><mi/></math>d",
      "a<svg><g><rect/></g></svg>b<svg> </svg>c<svg><p>x</p></svg>d",
      "a<svg>t<g>u</g></svg>b<math><mrow>v</mrow></math>c",
      "<svg><g></svg>a<svg><image></svg>b<svg></g></svg>c",
      "<svg><font color=red>f</font></svg><svg><![CDATA[x]]></svg>",
      "<p><svg></svg></p><b><svg></svg></b>x</b>",
      "<math><mtext><table><mglyph><style>s</style></mglyph></table></mtext></math>after",
      "<template><p>t</p></template>after",
      "<frameset><frame></frameset>",
      "<select><option>a<option>b</select>c",
      "<noscript><p>n</p></noscript>after",
      "<o:p>office</o:p>x",
      // The document's frame.
      "",
      "   ",
      "text only",
      "<html><head><title>T</title><meta charset=utf-8></head><body>b</body></html>",
      "<head><title>a</title></head>x<body>y",
      "<body>a</body>b</html>c<p>d",
      "<body><div>a</div><body hidden><p>b</p>",
      "<html hidden><body hidden>shown</body></html>",
      "</body></html>after",
      "<head></head></br>x",
      "<p>a\xC2\xA0" "b\xE3\x80\x80" "c \xF0\x9F\x98\x80</p>",
      "<p>a\x01 b\x7F c\xC2\x85</p>",
      // Three-byte units at the edges of each lead byte, runs of kana with
      // line ends and a pair between them, non-characters, a cut unit.
      "<p>\xE3\x81\x82\xE3\x81\x84\xE6\xBC\xA2 \xE0\xA0\x80\xE1\x80\x80\xEC\xBF\xBF\xED\x9F\xBF\xEE\x80\x80"
      "\xEE\xBF\xBF\xEF\xBF\xBD</p>",
      "<p>\xE3\x81\x82\r\n\xE3\x81\x82\xF0\x9F\x98\x80\xE3\x81\x82\r\xE3\x81\x82\n\xE9\xBE\xA0</p>",
      "<p>\xE3\x81\x82\xEF\xB7\x90x\xE3\x81\x82\xEF\xBF\xBE</p>",
      "<p>\xE3\x81\x82\xED\xA0\x80\xE3\x81\x82</p>",
      "<p>cut \xE3\x81\x82\xE3\x81</p>",
      "<p>cut \xE3\x81\x82\xE3</p>",
      "\xEF\xBB\xBF<p>bom</p>",
      "<p>broken \xC3 utf-8</p>",
      "<",
      "</",
      "</>",
      "<p a=b",
      "a<b",
      "a < b && c > d",
  };
  for (const char* html : cases) ExpectScannerTextBothWays(html, html);
  // Markup the nesting caps shorten (deep blocks, many open formatting
  // elements): the scanner reads what the engine is given.
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  // (Sixteen b or i elements open at once are past what the model
  // follows, so those go to the engine, whole or by rows.)
  const std::pair<std::string, TextPath> capped[] = {
      {repeat("<div>", 300) + "deep" + repeat("</div>", 300) + "after", TextPath::Scanner},
      {repeat("<b>", 20) + "bold<p>para" + repeat("</b>", 20) + "after", TextPath::Engine},
      {"<table><tr><td>" + repeat("<i>x", 20) + "</td></tr><tr><td>next</td></tr></table>" + repeat("<u>", 3) + "u",
       TextPath::ScannerAndEngine},
      {repeat("<span>", 260) + "<p>p</p>" + repeat("<b>", 30) + "<div>d</div>", TextPath::Scanner},
  };
  for (const auto& [html, path] : capped) {
    EXPECT_EQ(ExpectScannerTextBothWays(html, html.substr(0, 40) + "..."), path) << html.substr(0, 40);
  }
}

// Tables in MathML's text integration points are HTML content: the
// scanner takes the empty ones (a block edge, in the context around the
// math element) and leaves the rest to the engine.
TEST(HtmlTextScannerTest, SameTextOnTablesInMathText) {
  struct MathCase {
    const char* html;
    TextPath path;
  };
  const MathCase cases[] = {
      {"<p>a</p><math><mtext><table><mglyph></mglyph></table></mtext></math>b", TextPath::Scanner},
      {"<body><math><mtext><table></table></mtext></math>a", TextPath::Scanner},
      {"a<math><mtext></mtext></math>b<math><mi></mi><mo/></math>c", TextPath::Scanner},
      {"a<math><mi><table><mglyph/><malignmark></malignmark></mglyph></table></mi></math>b", TextPath::Scanner},
      {"a<math><mtext><table></mglyph><mglyph><mglyph/></table></mtext></math>b", TextPath::Scanner},
      {"a<math><mtext><table></table><table></table></mtext><mn><table></table></mn></math>b", TextPath::Scanner},
      {"a<math><mtext><table/></mtext><mn></mn></math>b", TextPath::Engine},
      {"a<math><mglyph></mglyph><ms><mglyph></mglyph><table></table></ms></math>b", TextPath::Scanner},
      {"a<math hidden><mtext><table></table></mtext></math>b", TextPath::Scanner},
      {"a<math><mtext hidden><table></table></mtext></math>b", TextPath::Scanner},
      {"a<math><mtext><table hidden></table></mtext></math>b", TextPath::Scanner},
      {"<div hidden>a<math><mtext><table></table></mtext></math></div>b", TextPath::Scanner},
      {"<b>a<math><mtext><table><mglyph></mglyph></table></mtext></math>b</b>c", TextPath::Scanner},
      {"<p><b>a</p><math><mtext><table></table></mtext></math>b", TextPath::Scanner},
      {"<!DOCTYPE html><p>a<math><mtext><table></table></mtext></math>b</p>c", TextPath::Scanner},
      {"<p>a<math><mtext><table></table></mtext></math>b</p>c", TextPath::Scanner},
      {"<pre>a<math><mtext><table></table></mtext></math>\nb</pre>", TextPath::Scanner},
      {"<table><tr><td>a<math><mtext><table><mglyph></mglyph></table></mtext></math>b</td><td>c</td></tr></table>",
       TextPath::Scanner},
      {"a<math><mtext><table><tr><td>x</td></tr></table></mtext></math>b", TextPath::Engine},
      {"a<math><mtext><table><mglyph>x</mglyph></table></mtext></math>b", TextPath::Engine},
      {"a<math><mtext><table><b></b></table></mtext></math>b", TextPath::Engine},
      {"a<math><mtext><table> </table></mtext></math>b", TextPath::Engine},
      {"a<math><mtext><table></mtext></math>b", TextPath::Engine},
      {"a<math><mtext><div></div></mtext></math>b", TextPath::Engine},
      {"a<math><mrow><table></table></mrow></math>b", TextPath::Engine},
      {"a<svg><desc><table></table></desc></svg>b", TextPath::Engine},
      {"<table><math><mtext><table></table></mtext></math><tr><td>x</td></tr></table>", TextPath::Engine},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpectScannerTextBothWays(c.html, c.html), c.path) << c.html;
}

// Text that the scanner renders where it stands (in body or a cell, and
// white space in a table, with nothing gathered before it) against text
// that has to wait for the engine's insertion point: around it, the cases
// where the wait shows (a form taken out without its text, text gathered
// before a reference, a '<' or an end tag that closes nothing, a line end
// after pre), and the bytes that are not their own stored form.
TEST(HtmlTextScannerTest, SameTextWhereTextIsRenderedAsItStands) {
  const char* const cases[] = {
      "<p>a</p>text in body<b>bold</b> after",
      "<table><tr><td>cell text<b>x</b>y</td><td> z </td></tr></table>",
      "<table> <tr>\n<td>x</td>\t</tr> \f</table> after",
      "<table><tr><td>a</td> <td>b</td>\n<td>c</td><td>d</td></tr></table>",
      "<pre><table> <tr><td>x</td>\n</tr>  </table> after</pre>",
      "<div hidden>text<table> <tr><td>x</td> </tr></table></div>y",
      "<p>a</p><form>text</form>b",
      "<p>a</p><form>text<div>b</div>c</form>d<p>e",
      "<table><tr><td><form>f</td> <td>g</td></tr> </table>h",
      "<p>x&amp;</span>y</p>",
      "<p>&amp;text</p><p>text&amp;</p><p>a &amp; b</p>",
      "a < b <c",
      "a<pre>\ntext</pre>b<pre>\n</pre>x<listing>\n&amp;y</listing>z<pre>\n\nw</pre>",
      "<p><b>bold</p>reopened</b> plain",
      "<p><b>bold<table><tr><td>cell</td></tr></table>after</b></p>",
      "<b><i>one</b>two</i>three",
      "  lead<p>x",
      "<body>a</body>after body",
      "<p>a\r\nb\rc</p>",
      "<p>a\xF0\x9F\x98\x80" "b \xE3\x81\x82 \xC3\xA9</p>",
      "<table>\r\n<tr><td>x</td></tr>\r\n</table>",
      "<p>a\x01 b</p>",
      "<table> \xC2\xA0<tr><td>x</td></tr></table>",
  };
  for (const char* html : cases) ExpectScannerTextBothWays(html, html);
  // The formatting elements are opened again before such text, which
  // shows in what a later end tag finds open (here a b with a div above
  // it, which the model leaves to the engine).
  EXPECT_EQ(ExpectScannerTextBothWays("<p><b>x</p>y<div>z</b>w</div>", "reopened"), TextPath::Engine);
  EXPECT_EQ(ExpectScannerTextBothWays("<p><b>x</p><i>y</i><div>z</b>w</div>", "reopened by a tag"), TextPath::Engine);
  // The scanner's own text, before the tidying that follows it folds
  // blank lines: the line end after a pre's start tag is dropped.
  const std::pair<std::string, std::string> rendered[] = {
      {"a<pre>\ntext</pre>b", "a\ntext\nb"},
      {"a<pre>\n\ntext</pre>b", "a\n\ntext\nb"},
      {"a<listing>\n</listing>b", "a\nb"},
  };
  for (const auto& [html, text] : rendered) {
    CHtmlTextScanner scanner(html);
    CHtmlRenderedText out;
    EXPECT_EQ(scanner.Run(out), CHtmlTextScanner::Result::Done) << html;
    EXPECT_EQ(out.out, text) << html;
  }
}

// A newsletter's long table with one row of its own in the middle: the
// scanner hands that row to the engine where it has to, and goes on.
TEST(HtmlTextScannerTest, SameTextWhereTheEngineReadsSomeRows) {
  struct RowCase {
    const char* what;
    const char* row;
    TextPath path;
  };
  const RowCase cases[] = {
      {"plain rows", "<tr><td>x</td></tr>", TextPath::Scanner},
      {"foreign content in a cell", "<tr><td><svg><title>t</title></svg>s</td></tr>", TextPath::ScannerAndEngine},
      {"math in a cell", "<tr><td><math><mtext><table><mglyph></mglyph></table></mtext></math>m</td></tr>",
       TextPath::Scanner},
      {"math with text in a cell", "<tr><td><math><mtext><table><mglyph>g</mglyph></table></mtext></math>m</td></tr>",
       TextPath::ScannerAndEngine},
      {"text moved out of the table", "<tr>moved<td>x</td></tr>", TextPath::Engine},
      {"a form left open", "<tr><td><form>open</td></tr>", TextPath::Scanner},
      // The engine's row may leave the form pointer set: the later rows' forms
      // are then the engine's too.
      {"a form left open in an engine row", "<tr><td><svg><desc>d</desc></svg><form>open</td></tr>",
       TextPath::Engine},
      {"a select left open", "<tr><td><select><option>s", TextPath::ScannerAndEngine},
      {"a template", "<tr><td><template><tr><td>t", TextPath::Engine},
      {"an unclosed object", "<tr><td><object>o", TextPath::Scanner},
      {"a hidden formatting element", "<tr><td><b hidden><svg><desc>d</desc></svg></td></tr>", TextPath::Engine},
      {"an image in svg", "<tr><td>i<svg onload=x><image href=y/><g><path d=z></path></g></svg>j</td></tr>",
       TextPath::Scanner},
      {"the table ends and another starts", "</table>between<table><tr><td>t</td></tr>", TextPath::Scanner},
      {"the table ends in a foreign row",
       "<tr><td><svg><desc>d</desc></svg></table>between<table><tr><td>t</td></tr>",
       TextPath::ScannerAndEngine},
  };
  for (const auto& c : cases) {
    for (const char* tail : {"", "<form>late</form>"}) {
      std::string html = "<!DOCTYPE html><html><head><title>T</title></head><body>\n<table>\n";
      for (int row = 0; row < 30; ++row) {
        if (row == 15) html += c.row;
        html += "<tr><td>a<form>b</form>c</td><td>row " + std::to_string(row) + "</td></tr>\n";
      }
      html += "</table>\nafter";
      html += tail;
      html += "</body></html>";
      const TextPath path = ExpectScannerText(html, c.what);
      if (*tail == '\0') {
        EXPECT_EQ(path, c.path) << c.what;
      }
    }
  }
}

// Documents made of the hostile constructs of mail, mixed at random, in
// the cells of a newsletter's long table and between its rows.
TEST(HtmlTextScannerTest, SameTextOnMixedConstructs) {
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
      "<frameset>", "<marquee>m", "<plaintext>", "&copy; &#8364; &#x2014;", "<div>d<p>p</div>", "</p>",
      "<video poster=x><source src=y></video>", "<center>c</center>", "<style>s{}</style>",
  };
  std::mt19937 random(18);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> stray(0, 9);
  int scanned = 0;
  for (int doc = 0; doc < 120; ++doc) {
    const int density = doc % 4;
    std::string html = "<!DOCTYPE html><html><head><title>T</title></head><body>\n<table width=600>\n";
    for (int row = 0; row < 40; ++row) {
      html += "<tr><td class=c><p>row " + std::to_string(row) + "</p>";
      if (stray(random) < density) html += pieces[pick(random)];
      if (stray(random) < density) html += pieces[pick(random)];
      html += "</td></tr>\n";
      if (stray(random) < density / 2) html += pieces[pick(random)];
    }
    html += "</table>\n<p>after</p></body></html>";
    if (ExpectScannerTextBothWays(html, "mixed document " + std::to_string(doc)) != TextPath::Engine) ++scanned;
  }
  EXPECT_GT(scanned, 45);
}

// The shared generators' bodies: gen_html.py's hostile files and the
// corpus's newsletters, which should mostly take the scanner's road.
TEST(HtmlTextScannerTest, SameTextOnGeneratedBodies) {
  std::string skipWhy;
  const std::vector<GeneratedHtmlBody> bodies = GenerateHtmlBodies(
      QUILLON_GEN_HTML, "quillon_html_text_scanner", "text-scanner", 24, "rng.choice([0.05, 0.08, 0.35, 0.4])", skipWhy);
  if (!skipWhy.empty()) GTEST_SKIP() << skipWhy;
  int newsletters = 0;
  int scanned = 0;
  for (const GeneratedHtmlBody& body : bodies) {
    const TextPath path = ExpectScannerTextBothWays(body.html, body.name);
    if (body.newsletter) {
      ++newsletters;
      if (path != TextPath::Engine) ++scanned;
    }
  }
  EXPECT_EQ(newsletters, 24);
  EXPECT_GE(scanned, 20);
}

// The rendered text's white-space collapsing, fed in pieces as the
// scanner and the tree walk feed it; both the wide and the stored entry.
TEST(HtmlTextScannerTest, RenderedTextCollapsesWhiteSpace) {
  struct CollapseCase {
    const char* what;
    std::vector<std::string> pieces;  // "|" stands for a block edge
    std::string text;
  };
  const CollapseCase cases[] = {
      {"lone blanks stay", {"a b c"}, "a b c"},
      {"runs of blanks, tabs and line ends become one blank", {"a  b\t\nc \n d"}, "a b c d"},
      {"a blank at the end waits for the next piece", {"a b ", "c"}, "a b c"},
      {"a trailing blank alone is not written", {"a b "}, "a b"},
      {"blanks at the start are dropped", {" a", " b"}, "a b"},
      {"a blank before a block edge is dropped", {"a b ", "|", " c d"}, "a b\nc d"},
      {"a blank between pieces of one word", {"a", " ", "b"}, "a b"},
      {"text past ASCII", {"\xC3\xA9 \xE3\x81\x82  x"}, "\xC3\xA9 \xE3\x81\x82 x"},
      {"long words, spaces at every offset of eight",
       {"abcdefghijklmnop qrstuvwxyz\tabcdefghij  k\nabcdefgh\x01ijklmnop\x1Fq \xE3\x81\x82\xE3\x81\x82\xE3\x81\x82 "},
       "abcdefghijklmnop qrstuvwxyz abcdefghij k abcdefgh\x01ijklmnop\x1Fq \xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"},
  };
  for (const auto& c : cases) {
    CHtmlRenderedText stored;
    CHtmlRenderedText wide;
    for (const std::string& piece : c.pieces) {
      if (piece == "|") {
        stored.Break(1);
        wide.Break(1);
        continue;
      }
      stored.StoredText(piece, false);
      wide.Text(Utf8ToWide(piece), false);
    }
    EXPECT_EQ(stored.out, c.text) << c.what;
    EXPECT_EQ(wide.out, c.text) << c.what << " (wide)";
  }
  // The stored entry reads sixteen bytes at a time (eight without the
  // instructions) and the wide one unit by unit: they agree wherever a
  // blank, a pair, a control byte or a line end stands against the
  // stretches, before and past the last whole one, with lone blanks on
  // either side.
  const std::string marks[] = {" ",    "  ",  "\t",  "\x01", " \x01", "\x01 ",         "\n",
                               " \n",  "\n\n", "\t ", " \t",  "\f",    "\r",            " \n ",
                               "\x1F ", "\x7F", "  a",  "a  ",  "\xC3\xA9 ", " \xE3\x81\x82"};
  for (size_t length = 1; length <= 52; ++length) {
    for (const std::string& mark : marks) {
      for (size_t at = 0; at + mark.size() <= length; ++at) {
        std::string text(length, 'a');
        for (size_t k = 3; k < length; k += 5) text[k] = ' ';
        text.replace(at, mark.size(), mark);
        CHtmlRenderedText stored;
        CHtmlRenderedText wide;
        stored.StoredText(text, false);
        wide.Text(Utf8ToWide(text), false);
        EXPECT_EQ(stored.out, wide.out) << length << " " << at;
      }
    }
  }
}

}  // namespace

// The bytes that end a run of printable text (control bytes, DEL, CR and
// the lead bytes of longer characters) at every place of a run, as the
// engine reads them.
TEST(HtmlTextScannerTest, SameTextOnBytesThatEndATextRun) {
  const std::string ends[] = {"\x01", "\x0B", "\r", "\r\n", "\x0E", "\x1F", "\x7F", "\xC2\x80", "\xC3\xA9",
                              "\xF0\x9F\x98\x80"};
  for (const std::string& end : ends) {
    for (size_t at = 0; at <= 40; ++at) {
      std::string run(40, 'a');
      run.insert(at, end);
      ExpectScannerText("<p>" + run + "</p>", "byte " + std::to_string(static_cast<unsigned char>(end[0])) + " at " +
                                                  std::to_string(at));
    }
  }
}

// A start tag's end by the attribute states: quoted values are passed over
// whole wherever their closing quote stands, and a value or tag that never
// closes runs to the end of the input.
TEST(ScanHtmlTagEndTest, QuotedValuesAndTagsCutOff) {
  struct EndCase {
    const char* what;
    std::string tag;  // the name ends at its first blank or '>'
    size_t end;       // npos: the end of the input
    bool terminated;
    bool selfClosing;
    bool hidden;
  };
  const std::string longValue(40, 'v');
  const EndCase cases[] = {
      {"no attributes", "<p>", 3, true, false, false},
      {"a '>' inside a quoted value", "<a title=\"1 > 0\" href='x>y'>", 28, true, false, false},
      {"a quote of the other kind inside", "<a title=\"it's\">", 16, true, false, false},
      {"a long quoted value", "<a title=\"" + longValue + "\">", 52, true, false, false},
      {"a quoted value that never closes", "<a title=\"" + longValue + ">", std::string::npos, false, false, false},
      {"an unquoted value ends at the '>'", "<td width=10>", 13, true, false, false},
      {"self-closing", "<br />", 6, true, true, false},
      {"hidden, any case", "<div HIDDEN>", 12, true, false, true},
      {"cut off after the name", "<div class", std::string::npos, false, false, false},
  };
  for (const auto& c : cases) {
    // At every place of a sixteen-byte stretch.
    for (size_t before = 0; before <= 17; ++before) {
      const std::string html = std::string(before, 'x') + c.tag;
      const size_t nameEnd = html.find_first_of(" >", before);
      bool selfClosing = false;
      bool terminated = false;
      bool hidden = false;
      const size_t end = ScanHtmlTagEnd(html, nameEnd == std::string::npos ? html.size() : nameEnd, selfClosing,
                                        &terminated, &hidden);
      EXPECT_EQ(end, c.end == std::string::npos ? html.size() : before + c.end) << c.what << ", " << before;
      EXPECT_EQ(terminated, c.terminated) << c.what;
      EXPECT_EQ(selfClosing, c.selfClosing) << c.what;
      EXPECT_EQ(hidden, c.hidden) << c.what;
    }
  }
}

// An end tag is left out with its start tag, to its '>' or, when it has
// none, to the end of the markup.
TEST(CapNestingTest, EndTagsOfLeftOutStartTags) {
  std::string deep;
  for (int i = 0; i < kMaxOpenFormattingElements + 1; ++i) deep += "<b>";
  int dropped = 0;
  EXPECT_EQ(CHtmlDocument::CapNesting(deep + "x</b>y", &dropped), deep.substr(3) + "xy");
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(CHtmlDocument::CapNesting(deep + "x</b", &dropped), deep.substr(3) + "x");
  EXPECT_EQ(CHtmlDocument::CapNesting("<b>x</b", &dropped), "<b>x</b");
  EXPECT_EQ(dropped, 0);
}
