// An exception that escaped a handler and was caught by the loop that
// called it (a message loop's dispatch, a toolkit's event handler): the
// loop reports it and goes on. Call inside the catch block: the text
// names where it was caught and what was thrown (a CException's message,
// a std::exception's what()). The reporter is the upper layers' (the
// program writes the system log); by default the line goes to standard
// error. Any thread; the reporter must be thread-safe.
#pragma once

#include <functional>

#include "platform/cstring.h"

using EscapedExceptionReporter = std::function<void(const CStringA& line)>;
void SetEscapedExceptionReporter(EscapedExceptionReporter reporter);
void ReportEscapedException(const char* where);
// The text of the exception being handled; call inside a catch block.
CStringA DescribeCurrentException();
