// The HTML information dialog on the screen: a mail with links, images,
// scripts and a web font gets its rows in order with their counts; the
// domain view drops the inline picture; a mail without HTML empties the
// rows; the close keeps the dialog's place.
#include "htmlview/html_report_dlg_window.h"

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/save_scheduler.h"
#include "htmlview/html_treatment.h"
#include "mailmodel/mail_text_views.h"
#include "tests/support/wx_test.h"

namespace {

class FakeReportHost : public IHtmlReportHost {
 public:
  const CHtmlMailSettings& HtmlSettings() const override { return settings; }
  void EditHtmlSettings(const std::function<void(CHtmlMailSettings&)>& edit) override { edit(settings); }
  // Bits are OR-ed in, so a later reservation does not wipe an earlier one.
  void ReserveNeedSave(DWORD bits) override { reserved |= bits; }
  void SetInfoButtonPressed(bool pressed) override { button = pressed; }
  void OpenLink(const CString&) override {}
  void OnReportClosed() override { closed = true; }
  CHtmlMailSettings settings;
  DWORD reserved = 0;
  bool button = false;
  bool closed = false;
};

TEST(HtmlReportDlgWindow, RowsViewsEmptyMailAndThePlaceKept) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  FakeReportHost host;
  // The starting value differs from any place the test accepts at the end, so finding something
  // else there proves that the close wrote the position.
  host.settings.m_nHtmlInfoPosX = -1;
  CHtmlTreatmentSettings ts;
  CHtmlTreatment treatment(ts);
  CHtmlLinkReport report;
  // The first two links differ in their scheme alone: they make 3 entries under the whole URL and
  // 2 in the domain view.
  for (const wchar_t* l : {L"http://shop.example.com/sale?id=1", L"https://shop.example.com/sale?id=1", L"http://news.example.org/"})
    report.m_strLinks.Add(l);
  for (const wchar_t* i : {L"http://img.example.com/a.png", L"data:image/png;base64,iVBORw0KGgo="}) report.m_strImages.Add(i);
  report.m_nLinkCount = 3;
  report.m_nImageCount = 2;
  const CString html =
      L"<style>@font-face{src:url(http://fonts.example.net/f.woff)}</style>\r\n<script>var a=1;</script>\r\n<p>x</p>";

  CHtmlReportDlg* dlg = OpenHtmlReportDlg(nullptr, host, nullptr);
  ASSERT_NE(dlg, nullptr);
  dlg->SetReport(report, html, treatment);
  ASSERT_TRUE(WaitUntilShown(dlg));
  EXPECT_TRUE(host.button);
  ASSERT_EQ(dlg->Model().GetSlotCount(), 4);
  EXPECT_EQ(LabelOf(dlg, kIdcReportLabels[0]), L"リンクの一覧（3件）");
  EXPECT_EQ(LabelOf(dlg, kIdcReportLabels[2]), L"埋め込みスクリプトの一覧（1件）");
  EXPECT_EQ(LabelOf(dlg, kIdcReportLabels[3]), L"Webフォント参照の一覧（1件）");
  EXPECT_FALSE(dlg->FindWindow(kIdcReportLabels[4])->IsShown());
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "html_report_all").empty());

  auto* domain = dynamic_cast<wxRadioButton*>(dlg->FindWindow(kIdcReportViews[2]));
  ASSERT_NE(domain, nullptr);
  domain->SetValue(true);
  // SetValue changes the button without sending an event, so the click is built by hand and passed
  // to the button's handler.
  wxCommandEvent pick(wxEVT_RADIOBUTTON, kIdcReportViews[2]);
  pick.SetEventObject(domain);
  domain->GetEventHandler()->ProcessEvent(pick);
  EXPECT_EQ(LabelOf(dlg, kIdcReportLabels[0]), L"リンクの一覧（2件）");
  EXPECT_EQ(LabelOf(dlg, kIdcReportLabels[1]), L"画像の一覧（1件）");
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "html_report_domain").empty());

  dlg->ClearLists();
  EXPECT_EQ(dlg->Model().GetSlotCount(), 4);
  EXPECT_EQ(LabelOf(dlg, kIdcReportLabels[3]), L"Webフォント参照の一覧（0件）");

  // The weak reference turns null once the window is destroyed, which happens while the loop runs.
  // From Close() on, the test reads the host and no longer touches dlg.
  wxWeakRef<wxWindow> ref(dlg);
  dlg->Close();
  RunWxLoopUntil([&] { return !ref; });
  EXPECT_TRUE(host.closed);
  EXPECT_FALSE(host.button);
  EXPECT_NE(host.settings.m_nHtmlInfoPosX, -1);
  EXPECT_GT(host.settings.m_nHtmlInfoPosWidth, 0);
  EXPECT_TRUE(host.reserved & kNeedSaveIni);
}

}  // namespace
