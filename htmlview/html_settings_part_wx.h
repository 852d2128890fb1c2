// The program's side of the HTML mail settings sheet: the one sheet, its
// context over the application and its main window, and its place in the
// window registry (exit closes it before the settings sheet and the mail
// window it may have been opened over). The families that open it (the
// settings sheet's view page, the mail window) call Toggle; the mail
// window tells it how to reload itself. GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "app/shell/window_registry.h"
#include "htmlview/mail_html_sheet_context.h"

class CQuillonApp;
class CMailHtmlPropSheet;
class wxWindow;
class wxWindowDestroyEvent;

class CHtmlSettingsPartWx : public IMailHtmlSheetContext, public IRegisteredWindow {
 public:
  explicit CHtmlSettingsPartWx(CWindowRegistry& windows);
  ~CHtmlSettingsPartWx() override;
  CHtmlSettingsPartWx(const CHtmlSettingsPartWx&) = delete;
  CHtmlSettingsPartWx& operator=(const CHtmlSettingsPartWx&) = delete;

  void Attach(CQuillonApp* app) { m_pApp = app; }

  // Opens the sheet in mode over parent, or closes it when it is open;
  // page (>= 0) is shown first in place of the stored one.
  void Toggle(wxWindow* parent, int mode, int page = -1);
  CMailHtmlPropSheet* GetSheet() const { return m_pSheet; }

  // What the mail window gives: its reload after a change, whether it is
  // open, and its settings button.
  struct CMailWindowHooks {
    std::function<void()> reload;
    std::function<bool()> isOpen;
    std::function<void(bool pressed)> settingsButton;
  };
  void SetMailWindowHooks(CMailWindowHooks hooks) { m_hooks = std::move(hooks); }

  // IMailHtmlSheetContext
  const CHtmlMailSettings& HtmlSettings() const override;
  void EditHtmlSettings(const std::function<void(CHtmlMailSettings&)>& edit) override;
  CBrowserInfoArray& Browsers() override;
  CStringArray& UrlListOf(UrlList list) override;
  CString UrlListFile(UrlList list) const override;
  void ReserveNeedSave(DWORD bits) override;
  void ResetHtmlWarning() override;
  void ReloadMailWindow() override;
  bool IsMailWindowOpen() const override;
  void SetSettingsButtonPressed(bool pressed) override;
  void OnSheetClosed() override;
  void OpenHelp(const CString& page) override;

  // IRegisteredWindow
  bool IsOpen() override { return m_pSheet != nullptr; }
  bool IsActive() override;
  bool Help(CString& page) override;
  bool CloseForExit() override;

 private:
  // A window the sheet was opened over goes (a child's end is let by).
  void OnOpenerDestroyed(wxWindowDestroyEvent& e);

  CWindowRegistry& m_windows;
  CQuillonApp* m_pApp = nullptr;
  CMailHtmlPropSheet* m_pSheet = nullptr;
  CMailWindowHooks m_hooks;
  wxWindow* m_pOpener = nullptr;     // the window the open sheet goes with
  std::vector<wxWindow*> m_watched;  // windows whose end is watched
  // Stands in before the application is attached (tests, shutdown).
  CHtmlMailSettings m_noSettings;
  CBrowserInfoArray m_noBrowsers;
  CStringArray m_noList;
};
