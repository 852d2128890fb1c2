#include "program/shell_parts.h"

#include <cstdlib>
#include <mutex>

#include "app/main_wnd.h"
#include "app/open_url.h"
#include "app/quillon_app.h"
#include "app/view_fonts.h"
#include "arrival/arrival_mail_dlg_window.h"
#include "arrival/mail_html_pane_window.h"
#include "core/app_services.h"
#include "controls/text_edit_dlg_window.h"
#include "core/main_wnd_messages.h"
#include "arrival/mail_html_settings.h"
#include "controls/controls_host.h"
#include "htmlview/html_report_dlg_window.h"
#include "htmlview/html_treatment.h"
#include "htmlview/mail_html_prop_pages.h"
#include "mailmodel/mail_text_views.h"
#include "mailmodel/mail_info.h"
#include "notify/gst_sound_device_wx.h"
#include "notify/new_arrival_exec_setting_dlg_window.h"
#include "notify/new_arrival_sound_setting_dlg_window.h"
#include "notify/notify_balloon_prop_dlg_window.h"
#include "notify/notify_message_prop_dlg_window.h"
#include "settings/mail_account_dlg_window.h"
#include "settings/prop_page_new_arrival.h"
#include "settings/prop_page_view.h"

// The balloon's family: the balloon, and what it and its settings dialog
// reach of the application (nothing while none is attached).
class CBalloonParts : public INotifyBalloonHost, public IBalloonPropHost {
 public:
  CBalloonParts() : m_balloon(*this) {}

  void Attach(CQuillonApp* app) { m_pApp = app; }
  CNotifyBalloon& Balloon() { return m_balloon; }

  // The new-arrival page's balloon button.
  void OpenSettings(wxWindow* page, wxWindow* anchor) {
    if (!Main()) return;
    CNotifyBalloonPropDlg dlg(page, anchor, *this, &m_balloon, m_pApp->Paths().m_strStyleDir,
                              m_pApp->Paths().m_strQuillonDataDir);
    if (dlg.IsLoaded()) dlg.ShowModal();
  }

  // INotifyBalloonHost and IBalloonPropHost
  CBalloonSettings GetBalloonSettings() override {
    CMainWnd* w = Main();
    if (!w) return CBalloonSettings();
    std::lock_guard<std::recursive_mutex> lock(w->SettingsLock());
    return w->Settings().balloon;
  }
  std::vector<CBalloonToolTipMailInfo> GetBalloonItems() override {
    CMainWnd* w = Main();
    return w ? w->NewMailActions().GetBalloonMailInfo() : std::vector<CBalloonToolTipMailInfo>();
  }
  CString GetMailerFile() override {
    CMainWnd* w = Main();
    if (!w) return CString();
    std::lock_guard<std::recursive_mutex> lock(w->SettingsLock());
    return w->Settings().action.m_strMailerFile;
  }
  void PostCommand(WPARAM id, LPARAM lParam) override {
    if (CMainWnd* w = Main()) w->PostMessage(WM_COMMAND, id, lParam);
  }
  void OnClosedByUser() override {
    if (CMainWnd* w = Main()) w->NewMailActions().OnBalloonClosedByUser();
  }
  void StoreBalloonSettings(const CBalloonSettings& s) override {
    if (CMainWnd* w = Main()) w->EditSettings([&](CAppSettings& settings) { settings.balloon = s; });
  }
  bool IsBalloonVisible() override { return m_balloon.NotifyBalloonIsVisible() != FALSE; }
  int NewMailCount() override {
    CMainWnd* w = Main();
    return w ? w->Accounts().GetNewMark(kMailListReceived) : 0;
  }
  void PostBalloon(UINT flags) override { PostCommand(kCmdTrayBalloon, static_cast<LPARAM>(flags)); }
  void PostSampleBalloon() override { PostCommand(kCmdTrayBalloonSample, 0); }
  void EndSample(bool rebuild) override {
    CMainWnd* w = Main();
    if (!w) return;
    m_balloon.NotifyBalloonClose(TRUE, TRUE);
    // The sample's mails give way to the real ones.
    w->NewMailActions().CollectNewMailInfo();
    w->NewMailActions().BuildBalloonMailInfo();
    if (rebuild) w->NewMailActions().RebuildBalloon();
  }

