/*
 * Passes the program's requests on to the arrived-mail list window and keeps the pointer to it.
 * m_pDlg is null while there is no window, so methods that need one test it first and otherwise do
 * nothing or give a neutral answer. Readers on other threads must not touch the window: they take
 * the copy in m_shown, which UpdateShownCopy rebuilds from the window and GetShownMail hands out,
 * both under m_shownLock.
 */
#include "arrival/arrival_list_port_wx.h"

#include <wx/app.h>

#include "app/help_pages.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "arrival/arrival_mail_dlg_window.h"
#include "arrival/arrival_tree_ctrl_window.h"
#include "mailmodel/mail_info.h"

CArrivalListPortWx::CArrivalListPortWx(CWindowRegistry& windows) : m_windows(windows) {
  m_windows.Add(*this, "CArrivalMailDlg", kExitRankArrivalList);
}

CArrivalListPortWx::~CArrivalListPortWx() {
  // Unregistered first, so the registry no longer points here while the window is taken down.
  m_windows.Remove(*this);
  if (m_pDlg) {
    CArrivalMailDlg* dlg = m_pDlg;
    // Cleared before Destroy, so a call that comes back here meanwhile finds no window.
    m_pDlg = nullptr;
    dlg->Destroy();
  }
}

void CArrivalListPortWx::CreateArrivalMailDlg(BOOL byArrival, BOOL selectNewest) {
  CMainWnd* wnd = m_pApp ? m_pApp->GetMainWnd() : nullptr;
  if (!wnd || m_pDlg) return;
  wxBusyCursor busy;
  // The callback clears the pointer, which lets this method create a window again, and empties the
  // shown copy. It holds this, so the port must still exist when the callback runs.
  m_pDlg = new CArrivalMailDlg(*wnd, byArrival != FALSE, m_pApp->GetUrlFileName(UrlList::BodyUrlExclude), [this] {
    m_pDlg = nullptr;
    UpdateShownCopy();
  });
  m_pDlg->SetRegisteredWindow(this);
  m_pDlg->SetAccountDialog(m_accountDialog);
  // A window opened by arriving mail leaves the focus where it is unless m_bDispStealFocus is set;
  // any other opening is raised to the front.
  if (byArrival && !wnd->Settings().action.m_bDispStealFocus) {
    m_pDlg->ShowWithoutActivating();
  } else {
    m_pDlg->Show();
    m_pDlg->Raise();
  }
  if (selectNewest) m_pDlg->ShowNewestNewMail();
  // Comes after the selection, so the copy holds the newly selected mail as the current one.
  UpdateShownCopy();
}

void CArrivalListPortWx::CloseArrivalMailDlg() {
  // Queued, so a handler of the window that led here can return before the window closes. The
  // event waits on the window itself, and wxWidgets drops it if the window is deleted first.
  if (m_pDlg) m_pDlg->CallAfter([dlg = m_pDlg] { dlg->Close(); });
}

void CArrivalListPortWx::RefreshAddDelMove() {
  if (!m_pDlg) return;
  m_pDlg->RefreshAddDelMove();
  UpdateShownCopy();
}

void CArrivalListPortWx::UpdateAccountItems(BOOL) {
  if (m_pDlg) m_pDlg->Refresh();
}

void CArrivalListPortWx::UpdateToolbarCounters(BOOL) {
  if (m_pDlg) m_pDlg->UpdateCounters();
}

void CArrivalListPortWx::RecalcLayout() {
  if (m_pDlg) m_pDlg->RecalcLayout();
}

void CArrivalListPortWx::RefreshArrivalTrees() {
  if (!m_pDlg) return;
  m_pDlg->RefreshStaleTrees();
  UpdateShownCopy();
}

void CArrivalListPortWx::PostArrivalCommand(WPARAM) {
  if (m_pDlg) m_pDlg->CallAfter([dlg = m_pDlg] { dlg->Refresh(); });
}

