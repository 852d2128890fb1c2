// IControlsHost: what the common controls take from the program around
// them: its settings, its window metrics, whether a group of its settings
// file changed, and a save of that file reserved. The program installs
// one for as long as its application object lives; with none installed
// the controls keep defaults of their own (a tool, a test).
//
// GUI thread only.
#pragma once

#include "app/app_settings.h"
#include "app/settings_schema.h"
#include "app/window_metrics.h"

class IControlsHost {
 public:
  virtual ~IControlsHost() = default;
  virtual CAppSettings& Settings() = 0;
  virtual const CWindowMetrics& Metrics() = 0;
  virtual bool IsSettingsGroupChanged(ESettingsGroup group) = 0;
  // The settings file is to be saved (the main window's reserved save).
  virtual void ReserveSettingsSave() = 0;
};

// The installed host, or null. SetControlsHost returns the one before.
IControlsHost* GetControlsHost();
IControlsHost* SetControlsHost(IControlsHost* host);
