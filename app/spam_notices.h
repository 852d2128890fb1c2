// What the main window shows when the spam engine reports a pattern put on
// hold: the engine reports in its own terms (IMailModelHost::ReportPatternHeld),
// and these routines decide the countdown box and what the spam editor is
// told. The notice's "パターンを編集" button is the editor's to answer
// (ISpamEditorPort::EditHeldPattern).
//
// ShowPatternHeld may run on any thread (the matching threads report):
// the editor and the boxes ports (app/shell/) hand their window work to
// the GUI thread.
#pragma once

#include <functional>

#include "mailmodel/mail_model_host.h"
#include "platform/cstring.h"
#include "platform/types.h"

class IBoxesPort;
class ISpamEditorPort;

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
  UINT_PTR entryId = 0;  // the key of the held pattern's entry, or 0
  int patternIndex = -1;
  // The OK button ("パターンを編集"), on the GUI thread; false keeps the box
  // open. Set by ShowPatternHeld when there is an entry.
  std::function<bool()> onOk;
};

// The box for a report: with an entry, its OK button opens the pattern.
CSpamTimeLimitNotice MakeTimeLimitNotice(const CSpamPatternHeld& report);

// The answer to ReportPatternHeld: nothing while a box shows the same
// text; else the editor learns of the held entry and the box is shown,
// its OK button handed to the editor.
void ShowPatternHeld(const CSpamPatternHeld& report, ISpamEditorPort& editor, IBoxesPort& boxes);
