// A fixed form from the resource folder: loaded into its dialog, the
// system's control ids mapped by name, and the failures that must not
// show a broken window.
#include "controls/xrc_form.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "tests/support/recording_app_services.h"
#include "tests/support/wx_test.h"

namespace {

constexpr CXrcControlId kAboutIds[] = {
    {"IDC_ABOUT_ICON", 1019}, {"IDC_ABOUT_VERSION", 1220}, {"IDC_ABOUT_COPYRIGHT", 1303}};

TEST(XrcForm, LoadsAFormWithTheSystemsControlIds) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  RecordingAppServices services;
  wxDialog box;
  ASSERT_TRUE(CXrcForm::LoadDialog(&box, nullptr, "program/about_dlg.xrc", "IDD_ABOUTBOX", kAboutIds));
  EXPECT_EQ(box.GetTitle().ToStdWstring(), L"バージョン情報");
  auto* copyright = CXrcForm::Find<wxStaticText>(&box, "IDC_ABOUT_COPYRIGHT");
  ASSERT_NE(copyright, nullptr);
  EXPECT_EQ(copyright->GetId(), 1303);
  EXPECT_EQ(box.FindWindow(1220), CXrcForm::Find<wxStaticText>(&box, "IDC_ABOUT_VERSION"));
  EXPECT_NE(dynamic_cast<wxButton*>(box.FindWindow(wxID_OK)), nullptr);
  // A name of another class, or of no control, finds nothing.
  EXPECT_EQ(CXrcForm::Find<wxButton>(&box, "IDC_ABOUT_COPYRIGHT"), nullptr);
  EXPECT_EQ(CXrcForm::Find<wxWindow>(&box, "IDC_NOT_IN_THE_FORM"), nullptr);

  // A missing file, a missing form and a name the tables give two ids fail
  // with a line in the system log.
  wxDialog missing, unnamed, clash;
  EXPECT_FALSE(CXrcForm::LoadDialog(&missing, nullptr, "program/no_such_form.xrc", "IDD_ABOUTBOX"));
  EXPECT_FALSE(CXrcForm::LoadDialog(&unnamed, nullptr, "program/about_dlg.xrc", "IDD_NO_SUCH_BOX"));
  const CXrcControlId other[] = {{"IDC_ABOUT_VERSION", 1221}};
  EXPECT_FALSE(CXrcForm::LoadDialog(&clash, nullptr, "program/about_dlg.xrc", "IDD_ABOUTBOX", other));
  const std::string log = services.LogBytes(AppLog::System);
  EXPECT_NE(log.find("no_such_form.xrc is missing"), std::string::npos) << log;
  EXPECT_NE(log.find("IDD_NO_SUCH_BOX is not in"), std::string::npos) << log;
  EXPECT_NE(log.find("IDC_ABOUT_VERSION has id 1220, not 1221"), std::string::npos) << log;
}

}  // namespace
