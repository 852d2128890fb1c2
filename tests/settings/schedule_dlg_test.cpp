#include "settings/schedule_dlg.h"

#include <gtest/gtest.h>

#include "tests/support/recording_app_services.h"

namespace {

void FillTimes(CScheduleArray& list, std::initializer_list<CSchedule> times) {
  for (const CSchedule& s : times) list.Add(new CSchedule(s));
}

// "08:00 12:00-": a "-" marks an unchecked row, "*" a selected one.
CString ShownRows(const CScheduleDlgModel& m) {
  CString out;
  for (const CScheduleRow& r : m.GetRows()) {
    if (!out.IsEmpty()) out += L" ";
    out += r.text;
    if (!r.checked) out += L"-";
    if (r.selected) out += L"*";
  }
  return out;
}

CString ListTexts(const CScheduleArray& list) {
  CString out;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (!out.IsEmpty()) out += L" ";
    out += list.GetAt(i)->GetTimeText();
    if (!list.GetAt(i)->m_bEnabled) out += L"-";
  }
  return out;
}

TEST(ScheduleDlg, OpensOnACopyWithTheRadioOfItsFlag) {
  CScheduleArray list;
  FillTimes(list, {{8, 0, TRUE}, {12, 30, FALSE}});
  CScheduleDlgModel m(kAccessPanelSense, list, TRUE);
  EXPECT_EQ(m.GetTitle(), L"接続感知のタイムスケジュール");
  EXPECT_EQ(m.GetModeGroupText(), L"接続感知時のアクセス");
  EXPECT_EQ(m.GetCheckedRadio(), kIdcScheduleOnTimeOnly);
  EXPECT_EQ(CScheduleDlgModel(kAccessPanelAuto, list, FALSE).GetCheckedRadio(), kIdcScheduleAfterLast);
  EXPECT_EQ(ShownRows(m), L"08:00 12:30-");
  EXPECT_EQ(m.GetHours(), 0);
  EXPECT_EQ(m.GetMinutes(), 0);
  // Nothing selected: no edit, no delete; a list with times can be cleared.
  EXPECT_FALSE(m.IsEnabled(kIdcScheduleEdit));
  EXPECT_FALSE(m.IsEnabled(kIdcScheduleDelete));
  EXPECT_TRUE(m.IsEnabled(kIdcScheduleDeleteAll));
  EXPECT_FALSE(CScheduleDlgModel(kAccessPanelAuto, CScheduleArray(), FALSE).IsEnabled(kIdcScheduleDeleteAll));
}

TEST(ScheduleDlg, AddInsertsSortedAndADuplicateIsMergedOnOk) {
  RecordingAppServices app;
  CScheduleArray list;
  FillTimes(list, {{8, 0, TRUE}, {12, 0, FALSE}});
  BOOL flag = FALSE;
  CScheduleDlgModel m(kAccessPanelAuto, list, flag);

  // The spin edits walk to 12:00 as the user steps them.
  for (int i = 0; i < 12; ++i) m.StepHours(-1);
  EXPECT_EQ(m.GetHours(), 12);
  EXPECT_EQ(m.Add(), 2);  // after the equal time
  EXPECT_EQ(ShownRows(m), L"08:00 12:00- 12:00*");
  m.StepMinutes(1);  // 0 down wraps to 55
  m.StepHours(1);
  EXPECT_EQ(m.Add(), 1);  // 11:55
  EXPECT_EQ(ShownRows(m), L"08:00 11:55* 12:00- 12:00");
  EXPECT_TRUE(m.IsEnabled(kIdcScheduleEdit));
  EXPECT_TRUE(m.IsEnabled(kIdcScheduleDelete));
  // Only OK touches the main window's list.
  EXPECT_EQ(ListTexts(list), L"08:00 12:00-");

  m.SetCheck(0, FALSE);
  m.OnRadio(kIdcScheduleOnTimeOnly);
  CScheduleDlgValue value{list, flag};
  EXPECT_TRUE(m.Save(value));
  // Of the two 12:00 the earlier stays, unchecked as it was.
  EXPECT_EQ(ListTexts(list), L"08:00- 11:55 12:00-");
  EXPECT_EQ(flag, TRUE);
  EXPECT_EQ(app.SaveFlags(), 2u);
}

