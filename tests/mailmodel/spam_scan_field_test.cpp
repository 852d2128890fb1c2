// One line of the list's text form read on its own, with the field that
// broke it; a pattern as a row of the editor's list; and the entries noted
// for a new judgement when the body is read another way.
#include <gtest/gtest.h>

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/mailmodel/spam_test_services.h"
#include "tests/support/recording_app_services.h"

namespace {

TEST(SpamScanField, MalformedLineNamesItsField) {
  RecordingAppServices app;
  TestMailModelHost host;
  struct Case {
    const wchar_t* line;
    int kind;
    bool ok;
    const wchar_t* field;  // the text of the failing field
  };
  // The same \P line is refused as an entry and accepted as a pattern, so the kind decides and not
  // the text. A bad number is reported without its leading blank (x), while the blank first field
  // of an entry is reported with its blanks. An unclosed quote takes the semicolons with it up to
  // the end of the line.
  const Case cases[] = {
      {L"a@example.com;;1;;;;", kSpamLineEntry, true, L""},
      {L"\\P\"x\";1;2;0;0;0", kSpamLineEntry, false, L"\\P\"x\""},
      {L";;;;;;", kSpamLineEntry, false, L""},
      {L"  ;1", kSpamLineEntry, false, L"  "},
      {L"\\P\"x\";1;2;0;0;0", kSpamLinePattern, true, L""},
      {L"\\P\"x\";8;2;0;0;0", kSpamLinePattern, false, L"8"},
      {L"\\P\"x\";1;2;0;0;12", kSpamLinePattern, false, L"12"},
      {L"\\P\"x\";1; x;0;0;0", kSpamLinePattern, false, L"x"},
      {L"\\P\"open;1;2", kSpamLinePattern, false, L"\"open;1;2"},
      {L"x@example.com", kSpamLinePattern, false, L"x@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.line)).GetString());
    CSpamMail entry;
    // An address set beforehand shows that a failed scan leaves the entry as it was.
    entry.SetAddress(L"before@example.com");
    CSpamFieldPos failed;
    const CString line(c.line);
    EXPECT_EQ(entry.ScanField(0x457, line, c.kind, failed), c.ok);
    if (!c.ok) {
      // The position refers to the line as passed in, so cutting it out with Mid must give the
      // field, even an empty one.
      EXPECT_EQ(line.Mid(failed.start, failed.length), c.field);
      EXPECT_EQ(entry.GetAddress(), L"before@example.com");
      EXPECT_EQ(entry.GetPatternCount(), 0);
    }
  }
  // A good pattern line is appended.
  CSpamMail entry;
  CSpamFieldPos failed;
  // The escaped quotes do not end the text, and they are stored without their backslashes.
  ASSERT_TRUE(entry.ScanField(0x457, L"\\P\"say \\\"hi\\\"\";4;1;1;0;2", kSpamLinePattern, failed));
  ASSERT_EQ(entry.GetPatternCount(), 1);
  const CSpamPattern& p = *entry.GetPatterns()->GetAt(0);
  EXPECT_EQ(p.GetText(), L"say \"hi\"");
  // Each setting has its own place in the code: 4, 1, 1, 0 and 2 give 262144 + 256 + 16 + 0 + 2 =
  // 262418.
  EXPECT_EQ(p.GetKindCode(), 4 * 65536 + 1 * 256 + 1 * 16 + 0 * 4 + 2);
}

TEST(SpamPatternRow, ShowsTheColumnsAndTheState) {
  RecordingAppServices app;
  TestMailModelHost host;
  struct Case {
    int method;
    const wchar_t* text;
    bool held;
    bool matched;
    CSpamPatternRowIcon icon;
    bool flag;
  };
  // An equals pattern is plain only while its text has no wildcard; a contains pattern is active
  // even without one. Being on hold wins over both: the last row is passed in as matched and still
  // shows no match.
  const Case cases[] = {
      {kSpamMethodEquals, L"plain", false, false, CSpamPatternRowIcon::kPlain, false},
      {kSpamMethodEquals, L"plain", false, true, CSpamPatternRowIcon::kPlain, true},
      {kSpamMethodEquals, L"wild*", false, false, CSpamPatternRowIcon::kActive, false},
      {kSpamMethodContains, L"part", false, true, CSpamPatternRowIcon::kActive, true},
      {kSpamMethodContains, L"", false, false, CSpamPatternRowIcon::kEmpty, false},
      {kSpamMethodContains, L"slow*", true, true, CSpamPatternRowIcon::kHeld, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.text)).GetString());
    CSpamPattern p;
    p.m_nTarget = kSpamTargetHeader;
    p.m_nMethod = c.method;
    p.m_nSpace = kSpamSpaceIgnore;
    p.SetText(c.text);
    p.SetOnHold(c.held);
    const CSpamPatternRowState state = p.UpdateListRowState(c.matched);
    EXPECT_EQ(state.icon, c.icon);
    EXPECT_EQ(state.matched, c.flag);
    EXPECT_EQ(state.held, c.held);
    // Grey follows from the empty text alone; the row on hold is not grey.
    EXPECT_EQ(state.grey, CString(c.text).IsEmpty());
  }
  CSpamPattern p;
  p.m_nTarget = kSpamTargetHeader;
  p.m_nMethod = kSpamMethodEndsWith;
  p.m_nCase = kSpamFoldFuzzy;
  p.m_nSpace = kSpamSpaceInvisible;
  p.SetText(L"x");
  const CSpamPatternRow row = p.ShowInList();
  const wchar_t* expected[] = {L"ヘッダ", L"x", L"で終わる", L"正確に", L"曖昧に", L"不可視含む"};
  // The bound is the product's own column count, so a further column needs a further text in
  // expected, or the loop reads past the array.
  for (int i = 0; i < kSpamPatternColumnCount; ++i) EXPECT_EQ(row.texts[i], expected[i]);
  EXPECT_TRUE(row.editable);
  EXPECT_FALSE(p.ShowInListReadOnly().editable);
  // The row's texts read back give the same pattern.
  CStringArray cells;
  // Only the displayed texts go into the cells, so each wording has to lead back to the setting it
  // came from.
  for (const CString& t : row.texts) cells.Add(t);
  CSpamPattern back;
  back.ParseFields(cells);
  EXPECT_TRUE(back.IsEqual(p));
}