 private:
  CMainWnd* Main() const { return m_pApp ? m_pApp->GetMainWnd() : nullptr; }

  CQuillonApp* m_pApp = nullptr;
  CNotifyBalloon m_balloon;
};

// The HTML information dialog of the mail window: the one dialog, what it
// reaches of the application, and the mail window's button that shows it.
class CHtmlReportParts : public IHtmlReportHost {
 public:
  ~CHtmlReportParts() override { Close(); }
  void Attach(CQuillonApp* app) { m_pApp = app; }
  // The exclusion lists the report's treatment reads, as the view does.
  void SetLists(IMailHtmlExclusionLists* lists) { m_pLists = lists; }
  bool IsOpen() const { return m_pDlg != nullptr; }
  CHtmlReportDlg* GetDlg() const { return m_pDlg; }

  // A new dialog for the window's mail (an open one goes first).
  void Open(CMailInfoDlg& window) {
    Close();
    if (!m_pApp) return;
    m_pWindow = &window;
    if (m_pBound != &window) {
      // The dialog reports on the window's mail: it goes with the window.
      window.Bind(wxEVT_DESTROY, [this, w = &window](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == w) {
          if (m_pWindow == w) Close();
          if (m_pBound == w) m_pBound = nullptr;
        }
        e.Skip();
      });
      m_pBound = &window;
    }
    m_pDlg = OpenHtmlReportDlg(nullptr, *this, window.Toolbar(kTbHtml).GetWindow());
    Refresh(window);
  }
  void Close() {
    if (m_pDlg) m_pDlg->Destroy();
    m_pDlg = nullptr;
    m_pWindow = nullptr;
  }
  // The mail the window shows now.
  void Refresh(CMailInfoDlg& window) {
    if (!m_pDlg || m_pWindow != &window) return;
    CMailTextViews* views = window.GetViews();
    if (!views) {
      m_pDlg->ClearLists();
      return;
    }
    views->PrepareHtmlText();
    const CString& html = views->GetHtmlTextCrLf();
    if (html.IsEmpty()) {
      m_pDlg->ClearLists();
      return;
    }
    IControlsHost* host = GetControlsHost();
    m_treatmentSettings = host ? MakeMailHtmlViewSettings(host->Settings(), host->Metrics().m_nDpi, m_pLists).treatment
                               : CHtmlTreatmentSettings();
    m_pTreatment = std::make_unique<CHtmlTreatment>(m_treatmentSettings);
    m_pDlg->SetReport(views->GetHtmlReport(), html, *m_pTreatment);
  }

  // IHtmlReportHost
  const CHtmlMailSettings& HtmlSettings() const override {
    return m_pApp ? m_pApp->Settings().htmlMail : m_noSettings;
  }
  void EditHtmlSettings(const std::function<void(CHtmlMailSettings&)>& edit) override {
    if (m_pApp) m_pApp->EditSettings([&](CAppSettings& s) { edit(s.htmlMail); });
  }
  void ReserveNeedSave(DWORD bits) override {
    if (CMainWnd* w = Main()) w->ReserveNeedSave(bits);
  }
  void SetInfoButtonPressed(bool pressed) override {
    if (m_pWindow) m_pWindow->CheckHtmlInfoButton(pressed);
  }
  void OpenLink(const CString& url) override {
    if (CMainWnd* w = Main()) w->OpenUrl(kOpenUrlByClick, url);
  }
  void OnReportClosed() override {
    m_pDlg = nullptr;
    m_pWindow = nullptr;
  }

 private:
  CMainWnd* Main() const { return m_pApp ? m_pApp->GetMainWnd() : nullptr; }

  CQuillonApp* m_pApp = nullptr;
  IMailHtmlExclusionLists* m_pLists = nullptr;
  CHtmlReportDlg* m_pDlg = nullptr;
  CMailInfoDlg* m_pWindow = nullptr;  // the window it reports on
  CMailInfoDlg* m_pBound = nullptr;   // the window whose end it watches
  CHtmlTreatmentSettings m_treatmentSettings;
  std::unique_ptr<CHtmlTreatment> m_pTreatment;
  CHtmlMailSettings m_noSettings;
};

namespace {

// The sound's output: the desktop's, or the launch description the
// environment names (the tests play into a fakesink).
std::string SoundSink() {
  const char* sink = std::getenv("QUILLON_SOUND_SINK");
  return sink ? std::string(sink) : std::string();
}

}  // namespace

