/*
 * Starts user programs and opens documents through the platform's process functions, and turns a
 * settings file's parameter text into an argument vector. BuildProgramArgv() puts the program in
 * front of what SplitArgumentText() returns, and the result is what Start() takes.
 */
#include "app/process_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/process.h"

namespace {

// Directories often carry the execute bit too, so the file type is tested before access().
bool IsExecutableRegularFile(const CString& path) {
  const std::string native = AfxPathToNative(path);
  struct stat st {};
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(native.c_str(), X_OK) == 0;
}

}  // namespace

bool CSystemProcessRunner::IsExecutableFile(const CString& path) {
  if (path.IsEmpty()) return false;
  // A name without a slash is looked up in PATH, so "tool" and "./tool" can give different
  // answers.
  if (path.Find(L'/') < 0) return !FindProgramInPath(path).IsEmpty();
  return IsExecutableRegularFile(path);
}

bool CSystemProcessRunner::Start(const std::vector<CString>& argv) { return StartProcess(argv); }

bool CSystemProcessRunner::Open(const CString& target) {
  if (target.IsEmpty()) return false;
  // The opener would take a leading '-' as one of its options.
  if (target[0] == L'-') return ShellOpen(L"./" + target);
  return ShellOpen(target);
}

// Built on the first call and shared by all callers, who must not delete it.
IProcessRunner& GetSystemProcessRunner() {
  static CSystemProcessRunner runner;
  return runner;
}

std::vector<CString> SplitArgumentText(const CString& text) {
  std::vector<CString> args;
  const int n = text.GetLength();
  int i = 0;
  for (;;) {
    while (i < n && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i >= n) break;
    CString arg;
    bool quoted = false;
    while (i < n) {
      wchar_t c = text[i];
      if (!quoted && (c == L' ' || c == L'\t')) break;
      if (c == L'\\') {
        int slashes = 0;
        while (i < n && text[i] == L'\\') {
          ++slashes;
          ++i;
        }
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash and leave the quote for the next round, where it opens or closes a group.
        if (i < n && text[i] == L'"') {
          arg += CString(L'\\', slashes / 2);
          if (slashes % 2 == 1) {
            arg += L'"';
            ++i;
          }
        } else {
          arg += CString(L'\\', slashes);
        }
        continue;
      }
      if (c == L'"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    // Reached even when arg is empty, which is how "" becomes an argument; an unclosed quote takes
    // the rest of the text.
    args.push_back(arg);
  }
  return args;
}

// file is not split, so a path with blanks stays one argument.
std::vector<CString> BuildProgramArgv(const CString& file, const CString& arguments) {
  std::vector<CString> argv{file};
  for (CString& a : SplitArgumentText(arguments)) argv.push_back(std::move(a));
  return argv;
}