void CArrivalListPortWx::SetStatusText(LPARAM value) {
  if (!m_pDlg) return;
  m_pDlg->SetCaptionText(static_cast<int>(value));
  m_pDlg->UpdateDetail();
}

void CArrivalListPortWx::UpdateToolbarState(const CString& statusText) {
  if (m_pDlg) m_pDlg->UpdateToolbarState(statusText);
}

void CArrivalListPortWx::InvalidateArrivalMailDlg() {
  if (m_pDlg) m_pDlg->Refresh();
}

void CArrivalListPortWx::SelectTab(int tab) {
  if (m_pDlg) m_pDlg->SelectTab(tab);
}

void CArrivalListPortWx::ActivateArrivalMailDlg() {
  if (!m_pDlg) return;
  m_pDlg->Show();
  m_pDlg->Raise();
  m_pDlg->Tree(m_pDlg->GetTab()).SetFocus();
}

void CArrivalListPortWx::SelectNewestNewMail() {
  if (m_pDlg) m_pDlg->ShowNewestNewMail();
}

BOOL CArrivalListPortWx::IsAccountDlgOpen() { return m_pDlg && m_pDlg->IsAccountDlgOpen() ? TRUE : FALSE; }

CArrivalTreeItem* CArrivalListPortWx::GetSelectedTreeItem() {
  return m_pDlg ? m_pDlg->Tree(m_pDlg->GetTab()).GetSelectedTreeItem() : nullptr;
}

void CArrivalListPortWx::PressToolbarButton(int id, BOOL press) {
  if (m_pDlg) m_pDlg->PressButton(id, press != FALSE);
}

void CArrivalListPortWx::ShowSpamRemovalState(BOOL) {
  if (m_pDlg) m_pDlg->Refresh();
}

bool CArrivalListPortWx::DropArrivalRow(CArrivalMailTreeItem& item) {
  if (!m_pDlg) return false;
  return m_pDlg->DropRow(item);
}

void CArrivalListPortWx::UpdateShownCopy() {
  // Built in a local, so the walk over the rows runs without the lock, which is then held just for
  // the move. With no window, the default value replaces the old copy.
  CShownMail shown;
  if (m_pDlg) {
    shown.open = true;
    shown.shownKind = m_pDlg->GetTab();
    const CArrivalTreeModel& rows = m_pDlg->Rows(shown.shownKind);
    for (const auto& g : rows.GetGroups())
      for (const CArrivalTreeItem* item : g.rows) shown.shown.insert(item->m_pMailInfo);
    shown.currentMail = m_pDlg->Tree(shown.shownKind).GetSelectedMail();
  }
  std::lock_guard<std::mutex> guard(m_shownLock);
  m_shown = std::move(shown);
}

void CArrivalListPortWx::GetShownMail(CShownMail& out) {
  std::lock_guard<std::mutex> guard(m_shownLock);
  out = m_shown;
}

void CArrivalListPortWx::AddToSpamList(int code, int fieldKind, CMailInfo& mail, const CString& text) {
  if (m_pDlg) m_pDlg->AddToSpamListFromText(code, fieldKind, mail, text);
}

bool CArrivalListPortWx::IsActive() {
  if (!m_pDlg) return false;
  // Climbs from the active window through its parents, so a dialog whose parent is the list also
  // counts as the list being active.
  for (wxWindow* w = wxGetActiveWindow(); w; w = w->GetParent())
    if (w == m_pDlg) return true;
  return false;
}

bool CArrivalListPortWx::Help(CString& page) {
  // Without a window, page is left untouched.
  if (!m_pDlg) return false;
  page = kHelpPageMailWindow;
  return true;
}

bool CArrivalListPortWx::CloseForExit() {
  if (!m_pDlg) return true;
  // true forces the close: the window's close handler cannot veto it. Having no window counts as
  // closed too.
  m_pDlg->Close(true);
  return true;
}
