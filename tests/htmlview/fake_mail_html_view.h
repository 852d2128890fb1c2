// A host and a window for the mail HTML view's rules, recording what the
// view asks of them; the tests fire the recorded timers themselves.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "htmlview/mail_html_view.h"

// Supplies the sender's address and finds no part for any content id, leaving the output arguments
// untouched.
class CFakeMailSource : public IHtmlMailSource {
 public:
  std::wstring sender = L"someone@sender.example";
  std::wstring GetSenderAddress() override { return sender; }
  bool FindContentIdPart(const std::wstring&, std::wstring&, std::wstring&, std::string&) override { return false; }
};

struct CNote {
  int kind;
  std::wstring text;
  int icon;
};

// Answers the view from public fields that a test sets beforehand, and keeps the view's requests
// in lists, counters and last values for the test to read. It carries nothing out: a recorded
// reload, for instance, does not start a new display.
class CFakeViewHost : public IMailHtmlViewHost {
 public:
  // SetMail runs in the body, when the source and the mail it fills are already constructed.
  CFakeViewHost() : menus(LoadContextMenus()) { SetMail(L"<html><body>x</body></html>"); }

  // The mail points at this host and at its source member, so the host must stay where it is and
  // not be copied. The identity is the same for every mail set here; a test that needs the view to
  // see another mail has to change mail.identity itself.
  void SetMail(const std::wstring& html, const std::wstring& subject = L"件名") {
    mail.identity = this;
    mail.html = html;
    mail.subject = subject;
    mail.sender = source.sender;
    mail.source = &source;
  }

  bool GetCurrentMail(CMailHtmlViewMail& out) override {
    if (!hasMail) return false;
    // Copied again on each call, so a test may change source.sender after SetMail and the view
    // still gets the new address.
    mail.sender = source.sender;
    out = mail;
    return true;
  }
  CMailHtmlViewSettings GetViewSettings() override { return settings; }
  void SetShowImagesButton(bool enable) override { showImagesButton = enable; }
  void SetShowHiddenButton(bool enable) override { showHiddenButton = enable; }
  bool HasInvisibleChars() override { return false; }
  void SetNote(int kind, const std::wstring& text, int icon) override { notes.push_back({kind, text, icon}); }
  // Goes into the same list as SetNote, with the text "now", so the order of the two kinds of call
  // can be checked.
  void SetNoteNow(int kind) override { notes.push_back({kind, L"now", 0}); }
  void ShowLoading(int delayMs) override { loading.push_back(delayMs); }
  void HideLoading() override { ++loadingHidden; }
  bool IsHtmlTabActive() override { return true; }
  void EnableAfterDisplay() override { ++enabled; }
  void ReloadHtmlView(bool keepOverrides) override { reloads.push_back(keepOverrides); }
  void ShowHelp() override { ++help; }
  void OpenUrl(int source, const std::wstring& url) override { opened.push_back({source, url}); }
  bool IsBodyUrlExcluded(const std::wstring& url) override { return url.find(L"excluded.example") != std::wstring::npos; }
  bool IsAccessBusy() override { return busy; }
  bool IsSpamEntryDialogOpen() override { return entryOpen; }
  void AddToSpamList(int code, int entryKind, const std::wstring& text) override {
    spam.push_back({code, entryKind, text});
  }
  // The angle brackets are no real escaping; they let a test see that a text went through this
  // call before it reached the spam list.
  std::wstring EscapeForSpamPattern(const std::wstring& text) override { return L"<" + text + L">"; }
  void CopyTextToClipboard(const std::wstring& text) override { clipboard = text; }
  CIconPopupMenu* GetContextPopup(const std::wstring& title) override { return menus->GetSubMenu(title.c_str()); }
  void OpenHtmlSettings(int page) override { settingsPage = page; }
  bool IsHtmlSettingsOpen() override { return false; }
  void OpenHtmlInfo() override {}
  bool IsHtmlInfoOpen() override { return false; }
  bool AddImageSenderException(const std::wstring& sender) override {
    imageExceptions.push_back(sender);
    return true;
  }
  void LogLine(const std::wstring& line) override { log.push_back(line); }
  void PostErrorMessage(const std::wstring& text) override { errors.push_back(text); }

