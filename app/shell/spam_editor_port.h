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

  // Entries are named by their key (CSpamMail::GetEntryId), which the
  // window resolves against its list when the call reaches it: the entry
  // may be gone by then, and the call is then dropped.
  //
  // Puts the entry under the tree node "保留パターン" unless it is there.
  virtual void AddToPendingPatternNode(UINT_PTR entryId) = 0;
  // The window's frame shows the entry as held.
  virtual void PostHeldEntry(UINT_PTR entryId) = 0;
  // The key of the entry the open property dialog shows, or 0.
  virtual UINT_PTR GetEditedEntry() = 0;
  // The pattern set the open property dialog shows, or null.
  virtual CSpamPatternArray* GetPropDlgPatterns() = 0;
  // The time-limit notice's "パターンを編集": opens the entry's properties
  // at the pattern (the window first, when closed), or selects the pattern
  // when the open dialog shows the entry. False, after the editor's
  // warning, when the dialog shows another entry: the notice stays open.
  virtual bool EditHeldPattern(UINT_PTR entryId, int patternIndex) = 0;
};

class CNullSpamEditorPort : public ISpamEditorPort {
 public:
  BOOL IsSpamWndOpen() override { return FALSE; }
  void ActivateSpamWnd() override {}
  void OpenSpamWnd() override {}
  void PostSpamWndCommand(WPARAM) override {}
  void UpdateSpamWndStatusCounts() override {}
  void SetSpamStatusText(LPARAM) override {}
  void AddToPendingPatternNode(UINT_PTR) override {}
  void PostHeldEntry(UINT_PTR) override {}
  UINT_PTR GetEditedEntry() override { return 0; }
  CSpamPatternArray* GetPropDlgPatterns() override { return nullptr; }
  bool EditHeldPattern(UINT_PTR, int) override { return true; }
};
