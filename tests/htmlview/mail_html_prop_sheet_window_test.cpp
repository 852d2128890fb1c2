// The HTML mail settings sheet on the screen, over a context of the
// test's own: both modes, every page as a picture, the twin browser list
// standing in while the menu uses the click's settings, and the close
// storing the page, reserving the save and reloading the mail window.
#include "htmlview/mail_html_prop_sheet_window.h"

#include <gtest/gtest.h>
#include <wx/bmpcbox.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/weakref.h>

#include "app/save_scheduler.h"
#include "tests/support/wx_test.h"

namespace {

// Opens the real settings sheet against a fake context that holds the settings in memory and
// records what the sheet asks of its owner. The sheet reads through HtmlSettings, writes through
// EditHtmlSettings and reports its end through OnSheetClosed, so the tests compare the context
// before and after a close. Windows are destroyed from the event loop, so a test must run the loop
// until the sheet is gone before it checks the results.
class FakeSheetContext : public IMailHtmlSheetContext {
 public:
  const CHtmlMailSettings& HtmlSettings() const override { return settings; }
  void EditHtmlSettings(const std::function<void(CHtmlMailSettings&)>& edit) override {
    ++edits;
    edit(settings);
  }
  CBrowserInfoArray& Browsers() override { return browsers; }
  // The enum value is the array index, so it has to stay below kUrlListCount.
  CStringArray& UrlListOf(UrlList list) override { return lists[static_cast<int>(list)]; }
  CString UrlListFile(UrlList) const override { return L"/nonexistent/list.txt"; }
  // Bits are collected with OR, so a later reservation does not wipe out an earlier one.
  void ReserveNeedSave(DWORD bits) override { reserved |= bits; }
  void ResetHtmlWarning() override { ++warningResets; }
  void ReloadMailWindow() override { ++reloads; }
  // A mail window is reported as open, so the reload counter tells whether the sheet asked for a
  // reload: 1 after a changed page, 0 after a plain close.
  bool IsMailWindowOpen() const override { return true; }
  void SetSettingsButtonPressed(bool pressed) override { buttonPressed = pressed; }
  void OnSheetClosed() override { closed = true; }
  void OpenHelp(const CString&) override {}

  CHtmlMailSettings settings;
  CBrowserInfoArray browsers;
  CStringArray lists[kUrlListCount];
  int edits = 0;
  DWORD reserved = 0;
  int warningResets = 0;
  int reloads = 0;
  bool buttonPressed = false;
  bool closed = false;
};

// The context is a member of the fixture and so outlives the sheet, provided that each test waits
// for the sheet's destruction before it ends.
class MailHtmlSheetWindow : public ::testing::Test {
 protected:
  MailHtmlSheetWindow() {
    s().m_nMailHtmlPosX = -1;
    s().m_nMailHtmlPosY = -1;
    s().m_bBrowseConfirm[0] = TRUE;
    s().m_bHtmlDetectFake = TRUE;
    s().m_bHtmlDetectHide = TRUE;
    s().m_bHtmlImgHideCond[0] = TRUE;
    s().m_nHtmlImgHideCondFnameLen[0] = 16;
    s().m_nHtmlImgHideCondFnameLen[1] = 10;
    s().m_strHtmlImgHideCondChars[0] = L"-_.%@$";
    s().m_nHtmlDetectHideTooSmallFontSize = 4;
    // Both script switches start on, so the OK test can show that detection goes off while the
    // block value stays TRUE.
    s().m_bHtmlDetectScript = TRUE;
    s().m_bHtmlDisableScript = TRUE;
  }
  CHtmlMailSettings& s() { return ctx.settings; }
  void CloseAndWait(CMailHtmlPropSheet* sheet) {
    // The weak reference is taken while the sheet still exists. It turns null when the window is
    // destroyed, which happens later in the loop, and the raw pointer must not be used after that.
    wxWeakRef<wxWindow> ref(sheet);
    sheet->Close();
    RunWxLoopUntil([&] { return !ref; });
  }
  FakeSheetContext ctx;
};

TEST_F(MailHtmlSheetWindow, EveryPageOfTheFullSheetAndItsClose) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  s().m_nMailHtmlPage = 0;
  CMailHtmlPropSheet* sheet = OpenMailHtmlPropSheet(nullptr, ctx, kMailHtmlSheetAll);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(WaitUntilShown(sheet));
  EXPECT_TRUE(ctx.buttonPressed);
  EXPECT_EQ(sheet->GetTitle(), wxString(L"HTMLメールの設定"));
  ASSERT_EQ(sheet->GetPageCount(), 4);
  const char* names[] = {"html_settings_browse", "html_settings_image", "html_settings_stealth",
                         "html_settings_protection"};
  for (int i = 0; i < 4; ++i) {
    sheet->SetActivePageIndex(i);
    EXPECT_FALSE(SaveWindowScreenshot(sheet, names[i]).empty()) << names[i];
  }
  // The menu group takes the click's settings: its greyed twin stands in.
  sheet->SetActivePageIndex(0);
  wxWindow* browse = sheet->GetPage(0);
  auto* same = dynamic_cast<wxCheckBox*>(browse->FindWindow(kIdcBrowseSame));
  ASSERT_NE(same, nullptr);
  same->SetValue(true);
  // SetValue changes the box without sending an event, so the click is built by hand and passed to
  // the handler; otherwise the page would not update its enable states.
  wxCommandEvent click(wxEVT_CHECKBOX, kIdcBrowseSame);
  click.SetEventObject(same);
  same->GetEventHandler()->ProcessEvent(click);
  // The twin and the menu group's own combo change places: one is hidden when the other is shown.
  EXPECT_TRUE(browse->FindWindow(kIdcBrowseTwinCombo)->IsShown());
  EXPECT_FALSE(browse->FindWindow(kIdcBrowseCombo[1])->IsShown());
  EXPECT_FALSE(browse->FindWindow(kIdcBrowseConfirm[1])->IsEnabled());
  EXPECT_FALSE(browse->FindWindow(kIdcBrowsePick[1])->IsEnabled());
  EXPECT_FALSE(browse->FindWindow(kIdcBrowsePick[0])->IsEnabled()) << "the default browser takes no path";
  SaveWindowScreenshot(sheet, "html_settings_browse_same");