  // Searches every note recorded so far and ignores the icon. A note that a later one replaced is
  // still found, so clear the list first when only new notes should count.
  bool HasNote(int kind, const std::wstring& text) const {
    for (const CNote& n : notes) {
      if (n.kind == kind && n.text == text) return true;
    }
    return false;
  }

  struct Spam {
    int code, kind;
    std::wstring text;
  };
  CFakeMailSource source;
  CMailHtmlViewMail mail;
  bool hasMail = true;
  CMailHtmlViewSettings settings;
  std::unique_ptr<CIconMenu> menus;
  bool showImagesButton = false, showHiddenButton = false, busy = false, entryOpen = false;
  std::vector<CNote> notes;
  std::vector<int> loading;
  int loadingHidden = 0, enabled = 0, help = 0, settingsPage = 0;
  std::vector<bool> reloads;
  std::vector<std::pair<int, std::wstring>> opened;
  std::vector<Spam> spam;
  std::wstring clipboard;
  std::vector<std::wstring> imageExceptions, log, errors;
};

// Keeps the last description and the requested delays but runs no timing. ShowLater does not set
// shown; a test that needs a visible tip sets it directly.
class CFakeToolTip : public IElementToolTip {
 public:
  void SaveCursorPos(int, int) override {}
  // Reports whether the id changed, as the real tip does, so that the view can tell a move within
  // one element from a move to another.
  bool SetCurrentElement(int id) override {
    const bool changed = id != current;
    current = id;
    return changed;
  }
  void ResetCurrentElement() override { current = -1; }
  void ShowLater(int ms) override { showLater.push_back(ms); }
  // A negative delay hides at once. Any other delay is dropped without a record, and shown stays
  // as it was.
  void HideLater(int ms) override {
    if (ms < 0) shown = false;
  }
  void CancelShow() override { ++cancelled; }
  void Reposition() override { ++repositioned; }
  void DescribeElement(const std::wstring& kinds, const std::wstring& link, const std::wstring& reason, DWORD,
                       const std::wstring& text) override {
    lastKinds = kinds;
    lastLink = link;
    lastReason = reason;
    lastText = text;
  }
  bool IsShown() const override { return shown; }
  void EnableFade(bool) override {}

  int current = -1;
  bool shown = false;
  int cancelled = 0, repositioned = 0;
  std::vector<int> showLater;
  std::wstring lastKinds, lastLink, lastReason, lastText;
};

// Records what the view asks of its window. LoadPage only stores the page and sends no events
// back, so the test has to report the navigation and the end of the load, as CViewFixture::Display
// does.
class CFakeViewWindow : public IMailHtmlViewWindow {
 public:
  void LoadPage(const std::wstring& p, bool scripts) override {
    page = p;
    scriptsOn = scripts;
    ++loads;
  }
  void StopLoading() override { ++stops; }
  void SetZoomPercent(int percent) override { zoom = percent; }
  void SetTimer(int id, int ms) override { timers[id] = ms; }
  void KillTimer(int id) override { timers.erase(id); }
  void ShowWindow(bool show) override { visible = show; }
  void SelectAll() override { ++selectAll; }
  void Copy() override { ++copies; }
  void ShowFind() override { ++finds; }
  std::wstring GetSelectionText(bool plain) override { return plain ? selectionPlain : selectionHtml; }
  int GetScrollTop() override { return scrollTop; }
  void SetScrollTop(int top) override { scrollTop = top; }
  // Stores the shown items and returns menuAnswer as the user's choice, which the test sets before
  // the menu opens. The stored pointers refer to the menu's own items, so they are good only as
  // long as those items live.
  UINT TrackMenu(const CIconPopupMenu& menu, int dy) override {
    tracked.clear();
    for (const CIconMenuItem* item : menu.GetShownItems()) tracked.push_back(item);
    menuDy = dy;
    return menuAnswer;
  }
  bool RunShowImagesDialog(const std::wstring& sender, std::wstring& exclude) override {
    dialogSender = sender;
    // Filled in even when the dialog is answered with cancel, so the view has to go by the return
    // value and not by the text.
    exclude = dialogExclude;
    return dialogOk;
  }
  void GetCursorPos(int& x, int& y) override { x = y = 0; }
  IElementToolTip& ToolTip() override { return tip; }
  int SmallIconSize() override { return 16; }
  bool OpenInTextViewer(const std::string& path, std::wstring& error) override {
    openedFiles.push_back(path);
    // Fails as many times as viewerFails says and then succeeds: with 1, the first call returns
    // "no viewer" and the second one true. The path is recorded either way.
    if (viewerFails > 0) {
      --viewerFails;
      error = L"no viewer";
      return false;
    }
    return true;
  }

