/*
 * Connects the HTML view to the mail window in both directions. Calls from the window are passed
 * to the view or read its result fields, while the view's requests are answered from the dialog,
 * the settings host and the optional service callbacks. A callback that is not set leads to a
 * fallback, a log line or no action. The image source of the current mail is kept here between
 * displays, and a shared busy flag with a one-shot timer keeps info bar menus from reopening at
 * once.
 */
#include "arrival/mail_html_pane_window.h"

#include <wx/clipbrd.h>

#include "app/app_log.h"
#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "arrival/info_edit_ctrl_window.h"
#include "arrival/mail_html_settings.h"
#include "controls/controls_host.h"
#include "controls/loading_window.h"
#include "controls/wx_text.h"
#include "core/util.h"
#include "htmlview/html_mail_source.h"
#include "htmlview/mail_html_view.h"
#include "htmlview/mail_html_view_window.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_text_views.h"

CMailHtmlPaneWx::CMailHtmlPaneWx(CMailInfoDlg& dlg, const CMailHtmlServices& services)
    : m_dlg(dlg), m_services(services), m_pMenus(LoadContextMenus()) {
  m_pWindow = CreateMailHtmlView(&dlg, *this);
  m_pLoading = new CLoadingWindow(m_pWindow, 0.75);
  m_pLoading->SetId(kIdcMailInfoLoading);
  m_pLoading->Hide();
  // The end of the delay started in OnInfoBarClick: until this runs, further info bar clicks are
  // dropped.
  m_menuBusyTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_pWindow->View().m_bMenuBusy = false; });
}

// The timer's handler reaches into the view, so it must not fire once the pane is going away.
CMailHtmlPaneWx::~CMailHtmlPaneWx() { m_menuBusyTimer.Stop(); }

MailHtmlPaneMaker CMailHtmlPaneWx::Maker(const CMailHtmlServices& services) {
  // The services are captured by value, so the maker can be called after the caller's own struct
  // is gone.
  return [services](wxWindow* parent) -> std::unique_ptr<IMailHtmlPane> {
    auto* dlg = dynamic_cast<CMailInfoDlg*>(parent);
    // A parent that is not the mail window gives no pane, since the constructor needs the dialog
    // itself.
    if (!dlg) return nullptr;
    return std::make_unique<CMailHtmlPaneWx>(*dlg, services);
  };
}

wxWindow* CMailHtmlPaneWx::GetWindow() { return m_pWindow; }

// The mail argument is not used: the view gets its mail through GetCurrentMail, which reads it
// from the dialog.
void CMailHtmlPaneWx::StartDisplay(CMailInfo&, bool keepOverrides) { m_pWindow->View().StartDisplay(keepOverrides); }

const CMailInfo* CMailHtmlPaneWx::GetDisplayedMail() const {
  // The view knows a mail only by the identity pointer that GetCurrentMail fills in with a
  // CMailInfo, so the cast back must match that type.
  return static_cast<const CMailInfo*>(m_pWindow->View().m_pDisplayedMail);
}

CHtmlFindings CMailHtmlPaneWx::GetFindings() const {
  const CMailHtmlView& v = m_pWindow->View();
  CHtmlFindings f;
  f.noteHidden = v.m_bNoteHidden;
  f.noteMarked = v.m_bNoteMarked;
  f.noteExempt = v.m_bNoteExempt;
  f.noteFake = v.m_bNoteFake;
  f.hiddenTotal = v.m_nHiddenTotal;
  f.hiddenExempt = v.m_nHiddenExempt;
  f.styleSplit = v.m_bStyleSplit;
  // The view's results: [kind] neutralised, [5 + kind] only detected, in
  // the order of the status bar's slots.
  for (int k = 0; k < kRefKindCount; ++k) {
    // Kind 2, for example, is read from slot 2 for neutralised and slot 7 for detected. More than
    // five kinds would make the two halves overlap.
    f.neutralised[k] = v.m_nBlockResult[k] != 0;
    f.detected[k] = v.m_nBlockResult[5 + k] != 0;
  }
  f.timedOut = v.m_bTimedOut;
  return f;
}

void CMailHtmlPaneWx::SetHideImages(bool hide) { m_pWindow->View().m_bHideImages = hide; }

