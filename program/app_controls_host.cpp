/*
 * Passes each request of the common controls straight to the application object; the constructor
 * installs this host and keeps the one it replaced, which the destructor puts back, so nested
 * hosts must end in reverse order.
 */
#include "program/app_controls_host.h"

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "app/save_scheduler.h"

CAppControlsHost::CAppControlsHost(CQuillonApp& app) : m_app(app), m_pPrevious(SetControlsHost(this)) {}

CAppControlsHost::~CAppControlsHost() { SetControlsHost(m_pPrevious); }

CAppSettings& CAppControlsHost::Settings() { return m_app.Settings(); }

const CWindowMetrics& CAppControlsHost::Metrics() { return m_app.Metrics(); }

bool CAppControlsHost::IsSettingsGroupChanged(ESettingsGroup group) {
  return IsAnyIniKeyChanged(m_app.Schema().Group(group)) != FALSE;
}

// Without a main window the request is dropped.
void CAppControlsHost::ReserveSettingsSave() {
  if (CMainWnd* main = m_app.GetMainWnd()) main->ReserveNeedSave(kNeedSaveIni);
}
