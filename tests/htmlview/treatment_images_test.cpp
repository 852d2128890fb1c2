// Every kind of image reference a page can make, through the whole
// treatment: while images are hidden the treated page, parsed again as the
// view parses it, names no remote image anywhere it would load; after
// "show all" the image is back.
#include <gtest/gtest.h>

#include "fuzz/treated_page_check.h"
#include "htmlview/html_treatment.h"

namespace {

// The addresses in the table of image kinds are on this host, so finding it in a loading place
// means that the image would be fetched. Addresses on ok.example are allowed to load and are not
// reported.
constexpr std::wstring_view kHost = L"img.test";

// Where the page could still load from the test host: any attribute but
// the link of an anchor, text for people (alt, title) and the values the
// treatment keeps aside, and the text of every style sheet; CSS read as its
// tokenizer reads it (the host is written in lower case).
bool LoadsFromHost(const std::wstring& page) {
  CHtmlDocument doc;
  EXPECT_TRUE(doc.Parse(page));
  // An explicit stack instead of recursion, so deep nesting does not use up the call stack. The
  // pointers belong to doc, which outlives the loop; the order of the visit does not matter, as
  // one hit decides.
  std::vector<const CHtmlNode*> work{doc.GetRoot()};
  while (!work.empty()) {
    const CHtmlNode* n = work.back();
    work.pop_back();
    // Children are pushed before the node itself is judged, so the continue below for nodes that
    // are not elements does not cut off what lies under them.
    for (const auto& c : n->children) work.push_back(c.get());
    if (n->kind == CHtmlNode::Kind::Text && n->parent && n->parent->IsElement("style") &&
        treated_page_check::CssPlain(n->text).find(kHost) != std::wstring::npos) {
      return true;
    }
    if (n->kind != CHtmlNode::Kind::Element) continue;
    for (const auto& [name, value] : n->attributes) {
      // A hidden image still carries its address in srcbak, srcsetbak or srccid, which the view
      // does not load. Another attribute used to set addresses aside would have to be added here,
      // or the hidden pages would be reported.
      if (name == "alt" || name == "title" || name == "srcbak" || name == "srcsetbak" || name == "srccid") continue;
      // Only on an anchor is href a mere link; on an svg image or feImage it loads, so there it is
      // still checked.
      if (name == "href" && n->IsElement("a")) continue;
      if (treated_page_check::CssPlain(value).find(kHost) != std::wstring::npos) return true;
    }
  }
  return false;
}

// Holds the settings and the count of the last run. A test may change the settings before it calls
// Treat, which builds a new treatment from them.
class ImageKinds : public testing::Test {
 protected:
  ImageKinds() {
    // Background images are a kind of their own with a blocker of its
    // own; here only the hiding of images is looked at.
    settings.disableExternalBackground = false;
  }
  std::wstring Treat(const std::wstring& body, bool showAll) {
    // New for each call, so neither the counts nor the show flag of a hidden run reach the shown
    // run that follows.
    CHtmlTreatment t(settings);
    // Hiding stays on in both runs; showAll has to win over it.
    t.m_bHideImages = true;
    t.m_bShowImages = showAll;
    const std::wstring page = t.TreatMail(L"<html><head></head><body><p>text</p>" + body + L"</body></html>", false);
    // Copied out because the treatment ends with this call. The next Treat overwrites it.
    blocked = t.m_nBlockedImages;
    return page;
  }
  CHtmlTreatmentSettings settings;
  int blocked = 0;
};

TEST_F(ImageKinds, HeldBackWhileHiddenAndBackAfterShowAll) {
  const struct {
    const wchar_t* name;
    const wchar_t* body;
    // Null where the row has nothing of the kind to check. Values are written back quoted, so
    // alt=after in the mail is looked for as alt="after".
    const wchar_t* kept;  // what the treatment must leave as the mail wrote it
    bool uncounted = false;  // background attributes go without a count, as always
  } rows[] = {
      {L"img src", L"<img src=\"http://img.test/a.png\">", nullptr},
      {L"img src after a slash", L"<img/src=\"http://img.test/a.png\">", nullptr},
      {L"src inside another value",
       L"<img alt=\"a src=http://img.test/q.png b\" src='http://img.test/r.png' title=\"x>y\">",
       L"alt=\"a src=http://img.test/q.png b\""},
      {L"src with a blank", L"<img src=\"http://img.test/a b.png\" alt=after>", L"alt=\"after\""},
      {L"img srcset", L"<img srcset=\"http://img.test/a.png 1x, http://img.test/b.png 2x\">", nullptr},
      {L"picture source", L"<picture><source srcset=\"http://img.test/a.png\"><img src=\"data:image/png;base64,AA==\"></picture>",
       nullptr},
      {L"video poster", L"<video poster=\"http://img.test/p.jpg\"></video>", nullptr},
      {L"video src", L"<video src=\"http://img.test/v.mp4\"></video>", nullptr},
      {L"audio source", L"<audio><source src=\"http://img.test/a.mp3\"></audio>", nullptr},
      {L"image input", L"<form><input type=image src=\"http://img.test/b.png\"></form>", nullptr},
      {L"svg image href", L"<svg><image href=\"http://img.test/s.png\"/></svg>", nullptr},
      {L"svg image xlink", L"<svg><image xlink:href=\"http://img.test/s.png\"/></svg>", nullptr},
      {L"svg feImage", L"<svg><filter id=f><feImage href=\"http://img.test/f.png\"/></filter></svg>", nullptr},
      {L"svg fill", L"<svg><rect fill=\"url(http://img.test/p.svg#g)\"/></svg>", nullptr},
      {L"background single quoted", L"<table><tr><td background='http://img.test/t.gif'>x</td></tr></table>", nullptr, true},
      {L"background unquoted", L"<table background=http://img.test/t.gif><tr><td>x</td></tr></table>", nullptr, true},
      {L"background on body", L"<body background=\"http://img.test/b.gif\">", nullptr, true},
      {L"list-style-image", L"<ul style=\"list-style-image:url(http://img.test/l.png)\"><li>x</li></ul>", nullptr},
      {L"border-image", L"<div style=\"border-image: url('http://img.test/b.png') 30\">x</div>", nullptr},
      {L"cursor", L"<div style=\"cursor:url(http://img.test/c.cur),auto\">x</div>", nullptr},
      {L"mask-image", L"<div style=\"-webkit-mask-image:url(http://img.test/m.png)\">x</div>", nullptr},
      {L"image-set", L"<div style=\"background-image:image-set('http://img.test/i.png' 1x)\">x</div>", nullptr},
      {L"custom property", L"<div style=\"--bg:url(http://img.test/v.png);background:var(--bg)\">x</div>", nullptr},
      {L"escaped function", L"<div style=\"background:\\75 rl(http://img.test/e.png)\">x</div>", nullptr},
      {L"escaped address", L"<div style=\"background:url(http\\3a //img.test/e.png)\">x</div>", nullptr},
      {L"comment", L"<div style=\"background/**/:url(http://img.test/c.png)\">x</div>", nullptr},
      {L"entities", L"<div style=\"background:url&#40;http://img.test/n.png&#41;\">x</div>", nullptr},
      {L"style sheet", L"<style>.x{list-style-image:url(\"http://img.test/s.png\")}</style>", nullptr},
      {L"style sheet escaped", L"<style>.x{content:u\\72l(http://img.test/s.png)}</style>", nullptr},
      {L"style sheet after a false import", L"<style>@import x {} .y{cursor:url(http://img.test/s.png)}</style>",
       nullptr},
      {L"style sheet in svg", L"<svg><style>rect{fill:url(http://img.test/s.svg#p)}</style></svg>", nullptr},
  };
  for (const auto& r : rows) {
    const std::wstring hidden = Treat(r.body, false);
    // Parsing the result again, instead of searching the string, lets the address stay in srcbak
    // while still finding it in an attribute or style sheet that loads.
    EXPECT_FALSE(LoadsFromHost(hidden)) << testing::PrintToString(std::wstring(r.name)) << "\n"
                                        << testing::PrintToString(hidden);
    if (!r.uncounted) {
      // Must be read before the second Treat. A row can name more than one image, as the img
      // srcset row does, so any count above zero will do.
      EXPECT_GT(blocked, 0) << testing::PrintToString(std::wstring(r.name));
    }
    const std::wstring shown = Treat(r.body, true);
    // This also backs the check above: a treatment that dropped the element altogether would pass
    // as hidden, and so would a place LoadsFromHost does not look at. Both fail here, because the
    // address must be found again.
    EXPECT_TRUE(LoadsFromHost(shown)) << testing::PrintToString(std::wstring(r.name)) << "\n"
                                      << testing::PrintToString(shown);
    if (r.kept) {
      // Asked of both runs, since hiding and showing must each leave the neighbouring attribute
      // whole, even one whose text looks like a src.
      EXPECT_NE(std::wstring::npos, hidden.find(r.kept)) << testing::PrintToString(std::wstring(r.name));
      EXPECT_NE(std::wstring::npos, shown.find(r.kept)) << testing::PrintToString(std::wstring(r.name));
    }
  }
}

TEST_F(ImageKinds, InlineAndOwnReferencesStay) {
  // Nothing here leaves the mail: the page keeps it while images are hidden.
  settings.disableExternalFont = false;
  // A fragment, a data address and a font, all with hiding on. The font blocker is switched off,
  // or it would take out the @font-face rule and the last check would say nothing about the image
  // pass.
  const std::wstring page =
      Treat(L"<svg><use href=\"#icon\"/></svg><div style=\"background:url(data:image/png;base64,AA==)\">x</div>"
            L"<style>@font-face{font-family:f;src:url(f.woff)}</style>",
            false);
  EXPECT_NE(std::wstring::npos, page.find(L"href=\"#icon\""));
  EXPECT_NE(std::wstring::npos, page.find(L"url(data:image/png;base64,AA==)"));
  EXPECT_NE(std::wstring::npos, page.find(L"src:url(f.woff)"));  // web fonts have their own blocker
}

TEST_F(ImageKinds, TheHidingConditionsReachSourceSets) {
  // Images shown, the conditions on: a suspicious candidate holds the
  // image back, a plain one loads; showing the one image brings its set.
  CHtmlTreatment t(settings);
  // Images are not hidden as a whole here, so what is held back is decided image by image.
  t.m_bHideImages = false;
  const std::wstring page = t.TreatMail(
      L"<html><body><img src=\"http://ok.example/a.png\" srcset=\"http://img.test/0123456789abcdef.gif 2x\">"
      L"<img src=\"http://ok.example/b.png\" srcset=\"http://ok.example/b2.png 2x\"></body></html>",
      false);
  std::vector<CHtmlNode*> imgs;
  // The pointers lead into the treatment's own tree, not into the page string, so what
  // ShowHiddenImage changes below can be read through them.
  CollectElements(*t.GetDocument()->GetRoot(), "img", imgs);
  // An assertion that ends the test, because the lines below index both entries.
  ASSERT_EQ(2u, imgs.size());
  EXPECT_EQ(L"5", *imgs[0]->GetAttribute("srcflag"));
  // Null means that the attribute is absent. Both src and srcset must be held back together: with
  // the set left in place the view could still load the candidate although src was replaced.
  EXPECT_EQ(nullptr, imgs[0]->GetAttribute("srcset"));
  EXPECT_EQ(L"http://ok.example/b2.png 2x", *imgs[1]->GetAttribute("srcset"));
  EXPECT_EQ(L"http://ok.example/b.png", *imgs[1]->GetAttribute("src"));
  // The tree was checked above; this checks that the page as written agrees with it.
  EXPECT_FALSE(LoadsFromHost(page));
  // One image, though it had both a src and a source set.
  EXPECT_EQ(1, t.m_nHiddenImages);
  t.ShowHiddenImage(*imgs[0]);
  // Showing the image restores the set exactly as the mail wrote it, with its 2x.
  EXPECT_EQ(L"http://img.test/0123456789abcdef.gif 2x", *imgs[0]->GetAttribute("srcset"));
}

TEST(TextSteps, NoRewriteCutsAnAttributeValue) {
  CHtmlTreatmentSettings settings;
  CHtmlTreatment t(settings);
  using Step = void (*)(CHtmlTreatment&, const std::wstring&, std::wstring&);
  // The steps differ in their parameters. Lambdas without captures convert to the plain function
  // pointer Step, so they fit in one table.
  const Step removeImages = [](CHtmlTreatment& t, const std::wstring& in, std::wstring& out) {
    t.RemoveImgFromString(in, out, false);
  };
  const Step onlyCid = [](CHtmlTreatment& t, const std::wstring& in, std::wstring& out) {
    t.ReplaceCidImgFromString(in, out);
  };
  const Step backgrounds = [](CHtmlTreatment& t, const std::wstring& in, std::wstring& out) {
    // Several rows have nothing to block and expect the text unchanged, so the output starts as
    // the input.
    out = in;
    t.BlockBackgroundImages(in, out, 1);
  };
  const struct {
    Step step;
    const wchar_t* in;
    // Compared to the letter, blanks included: a rewritten src brings its own leading blank, so
    // two stand before it, and a deleted background leaves the blank that was in front.
    const wchar_t* out;
  } rows[] = {
      {removeImages, L"<img alt=\"a src=x b\" src=y>", L"<img alt=\"a src=x b\"  src=\"http://+/\" srcbak=\"y\">"},
      {removeImages, L"<img src=\"a b.png\" alt=z>", L"<img  src=\"http://+/\" srcbak=\"a b.png\" alt=z>"},
      {removeImages, L"<img title='x\"' src='a\"b'>", L"<img title='x\"'  src=\"http://+/\" srcbak=\"a&quot;b\">"},
      {removeImages, L"<td title='background=\"x\"' background=b.gif>", L"<td title='background=\"x\"' >"},
      {removeImages, L"<!-- <img src=c> --><style>img[src=x]{}</style>", L"<!-- <img src=c> --><style>img[src=x]{}</style>"},
      {onlyCid, L"<img alt=\"src=x\" src=y >", L"<img alt=\"src=x\"  src=\"y\">"},
      {backgrounds, L"<p title=\"background:\">t</p><div style=\"x:url(http://e/a.png)\">u</div>",
       L"<p title=\"background:\">t</p><div style=\"x:url(http://e/a.png)\">u</div>"},
      {backgrounds, L"<p a=\"background:\" b=\"url(x)\">t</p>", L"<p a=\"background:\" b=\"url(x)\">t</p>"},
      {backgrounds, L"<p style='background:url(\"x\")' title=a>t</p>", L"<p style='' title=a>t</p>"},
      {backgrounds, L"<style>p{background:url(x)}</style>", L"<style>p{}</style>"},
  };
  for (const auto& r : rows) {
    std::wstring out;
    // What looks like an attribute inside a quoted value, such as "a src=x b", must not be taken
    // for one. A value moved to srcbak is put in double quotes, so a quote within it has to become
    // &quot;, as in a"b, or it would end the value early.
    r.step(t, r.in, out);
    EXPECT_EQ(r.out, out) << testing::PrintToString(std::wstring(r.in));
  }
}

}  // namespace
