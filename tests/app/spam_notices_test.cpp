#include "app/spam_notices.h"

#include <gtest/gtest.h>

#include "mailmodel/spam_mail.h"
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

}  // namespace
