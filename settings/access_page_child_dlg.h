// The rules of the access page's three child dialogs, one set per timing
// panel (0 automatic connection, 1 connection sense): the frequency list,
// the interval editor (hours and minutes, never 0:00) and the launcher of
// the schedule dialog. Each keeps the value its window shows; the windows
// (access_page_child_dlg_window.h) forward the list's choice, the spin
// steps and focus loss here and show what these hold. Pure rules; GUI
// thread.
#pragma once

#include "access/schedule.h"
#include "platform/cstring.h"
#include "platform/types.h"

struct CTimingSettings;
class ISettingsPageContext;

// The child dialogs' controls (the system's ids).
constexpr int kIdcAccessFrequencyCombo = 1032;
constexpr int kIdcAccessIntervalHours = 1154;
constexpr int kIdcAccessIntervalHoursLabel = 1196;
constexpr int kIdcAccessIntervalMinutes = 1194;
constexpr int kIdcAccessIntervalMinutesLabel = 1199;
constexpr int kIdcAccessScheduleList = 1185;
constexpr int kIdcAccessScheduleSet = 1195;

// What the page asks of every child dialog.
class CAccessPageChildModel {
 public:
  virtual ~CAccessPageChildModel() = default;
  void SetPanel(int panel) { m_nPanel = panel == 1 ? 1 : 0; }
  int GetPanel() const { return m_nPanel; }
  void EnableControls(BOOL enable) { m_bEnabled = enable != FALSE; }
  bool IsEnabled() const { return m_bEnabled; }
  virtual void SetValue(int value) = 0;
  virtual int GetValue() const = 0;

 private:
  int m_nPanel = 0;
  bool m_bEnabled = true;
};

// The frequency list: the value is the selected index.
class CAccessFrequencyModel : public CAccessPageChildModel {
 public:
  // The page fills the items; their count bounds the selection.
  void SetItemCount(int count) { m_nCount = count; }
  // Selects the index; one outside the items selects nothing.
  void SetValue(int value) override { m_nSelected = (value >= 0 && value < m_nCount) ? value : -1; }
  // The selection, 0 when nothing is selected.
  int GetValue() const override { return m_nSelected < 0 ? 0 : m_nSelected; }
  int GetSelection() const { return m_nSelected; }
  void OnSelect(int index) { SetValue(index); }

 private:
  int m_nCount = 0;
  int m_nSelected = -1;
};

// The interval: minutes, shown as hours (0..240) and minutes (0..59).
class CAccessIntervalModel : public CAccessPageChildModel {
 public:
  void SetValue(int value) override { m_interval.SetValue(value); }
  int GetValue() const override { return m_interval.GetValue(); }
  int GetHours() const { return m_interval.hours; }
  int GetMinutes() const { return m_interval.minutes; }
  // A spin step (a negative delta is a step towards larger values).
  void StepHours(int delta) { m_interval.StepHours(delta); }
  void StepMinutes(int delta) { m_interval.StepMinutes(delta); }
  // An edit lost the focus with this typed value: the step rules with a
  // delta of 0.
  void LeaveHours(int typed);
  void LeaveMinutes(int typed);
  // Both edits as typed (read at OK): the hours first, since whether the
  // minutes may be 0 depends on them.
  void SetTyped(int hours, int minutes) {
    LeaveHours(hours);
    LeaveMinutes(minutes);
  }

 private:
  CAccessInterval m_interval;
};

// The schedule-list launcher: no value; its button opens the schedule
// dialog on the panel's list.
class CAccessScheduleListModel : public CAccessPageChildModel {
 public:
  void SetValue(int) override {}
  int GetValue() const override { return 0; }
  // The one line of its list (string 400).
  static CString GetLineText() { return L"タイムスケジュール"; }
};

// What a child never made gives back at OK: the value as a child given it
// and left alone would (a frequency outside the list's count items is 0,
// an interval as its hours and minutes read back).
int AccessFrequencyAsShown(int value, int itemCount);
int AccessIntervalAsShown(int minutes);

// The program's schedule list and "AccessOnTime" flag of a panel.
CScheduleArray& AccessScheduleListOf(ISettingsPageContext& context, int panel);
BOOL& AccessOnTimeOf(CTimingSettings& timing, int panel);
