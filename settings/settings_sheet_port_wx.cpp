/*
 * Keeps at most one settings sheet, with m_pSheet as the only sign that it is open. ConfigDlg
 * makes the sheet or raises the open one, then carries out what its parameter asks for. The sheet
 * clears m_pSheet through the callback it is given, after which the other calls answer as for a
 * closed sheet. Attach has to come first, since without an application and its main window nothing
 * opens.
 */
#include "settings/settings_sheet_port_wx.h"

#include <wx/toplevel.h>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/wx_window_routines.h"
#include "settings/config_request.h"
#include "settings/prop_sheet_main_window.h"

CSettingsSheetPortWx::CSettingsSheetPortWx(CWindowRegistry& windows) : m_windows(windows) {
  m_windows.Add(*this, "CPropSheetMain", kExitRankSettingsSheet);
}

CSettingsSheetPortWx::~CSettingsSheetPortWx() {
  m_windows.Remove(*this);
  if (m_pSheet) {
    // The program ends under an open sheet: it goes without its closing.
    CPropSheetMain* sheet = m_pSheet;
    // Cleared before Destroy, so a query arriving meanwhile finds no open sheet.
    m_pSheet = nullptr;
    sheet->Destroy();
  }
}

void CSettingsSheetPortWx::Attach(CQuillonApp* app) {
  m_pApp = app;
  // The old context holds references to the previous application and main window; the next
  // Context() call builds a new one.
  m_pContext.reset();
}

CSettingsSheetContext* CSettingsSheetPortWx::Context() {
  if (m_pContext) return m_pContext.get();
  CMainWnd* wnd = m_pApp ? m_pApp->GetMainWnd() : nullptr;
  // A missing main window is not remembered, so a later call tries again.
  if (!wnd) return nullptr;
  m_pContext = std::make_unique<CSettingsSheetContext>(CSettingsSheetContext{*m_pApp, *wnd});
  return m_pContext.get();
}

CPropSheetMain* CSettingsSheetPortWx::GetSheet() const { return m_pSheet; }

BOOL CSettingsSheetPortWx::IsConfigDlgOpen() { return m_pSheet ? TRUE : FALSE; }

void CSettingsSheetPortWx::CloseConfigDlg() {
  if (m_pSheet) m_pSheet->Close();
}

void CSettingsSheetPortWx::ConfigDlg(LPARAM param) {
  CSettingsSheetContext* context = Context();
  if (!context) return;
  if (m_pSheet) {
    ForceForegroundWindow(m_pSheet);
  } else if (!context->mainWnd.IsAccessBusy()) {
    auto* sheet = new CPropSheetMain(*context, [this] { m_pSheet = nullptr; }, m_links);
    m_pSheet = sheet;
    if (!sheet->CreateSheet()) {
      m_pSheet = nullptr;
      // Once the native window exists wx has to take it down through Destroy; before that the
      // object can simply be deleted.
      if (sheet->GetHandle())
        sheet->Destroy();
      else
        delete sheet;
      return;
    }
  }
  if (!m_pSheet) return;
  const CConfigRequest request = DecideConfigRequest(param);
  // A hint wins over a page number; a negative tab index leaves the current page showing.
  if (request.hint) {
    // Posted, as the sheet's own command: it runs once the sheet is shown.
    wxWeakRef<CPropSheetMain> sheet(m_pSheet);
    // The weak reference turns null if the sheet is destroyed before the posted call runs.
    const LPARAM hint = request.hint;
    m_pSheet->CallAfter([sheet, hint] {
      if (sheet) sheet->ShowAccountHint(hint);
    });
  } else if (request.pageTabIndex >= 0) {
    m_pSheet->ShowTab(request.pageTabIndex, request.focusKeepCount);
  }
}

void CSettingsSheetPortWx::SetSpamRemovalCheck(int check) {
  if (m_pSheet) m_pSheet->SetSpamRemovalCheck(check);
}

bool CSettingsSheetPortWx::IsActive() {
  if (!m_pSheet) return false;
  // Climbs the parents, so a dialog opened over the sheet also counts as the sheet being active.
  for (wxWindow* w = wxGetActiveWindow(); w; w = w->GetParent())
    if (w == m_pSheet) return true;
  return false;
}

bool CSettingsSheetPortWx::Help(CString& page) {
  if (!m_pSheet) return false;
  page = m_pSheet->GetActiveHelpPage();
  return true;
}

bool CSettingsSheetPortWx::CloseForExit() {
  if (!m_pSheet) return true;
  return m_pSheet->CloseSheet();
}
