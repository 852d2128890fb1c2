// ISpamEditorPort: the spam list editor (its window, its frame and its
// entry-property dialog) as the main window reaches it. Its folder
// implements it and drops what is meant for a window that has closed;
// CNullSpamEditorPort answers "closed".
//
// AddToPendingPatternNode and PostHeldEntry may come from any thread (the
// matching threads report): an implementation hands them to the GUI
// thread. The rest comes from the GUI thread.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CSpamMail;
class CSpamPatternArray;

class ISpamEditorPort {
 public:
  virtual ~ISpamEditorPort() = default;

  virtual BOOL IsSpamWndOpen() = 0;
  // Brought to the foreground with the focus.
  virtual void ActivateSpamWnd() = 0;
  // Created and shown (its first display follows as command 177).
  virtual void OpenSpamWnd() = 0;
  // WM_COMMAND command (lParam 0) posted to the open window.
  virtual void PostSpamWndCommand(WPARAM command) = 0;
  // The open window shows its counts of entries anew.
  virtual void UpdateSpamWndStatusCounts() = 0;
  // Command 610: the re-match started (1) or ended (0).
  virtual void SetSpamStatusText(LPARAM started) = 0;

  // Puts the entry under the tree node "保留パターン" unless it is there.
  virtual void AddToPendingPatternNode(CSpamMail* entry) = 0;
  // kCmdSpamHeldEntry with the entry to the window's frame: it shows the
  // entry as held.
  virtual void PostHeldEntry(CSpamMail* entry) = 0;
  // The entry the open property dialog shows, or null.
  virtual CSpamMail* GetEditedEntry() = 0;
  // The pattern set the open property dialog shows, or null.
  virtual CSpamPatternArray* GetPropDlgPatterns() = 0;
  // Brings the open property dialog forward and selects pattern index.
  virtual void SelectPropDlgPattern(int index) = 0;
  // Opens the window (when closed) and the entry's property dialog at the
  // pattern (kCmdOpenSpamEntryProperties).
  virtual void OpenEntryProperties(CSpamMail* entry, int patternIndex) = 0;
  // The editor's warning box, over the editor.
  virtual void ShowWarningBox(const CString& text, const CString& caption) = 0;
};

class CNullSpamEditorPort : public ISpamEditorPort {
 public:
  BOOL IsSpamWndOpen() override { return FALSE; }
  void ActivateSpamWnd() override {}
  void OpenSpamWnd() override {}
  void PostSpamWndCommand(WPARAM) override {}
  void UpdateSpamWndStatusCounts() override {}
  void SetSpamStatusText(LPARAM) override {}
  void AddToPendingPatternNode(CSpamMail*) override {}
  void PostHeldEntry(CSpamMail*) override {}
  CSpamMail* GetEditedEntry() override { return nullptr; }
  CSpamPatternArray* GetPropDlgPatterns() override { return nullptr; }
  void SelectPropDlgPattern(int) override {}
  void OpenEntryProperties(CSpamMail*, int) override {}
  void ShowWarningBox(const CString&, const CString&) override {}
};
