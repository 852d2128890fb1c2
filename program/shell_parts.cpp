#include "program/shell_parts.h"

CShellParts::CShellParts(ITrayHost& host, std::string socketPath)
    : m_pTray(std::make_unique<CTrayPortWx>(host, std::move(socketPath))),
      m_pBoxes(std::make_unique<CBoxesPortWx>(m_windows)),
      m_pSettings(std::make_unique<CSettingsSheetPortWx>(m_windows)) {
  // Without another window of ours active, a help request comes through the
  // tray's menu: the hidden main window counts as the active one.
  m_windows.SetMainWindowStandsIn(true);
  // What the settings sheet's pages reach of the other families: each
  // family's part fills its member of m_pSettings->Links() here (the view
  // page's windows, the new-arrival page's dialogs, the HTML settings).
}

CShellParts::~CShellParts() {
  m_pSettings.reset();
  m_pBoxes.reset();
  m_pTray.reset();
}

void CShellParts::AttachApp(CQuillonApp* app) { m_pSettings->Attach(app); }

CShellPorts CShellParts::Ports() {
  CShellPorts ports;
  ports.tray = m_pTray.get();
  ports.boxes = m_pBoxes.get();
  ports.settings = m_pSettings.get();
  ports.windows = &m_windows;
  // The arrival list, the mail window, the spam editor,
  // the balloon, the message window and the sound join here as their
  // folders bring their parts.
  return ports;
}
