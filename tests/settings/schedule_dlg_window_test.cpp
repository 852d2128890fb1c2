// The schedule dialog on the screen: Escape while a time is edited in the
// list ends that edit only; the dialog and the time just added stay, and
// OK writes them.
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "controls/reorder_list_window.h"
#include "controls/spin_edit_window.h"
#include "settings/schedule_dlg_window.h"
#include "tests/support/wx_test.h"

namespace {

TEST(ScheduleDlgWindow, EscapeInTheInPlaceEditEndsThatEditOnly) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CScheduleArray times;
  times.Add(new CSchedule(8, 0, TRUE));
  BOOL onTime = FALSE;
  CScheduleDlg dlg(nullptr, nullptr, kAccessPanelSense, times, onTime);
  ASSERT_TRUE(dlg.IsMade());
  std::string shot;
  bool escapeReachedTheDialog = false;
  const int result = DriveModal(dlg, [&] { return dlg.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dlg));
    CReorderListCtrl* list = dlg.GetList();
    for (int i = 0; i < 9; ++i) dlg.GetHoursEdit()->Step(true);
    ClickButton(dlg.FindWindow(kIdcScheduleAdd));
    ASSERT_EQ(2, list->GetItemCount());
    EXPECT_EQ(L"09:00", list->GetCellText(1, 0));

    ClickButton(dlg.FindWindow(kIdcScheduleEdit));
    wxTextCtrl* inPlace = dlg.GetInPlaceEdit();
    ASSERT_NE(nullptr, inPlace);
    dlg.Raise();
    inPlace->SetFocus();
    ASSERT_TRUE(RunWxLoopUntil([&] { return inPlace->HasFocus(); }));
    inPlace->ChangeValue("21:3");
    WaitUntilPainted(&dlg);
    shot = SaveWindowScreenshot(&dlg, "schedule-dlg-in-place-edit");

    // A real Escape through the X server, as the dialog gets it first.
    wxUIActionSimulator().Char(WXK_ESCAPE);
    escapeReachedTheDialog = RunWxLoopUntil([&] { return dlg.GetInPlaceEdit() == nullptr || !dlg.IsModal(); });
    EXPECT_TRUE(dlg.IsModal());
    EXPECT_EQ(nullptr, dlg.GetInPlaceEdit());
    ASSERT_EQ(2, list->GetItemCount());
    EXPECT_EQ(L"09:00", list->GetCellText(1, 0));  // the typed time is dropped
    if (dlg.IsModal()) ClickButton(dlg.FindWindow(wxID_OK));
  });
  EXPECT_TRUE(escapeReachedTheDialog);
  EXPECT_FALSE(shot.empty());
  EXPECT_EQ(wxID_OK, result);
  ASSERT_EQ(2, times.GetSize());
  EXPECT_EQ(L"09:00", times.GetAt(1)->GetTimeText());
}

}  // namespace