TEST(SpamMailArrayRejudge, BodyPatternEntriesAreNotedRemovedAndAdded) {
  RecordingAppServices app;
  TestMailModelHost host;
  // Declared after app and host, so the list is destroyed before them.
  CSpamMailArray list;
  // A negative target makes an entry without any pattern. The list gets the pointer itself, and
  // the test keeps comparing that pointer without deleting it.
  auto add = [&](const wchar_t* address, int target) {
    auto* e = new CSpamMail;
    e->SetAddress(address);
    if (target >= 0) e->AddPattern(target, kSpamMethodContains, L"offer");
    list.AddEntry(e, false);
    return e;
  };
  CSpamMail* body = add(L"b@x.jp", kSpamTargetBody);
  add(L"s@x.jp", kSpamTargetSubject);
  add(L"plain@x.jp", -1);
  // Of the three entries only the one with a body pattern counts; a subject pattern or a bare
  // address is not noted.
  EXPECT_EQ(list.NoteBodyPatternEntriesForRejudge(), 1);
  EXPECT_EQ(list.NoteBodyPatternEntriesForRejudge(), 1);  // noted once however often
  EXPECT_EQ(list.GetPendingAdditions(), std::vector<CSpamMail*>{body});
  // The same pointer stands in both lists: the entry is to be judged out and in again, not
  // replaced by a copy.
  EXPECT_EQ(list.GetPendingRemovals(), std::vector<CSpamMail*>{body});
  EXPECT_TRUE(list.IsUpdatePending());
  // The pass takes them both ways and keeps the entry, which is still the
  // list's.
  EXPECT_TRUE(list.RunSpamUpdate());
  EXPECT_TRUE(list.Contains(body));
  EXPECT_FALSE(list.IsUpdatePending());
}

}  // namespace
