/*
 * Owns the opening and closing of the single HTML settings sheet and acts as its host. Settings,
 * lists and saves are passed to the application and its main window, while reload and button state
 * go to the mail window's hooks. Toggle opens the sheet and watches the window it was opened over;
 * the loss of that window and the program's exit both go through CloseForExit. Without an
 * application, reads give empty members and edits do nothing.
 */
#include "htmlview/html_settings_part_wx.h"

#include <wx/toplevel.h>

#include <algorithm>

#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "core/util.h"
#include "htmlview/mail_html_prop_sheet_window.h"

CHtmlSettingsPartWx::CHtmlSettingsPartWx(CWindowRegistry& windows) : m_windows(windows) {
  m_windows.Add(*this, "HTML mail settings", kExitRankHtmlSettings);
}

CHtmlSettingsPartWx::~CHtmlSettingsPartWx() {
  // The sheet goes first, while this object can still answer its calls. The handlers are then
  // unbound, because the watched windows may live longer than this object.
  CloseForExit();
  for (wxWindow* w : m_watched) w->Unbind(wxEVT_DESTROY, &CHtmlSettingsPartWx::OnOpenerDestroyed, this);
  m_windows.Remove(*this);
}

void CHtmlSettingsPartWx::Toggle(wxWindow* parent, int mode, int page) {
  if (m_pSheet) {
    // m_pSheet is not cleared here; OnSheetClosed does that.
    m_pSheet->Close();
    return;
  }
  if (!m_pApp) return;
  // A window of its own: it goes with the window it was opened over, and
  // before it, so its own close still runs.
  m_pSheet = OpenMailHtmlPropSheet(nullptr, *this, mode);
  if (!m_pSheet) return;
  // A page out of range, such as -1, leaves the sheet on the page it opened with.
  if (page >= 0 && page < m_pSheet->GetPageCount()) m_pSheet->SetActivePageIndex(page);
  m_pOpener = parent ? wxGetTopLevelParent(parent) : nullptr;
  // A second Bind on the same window would make the handler run twice.
  if (m_pOpener && std::find(m_watched.begin(), m_watched.end(), m_pOpener) == m_watched.end()) {
    // Watched once: the sheet goes only with the window it was last
    // opened over.
    m_watched.push_back(m_pOpener);
    m_pOpener->Bind(wxEVT_DESTROY, &CHtmlSettingsPartWx::OnOpenerDestroyed, this);
  }
}

void CHtmlSettingsPartWx::OnOpenerDestroyed(wxWindowDestroyEvent& e) {
  e.Skip();
  // The window is half gone: it is only compared.
  const auto it = std::find_if(m_watched.begin(), m_watched.end(),
                               [&e](wxWindow* w) { return static_cast<wxObject*>(w) == e.GetEventObject(); });
  // Destroy events of child controls travel up to the opener as well; those windows are not in the
  // list and are ignored.
  if (it == m_watched.end()) return;
  wxWindow* opener = *it;
  // Taken out at once, so the destructor does not unbind from a window that is gone.
  m_watched.erase(it);
  if (m_pOpener == opener) {
    m_pOpener = nullptr;
    CloseForExit();
  }
}

// The fallback is a member, not a temporary, so the returned reference stays valid; Browsers and
// UrlListOf do the same.
const CHtmlMailSettings& CHtmlSettingsPartWx::HtmlSettings() const {
  return m_pApp ? m_pApp->Settings().htmlMail : m_noSettings;
}

void CHtmlSettingsPartWx::EditHtmlSettings(const std::function<void(CHtmlMailSettings&)>& edit) {
  if (!m_pApp) return;
  m_pApp->EditSettings([&](CAppSettings& s) { edit(s.htmlMail); });
}

CBrowserInfoArray& CHtmlSettingsPartWx::Browsers() {
  CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr;
  return w ? w->Browsers() : m_noBrowsers;
}

CStringArray& CHtmlSettingsPartWx::UrlListOf(UrlList list) {
  CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr;
  return w ? w->GetUrlList(list) : m_noList;
}

CString CHtmlSettingsPartWx::UrlListFile(UrlList list) const {
  return m_pApp ? m_pApp->GetUrlFileName(list) : CString();
}

void CHtmlSettingsPartWx::ReserveNeedSave(DWORD bits) {
  if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr) w->ReserveNeedSave(bits);
}

void CHtmlSettingsPartWx::ResetHtmlWarning() {
  if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr) w->Accounts().ResetHtmlWarning();
}

void CHtmlSettingsPartWx::ReloadMailWindow() {
  if (m_hooks.reload) m_hooks.reload();
}

// An unset hook reads as a closed window.
bool CHtmlSettingsPartWx::IsMailWindowOpen() const { return m_hooks.isOpen && m_hooks.isOpen(); }

void CHtmlSettingsPartWx::SetSettingsButtonPressed(bool pressed) {
  if (m_hooks.settingsButton) m_hooks.settingsButton(pressed);
}

void CHtmlSettingsPartWx::OnSheetClosed() { m_pSheet = nullptr; }

void CHtmlSettingsPartWx::OpenHelp(const CString& page) { OpenHelpPage(page); }

bool CHtmlSettingsPartWx::IsActive() {
  if (!m_pSheet) return false;
  const wxWindow* active = wxGetActiveWindow();
  // Compares top-level windows, so focus in any control of the sheet counts.
  return active && wxGetTopLevelParent(const_cast<wxWindow*>(active)) == m_pSheet;
}

bool CHtmlSettingsPartWx::Help(CString& page) {
  // Without a sheet the general page is given, so help has an answer either way.
  page = m_pSheet ? m_pSheet->GetActiveHelpPage() : CString(kMailHtmlHelpPage);
  return true;
}

bool CHtmlSettingsPartWx::CloseForExit() {
  // Destroy, unlike Close, cannot be vetoed, so the exit is not held up. With no sheet open this
  // does nothing, so repeated calls do no harm.
  if (m_pSheet) m_pSheet->Destroy();
  m_pSheet = nullptr;
  return true;
}