void CMailHtmlPaneWx::SaveScrollPosition() { m_pWindow->View().SaveScrollPosition(); }

void CMailHtmlPaneWx::OnInfoBarClick(int part, UINT item, bool alternate) {
  CMailHtmlView& view = m_pWindow->View();
  if (view.m_bMenuBusy) return;
  // The flag is set before the view's handler runs, so a click arriving while a menu is open is
  // ignored, and the 200 ms count only from the handler's return.
  view.m_bMenuBusy = true;
  view.OnInfoBarClick(part, static_cast<int>(item), alternate);
  m_menuBusyTimer.StartOnce(200);
}

bool CMailHtmlPaneWx::GetCurrentMail(CMailHtmlViewMail& out) {
  CMailInfo* mail = m_dlg.GetMail();
  if (!mail) return false;
  // The source is made anew only when the mail pointer changes. The view receives a bare pointer
  // to it, and replacing it here destroys the one handed out for the previous mail.
  if (m_pSourceMail != mail) {
    m_pSource = std::make_unique<CHtmlMailSource>(*mail);
    m_pSourceMail = mail;
  }
  // The window's views of the mail: its HTML part is joined once for the
  // window, not again for each display.
  CMailTextViews* views = m_dlg.GetViews();
  std::unique_ptr<CMailTextViews> own;
  // Views that belong to another mail would deliver that mail's HTML, so a temporary set is built
  // for this call instead.
  if (!views || &views->GetMail() != mail) {
    own = std::make_unique<CMailTextViews>(*mail);
    views = own.get();
  }
  out.identity = mail;
  out.html = views->GetHtmlPartText().str();
  out.maybePlainText = mail->m_bNotHtmlStart != FALSE;
  out.subject = mail->GetSubjectWithoutInvisibleChars().str();
  out.sender = CString(mail->m_strFromAddress).str();
  out.source = m_pSource.get();
  return true;
}

CMailHtmlViewSettings CMailHtmlPaneWx::GetViewSettings() {
  IControlsHost* host = GetControlsHost();
  // Without a controls host there are no program settings to read, so the view gets the defaults
  // of its settings struct.
  if (!host) return CMailHtmlViewSettings();
  return MakeMailHtmlViewSettings(host->Settings(), host->Metrics().m_nDpi, m_services.lists);
}

void CMailHtmlPaneWx::SetShowImagesButton(bool enable) { m_dlg.SetShowImagesButton(enable); }
void CMailHtmlPaneWx::SetShowHiddenButton(bool enable) { m_dlg.SetShowHiddenButton(enable); }

bool CMailHtmlPaneWx::HasInvisibleChars() {
  return m_dlg.GetInfoEdit() && m_dlg.GetInfoEdit()->HasInvisibleChars();
}

void CMailHtmlPaneWx::SetNote(int kind, const std::wstring& text, int icon) {
  m_dlg.StatusBar().SetNote(static_cast<UINT>(kind), CString(text), static_cast<UINT>(icon));
}

void CMailHtmlPaneWx::SetNoteNow(int kind) {
  UINT kinds = static_cast<UINT>(kind);
  // The loading state is a layout of its own.
  if (kinds & kStatusLoading) kinds |= kStatusLayout;
  m_dlg.StatusBar().SetNoteNow(kinds);
}

void CMailHtmlPaneWx::ShowLoading(int delayMs) {
  // Centred at each showing, because the view may have been resized since the last one.
  m_pLoading->CenterInParent();
  m_pLoading->Show(delayMs);
}

void CMailHtmlPaneWx::HideLoading() { m_pLoading->Hide(); }

bool CMailHtmlPaneWx::IsHtmlTabActive() { return m_dlg.GetCurrentTab() == kMailTabHtml; }

void CMailHtmlPaneWx::EnableAfterDisplay() {
  // Every end of a load comes here, a failed one too.
  AppLogLine("CMailHtmlPaneWx - the page's load ended");
  m_dlg.EndDisableWhileLoading();
}

void CMailHtmlPaneWx::ReloadHtmlView(bool keepOverrides) { m_dlg.ReloadHtmlView(keepOverrides); }

