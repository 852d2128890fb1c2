/*
 * Checks the access page's rules without a window. Stored settings go into CPropPageAccessModel
 * through Load, are changed there by clicks, mode switches or direct writes to its fields, and
 * come out through Save, whose result is compared. Panel 0 works on the fields ending in Auto and
 * panel 1 on their counterparts without it. The second group of tests drives the panels' child
 * models directly, for the ranges and corrections they apply to a value. Each test makes its own
 * models, so the tests share no state.
 */
#include "settings/prop_page_access.h"

#include <gtest/gtest.h>

#include "settings/access_page_child_dlg.h"

namespace {

// Paired fields get different values (modes 1 and 2, frequencies 7 and 15, minutes 90 and 5), so a
// load or save that mixes up the two panels shows.
CAppSettings StoredAccessSettings() {
  CAppSettings s;
  s.autoConnect.m_bAutoConnect = TRUE;
  s.autoConnect.m_bSenseConnect = FALSE;
  s.autoConnect.m_bUseLan = TRUE;
  s.autoConnect.m_bUseDialup = FALSE;
  s.timing.m_nModeAuto = 1;
  s.timing.m_nMode = 2;
  s.timing.m_nFrequencyAuto = 7;
  s.timing.m_nFrequency = 15;
  s.timing.m_nMinuteAuto = 90;
  s.timing.m_nMinute = 5;
  s.timing.m_bRandom = TRUE;
  s.timing.m_nStart1 = 10;
  s.timing.m_nStart2 = 60;
  return s;
}

TEST(PropPageAccess, EveryBoundSettingRoundTripsThroughInitAndSave) {
  CAppSettings stored = StoredAccessSettings();
  // The first argument says whether dial-up is available, the second whether LAN sensing is.
  CPropPageAccessModel m(TRUE, TRUE);
  m.Load(stored);
  EXPECT_EQ(m.GetPanelMode(0), kAccessModeInterval);
  EXPECT_EQ(m.GetPanelMode(1), kAccessModeSchedule);
  EXPECT_EQ(m.Panel(0).frequency, 7);
  EXPECT_EQ(m.Panel(1).minutes, 5);

  // Starts from the defaults, not from a copy of stored, so the values checked below have to come
  // through the model.
  CAppSettings saved;
  m.Save(saved);
  EXPECT_EQ(saved.autoConnect.m_bAutoConnect, TRUE);
  EXPECT_EQ(saved.autoConnect.m_bSenseConnect, FALSE);
  EXPECT_EQ(saved.autoConnect.m_bUseLan, TRUE);
  EXPECT_EQ(saved.autoConnect.m_bUseDialup, FALSE);
  EXPECT_EQ(saved.timing.m_nModeAuto, 1);
  EXPECT_EQ(saved.timing.m_nMode, 2);
  EXPECT_EQ(saved.timing.m_nFrequencyAuto, 7);
  EXPECT_EQ(saved.timing.m_nFrequency, 15);
  EXPECT_EQ(saved.timing.m_nMinuteAuto, 90);
  EXPECT_EQ(saved.timing.m_nMinute, 5);
  EXPECT_EQ(saved.timing.m_bRandom, TRUE);
  EXPECT_EQ(saved.timing.m_nStart1, 10);
  EXPECT_EQ(saved.timing.m_nStart2, 60);
}

TEST(PropPageAccess, SaveBeforeInitLeavesTheSettingsAlone) {
  CPropPageAccessModel m(TRUE, TRUE);
  CAppSettings s = StoredAccessSettings();
  // A page that was never opened has loaded nothing. Without this rule its initial values would
  // replace the stored ones, such as the 90 minutes.
  m.Save(s);
  EXPECT_EQ(s.timing.m_nMinuteAuto, 90);
  EXPECT_EQ(s.autoConnect.m_bAutoConnect, TRUE);
}

TEST(PropPageAccess, ModeSwitchesShowAtOnceAndAreStoredOnlyBySave) {
  CAppSettings stored = StoredAccessSettings();
  CPropPageAccessModel m(TRUE, TRUE);
  m.Load(stored);
  int panel = -1;
  int mode = -1;
  // The commands run from 162 to 167, three modes for panel 0 and then three for panel 1. So 164
  // is panel 0 with mode 2, 165 is panel 1 with mode 0, and 166, asked for below, is panel 1 with
  // mode 1. 161 and 168 lie just outside and are refused.
  ASSERT_TRUE(AccessCommandToPanelMode(164, &panel, &mode));
  EXPECT_EQ(panel, 0);
  EXPECT_EQ(mode, kAccessModeSchedule);
  ASSERT_TRUE(AccessCommandToPanelMode(165, &panel, &mode));
  EXPECT_EQ(panel, 1);
  EXPECT_EQ(mode, kAccessModeFrequency);
  EXPECT_FALSE(AccessCommandToPanelMode(161, &panel, &mode));
  EXPECT_FALSE(AccessCommandToPanelMode(168, &panel, &mode));
  EXPECT_EQ(AccessModeCommand(1, kAccessModeInterval), 166u);

  m.SetPanelMode(1, kAccessModeFrequency);
  EXPECT_EQ(m.GetPanelMode(1), kAccessModeFrequency);
  CAppSettings s = stored;
  EXPECT_EQ(s.timing.m_nMode, 2);
  m.Save(s);
  EXPECT_EQ(s.timing.m_nMode, 0);
  // A damaged mode shows the frequency list.
  m.SetPanelMode(0, 7);
  EXPECT_EQ(m.GetPanelMode(0), kAccessModeFrequency);
}

// The enable matrix: the rows are the three check boxes, the columns the
// controls they govern.
TEST(PropPageAccess, EnableMatrix) {
  // The automatic check governs its own panel and nothing else. The delay's first bound and the
  // random box follow the sense check, and the second bound needs both sense and random.
  struct Row {
    BOOL autoConnect, sense, random;
    bool autoPanel, sensePanel, start1, random1029, start2;
  } rows[] = {
      {FALSE, FALSE, FALSE, false, false, false, false, false},
      {FALSE, FALSE, TRUE, false, false, false, false, false},  // random alone enables nothing
      {TRUE, FALSE, TRUE, true, false, false, false, false},
      {FALSE, TRUE, FALSE, false, true, true, true, false},
      {FALSE, TRUE, TRUE, false, true, true, true, true},
      {TRUE, TRUE, TRUE, true, true, true, true, true},
  };
  for (const Row& r : rows) {
    // Names the failing row by its three flags, for example 101 for automatic and random without
    // sense.
    SCOPED_TRACE(testing::Message() << r.autoConnect << r.sense << r.random);
    CPropPageAccessModel m(TRUE, TRUE);
    // The fields are set without a Load: the enable state is worked out from their current values
    // at each question.
    m.m_bAutoConnect = r.autoConnect;
    m.m_bSenseConnect = r.sense;
    m.m_bRandom = r.random;
    EXPECT_EQ(m.IsPanelEnabled(0), r.autoPanel);
    EXPECT_EQ(m.IsPanelEnabled(1), r.sensePanel);
    for (int id : {kIdcAccessStart1, kIdcAccessStart1After}) EXPECT_EQ(m.IsEnabled(id), r.start1) << id;
    EXPECT_EQ(m.IsEnabled(kIdcAccessRandom), r.random1029);
    for (int id : {kIdcAccessFrom, kIdcAccessStart2, kIdcAccessStart2After, kIdcAccessBetween})
      EXPECT_EQ(m.IsEnabled(id), r.start2) << id;
    EXPECT_TRUE(m.IsEnabled(kIdcAccessAutoConnect));
    EXPECT_TRUE(m.IsEnabled(kIdcAccessSenseConnect));
  }
}

TEST(PropPageAccess, AMissingServiceDisablesItsRadioButItsCheckIsStillSaved) {
  CAppSettings stored = StoredAccessSettings();
  // LAN has to be off here, since a chosen LAN would clear dial-up on saving and hide what this
  // test is after.
  stored.autoConnect.m_bUseLan = FALSE;
  stored.autoConnect.m_bUseDialup = TRUE;
  CPropPageAccessModel m(FALSE, TRUE);
  m.Load(stored);
  EXPECT_FALSE(m.IsEnabled(kIdcAccessUseDialup));
  EXPECT_TRUE(m.IsEnabled(kIdcAccessUseLan));
  CAppSettings s;
  // Disabling the radio does not clear its value, so a choice survives a session in which the
  // service is missing.
  m.Save(s);
  EXPECT_EQ(s.autoConnect.m_bUseDialup, TRUE);
  EXPECT_EQ(s.autoConnect.m_bUseLan, FALSE);

  EXPECT_FALSE(CPropPageAccessModel(TRUE, FALSE).IsEnabled(kIdcAccessUseLan));
}

TEST(PropPageAccess, DialupIsSavedOnlyWhereLanIsNotChosen) {
  // In the last row both are stored as chosen, which the radios cannot show. LAN wins and dial-up
  // is saved as FALSE.
  struct Row {
    BOOL lan, dialup;
    BOOL savedLan, savedDialup;
  } rows[] = {
      {FALSE, FALSE, FALSE, FALSE}, {TRUE, FALSE, TRUE, FALSE}, {FALSE, TRUE, FALSE, TRUE}, {TRUE, TRUE, TRUE, FALSE}};
  for (const Row& r : rows) {
    CAppSettings stored = StoredAccessSettings();
    stored.autoConnect.m_bUseLan = r.lan;
    stored.autoConnect.m_bUseDialup = r.dialup;
    CPropPageAccessModel m(TRUE, TRUE);
    m.Load(stored);
    CAppSettings s;
    m.Save(s);
    EXPECT_EQ(s.autoConnect.m_bUseLan, r.savedLan) << r.lan << r.dialup;
    EXPECT_EQ(s.autoConnect.m_bUseDialup, r.savedDialup) << r.lan << r.dialup;
  }
  // A click on one radio takes the other off.
  CPropPageAccessModel m(TRUE, TRUE);
  m.OnUseDialupClicked();
  EXPECT_EQ(m.m_bUseDialup, TRUE);
  EXPECT_EQ(m.m_bUseLan, FALSE);
  m.OnUseLanClicked();
  EXPECT_EQ(m.m_bUseDialup, FALSE);
  EXPECT_EQ(m.m_bUseLan, TRUE);
}

TEST(PropPageAccess, TheDelayBoundsStayOrdered) {
  // The calls build on each other: the bounds go from 10 and 60 to 120 and 120, then 30 and 30,
  // and end at 5 and 45.
  CPropPageAccessModel m(TRUE, TRUE);
  m.m_nStart1 = 10;
  m.m_nStart2 = 60;
  m.OnStart1Changed(120);  // the first above the second raises the second
  EXPECT_EQ(m.m_nStart1, 120);
  EXPECT_EQ(m.m_nStart2, 120);
  m.OnStart2Changed(30);  // the second below the first lowers the first
  EXPECT_EQ(m.m_nStart1, 30);
  EXPECT_EQ(m.m_nStart2, 30);
  m.OnStart1Changed(5);  // inside the bounds nothing else moves
  m.OnStart2Changed(45);
  EXPECT_EQ(m.m_nStart1, 5);
  EXPECT_EQ(m.m_nStart2, 45);
}

TEST(PropPageAccess, AZeroIntervalIsSavedAsOneMinute) {
  CAppSettings stored = StoredAccessSettings();
  stored.timing.m_nMinuteAuto = 0;
  CPropPageAccessModel m(TRUE, TRUE);
  m.Load(stored);
  // Put in after Load, so a correction made while loading would miss it. The other zero comes in
  // from the settings.
  m.Panel(1).minutes = 0;
  CAppSettings s;
  m.Save(s);
  EXPECT_EQ(s.timing.m_nMinuteAuto, 1);
  EXPECT_EQ(s.timing.m_nMinute, 1);
}

TEST(PropPageAccess, TheFrequencyTextsAreInPlanningOrder) {
  const std::vector<CString>& texts = AccessFrequencyTexts();
  // A text's position is the number stored as the frequency, so moving or inserting one would
  // change what existing settings mean.
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts[0], L"24時間おき");
  EXPECT_EQ(texts[8], L"5分おき");
  EXPECT_EQ(texts[9], L"1日に1回");
  EXPECT_EQ(texts[10], L"午前・午後に各1回");
  EXPECT_EQ(texts[15], L"10分に1回");
  EXPECT_EQ(AccessDelayValues().size(), 16u);
  EXPECT_EQ(AccessPageTipText(kIdsAccessTipModeSchedule), L"タイムスケジュール モード");
  // Walks the tip ids as one unbroken range, so an id added inside it needs a text as well.
  for (UINT id = kIdsAccessTipModeFrequency; id <= kIdsAccessTipScheduleList; ++id)
    EXPECT_FALSE(AccessPageTipText(id).IsEmpty()) << id;
}

