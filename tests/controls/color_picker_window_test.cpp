// The colour swatch and its picker on the screen, driven as a user does:
// a click on a palette swatch and OK give the variable that colour, put it
// first in the used colours and tell the owner; a colour picked from the
// screen (as the screen is at the pick) and then Cancel leave everything
// as it was.
#include "controls/color_picker_window.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <vector>

#include "controls/ex_color_static_window.h"
#include "tests/support/wx_test.h"

namespace {

CColorPickerDlg* OpenPicker() {
  for (wxWindow* w : wxTopLevelWindows) {
    auto* dlg = dynamic_cast<CColorPickerDlg*>(w);
    if (dlg && dlg->IsModal()) return dlg;
  }
  return nullptr;
}

wxPoint CentreOf(wxWindow* w) { return wxPoint(w->GetSize().x / 2, w->GetSize().y / 2); }

// A click of the left button at the middle of w (in, for a window that has
// the mouse captured, that window's coordinates). The button events go to
// the window as the toolkit delivers them, not through the display's one
// pointer, which the other window tests of a parallel run share.
void ClickAt(wxWindow* w, wxWindow* receiver = nullptr) {
  if (!receiver) receiver = w;
  const wxPoint at = receiver->ScreenToClient(w->ClientToScreen(CentreOf(w)));
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(receiver);
    e.m_leftDown = type == wxEVT_LEFT_DOWN;
    receiver->GetEventHandler()->SafelyProcessEvent(e);
  }
}

// A frame that owns a swatch and hears the picker's previews.
struct Owner {
  wxFrame frame{nullptr, wxID_ANY, L"owner", wxPoint(40, 40), wxSize(200, 80)};
  CExColorStatic* swatch = new CExColorStatic(&frame, 1300, wxPoint(10, 10), wxSize(40, 24));
  COLORREF color = ColorFromRgb(128, 128, 128);
  std::vector<long> previews;
  Owner() {
    swatch->BindColor(&color, ColorFromRgb(0, 0, 255), TRUE);
    frame.Bind(wxEVT_MENU, [this](wxCommandEvent& e) { previews.push_back(e.GetExtraLong()); }, kCmdColorPreview);
    frame.Show();
  }
  // Opens the picker from the swatch and runs drive inside it.
  BOOL Choose(CColorSettings* history, const std::function<void(CColorPickerDlg*)>& drive) {
    swatch->CallAfter([drive] {
      CColorPickerDlg* dlg = nullptr;
      if (RunWxLoopUntil([&] { return (dlg = OpenPicker()) != nullptr; }) && WaitUntilShown(dlg)) drive(dlg);
      if ((dlg = OpenPicker())) dlg->EndModal(wxID_ABORT);
    });
    return swatch->ChooseColor(L"文字色の選択", history);
  }
};

CColorSettings OneUsedColour() {
  CColorSettings s;
  s.m_nHistoryCount = 1;
  s.m_nColorHistory[0] = static_cast<int>(ColorFromRgb(0, 160, 0));
  return s;
}

TEST(ColorPickerWindow, AClickedSwatchAndOkGiveThatColour) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Owner owner;
  ASSERT_TRUE(WaitUntilShown(&owner.frame));
  CColorSettings history = OneUsedColour();
  const COLORREF yellow = kPaletteColors[9];
  const BOOL chosen = owner.Choose(&history, [&](CColorPickerDlg* dlg) {
    EXPECT_EQ(dlg->GetTitle().ToStdWstring(), L"文字色の選択");
    EXPECT_EQ(dlg->GetHistorySwatchCount(), 1);
    EXPECT_EQ(LabelOf(dlg, kIdColorOriginal), L"もとの色に戻す");
    EXPECT_EQ(LabelOf(dlg, kIdColorDefault), L"初期値に戻す");
    ClickAt(dlg->FindWindow(CColorPickerDlg::kIdPaletteFirst + 9));
    ASSERT_TRUE(RunWxLoopUntil([&] { return dlg->GetColor() == yellow; }));
    EXPECT_FALSE(SaveWindowScreenshot(dlg, "color-picker").empty());
    ClickButton(dlg->FindWindow(wxID_OK));
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(owner.color, yellow);
  EXPECT_EQ(history.m_nHistoryCount, 2);
  EXPECT_EQ(history.m_nColorHistory[0], static_cast<int>(yellow));
  EXPECT_EQ(history.m_nColorHistory[1], static_cast<int>(ColorFromRgb(0, 160, 0)));
  RunWxLoopUntil([&] { return !owner.previews.empty() && owner.previews.back() == static_cast<long>(yellow); });
  ASSERT_FALSE(owner.previews.empty());
  EXPECT_EQ(owner.previews.back(), static_cast<long>(yellow));
}

TEST(ColorPickerWindow, APickFromTheScreenThenCancelLeavesTheOriginal) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Owner owner;
  ASSERT_TRUE(WaitUntilShown(&owner.frame));
  CColorSettings history = OneUsedColour();
  const COLORREF blue = kPaletteColors[28];
  COLORREF during = 0;
  // The screen read once before the picker is there: the pick reads it as
  // it is at the pick, not as it was then.
  {
    wxScreenDC before;
    wxBitmap pixel(1, 1, 24);
    wxMemoryDC mem(pixel);
    mem.Blit(0, 0, 1, 1, &before, 0, 0);
  }
  const BOOL chosen = owner.Choose(&history, [&](CColorPickerDlg* dlg) {
    ClickAt(dlg->FindWindow(kIdColorHistoryFirst));  // the used colour
    ASSERT_TRUE(RunWxLoopUntil([&] { return dlg->GetColor() == ColorFromRgb(0, 160, 0); }));
    ClickButton(dlg->FindWindow(kIdColorPick));
    ASSERT_TRUE(dlg->IsPicking());
    // The pointer over a palette swatch (the timer's sample there): its
    // colour is read off the screen; a click ends the pick.
    // The colour is read off the screen: every swatch has drawn there first.
    wxWindow* swatch = dlg->FindWindow(CColorPickerDlg::kIdPaletteFirst + 28);
    WaitUntilPainted(dlg);
    // The screen is read as the timer reads it, until the swatch has been
    // drawn there (a window manager may still be placing the dialog).
    ASSERT_TRUE(RunWxLoopUntil([&] {
      dlg->PickAt(swatch->ClientToScreen(CentreOf(swatch)));
      return dlg->GetColor() == blue;
    })) << std::hex << dlg->GetColor();
    ClickAt(swatch, dlg);  // the dialog has the mouse
    ASSERT_TRUE(RunWxLoopUntil([&] { return !dlg->IsPicking(); }));
    EXPECT_EQ(dlg->GetColor(), blue);
    RunWxLoopUntil([&] { return owner.color == blue; });
    during = owner.color;  // the variable follows the preview
    ClickButton(dlg->FindWindow(wxID_CANCEL));
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(during, blue);
  EXPECT_EQ(owner.color, ColorFromRgb(128, 128, 128));
  ASSERT_FALSE(owner.previews.empty());
  EXPECT_EQ(owner.previews.back(), static_cast<long>(ColorFromRgb(128, 128, 128)));
  EXPECT_EQ(history.m_nHistoryCount, 1);
}

}  // namespace
