/*
 * Decides by the entry being edited: the same one is reused, another one refuses with a warning,
 * none opens the dialog.
 */
#include "spameditor/held_pattern_edit.h"

bool OpenHeldPatternForEdit(IHeldPatternEditor& editor, UINT_PTR entryId, int patternIndex) {
  const UINT_PTR edited = editor.GetEditedEntry();
  if (edited && edited == entryId) {
    editor.SelectPropDlgPattern(patternIndex);
    return true;
  }
  if (edited) {
    editor.ShowWarningBox(L"他のエントリを編集中です", L"Quillon");
    return false;
  }
  editor.OpenEntryProperties(entryId, patternIndex);
  return true;
}
