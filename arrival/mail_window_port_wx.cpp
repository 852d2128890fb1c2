#include "arrival/mail_window_port_wx.h"

#include <wx/app.h>

#include "arrival/arrival_tree_ctrl_window.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_text_views.h"
#include "platform/free_heap.h"

CMailWindowPortWx::CMailWindowPortWx(CWindowRegistry& windows) : m_windows(windows) {
  m_windows.Add(*this, "mail window", kExitRankMailWindow);
}

CMailWindowPortWx::~CMailWindowPortWx() {
  m_windows.Remove(*this);
  if (m_pDlg) {
    CMailInfoDlg* dlg = m_pDlg;
    m_pDlg = nullptr;
    delete dlg;
  }
}

void CMailWindowPortWx::ShowMailWindow(CMailInfo& mail, CMailWindowIcon icon) {
  if (!m_pDlg) {
    m_pDlg = new CMailInfoDlg(
        nullptr, m_htmlPane,
        [this] {
          m_pDlg = nullptr;
          // The window's mail, texts and page are freed after this call:
          // their memory goes back to the system once they have gone.
          if (wxTheApp) wxTheApp->CallAfter([] { GiveFreeHeapBack(); });
        },
        m_dialogs);
    m_pDlg->Show();
  }
  Fill(mail, icon);
  m_pDlg->Raise();
}

void CMailWindowPortWx::FollowMail(CMailInfo& mail, CMailWindowIcon icon) {
  if (m_pDlg) Fill(mail, icon);
}

void CMailWindowPortWx::Fill(CMailInfo& mail, CMailWindowIcon icon) {
  // One set of views for the summary, the preview and the window: the
  // mail's texts are joined once.
  auto views = std::make_unique<CMailTextViews>(mail);
  CString summary;
  views->GetDetailText(summary, TRUE);
  CString preview = MakeMailPreview(views->GetBodyText(nullptr));
  m_pDlg->SetMailInfo(mail, 0, summary, preview, std::move(views));
  if (icon.base >= 0) m_pDlg->SetMailIcon(MailIconBitmap(icon.base, icon.bits, kMailWindowIconPx));
  m_pDlg->ShowMail();
  if (m_dialogs.refreshInfo) m_dialogs.refreshInfo(*m_pDlg);
}

void CMailWindowPortWx::CloseMailWindow() {
  if (m_pDlg) m_pDlg->Close();
}

bool CMailWindowPortWx::IsActive() {
  if (!m_pDlg) return false;
  for (wxWindow* w = wxGetActiveWindow(); w; w = w->GetParent())
    if (w == m_pDlg) return true;
  return false;
}

bool CMailWindowPortWx::Help(CString& page) {
  if (!m_pDlg) return false;
  page = kHelpPageMailContents;
  return true;
}

bool CMailWindowPortWx::CloseForExit() {
  if (!m_pDlg) return true;
  CMailInfoDlg* dlg = m_pDlg;
  // A question over it ends first, and the window closes itself once the
  // question's loop has returned; exit asks again.
  if (!dlg->Close()) return false;
  // Its own closing has run; the window object goes now, not later.
  if (m_pDlg == dlg) {
    m_pDlg = nullptr;
    delete dlg;
  }
  return true;
}

void CMailWindowPortWx::ApplyFont(int pane) {
  // Panes 3 and 4 are the header pane's and the text panes' fonts.
  if (m_pDlg) m_pDlg->ApplyFont(pane, true);
}

void CMailWindowPortWx::SetHtmlZoom(int) {
  // The view reads the zoom from the settings at each display.
  if (m_pDlg) m_pDlg->ReloadHtmlView(true);
}

void CMailWindowPortWx::ApplyViewMetrics() {
  if (m_pDlg) m_pDlg->UpdateControlSizes();
}
