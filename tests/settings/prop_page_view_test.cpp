#include "settings/prop_page_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingWindows : public IViewPageWindows {
 public:
  bool IsArrivalListOpen() override { return listOpen; }
  void ApplyFont(int pane) override { calls.push_back("font" + std::to_string(pane)); }
  void RefreshMailItemTexts() override { calls.push_back("dates"); }
  void RepaintMailColors() override { calls.push_back("colors"); }
  void SetHtmlZoom(int percent) override { calls.push_back("zoom" + std::to_string(percent)); }
  void ApplyViewMetrics() override { calls.push_back("metrics"); }
  bool listOpen = true;
  std::vector<std::string> calls;
};

CDisplaySettings Defaults() {
  CDisplaySettings s;
  for (int i = 0; i < kViewPaneCount; ++i) {
    ViewPaneFontName(s, i) = L"Meiryo UI";
    ViewPaneFontSize(s, i) = 90;
  }
  s.m_nHtmlScale = 100;
  s.m_nToolbarScale = 130;
  s.m_nFontColorAccount = 14459000;
  s.m_strDateFormat = L"%m/%d(%a) :";
  s.m_strDateFormatList[0] = L"%m/%d(%a) :";
  return s;
}

TEST(ViewPageTest, SizesOutsideSevenToTwelvePointsChangeNothing) {
  struct Row {
    double points;
    int stored;  // 90 when refused
  };
  const Row rows[] = {{6, 90}, {13, 90}, {6.9, 90}, {12.1, 90}, {7, 70}, {12, 120}, {9.5, 95}, {8.3, 83}, {10.55, 105}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.points);
    CDisplaySettings s = Defaults();
    RecordingWindows windows;
    CPropPageViewModel page(windows);
    page.Load(s);
    const bool applied = page.ApplyFont(2, L"Meiryo UI", r.points);
    EXPECT_EQ(s.m_nFontSizeBody, r.stored);
    EXPECT_EQ(applied, r.stored != 90);
    EXPECT_EQ(windows.calls, applied ? std::vector<std::string>{"font2"} : std::vector<std::string>{});
    // The other panes are untouched.
    EXPECT_EQ(s.m_nFontSizeTree, 90);
  }
}

TEST(ViewPageTest, ScalesAndDateFormatApplyAtOnceWithinTheirRules) {
  CDisplaySettings s = Defaults();
  RecordingWindows windows;
  CPropPageViewModel page(windows);
  page.Load(s);
  // The toolbar scale is at least 100.
  EXPECT_TRUE(page.OnToolbarScale(80));
  EXPECT_EQ(s.m_nToolbarScale, 100);
  EXPECT_FALSE(page.OnToolbarScale(95));  // 100 already
  EXPECT_TRUE(page.OnHtmlScale(150));
  EXPECT_EQ(s.m_nHtmlScale, 150);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"metrics", "zoom150"}));
  windows.calls.clear();

  // A lone "%" is neither previewed nor stored.
  EXPECT_EQ(page.OnDateFormatEdited(L"%"), kViewSpinDelayMs);
  EXPECT_FALSE(page.OnDateFormatTimer());
  page.m_strDateFormatText = L"%";
  EXPECT_FALSE(page.Save(s) && s.m_strDateFormat == CString(L"%"));
  EXPECT_EQ(s.m_strDateFormat, CString(L"%m/%d(%a) :"));
  // A valid one is previewed with the list open.
  page.OnDateFormatEdited(L"%Y-%m-%d");
  EXPECT_TRUE(page.OnDateFormatTimer());
  EXPECT_EQ(s.m_strDateFormat, CString(L"%Y-%m-%d"));
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"dates"}));
  // With the list closed it is not, but OK stores it.
  windows.listOpen = false;
  page.OnDateFormatEdited(L"%H:%M");
  EXPECT_FALSE(page.OnDateFormatTimer());
  EXPECT_EQ(s.m_strDateFormat, CString(L"%Y-%m-%d"));
  page.m_strDateFormatText = L"%H:%M";
  page.m_arrDateFormatHistory = {L"%H:%M", L"%m/%d(%a) :"};
  EXPECT_TRUE(page.Save(s));
  EXPECT_EQ(s.m_strDateFormat, CString(L"%H:%M"));
  EXPECT_EQ(s.m_strDateFormatList[1], CString(L"%m/%d(%a) :"));
  EXPECT_TRUE(s.m_strDateFormatList[2].IsEmpty());
  // Choosing the stored entry previews nothing.
  EXPECT_EQ(page.OnDateFormatSelected(L"%H:%M"), -1);
  EXPECT_EQ(page.OnDateFormatSelected(L"%m/%d(%a) :"), 0);
}

