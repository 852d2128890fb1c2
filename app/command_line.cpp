#include "app/command_line.h"

#include <string>

#include "platform/folders.h"

namespace {

// The switch's name without its lead-in ("/", "--" or "-"), upper-cased;
// empty for an argument that is not written as a switch.
CString SwitchName(const CString& arg, CString* value) {
  int start = 0;
  if (arg.Left(2) == L"--")
    start = 2;
  else if (arg.Left(1) == L"/" || arg.Left(1) == L"-")
    start = 1;
  else
    return CString();
  CString rest = arg.Mid(start);
  // A value follows ':' ("/LOG:path") or '=' ("--log=path").
  int sep = -1;
  for (int i = 0; i < rest.GetLength(); ++i) {
    if (rest[i] == L':' || rest[i] == L'=') {
      sep = i;
      break;
    }
  }
  CString name = sep < 0 ? rest : rest.Left(sep);
  // Only letters make a switch name: "/usr/log" is a path.
  for (int i = 0; i < name.GetLength(); ++i) {
    wchar_t c = name[i];
    if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'))) return CString();
  }
  if (sep >= 0) {
    *value = rest.Mid(sep + 1);
    name += L":";
  }
  name.MakeUpper();
  return name;
}

}  // namespace

CCommandLineSwitches ParseCommandLine(const std::vector<CString>& args) {
  CCommandLineSwitches s;
  for (const CString& arg : args) {
    if (!s.strCommandLine.IsEmpty()) s.strCommandLine += L" ";
    s.strCommandLine += arg;
    CString value;
    const CString name = SwitchName(arg, &value);
    if (name == L"TEST") {
      s.bTest = TRUE;
    } else if (name == L"NORAS") {
      s.bNoRas = TRUE;
    } else if (name == L"NOLAN") {
      s.bNoLan = TRUE;
    } else if (name == L"FIX") {
      s.bFix = TRUE;
    } else if (name == L"LOG") {
      s.bLog = TRUE;
    } else if (name == L"NEWLOG") {
      s.bLog = TRUE;
      s.bNewLog = TRUE;
    } else if (name == L"LOG:") {
      s.bLog = TRUE;
      s.strLogPath = value;
    } else if (name == L"LOGEX") {
      // The extended entries are written beside the user log's lines.
      s.bLog = TRUE;
      s.bLogEx = TRUE;
    } else if (name == L"RAW") {
      s.bRaw = TRUE;
      s.bMailLog = TRUE;
    } else if (name == L"MAILLOG") {
      s.bMailLog = TRUE;
    } else if (name == L"NEWSYSLOG") {
      s.bNewSysLog = TRUE;
    } else if (name == L"NEWMAILLOG") {
      s.bNewMailLog = TRUE;
    } else if (name == L"MAILTMP") {
      s.bMailTmp = TRUE;
    }
  }
  return s;
}

CCommandLineSwitches ParseCommandLine(int argc, const char* const* argv) {
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.push_back(FromNativePath(argv[i]));
  return ParseCommandLine(args);
}
