// The information pane on the screen with a mail's header: the row icons
// of the lines shown, the expand icon that shows them all, the attachment
// bar, and the text view below.
#include "controls/info_pane_window.h"

#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/statbmp.h>

#include "controls/ex_edit_window.h"

#include "tests/support/wx_test.h"

namespace {

// GTK gives a moved child its place on the next frame: the picture is
// right once the widget's allocation is what wx set.
bool Allocated(wxWindow* window) {
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  return gtk_widget_get_allocated_height(widget) == window->GetSize().y &&
         gtk_widget_get_allocated_width(widget) == window->GetSize().x;
}

const wchar_t kHeader[] =
    L"山田 太郎 <taro@example.jp>\r\n"
    L"来週の打ち合わせについて\r\n"
    L"2026/12/17(木) 15:04:05\r\n"
    L"12.3 KB  multipart/mixed\r\n"
    L"mail.example.jp (192.0.2.10)\r\n"
    L"資料.pdf";

TEST(InfoPaneWindow, TheHeaderPaneShowsItsRowsAndExpands) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  int rows = 3;
  int attachment = 0;
  auto* frame = new wxFrame(nullptr, wxID_ANY, L"情報", wxDefaultPosition, wxSize(560, 320));
  auto* pane = new CInfoPaneDlg();
  ASSERT_TRUE(pane->Create(frame, &rows));
  pane->SetSize(frame->GetClientSize());
  pane->SetMailInfo(&rows, false);
  pane->SetHeaderText(kHeader, false);
  pane->GetHeaderPane().ShowAttachmentBar(&attachment, false);
  pane->SetEditText(L"本文の一行目\r\n本文の二行目");
  pane->RecalcLayout(true);
  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame));

  CMailHeaderPaneDlg& header = pane->GetHeaderPane();
  EXPECT_TRUE(header.IsShown());
  EXPECT_EQ(pane->GetViewTarget(), 1);
  EXPECT_EQ(header.GetPane().GetLineCount(), 6);
  EXPECT_EQ(header.GetSize().y, 3 * header.GetLineHeight() + 6);
  for (int i = 0; i < kHeaderRowCount; ++i) EXPECT_EQ(header.GetRowIcon(i)->IsShown(), i < 3) << i;
  EXPECT_TRUE(header.GetExpandIcon()->IsShown());
  // The view starts below the header pane.
  EXPECT_EQ(pane->GetTextView()->GetPosition().y, header.GetSize().y);
  // The attachment bar sits in the text's bottom-right corner.
  const wxRect bar = header.GetAttachmentBar().GetWindow()->GetRect();
  const wxRect text = header.GetHeaderText()->GetRect();
  EXPECT_TRUE(header.GetAttachmentBar().GetWindow()->IsShown());
  EXPECT_EQ(bar.GetRight(), text.GetRight() - 2);
  EXPECT_EQ(bar.GetBottom(), text.GetBottom());
  ASSERT_TRUE(RunWxLoopUntil([&] { return Allocated(&header) && Allocated(pane->GetTextView()); }));
  EXPECT_FALSE(SaveWindowScreenshot(frame, "info-pane-collapsed").empty());

  // A click on the expand icon shows every line; the setting stays.
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetEventObject(header.GetExpandIcon());
  header.GetExpandIcon()->GetEventHandler()->ProcessEvent(click);
  ASSERT_TRUE(RunWxLoopUntil([&] { return header.GetRowIcon(5)->IsShown(); }));
  EXPECT_TRUE(header.GetPane().IsExpanded());
  EXPECT_EQ(header.GetSize().y, 6 * header.GetLineHeight() + 6);
  ASSERT_TRUE(RunWxLoopUntil([&] { return pane->GetTextView()->GetPosition().y == header.GetSize().y; }));
  // Each icon stands level with its line.
  for (int i = 0; i < kHeaderRowCount; ++i) {
    const wxPoint line = header.GetHeaderText()->PointFromPosition(header.GetHeaderText()->PositionFromLine(i));
    const wxRect icon = header.GetRowIcon(i)->GetRect();
    EXPECT_LE(icon.y, header.GetHeaderText()->GetPosition().y + line.y + 4) << i;
    EXPECT_GE(icon.GetBottom(), header.GetHeaderText()->GetPosition().y + line.y + 8) << i;
  }
  EXPECT_EQ(rows, 3);
  ASSERT_TRUE(RunWxLoopUntil([&] { return Allocated(&header) && Allocated(pane->GetTextView()); }));
  EXPECT_FALSE(SaveWindowScreenshot(frame, "info-pane-expanded").empty());

  // No mail: the view fills the pane.
  pane->SetMailInfo(nullptr, true);
  EXPECT_FALSE(header.IsShown());
  EXPECT_EQ(pane->GetTextView()->GetPosition().y, 0);
  EXPECT_EQ(pane->GetViewTarget(), -9);
  frame->Destroy();
}

}  // namespace
