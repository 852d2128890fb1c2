// A spin edit on the screen: its button steps over the owner's list to the
// special word, the Up key steps back, and a quiet delay reports once.
#include "controls/spin_edit_window.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "tests/support/wx_test.h"

namespace {

// Clicks the half of the spin button that counts up (GTK puts "+" at the
// right end) or down, with the pointer as a user would.
void ClickSpin(wxSpinButton* spin, bool up) {
  const wxRect r = spin->GetScreenRect();
  const wxPoint at(up ? r.GetRight() - r.width / 4 : r.GetLeft() + r.width / 4, r.GetTop() + r.height / 2);
  wxUIActionSimulator sim;
  sim.MouseMove(at);
  RunWxLoopUntil([&] { return wxGetMousePosition() == at; }, 1000);
  sim.MouseClick();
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
  repeat->GetTextCtrl()->SetFocus();
  repeat->GetTextCtrl()->ChangeValue(L"40");
  keep->GetTextCtrl()->SetFocus();
  ASSERT_TRUE(RunWxLoopUntil([&] { return repeat->GetText() == L"40 回"; }));
  EXPECT_FALSE(SaveWindowScreenshot(&frame, "spin-edit").empty());
}

}  // namespace