void CMailHtmlPaneWx::ShowHelp() {
  // A help callback handed in by the program takes precedence over the built-in help page.
  if (m_services.showHelp)
    m_services.showHelp();
  else
    OpenHelpPage(kHelpPageMailContents);
}

void CMailHtmlPaneWx::OpenUrl(int source, const std::wstring& url) {
  if (m_services.openUrl) {
    m_services.openUrl(source, url);
    return;
  }
  AppLogLine("CMailHtmlPaneWx - no link opener: the link is not opened");
}

bool CMailHtmlPaneWx::IsBodyUrlExcluded(const std::wstring& url) {
  // An unset callback counts as "not excluded"; testing it first also avoids calling an empty
  // std::function, which would throw.
  return m_services.isBodyUrlExcluded && m_services.isBodyUrlExcluded(url);
}

bool CMailHtmlPaneWx::IsAccessBusy() { return m_services.isAccessBusy && m_services.isAccessBusy(); }

void CMailHtmlPaneWx::AddToSpamList(int code, int entryKind, const std::wstring& escapedText) {
  // The entry is added for the mail the window holds at this moment; with no mail or no callback
  // the request is dropped.
  CMailInfo* mail = m_dlg.GetMail();
  if (mail && m_services.addToSpamList) m_services.addToSpamList(code, entryKind, *mail, escapedText);
}

std::wstring CMailHtmlPaneWx::EscapeForSpamPattern(const std::wstring& text) {
  // The escaping belongs to the text pane. If the dialog returns no pane for the HTML tab, the
  // text goes back unescaped.
  COwnerDrawEdit* pane = m_dlg.GetPane(kMailTabHtml, false);
  return pane ? pane->EscapeText(CString(text), false).str() : text;
}

void CMailHtmlPaneWx::CopyTextToClipboard(const std::wstring& text) {
  // The locker opens the clipboard and closes it on leaving the function; if it could not be
  // opened, nothing is copied.
  wxClipboardLocker lock;
  if (!lock) return;
  // The clipboard takes ownership of the data object, so it is not deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(wxString(text)));
}

CIconPopupMenu* CMailHtmlPaneWx::GetContextPopup(const std::wstring& title) {
  return m_pMenus ? m_pMenus->GetSubMenu(CString(title)) : nullptr;
}

void CMailHtmlPaneWx::OpenHtmlSettings(int page) {
  // The view asks for all pages, on the page of its choice.
  const CMailHtmlDialogs& d = m_dlg.HtmlDialogs();
  // The callback toggles, so calling it while the settings are open could close them; the open
  // check limits this to opening.
  if (d.toggleSettings && !IsHtmlSettingsOpen()) d.toggleSettings(m_dlg, 1, page);
}

bool CMailHtmlPaneWx::IsHtmlSettingsOpen() {
  const CMailHtmlDialogs& d = m_dlg.HtmlDialogs();
  return d.isSettingsOpen && d.isSettingsOpen();
}

void CMailHtmlPaneWx::OpenHtmlInfo() {
  const CMailHtmlDialogs& d = m_dlg.HtmlDialogs();
  if (d.showInfo && !IsHtmlInfoOpen()) d.showInfo(m_dlg, true);
}

bool CMailHtmlPaneWx::IsHtmlInfoOpen() {
  const CMailHtmlDialogs& d = m_dlg.HtmlDialogs();
  return d.isInfoOpen && d.isInfoOpen();
}

bool CMailHtmlPaneWx::AddImageSenderException(const std::wstring& sender) {
  if (!m_services.lists) {
    AppLogLine("CMailHtmlPaneWx - no exclusion lists: the sender is not added");
    return false;
  }
  // The leading :: picks the free function; without it the name would find this member, which
  // takes one argument.
  return ::AddImageSenderException(*m_services.lists, sender);
}

// The line is passed as an argument to "%s", so percent signs in it are not read as format codes.
void CMailHtmlPaneWx::LogLine(const std::wstring& line) { AppLogLine("%s", ToUtf8(CString(line)).GetString()); }

void CMailHtmlPaneWx::PostErrorMessage(const std::wstring& text) {
  AppLogLine("CMailHtmlPaneWx - %s", ToUtf8(CString(text)).GetString());
}
