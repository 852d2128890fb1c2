/*
 * Checks row by row how plain text becomes pattern text: wildcards and backslashes get a
 * backslash, line breaks become an escape or stay as they are, and other controls except the tab
 * turn into two-digit hex escapes.
 */
#include "core/pattern_text.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
  const wchar_t* text;
  bool keepLineBreaks;
  const wchar_t* expected;
};

TEST(PatternTextTest, EscapeControlChars) {
  const EscapeCase cases[] = {
      {L"50% off?", false, L"50\\% off\\?"},
      {L"a\\b*c", false, L"a\\\\b\\*c"},
      {L"line1\r\nline2\nline3", false, L"line1\\nline2\\nline3"},
      {L"line1\r\nline2\nline3", true, L"line1\r\nline2\nline3"},
      // A lone CR is no line break: it is a control like any other.
      {L"a\rb", true, L"a\\x0db"},
      {L"tab\there", false, L"tab\there"},
      {L"\x01\x1f\x7f\x85\xa0", false, L"\\x01\\x1f\\x7f\\x85\\xa0"},
      {L"\xa1\x3042\xFF01", false, L"\xa1\x3042\xFF01"},
      {L"", false, L""},
  };
  for (const EscapeCase& c : cases) {
    // The input text names the failing row; it is narrowed because the message goes to a char
    // stream.
    EXPECT_EQ(EscapeControlChars(c.text, c.keepLineBreaks), CString(c.expected)) << CStringA(CString(c.text));
  }
}

}  // namespace
