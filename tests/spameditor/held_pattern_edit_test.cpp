// The spam editor's part in a held pattern: what the time-limit notice's
// "パターンを編集" does with the property dialog, and the pattern rows' icons.
#include "spameditor/held_pattern_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "mailmodel/spam_pattern.h"
#include "spameditor/pattern_row_icons.h"

namespace {

// Checks which single call a held pattern leads to in the editor, and which icon a pattern row
// gets. The recorder stands in for the editor: a test sets the entry being edited, runs
// OpenHeldPatternForEdit and reads the recorded calls. The icon test needs no recorder and works
// on patterns directly.
class RecordingEditor : public IHeldPatternEditor {
 public:
  UINT_PTR GetEditedEntry() override { return edited; }
  void SelectPropDlgPattern(int index) override { calls.push_back({L"SelectPropDlgPattern", 0, index, CString()}); }
  void OpenEntryProperties(UINT_PTR entryId, int patternIndex) override {
    calls.push_back({L"OpenEntryProperties", entryId, patternIndex, CString()});
  }
  void ShowWarningBox(const CString& text, const CString& caption) override {
    calls.push_back({L"ShowWarningBox", 0, -1, text + L"|" + caption});
  }

  struct Call {
    CString name;
    // The defaults mean the call carried no such value, so a warning is recorded with entry 0 and
    // index -1.
    UINT_PTR entry = 0;
    int index = -1;
    CString text;
  };
  // 0 stands for no open dialog, so a real entry id must not be 0.
  UINT_PTR edited = 0;
  std::vector<Call> calls;
};

TEST(HeldPatternEdit, TheNoticeOpensTheHeldPattern) {
  constexpr UINT_PTR kEntry = 41;
  constexpr UINT_PTR kOther = 42;
  struct Case {
    const char* name;
    UINT_PTR edited;
    bool result;
    const wchar_t* call;
    UINT_PTR callEntry;
  };
  // With entry 41 held, an open dialog on 41 only changes its selection, one on 42 is left alone
  // with a warning and a false result, and with none open the properties of 41 are opened.
  const Case cases[] = {
      {"the dialog shows the entry", kEntry, true, L"SelectPropDlgPattern", 0},
      {"the dialog shows another entry", kOther, false, L"ShowWarningBox", 0},
      {"no dialog is open", 0, true, L"OpenEntryProperties", kEntry},
  };
  for (const Case& c : cases) {
    RecordingEditor editor;
    editor.edited = c.edited;
    EXPECT_EQ(OpenHeldPatternForEdit(editor, kEntry, 3), c.result) << c.name;
    // Exactly one call is allowed, so the warning cannot come together with a change to the
    // dialog. The assert also guards the calls[0] reads below.
    ASSERT_EQ(editor.calls.size(), 1u) << c.name;
    EXPECT_EQ(editor.calls[0].name, c.call) << c.name;
    EXPECT_EQ(editor.calls[0].entry, c.callEntry) << c.name;
    if (editor.calls[0].name == L"ShowWarningBox") {
      EXPECT_EQ(editor.calls[0].text, L"他のエントリを編集中です|Quillon");
    } else {
      EXPECT_EQ(editor.calls[0].index, 3) << c.name;
    }
  }
}

TEST(HeldPatternEdit, PatternRowIcons) {
  CSpamPattern p;
  p.m_nTarget = kSpamTargetBody;
  p.m_nMethod = kSpamMethodContains;
  p.m_nCase = 1;
  p.SetText(L"buy*");
  EXPECT_EQ(SpamPatternRowIconId(p), 269);
  EXPECT_EQ(SpamPatternRowOverlayId(p), 265);

  CSpamPattern empty;
  empty.m_nMethod = kSpamMethodEquals;
  empty.SetText(L"");
  EXPECT_EQ(SpamPatternRowIconId(empty), 310);
  empty.SetText(L"plain");
  EXPECT_EQ(SpamPatternRowIconId(empty), 267);
  // Only the hold changes here, and the icon goes from 267 to 578, so being on hold outranks the
  // icon chosen from the pattern's method and text.
  empty.SetOnHold(true);
  EXPECT_EQ(SpamPatternRowIconId(empty), 578);
  EXPECT_EQ(SpamPatternRowOverlayId(empty), 0);
}

}  // namespace