  // Fires a recorded timer as the window's loop would.
  bool Fire(CMailHtmlView& view, int id) {
    // Firing leaves the timer armed, as a window timer repeats until it is killed. If the view
    // should stop it, the test can check that its id is gone from the map.
    if (!timers.count(id)) return false;
    view.OnTimer(id);
    return true;
  }

  std::wstring page;
  bool scriptsOn = false;
  int loads = 0, stops = 0, zoom = 0, selectAll = 0, copies = 0, finds = 0, scrollTop = 0, menuDy = -1;
  bool visible = true;
  std::map<int, int> timers;
  std::wstring selectionPlain, selectionHtml;
  std::vector<const CIconMenuItem*> tracked;
  UINT menuAnswer = 0;
  std::wstring dialogSender, dialogExclude;
  bool dialogOk = false;
  int viewerFails = 0;
  std::vector<std::string> openedFiles;
  CFakeToolTip tip;
};

// A view with its fake host and window, showing the host's mail.
struct CViewFixture {
  CFakeViewHost host;
  CFakeViewWindow window;
  // Declared last and so destroyed first, while the host and the window it refers to still exist.
  std::unique_ptr<CMailHtmlView> view;

  CViewFixture() { Make(); }
  void Make() {
    // May be called again for a fresh view. The host and the window are kept, with their recorded
    // calls and timers, so counters go on from their old values.
    view = std::make_unique<CMailHtmlView>(host);
    view->AttachWindow(&window);
  }
  // StartDisplay, then timer 1 as the loop runs it, then our load's
  // navigation and its end.
  void Display(bool keepOverrides = false) {
    view->StartDisplay(keepOverrides);
    // Does nothing if StartDisplay armed no timer; the navigation and the load's end are reported
    // all the same.
    window.Fire(*view, kTimerDisplay);
    view->OnNavigationRequest(ENavigation::OurLoad, L"quillon-mail://view/");
    view->OnLoadFinished(false);
  }
  // The element's index in the displayed page: the number our index
  // attribute carries on the first element whose start tag holds marker.
  int IndexOf(const std::wstring& marker) const {
    // Goes from the first match of marker back to the start of its tag, then forward to the
    // attribute. The forward search does not stop at the end of the tag, so marker must belong to
    // an element that carries an index; otherwise a later element's number is returned.
    const size_t at = window.page.find(marker);
    if (at == std::wstring::npos) return -1;
    const size_t tag = window.page.rfind(L'<', at);
    const size_t attr = window.page.find(L"quillonindex=\"", tag);
    if (attr == std::wstring::npos) return -1;
    // 14 is the length of the attribute's name with the equals sign and the opening quote. stoi
    // stops at the closing quote, so quillonindex="12" gives 12.
    return std::stoi(window.page.substr(attr + 14));
  }
};
