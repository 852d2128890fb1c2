#include "app/spam_notices.h"

#include "app/shell/boxes_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_pattern.h"
#include "tests/support/recording_spam_editor.h"

namespace {

struct EditCase {
  const char* name;
  bool editedIsEntry;
  bool editedIsOther;
  bool expectedResult;
  const wchar_t* expectedCall;
};

TEST(SpamNotices, TheNoticeOpensTheHeldPattern) {
  const EditCase cases[] = {
      {"the dialog shows the entry", true, false, true, L"SelectPropDlgPattern"},
      {"the dialog shows another entry", false, true, false, L"ShowWarningBox"},
      {"no dialog is open", false, false, true, L"OpenEntryProperties"},
  };
  for (const EditCase& c : cases) {
    RecordingSpamEditor hooks;
    CSpamMail entry, other;
    hooks.m_pEditedEntry = c.editedIsEntry ? &entry : (c.editedIsOther ? &other : nullptr);
    EXPECT_EQ(OpenHeldPatternForEdit(hooks, &entry, 3), c.expectedResult) << c.name;
    auto calls = hooks.Calls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].name, c.expectedCall) << c.name;
    if (calls[0].name == L"ShowWarningBox") {
      EXPECT_EQ(calls[0].text, L"他のエントリを編集中です|Quillon");
    } else {
      EXPECT_EQ(calls[0].index, 3);
    }
  }
}

TEST(SpamNotices, EditorRowIcons) {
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
  empty.SetOnHold(true);
  EXPECT_EQ(SpamPatternRowIconId(empty), 578);
  EXPECT_EQ(SpamPatternRowOverlayId(empty), 0);
}

// What the main window shows for a held pattern: the box once per text,
// the editor told of the entry only when there is one.
TEST(SpamNotices, TheHeldPatternsBoxAndTheEditor) {
  struct Boxes : CNullBoxesPort {
    bool IsCountdownTextShown(const CString& text) override {
      for (const auto& n : shown) {
        if (n.text == text) return true;
      }
      return false;
    }
    void ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) override { shown.push_back(notice); }
    std::vector<CSpamTimeLimitNotice> shown;
  } boxes;
  RecordingSpamEditor editor;
  CSpamMail entry;
  CSpamPatternHeld tried;  // a pattern being tried out: no entry
  tried.text = L"tried";
  ShowPatternHeld(tried, editor, boxes);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(boxes.shown[0].okText.IsEmpty());
  EXPECT_FALSE(boxes.shown[0].onOk);
  EXPECT_TRUE(editor.Calls().empty());

  CSpamPatternHeld held;
  held.text = L"held";
  held.entry = &entry;
  held.patternIndex = 2;
  ShowPatternHeld(held, editor, boxes);
  ShowPatternHeld(held, editor, boxes);  // the same text is still shown
  ASSERT_EQ(boxes.shown.size(), 2u);
  const CSpamTimeLimitNotice& box = boxes.shown[1];
  EXPECT_EQ(box.caption, L"Quillon －警告");
  EXPECT_EQ(box.okText, L"パターンを編集");
  EXPECT_EQ(box.cancelText, L"閉じる");
  EXPECT_EQ(box.helpPage, L"index_spam_prop.html");
  EXPECT_EQ(box.style, 0x30u);
  EXPECT_EQ(box.iconId, 578);
  EXPECT_EQ(box.entry, &entry);
  EXPECT_EQ(box.patternIndex, 2);
  EXPECT_EQ(editor.Count(L"AddToPendingPatternNode"), 1);
  EXPECT_EQ(editor.Count(L"PostHeldEntry"), 0);  // the list window is closed
  // Its OK button opens the held pattern.
  ASSERT_TRUE(box.onOk);
  EXPECT_TRUE(box.onOk());
  EXPECT_EQ(editor.Count(L"OpenEntryProperties"), 1);
}

}  // namespace
