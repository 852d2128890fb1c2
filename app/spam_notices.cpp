#include "app/spam_notices.h"

#include "app/help_pages.h"
#include "app/shell/boxes_port.h"
#include "app/shell/spam_editor_port.h"
#include "mailmodel/spam_pattern.h"

CSpamTimeLimitNotice MakeTimeLimitNotice(const CSpamPatternHeld& report) {
  CSpamTimeLimitNotice notice;
  notice.caption = L"Quillon －警告";
  notice.text = report.text;
  if (report.entry) notice.okText = L"パターンを編集";
  notice.cancelText = L"閉じる";
  notice.helpText = L"ヘルプ";
  notice.helpPage = kHelpPageSpamProp;
  notice.style = 0x30;
  notice.iconId = 578;
  notice.entry = report.entry;
  notice.patternIndex = report.patternIndex;
  return notice;
}

int SpamPatternRowIconId(const CSpamPattern& pattern) {
  if (pattern.IsOnHold()) return 578;
  if (pattern.GetText().IsEmpty()) return 310;
  if (pattern.GetHasWildcards() || pattern.m_nMethod != kSpamMethodEquals) return 269;
  return 267;
}

int SpamPatternRowOverlayId(const CSpamPattern& pattern) { return pattern.IsOnHold() ? 0 : 265; }

void ShowPatternHeld(const CSpamPatternHeld& report, ISpamEditorPort& editor, IBoxesPort& boxes) {
  if (boxes.IsCountdownTextShown(report.text)) return;
  if (report.entry) {
    if (editor.IsSpamWndOpen()) editor.PostHeldEntry(report.entry);
    editor.AddToPendingPatternNode(report.entry);
  }
  CSpamTimeLimitNotice notice = MakeTimeLimitNotice(report);
  if (report.entry) {
    // The editor port lives as long as the program's windows.
    CSpamMail* entry = report.entry;
    const int pattern = report.patternIndex;
    notice.onOk = [&editor, entry, pattern] { return OpenHeldPatternForEdit(editor, entry, pattern); };
  }
  boxes.ShowTimeLimitNotice(notice);
}

bool OpenHeldPatternForEdit(ISpamEditorPort& editor, CSpamMail* entry, int patternIndex) {
  CSpamMail* edited = editor.GetEditedEntry();
  if (edited && edited == entry) {
    editor.SelectPropDlgPattern(patternIndex);
    return true;
  }
  if (edited) {
    editor.ShowWarningBox(L"他のエントリを編集中です", L"Quillon");
    return false;
  }
  editor.OpenEntryProperties(entry, patternIndex);
  return true;
}
