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

// What the owner gets back undoes exactly what SetTextEscaped did: the
// text as shown gives the given bytes back whatever it holds, and an
// edited text has its escapes turned back into the characters.
TEST(TextEditDlgRules, TheTextReadBackUndoesTheEscapesItWasShownWith) {
  const std::wstring tag = std::wstring(1, wchar_t(0xE0041));
  struct Case {
    std::wstring given;
    bool newlines;
    std::wstring shown;
  };
  const Case cases[] = {
      {L"a\u200Bb", false, L"a\\u200Bb"},
      {L"x" + tag + L"\r\n\uFEFF\u00AD\r\n", false, L"x\\u{E0041}\r\n\\uFEFF\\u00AD\r\n"},
      {L"\\\u200B\\\\", false, L"\\\\u200B\\\\"},         // a backslash before the character
      {L"\\u200B\r\na\u200Bb", false, L"\\u200B\r\na\\u200Bb"},  // an escape written out stays
      {L"\\u200b \\u200 \\u{E0041 \\u0041", false, L"\\u200b \\u200 \\u{E0041 \\u0041"},
      {L"*\u200B*\\n\\\\n", true, L"*\\u200B*\r\n\\\\n"},
      {L"a\\n\\n" + tag, true, L"a\r\n\r\n\\u{E0041}"},
      {L"", false, L""},
  };
  for (const Case& c : cases) {
    CTextEditDlgRules rules;
    const CString shown = rules.SetTextEscaped(CString(c.given), c.newlines, true);
    EXPECT_EQ(shown.str(), c.shown);
    EXPECT_TRUE(rules.IsAsShown(shown));
    EXPECT_EQ(rules.ReadBack(shown).str(), c.given);
    // A character typed at the end is a change; the rest comes back as it
    // was given.
    EXPECT_FALSE(rules.IsAsShown(shown + L"z"));
    EXPECT_EQ(rules.ReadBack(shown + L"z").str(), c.given + L"z") << shown.str();
  }
  // The escapes of invisible characters only, and only as they are made.
  const struct {
    const wchar_t* text;
    std::wstring plain;
  } unescapes[] = {
      {L"a\\u200Bb\\u{E0041}", L"a\u200Bb" + tag},
      {L"\\\\u200B", L"\\\u200B"},
      {L"\\u0041\\u200b\\u{e0041}\\u{00041}\\u{E0041", L"\\u0041\\u200b\\u{e0041}\\u{00041}\\u{E0041"},
      {L"\\u20\\u", L"\\u20\\u"},
  };
  for (const auto& u : unescapes) EXPECT_EQ(UnescapeInvisibleChars(u.text).str(), u.plain) << u.text;
}

// A list line the user left alone comes back byte for byte, also where
// its escape could be read two ways; an edited line has its escapes
// turned back.
TEST(TextEditDlgRules, AnUneditedLineOfAListComesBackAsItWasGiven) {
  CTextEditDlgRules rules;
  const CString given(L"\\u200B\r\nhttp://a.example/\u200B\r\nkeep\\u{E0041}");
  const CString shown = rules.SetTextEscaped(given, false, true);
  ASSERT_EQ(shown.str(), L"\\u200B\r\nhttp://a.example/\\u200B\r\nkeep\\u{E0041}");
  const CString edited = shown + L"\r\nnew\\u200D";
  EXPECT_EQ(rules.ReadBack(edited).str(), given.str() + L"\r\nnew\u200D");
  // A line typed as another given line shows: read as that line.
  EXPECT_EQ(rules.ReadBack(L"http://a.example/\\u200B").str(), L"http://a.example/\u200B");
  // Two given lines that show alike are read as written.
  CTextEditDlgRules twice;
  const CString both = twice.SetTextEscaped(L"a\u200B\r\na\\u200B", false, true);
  EXPECT_EQ(twice.ReadBack(both + L"\r\n").str(), L"a\u200B\r\na\u200B\r\n");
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