  // Unchecking a detection greys its block box; OK stores it, the last
  // page shown, reserves the settings and reloads the mail window.
  sheet->SetActivePageIndex(3);
  wxWindow* protection = sheet->GetPage(3);
  auto* detect = dynamic_cast<wxCheckBox*>(protection->FindWindow(kIdcProtectDetect[0]));
  ASSERT_NE(detect, nullptr);
  detect->SetValue(false);
  wxCommandEvent uncheck(wxEVT_CHECKBOX, kIdcProtectDetect[0]);
  uncheck.SetEventObject(detect);
  detect->GetEventHandler()->ProcessEvent(uncheck);
  EXPECT_FALSE(protection->FindWindow(kIdcProtectBlock[0])->IsEnabled());
  // OnCommandOK leads to the sheet's destruction, so from here on the test looks at the context
  // and no longer at the sheet.
  wxWeakRef<wxWindow> ref(sheet);
  sheet->OnCommandOK();
  RunWxLoopUntil([&] { return !ref; });
  EXPECT_EQ(s().m_bHtmlDetectScript, FALSE);
  EXPECT_EQ(s().m_bHtmlDisableScript, TRUE);
  // The box was ticked on the first page while OK came on the fourth, so OK saves pages that are
  // not in front too. Two changed pages still cause one reload.
  EXPECT_EQ(s().m_bBrowseSameSettings, TRUE);
  EXPECT_EQ(s().m_nMailHtmlPage, 3);
  EXPECT_TRUE(ctx.reserved & kNeedSaveIni);
  EXPECT_EQ(ctx.reloads, 1);
  EXPECT_FALSE(ctx.buttonPressed);
  EXPECT_TRUE(ctx.closed);
}

// Stored page 2 has no tab in a sheet of two pages. It must come through unchanged, so that the
// full sheet's remembered page is not lost.
TEST_F(MailHtmlSheetWindow, BrowserOnlySheetHasTwoTabsAndKeepsTheStoredPage) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  s().m_nMailHtmlPage = 2;
  CMailHtmlPropSheet* sheet = OpenMailHtmlPropSheet(nullptr, ctx, kMailHtmlSheetBrowserOnly);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(WaitUntilShown(sheet));
  EXPECT_EQ(sheet->GetTitle(), wxString(L"ブラウザの設定"));
  ASSERT_EQ(sheet->GetPageCount(), 2);
  sheet->SetActivePageIndex(1);
  // Index 1 is the stealth page here, while in the full sheet it is index 2. The hidden-content
  // controls are grey although the fixture has that detection on.
  wxWindow* stealth = sheet->GetPage(1);
  for (int id : {kIdcStealthHide, kIdcStealthHideAddrList, kIdcStealthPreviewText, kIdcStealthFontSize,
                 kIdcStealthFontSizeLabels[0], kIdcStealthFontSizeLabels[1]})
    EXPECT_FALSE(stealth->FindWindow(id)->IsEnabled()) << id;
  EXPECT_TRUE(stealth->FindWindow(kIdcStealthInvisibleChar)->IsEnabled());
  EXPECT_FALSE(SaveWindowScreenshot(sheet, "html_settings_link_only_stealth").empty());
  CloseAndWait(sheet);
  EXPECT_EQ(s().m_nMailHtmlPage, 2);
  EXPECT_EQ(ctx.reloads, 0) << "nothing saved: Cancel";
  EXPECT_TRUE(ctx.closed);
}

}  // namespace
