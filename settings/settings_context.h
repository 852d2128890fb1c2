// What the settings sheet itself works on: the application (its settings,
// schema, paths and key store) and the hidden main window (its pause
// state, commands and save reservation). Both outlive the sheet. Its pages
// get only ISettingsPageContext (settings_page_context.h), which the sheet
// makes over these. GUI thread.
#pragma once

class CMainWnd;
class CQuillonApp;

struct CSettingsSheetContext {
  CQuillonApp& app;
  CMainWnd& mainWnd;
};