class CShellParts::SpamViewWindows : public IViewPageWindows {
 public:
  explicit SpamViewWindows(CSpamEditorPortWx& port) : m_port(port) {}
  void ApplyFont(int pane) override { m_port.ApplyFont(pane); }

 private:
  CSpamEditorPortWx& m_port;
};

class CShellParts::ArrivalViewWindows : public IViewPageWindows {
 public:
  ArrivalViewWindows(CArrivalListPortWx& port, CShellParts& parts) : m_port(port), m_parts(parts) {}
  bool IsArrivalListOpen() override { return m_port.GetDlg() != nullptr; }
  void ApplyFont(int pane) override {
    const CViewFontTarget target = ViewFontTarget(pane);
    if (CArrivalMailDlg* dlg = m_port.GetDlg(); dlg && target.window == EViewFontWindow::ArrivalList)
      dlg->ApplyFont(target.font, true);
  }
  void RefreshMailItemTexts() override {
    if (CArrivalMailDlg* dlg = m_port.GetDlg()) dlg->RefreshMailItemTexts();
  }
  void RepaintMailColors() override {
    if (CArrivalMailDlg* dlg = m_port.GetDlg()) dlg->RepaintMailColors();
  }
  // The toolbar scale changed: the view metrics follow it first (the list
  // is asked before the mail window and the spam list, which size their
  // controls by them too), then the open list takes them, its buttons
  // made anew when the icon set changed.
  void ApplyViewMetrics() override {
    BOOL setChanged = FALSE;
    if (CQuillonApp* app = m_parts.m_pApp)
      setChanged = app->Metrics().UpdateViewMetrics(app->Settings().display.m_nToolbarScale);
    if (CArrivalMailDlg* dlg = m_port.GetDlg()) dlg->UpdateControlSizes(setChanged != FALSE);
  }

 private:
  CArrivalListPortWx& m_port;
  CShellParts& m_parts;
};

class CShellParts::TextEditorViewWindows : public IViewPageWindows {
 public:
  void ApplyFont(int pane) override {
    if (ViewFontTarget(pane).window != EViewFontWindow::TextEditor) return;
    if (CTextEditDlg* editor = CTextEditDlg::GetOpenEditor()) editor->SetEditFonts(true);
  }
};

class CShellParts::HtmlExclusionLists : public IMailHtmlExclusionLists {
 public:
  explicit HtmlExclusionLists(CShellParts& parts) : m_parts(parts) {}
  CStringArray* ListOf(UrlList list) override {
    CMainWnd* w = m_parts.m_pApp ? m_parts.m_pApp->GetMainWnd() : nullptr;
    return w ? &w->GetUrlList(list) : nullptr;
  }
  CString FileOf(UrlList list) const override {
    return m_parts.m_pApp ? m_parts.m_pApp->GetUrlFileName(list) : CString();
  }

 private:
  CShellParts& m_parts;
};

