#include "htmltext/html_to_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "htmltext/html_document.h"
#include "tests/support/recording_app_services.h"

namespace {

std::wstring Convert(const std::wstring& html, BOOL mainHtml = FALSE) {
  return CHtmlToText::ConvertHtmlToText(CString(html), mainHtml).str();
}

struct ConvertCase {
  const char* what;
  std::wstring html;
  BOOL mainHtml;
  std::wstring text;
};

TEST(HtmlToTextTest, WhatAReaderSees) {
  const ConvertCase cases[] = {
      {"bare fragment of a text/html mail is wrapped", L"<b>Hi</b>", TRUE, L"Hi"},
      {"adjacent cells keep a blank", L"<html><body><table><tr><td>a</td><td>b</td></tr></table></body></html>",
       FALSE, L"a b"},
      {"style block, any case", L"<html><body>x<STYLE>p{color:red}</Style>y</body></html>", FALSE, L"xy"},
      {"script block", L"<html><body>x<script>alert(1)</SCRIPT>y</body></html>", FALSE, L"xy"},
      {"noscript block", L"<html><body>x<NoScript>enable it</noscript>y</body></html>", FALSE, L"xy"},
      {"iframe block", L"<html><body>x<iframe src=a>inner</iframe>y</body></html>", FALSE, L"xy"},
      {"comment", L"<html><body>x<!-- hidden -->y</body></html>", FALSE, L"xy"},
      {"images and links", L"<html><head><link rel=stylesheet href=a></head><body>x<img src=b alt=c>y</body></html>",
       FALSE, L"xy"},
      {"figure space and grapheme joiner fillers", L"<html><body>F\u2007 R\u034FE\u2007E</body></html>", FALSE,
       L"FREE"},
      {"soft hyphens", L"<html><body>F&shy;R&SHY; E</body></html>", FALSE, L"FRE"},
      {"filler references", L"<html><body>F&#847;R&#8199; E&#8203;E</body></html>", FALSE, L"FREE"},
      {"zwnj and nbsp pairs", L"<html><body>F&zwnj; &nbsp;R&nbsp;&zwnj;E</body></html>", FALSE, L"FRE"},
      // A removal that brings the pieces of a later one together: the later
      // one finds them.
      {"filler inside a soft hyphen", L"<html><body>F&s\u034Fhy;R</body></html>", FALSE, L"FR"},
      {"soft hyphen inside a zwnj pair", L"<html><body>F&zw&shy;nj; &nbsp;R</body></html>", FALSE, L"FR"},
      {"paragraphs give one blank line",
       L"<html><body><p>one</p><p>two</p><div>three</div></body></html>", FALSE, L"one\n\ntwo\n\nthree"},
      {"line break element", L"<html><body>a<br>b <br> c</body></html>", FALSE, L"a\nb\nc"},
      {"white space collapses", L"<html><body>  a \t\n  b  </body></html>", FALSE, L"a b"},
      {"preformatted text keeps its blanks", L"<html><body><pre>a   b\n  c</pre></body></html>", FALSE,
       L"a   b\n  c"},
      {"head and title are not text", L"<html><head><title>T</title></head><body>b</body></html>", FALSE, L"b"},
      {"numeric and named references", L"<html><body>&#12354;&amp;&lt;</body></html>", FALSE,
       L"\u3042&<"},
      {"unclosed comment keeps the rest", L"<html><body>a<!-- b</body></html>", FALSE, L"a"},
      {"filler and the ideographic space after it", L"<html><body>F\u2007\u3000R\u034F\u00A0EE</body></html>",
       FALSE, L"FREE"},
      {"cells apart by an ideographic space", L"<html><body><table><tr><td>a</td>\u3000<td>b</td></tr></table></body></html>",
       FALSE, L"a b"},
      {"text beyond the basic plane, as UTF-16 pairs", L"<html><body>\xD83D\xDE00 &#x1F601;</body></html>", FALSE,
       L"\xD83D\xDE00 \xD83D\xDE01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.html, c.mainHtml), c.text) << c.what;
  }
}

struct ClosingCase {
  const char* what;
  std::wstring html;
  bool appended;
};

TEST(HtmlToTextTest, ClosingTagAddedOnlyWhenMissingNearTheEnd) {
  const ClosingCase cases[] = {
      {"ends with the tag and blanks", L"<html><body>x</body></html> \t ", false},
      {"two CR LF pairs are inside the window", L"<html><body>x</body></html>\r\n\r\n", false},
      {"three CR LF pairs push the tag out", L"<html><body>x</body></html>\r\n\r\n\r\n", true},
      {"no closing tag", L"<html><body>some text here", true},
      {"eleven characters are never given one", L"<html>abcde", false},
      // The window is counted in UTF-16 units of the text, not its bytes.
      {"four kana after the tag", L"<html><body>x</body></html>\u3042\u3042\u3042\u3042", false},
      {"five kana after the tag", L"<html><body>x</body></html>\u3042\u3042\u3042\u3042\u3042", true},
      {"two pairs after the tag", L"<html><body>x</body></html>\xD83D\xDE00\xD83D\xDE00", false},
      {"two pairs and a letter after the tag", L"<html><body>x</body></html>\xD83D\xDE00\xD83D\xDE00" L"a", true},
      {"ideographic spaces are walked back over", L"<html><body>x</body></html>ab\u3000\u3000\u3000\u3000\u3000", false},
  };
  for (const auto& c : cases) {
    const std::wstring out = CHtmlToText::PrepareMarkup(c.html, FALSE);
    const bool appended = out.size() > c.html.size() && out.substr(out.size() - 7) == L"</html>";
    EXPECT_EQ(appended, c.appended) << c.what;
  }
}

// The blank between adjacent cells, written in place over the markup:
// white space between the cells becomes one blank (the markup shrinks),
// cells that touch get one (it grows), any mix of the two in one text.
TEST(HtmlToTextTest, CellGapsMixedInOneMarkup) {
  struct GapCase {
    const char* what;
    std::string html;
    std::string prepared;
  };
  const GapCase cases[] = {
      {"touching, spaced, touching", "<html><tr><TD>a</TD><Th>b</td>\n \t<td>c</td><td>d</td></tr></html>",
       "<html><tr><TD>a</tD> <th>b</td> <td>c</td> <td>d</td></tr></html>"},
      {"ideographic spaces take three bytes each", "<html><td>a</td>\xE3\x80\x80\xE3\x80\x80<td>b</html>",
       "<html><td>a</td> <td>b</html>"},
      {"a pair at the very end", "<html>x</html><td>a</td><td", "<html>x</html><td>a</td> <td</html>"},
      {"no pair", "<html><td>a</td></tr><tr><td>b</html>", "<html><td>a</td></tr><tr><td>b</html>"},
  };
  for (const auto& c : cases) {
    std::string html = c.html;
    CHtmlToText::PrepareMarkupUtf8(html, FALSE);
    EXPECT_EQ(html, c.prepared) << c.what;
  }
  // The same cells at every place of a longer markup, so that each of
  // their end tags is found in every position of a sixteen-byte stretch,
  // at a stretch's seam and in the bytes after the last whole stretch.
  const std::string cells = "<tr><TD>a</TD><Th>b</td>\n \t<td>c</td><td>d</tD></tr>";
  const std::string spaced = "<tr><TD>a</tD> <th>b</td> <td>c</td> <td>d</tD></tr>";
  for (size_t before = 0; before <= 33; ++before) {
    for (const size_t after : {size_t{0}, size_t{5}, size_t{17}, size_t{40}}) {
      const std::string head = "<html>" + std::string(before, 'x');
      const std::string tail = std::string(after, 'y') + "</html>";
      std::string html = head + cells + tail;
      CHtmlToText::PrepareMarkupUtf8(html, FALSE);
      EXPECT_EQ(html, head + spaced + tail) << before << " bytes before, " << after << " after";
    }
  }
}

// Each kind of cell end tag, in either case, is found at every place of a
// sixteen-byte stretch, at a seam and in the bytes after the last whole
// stretch; tags that only look like one (rows, a blank before the '>', a
// longer name) are passed over wherever they stand.
TEST(HtmlToTextTest, CellEndTagsFoundAtEveryPlace) {
  struct EndCase {
    std::string cells;
    std::string prepared;
  };
  const EndCase cases[] = {
      {"</td><td>", "</td> <td>"},   {"</TD><TD>", "</tD> <tD>"},   {"</th><th>", "</th> <th>"},
      {"</TH><Th>", "</tH> <th>"},   {"</tH> <td>", "</tH> <td>"},  {"</tr><td>", "</tr><td>"},
      {"</td ><td>", "</td ><td>"},  {"</tdd><td>", "</tdd><td>"},  {"</ td><td>", "</ td><td>"},
      {"<\\td><td>", "<\\td><td>"}, {"</t><td>", "</t><td>"},     {"</td><tr>", "</td><tr>"},
      {"<//td><td>", "<//td><td>"},
  };
  for (const auto& c : cases) {
    for (size_t before = 0; before <= 33; ++before) {
      for (const size_t after : {size_t{0}, size_t{1}, size_t{3}, size_t{16}, size_t{21}}) {
        // '<' all around, so that every stretch is looked at closely.
        const std::string head = "<html>" + std::string(before, '<');
        const std::string tail = std::string(after, '<') + "</html>";
        std::string html = head + c.cells + tail;
        CHtmlToText::PrepareMarkupUtf8(html, FALSE);
        EXPECT_EQ(html, head + c.prepared + tail) << c.cells << ", " << before << " bytes before, " << after << " after";
      }
    }
  }
}

// The removals of comments, img and link tags and hidden blocks, each a
// pass over what the one before left, against a plain model of those
// passes: a removal can join the bytes on its two sides into a new
// opening that a later pass must find, and spans can cross one another.
// Long markup is read the same way, with '<' at every other byte too.
std::string RemovalsModel(std::string t) {
  auto lower = [](std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return s;
  };
  auto spans = [&lower](const std::string& text, const std::string& open, const std::string& close, bool noCase) {
    const std::string hay = noCase ? lower(text) : text;
    std::string out;
    size_t pos = 0;
    for (;;) {
      const size_t at = hay.find(open, pos);
      if (at == std::string::npos) break;
      const size_t end = hay.find(close, at + open.size());
      if (end == std::string::npos) break;
      out += text.substr(pos, at - pos);
      pos = end + close.size();
    }
    return out + text.substr(pos);
  };
  t = spans(t, "<!--", "-->", false);
  t = spans(t, "<img", ">", true);
  t = spans(t, "<link", ">", true);
  const std::string hay = lower(t);
  std::string out;
  size_t copied = 0;
  for (size_t lt = hay.find('<'); lt != std::string::npos; lt = hay.find('<', lt + 1)) {
    for (const std::string name : {"style", "script", "noscript", "iframe"}) {
      if (hay.compare(lt + 1, name.size(), name) != 0) continue;
      const size_t close = hay.find("</" + name + ">", lt + 1 + name.size());
      if (close == std::string::npos) continue;
      out += t.substr(copied, lt - copied);
      copied = close + name.size() + 3;
      lt = copied - 1;
      break;
    }
  }
  out += t.substr(std::min(copied, t.size()));
  // The closing tag the markup lacks near its end (never there in these),
  // once it holds twelve characters.
  const auto units = std::count_if(out.begin(), out.end(), [](char c) { return (c & 0xC0) != 0x80; });
  if (units >= 12) out += "</html>";
  return out;
}

TEST(HtmlToTextTest, RemovalsSeeWhatTheRemovalsBeforeThemLeft) {
  const std::vector<std::string> pieces = {"<",       "!--",      "--",        "-->",       ">",        "img",
                                           "IMG",     "link",     "<!--",      "<img",      "<LiNk",    "style",
                                           "<style>", "</style>", "<SCRIPT",   "</script>", "</sc",     "ript>",
                                           "noscript", "</noscript>", "<iframe", "</iframe>", "x",      " ",
                                           "<s",      "<n",       "<i",        "<l",        "<!",       "\xC3\xA9",
                                           "\x01",    "<NoScript>"};
  std::mt19937 random(18);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int doc = 0; doc < 3000; ++doc) {
    std::string html;
    for (int k = length(random); k > 0; --k) html += pieces[pick(random)];
    html += 'x';
    std::string prepared = html;
    CHtmlToText::PrepareMarkupUtf8(prepared, FALSE);
    ASSERT_EQ(prepared, RemovalsModel(html)) << "markup: " << html;
  }
  // Openings at every other byte, and a few of them among plain text.
  const std::string words = " some words of the text between the tags, and more of them";
  for (const std::string& unit : {std::string("<s"), "<i<!-- -->mg>" + words, "<<!---->img>x" + words}) {
    std::string html;
    while (html.size() < 40000) html += unit + (html.size() % 7 == 0 ? "<style>a</style>" : "");
    html += 'x';
    std::string prepared = html;
    CHtmlToText::PrepareMarkupUtf8(prepared, FALSE);
    EXPECT_EQ(prepared, RemovalsModel(html)) << "long markup of " << unit;
  }
}

struct TidyCase {
  const char* what;
  std::wstring in;
  std::wstring out;
};

TEST(HtmlToTextTest, TidyingOfTheLaidOutText) {
  const TidyCase cases[] = {
      {"CR removed", L"a\r\nb", L"a\nb"},
      {"one blank line stays", L"a\n\nb", L"a\n\nb"},
      {"two blank lines become one", L"a\n\n\nb", L"a\n\nb"},
      {"blank lines of blanks and ideographic spaces", L"a\n \n\u3000\n\t\nb", L"a\n\nb"},
      {"blanks before a line end", L"a  \nb \n", L"a\nb\n"},
      {"leading blank lines", L"\n\n\nb", L"\nb"},
      // Units past ASCII are moved whole when lines before them go.
      {"a pair and kana after blank lines", L"a\n\n\n\xD83D\xDE00\u3042 \nb", L"a\n\n\xD83D\xDE00\u3042\nb"},
      {"a line separator starts a line", L"a\u2028\n\n\nb", L"a\u2028\nb"},
      {"so does a paragraph separator, and other units of its lead byte do not",
       L"a\u2013 \n\n\nb\u2029\n\n\u2013\n\n\nc", L"a\u2013\n\nb\u2029\n\u2013\n\nc"},
      {"blanks go before the line end of collapsed blank lines too", L"a  \n \n\n  b  \n", L"a\n\n  b\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CHtmlToText::TidyText(c.in), c.out) << c.what;
  }
  // The same after a line of every length and before a run of letters, so
  // that each line end and separator lead is met in every position of a
  // sixteen-byte stretch and in the bytes after the last whole stretch
  // (the line before is never blank: it would join a run of blank lines).
  for (const auto& c : cases) {
    for (size_t before = 1; before <= 33; ++before) {
      for (const size_t after : {size_t{0}, size_t{17}, size_t{40}}) {
        const std::wstring head = std::wstring(before, L'x') + L"\n";
        const std::wstring tail(after, L'y');
        EXPECT_EQ(CHtmlToText::TidyText(head + c.in + tail), head + c.out + tail)
            << c.what << ", " << before << " before, " << after << " after";
      }
    }
  }
}

// A line that starts with printable ASCII is never blank; every other
// first unit, each kind of white space among them, leaves the line to be
// read whole. Three lines starting with the same unit: blank ones become
// one blank line, others stay as they are.
TEST(HtmlToTextTest, BlankLinesByTheirFirstUnit) {
  const std::wstring spaces[] = {L" ",      L"\t",     L"\x0B",   L"\f",     L"\u00A0", L"\u1680", L"\u2000",
                                 L"\u200A", L"\u202F", L"\u205F", L"\u3000", L"\uFEFF"};
  for (const std::wstring& space : spaces) {
    const std::wstring line = space + L"\n";
    EXPECT_EQ(CHtmlToText::TidyText(L"a\n" + line + line + line + L"b"), L"a\n\nb") << static_cast<int>(space[0]);
    EXPECT_EQ(CHtmlToText::TidyText(L"a\n" + line + space + line + L"b"), L"a\n\nb") << static_cast<int>(space[0]);
  }
  const std::wstring others[] = {L"!", L"~", L"\x7F", L"\x1F", L"\u00A1", L"\u2001x", L"\u3042", L" x", L"\tx"};
  for (const std::wstring& first : others) {
    const std::wstring lines = L"a\n" + first + L"\n" + first + L"\n\n" + first + L"\nb";
    EXPECT_EQ(CHtmlToText::TidyText(lines), lines) << static_cast<int>(first[0]);
  }
}

TEST(HtmlToTextTest, SourceLinesByTransferEncoding) {
  struct LinesCase {
    const char* what;
    std::vector<CStringA> lines;
    UINT encoding;
    UINT codePage;
    std::wstring text;
  };
  const LinesCase cases[] = {
      {"7bit lines: a line end separates words", {"<html><body>Hello", "World</body></html>"}, 0x30000000, 0,
       L"Hello World"},
      {"7bit lines: a tag split over lines still works", {"<html><body><table", "width=1><tr><td>a</td></tr></table>"},
       0x30000000, 0, L"a"},
      {"quoted-printable soft break joins", {"<html><body>Hel=", "lo=3D</body></html>"}, 0x20000000, 0, L"Hello="},
      {"quoted-printable hard break separates", {"<html><body>Hello", "World</body></html>"}, 0x20000000, 0,
       L"Hello World"},
      {"base64 decoded as one stream", {"PGh0bWw+PGJvZHk+SGk8", "L2JvZHk+PC9odG1sPg=="}, 0x10000000, 0, L"Hi"},
      {"UTF-8 bytes guessed", {"<html><body>\xE3\x81\x82\xE3\x81\x84</body></html>"}, 0, 0, L"\u3042\u3044"},
      {"Shift_JIS declared", {"<html><body>\x82\xA0</body></html>"}, 0, 932, L"\u3042"},
      {"NUL byte drops nothing after it", {CStringA(std::string("<html><body>a\0b</body></html>", 29))}, 0, 0,
       L"ab"},
      // Declared UTF-8 with broken sequences: each becomes U+FFFD as the
      // wide conversion makes it.
      {"UTF-8: a stray continuation byte and a bad lead", {"<html><body>a\x80" "b\xFF" "c</body></html>"}, 0, 65001,
       L"a\uFFFDb\uFFFDc"},
      {"UTF-8: a cut sequence keeps the letter after it", {"<html><body>a\xE3\x81z</body></html>"}, 0, 65001,
       L"a\uFFFDz"},
      {"UTF-8: overlong and surrogate forms", {"<html><body>\xC0\xAF-\xE0\x80\xAF-\xED\xA0\x80</body></html>"}, 0,
       65001, L"\uFFFD\uFFFD-\uFFFD-\uFFFD"},
      {"UTF-8: four-byte sequences", {"<html><body>\xF0\x9F\x98\x80</body></html>"}, 0, 65001, L"\xD83D\xDE00"},
      {"UTF-8: three-byte units of each lead kind, and one cut before a tag",
       {"<html><body>\xE1\x80\x80\xEC\xBF\xBF\xEE\x80\x80\xEF\xBF\xBD|\xED\x9F\xBF|\xE0\xA0\x80|\xEF\xBF</body></html>"}, 0,
       65001, L"\u1000\uCFFF\uE000\uFFFD|\uD7FF|\u0800|\uFFFD"},
  };
  for (const auto& c : cases) {
    CHtmlToText converter;
    EXPECT_EQ(converter.GetInnerText(c.lines, c.encoding, c.codePage, FALSE).str(), c.text) << c.what;
  }
  // A broken sequence after ASCII of every length is found wherever it
  // stands against the sixteen-byte stretches the ASCII is passed over in
  // (a surrogate form, which the engine would read as three broken bytes
  // where the wide conversion makes one U+FFFD).
  for (size_t ascii = 0; ascii <= 40; ++ascii) {
    const std::string run(ascii, 'a');
    CHtmlToText converter;
    EXPECT_EQ(converter.GetInnerText(std::vector<CStringA>{"<html><body>" + run + "\xED\xA0\x80z</body></html>"}, 0,
                                     65001, FALSE)
                  .str(),
              std::wstring(ascii, L'a') + L"\uFFFDz")
        << ascii;
  }
}

std::string Base64Of(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// A part in another charset is turned into UTF-8 markup on a road of its
// own; its text must be what the wide conversion of the same bytes gives
// when handed over as wide markup (units that stand alone or in pairs,
// multi-byte charsets, ASCII between).
TEST(HtmlToTextTest, OtherCharsetsGiveTheTextOfTheirWideForm) {
  auto utf16le = [](std::wstring_view units) {
    std::string bytes;
    for (const wchar_t u : units) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>((u >> 8) & 0xFF);
    }
    return bytes;
  };
  struct CharsetCase {
    const char* what;
    std::string bytes;
    UINT codePage;
  };
  const std::string head = "<html><body>";
  const CharsetCase cases[] = {
      {"UTF-16: ASCII, two- and three-byte characters",
       utf16le(L"<html><body>a\u00E9\u3042 <b>\u00FF\u07FF\u0800\uFFFD</b></body></html>"), 1200},
      {"UTF-16: a pair, a lone high and a lone low unit, a high one at the very end",
       utf16le(L"<html><body>\xD83D\xDE00|\xD83Dx|\xDE00y|\xDBFF\xDFFF|\xD800\xD800\xDC00</body></html>\xD800"), 1200},
      {"Shift_JIS", head + "\x82\xA0\x82\xA2 <p>\x8A\xBF\x8E\x9A</p>", 932},
      {"ISO-2022-JP", head + "\x1B$B$\"$$\x1B(B and <i>\x1B$B4A;z\x1B(B</i>", 50220},
      {"EUC-JP", head + "\xA4\xA2\xA4\xA4<br>\xB4\xC1", 51932},
      {"ISO-8859-1", head + "caf\xE9 \xFF&amp;", 28591},
  };
  for (const auto& c : cases) {
    CString wide;
    CMailDecoder::CharsetToWide(wide, c.bytes, c.codePage);
    const std::wstring expected = CHtmlToText::ConvertHtmlToText(wide, FALSE).str();
    CHtmlToText converter;
    const std::vector<CStringA> lines = {CStringA(Base64Of(c.bytes))};
    EXPECT_EQ(converter.GetInnerText(lines, 0x10000000, c.codePage, FALSE).str(), expected) << c.what;
    EXPECT_FALSE(expected.empty()) << c.what;
  }
}

TEST(HtmlToTextTest, LargeCommentAndStyleBlockCostOnePass) {
  std::wstring html = L"<html><head><style>" + std::wstring(200000, L'x') + L"</style></head><body>";
  html += L"<!--" + std::wstring(200000, L'-') + L"-->visible";
  // Starts without an end: each would scan to the end if looked for again.
  for (int i = 0; i < 20000; ++i) html += L"<script <!-- <img ";
  html += L"</body></html>";
  const auto start = std::chrono::steady_clock::now();
  const std::wstring text = Convert(html);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(text.substr(0, 7), L"visible");
  // A generous bound that only a quadratic pass would break.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 20);
}

TEST(HtmlDocumentTest, NestingCapsAtTheLimitAndPastIt) {
  struct NestCase {
    const char* what;
    std::string open;
    int count;
    int dropped;
  };
  const NestCase cases[] = {
      {"divs at the limit", "<div>", kMaxHtmlNesting, 0},
      {"divs past the limit", "<div>", kMaxHtmlNesting + 1, 1},
      {"formatting at the limit", "<b>", kMaxOpenFormattingElements, 0},
      {"formatting past the limit", "<b>", kMaxOpenFormattingElements + 1, 1},
      {"paragraphs close each other", "<p>", 10000, 0},
      {"void elements never nest", "<br>", 10000, 0},
  };
  for (const auto& c : cases) {
    std::string html;
    for (int i = 0; i < c.count; ++i) html += c.open;
    int dropped = -1;
    CHtmlDocument::CapNesting(html, &dropped);
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
  // Closed elements free their depth again.
  std::string balanced;
  for (int i = 0; i < 1000; ++i) balanced += "<div><b>x</b></div>";
  int dropped = -1;
  EXPECT_EQ(CHtmlDocument::CapNesting(balanced, &dropped), balanced);
  EXPECT_EQ(dropped, 0);
}

TEST(HtmlDocumentTest, HostileDocumentsEndWithText) {
  RecordingAppServices app;
  struct HostileCase {
    const char* what;
    std::wstring html;
    std::wstring start;
  };
  std::wstring deep = L"<html><body>deep";
  for (int i = 0; i < 100000; ++i) deep += L"<div>";
  std::wstring tables = L"<html><body>tables";
  for (int i = 0; i < 50000; ++i) tables += L"<table><tr><td>";
  // Formatting elements re-opened after every block: a node explosion.
  std::wstring formatting = L"<html><body>fmt<div>";
  for (int i = 0; i < 300; ++i) formatting += L"<b id=" + std::to_wstring(i) + L">";
  formatting += L"</div>";
  for (int i = 0; i < 20000; ++i) formatting += L"<div>x</div>";
  const HostileCase cases[] = {
      {"100000 nested divs", deep, L"deep"},
      {"50000 nested tables", tables, L"tables"},
      {"formatting explosion", formatting, L"fmt"},
  };
  for (const auto& c : cases) {
    const std::wstring text = Convert(c.html);
    EXPECT_EQ(text.substr(0, c.start.size()), c.start) << c.what;
  }
}

// The tree holds what the engine built, as a page written from it and read
// again builds it: an element's name as the tokenizer read it, and the
// quirks mode the DOCTYPE asked for (in which a table leaves a p open).
TEST(HtmlDocumentTest, TheTreeKeepsTheNamesAndTheModeTheEngineReadTheMarkupIn) {
  struct ModeCase {
    const char* what;
    std::wstring html;
    bool quirks;
    std::string tableParent;
  };
  const ModeCase modes[] = {
      {"no DOCTYPE", L"<p><table></table>", true, "p"},
      {"a DOCTYPE without a name", L"<!DOCTYPE><p><table></table>", true, "p"},
      {"an old identifier known whole", L"<!DOCTYPE html PUBLIC \"-//W3O//DTD W3 HTML Strict 3.0//EN//\"><p><table>",
       true, "p"},
      {"the standards DOCTYPE", L"<!DOCTYPE html><p><table></table>", false, "body"},
  };
  for (const auto& c : modes) {
    CHtmlDocument doc;
    ASSERT_TRUE(doc.Parse(c.html)) << c.what;
    EXPECT_EQ(doc.IsQuirks(), c.quirks) << c.what;
    const CHtmlNode* body = doc.GetBody();
    ASSERT_NE(body, nullptr) << c.what;
    const CHtmlNode* table = nullptr;
    std::vector<const CHtmlNode*> open{body};
    while (!open.empty() && !table) {
      const CHtmlNode* n = open.back();
      open.pop_back();
      if (n->IsElement("table")) table = n;
      for (const auto& child : n->children) open.push_back(child.get());
    }
    ASSERT_NE(table, nullptr) << c.what;
    EXPECT_EQ(table->parent->tag, c.tableParent) << c.what;
  }

  // A vertical tab ends no tag name: "<style\v>" is an unknown element
  // holding an element, no style sheet.
  CHtmlDocument doc;
  ASSERT_TRUE(doc.Parse(L"<p>a<style\v><i>b</i></style\v>c</p>"));
  const CHtmlNode* p = doc.GetBody()->children.at(0).get();
  ASSERT_EQ(p->children.size(), 3u);
  EXPECT_EQ(p->children[1]->tag, "style\v");
  ASSERT_EQ(p->children[1]->children.size(), 1u);
  EXPECT_TRUE(p->children[1]->children[0]->IsElement("i"));
  EXPECT_EQ(CHtmlDocument::GetInnerText(*p), L"abc");
}

TEST(HtmlDocumentTest, ParseOverTheMemoryBudgetIsAbandonedWhole) {
  std::string html = "<html><body>";
  for (int i = 0; i < 20000; ++i) html += "<div>cell " + std::to_string(i) + "</div>";
  CHtmlDocument small;
  EXPECT_FALSE(small.ParseUtf8(html, 1 << 20));
  EXPECT_EQ(small.GetFailure(), "memory budget exceeded");
  EXPECT_EQ(small.GetRoot(), nullptr);
  CHtmlDocument normal;
  ASSERT_TRUE(normal.ParseUtf8(html));
  ASSERT_NE(normal.GetBody(), nullptr);
  EXPECT_EQ(CHtmlDocument::GetInnerText(*normal.GetBody()).substr(0, 14), L"cell 0\ncell 1\n");
}

TEST(HtmlDocumentTest, StripMarkupFallback) {
  EXPECT_EQ(StripHtmlMarkup(L"<p>a &amp; b</p><script>x</script><div>c<br>d</div>"), L"a & b\n\nc\nd");
}

}  // namespace
