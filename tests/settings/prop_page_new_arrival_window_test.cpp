// The new-arrival page in a real sheet, used as a user does: the list of
// the arrived-mail window's activation follows its check box, a typed
// program path that exists brings its test button, and OK stores what was
// changed and tells the sheet that a program changed.
#include "settings/prop_page_new_arrival_window.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <set>

#include "tests/settings/page_fixture_window.h"
#include "tests/support/fake_new_mail_ports.h"
#include "tests/support/wx_test.h"

namespace {

class NullArrivalSound : public IArrivalSoundTest {
 public:
  bool IsSoundPlaying() override { return false; }
  void StopSound() override {}
  void PlayFile(const CString&, HWND) override {}
};

// A click on a check box as the toolkit reports it.
void ClickCheck(wxCheckBox* box) {
  box->SetValue(!box->GetValue());
  wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
  e.SetEventObject(box);
  e.SetInt(box->GetValue() ? 1 : 0);
  box->ProcessWindowEvent(e);
}

using PropPageNewArrivalWindow = PageWindowTest;

TEST_F(PropPageNewArrivalWindow, ACheckAndATypedProgramReachTheSettingsWithOk) {
  CActionSettings settings;
  settings.m_bBalloon = TRUE;
  settings.m_bSound = TRUE;
  settings.m_bDisp = FALSE;
  settings.m_bDispStealFocus = 1;
  settings.m_strSoundFile = L"/usr/share/sounds/freedesktop/stereo/message.oga";
  settings.m_strMailerFile = L"/opt/none/mailer";
  NullArrivalSound sound;
  FakeRunner runner;
  std::set<CString> files = {settings.m_strSoundFile, L"/usr/bin/othermailer"};
  CNewArrivalPageDeps deps{settings, sound, runner, nullptr, nullptr, {},
                           [&](const CString& p) { return files.count(p) > 0; }};

  auto* page = new CPropPageNewArrival(deps);
  ASSERT_TRUE(ShowOnSheet(page, L"Quillon - 設定", 157));

  auto* disp = dynamic_cast<wxCheckBox*>(page->FindWindow(kIdcArrivalDisp));
  auto* list = dynamic_cast<wxChoice*>(page->FindWindow(kIdcArrivalStealFocus));
  auto* mailer = dynamic_cast<wxTextCtrl*>(page->FindWindow(kIdcArrivalMailerFile));
  ASSERT_TRUE(disp && list && mailer);
  EXPECT_FALSE(list->IsEnabled());
  EXPECT_EQ(list->GetSelection(), 1);
  ClickCheck(disp);
  EXPECT_TRUE(list->IsEnabled());

  // The mail program's path does not exist: only its browse button shows.
  const UINT mailerTest = NewArrivalRowInfo(kArrivalRowMailer).testCommand;
  ASSERT_NE(page->GetTestToolBar(kArrivalRowMailer), nullptr);
  EXPECT_TRUE(page->GetTestToolBar(kArrivalRowMailer)->GetItemRect(0).IsEmpty());
  mailer->SetFocus();
  mailer->SelectAll();
  mailer->WriteText("/usr/bin/othermailer");
  CExToolBarCtrl* test = page->GetTestToolBar(kArrivalRowMailer);
  ASSERT_NE(test, nullptr);
  EXPECT_TRUE(test->HasCommand(mailerTest));
  EXPECT_FALSE(test->GetItemRect(0).IsEmpty());
  // The sound row's buttons all show: its file exists.
  EXPECT_FALSE(page->GetTestToolBar(kArrivalRowSound)->GetItemRect(1).IsEmpty());
  // Its test starts the typed program.
  EXPECT_EQ(test->Click(0), mailerTest);
  EXPECT_EQ(runner.calls, (std::vector<CString>{L"start [/usr/bin/othermailer]"}));

  WaitUntilPainted(sheet);  // the toolbars drawn in their places
  EXPECT_FALSE(SaveWindowScreenshot(sheet, "prop-page-new-arrival").empty());

  ClickButton(sheet->FindWindow(wxID_OK));
  EXPECT_EQ(settings.m_bDisp, TRUE);
  EXPECT_EQ(settings.m_bDispStealFocus, 1);
  EXPECT_EQ(settings.m_strMailerFile, CString(L"/usr/bin/othermailer"));
  EXPECT_EQ(settings.m_bBalloon, TRUE);
  EXPECT_TRUE(page->IsProgramChanged());
  EXPECT_TRUE(sheet->IsChanged());
  EXPECT_TRUE(RunWxLoopUntil([&] { return !sheet; }));
}

}  // namespace
