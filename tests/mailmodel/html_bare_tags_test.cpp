// The text path hands the HTML engine start tags without the attributes
// nothing reads. These tests hold it to the text of the full markup, byte
// for byte, on markup where a scan that read tags differently from the
// engine's tokenizer would part from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mailmodel/html_document.h"
#include "mailmodel/html_to_text.h"

namespace {

// The body text with bare tags and with the full markup.
void ExpectSameText(const std::string& html, const std::string& what) {
  std::wstring bare;
  std::wstring full;
  bool bareBody = false;
  bool fullBody = false;
  CHtmlDocument bareDocument;
  CHtmlDocument fullDocument;
  fullDocument.SetBareTags(false);
  const bool bareComplete = bareDocument.GetBodyTextUtf8(html, bare, &bareBody);
  const bool fullComplete = fullDocument.GetBodyTextUtf8(html, full, &fullBody);
  EXPECT_EQ(bareComplete, fullComplete) << what;
  EXPECT_EQ(bareBody, fullBody) << what;
  EXPECT_EQ(bareDocument.GetDroppedTags(), fullDocument.GetDroppedTags()) << what;
  EXPECT_TRUE(bare == full) << what << ": the texts differ";
}

// Markup as the text path gives it to the engine, and as it came.
void ExpectSameTextBothWays(std::string html, const std::string& what) {
  ExpectSameText(html, what + " (as it came)");
  CHtmlToText::PrepareMarkupUtf8(html, FALSE);
  ExpectSameText(html, what + " (prepared)");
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

// Documents made of the hostile constructs of mail, mixed at random.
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
      "</a>", "<b class=z>", "</b>", "<p>", "<table>", "</table>", "<tr class=q>", "<td>", "</td>",
  };
  std::mt19937 random(18);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int doc = 0; doc < 60; ++doc) {
    std::string html = "<html><head><title>T</title></head><body>";
    const int count = 20 + doc * 5;
    for (int k = 0; k < count; ++k) html += pieces[pick(random)];
    html += "</body></html>";
    ExpectSameTextBothWays(html, "mixed document " + std::to_string(doc));
  }
}

// The shared generator's hostile mail bodies, when python3 and the
// generator are there.
TEST(HtmlBareTagsTest, SameTextOnGeneratedHostileBodies) {
  const std::filesystem::path tool = QUILLON_GEN_HTML;
  if (tool.empty() || !std::filesystem::exists(tool)) GTEST_SKIP() << "gen_html.py not found";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillon_html_bare_tags";
  std::filesystem::remove_all(dir);
  const std::string cmd = "python3 '" + tool.string() + "' '" + dir.string() + "' 12 18 > /dev/null";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "python3 could not run the generator";
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    ExpectSameTextBothWays(ss.str(), e.path().filename().string());
    ++files;
  }
  EXPECT_EQ(files, 12);
  std::filesystem::remove_all(dir);
}

}  // namespace
