#include "app/spam_notices.h"

#include "app/shell/boxes_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "mailmodel/spam_mail.h"
#include "platform/format.h"
#include "tests/support/recording_shell.h"

namespace {

// What the main window shows for a held pattern: the box once per text,
// the editor told of the entry (by its key) only when there is one.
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
  RecordingSpamEditorPort editor;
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
  held.entryId = entry.GetEntryId();
  held.patternIndex = 2;
  ShowPatternHeld(held, editor, boxes);
  ShowPatternHeld(held, editor, boxes);  // the same text is still shown
  ASSERT_EQ(boxes.shown.size(), 2u);
  const CSpamTimeLimitNotice box = boxes.shown[1];  // a copy: the next notice grows the list
  EXPECT_EQ(box.caption, L"Quillon －警告");
  EXPECT_EQ(box.okText, L"パターンを編集");
  EXPECT_EQ(box.cancelText, L"閉じる");
  EXPECT_EQ(box.helpPage, L"index_spam_prop.html");
  EXPECT_EQ(box.style, 0x30u);
  EXPECT_EQ(box.iconId, 578);
  EXPECT_EQ(box.entryId, entry.GetEntryId());
  EXPECT_EQ(box.patternIndex, 2);
  const CString key(FormatW(L"%llu", static_cast<unsigned long long>(entry.GetEntryId())));
  ASSERT_EQ(editor.Calls().size(), 1u);  // the list window is closed: nothing posted to it
  EXPECT_EQ(editor.Calls()[0].name, L"AddToPendingPatternNode");
  EXPECT_EQ(editor.Calls()[0].args, key);
  editor.m_answerIsSpamWndOpen = TRUE;
  held.text = L"held again";
  ShowPatternHeld(held, editor, boxes);
  EXPECT_EQ(editor.Count(L"PostHeldEntry"), 1);
  // Its OK button is the editor's: it stays open when the editor says so.
  ASSERT_TRUE(box.onOk);
  editor.Clear();
  editor.m_answerEditHeldPattern = false;
  EXPECT_FALSE(box.onOk());
  ASSERT_EQ(editor.Calls().size(), 1u);
  EXPECT_EQ(editor.Calls()[0].name, L"EditHeldPattern");
  EXPECT_EQ(editor.Calls()[0].args, key + L"|2");
}

}  // namespace
