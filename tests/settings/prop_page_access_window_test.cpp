// The access page in a real sheet and the schedule dialog on its own, on
// the fake program, driven as a user does: a panel's
// mode switched with its toolbar, the random delay switched on, OK; times
// stepped in and added, OK. Each keeps a screenshot.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <memory>

#include "controls/ex_property_sheet_window.h"
#include "controls/reorder_list_window.h"
#include "controls/spin_edit_window.h"
#include "settings/access_page_child_dlg_window.h"
#include "settings/prop_page_access_window.h"
#include "settings/schedule_dlg_window.h"
#include "tests/settings/page_fixture_window.h"
#include "tests/support/wx_test.h"

namespace {

using AccessPageWindowTest = PageWindowTest;

TEST_F(AccessPageWindowTest, AModeSwitchedAndTheRandomDelayReachTheSettingsThroughOk) {
  CAppSettings& s = context.settings;
  s.autoConnect.m_bAutoConnect = TRUE;
  s.autoConnect.m_bSenseConnect = TRUE;
  s.timing.m_nModeAuto = 0;
  s.timing.m_nFrequencyAuto = 5;
  s.timing.m_nMode = 1;
  s.timing.m_nMinute = 90;
  s.timing.m_bRandom = FALSE;
  s.timing.m_nStart1 = 10;
  s.timing.m_nStart2 = 30;

  auto* page = new CPropPageAccess(context);
  ASSERT_TRUE(ShowOnSheet(page, L"Quillon の設定"));

  // The stored modes show their child dialogs with the stored values.
  EXPECT_TRUE(page->GetChild(0, kAccessModeFrequency)->IsShown());
  EXPECT_FALSE(page->GetChild(0, kAccessModeSchedule)->IsShown());
  EXPECT_EQ(5, page->GetFrequencyDlg(0)->GetCombo()->GetSelection());
  EXPECT_EQ(16u, page->GetFrequencyDlg(0)->GetCombo()->GetCount());
  EXPECT_TRUE(page->GetChild(1, kAccessModeInterval)->IsShown());
  EXPECT_EQ(L"1", page->GetIntervalDlg(1)->GetHoursEdit()->GetText());
  EXPECT_EQ(L"30", page->GetIntervalDlg(1)->GetMinutesEdit()->GetText());
  EXPECT_TRUE(page->GetModeToolBar(1).IsButtonChecked(166));
  // Without "ランダムに" the second bound is off.
  EXPECT_TRUE(page->GetStart1()->IsEnabled());
  EXPECT_FALSE(page->GetStart2()->IsEnabled());

  // The automatic connection's schedule button, as a click presses it.
  CExToolBarCtrl& bar = page->GetModeToolBar(0);
  EXPECT_EQ(164u, bar.Click(bar.CommandToIndex(164)));
  EXPECT_TRUE(page->GetChild(0, kAccessModeSchedule)->IsShown());
  EXPECT_FALSE(page->GetChild(0, kAccessModeFrequency)->IsShown());
  EXPECT_TRUE(bar.IsButtonChecked(164));
  EXPECT_FALSE(bar.IsButtonChecked(162));
  EXPECT_EQ(0, s.timing.m_nModeAuto);  // only OK stores it

  auto* random = dynamic_cast<wxCheckBox*>(page->FindWindow(kIdcAccessRandom));
  ASSERT_NE(nullptr, random);
  random->SetValue(true);
  wxCommandEvent click(wxEVT_CHECKBOX, kIdcAccessRandom);
  click.SetEventObject(random);
  click.SetInt(1);
  random->HandleWindowEvent(click);
  EXPECT_TRUE(page->GetStart2()->IsEnabled());
  // The first bound stepped past the second takes the second along.
  for (int i = 0; i < 5; ++i) page->GetStart1()->Step(true);  // 10 to 45
  EXPECT_EQ(45, page->GetStart1()->GetValue());
  EXPECT_EQ(45, page->GetStart2()->GetValue());

  const std::string shot = Screenshot("access_page");
  EXPECT_FALSE(shot.empty());
  // The page fits the sheet: nothing of it is cut off at the book's edge.
  EXPECT_LE(page->GetBestSize().x, page->GetSize().x);
  EXPECT_LE(page->GetBestSize().y, page->GetSize().y);

  sheet->OnCommandOK();
  EXPECT_EQ(2, s.timing.m_nModeAuto);
  EXPECT_EQ(1, s.timing.m_nMode);
  EXPECT_EQ(5, s.timing.m_nFrequencyAuto);
  EXPECT_EQ(90, s.timing.m_nMinute);
  EXPECT_EQ(TRUE, s.timing.m_bRandom);
  EXPECT_EQ(45, s.timing.m_nStart1);
  EXPECT_EQ(45, s.timing.m_nStart2);
  EXPECT_EQ(TRUE, s.autoConnect.m_bAutoConnect);
  EXPECT_EQ(1, context.edits);  // one locked edit
}

// The first page of a process measures the place of a panel's children
// with all three; a later one makes only the child its mode shows, on the
// same place, makes another when its mode is picked, and OK writes back
// the values of the children it never made as those would have given
// them (a frequency outside the list as 0).
TEST_F(AccessPageWindowTest, ALaterPageMakesOnlyTheShownChildrenOnTheSamePlaceAndOkKeepsTheOthersValues) {
  CTimingSettings& t = context.settings.timing;
  context.settings.autoConnect.m_bAutoConnect = TRUE;
  context.settings.autoConnect.m_bSenseConnect = FALSE;
  t.m_nModeAuto = 0;
  t.m_nFrequencyAuto = 3;
  t.m_nMinuteAuto = 135;
  t.m_nMode = 2;
  t.m_nFrequency = 99;
  t.m_nMinute = 0;

  wxSize place[2][kAccessPanelCount];
  for (int round = 0; round < 2; ++round) {
    auto* page = new CPropPageAccess(context);
    ASSERT_TRUE(ShowOnSheet(page));
    for (int panel = 0; panel < kAccessPanelCount; ++panel)
      place[round][panel] = page->FindWindow(panel == 0 ? kIdcAccessAutoPanel : kIdcAccessSensePanel)->GetMinSize();
    if (round == 0) {
      sheet->Destroy();
      ASSERT_TRUE(RunWxLoopUntil([this] { return !sheet; }));
      continue;
    }
    EXPECT_EQ(place[0][0], place[1][0]);
    EXPECT_EQ(place[0][1], place[1][1]);
    const bool made[kAccessPanelCount][kAccessModeCount] = {{true, false, false}, {false, false, true}};
    for (int panel = 0; panel < kAccessPanelCount; ++panel)
      for (int mode = 0; mode < kAccessModeCount; ++mode)
        EXPECT_EQ(made[panel][mode], page->IsChildMade(panel, mode)) << panel << " " << mode;
    // The interval picked on the first panel: made now, shown with the
    // stored value, its tips and the panel's enable state.
    CExToolBarCtrl& bar = page->GetModeToolBar(0);
    EXPECT_EQ(163u, bar.Click(bar.CommandToIndex(163)));
    ASSERT_TRUE(page->IsChildMade(0, kAccessModeInterval));
    CAccessIntervalDlg* interval = page->GetIntervalDlg(0);
    EXPECT_TRUE(interval->IsShown());
    EXPECT_FALSE(page->GetChild(0, kAccessModeFrequency)->IsShown());
    EXPECT_EQ(L"2", interval->GetHoursEdit()->GetText());
    EXPECT_EQ(L"15", interval->GetMinutesEdit()->GetText());
    EXPECT_TRUE(interval->GetHoursEdit()->IsEnabled());
    EXPECT_FALSE(sheet->GetExToolTip().GetTipTextAt(interval->GetHoursEdit()->GetTextCtrl(), {1, 1}).IsEmpty());
    EXPECT_FALSE(page->IsChildMade(1, kAccessModeFrequency));
    EXPECT_FALSE(page->IsChildMade(1, kAccessModeInterval));
    EXPECT_FALSE(Screenshot("access_page_interval_made_when_picked").empty());
  }
  ASSERT_TRUE(PressOk());
  EXPECT_EQ(1, t.m_nModeAuto);
  EXPECT_EQ(3, t.m_nFrequencyAuto);
  EXPECT_EQ(135, t.m_nMinuteAuto);
  EXPECT_EQ(2, t.m_nMode);
  EXPECT_EQ(0, t.m_nFrequency);
  EXPECT_EQ(1, t.m_nMinute);
}

TEST_F(AccessPageWindowTest, TheScheduleDialogAddsAStepsTimeAndOkWritesTheMainList) {
  CScheduleArray& list = context.schedule;
  list.DeleteAll();
  list.Add(new CSchedule(8, 0, TRUE));
  list.Add(new CSchedule(12, 0, FALSE));
  BOOL& flag = context.settings.timing.m_bAccessOnTime;
  flag = FALSE;

  CScheduleDlg dlg(nullptr, nullptr, kAccessPanelSense, list, flag);
  ASSERT_TRUE(dlg.IsMade());
  EXPECT_EQ(wxString(L"接続感知のタイムスケジュール"), dlg.GetTitle());
  std::string shot;
  const int result = DriveModal(dlg, [&] { return dlg.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dlg));
    CReorderListCtrl* rows = dlg.GetList();
    ASSERT_EQ(2, rows->GetItemCount());
    EXPECT_FALSE(rows->GetCheck(1));
    EXPECT_FALSE(dlg.FindWindow(kIdcScheduleDelete)->IsEnabled());
    // 9:55: nine hour steps up, one minute step down from 0.
    for (int i = 0; i < 9; ++i) dlg.GetHoursEdit()->Step(true);
    dlg.GetMinutesEdit()->Step(false);
    EXPECT_EQ(L"9", dlg.GetHoursEdit()->GetText());
    EXPECT_EQ(L"55", dlg.GetMinutesEdit()->GetText());
    ClickButton(dlg.FindWindow(kIdcScheduleAdd));
    ASSERT_EQ(3, rows->GetItemCount());
    EXPECT_EQ(L"09:55", rows->GetCellText(1, 0));
    EXPECT_TRUE(rows->IsItemSelected(1));
    EXPECT_TRUE(dlg.FindWindow(kIdcScheduleDelete)->IsEnabled());
    // The same time again is kept as a row of its own...
    ClickButton(dlg.FindWindow(kIdcScheduleAdd));
    EXPECT_EQ(4, rows->GetItemCount());
    // ...and the in-place editor makes it another time, sorted in.
    ClickButton(dlg.FindWindow(kIdcScheduleEdit));
    ASSERT_NE(nullptr, dlg.GetInPlaceEdit());
    dlg.GetInPlaceEdit()->SetValue("23:5");
    dlg.EndInPlaceEdit(true);
    EXPECT_EQ(L"23:05", rows->GetCellText(3, 0));
    WaitUntilPainted(&dlg);
    shot = SaveWindowScreenshot(&dlg, "schedule_dlg");
    auto* onTime = dynamic_cast<wxRadioButton*>(dlg.FindWindow(kIdcScheduleOnTimeOnly));
    ASSERT_NE(nullptr, onTime);
    onTime->SetValue(true);
    ClickButton(dlg.FindWindow(wxID_OK));
  });
  EXPECT_EQ(wxID_OK, result);
  EXPECT_FALSE(shot.empty());
  ASSERT_EQ(4, list.GetSize());
  EXPECT_EQ(L"08:00", list.GetAt(0)->GetTimeText());
  EXPECT_EQ(L"09:55", list.GetAt(1)->GetTimeText());
  EXPECT_EQ(L"12:00", list.GetAt(2)->GetTimeText());
  EXPECT_FALSE(list.GetAt(2)->m_bEnabled);
  EXPECT_EQ(L"23:05", list.GetAt(3)->GetTimeText());
  EXPECT_EQ(TRUE, flag);
}

}  // namespace
