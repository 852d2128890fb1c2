// Text taken from a mail and offered as a spam pattern: the pattern syntax
// gives '\', '*', '%' and '?' a meaning of their own, and a pattern line
// cannot hold a line break or a control character, so they are written as
// escapes. Stateless; safe on any thread.
#pragma once

#include "platform/cstring.h"

// '\' -> "\\", '*' -> "\*", '%' -> "\%", '?' -> "\?"; CR LF and LF ->
// "\n" (kept as they are with keepLineBreaks); TAB, U+0020-U+007E and
// everything above U+00A0 copied; any other character below U+0100 (a lone
// CR included) -> "\x" and two lower-case hex digits.
CString EscapeControlChars(const CString& text, bool keepLineBreaks);
