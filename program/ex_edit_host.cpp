#include "program/ex_edit_host.h"

#include "app/main_wnd.h"
#include "app/open_url.h"
#include "app/quillon_app.h"
#include "app/url_lists.h"
#include "core/url_util.h"
#include "platform/file.h"

CExEditHost::CExEditHost(CQuillonApp& app) : m_app(app) { SetExEditHost(this); }

CExEditHost::~CExEditHost() { SetExEditHost(nullptr); }

bool CExEditHost::IsAccessBusy() {
  CMainWnd* w = m_app.GetMainWnd();
  return w && w->IsAccessBusy();
}

bool CExEditHost::IsSpamEntryDialogOpen() { return m_app.Ports().SpamEditor().GetEditedEntry() != 0; }

bool CExEditHost::IsBodyUrlExcluded(const CString& url) {
  CMainWnd* w = m_app.GetMainWnd();
  return w && !url.IsEmpty() && IsUrlExcluded(url, w->GetUrlList(UrlList::BodyUrlExclude));
}

bool CExEditHost::IsArrivalListOpen() { return m_app.Ports().Arrival().IsArrivalMailDlgOpen() != FALSE; }

void CExEditHost::AddToSpamList(const CExEditSpamRequest& request) {
  if (!request.mail || !IsArrivalListOpen()) return;
  m_app.Ports().Arrival().AddToSpamList(request.code, request.fieldKind, *request.mail, request.text);
}

void CExEditHost::OpenUrl(const CString& url) {
  CMainWnd* w = m_app.GetMainWnd();
  if (!w) return;
  const COpenUrlPlan plan = PlanOpenUrl(kOpenUrlByMenu, url, m_app.Settings().htmlMail, w->Browsers(),
                                        [](const CString& path) {
                                          CFileStatus status;
                                          return CFile::GetStatus(path, status) != FALSE;
                                        });
  IBoxesPort& boxes = m_app.Ports().Boxes();
  switch (plan.result) {
    case EOpenUrl::Start:
      if (!plan.confirm) {
        StartOpenUrlPlan(plan);
        return;
      }
      // The answer comes later; the plan goes with it.
      boxes.AskOkCancel(plan.confirmText, L"Quillon", [plan](bool ok) {
        if (ok) StartOpenUrlPlan(plan);
      });
      return;
    case EOpenUrl::PathMissing:
      boxes.ShowNotice(plan.message);
      return;
    default:
      return;
  }
}
