// The drop-down palette and the image combo box on the screen: the
// palette hangs under its main button, one at a time, and a choice
// reaches the owner and becomes the split button's command; the image
// combo's list shows each entry's picture and the tip of the row under
// the mouse.
#include "controls/drop_down_tool_bar_ctrl_window.h"

#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

#include "controls/ex_combo_box_window.h"
#include "controls/history_combo_box_window.h"
#include "controls/ex_edit_window.h"
#include "tests/support/wx_test.h"

namespace {

const std::vector<CPaletteButton> kButtons = {
    {201, 5000, 0}, {229, 5001, 0}, {279, 5002, 0}, {308, 5003, 0}, {311, 5004, 0}, {312, 5005, 0}};

int PalettesOf(wxWindow* bar) {
  int n = 0;
  for (wxWindow* child : bar->GetChildren())
    if (dynamic_cast<CDropDownToolWnd*>(child)) ++n;
  return n;
}

TEST(DropDownToolBarWindow, ThePaletteHangsUnderItsButtonAndAChoiceBecomesTheMainCommand) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  // Destroyed as the program destroys its windows: after their pending events.
  std::unique_ptr<wxFrame, void (*)(wxFrame*)> frame(new wxFrame(nullptr, wxID_ANY, L"メッセージ", wxPoint(300, 200), wxSize(420, 200)),
                                                  [](wxFrame* w) { w->Destroy(); });
  auto* panel = new wxPanel(frame.get());
  auto* combo = new CHistoryComboBox(panel, 1390, wxPoint(10, 60), wxSize(300, -1));
  combo->SetSize(wxSize(300, combo->GetMinSize().y));
  combo->InitHistory(L"新着メール %d 通", {}, 20);
  std::vector<int> received;
  panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { received.push_back(e.GetId()); });
  CDropDownToolBarCtrl bar;
  ASSERT_TRUE(bar.CreateForCombo(10, 10, kTbAnchorLeft | kTbAnchorTop, kButtons, panel, 2, true, combo));
  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame.get()));
  // A part of the text selected before the palette opens.
  combo->GetEdit()->SetFocus();
  combo->GetEdit()->SetSel(6, 8);
  wxKeyEvent up(wxEVT_KEY_UP);
  combo->GetEdit()->GetEventHandler()->ProcessEvent(up);

  // The arrow opens the palette; opening again leaves one.
  bar.Click(1);
  bar.Click(1);
  ASSERT_NE(bar.GetPalette(), nullptr);
  EXPECT_EQ(PalettesOf(bar.GetWindow()), 1);
  CDropDownToolWnd* palette = bar.GetPalette();
  ASSERT_TRUE(WaitUntilShown(palette));
  EXPECT_EQ(combo->GetEdit()->GetSelStart(), 6);
  EXPECT_EQ(combo->GetEdit()->GetSelEnd(), 8);
  // Five buttons in two rows of three, the client area just the rows,
  // hanging under the main button.
  EXPECT_EQ(palette->Layout().columns, 3);
  EXPECT_EQ(palette->Layout().rows, 2);
  EXPECT_EQ(palette->GetClientSize(), wxSize(palette->Layout().client.Width(), palette->Layout().client.Height()));
  const wxRect main = bar.GetItemRect(0);
  const wxPoint mainAt = bar.GetWindow()->ClientToScreen(main.GetTopLeft());
  EXPECT_EQ(palette->GetScreenPosition(), wxPoint(mainAt.x - 1, mainAt.y + main.height));
  EXPECT_FALSE(SaveWindowScreenshot(palette, "drop-down-palette").empty());

  // The fourth palette button: its command reaches the owner, the palette
  // closes, and the main button takes it.
  EXPECT_EQ(palette->ClickButton(3), 5004u);
  ASSERT_TRUE(RunWxLoopUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, (std::vector<int>{5004}));
  EXPECT_EQ(bar.GetPalette(), nullptr);
  EXPECT_EQ(PalettesOf(bar.GetWindow()), 0);
  EXPECT_EQ(bar.Buttons().CommandToIndex(5004), 0);
  // Its main part now sends that command; the owner closes nothing more.
  received.clear();
  bar.Click(0);
  ASSERT_TRUE(RunWxLoopUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, (std::vector<int>{5004}));
  EXPECT_EQ(bar.GetPalette(), nullptr);
  EXPECT_FALSE(SaveWindowScreenshot(frame.get(), "drop-down-toolbar").empty());
  bar.DestroyToolBar();
  // The edit hands its selections to the X primary selection, which wx
  // keeps until someone else takes it: nobody does in a test process.
  wxTheClipboard->UsePrimarySelection(true);
  wxTheClipboard->Clear();
  wxTheClipboard->UsePrimarySelection(false);
}

TEST(ExComboBoxWindow, EntriesShowTheirPicturesAndTheRowsTips) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  // Destroyed as the program destroys its windows: after their pending events.
  std::unique_ptr<wxFrame, void (*)(wxFrame*)> frame(new wxFrame(nullptr, wxID_ANY, L"バルーン", wxPoint(300, 200), wxSize(360, 260)),
                                                  [](wxFrame* w) { w->Destroy(); });
  auto* panel = new wxPanel(frame.get());
  auto* combo = new CExComboBox(panel, wxID_ANY, wxPoint(10, 10), wxSize(260, -1));
  EXPECT_EQ(combo->InsertItemIconRes(-1, L"標準スタイル", 335, L"いつものバルーン"), 0);
  EXPECT_EQ(combo->InsertItemIconRes(-1, L"迷惑メール", 316, L"迷惑メールの印"), 1);
  EXPECT_EQ(combo->InsertItemIconRes(-1, L"画像なし", 0, L""), 2);
  combo->SetSelection(0);
  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame.get()));
  combo->Popup();
  wxWindow* list = combo->GetPopupControl()->GetControl();
  ASSERT_TRUE(WaitUntilShown(list));
  const int row = list->GetClientSize().y / 3;
  EXPECT_EQ(combo->GetTipAt(wxPoint(5, 2)), CString(L"いつものバルーン"));
  EXPECT_EQ(combo->GetTipAt(wxPoint(5, row + row / 2)), CString(L"迷惑メールの印"));
  EXPECT_EQ(combo->GetTipAt(wxPoint(5, 2 * row + row / 2)), CString());
  EXPECT_FALSE(SaveWindowScreenshot(list, "ex-combo-list").empty());
  combo->Dismiss();
  EXPECT_FALSE(SaveWindowScreenshot(frame.get(), "ex-combo").empty());
}

}  // namespace
