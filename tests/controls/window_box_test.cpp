// The form of a window's own box from MessageBox's type: the buttons, the
// default, what Escape answers and the icon.
#include "controls/window_box.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WindowBox, FormOfEachType) {
  const struct Case {
    UINT type;
    std::vector<int> buttons;
    int defaultAnswer;
    int escapeAnswer;
    CWindowBoxIcon icon;
  } cases[] = {
      {MB_OK, {IDOK}, IDOK, IDOK, CWindowBoxIcon::kNone},
      {MB_OK | MB_ICONWARNING, {IDOK}, IDOK, IDOK, CWindowBoxIcon::kWarning},
      {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, IDOK, IDCANCEL, CWindowBoxIcon::kQuestion},
      // Cancel the default: a stray Enter changes nothing.
      {MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL,
       CWindowBoxIcon::kInformation},
      {MB_YESNO | MB_ICONERROR, {IDYES, IDNO}, IDYES, IDNO, CWindowBoxIcon::kError},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL, CWindowBoxIcon::kNone},
      // A default past the last button is the first, as MessageBox has it.
      {MB_OK | MB_DEFBUTTON2, {IDOK}, IDOK, IDOK, CWindowBoxIcon::kNone},
      {MB_OKCANCEL | MB_DEFBUTTON3, {IDOK, IDCANCEL}, IDOK, IDCANCEL, CWindowBoxIcon::kNone},
      // A button set the box does not have is OK alone.
      {0x00000005, {IDOK}, IDOK, IDOK, CWindowBoxIcon::kNone},
  };
  for (const Case& c : cases) {
    const CWindowBoxForm f = WindowBoxForm(c.type);
    EXPECT_EQ(std::vector<int>(f.buttons, f.buttons + f.buttonCount), c.buttons) << std::hex << c.type;
    EXPECT_EQ(f.defaultAnswer, c.defaultAnswer) << std::hex << c.type;
    EXPECT_EQ(f.escapeAnswer, c.escapeAnswer) << std::hex << c.type;
    EXPECT_EQ(f.icon, c.icon) << std::hex << c.type;
  }
  EXPECT_STREQ(WindowBoxButtonText(IDCANCEL), L"キャンセル");
}

// A box ended from outside (the window under it closing ends it with the
// toolkit's own cancel) never answers yes.
TEST(WindowBox, AnAnswerFromOutsideIsEscapes) {
  constexpr int kToolkitCancel = 5101;
  EXPECT_EQ(WindowBoxAnswer(MB_OKCANCEL | MB_DEFBUTTON2, IDOK), IDOK);
  EXPECT_EQ(WindowBoxAnswer(MB_OKCANCEL | MB_DEFBUTTON2, kToolkitCancel), IDCANCEL);
  EXPECT_EQ(WindowBoxAnswer(MB_YESNO, kToolkitCancel), IDNO);
  EXPECT_EQ(WindowBoxAnswer(MB_YESNO, IDOK), IDNO);
  EXPECT_EQ(WindowBoxAnswer(MB_OK, kToolkitCancel), IDOK);
}

}  // namespace
