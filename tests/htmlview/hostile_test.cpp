// Hostile mail through the whole treatment with the default settings:
// every kind of reference in the generated test bodies is either removed
// by the treatment or left, inert, for the view's own network block (no
// scripts from markup, a Content-Security-Policy allowing data: and cid:
// images only, every navigation vetoed). Each row says which.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "htmlview/html_treatment.h"
#include "platform/codepage.h"

namespace {

class RecordingLog : public IHtmlTreatmentLog {
 public:
  void Trace(const std::string& line) override { lines.push_back(line); }
  void Failure(const std::string& line) override { lines.push_back(line); }
  bool Has(std::string_view part) const {
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

enum class Fate { Removed, LeftForView };

struct KindRow {
  int kind;
  const wchar_t* text;  // what the mail wrote that would load or run
  Fate fate;
};

TEST(HostileMail, EveryReferenceKindIsRemovedOrLeftForTheView) {
  const std::wstring html = Utf8ToWide(ReadFile(QUILLON_FIXTURES "/html/hostile-every-kind.html"));
  ASSERT_FALSE(html.empty());
  CHtmlTreatmentSettings settings;
  RecordingLog log;
  CHtmlTreatment t(settings, &log);
  const std::wstring page = t.TreatMail(html, false);

  const KindRow rows[] = {
      {0, L"src=\"http://track.example.test/open.gif", Fate::Removed},  // kept aside in srcbak only
      {1, L"url('http://img.example.test/bg1.jpg')", Fate::Removed},
      {5, L"href=\"javascript:alert(5)\"", Fate::Removed},
      {6, L"onclick=\"steal()\"", Fate::Removed},
      {7, L"onerror=\"fetch(", Fate::Removed},
      {8, L"document.write(", Fate::Removed},
      {9, L"src=\"http://evil.example.test/x.js\"", Fate::Removed},
      {10, L"http://ads.example.test/frame10.html", Fate::Removed},
      {11, L"data=\"http://evil.example.test/x.swf\"", Fate::Removed},
      {12, L"src=\"http://evil.example.test/e12.swf\"", Fate::Removed},
      {13, L"onmouseover=\"track(13)\"", Fate::Removed},
      {14, L"http://css.example.test/print14.css", Fate::Removed},
      {14, L"http://fonts.example.test/f.woff2", Fate::Removed},
      {14, L"url(http://img.example.test/h.png)", Fate::Removed},
      {15, L"href=\"http://css.example.test/main.css\"", Fate::Removed},
      {16, L"url=http://phish.example.test/login", Fate::Removed},
      {17, L"<base href=\"http://phish.example.test/\">", Fate::Removed},
      {18, L"src=\"http://img.example.test/btn.png\"", Fate::Removed},
      {19, L"href=\"http://img.example.test/s2.png\"", Fate::Removed},
      {20, L"srcset=\"http://img.example.test/a1x.png", Fate::Removed},  // kept aside in srcsetbak
      {20, L"src=\"cid:part20@example.com\"", Fate::Removed},
      {21, L"poster=\"http://img.example.test/poster.jpg\"", Fate::Removed},
      {21, L"src=\"http://media.example.test/v.mp4\"", Fate::Removed},
      {22, L"background=\"http://img.example.test/tbg.gif\"", Fate::Removed},
      {22, L"background=\"http://img.example.test/td.gif\"", Fate::Removed},
      {23, L"url(http://evil.example.test/x.htc)", Fate::Removed},
      {26, L"http://img.example.test/vml.png", Fate::LeftForView},  // inside a comment
      {28, L"src=\"data:image/png", Fate::Removed},                 // images hidden: the data image too
      // A zero-width space in a tag name is gone before anything reads the
      // tag: the script is a script (removed) and the image an image (held back).
      {30, L"alert(30)", Fate::Removed},
      {30, L"src=\"http://zw.example.test/30.png\"", Fate::Removed},
      {31, L"src=\"http://img.example.test/31.png\"", Fate::Removed},
      {31, L"http://evil.example.test/31.gif", Fate::Removed},  // the mail's own srcbak
      {33, L"alert(33) never closed", Fate::Removed},             // a script without end tag
  };
  for (const auto& r : rows) {
    const bool present = page.find(r.text) != std::wstring::npos;
    EXPECT_EQ(r.fate == Fate::LeftForView, present)
        << "kind " << r.kind << ": " << testing::PrintToString(std::wstring(r.text));
  }
  // No image of the page keeps a source that loads.
  EXPECT_EQ(std::wstring::npos, page.find(L"<img src=\"http"));
  EXPECT_GE(t.m_nBlockResult[0], 1);  // scripts removed
  EXPECT_GT(t.m_nHiddenTotal, 0);
  // The mail's own flag does not exempt kind 32.
  EXPECT_NE(std::wstring::npos, page.find(L"quillonattribute=\"8\""));
  EXPECT_TRUE(log.Has("< CHtmlTreatment::TreatMail()...return"));
}

TEST(HostileMail, GeneratedBodiesKeepNoLoadingReference) {
  const std::filesystem::path tool = QUILLON_GEN_HTML;
  if (tool.empty() || !std::filesystem::exists(tool)) GTEST_SKIP() << "gen_html.py not found";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillon_html_hostile";
  std::filesystem::remove_all(dir);
  const std::string cmd = "python3 '" + tool.string() + "' '" + dir.string() + "' 3 7 > /dev/null";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "python3 could not run the generator";
  CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::wstring page = t.TreatMail(Utf8ToWide(ReadFile(e.path())), false);
    ++files;
    for (const wchar_t* gone : {L"<script", L"<iframe", L"@import", L"@font-face", L"<link rel=\"stylesheet\"",
                                L"background=\"http", L"background-image:url(", L"<img src=\"http"}) {
      EXPECT_EQ(std::wstring::npos, page.find(gone)) << e.path() << ": " << testing::PrintToString(std::wstring(gone));
    }
  }
  EXPECT_EQ(3, files);
  std::filesystem::remove_all(dir);
}

TEST(HostileMail, ATenMegabyteBodyFinishesWithALogLine) {
  CHtmlTreatmentSettings settings;
  {
    RecordingLog log;
    CHtmlTreatment t(settings, &log);
    std::wstring big = L"<html><body>";
    std::wstring words;
    while (words.size() < 2000) words += L"newsletter text \u65B0\u7740 ";
    const std::wstring block =
        L"<p style=\"color:#fff\">" + words + L"<a href=\"http://a.example/\">http://b.example/</a>"
        L"<img src=\"http://i.example/0123456789abcdef.gif\"><span style=\"display:none\">x</span></p>\n";
    while (big.size() < (10u << 20)) big += block;
    big += L"</body></html>";
    const std::wstring page = t.TreatMail(big, false);
    EXPECT_GT(page.size(), big.size() / 2);
    EXPECT_TRUE(log.Has("> CHtmlTreatment::TreatMail()... " + std::to_string(big.size()) + " characters"));
    EXPECT_TRUE(log.Has("< CHtmlTreatment::TreatMail()...return"));
    EXPECT_GT(t.m_nFakeLinks, 4000);
  }
}

TEST(HostileMail, ADeeplyNestedBodyFinishesWithALogLine) {
  CHtmlTreatmentSettings settings;
  {
    RecordingLog log;
    CHtmlTreatment t(settings, &log);
    std::wstring deep = L"<html><body>";
    for (int i = 0; i < 100000; ++i) deep += L"<div style=\"display:none\">";
    deep += L"deep text";
    const std::wstring page = t.TreatMail(deep, false);
    EXPECT_NE(std::wstring::npos, page.find(L"deep text"));
    EXPECT_TRUE(log.Has("nesting too deep"));
  }
}

}  // namespace

namespace {

TEST(Serialisation, ThePageComesBackAsTheSameTree) {
  const struct {
    const wchar_t* in;
    const wchar_t* body;  // the serialised body
  } rows[] = {
      // Text of a style inside svg is ordinary text: escaped, so the view
      // does not see an image element our tree never had.
      {L"<svg><style>&lt;img src=http://e/x.png&gt;</style></svg>",
       L"<body><svg><style>&lt;img src=http://e/x.png&gt;</style></svg></body>"},
      {L"<style>a > b { color: red }</style>x", L"<body>x</body>"},
      {L"<p title='a\"b&amp;c'>1 &lt; 2&nbsp;</p>", L"<body><p title=\"a&quot;b&amp;c\">1 &lt; 2&nbsp;</p></body>"},
      {L"<!--->--><p>t</p>", L"<body>--&gt;<p>t</p></body>"},  // an abrupt empty comment
      {L"<p><!-- a -- b --></p>", L"<body><p><!-- a - - b --></p></body>"},
      {L"<textarea>&lt;/textarea&gt;</textarea>", L"<body><textarea>&lt;/textarea&gt;</textarea></body>"},
      // An empty end tag is ignored; the unknown element after it keeps
      // its name.
      {L"<p>a</></><pdiv>b", L"<body><p>a<pdiv>b</pdiv></p></body>"},
  };
  for (const auto& r : rows) {
    CHtmlDocument doc;
    ASSERT_TRUE(doc.Parse(r.in));
    const std::wstring page = SerializeHtml(*doc.GetRoot(), L"");
    const size_t b = page.find(L"<body>");
    ASSERT_NE(std::wstring::npos, b);
    EXPECT_EQ(r.body, page.substr(b, page.find(L"</html>") - b)) << testing::PrintToString(std::wstring(r.in));
    // And parsing the page again gives the same page.
    CHtmlDocument again;
    ASSERT_TRUE(again.Parse(page));
    EXPECT_EQ(page, SerializeHtml(*again.GetRoot(), L""));
  }
}

}  // namespace
