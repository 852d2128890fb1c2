// The toolbars and the tabbed status bar in a real frame: buttons clicked
// with the mouse report their commands, a twin shows its grey image, a
// tab picked fades the other one and tells the frame; and the lone size
// grip keeps to its dialog's corner.
#include "controls/ex_toolbar_ctrl_window.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <vector>

#include "controls/ex_size_grip_ctrl_window.h"
#include "controls/ex_tab_ctrl_window.h"
#include "controls/ex_toolbar_window.h"
#include "controls/ex_tooltip_window.h"
#include "controls/tab_status_bar_window.h"
#include "tests/support/wx_test.h"

namespace {

constexpr UINT kFind = 1001, kSave = 1002, kFilter = 1003, kPaste = 1004, kSep = 1005;

// A press and release of the left button at the point, through the
// window's own mouse handling.
void MouseClick(wxWindow* w, const wxPoint& at) {
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.m_leftDown = type == wxEVT_LEFT_DOWN;
    e.SetEventObject(w);
    w->HandleWindowEvent(e);
  }
}

wxPoint CentreOf(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }

TEST(ToolbarsWindow, TwinButtonsAndTabsInAFrame) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CWindowMetrics metrics;
  metrics.SetDpiMetrics(96);
  metrics.UpdateViewMetrics(130);

  auto* frame = new wxFrame(nullptr, wxID_ANY, L"Quillon", wxPoint(40, 40), wxSize(620, 260));
  std::vector<int> commands;
  frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { commands.push_back(e.GetId()); });
  int tabPicked = -1;
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { tabPicked = e.GetInt(); }, kTabSelChangeCommand);

  // The frame's toolbar with a find box over its separator.
  CExToolBar bar;
  bar.SetMetrics(&metrics);
  ASSERT_TRUE(bar.CreateBar(frame));
  bar.AddIconButton(521, 2001);
  bar.AddIconButton(520, 2002);
  bar.AddSeparator();
  bar.SetButtonId(0, kSep);
  auto* host = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(180, 26));
  new wxTextCtrl(host, 77, L"検索する語", wxPoint(0, 0), wxSize(180, 26));
  ASSERT_TRUE(bar.EmbedControl(kSep, host, 77));
  bar.AddIconButton(229, 2003);
  EXPECT_EQ(bar.Buttons().At(3).image, 3);
  bar.SetCommandPrompt(2002, L"一覧を保存します");
  frame->CreateStatusBar();
  frame->SetStatusText(L"準備完了");

  auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, bar.GetBarHeight() + 8), wxSize(620, 120));
  CExToolBarCtrl tools;
  tools.SetMetrics(&metrics);
  ASSERT_TRUE(tools.Create(12, 10, kTbAnchorLeft | kTbAnchorTop, 5, panel));
  tools.AddIconButton(477, kFind);
  ASSERT_TRUE(tools.AddTwinIconButton(520, kSave));
  tools.AddSeparator();
  tools.AddIconButton(308, kFilter, kTbStyleCheck);
  tools.AddIconButton(312, kPaste);
  tools.SetButtonTip(kFind, L"検索");
  tools.ApplyButtonSizes();
  tools.EnableButton(kPaste, false);
  ASSERT_TRUE(tools.ShowAlternateImage(kSave, false));
  EXPECT_EQ(tools.Buttons().At(tools.CommandToIndex(kSave)).image, tools.CommandToIndex(kSave | kTwinCommandBit));
  EXPECT_EQ(tools.GetItemRect(tools.CommandToIndex(kSave | kTwinCommandBit)).width, 0);
  // Five shown of six; the twin takes no room.
  EXPECT_EQ(tools.GetWindow()->GetSize(), wxSize(5 * 31, 31));

  // A push button turned into a one-button toolbar with its caption.
  auto* push = new wxButton(panel, 3001, L"フィルタを解除", wxPoint(12, 60), wxSize(150, 30));
  CExToolBarCtrl replaced;
  replaced.SetMetrics(&metrics);
  ASSERT_TRUE(replaced.ReplaceDlgButton(209, push, panel));
  EXPECT_FALSE(push->IsShown());
  EXPECT_TRUE(replaced.IsButtonWide(0));

  auto* bottom = new CTabStatusBarCtrl;
  CTabStatusBarCtrl& status = *bottom;
  ASSERT_TRUE(status.Create(wxRect(0, 190, 604, 20), frame, &metrics));
  status.SetPaneTexts({L"", L"受信 12通", L"未読 3通"});
  status.AddTab(0, 141, L"届いたメール");
  status.AddTab(1, 229, L"削除したメール");
  status.LayoutTabs();
  status.GetTabCtrl()->SelectTab(0);
  status.SetPaneText(L"新着メールはありません", 0);
  status.RecalcPaneWidths();

  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame));

  // With the mouse: a plain button, the check button twice, the disabled one.
  wxWindow* tw = tools.GetWindow();
  MouseClick(tw, CentreOf(tools.GetItemRect(tools.CommandToIndex(kFind))));
  MouseClick(tw, CentreOf(tools.GetItemRect(tools.CommandToIndex(kFilter))));
  EXPECT_TRUE(tools.IsButtonChecked(kFilter));
  EXPECT_TRUE(tools.GetState(kFilter) & kTbStatePressed);
  MouseClick(tw, CentreOf(tools.GetItemRect(tools.CommandToIndex(kPaste))));
  // The replaced push button still reports its own id.
  MouseClick(replaced.GetWindow(), CentreOf(replaced.GetItemRect(0)));
  EXPECT_EQ(commands, (std::vector<int>{int(kFind), int(kFilter), 3001}));

  // A one-button toolbar whose click ends it: its window goes once the
  // click is over, not under the click's feet.
  std::unique_ptr<CExToolBarCtrl> slot;
  ASSERT_TRUE(CreateIconButtonToolBarRes(slot, 209, true, 4001, panel, 400, 10, kTbAnchorLeft | kTbAnchorTop, 1,
                                         false, L"閉じる"));
  EXPECT_EQ(slot->GetButtonTip(4001), CString(L"閉じる"));
  panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { slot.reset(); }, 4001);
  MouseClick(slot->GetWindow(), CentreOf(slot->GetItemRect(0)));
  EXPECT_FALSE(slot);
  RunWxLoopUntil([] { return false; }, 50);

  // The frame's status bar shows a button's prompt while the pointer is
  // on it, and its own text again once it left.
  wxWindow* bw = bar.GetWindow();
  for (const auto& [type, at] : {std::pair{wxEVT_MOTION, CentreOf(bar.GetItemRect(1))},
                                 std::pair{wxEVT_LEAVE_WINDOW, wxPoint(-5, -5)}}) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(bw);
    bw->HandleWindowEvent(e);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(),
              type == wxEVT_MOTION ? wxString(L"一覧を保存します") : wxString(L"準備完了"));
  }

  // The whole toolbar off and on again: the checked button stays checked.
  tools.SaveRestoreStates(false);
  EXPECT_FALSE(tools.IsButtonEnabled(kFind));
  tools.SaveRestoreStates(true);
  EXPECT_TRUE(tools.IsButtonChecked(kFilter));

  // The tabs: the bar is as high as its row; panes end before the grip.
  CExTabCtrl* tabs = status.GetTabCtrl();
  EXPECT_EQ(status.GetSize().y, tabs->GetSize().y + 2);
  EXPECT_EQ(status.Layout().GetTabsWidth(), 2 + 2 * 44);
  EXPECT_LT(status.GetPaneRect(2).GetRight(), status.GetClientSize().x - 1);
  EXPECT_GE(status.Layout().GetPaneRight(0), status.Layout().GetTabsWidth());
  MouseClick(tabs, CentreOf(tabs->GetItemRect(1)));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_EQ(tabs->GetTabImage(0), CExTabRow::FadedImage(0));
  EXPECT_EQ(tabs->GetTabImage(1), CExTabRow::FullImage(1));
  EXPECT_TRUE(RunWxLoopUntil([&] { return tabPicked == 1; }));
  const wxPoint tab1 = CentreOf(tabs->GetItemRect(1));
  EXPECT_EQ(status.GetTips().GetTipTextAt(tabs, {tab1.x, tab1.y}), CString(L"削除したメール"));

  // A dialog's tooltip control finds the buttons through the toolbar.
  CExToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(panel));
  ASSERT_TRUE(tip.UpdateToolText(tw, L"貼り付け", kPaste));
  const wxPoint paste = CentreOf(tools.GetItemRect(tools.CommandToIndex(kPaste)));
  EXPECT_EQ(tip.GetTipTextAt(tw, {paste.x, paste.y}), CString(L"貼り付け"));

  tools.EnableButton(kPaste, false);  // shown greyed
  EXPECT_FALSE(SaveWindowScreenshot(frame, "toolbars-and-tab-status-bar").empty());
  frame->Destroy();
  // The objects outlive their windows here: they must not touch them again.
  RunWxLoopUntil([] { return false; }, 50);
  EXPECT_FALSE(tools.IsCreated());
  EXPECT_FALSE(replaced.IsCreated());
}

TEST(ToolbarsWindow, TheSizeGripKeepsToTheCornerAndResizesTheDialog) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  wxDialog dialog(nullptr, wxID_ANY, L"サイズ", wxPoint(60, 60), wxSize(300, 200),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* grip = new CExSizeGripCtrl;
  ASSERT_TRUE(grip->Create(&dialog, 96));
  EXPECT_EQ(grip->GetSize(), wxSize(9, 9));
  wxSize client = dialog.GetClientSize();
  EXPECT_EQ(grip->GetPosition(), wxPoint(client.x - 9, client.y - 9));
  dialog.Show();
  ASSERT_TRUE(WaitUntilShown(&dialog));
  EXPECT_FALSE(SaveWindowScreenshot(&dialog, "size-grip").empty());

  dialog.SetClientSize(420, 260);
  RunWxLoopUntil([&] { return dialog.GetClientSize() == wxSize(420, 260); });
  grip->Reposition();
  client = dialog.GetClientSize();
  EXPECT_EQ(grip->GetPosition(), wxPoint(client.x - 9, client.y - 9));
}

}  // namespace
