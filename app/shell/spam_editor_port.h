// ISpamEditorPort: the spam list editor (its window, its frame and its
// entry-property dialog) as the main window reaches it. Its folder
// implements it and drops what is meant for a window that has closed;
// CNullSpamEditorPort answers "closed".
//
// AddToPendingPatternNode and PostHeldEntry may come from any thread (the
// matching threads report): an implementation hands them to the GUI
// thread. The rest comes from the GUI thread.
#pragma once

#include "mailmodel/spam_mail.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailInfo;
class CSpamPatternArray;
class IRegisteredWindow;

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
  // The spam-removal switch changed elsewhere: the open window's removal
  // buttons and idle text follow.
  virtual void SetSpamWndRemovalState(BOOL /*on*/) {}
  // The mail now selected in the arrived-mail list (null: none, or an
  // account's row): the open window marks the entries it matched, and
  // shows only those while its mail-list sync filter is on; the test pane
  // of an open property dialog copies it again while it follows the list.
  // The mail is read during the call only.
  virtual void SyncWithMail(const CMailInfo* /*mail*/) {}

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

  // A window's request to the open spam window, as a posted command: the
  // opener (a registered window, null for the main window) answers the
  // spam window's questions; 178 adds the offered record, 198 adds it and
  // opens it for editing, 176 shows, 179 removes and 540 shows the
  // duplicate entry of the key. The record travels as a copy: its mail
  // pointer is only read while the mail is still listed.
  // A port without a spam window drops both.
  virtual void PostSpamWndCommandEx(WPARAM /*command*/, IRegisteredWindow* /*opener*/, UINT_PTR /*entryId*/,
                                    CSpamSourceInfo /*info*/) {}
  // 192 adds the checked mails' senders, 194 to the white list, 193
  // removes their entries (value: the list's tab); 32892 shows every
  // entry a mail matched, from the root with the mail-list sync filter on
  // (value: the mail's key, CMailInfo::GetEntryId, read during the call).
  virtual void PostSpamWndCommandWith(WPARAM /*command*/, IRegisteredWindow* /*opener*/, LPARAM /*value*/) {}

  // For the close of a window that may have opened the spam window (the
  // arrived-mail list): whether the open spam window was opened by it; its
  // property dialog closed when it agrees (true when none is open now);
  // the spam window closed as by its close box.
  virtual bool IsOpenedBy(const IRegisteredWindow* /*window*/) { return false; }
  virtual bool CloseSpamPropDlg() { return true; }
  virtual void CloseSpamWnd() {}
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
