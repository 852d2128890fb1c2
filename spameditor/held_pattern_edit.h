// The spam editor's part in a held pattern: the commands its frame takes
// for it, and what the time-limit notice's "パターンを編集" does. The editor's
// port (ISpamEditorPort::EditHeldPattern) answers the notice with
// OpenHeldPatternForEdit on its own dialog. Entries are named by their key
// (CSpamMail::GetEntryId). wx-free; GUI thread.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// Commands of the spam list window (to its frame).
constexpr UINT kCmdSpamHeldEntry = 609;            // lParam: the key of the entry shown as held
constexpr UINT kCmdOpenSpamEntryProperties = 176;  // the entry's property dialog

// The editor as the notice's button reaches it.
class IHeldPatternEditor {
 public:
  virtual ~IHeldPatternEditor() = default;
  // The key of the entry the open property dialog shows, or 0.
  virtual UINT_PTR GetEditedEntry() = 0;
  // Brings the open property dialog forward and selects pattern index.
  virtual void SelectPropDlgPattern(int index) = 0;
  // Opens the window (when closed) and the entry's property dialog at the
  // pattern (kCmdOpenSpamEntryProperties).
  virtual void OpenEntryProperties(UINT_PTR entryId, int patternIndex) = 0;
  // The editor's warning box, over the editor.
  virtual void ShowWarningBox(const CString& text, const CString& caption) = 0;
};

// The OK button of the time-limit notice ("パターンを編集"): opens the
// entry's properties at the pattern. False (the box stays open) when the
// property dialog shows another entry.
bool OpenHeldPatternForEdit(IHeldPatternEditor& editor, UINT_PTR entryId, int patternIndex);
