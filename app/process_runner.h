// IProcessRunner: how the new-mail actions start the user's programs. A
// program is always started with an argument vector, never through a
// shell; a file that is no program is handed to the desktop's opener as its
// one argument. The system runner lies on platform/process.h; tests use a
// recording fake.
//
// Starting returns once the child exists; nothing waits for it. Any thread.
#pragma once

#include <vector>

#include "platform/cstring.h"

class IProcessRunner {
 public:
  virtual ~IProcessRunner() = default;
  // The path (or a bare name found in PATH) is an executable regular file.
  virtual bool IsExecutableFile(const CString& path) = 0;
  // Starts argv[0] with argv; false when it cannot be started.
  virtual bool Start(const std::vector<CString>& argv) = 0;
  // Opens a document with the desktop's default application.
  virtual bool Open(const CString& target) = 0;
};

class CSystemProcessRunner : public IProcessRunner {
 public:
  bool IsExecutableFile(const CString& path) override;
  bool Start(const std::vector<CString>& argv) override;
  bool Open(const CString& target) override;
};

// The process-wide system runner.
IProcessRunner& GetSystemProcessRunner();

// Splits a parameter text into arguments the way a program on the system
// the settings come from splits its command line: blanks and tabs separate,
// double quotes group (and are dropped), 2n backslashes before a quote give
// n backslashes, 2n+1 give n and a literal quote; other backslashes are
// literal. An empty text gives no argument; "" gives one empty argument.
std::vector<CString> SplitArgumentText(const CString& text);

// The vector that starts file with the parameter text: the file, then the
// split arguments.
std::vector<CString> BuildProgramArgv(const CString& file, const CString& arguments);
