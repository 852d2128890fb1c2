#include "platform/escaped_exceptions.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace {

std::mutex& EscapedReporterLock() {
  static std::mutex lock;
  return lock;
}
EscapedExceptionReporter& EscapedReporter() {
  static EscapedExceptionReporter reporter;
  return reporter;
}

}  // namespace

void SetEscapedExceptionReporter(EscapedExceptionReporter reporter) {
  std::lock_guard<std::mutex> guard(EscapedReporterLock());
  EscapedReporter() = std::move(reporter);
}

CStringA DescribeCurrentException() {
  try {
    throw;
  } catch (const CException& e) {
    const CString message = e.GetErrorMessage();
    const char* kind = e.GetRuntimeClass() ? e.GetRuntimeClass()->m_lpszClassName : "CException";
    return CStringA((std::string(kind) + (message.IsEmpty() ? "" : ": " + WideToUtf8(message.view()))).c_str());
  } catch (const std::exception& e) {
    return CStringA((std::string("std::exception: ") + e.what()).c_str());
  } catch (...) {
    return CStringA("an exception of unknown type");
  }
}

void ReportEscapedException(const char* where) {
  CStringA line = CStringA("uncaught exception in ") + where + ": ";
  try {
    line += DescribeCurrentException();
  } catch (...) {
    line += "(not described)";
  }
  EscapedExceptionReporter reporter;
  {
    std::lock_guard<std::mutex> guard(EscapedReporterLock());
    reporter = EscapedReporter();
  }
  if (reporter) {
    try {
      reporter(line);
      return;
    } catch (...) {
      // A failing reporter must not throw out of the catch it serves.
    }
  }
  std::fprintf(stderr, "%s\n", line.GetString());
}
