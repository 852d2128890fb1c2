#include "settings/access_page_child_dlg.h"

#include "app/main_wnd.h"

void CAccessIntervalModel::LeaveHours(int typed) {
  m_interval.hours = typed;
  m_interval.StepHours(0);
}

void CAccessIntervalModel::LeaveMinutes(int typed) {
  m_interval.minutes = typed;
  m_interval.StepMinutes(0);
}

CScheduleArray& AccessScheduleListOf(CMainWnd& mainWnd, int panel) {
  return panel == kAccessPanelSense ? mainWnd.SenseSchedules() : mainWnd.AutoConnectSchedules();
}

BOOL& AccessOnTimeOf(CMainWnd& mainWnd, int panel) {
  CTimingSettings& t = mainWnd.Settings().timing;
  return panel == kAccessPanelSense ? t.m_bAccessOnTime : t.m_bAccessOnTimeAuto;
}
