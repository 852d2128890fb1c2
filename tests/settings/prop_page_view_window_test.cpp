// The view page on a sheet of its own in a real window: a font and a size
// chosen apply to the settings at once, and closing without OK puts them
// back.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/weakref.h>

#include <memory>

#include "controls/spin_edit_window.h"
#include "controls/wx_text.h"
#include "settings/prop_page_view_window.h"
#include "tests/settings/page_fixture_window.h"
#include "tests/support/wx_test.h"

namespace {

class CountingWindows : public IViewPageWindows {
 public:
  void ApplyFont(int pane) override { panes.push_back(pane); }
  std::vector<int> panes;
};

using PropPageViewWindowTest = PageWindowTest;

TEST_F(PropPageViewWindowTest, ChangesApplyLiveAndClosingWithoutOkPutsThemBack) {
  CDisplaySettings& s = context.settings.display;
  const CString bodyFace = s.m_strFontNameBody;
  ASSERT_EQ(90, s.m_nFontSizeBody);
  CountingWindows windows;
  {
    auto* page = new CPropPageView(context, &windows);
    ASSERT_TRUE(ShowOnSheet(page));
    ASSERT_FALSE(page->GetFaceNames().empty());  // the installed fonts

    // A face picked from the body pane's list and 9.5 points typed.
    wxComboBox* combo = page->GetFontCombo(2);
    ASSERT_NE(nullptr, combo);
    const wxString face = ToWx(page->GetFaceNames().front());
    combo->SetSelection(combo->FindString(face, true));
    wxCommandEvent pick(wxEVT_COMBOBOX, combo->GetId());
    pick.SetEventObject(combo);
    combo->ProcessWindowEvent(pick);
    EXPECT_EQ(FromWx(face), s.m_strFontNameBody);
    page->GetSizeEdit(2)->SetValue(9.5);
    page->ApplyFont(2);  // as the edit's delayed report does
    EXPECT_EQ(95, s.m_nFontSizeBody);
    // 13 points typed is refused, not taken as the list's last value.
    page->GetSizeEdit(2)->GetTextCtrl()->ChangeValue("13");
    page->ApplyFont(2);
    EXPECT_EQ(95, s.m_nFontSizeBody);
    page->GetSizeEdit(2)->SetValue(9.5);
    EXPECT_EQ(std::vector<int>({2, 2}), windows.panes);
    // The stored "Meiryo UI" of the list pane is not installed here: the
    // combo names the face fontconfig shows instead, and the setting
    // keeps the name (a size change leaves it as it is).
    const CViewFontShown& tree = page->GetFontShown(0);
    if (!tree.installed) {
      EXPECT_EQ(s.m_strFontNameTree, tree.stored);
      EXPECT_FALSE(tree.standIn.IsEmpty());
      EXPECT_EQ(MatchInstalledFace(tree.stored), tree.standIn);
      EXPECT_EQ(ToWx(tree.text), page->GetFontCombo(0)->GetValue());
      page->GetSizeEdit(0)->SetValue(10);
      page->ApplyFont(0);
      EXPECT_EQ(tree.stored, s.m_strFontNameTree);
      EXPECT_EQ(100, s.m_nFontSizeTree);
      page->GetSizeEdit(0)->SetValue(9);
      page->ApplyFont(0);
      EXPECT_EQ(90, s.m_nFontSizeTree);
    }
    // The colour buttons show their whole labels (the bold ones are wider).
    for (int i = 0; i < kViewColorCount; ++i) {
      wxButton* b = page->GetColorButton(i);
      ASSERT_NE(nullptr, b);
      EXPECT_GE(b->GetSize().x, b->GetBestSize().x) << i;
    }
    // The HTML settings button says what it is.
    wxWindow* html = page->GetHtmlSettingsBar();
    ASSERT_NE(nullptr, html);
    EXPECT_GT(html->GetSize().x, 2 * html->GetSize().y);  // its label beside the icon
    // The last row keeps off the page's edge.
    const wxRect last = page->GetToolbarScaleEdit()->GetRect();
    EXPECT_LE(last.GetBottom() + 8, page->GetClientSize().y);
    EXPECT_FALSE(Screenshot("settings_view_page").empty());

    // Closed without OK: the sheet has the page put its snapshot back.
    windows.panes.clear();
    page->StoreDisplaySettings();
    sheet->Close();
    ASSERT_TRUE(RunWxLoopUntil([&] { return !sheet; }));
    EXPECT_EQ(bodyFace, s.m_strFontNameBody);
    EXPECT_EQ(90, s.m_nFontSizeBody);
    EXPECT_EQ(std::vector<int>({2}), windows.panes);
  }
}

}  // namespace