CShellParts::CShellParts(ITrayHost& host, std::string socketPath)
    : m_pTray(std::make_unique<CTrayPortWx>(host, std::move(socketPath))),
      m_pBoxes(std::make_unique<CBoxesPortWx>(m_windows)),
      m_pSettings(std::make_unique<CSettingsSheetPortWx>(m_windows)),
      m_pHtmlSettings(std::make_unique<CHtmlSettingsPartWx>(m_windows)),
      m_pBalloon(std::make_unique<CBalloonParts>()),
      m_pMessage(std::make_unique<CNotifyMessagePortWx>(m_windows)),
      m_pSound(std::make_unique<CSoundPlayer>(MakeGstSoundDeviceFactory(SoundSink()))),
      m_pSpamEditor(std::make_unique<CSpamEditorPortWx>(m_windows)),
      m_pHtmlLists(std::make_unique<HtmlExclusionLists>(*this)),
      m_pSpamViewWindows(std::make_unique<SpamViewWindows>(*m_pSpamEditor)),
      m_pArrival(std::make_unique<CArrivalListPortWx>(m_windows)),
      m_pArrivalViewWindows(std::make_unique<ArrivalViewWindows>(*m_pArrival, *this)),
      m_pTextEditorViewWindows(std::make_unique<TextEditorViewWindows>()),
      m_pMailWindow(std::make_unique<CMailWindowPortWx>(m_windows)),
      m_pHtmlReport(std::make_unique<CHtmlReportParts>()) {
  m_pSettings->Links().viewWindows.mailWindow = m_pMailWindow.get();
  // The list's "メールアカウントの設定" opens the settings' own account
  // dialog, beside the row the menu opened on.
  m_pArrival->SetAccountDialog([](CMailAccount& account, wxWindow* parent, const PlacementRect& beside) {
    CMailAccountDlg dlg(&account, parent, beside);
    return dlg.DoModal() == wxID_OK && dlg.IsChanged();
  });
  SetTextEditorRegistry(&m_windows);
  // The HTML tab shows the page in the mail HTML view.
  CMailHtmlServices services;
  // Links go to the main window, which asks and picks the browser by the
  // source; without it nothing opens.
  services.openUrl = [this](int source, const std::wstring& url) {
    if (CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr) w->OpenUrl(source, CString(url));
  };
  services.isBodyUrlExcluded = [this](const std::wstring& url) {
    CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr;
    return w && w->IsBodyUrlExcluded(CString(url));
  };
  services.isAccessBusy = [this] {
    CMainWnd* w = m_pApp ? m_pApp->GetMainWnd() : nullptr;
    return w && w->IsAccessBusy();
  };
  // As the text edits' host answers it.
  services.isSpamEntryDialogOpen = [this] { return m_pSpamEditor && m_pSpamEditor->GetEditedEntry() != 0; };
  // 32910 and 32911 go to the arrived-mail list's add-to-spam road.
  services.addToSpamList = [this](int code, int entryKind, CMailInfo& mail, const std::wstring& text) {
    Ports().Arrival().AddToSpamList(code, entryKind, mail, CString(text));
  };
  // The view reads the exclusion lists at each display, and its dialog
  // before all images are shown adds the sender to one of them.
  services.lists = m_pHtmlLists.get();
  m_pMailWindow->SetHtmlPaneMaker(CMailHtmlPaneWx::Maker(services));
  // The mail window's HTML mail settings and HTML information.
  CMailHtmlDialogs htmlDialogs;
  htmlDialogs.toggleSettings = [this](CMailInfoDlg& dlg, int mode, int page) {
    m_pHtmlSettings->Toggle(&dlg, mode, page);
  };
  htmlDialogs.isSettingsOpen = [this] { return m_pHtmlSettings->IsOpen(); };
  htmlDialogs.showInfo = [this](CMailInfoDlg& dlg, bool open) {
    if (open)
      m_pHtmlReport->Open(dlg);
    else
      m_pHtmlReport->Close();
  };
  htmlDialogs.isInfoOpen = [this] { return m_pHtmlReport->IsOpen(); };
  htmlDialogs.refreshInfo = [this](CMailInfoDlg& dlg) { m_pHtmlReport->Refresh(dlg); };
  m_pMailWindow->SetHtmlDialogs(std::move(htmlDialogs));
  m_pHtmlReport->SetLists(m_pHtmlLists.get());
  // A change made in the sheet shows in the open mail window: its title
  // marks again, then the page again, as posted commands.
  CHtmlSettingsPartWx::CMailWindowHooks hooks;
  hooks.reload = [this] {
    if (CMailInfoDlg* dlg = m_pMailWindow->GetWindow()) {
      dlg->CallAfter([dlg] {
        dlg->RunCommand(kCmdMailTitleMarks);
        dlg->RunCommand(kCmdMailReloadHtml);
      });
    }
  };
  hooks.isOpen = [this] { return m_pMailWindow->IsMailWindowOpen(); };
  hooks.settingsButton = [this](bool pressed) {
    if (CMailInfoDlg* dlg = m_pMailWindow->GetWindow()) dlg->CheckHtmlSettingsButton(pressed);
  };
  m_pHtmlSettings->SetMailWindowHooks(std::move(hooks));

  // Without another window of ours active, a help request comes through the
  // tray's menu: the hidden main window counts as the active one.
  m_windows.SetMainWindowStandsIn(true);
  if (!m_pSound->LoadLibrary()) SysAndUserLog("CShellParts - %s", kSoundLibNotLoaded);
  // What the settings sheet's pages reach of the other families: each
  // family's part fills its member of m_pSettings->Links() here (the view
  // page's windows, the new-arrival page's dialogs, the HTML settings).
  m_pSettings->Links().viewWindows.spamEditor = m_pSpamViewWindows.get();
  m_pSettings->Links().viewWindows.arrivalList = m_pArrivalViewWindows.get();
  m_pSettings->Links().viewWindows.textEditor = m_pTextEditorViewWindows.get();
  m_pSettings->Links().htmlSettings = [this](wxWindow* page) { m_pHtmlSettings->Toggle(page, kMailHtmlSheetAll); };
  CNewArrivalDialogs& dialogs = m_pSettings->Links().newArrivalDialogs;
  dialogs.messageSettings = [this](wxWindow* page, wxWindow* anchor) {
    CMainWnd* wnd = m_pApp ? m_pApp->GetMainWnd() : nullptr;
    if (!wnd) return;
    CNotifyMessagePropDlg dlg(*wnd, page, anchor);
    dlg.RunModal();
  };
  dialogs.soundSettings = [this](wxWindow* page, const CString& caption, const CString& soundFile) {
    CMainWnd* wnd = m_pApp ? m_pApp->GetMainWnd() : nullptr;
    if (!wnd) return;
    CNewArrivalSoundSettingDlg dlg(*wnd, page, caption, soundFile);
    if (dlg.RunModal() == wxID_OK) wnd->ReserveNeedSave(2);
  };
  dialogs.execSettings = [this](wxWindow* page, int row, const CString& caption) {
    CMainWnd* wnd = m_pApp ? m_pApp->GetMainWnd() : nullptr;
    if (!wnd) return -1;
    CNewArrivalExecSettingDlg dlg(wnd->Settings().action, row == kArrivalRowApp ? kExecTargetApp : kExecTargetMailer,
                                  page, caption);
    const int changed = dlg.RunModal();
    if (changed >= 0) wnd->ReserveNeedSave(2);
    return changed;
  };
  dialogs.balloonSettings = [this](wxWindow* page, wxWindow* anchor) {
    m_pBalloon->OpenSettings(page, anchor);
  };
}

