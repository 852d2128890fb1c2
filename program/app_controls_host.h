// CAppControlsHost: what the common controls take from the program (its
// settings, window metrics, settings groups and the reserved save of the
// settings file), answered from the application and its main window.
// Installed for its life (SetControlsHost). GUI thread.
#pragma once

#include "controls/controls_host.h"

class CQuillonApp;

class CAppControlsHost : public IControlsHost {
 public:
  // app: not owned; it outlives the host.
  explicit CAppControlsHost(CQuillonApp& app);
  ~CAppControlsHost() override;
  CAppControlsHost(const CAppControlsHost&) = delete;
  CAppControlsHost& operator=(const CAppControlsHost&) = delete;

  CAppSettings& Settings() override;
  const CWindowMetrics& Metrics() override;
  bool IsSettingsGroupChanged(ESettingsGroup group) override;
  void ReserveSettingsSave() override;

 private:
  CQuillonApp& m_app;
  IControlsHost* m_pPrevious = nullptr;
};
