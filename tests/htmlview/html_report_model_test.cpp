// The HTML information dialog's lists: which rows a mail gets, what each
// of the six views lists, the labels, the status text and the layout.
#include "htmlview/html_report_model.h"

#include <gtest/gtest.h>

#include "htmlview/html_treatment.h"
#include "mailmodel/mail_text_views.h"

namespace {

CStringArray Items(std::initializer_list<const wchar_t*> items) {
  CStringArray a;
  for (const wchar_t* i : items) a.Add(i);
  return a;
}

std::vector<CString> Vec(const CStringArray& a) { return {a.begin(), a.end()}; }

class HtmlReport : public ::testing::Test {
 protected:
  HtmlReport() : treatment(settings) {}
  void Set(std::initializer_list<const wchar_t*> links, std::initializer_list<const wchar_t*> images,
           const wchar_t* html = L"<p>x</p>") {
    report.m_strLinks = Items(links);
    report.m_strImages = Items(images);
    report.m_nLinkCount = static_cast<int>(links.size());
    report.m_nImageCount = static_cast<int>(images.size());
    model.SetReport(report, html, treatment);
  }
  CHtmlTreatmentSettings settings;
  CHtmlTreatment treatment;
  CHtmlLinkReport report;
  CHtmlReportModel model;
};

TEST_F(HtmlReport, ViewsSplitEachLinkAndDropTheScheme) {
  Set({L"http://a.example/p/x.html?q=1", L"https://a.example/p/x.html?q=1", L"http://b.example/"},
      {L"http://a.example/i.png", L"data:image/png;base64,iVBORw0KGgo="});
  EXPECT_EQ(model.GetSlotCount(), 2);
  EXPECT_EQ(model.GetStatusText(), CString(L" リンク数 3    画像数 2"));
  // http and https of one link: twice, side by side, under the whole URL; once by host.
  EXPECT_EQ(Vec(model.GetViewItems(0, 0)), (std::vector<CString>{L"http://a.example/p/x.html?q=1",
                                                                  L"https://a.example/p/x.html?q=1", L"http://b.example/"}));
  EXPECT_EQ(Vec(model.GetViewItems(0, 1)), (std::vector<CString>{L"a.example/p/x.html", L"b.example/"}));
  EXPECT_EQ(Vec(model.GetViewItems(0, 2)), (std::vector<CString>{L"a.example", L"b.example"}));
  EXPECT_EQ(Vec(model.GetViewItems(0, 3)), (std::vector<CString>{L"p/x.html"}));
  EXPECT_EQ(Vec(model.GetViewItems(0, 4)), (std::vector<CString>{L"x.html"}));
  EXPECT_EQ(Vec(model.GetViewItems(0, 5)), (std::vector<CString>{L"?q=1"}));  // each query once

  // The inline picture is only under the whole URL.
  EXPECT_EQ(model.GetLabel(1), CString(L"画像の一覧（2件）"));
  model.SetView(2);
  EXPECT_EQ(model.GetLabel(1), CString(L"画像の一覧（1件）"));
  EXPECT_EQ(model.GetLabel(0), CString(L"リンクの一覧（2件）"));
  EXPECT_EQ(model.GetPaneText(0), CString(L"a.example\r\nb.example\r\n"));
  model.SetView(-1);
  EXPECT_EQ(model.GetView(), 2);
}

TEST_F(HtmlReport, RowsOnlyForTheKindsTheMailHasInTheirOrder) {
  Set({}, {}, L"<style>@font-face{src:url(http://e/f.woff)}</style><script>var a=1;</script>");
  ASSERT_EQ(model.GetSlotCount(), 4);
  EXPECT_EQ(model.GetSlotKind(0), kReportLinks);
  EXPECT_EQ(model.GetSlotKind(1), kReportImages);
  EXPECT_EQ(model.GetSlotKind(2), kReportEmbeddedScripts);
  EXPECT_EQ(model.GetSlotKind(3), kReportWebFonts);
  EXPECT_EQ(model.GetStatusText(), CString());
  // An embedded script is listed whole and nowhere else.
  EXPECT_EQ(model.GetViewItems(2, 0).GetSize(), 1);
  EXPECT_EQ(model.GetViewItems(2, 2).GetSize(), 0);
  EXPECT_EQ(model.GetLabel(3), CString(L"Webフォント参照の一覧（1件）"));
  EXPECT_EQ(model.GetPaneText(3), CString(L"http://e/f.woff\r\n"));

  // A mail without HTML: the rows stay, every count is 0, no status.
  model.ClearLists();
  EXPECT_EQ(model.GetSlotCount(), 4);
  EXPECT_EQ(model.GetLabel(3), CString(L"Webフォント参照の一覧（0件）"));
  EXPECT_EQ(model.GetPaneText(3), CString());
  EXPECT_EQ(model.GetStatusText(), CString());
}

TEST(HtmlReportLayout, RowsShareTheHeightAboveOkAndTheMinimumFitsThem) {
  CHtmlReportMetrics m;
  m.rowHeight = 60;
  m.gap = 7;
  m.labelHeight = 16;
  m.labelLeft = 7;
  m.paneLeft = 7;
  m.ok = {75, 25};
  m.okRight = 7;
  m.okBottom = 6;
  m.radioLeft = 7;
  m.radioGap = 4;
  m.radioWidths = {80, 100, 70, 50, 60, 100};
  m.radioHeight = 18;
  m.statusHeight = 22;
  m.nonClient = {2, 30};
  // Radios end at 7 + 460 + 20 = 487; OK 4 further, then its width and margin, then the frame.
  EXPECT_EQ(HtmlReportMinSize(m, 2), (CReportSize{487 + 4 + 75 + 7 + 2, 22 + 120 + 50 + 30}));
  EXPECT_EQ(HtmlReportMinSize(m, 8).cy, 22 + 480 + 50 + 30);

  const CHtmlReportLayout l = LayoutHtmlReport(m, {700, 500}, 3);
  EXPECT_EQ(l.status, (PlacementRect{0, 478, 700, 500}));
  EXPECT_EQ(l.ok, (PlacementRect{618, 447, 693, 472}));
  EXPECT_EQ(l.radios[0].top, 447 + (25 - 18) / 2);  // centred on OK
  EXPECT_EQ(l.radios[5].right, 487);
  ASSERT_EQ(l.panes.size(), 3u);
  const int h = (447 - 7) / 3;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.labels[i].top, 7 + i * h);
    EXPECT_EQ(l.panes[i].top, l.labels[i].bottom);
    EXPECT_EQ(l.panes[i].bottom, (i + 1) * h);
    EXPECT_EQ(l.panes[i].right, l.ok.right);
  }
}

}  // namespace