CShellParts::~CShellParts() {
  SetTextEditorRegistry(nullptr);
  m_pSettings->Links().viewWindows.mailWindow = nullptr;
  m_pMailWindow.reset();
  m_pHtmlReport.reset();
  m_pSettings->Links().viewWindows.arrivalList = nullptr;
  m_pSettings->Links().viewWindows.textEditor = nullptr;
  m_pTextEditorViewWindows.reset();
  m_pArrivalViewWindows.reset();
  m_pArrival.reset();
  m_pSettings->Links().viewWindows.spamEditor = nullptr;
  m_pSpamViewWindows.reset();
  m_pSpamEditor.reset();
  m_pMessage.reset();
  m_pBalloon.reset();
  m_pHtmlSettings.reset();
  m_pSettings.reset();
  m_pBoxes.reset();
  m_pTray.reset();
  m_pSound.reset();
}

void CShellParts::AttachApp(CQuillonApp* app) {
  m_pApp = app;
  m_pSettings->Attach(app);
  m_pHtmlSettings->Attach(app);
  m_pHtmlReport->Attach(app);
  m_pBalloon->Attach(app);
  m_pMessage->Attach(app);
  m_pArrival->Attach(app);
  m_pSpamEditor->Attach(app);
  m_pSpamEditor->SetNoticeBoxKeeper([this](wxDialog* box) { m_pBoxes->KeepNoticeBox(box); });
}

CNotifyBalloon& CShellParts::Balloon() { return m_pBalloon->Balloon(); }

wxTopLevelWindow* CShellParts::HtmlReportWindow() { return m_pHtmlReport->GetDlg(); }

CShellPorts CShellParts::Ports() {
  CShellPorts ports;
  ports.tray = m_pTray.get();
  ports.boxes = m_pBoxes.get();
  ports.settings = m_pSettings.get();
  ports.arrival = m_pArrival.get();
  ports.windows = &m_windows;
  ports.balloon = &m_pBalloon->Balloon();
  ports.message = m_pMessage.get();
  ports.sound = m_pSound.get();
  ports.spamEditor = m_pSpamEditor.get();
  ports.mailWindow = m_pMailWindow.get();
  return ports;
}
