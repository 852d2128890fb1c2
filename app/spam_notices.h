// What the main window shows when the spam engine reports a pattern put on
// hold, and what the notice's "パターンを編集" button does: the engine
// reports in its own terms (IMailModelHost::ReportPatternHeld), and these
// routines decide the countdown box and the editor's part; and the icons
// of the editor's pattern rows.
//
// ShowPatternHeld may run on any thread (the matching threads report):
// the editor and the boxes hand their window work to the GUI thread.
// OpenHeldPatternForEdit runs on the GUI thread.
#pragma once

#include "mailmodel/mail_model_host.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CSpamMail;
class CSpamPattern;
class CSpamPatternArray;

// Commands of the spam list window (to its frame).
constexpr UINT kCmdSpamHeldEntry = 609;            // lParam: the entry shown as held
constexpr UINT kCmdOpenSpamEntryProperties = 176;  // the entry's property dialog

// The time-limit notice of a pattern, as the countdown message box shows
// it.
struct CSpamTimeLimitNotice {
  CString caption;
  CString text;
  CString okText;      // empty: no OK button
  CString cancelText;
  CString helpText;
  CString helpPage;
  UINT style = 0x30;   // the warning look
  int iconId = 578;
  CSpamMail* entry = nullptr;  // the entry of the held pattern, or null
  int patternIndex = -1;
};

// The box for a report: with an entry, its OK button opens the pattern.
CSpamTimeLimitNotice MakeTimeLimitNotice(const CSpamPatternHeld& report);

// The countdown boxes of the main window.
class ICountdownBoxes {
 public:
  virtual ~ICountdownBoxes() = default;
  // An open countdown box shows this text already.
  virtual bool IsCountdownTextShown(const CString& text) = 0;
  // Creates the box, adds it to the list of open boxes and posts
  // WM_COMMAND kCmdShowCountdownBox with it. Any thread.
  virtual void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) = 0;
};

// The spam list editor and its dialogs, as the main window reaches them.
// AddToPendingPatternNode and PostHeldEntry may come from any thread: an
// implementation hands them to the GUI thread. The rest comes from the GUI
// thread.
class ISpamEditor {
 public:
  virtual ~ISpamEditor() = default;
  // Puts the entry under the tree node "保留パターン" unless it is there.
  virtual void AddToPendingPatternNode(CSpamMail* entry) = 0;
  virtual bool IsSpamListWindowOpen() = 0;
  // kCmdSpamHeldEntry with the entry to the spam list window's frame: it
  // shows the entry as held.
  virtual void PostHeldEntry(CSpamMail* entry) = 0;
  // The entry the open property dialog shows, or null.
  virtual CSpamMail* GetEditedEntry() = 0;
  // The pattern set the open property dialog shows, or null.
  virtual CSpamPatternArray* GetPropDlgPatterns() = 0;
  // Brings the open property dialog forward and selects pattern index.
  virtual void SelectPropDlgPattern(int index) = 0;
  // Opens the spam list window (when closed) and the entry's property
  // dialog at the pattern (kCmdOpenSpamEntryProperties).
  virtual void OpenEntryProperties(CSpamMail* entry, int patternIndex) = 0;
  // A modal warning box.
  virtual void ShowWarningBox(const CString& text, const CString& caption) = 0;
};

// The icon of a pattern's row in the editor: 578 on hold, 310 empty text,
// 269 wildcards or a method other than equals, else 267; the overlay is
// 265 unless on hold (0).
int SpamPatternRowIconId(const CSpamPattern& pattern);
int SpamPatternRowOverlayId(const CSpamPattern& pattern);

// The answer to ReportPatternHeld: nothing while a box shows the same
// text; else the editor learns of the held entry and the box is shown.
void ShowPatternHeld(const CSpamPatternHeld& report, ISpamEditor& editor, ICountdownBoxes& boxes);

// The OK button of the time-limit notice ("パターンを編集"): opens the
// entry's properties at the pattern. False (the box stays open) when the
// property dialog shows another entry.
bool OpenHeldPatternForEdit(ISpamEditor& editor, CSpamMail* entry, int patternIndex);
