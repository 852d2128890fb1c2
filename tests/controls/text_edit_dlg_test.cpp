// The text edit dialog's rules: the escapes of invisible characters, the
// "\n" escapes of line breaks, what counts as a change before closing, the
// removal and restore of invisible characters, the kinds' settings.
#include "controls/text_edit_dlg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEditEscapes, InvisibleCharactersBecomeEscapesOfTheirPlane) {
  struct Case {
    std::wstring text;
    std::wstring escaped;
  };
  const Case cases[] = {
      {L"a\u200Bb", L"a\\u200Bb"},
      {std::wstring(L"x") + wchar_t(0xE0041), L"x\\u{E0041}"},
      {std::wstring(1, wchar_t(0x1D173)) + wchar_t(0xE01EF), L"\\u{1D173}\\u{E01EF}"},
      {L"\u00AD\u034F\u202E\u2060\uFE0F\uFEFF", L"\\u00AD\\u034F\\u202E\\u2060\\uFE0F\\uFEFF"},
      {L"\u200A\u2070\u00AC", L"\u200A\u2070\u00AC"},  // neighbours of the ranges stay
      {L"\\u200B already", L"\\u200B already"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeInvisibleChars(CString(c.text)).str(), c.escaped);
  EXPECT_EQ(EscapeInvisibleChars(CString(L"\u200B")).GetLength(), 6);
  EXPECT_EQ(EscapeInvisibleChars(CString(std::wstring(1, wchar_t(0xE0041)))).GetLength(), 9);
}

TEST(TextEditEscapes, NewlineEscapesAreReadOnePairAtATimeFromTheLeft) {
  struct Case {
    const wchar_t* escaped;
    const wchar_t* lines;
  };
  const Case cases[] = {
      {L"a\\nb", L"a\r\nb"},
      {L"\\\\n", L"\\\\n"},           // an escaped backslash and "n"
      {L"\\\\\\nx", L"\\\\\r\nx"},    // an escaped backslash, then a break
      {L"\\*\\n\\?", L"\\*\r\n\\?"},
      {L"end\\", L"end\\"},
      {L"\\n\\n", L"\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewlineEscapesToCrLf(c.escaped).str(), c.lines) << c.escaped;
    EXPECT_EQ(CrLfToNewlineEscapes(c.lines).str(), c.escaped) << c.escaped;
  }
  // Lone CR or LF are not line breaks of the edit.
  EXPECT_EQ(CrLfToNewlineEscapes(L"a\nb\rc").str(), L"a\nb\rc");
}

TEST(TextEditEscapes, TheLinesOnOkLeaveOutAnEmptyLastPiece) {
  CStringArray lines;
  SplitEditLines(L"one\r\n\r\ntwo\r\n", lines);
  ASSERT_EQ(lines.GetSize(), 3);
  EXPECT_EQ(lines[0], L"one");
  EXPECT_EQ(lines[1], L"");
  EXPECT_EQ(lines[2], L"two");
  SplitEditLines(L"", lines);
  EXPECT_EQ(lines.GetSize(), 0);
}

TEST(TextEditDlgRules, ClosingAsksOnlyAfterARealChange) {
  CTextEditDlgRules rules;
  const CString shown = rules.SetTextEscaped(L"a\\nb\u200B", true, true);
  EXPECT_EQ(shown.str(), L"a\r\nb\\u200B");
  EXPECT_FALSE(rules.MustConfirmClose(shown));  // not asked for
  rules.SetConfirmClose(true);
  EXPECT_FALSE(rules.MustConfirmClose(shown));
  EXPECT_TRUE(rules.MustConfirmClose(shown + L"x"));
  EXPECT_TRUE(rules.IsUnchanged(shown));
}

TEST(TextEditDlgRules, RemovalAndRestoreAreNoChangeAndBringTheTextBack) {
  CTextEditDlgRules rules;
  rules.SetConfirmClose(true);
  const CString shown = rules.SetTextEscaped(CString(std::wstring(L"a\u200Bb") + wchar_t(0xE0041)), false, true);
  // A raw character typed or pasted after the start goes too.
  const CString edited = shown + L"\uFEFFc";
  const CString removed = rules.ToggleRemoval(true, edited);
  EXPECT_EQ(removed.str(), L"abc");
  EXPECT_FALSE(rules.MustConfirmClose(removed));
  const CString restored = rules.ToggleRemoval(false, removed);
  EXPECT_EQ(restored, edited);
  EXPECT_FALSE(rules.MustConfirmClose(restored));
}

TEST(TextEditDlgRules, AModeButtonActsOnlyForAnotherModeWithACallback) {
  CTextEditDlgRules rules;
  EXPECT_EQ(rules.RequestedMode(true, true, true), -1);  // already mode 0
  EXPECT_EQ(rules.RequestedMode(false, true, false), -1);
  EXPECT_EQ(rules.RequestedMode(false, false, true), 1);
  rules.SetEditMode(1);
  EXPECT_EQ(rules.RequestedMode(true, true, true), 0);
}

TEST(TextEditDlgKinds, WrapAndPlaceFollowTheKindsSettings) {
  CAppSettings settings;
  settings.spamProp.m_bDataEditLineBreak = FALSE;
  settings.spamProp.m_bPatternEditLineBreak = TRUE;
  EXPECT_FALSE(GetTextEditWrap(settings, kTextEditPatternList));
  EXPECT_TRUE(GetTextEditWrap(settings, kTextEditPatternZoom));
  SetTextEditWrap(settings, kTextEditMatchTest, true);
  EXPECT_EQ(settings.spamProp.m_bTestEditLineBreak, TRUE);
  // Kinds without a setting keep the choice in the program.
  EXPECT_TRUE(GetTextEditWrap(settings, kTextEditActionZoom));
  SetTextEditWrap(settings, kTextEditActionZoom, false);
  EXPECT_FALSE(GetTextEditWrap(settings, kTextEditActionZoom));
  SetTextEditWrap(settings, kTextEditActionZoom, true);

  for (CTextEditorPlace& p : settings.textEditor.m_place) p = {-1, -1, -1, -1};
  EXPECT_FALSE(GetTextEditPlace(settings, kTextEditHtmlDisableAddrExclude).hasSize);
  EXPECT_FALSE(GetTextEditPlace(settings, kTextEditHtmlDisableAddrExclude).hasPosition);
  StoreTextEditPlace(settings, kTextEditHtmlDisableAddrExclude, 0, 20, 640, 480);
  const CTextEditPlace place = GetTextEditPlace(settings, kTextEditHtmlDisableAddrExclude);
  EXPECT_TRUE(place.hasSize && place.hasPosition);
  EXPECT_EQ(place.x, 0);
  EXPECT_EQ(place.height, 480);
  EXPECT_EQ(settings.textEditor.m_place[10].m_nWidth, 640);
  // A kind out of range is the first one; a zero size is no size.
  settings.textEditor.m_place[0] = {5, 5, 0, 300};
  EXPECT_FALSE(GetTextEditPlace(settings, 99).hasSize);
  EXPECT_TRUE(GetTextEditPlace(settings, 99).hasPosition);
}

}  // namespace