// The child dialogs' values as the page sets and reads them.
TEST(AccessPageChildDlg, FrequencyValueRoundTrips) {
  CAccessFrequencyModel f;
  // SetValue judges its argument by this count, so it comes first. With 16 texts, 0 to 15 are
  // valid and 16 is the first one refused.
  f.SetItemCount(static_cast<int>(AccessFrequencyTexts().size()));
  for (int v : {0, 9, 15}) {
    f.SetValue(v);
    EXPECT_EQ(f.GetValue(), v);
    EXPECT_EQ(f.GetSelection(), v);
  }
  // Outside the list nothing is selected, which reads as 0.
  for (int v : {-1, 16, 1000}) {
    f.SetValue(v);
    EXPECT_EQ(f.GetSelection(), -1) << v;
    EXPECT_EQ(f.GetValue(), 0) << v;
  }
  // The last value tried above left nothing selected, and a pick by the user recovers from that.
  f.OnSelect(4);
  EXPECT_EQ(f.GetValue(), 4);
}

TEST(AccessPageChildDlg, IntervalValueRoundTripsAndIsNeverZero) {
  CAccessIntervalModel i;
  // Each row is the value set, the hours and minutes shown, and the value read back. 90 splits
  // into 1 and 30, and 14400 is exactly 240 hours. Zero and below become one minute.
  struct Row {
    int set, hours, minutes, get;
  } rows[] = {{90, 1, 30, 90}, {1, 0, 1, 1}, {0, 0, 1, 1}, {-5, 0, 1, 1}, {14400, 240, 0, 14400}, {59, 0, 59, 59}};
  for (const Row& r : rows) {
    i.SetValue(r.set);
    EXPECT_EQ(i.GetHours(), r.hours) << r.set;
    EXPECT_EQ(i.GetMinutes(), r.minutes) << r.set;
    EXPECT_EQ(i.GetValue(), r.get) << r.set;
  }
  // 0 hours and 0 minutes cannot be entered: by a step, or typed.
  i.SetValue(60);
  // An argument of 1 lowers the hours here: 1:00 would become 0:00, which is raised to 0:01.
  i.StepHours(1);
  EXPECT_EQ(i.GetValue(), 1);
  i.SetValue(60);
  i.LeaveHours(0);
  EXPECT_EQ(i.GetValue(), 1);
  i.SetValue(30);
  i.LeaveMinutes(0);
  EXPECT_EQ(i.GetValue(), 1);
  // Too large an entry is cut to the field's top and not carried over: 75 minutes become 59, not
  // an hour and 15.
  i.LeaveMinutes(75);
  EXPECT_EQ(i.GetMinutes(), 59);
  i.LeaveHours(999);
  EXPECT_EQ(i.GetHours(), 240);
  // What both edits show at OK, whatever the value before.
  struct Typed {
    // Both fields are taken together and the earlier value does not show through. In the last row
    // 75 minutes are cut to 59, and 3 * 60 + 59 gives 239. In the second, 0 and 0 become one
    // minute.
    int before, hours, minutes, value;
  } typed[] = {{1, 2, 0, 120}, {90, 0, 0, 1}, {120, 0, 45, 45}, {5, 3, 75, 239}};
  for (const Typed& t : typed) {
    i.SetValue(t.before);
    i.SetTyped(t.hours, t.minutes);
    EXPECT_EQ(i.GetValue(), t.value) << t.hours << ":" << t.minutes;
  }
}

TEST(AccessPageChildDlg, TheScheduleLauncherHasNoValue) {
  CAccessScheduleListModel l;
  // The value is dropped and reads back as 0. The times themselves are kept in the schedule lists,
  // not in this child.
  l.SetValue(12);
  EXPECT_EQ(l.GetValue(), 0);
  EXPECT_EQ(CAccessScheduleListModel::GetLineText(), L"タイムスケジュール");
  // A panel number outside the range falls back to 0.
  l.SetPanel(5);
  EXPECT_EQ(l.GetPanel(), 0);
  l.SetPanel(1);
  EXPECT_EQ(l.GetPanel(), 1);
  l.EnableControls(FALSE);
  EXPECT_FALSE(l.IsEnabled());
}

}  // namespace
