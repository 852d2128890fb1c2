// CMailHtmlPaneWx: the mail window's HTML tab on the mail HTML view: it
// makes the view's window in the mail window, answers the view's
// questions (IMailHtmlViewHost) from the mail window, its settings and
// the program's services handed in, and reports the view's findings to
// the status bar. GUI thread.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "arrival/mail_info_dlg_window.h"
#include "htmlview/mail_html_view_host.h"

class CHtmlMailSource;
class CIconMenu;
class CLoadingWindow;
class CMailHtmlViewWindow;
class IMailHtmlExclusionLists;

// What the view reaches of the program beyond the mail window.
struct CMailHtmlServices {
  // source 1 a click, 2 the menu; the address one argument of its own.
  std::function<void(int source, const std::wstring& url)> openUrl;
  std::function<bool(const std::wstring& url)> isBodyUrlExcluded;
  std::function<bool()> isAccessBusy;
  // A spam entry's property dialog is open (the add items show its icons).
  std::function<bool()> isSpamEntryDialogOpen;
  // code, entry kind and the escaped text, for the mail shown.
  std::function<void(int code, int entryKind, CMailInfo& mail, const std::wstring& text)> addToSpamList;
  std::function<void()> showHelp;
  // The exclusion lists the view reads and adds to (not owned; they
  // outlive the windows); null: none.
  IMailHtmlExclusionLists* lists = nullptr;
};

class CMailHtmlPaneWx : public IMailHtmlPane, public IMailHtmlViewHost {
 public:
  CMailHtmlPaneWx(CMailInfoDlg& dlg, const CMailHtmlServices& services);
  ~CMailHtmlPaneWx() override;

  // The maker the mail window takes (its parent is the mail window).
  static MailHtmlPaneMaker Maker(const CMailHtmlServices& services);

  // IMailHtmlPane
  wxWindow* GetWindow() override;
  void StartDisplay(CMailInfo& mail, bool keepOverrides) override;
  const CMailInfo* GetDisplayedMail() const override;
  CHtmlFindings GetFindings() const override;
  void SetHideImages(bool hide) override;
  void SaveScrollPosition() override;
  // Opens the view's menu of the item, one menu at a time: a second click
  // within 200 ms of the menu's end does nothing.
  void OnInfoBarClick(int part, UINT item, bool alternate) override;
  CMailHtmlViewWindow* GetViewWindow() const { return m_pWindow; }

  // IMailHtmlViewHost
  bool GetCurrentMail(CMailHtmlViewMail& mail) override;
  CMailHtmlViewSettings GetViewSettings() override;
  void SetShowImagesButton(bool enable) override;
  void SetShowHiddenButton(bool enable) override;
  bool HasInvisibleChars() override;
  void SetNote(int kind, const std::wstring& text = {}, int icon = kNoteIconNone) override;
  void SetNoteNow(int kind) override;
  void ShowLoading(int delayMs) override;
  void HideLoading() override;
  bool IsHtmlTabActive() override;
  void EnableAfterDisplay() override;
  void ReloadHtmlView(bool keepOverrides) override;
  void ShowHelp() override;
  void OpenUrl(int source, const std::wstring& url) override;
  bool IsBodyUrlExcluded(const std::wstring& url) override;
  bool IsAccessBusy() override;
  bool IsSpamEntryDialogOpen() override {
    return m_services.isSpamEntryDialogOpen && m_services.isSpamEntryDialogOpen();
  }
  void AddToSpamList(int code, int entryKind, const std::wstring& escapedText) override;
  std::wstring EscapeForSpamPattern(const std::wstring& text) override;
  void CopyTextToClipboard(const std::wstring& text) override;
  CIconPopupMenu* GetContextPopup(const std::wstring& title) override;
  void OpenHtmlSettings(int page) override;
  bool IsHtmlSettingsOpen() override;
  void OpenHtmlInfo() override;
  bool IsHtmlInfoOpen() override;
  bool HasHtmlDialogs() override { return m_dlg.HasHtmlDialogs(); }
  bool AddImageSenderException(const std::wstring& sender) override;
  void LogLine(const std::wstring& line) override;
  void PostErrorMessage(const std::wstring& text) override;

 private:
  CMailInfoDlg& m_dlg;
  CMailHtmlServices m_services;
  CMailHtmlViewWindow* m_pWindow = nullptr;
  CLoadingWindow* m_pLoading = nullptr;
  std::unique_ptr<CHtmlMailSource> m_pSource;
  CMailInfo* m_pSourceMail = nullptr;
  std::unique_ptr<CIconMenu> m_pMenus;
  wxTimer m_menuBusyTimer;
};
