// CMailWindowPortWx: the mail window as the main window reaches it
// (IMailWindowPort) and as the registry of windows sees it (its help
// page, exit's closing). It makes the one CMailInfoDlg for a mail and
// forgets it as it goes. GUI thread.
#pragma once

#include <functional>

#include "app/shell/mail_window_port.h"
#include "app/shell/window_registry.h"
#include "arrival/mail_info_dlg_window.h"
#include "settings/prop_page_view.h"

class CMailWindowPortWx : public IMailWindowPort, public IRegisteredWindow, public IViewPageWindows {
 public:
  // windows: the registry the window is entered in (it outlives the port).
  explicit CMailWindowPortWx(CWindowRegistry& windows);
  ~CMailWindowPortWx() override;

  // The HTML tab's pane of windows made from now on.
  void SetHtmlPaneMaker(MailHtmlPaneMaker maker) { m_htmlPane = std::move(maker); }
  // The HTML mail settings and information of windows made from now on.
  void SetHtmlDialogs(CMailHtmlDialogs dialogs) { m_dialogs = std::move(dialogs); }

  CMailInfoDlg* GetWindow() const { return m_pDlg; }

  // IMailWindowPort
  bool IsMailWindowOpen() override { return m_pDlg != nullptr; }
  const CMailInfo* GetInfoWindowMail() override { return m_pDlg ? m_pDlg->GetMail() : nullptr; }
  void ShowMailWindow(CMailInfo& mail, CMailWindowIcon icon = {}) override;
  void CloseMailWindow() override;
  void FollowMail(CMailInfo& mail, CMailWindowIcon icon = {}) override;
  void SetDisableWhileLoading() override {
    if (m_pDlg) m_pDlg->SetDisableWhileLoading();
  }

  // IRegisteredWindow
  bool IsOpen() override { return m_pDlg != nullptr; }
  bool IsActive() override;
  bool Help(CString& page) override;
  // False while a question of the window's attachment commands is on
  // screen: it is ended, and the window goes as soon as it has.
  bool CloseForExit() override;

  // IViewPageWindows: the view page's changes shown at once.
  void ApplyFont(int pane) override;
  void SetHtmlZoom(int percent) override;
  void ApplyViewMetrics() override;

 private:
  void Fill(CMailInfo& mail, CMailWindowIcon icon);

  CWindowRegistry& m_windows;
  CMailInfoDlg* m_pDlg = nullptr;  // cleared by the window as it goes
  MailHtmlPaneMaker m_htmlPane;
  CMailHtmlDialogs m_dialogs;
};
