// The entry as text in the data text editor: both modes, the failing line
// and its field, the version line, quotes across mode switches, and the
// dialog taking the parsed entry.
#include "spameditor/entry_data_text.h"

#include <gtest/gtest.h>

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/pattern_clipboard.h"
#include "spameditor/spam_prop_model.h"
#include "tests/spameditor/fake_prop_owner.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// Checks the round trip between a spam entry and its editable text. ParseEditText fills an entry
// from text or reports a line, a message and a selection, FormatEditText writes the entry back,
// and SwitchEditMode chains the two and may ask before a switch. The last test follows the same
// text through the property model, from MakeScratch to TakeEditedText. The tests share the app and
// host members, which are built afresh for each one.
class EntryDataTextTest : public ::testing::Test {
 protected:
  // Its hex digits read as the version: 0x457 is the 4.57 that a later test spells as \V4.57 in
  // the data text.
  EntryDataTextTest() { app.dataVersion = 0x457; }
  RecordingAppServices app;
  TestMailModelHost host;
};

TEST_F(EntryDataTextTest, TextModeLineIsAPlainBodyPattern) {
  CSpamMail entry;
  entry.SetAddress(L"a@example.com");
  CEntryTextError error;
  // Three lines go in and two patterns come out, because the empty middle line makes none. The
  // escaped quotes of the last line are stored as bare quotes.
  ASSERT_TRUE(ParseEditText(entry, kDataEditModeText, L"abc\r\n\r\nsay \\\"hi\\\"\r\n", error));
  ASSERT_EQ(entry.GetPatternCount(), 2);
  CString line;
  entry.FormatSpamMail(line, true, 0, true);
  // The first number after the quoted text is the target, here 1 for the body, and the second is
  // the method.
  EXPECT_EQ(line, L"\\P\"abc\";1;2;0;0;0");
  EXPECT_EQ(entry.GetPatterns()->GetAt(1)->GetText(), L"say \"hi\"");
  EXPECT_TRUE(entry.m_bUsePatterns);
  EXPECT_TRUE(IsPlainBodyPatterns(entry));
  EXPECT_EQ(entry.GetAddress(), L"a@example.com");
}

// A line that cannot be read: its number in the message and its failing
// field selected in the editor's text.
TEST_F(EntryDataTextTest, BadLineIsNamedWithItsFieldSelected) {
  struct Case {
    const wchar_t* text;
    int mode;
    int line;
    const wchar_t* selected;
  };
  const Case cases[] = {
      {L"a@example.com;;2\r\n\\P\"x\";1;2;0;0;0\r\n\\P\"y\";1;7;0;0;0\r\n", kDataEditModeData, 3, L"7"},
      {L"a@example.com;;2\r\n\\P\"x\";1;2;0;0;0\r\n\\P\"open;1;2\r\n", kDataEditModeData, 3, L"\"open;1;2"},
      {L"a@example.com;;1\r\n\\P\"x\";9\r\nb@example.com\r\n", kDataEditModeData, 2, L"9"},
      {L"a@example.com\n\\P\"x\"\nb@example.com;1\n", kDataEditModeData, 3, L"b@example.com"},
      {L"ok\nends in a backslash\\\n", kDataEditModeText, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.text)).GetString());
    CSpamMail entry;
    CEntryTextError error;
    const bool ok = ParseEditText(entry, c.mode, c.text, error);
    if (!c.selected) {
      EXPECT_TRUE(ok);
      continue;
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(error.line, c.line);
    CString expected;
    expected.Format(L"エラー: %d行目: ", c.line);
    EXPECT_TRUE(error.message.view().starts_with(expected.view()));
    // The selection is an offset into the whole text, not into the failing line, so line breaks
    // before it count too.
    EXPECT_EQ(CString(c.text).Mid(error.selStart, error.selLength), c.selected);
  }
}

TEST_F(EntryDataTextTest, VersionLineWithoutEntryLineKeepsTheEntrysFields) {
  CSpamMail entry;
  entry.SetAddress(L"keep@example.com");
  entry.m_strComment = L"kept";
  entry.m_nHitCount = 3;
  entry.AddPattern(kSpamTargetSubject, kSpamMethodEquals, L"old");
  CEntryTextError error;
  // The pattern lines replace the entry's patterns instead of adding to them: "old" goes and only
  // "new" stays, its target 4 read as the header. The address, comment and hit count would come
  // from an entry line, so without one they keep their values.
  ASSERT_TRUE(ParseEditText(entry, kDataEditModeData, L"\\V4.57\r\n\\P\"new\";4;1;0;0;0\r\n", error));
  EXPECT_EQ(entry.GetAddress(), L"keep@example.com");
  EXPECT_EQ(entry.m_strComment, L"kept");
  EXPECT_EQ(entry.m_nHitCount, 3);
  ASSERT_EQ(entry.GetPatternCount(), 1);
  EXPECT_EQ(entry.GetPatterns()->GetAt(0)->GetText(), L"new");
  EXPECT_EQ(entry.GetPatterns()->GetAt(0)->m_nTarget, kSpamTargetHeader);
}

