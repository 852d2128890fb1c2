// The about box in-process: its texts under their control ids, its place
// inside the work area, OK ending it and its home-page button.
#include "program/about_dlg.h"

#include <wx/display.h>

#include "core/system_info.h"
#include "tests/support/wx_test.h"

namespace {

TEST(AboutBoxWindow, ShowsTheVersionAndCopyrightAndEndsOnOk) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAboutDlg box(nullptr);
  const int result = DriveModal(box, [&] { return box.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&box));
    EXPECT_EQ(box.GetTitle().ToStdWstring(), L"バージョン情報");
    EXPECT_EQ(LabelOf(&box, 1220), std::wstring(L"Quillon Version ") + GetProductVersionString().GetString());
    EXPECT_EQ(LabelOf(&box, 1303), L"Copyright (C) Brindle Software Studio");
    ASSERT_NE(box.FindWindow(1019), nullptr);
    const wxRect work = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(work.Contains(box.GetRect())) << box.GetRect().x << "," << box.GetRect().y;
    EXPECT_FALSE(SaveWindowScreenshot(&box, "about-box").empty());
    ClickButton(box.GetOkButton());
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_FALSE(box.HomePageAsked());
}

// "ホームページへ" closes the box as Cancel does and says the page is wanted.
TEST(AboutBoxWindow, TheHomePageButtonClosesTheBoxAsCancel) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CAboutDlg box(nullptr);
  const int result = DriveModal(box, [&] { return box.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&box));
    wxWindow* home = box.FindWindow(1092);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(LabelOf(&box, 1092), L"ホームページへ");
    const wxRect work = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(work.Contains(box.GetRect()));
    ClickButton(home);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(box.HomePageAsked());
}

}  // namespace
