// CSettingsSheetPortWx: the settings sheet as the main window reaches it
// (ISettingsSheetPort) and as the registry of windows sees it (its help,
// exit's closing). It makes the one CPropSheetMain on command 301 and
// forgets it as it goes; the sheet's pages work on the application and
// its main window, attached once both exist. GUI thread.
#pragma once

#include <wx/weakref.h>

#include <memory>

#include "app/shell/settings_sheet_port.h"
#include "app/shell/window_registry.h"
#include "settings/settings_context.h"
#include "settings/settings_page_links.h"

class CPropSheetMain;
class CQuillonApp;

class CSettingsSheetPortWx : public ISettingsSheetPort, public IRegisteredWindow {
 public:
  // windows: the registry the sheet is entered in (it outlives the port).
  explicit CSettingsSheetPortWx(CWindowRegistry& windows);
  ~CSettingsSheetPortWx() override;

  // The application whose main window the sheet edits (not owned). Until
  // then, and while it has no main window, the port opens nothing.
  void Attach(CQuillonApp* app);
  // The other families' windows the sheet's pages reach: the composition
  // root fills in each family's member; a sheet made later takes them.
  CSheetLinks& Links() { return m_links; }

  // ISettingsSheetPort
  BOOL IsConfigDlgOpen() override;
  void ConfigDlg(LPARAM param) override;
  void CloseConfigDlg() override;
  void SetSpamRemovalCheck(int check) override;

  // IRegisteredWindow
  bool IsOpen() override { return IsConfigDlgOpen() != FALSE; }
  bool IsActive() override;
  bool Help(CString& page) override;
  bool CloseForExit() override;

  // The open sheet, null when none.
  CPropSheetMain* GetSheet() const;

 private:
  CSettingsSheetContext* Context();

  CWindowRegistry& m_windows;
  CQuillonApp* m_pApp = nullptr;
  std::unique_ptr<CSettingsSheetContext> m_pContext;
  CSheetLinks m_links;
  CPropSheetMain* m_pSheet = nullptr;  // cleared by the sheet as it goes
};