TEST(ScheduleDlg, SelectionFillsTheSpinEditsAndTheirStepsWrap) {
  CScheduleArray list;
  FillTimes(list, {{6, 57, TRUE}, {23, 0, TRUE}});
  CScheduleDlgModel m(kAccessPanelAuto, list, FALSE);
  m.OnSelectionChanged({1, 0});  // the first selected row counts
  EXPECT_EQ(m.GetHours(), 6);
  EXPECT_EQ(m.GetMinutes(), 57);
  m.StepMinutes(-1);  // 57 up: the next multiple, 60, is past the end
  EXPECT_EQ(m.GetMinutes(), 0);
  m.OnSelectionChanged({1});
  m.StepHours(-1);  // 23 up
  EXPECT_EQ(m.GetHours(), 0);
  m.LeaveMinutes(75);
  EXPECT_EQ(m.GetMinutes(), 0);
  m.LeaveHours(9);
  EXPECT_EQ(m.GetHours(), 9);
  // A selection that goes away leaves the edits as they are.
  m.OnSelectionChanged({});
  EXPECT_EQ(m.GetHours(), 9);
  EXPECT_FALSE(m.IsEnabled(kIdcScheduleDelete));
}

TEST(ScheduleDlg, EditingInPlaceResortsOrDeletes) {
  CScheduleArray list;
  FillTimes(list, {{6, 0, TRUE}, {8, 0, FALSE}, {10, 0, TRUE}});
  CScheduleDlgModel m(kAccessPanelAuto, list, FALSE);
  EXPECT_EQ(m.BeginEdit(), -1);
  m.OnSelectionChanged({1});
  ASSERT_EQ(m.BeginEdit(), 1);
  EXPECT_EQ(m.EndEdit(1, L"7:5"), 1);
  EXPECT_EQ(ShownRows(m), L"06:00 07:05-* 10:00");
  // The time moves with its check mark and selection.
  EXPECT_EQ(m.EndEdit(1, L"25:30"), 0);
  EXPECT_EQ(ShownRows(m), L"00:30-* 06:00 10:00");
  // Cleared text deletes the time.
  EXPECT_EQ(m.EndEdit(0, L"  "), -1);
  EXPECT_EQ(ShownRows(m), L"06:00 10:00");
  EXPECT_FALSE(m.IsEnabled(kIdcScheduleEdit));
  EXPECT_EQ(m.EndEdit(5, L"1:00"), -1);
}

TEST(ScheduleDlg, DeleteSelectsTheNextRowAndDeleteAllEmpties) {
  RecordingAppServices app;
  CScheduleArray list;
  FillTimes(list, {{6, 0, TRUE}, {8, 0, TRUE}, {10, 0, TRUE}, {12, 0, TRUE}});
  CScheduleDlgModel m(kAccessPanelAuto, list, FALSE);
  m.OnSelectionChanged({1, 2});
  EXPECT_EQ(m.DeleteSelected(), 1);
  EXPECT_EQ(ShownRows(m), L"06:00 12:00*");
  EXPECT_EQ(m.DeleteSelected(), 0);  // the last went: the new last
  EXPECT_EQ(ShownRows(m), L"06:00*");
  EXPECT_EQ(m.DeleteSelected(), -1);
  EXPECT_EQ(m.GetRowCount(), 0);
  EXPECT_EQ(m.DeleteSelected(), -1);

  CScheduleDlgModel all(kAccessPanelSense, list, FALSE);
  EXPECT_EQ(CScheduleDlgModel::DeleteAllQuestion(), L"すべての予定時間を削除します。\n\nよろしいですか？");
  all.DeleteAll();
  EXPECT_FALSE(all.IsEnabled(kIdcScheduleDeleteAll));
  EXPECT_FALSE(all.IsEnabled(kIdcScheduleEdit));
  BOOL flag = TRUE;
  CScheduleDlgValue value{list, flag};
  EXPECT_TRUE(all.Save(value));
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_EQ(flag, FALSE);
  // OK again on what it wrote changes nothing.
  EXPECT_FALSE(all.Save(value));
}

}  // namespace
