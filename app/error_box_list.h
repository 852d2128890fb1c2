// The error messages any thread may raise: the log form of the text and
// the exception form. The list of the error boxes open at the moment is
// the boxes' own (controls/countdown_box_list.h). Any thread.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// The exception text's room, terminator included.
constexpr int kExceptionMessageChars = 256;

// The text as a log line: every line break becomes a blank.
CString ErrorTextForLog(const CString& text);
// "%s - SEH Exception Code=%X", or the text alone for code 0; cut to the
// room of its buffer on a character boundary.
CString FormatExceptionMessage(const CStringA& text, DWORD code);