TEST(ViewPageTest, ColourDialogCancelPutsTheColourBack) {
  CDisplaySettings s = Defaults();
  RecordingWindows windows;
  CPropPageViewModel page(windows);
  page.Load(s);
  page.BeginColor(1);
  page.TryColor(1, 0x0000FF);
  page.TryColor(1, 0x00FF00);
  EXPECT_EQ(s.m_nFontColorAccount, 0x00FF00);
  page.EndColor(1, false);
  EXPECT_EQ(s.m_nFontColorAccount, 14459000);
  page.BeginColor(0);
  page.TryColor(0, 0x123456);
  page.EndColor(0, true);
  EXPECT_EQ(s.m_nFontColorTitle, 0x123456);
}

TEST(ViewPageTest, ClosingWithoutOkRestoresTheSnapshotAndTellsOnlyWhatDiffered) {
  CDisplaySettings s = Defaults();
  RecordingWindows windows;
  CPropPageViewModel page(windows);
  page.Load(s);
  // Pane 3 changed and changed back: it no longer differs.
  page.ApplyFont(0, L"IPAGothic", 10);
  page.ApplyFont(3, L"IPAGothic", 9);
  page.ApplyFont(3, L"Meiryo UI", 9);
  page.ApplyFont(6, L"Meiryo UI", 11.5);
  page.OnToolbarScale(150);
  windows.calls.clear();

  EXPECT_TRUE(page.StoreDisplaySettings());
  EXPECT_EQ(s.m_strFontNameTree, CString(L"Meiryo UI"));
  EXPECT_EQ(s.m_nFontSizeTree, 90);
  EXPECT_EQ(s.m_nFontSizeTextEdit, 90);
  EXPECT_EQ(s.m_nToolbarScale, 130);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"font0", "font6", "metrics"}));

  // With no change, closing redraws nothing.
  CDisplaySettings t = Defaults();
  RecordingWindows quiet;
  CPropPageViewModel untouched(quiet);
  untouched.Load(t);
  EXPECT_FALSE(untouched.StoreDisplaySettings());
  EXPECT_TRUE(quiet.calls.empty());
  // A page never shown restores nothing.
  CPropPageViewModel never(quiet);
  t.m_nHtmlScale = 200;
  EXPECT_FALSE(never.StoreDisplaySettings());
  EXPECT_EQ(t.m_nHtmlScale, 200);
}

// A stored face that is not installed is kept, and the page names the
// face that stands in for it; a fake matcher stands for fontconfig.
TEST(ViewPageFonts, AMissingFaceShowsItsStandIn) {
  const std::vector<CString> installed = {L"DejaVu Sans", L"IPAGothic", L"IPAPGothic"};
  const ViewFontMatcher fake = [](const CString& name) -> CString {
    if (name == L"Meiryo UI" || name == L"メイリオ") return L"IPAGothic";
    if (name == L"Yu Gothic UI") return L"DejaVu Sans";
    if (name == L"ipagothic") return L"IPAGothic";
    return CString();
  };
  const struct {
    const wchar_t* stored;
    bool installed;
    const wchar_t* standIn;
    const wchar_t* text;
  } rows[] = {
      {L"Meiryo UI", false, L"IPAGothic", L"Meiryo UI (IPAGothic で表示)"},
      {L"メイリオ", false, L"IPAGothic", L"メイリオ (IPAGothic で表示)"},
      {L"Yu Gothic UI", false, L"DejaVu Sans", L"Yu Gothic UI (DejaVu Sans で表示)"},
      {L"IPAPGothic", true, L"", L"IPAPGothic"},
      {L"ipagothic", true, L"", L"ipagothic"},  // families compare case aside
      {L"Nothing Like It", false, L"", L"Nothing Like It (未インストール)"},  // the matcher knows none
      {L"", true, L"", L""},  // no face stored: the system's font
  };
  for (const auto& r : rows) {
    const CViewFontShown shown = DescribeViewFont(r.stored, installed, fake);
    EXPECT_EQ(CString(r.stored), shown.stored) << r.text;
    EXPECT_EQ(r.installed, shown.installed) << r.text;
    EXPECT_EQ(CString(r.standIn), shown.standIn) << r.text;
    EXPECT_EQ(CString(r.text), shown.text) << r.text;
  }
  // Without a matcher: only the name, and that it is missing.
  EXPECT_EQ(CString(L"Meiryo UI (未インストール)"), DescribeViewFont(L"Meiryo UI", installed, nullptr).text);
}

TEST(ViewPageFonts, TheComboTextBackToTheFace) {
  const ViewFontMatcher fake = [](const CString&) { return CString(L"IPAGothic"); };
  const CViewFontShown missing = DescribeViewFont(L"Meiryo UI", {L"IPAGothic"}, fake);
  // Left as shown: the stored name stays the setting.
  EXPECT_EQ(CString(L"Meiryo UI"), ViewFontNameFromCombo(missing.text, missing));
  // Another face typed or picked: that one.
  EXPECT_EQ(CString(L"IPAGothic"), ViewFontNameFromCombo(L"IPAGothic", missing));
  const CViewFontShown there = DescribeViewFont(L"IPAGothic", {L"IPAGothic"}, fake);
  EXPECT_EQ(CString(L"IPAGothic"), ViewFontNameFromCombo(L"IPAGothic", there));
}

}  // namespace
