// CShellParts: the composition root of the visible side. It owns the wx
// part of every window family the program has, and the registry they
// register their windows with, and hands their ports to the application
// (Ports). A family whose windows the program does not have yet gets no
// part: its null port stands in. GUI thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/shell_ports.h"
#include "program/boxes_port_wx.h"
#include "program/tray_port_wx.h"
#include "settings/settings_sheet_port_wx.h"

class CQuillonApp;
class ITrayHost;

class CShellParts {
 public:
  // host: the tray's clicks and commands; socketPath: the single-instance
  // socket of the running copy.
  CShellParts(ITrayHost& host, std::string socketPath);
  ~CShellParts();
  CShellParts(const CShellParts&) = delete;
  CShellParts& operator=(const CShellParts&) = delete;

  // The application the windows work on (not owned), once it is made;
  // null before it goes.
  void AttachApp(CQuillonApp* app);

  // The ports, valid while this object lives.
  CShellPorts Ports();

  CTrayPortWx& Tray() { return *m_pTray; }
  CBoxesPortWx& Boxes() { return *m_pBoxes; }
  CSettingsSheetPortWx& SettingsSheet() { return *m_pSettings; }
  CWindowRegistry& Windows() { return m_windows; }

 private:
  // First made, last gone: the parts take their windows out as they go.
  CWindowRegistry m_windows;
  std::unique_ptr<CTrayPortWx> m_pTray;
  std::unique_ptr<CBoxesPortWx> m_pBoxes;
  std::unique_ptr<CSettingsSheetPortWx> m_pSettings;
};
