// IMailHtmlViewHost: what the mail HTML view asks of the window that holds
// it (the mail-information window): the mail to show, the settings, the
// window's toolbar buttons, status bar, loading indicator and enable
// state, and the program's services the view's menus reach (links, spam
// list, the HTML dialogs). The host outlives its view; every call is made
// on the GUI thread.
#pragma once

#include <string>

#include "htmlview/html_treatment_settings.h"

class CIconPopupMenu;

// Update kinds of the host's status bar (a bit set).
constexpr int kNoteKindText = 0x04;     // a passing note text, with an icon or none
constexpr int kNoteKindReset = 0x08;    // the passing note goes
constexpr int kNoteKindLoading = 0x20;  // the loading state
constexpr int kNoteKindFull = 0x40;     // everything, read from the view's results

// Icons the view hands with a note (the program's icon ids).
constexpr int kNoteIconNone = 0;
constexpr int kNoteIconStatusLink = 592;

// One mail as the view reads it. The host owns what the pointers name and
// keeps it while the view shows the mail.
struct CMailHtmlViewMail {
  const void* identity = nullptr;  // the mail record, compared only
  std::wstring html;               // the HTML text as the record gives it
  bool maybePlainText = false;     // the record's wrap flag
  std::wstring subject;            // without invisible characters
  std::wstring sender;             // the address part of From
  IHtmlMailSource* source = nullptr;
};

// The settings the view reads, copied at each display.
struct CMailHtmlViewSettings {
  CHtmlTreatmentSettings treatment;
  bool applyCss = true;    // "HtmlApplyCSS"
  int htmlScale = 100;     // "HtmlScale" (section Display), percent
  int dpi = 96;            // the display's DPI as the application records it
};

class IMailHtmlViewHost {
 public:
  virtual ~IMailHtmlViewHost() = default;

  // --- the mail and the settings ---------------------------------------------------
  // False when the host has no mail now.
  virtual bool GetCurrentMail(CMailHtmlViewMail& mail) = 0;
  virtual CMailHtmlViewSettings GetViewSettings() = 0;

  // --- the host window ----------------------------------------------------------
  virtual void SetShowImagesButton(bool enable) = 0;
  virtual void SetShowHiddenButton(bool enable) = 0;
  // The host's text view holds invisible characters.
  virtual bool HasInvisibleChars() = 0;
  // kind: the update kinds above; text and icon for kNoteKindText.
  virtual void SetNote(int kind, const std::wstring& text = {}, int icon = kNoteIconNone) = 0;
  virtual void SetNoteNow(int kind) = 0;
  // delayMs 0: at once.
  virtual void ShowLoading(int delayMs) = 0;
  virtual void HideLoading() = 0;
  virtual bool IsHtmlTabActive() = 0;
  // The host disabled itself for the display, or is disabled: enable it
  // again and forget that it did.
  virtual void EnableAfterDisplay() = 0;
  // Saves the scroll position, then starts the display again.
  virtual void ReloadHtmlView(bool keepOverrides) = 0;
  // The window's help page.
  virtual void ShowHelp() = 0;

  // --- the program ------------------------------------------------------------------
  // source: kOpenUrlByClick (1) or kOpenUrlByMenu (2).
  virtual void OpenUrl(int source, const std::wstring& url) = 0;
  virtual bool IsBodyUrlExcluded(const std::wstring& url) = 0;
  virtual bool IsAccessBusy() = 0;
  virtual bool IsSpamEntryDialogOpen() = 0;
  // Hands the escaped text to the arrival list's add-to-spam path for the
  // current mail (code 210 or 557, entry kind 1 or 6); nothing happens
  // without the list.
  virtual void AddToSpamList(int code, int entryKind, const std::wstring& escapedText) = 0;
  // The partner text edit's escaping of a text for a spam pattern.
  virtual std::wstring EscapeForSpamPattern(const std::wstring& text) = 0;
  virtual void CopyTextToClipboard(const std::wstring& text) = 0;
  // The main window's menu store's popup of that title ("Html"), or null.
  virtual CIconPopupMenu* GetContextPopup(const std::wstring& title) = 0;
  // The HTML settings sheet on a page (2 stealth, 3 protection) and the
  // HTML information dialog; both stay disabled in the menus while open.
  virtual void OpenHtmlSettings(int page) = 0;
  virtual bool IsHtmlSettingsOpen() = 0;
  virtual void OpenHtmlInfo() = 0;
  virtual bool IsHtmlInfoOpen() = 0;
  // Whether the program has the HTML settings sheet and the information
  // dialog at all; their menu items stay disabled while it has not.
  virtual bool HasHtmlDialogs() { return false; }
  // Adds the sender to the image-hiding exclusion list (refusing an empty
  // or unprintable address, comparing without case); false when refused.
  virtual bool AddImageSenderException(const std::wstring& sender) = 0;
  // Log lines: the enabled logs, and a failure also as the main window's
  // error message.
  virtual void LogLine(const std::wstring& line) = 0;
  virtual void PostErrorMessage(const std::wstring& text) = 0;
};
