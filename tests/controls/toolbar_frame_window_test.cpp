// The frame base on the screen: toolbar on top, tabbed status bar at the
// bottom, the view filling what is between them, also after a bar is
// hidden; a button's prompt in the first pane while the pointer is on it.
#include "controls/toolbar_frame_window.h"

#include <wx/listbox.h>

#include "app/window_metrics.h"
#include "controls/ex_tab_ctrl_window.h"
#include "controls/icon_ids.h"
#include "tests/support/wx_test.h"

namespace {

TEST(ToolbarFrameWindow, BarsAndViewShareTheClientArea) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CWindowMetrics metrics;
  metrics.SetDpiMetrics(96);
  metrics.UpdateViewMetrics(130);

  auto* frame = new CToolbarFrame;
  ASSERT_TRUE(frame->CreateFrame(nullptr, L"Quillon - 一覧", wxSize(560, 300), {L"レディ", L"受信 12通", L"未読 3通"},
                                 wxDEFAULT_FRAME_STYLE, &metrics));
  CExToolBar& bar = frame->GetToolBar();
  bar.AddIconButton(kIconFind, 2001);
  bar.AddIconButton(kIconSettings, 2002);
  bar.AddSeparator();
  bar.AddIconButton(kIconBrowse, 2003);
  bar.SetCommandPrompt(2002, L"設定を開きます");
  CTabStatusBarCtrl* status = frame->GetTabStatusBar();
  ASSERT_NE(status, nullptr);
  status->AddTab(0, 141, L"届いたメール");
  status->AddTab(1, 229, L"削除したメール");
  status->LayoutTabs();
  status->GetTabCtrl()->SelectTab(0);
  auto* view = new wxListBox(frame, wxID_ANY);
  for (const wchar_t* row : {L"お知らせ", L"会議の件", L"請求書の送付"}) view->Append(row);
  frame->SetView(view);
  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame));
  frame->RecalcLayout();

  const wxSize client = frame->GetClientSize();
  const wxRect barRect = bar.GetWindow()->GetRect();
  const wxRect statusRect = status->GetRect();
  EXPECT_EQ(barRect.y, 0);
  EXPECT_EQ(barRect.width, client.x);
  EXPECT_EQ(statusRect.GetBottom() + 1, client.y);
  EXPECT_EQ(view->GetRect().y, barRect.GetBottom() + 1);
  EXPECT_EQ(view->GetRect().GetBottom() + 1, statusRect.y);

  // The prompt while the pointer is on the button, then the frame's text.
  frame->DoGiveHelp(L"設定を開きます", true);
  EXPECT_EQ(status->Layout().GetPaneText(0), CString(L"設定を開きます"));
  EXPECT_FALSE(SaveWindowScreenshot(frame, "toolbar-frame").empty());
  frame->SetFrameText(L"新着メールはありません");
  EXPECT_EQ(status->Layout().GetPaneText(0), CString(L"設定を開きます"));
  frame->DoGiveHelp(wxString(), false);
  EXPECT_EQ(status->Layout().GetPaneText(0), CString(L"新着メールはありません"));

  // Without the toolbar the view starts at the top.
  frame->ShowToolBar(false);
  EXPECT_EQ(view->GetRect().y, 0);
  EXPECT_EQ(view->GetRect().GetBottom() + 1, status->GetRect().y);
  frame->Destroy();
  RunWxLoopUntil([] { return false; }, 50);
}

}  // namespace