TEST_F(EntryDataTextTest, QuotesSurviveTextDataText) {
  CSpamMail scratch;
  scratch.SetAddress(L"q@example.com");
  // Holds both characters that matter to the escaping, a quote and a backslash. A mode that
  // escaped on writing but not on reading, or twice, would change this text.
  scratch.AddPattern(kSpamTargetBody, kSpamMethodContains, L"say \"hi\" \\*");
  CString text = FormatEditText(kDataEditModeText, scratch);
  CEntryTextError error;
  // Answers no if asked. Both switches still succeed, which shows that a plain body pattern raises
  // no question in either direction.
  auto never = [] { return false; };
  ASSERT_EQ(SwitchEditMode(scratch, kDataEditModeText, kDataEditModeData, text, error, never), CEditModeSwitch::kSwitched);
  ASSERT_EQ(SwitchEditMode(scratch, kDataEditModeData, kDataEditModeText, text, error, never), CEditModeSwitch::kSwitched);
  ASSERT_EQ(scratch.GetPatternCount(), 1);
  EXPECT_EQ(scratch.GetPatterns()->GetAt(0)->GetText(), L"say \"hi\" \\*");
  EXPECT_EQ(text, FormatEditText(kDataEditModeText, scratch));
}

TEST_F(EntryDataTextTest, SwitchToTextModeWithAHeaderPatternAsksFirst) {
  CSpamMail scratch;
  scratch.SetAddress(L"h@example.com");
  scratch.AddPattern(kSpamTargetHeader, kSpamMethodEquals, L"X-Spam: yes");
  CString text = FormatEditText(kDataEditModeData, scratch);
  const CString before = text;
  CEntryTextError error;
  int asked = 0;
  // The callback counts the question and then answers no through the comma operator. A refusal
  // must leave both the text and the parsed header target as they were.
  EXPECT_EQ(SwitchEditMode(scratch, kDataEditModeData, kDataEditModeText, text, error, [&] { return ++asked, false; }),
            CEditModeSwitch::kRefused);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(text, before);
  EXPECT_EQ(scratch.GetPatterns()->GetAt(0)->m_nTarget, kSpamTargetHeader);
  // A yes gives up what text mode cannot show: the header pattern becomes a plain body pattern and
  // only its text is left.
  EXPECT_EQ(SwitchEditMode(scratch, kDataEditModeData, kDataEditModeText, text, error, [&] { return ++asked, true; }),
            CEditModeSwitch::kSwitched);
  EXPECT_EQ(text, L"X-Spam: yes\r\n");
  EXPECT_TRUE(IsPlainBodyPatterns(scratch));
  // A broken text keeps its mode.
  CString broken = L"\\P\"x\";1;9\r\n";
  // The callback agrees here, so kFailed can come only from the parse, which rejects the method 9.
  EXPECT_EQ(SwitchEditMode(scratch, kDataEditModeData, kDataEditModeText, broken, error, [] { return true; }),
            CEditModeSwitch::kFailed);
  EXPECT_EQ(error.line, 1);
}

using NoOwner = FakePropOwner;

// The editor's OK: the dialog shows the parsed entry, a new entry keeps
// its empty address, and what was undoable before is not any more.
TEST_F(EntryDataTextTest, DialogTakesTheParsedEntry) {
  NoOwner owner;
  CSpamPropModel model(owner);
  CSpamMailEx fresh;
  model.LoadEntry(fresh, false);
  model.BeginEdit(true);
  model.SetUsesPatterns(true);
  model.GetPatternList().EditCell(model.GetPatternList().NewRow(), 1, L"first");
  CSpamMail scratch;
  model.MakeScratch(scratch);
  CString text = FormatEditText(kDataEditModeData, scratch);
  // An entry with an empty address is written under the placeholder 無題. TakeEditedText has to turn
  // that back into an empty address, or the placeholder would be saved as a real one.
  EXPECT_TRUE(text.view().starts_with(L"無題;;1;"));
  // The new line is simply appended, so the test relies on the formatted text ending in a line
  // break. Its target 0 is the subject, which is checked on row 1 below.
  text += L"\\P\"second\";0;0;0;0;0\r\n";
  CEntryTextError error;
  ASSERT_TRUE(ParseEditText(scratch, kDataEditModeData, text, error));
  model.TakeEditedText(scratch);
  EXPECT_EQ(model.GetAddressText(), L"");
  ASSERT_EQ(model.GetPatternList().GetRowCount(), 2);
  EXPECT_EQ(model.GetPatternList().GetPattern(1).m_nTarget, kSpamTargetSubject);
  EXPECT_TRUE(model.GetEdited().m_bUsePatterns);
  // The model's history and the pattern list undo separately, so both must be emptied. A list undo
  // that still worked would bring back rows from before the text was taken.
  EXPECT_FALSE(model.GetHistory().CanUndo());
  EXPECT_FALSE(model.GetPatternList().Undo());
  EXPECT_EQ(model.GetPatternList().GetRowCount(), 2);
}

}  // namespace
