/*
 * Corrects typed interval values, runs a value through a throwaway model to learn what a dialog
 * would give back, and finds the schedule list or the flag that belongs to a panel.
 */
#include "settings/access_page_child_dlg.h"

#include "app/app_settings.h"
#include "settings/settings_page_context.h"

void CAccessIntervalModel::LeaveHours(int typed) {
  // The raw value goes in first; the zero step then lets the interval's own rules correct it.
  m_interval.hours = typed;
  m_interval.StepHours(0);
}

void CAccessIntervalModel::LeaveMinutes(int typed) {
  m_interval.minutes = typed;
  m_interval.StepMinutes(0);
}

int AccessFrequencyAsShown(int value, int itemCount) {
  CAccessFrequencyModel model;
  model.SetItemCount(itemCount);
  model.SetValue(value);
  model.OnSelect(model.GetSelection());
  return model.GetValue();
}

int AccessIntervalAsShown(int minutes) {
  CAccessIntervalModel model;
  model.SetValue(minutes);
  model.SetTyped(model.GetHours(), model.GetMinutes());
  return model.GetValue();
}

CScheduleArray& AccessScheduleListOf(ISettingsPageContext& context, int panel) { return context.Schedules(panel); }

BOOL& AccessOnTimeOf(CTimingSettings& timing, int panel) {
  CTimingSettings& t = timing;
  return panel == kAccessPanelSense ? t.m_bAccessOnTime : t.m_bAccessOnTimeAuto;
}
