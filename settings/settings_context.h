// What the settings sheet and its pages work on: the application (its
// settings, paths, logs and key store) and the hidden main window (its
// record arrays, pause state and save reservation). Both outlive the
// sheet. GUI thread.
#pragma once

class CMainWnd;
class CQuillonApp;

struct CSettingsSheetContext {
  CQuillonApp& app;
  CMainWnd& mainWnd;
};
