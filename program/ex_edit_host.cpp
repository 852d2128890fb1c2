/*
 * Forwards the edits' questions and requests to the main window or to the application's ports,
 * looked up afresh on each call, so that while there is no main window the answers taken from it
 * are false and links go nowhere. The link handler captures this host, hence the destructor
 * uninstalls it.
 */
#include "program/ex_edit_host.h"

#include "app/main_wnd.h"
#include "app/open_url.h"
#include "app/quillon_app.h"
#include "htmlview/owner_draw_link_tip_window.h"

CExEditHost::CExEditHost(CQuillonApp& app) : m_app(app) {
  SetExEditHost(this);
  // Every owner-drawn edit opens a clicked link as a click on a mail's
  // link opens, and warns of a disguised one.
  InstallOwnerDrawEditLinks([this](const CString& url) {
    if (CMainWnd* w = m_app.GetMainWnd()) w->OpenUrl(kOpenUrlByClick, url);
  });
}

CExEditHost::~CExEditHost() {
  UninstallOwnerDrawEditLinks();
  SetExEditHost(nullptr);
}

bool CExEditHost::IsAccessBusy() {
  CMainWnd* w = m_app.GetMainWnd();
  return w && w->IsAccessBusy();
}

bool CExEditHost::IsSpamEntryDialogOpen() { return m_app.Ports().SpamEditor().GetEditedEntry() != 0; }

bool CExEditHost::IsBodyUrlExcluded(const CString& url) {
  CMainWnd* w = m_app.GetMainWnd();
  return w && w->IsBodyUrlExcluded(url);
}

bool CExEditHost::IsArrivalListOpen() { return m_app.Ports().Arrival().IsArrivalMailDlgOpen() != FALSE; }

void CExEditHost::AddToSpamList(const CExEditSpamRequest& request) {
  // A request without a mail, or made once the arrival list has closed, is dropped.
  if (!request.mail || !IsArrivalListOpen()) return;
  m_app.Ports().Arrival().AddToSpamList(request.code, request.fieldKind, *request.mail, request.text);
}

void CExEditHost::OpenUrl(const CString& url) {
  if (CMainWnd* w = m_app.GetMainWnd()) w->OpenUrl(kOpenUrlByMenu, url);
}
