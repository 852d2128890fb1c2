// Deep pages through the whole treatment: past the nesting limit the page
// keeps its links, its table cells and its text, and the tree the view
// gets stays within its depth.
#include <gtest/gtest.h>

#include "htmlview/html_treatment.h"

namespace {

struct Shape {
  int links = 0;
  int cells = 0;
  int depth = 0;
  std::wstring text;
};

// Parses the treated page again, as the view would.
Shape ShapeOf(const std::wstring& page) {
  CHtmlDocument doc;
  EXPECT_TRUE(doc.Parse(page));
  Shape shape;
  if (!doc.GetRoot()) return shape;
  std::vector<std::pair<const CHtmlNode*, int>> work{{doc.GetRoot(), 0}};
  while (!work.empty()) {
    const auto [n, d] = work.back();
    work.pop_back();
    shape.depth = std::max(shape.depth, d);
    if (n->IsElement("a") && n->GetAttribute("href")) ++shape.links;
    if (n->IsElement("td")) ++shape.cells;
    if (n->kind == CHtmlNode::Kind::Text) shape.text += n->text;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back({it->get(), d + 1});
  }
  return shape;
}

std::wstring Repeat(const std::wstring& s, int n) {
  std::wstring out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A newsletter as the body generator writes it: rows whose cells leave
// formatting open (the cell end closes it), links, a block nested
// div-table-row-cell some levels deep.
std::wstring Newsletter(int rows, int nest) {
  std::wstring html = L"<html><body><table>";
  for (int r = 0; r < rows; ++r) {
    html += L"<tr><td><p>unclosed <b>bold <i>italic <font color=\"red\">row " + std::to_wstring(r) +
            L"</p></div></td></tr><tr><td><a href=\"https://click.example/" + std::to_wstring(r) + L"\">go</a></td></tr>";
  }
  html += L"<tr><td>" + Repeat(L"<div><table><tr><td>", nest) + L"deep <a href=\"https://deep.example/\">link</a>" +
          Repeat(L"</td></tr></table></div>", nest) + L"</td></tr></table></body></html>";
  return html;
}

TEST(DeepPages, LinksCellsAndTextSurvivePastTheLimitWithinTheDepth) {
  const struct {
    const char* name;
    std::wstring html;
    int links, cells;  // -1: not checked
    const wchar_t* text;
  } rows[] = {
      // Formatting left open in a thousand cells never piles up.
      {"newsletter", Newsletter(1000, 60), 1001, 2001 + 60, L"row 999"},
      // Past the limit containers go, links and table structure stay.
      {"containers past the limit",
       Repeat(L"<div><span>", 200) + L"<table><tr><td><a href=\"https://a.example/\">a</a></td><td>b</td></tr></table>" +
           Repeat(L"<b><a href=\"https://b.example/\">x</a>", 40) + L"end",
       41, 2, L"end"},
      // Nothing bounds this but the caps: the text stays, the depth holds.
      {"tables a thousand deep", Repeat(L"<table><tr><td>", 1000) + L"<a href=\"https://c.example/\">bottom</a>", -1, -1,
       L"bottom"},
      {"open links", Repeat(L"<a href=\"https://d.example/\"><div>", 5000) + L"last", -1, -1, L"last"},
  };
  CHtmlTreatmentSettings settings;
  for (const auto& r : rows) {
    CHtmlTreatment t(settings);
    const Shape shape = ShapeOf(t.TreatMail(r.html, false));
    if (r.links >= 0) {
      EXPECT_EQ(r.links, shape.links) << r.name;
    }
    if (r.cells >= 0) {
      EXPECT_EQ(r.cells, shape.cells) << r.name;
    }
    EXPECT_NE(std::wstring::npos, shape.text.find(r.text)) << r.name;
    EXPECT_LE(shape.depth, kMaxHtmlTreeDepth) << r.name;
  }
}

TEST(DeepPages, TheTextKeepsItsOwnCaps) {
  // The stored texts were made with the caps as they were: the page's
  // reading of cells must not reach them.
  const std::string html = "<table><tr><td>" + std::string(40 * 3, ' ') +
                           [] {
                             std::string s;
                             for (int i = 0; i < 20; ++i) s += "<b>x</td><td>";
                             return s;
                           }() +
                           "end</td></tr></table>";
  int textDropped = 0, pageDropped = 0;
  CHtmlDocument::CapNesting(html, &textDropped);
  EXPECT_EQ(html, CHtmlDocument::CapNestingForPage(html, &pageDropped));
  EXPECT_GT(textDropped, 0);
  EXPECT_EQ(0, pageDropped);
}

}  // namespace
