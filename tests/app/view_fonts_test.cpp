// The view page's fonts as the windows take them: each pane's setting
// reaches one window under the number that window knows it by, and the
// font made of it is the stored face at the stored size, or none when the
// size cannot be made.
#include "app/view_fonts.h"

#include <gtest/gtest.h>

namespace {

CDisplaySettings DistinctFonts() {
  CDisplaySettings d;
  d.m_strFontNameTree = L"Tree";
  d.m_nFontSizeTree = 90;
  d.m_strFontNameInfo = L"Info";
  d.m_nFontSizeInfo = 80;
  d.m_strFontNameBody = L"Body";
  d.m_nFontSizeBody = 95;
  d.m_strFontNameMailContentsInfo = L"MailInfo";
  d.m_nFontSizeMailContentsInfo = 85;
  d.m_strFontNameMailContents = L"Mail";
  d.m_nFontSizeMailContents = 100;
  d.m_strFontNameSpam = L"Spam";
  d.m_nFontSizeSpam = 110;
  d.m_strFontNameTextEdit = L"Edit";
  d.m_nFontSizeTextEdit = 120;
  return d;
}

TEST(ViewFonts, EachPaneIsOneSettingShownByOneWindow) {
  const CDisplaySettings d = DistinctFonts();
  struct Row {
    int pane;
    EViewFontWindow window;
    int font;
    const wchar_t* face;
    int tenths;
  };
  const Row rows[] = {
      {0, EViewFontWindow::ArrivalList, 0, L"Tree", 90},     {1, EViewFontWindow::ArrivalList, 1, L"Info", 80},
      {2, EViewFontWindow::ArrivalList, 2, L"Body", 95},     {3, EViewFontWindow::MailWindow, 3, L"MailInfo", 85},
      {4, EViewFontWindow::MailWindow, 4, L"Mail", 100},     {5, EViewFontWindow::SpamEditor, 0, L"Spam", 110},
      {6, EViewFontWindow::TextEditor, 0, L"Edit", 120},
  };
  for (const Row& r : rows) {
    const CViewFontTarget t = ViewFontTarget(r.pane);
    EXPECT_EQ(t.window, r.window) << r.pane;
    EXPECT_EQ(t.font, r.font) << r.pane;
    const CViewFontSpec spec = ViewPaneFontSpec(d, r.pane);
    EXPECT_EQ(spec.face, CString(r.face)) << r.pane;
    EXPECT_EQ(spec.tenths, r.tenths) << r.pane;
  }
  for (int pane : {-1, 7, 100}) {
    EXPECT_EQ(ViewFontTarget(pane).window, EViewFontWindow::None) << pane;
    EXPECT_FALSE(ViewPaneFontSpec(d, pane).IsCreatable()) << pane;
  }
}

TEST(ViewFonts, ASizeThatCannotBeMadeLeavesTheWindowItsFont) {
  struct Row {
    int tenths;
    bool creatable;
    const wchar_t* described;
  };
  const Row rows[] = {
      {0, false, L"IPAGothic 0pt"},     {9, false, L"IPAGothic 0.9pt"},  {10, true, L"IPAGothic 1pt"},
      {95, true, L"IPAGothic 9.5pt"},   {720, true, L"IPAGothic 72pt"},  {721, false, L"IPAGothic 72.1pt"},
      {-90, false, L"IPAGothic -9pt"},
  };
  for (const Row& r : rows) {
    const CViewFontSpec spec{L"IPAGothic", r.tenths};
    EXPECT_EQ(spec.IsCreatable(), r.creatable) << r.tenths;
    EXPECT_EQ(spec.Describe(), CString(r.described)) << r.tenths;
  }
  // A never-loaded setting (size 0) is not made; an empty face is the
  // desktop's own at the stored size.
  EXPECT_FALSE(ViewPaneFontSpec(CDisplaySettings(), kViewFontListTree).IsCreatable());
  const CViewFontSpec system{CString(), 90};
  EXPECT_TRUE(system.IsCreatable());
  EXPECT_DOUBLE_EQ(system.Points(), 9.0);
  EXPECT_EQ(system.Describe(), CString(L"(system) 9pt"));
}

}  // namespace
