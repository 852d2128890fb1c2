// A spin edit on the screen: its button steps over the owner's list to the
// special word, the Up key steps back, and a quiet delay reports once.
#include "controls/spin_edit_window.h"

#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "tests/support/wx_test.h"

namespace {

// Steps the spin button up ("+") or down ("-") the way its click does, in
// the toolkit's own button: not with the display's one pointer, which the
// other window tests of a parallel run share.
void ClickSpin(wxSpinButton* spin, bool up) {
  GtkSpinButton* button = GTK_SPIN_BUTTON(spin->GetHandle());
  gtk_spin_button_spin(button, up ? GTK_SPIN_STEP_FORWARD : GTK_SPIN_STEP_BACKWARD, 1);
}

void Notified(CIntSpinEditBase*, void* data) { ++*static_cast<int*>(data); }

TEST(SpinEditWindow, TheButtonStepsToTheSpecialWordAndBack) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  wxFrame frame(nullptr, wxID_ANY, L"spin", wxPoint(100, 100));
  auto* repeat = new CIntSpinEdit(&frame, 1201);
  auto* keep = new CDurationEdit(&frame, 1202);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(repeat, 0, wxALL | wxEXPAND, 8);
  sizer->Add(keep, 0, wxALL | wxEXPAND, 8);
  frame.SetSizerAndFit(sizer);
  frame.SetSize(wxSize(260, -1));

  repeat->CreateSpin({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9999});
  repeat->SetUpdateDelay(100);
  repeat->SetSuffix(L"回");
  repeat->SetSpecialValueText(9999, L"永久に");
  repeat->SetValue(10);
  int reports = 0;
  repeat->SetNotify(&Notified, &reports);
  keep->CreateSpin({0, 1, 2, 3, 7, 10, 15, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 365, 730}, 1825,
                   static_cast<int>(DurationMode::kDaysMonthsYears));
  keep->SetValue(730);
  frame.Show();
  ASSERT_TRUE(WaitUntilShown(&frame));

  ClickSpin(repeat->GetSpinButton(), true);
  ASSERT_TRUE(RunWxLoopUntil([&] { return repeat->GetText() == L"永久に"; }));
  EXPECT_EQ(repeat->GetValue(), 9999);
  // Held or clicked, the owner hears once, when the delay ends.
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(repeat->IsDelayRunning());
  repeat->OnDelayEnd();
  EXPECT_EQ(reports, 1);

  ClickSpin(repeat->GetSpinButton(), false);
  ASSERT_TRUE(RunWxLoopUntil([&] { return repeat->GetText() == L"10 回"; }));

  ClickSpin(keep->GetSpinButton(), true);
  ASSERT_TRUE(RunWxLoopUntil([&] { return keep->GetText() == L"3 年"; }));
  EXPECT_EQ(keep->GetValue(), 1095);

  // A typed value between entries stays; leaving the field restores the unit.
  repeat->GetTextCtrl()->ChangeValue(L"40");
  EXPECT_EQ(repeat->GetValue(), 40);
  // The focus leaves the field (told as the toolkit tells it: the test
  // window need not have the display's input focus).
  wxFocusEvent leave(wxEVT_KILL_FOCUS, repeat->GetTextCtrl()->GetId());
  leave.SetEventObject(repeat->GetTextCtrl());
  repeat->GetTextCtrl()->GetEventHandler()->SafelyProcessEvent(leave);
  ASSERT_TRUE(RunWxLoopUntil([&] { return repeat->GetText() == L"40 回"; }));
  EXPECT_FALSE(SaveWindowScreenshot(&frame, "spin-edit").empty());
}

}  // namespace
