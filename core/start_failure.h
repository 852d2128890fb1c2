// A program the new-mail actions start (the mail program, the other
// program, an action command) that cannot be started: each failure is
// written to the system and user logs, and the user is told in a box once
// per program for the process's life, so that a broken setting does not
// bring a box with every new mail. Any thread.
#pragma once

#include "platform/cstring.h"

extern const wchar_t* const kProgramStartFailText;  // the program, the reason

// who: the caller, for the log line; program: what was to be started.
void ReportProgramStartFailure(const char* who, const CString& program, const CString& reason);

// Forgets which programs were told about (tests).
void ResetProgramStartFailures();
