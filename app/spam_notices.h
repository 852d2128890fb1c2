// What the main window shows when the spam engine reports a pattern put on
// hold, and what the notice's "パターンを編集" button does: the engine
// reports in its own terms (IMailModelHost::ReportPatternHeld), and these
// routines decide the countdown box and the editor's part; and the icons
// of the editor's pattern rows.
//
// ShowPatternHeld may run on any thread (the matching threads report):
// the editor and the boxes ports (app/shell/) hand their window work to
// the GUI thread.
// OpenHeldPatternForEdit runs on the GUI thread.
#pragma once

#include <functional>

#include "mailmodel/mail_model_host.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CSpamMail;
class CSpamPattern;
class CSpamPatternArray;
class IBoxesPort;
class ISpamEditorPort;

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
  // The OK button ("パターンを編集"), on the GUI thread; false keeps the box
  // open. Set by ShowPatternHeld when there is an entry.
  std::function<bool()> onOk;
};

// The box for a report: with an entry, its OK button opens the pattern.
CSpamTimeLimitNotice MakeTimeLimitNotice(const CSpamPatternHeld& report);

// The icon of a pattern's row in the editor: 578 on hold, 310 empty text,
// 269 wildcards or a method other than equals, else 267; the overlay is
// 265 unless on hold (0).
int SpamPatternRowIconId(const CSpamPattern& pattern);
int SpamPatternRowOverlayId(const CSpamPattern& pattern);

// The answer to ReportPatternHeld: nothing while a box shows the same
// text; else the editor learns of the held entry and the box is shown.
void ShowPatternHeld(const CSpamPatternHeld& report, ISpamEditorPort& editor, IBoxesPort& boxes);

// The OK button of the time-limit notice ("パターンを編集"): opens the
// entry's properties at the pattern. False (the box stays open) when the
// property dialog shows another entry.
bool OpenHeldPatternForEdit(ISpamEditorPort& editor, CSpamMail* entry, int patternIndex);
