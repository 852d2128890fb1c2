// The countdown box in-process: its texts on the screen, the end with its
// default button when the virtual countdown runs out, and a button press.
#include "controls/countdown_box_window.h"

#include <wx/stattext.h>

#include <vector>

#include "platform/clock.h"
#include "tests/support/wx_test.h"

namespace {

// Looks only at the box's direct children and keeps the wxStaticText ones, so a button's label
// never counts as a text of the box.
std::vector<std::wstring> TextsOf(wxWindow* box) {
  std::vector<std::wstring> texts;
  for (wxWindow* child : box->GetChildren())
    if (dynamic_cast<wxStaticText*>(child)) texts.push_back(child->GetLabel().ToStdWstring());
  return texts;
}

bool Shows(wxWindow* box, const std::wstring& text) {
  for (const std::wstring& t : TextsOf(box))
    if (t == text) return true;
  return false;
}

// Time moves only through clock.Advance, and the box is told of it by an explicit Tick. From 2
// seconds, the first 1000 leaves 1 and the box still modal; the second leaves 0 and ends Run.
TEST(CountdownBoxWindow, LeftAloneItHangsUpWhenTheTimeIsUp) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CVirtualClock clock(1000);
  CCountdownDlg box(nullptr, MakeAutoDisconnectBoxContent(2, false), &clock);
  const int result = DriveModal(box, [&] { return box.Run(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&box));
    EXPECT_EQ(box.GetTitle().ToStdWstring(), L"切断まで 0:02");
    EXPECT_TRUE(Shows(&box, L"ダイヤルアップを自動切断します"));
    EXPECT_TRUE(Shows(&box, L"切断まであと2秒"));
    EXPECT_EQ(box.FindWindow(kCountdownSecondId)->GetLabel().ToStdWstring(), L"いますぐ切断");
    EXPECT_FALSE(SaveWindowScreenshot(&box, "countdown-box").empty());
    clock.Advance(1000);
    box.Tick();
    EXPECT_TRUE(Shows(&box, L"切断まであと1秒"));
    EXPECT_TRUE(box.IsModal());
    clock.Advance(1000);
    box.Tick();
  });
  // 2 is the result of the default button, here reached without a click; the next test gets 1 from
  // the first button.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(box.GetSecondsLeft(), 0);
}

TEST(CountdownBoxWindow, ItsFirstButtonKeepsTheLink) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CVirtualClock clock(1000);
  CCountdownDlg box(nullptr, MakeAutoDisconnectBoxContent(30, false), &clock);
  const int result = DriveModal(box, [&] { return box.Run(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&box));
    ClickButton(box.FindWindow(kCountdownFirstId));
  });
  EXPECT_EQ(result, 1);
  // The clock was never advanced, so the full 30 seconds are still left when the click ends the
  // box.
  EXPECT_EQ(box.GetSecondsLeft(), 30);
}

}  // namespace
