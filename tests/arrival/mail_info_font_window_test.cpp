// The mail window's fonts on the screen: its header pane and its text panes
// open in their font settings and take a changed one (panes 3 and 4 of the
// view page) at once, each its own.
#include <gtest/gtest.h>

#include "arrival/mail_info_dlg_window.h"
#include "controls/controls_host.h"
#include "controls/ex_edit_window.h"
#include "controls/mail_header_pane_window.h"
#include "controls/owner_draw_edit_window.h"
#include "mailmodel/mail_info.h"
#include "tests/support/test_mail_model_host.h"
#include "tests/support/wx_test.h"

namespace {

// Opens a real mail window against an in-memory settings host and reads the fonts back from its
// edit controls. The host installs itself as the controls host on construction and puts the
// earlier one back on destruction, so it has to outlive the window. The test edits the host's
// public settings directly, and the window takes the new values when ApplyFont is called with a
// pane number. Header and text start with different faces and sizes, so a mix-up between them
// shows.
class MailFontControlsHost : public IControlsHost {
 public:
  MailFontControlsHost() {
    settings.general.m_nContentsPosX = settings.general.m_nContentsPosY = -1;
    settings.display.m_nInfoCompactLinesMailContents = 6;
    settings.display.m_strFontNameMailContentsInfo = L"DejaVu Serif";
    // Sizes are in tenths of a point: 110 is expected back from the control as 11.0.
    settings.display.m_nFontSizeMailContentsInfo = 110;
    settings.display.m_strFontNameMailContents = L"IPAGothic";
    settings.display.m_nFontSizeMailContents = 120;
    metrics.SetDpiMetrics(96);
    metrics.UpdateViewMetrics(100);
    m_previous = SetControlsHost(this);
  }
  ~MailFontControlsHost() override { SetControlsHost(m_previous); }
  CAppSettings& Settings() override { return settings; }
  const CWindowMetrics& Metrics() override { return metrics; }
  bool IsSettingsGroupChanged(ESettingsGroup) override { return false; }
  void ReserveSettingsSave() override {}
  CAppSettings settings;
  CWindowMetrics metrics;

 private:
  IControlsHost* m_previous = nullptr;
};

// Searches depth first, starting with the window itself, and returns the first match, or null if
// there is none.
template <class T>
T* FindChildOfType(wxWindow* w) {
  if (auto* t = dynamic_cast<T*>(w)) return t;
  for (wxWindow* c : w->GetChildren())
    if (T* t = FindChildOfType<T>(c)) return t;
  return nullptr;
}

void ExpectEditIn(CExEdit* edit, const char* face, double points, const char* which) {
  // A fatal assertion leaves only this helper, so a null pane is reported without being
  // dereferenced and the caller goes on to the next one.
  ASSERT_NE(edit, nullptr) << which;
  EXPECT_EQ(edit->StyleGetFaceName(wxSTC_STYLE_DEFAULT), face) << which;
  // The control reports hundredths of a point; dividing by 100.0 keeps halves, so 850 gives 8.5.
  EXPECT_DOUBLE_EQ(edit->StyleGetSizeFractional(wxSTC_STYLE_DEFAULT) / 100.0, points) << which;
}

TEST(MailInfoFontWindow, HeaderAndTextPanesTakeTheirOwnFonts) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  TestMailModelHost host;
  MailFontControlsHost controls;
  CMailInfo mail;
  mail.m_strSubject = L"Weekly report 週報";
  mail.m_strFrom = L"Taro <taro@example.com>";
  mail.m_tDate = CTime(2024, 6, 10, 9, 30, 0);
  auto* dlg = new CMailInfoDlg(nullptr, MailHtmlPaneMaker(), [] {}, CMailHtmlDialogs());
  dlg->SetSize(40, 40, 640, 480);
  dlg->Show();
  dlg->SetMailInfo(mail, 0, L"Taro <taro@example.com>\r\nWeekly report 週報\r\n2024/06/10 09:30", CString());
  dlg->ShowMail();
  ASSERT_TRUE(WaitUntilShown(dlg));
  CExEdit* header = FindChildOfType<CExEdit>(&dlg->HeaderPane());
  ExpectEditIn(header, "DejaVu Serif", 11.0, "header at opening");
  for (int tab = 0; tab < 3; ++tab)
    for (bool wrap : {false, true}) ExpectEditIn(dlg->GetPane(tab, wrap), "IPAGothic", 12.0, "text at opening");
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail_window_font_opened").empty());

  // Pane 4 changes: the six text panes follow, the header stays.
  controls.settings.display.m_strFontNameMailContents = L"DejaVu Serif";
  controls.settings.display.m_nFontSizeMailContents = 85;
  dlg->ApplyFont(4, true);
  for (int tab = 0; tab < 3; ++tab)
    for (bool wrap : {false, true}) ExpectEditIn(dlg->GetPane(tab, wrap), "DejaVu Serif", 8.5, "text applied");
  // Both now use the same face, so only the size, 11.0 against 8.5, shows that the header kept its
  // own font.
  ExpectEditIn(header, "DejaVu Serif", 11.0, "header after the text's change");
  // Pane 3: the header.
  controls.settings.display.m_strFontNameMailContentsInfo = L"IPAGothic";
  controls.settings.display.m_nFontSizeMailContentsInfo = 95;
  dlg->ApplyFont(3, true);
  // The pointer was found at opening, so this expects the same control to be restyled, not
  // replaced.
  ExpectEditIn(header, "IPAGothic", 9.5, "header applied");
  WaitUntilPainted(dlg);
  EXPECT_FALSE(SaveWindowScreenshot(dlg, "mail_window_font_applied").empty());
  dlg->Destroy();
  // Destroy defers the deletion of a top-level window, so the loop runs on, its condition never
  // true, while both hosts still exist.
  RunWxLoopUntil([] { return false; }, 50);
}

}  // namespace
