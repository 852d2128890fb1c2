#include "app/spam_notices.h"

#include "app/help_pages.h"
#include "app/shell/boxes_port.h"
#include "app/shell/spam_editor_port.h"

CSpamTimeLimitNotice MakeTimeLimitNotice(const CSpamPatternHeld& report) {
  CSpamTimeLimitNotice notice;
  notice.caption = L"Quillon －警告";
  notice.text = report.text;
  if (report.entryId) notice.okText = L"パターンを編集";
  notice.cancelText = L"閉じる";
  notice.helpText = L"ヘルプ";
  notice.helpPage = kHelpPageSpamProp;
  notice.style = 0x30;
  notice.iconId = 578;
  notice.entryId = report.entryId;
  notice.patternIndex = report.patternIndex;
  return notice;
}

void ShowPatternHeld(const CSpamPatternHeld& report, ISpamEditorPort& editor, IBoxesPort& boxes) {
  if (boxes.IsCountdownTextShown(report.text)) return;
  if (report.entryId) {
    if (editor.IsSpamWndOpen()) editor.PostHeldEntry(report.entryId);
    editor.AddToPendingPatternNode(report.entryId);
  }
  CSpamTimeLimitNotice notice = MakeTimeLimitNotice(report);
  if (report.entryId) {
    // The editor port lives as long as the program's windows; the entry
    // is named by its key, which the editor resolves when OK is pressed.
    const UINT_PTR entry = report.entryId;
    const int pattern = report.patternIndex;
    notice.onOk = [&editor, entry, pattern] { return editor.EditHeldPattern(entry, pattern); };
  }
  boxes.ShowTimeLimitNotice(notice);
}
