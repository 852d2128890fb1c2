// The start-up switches, read from the program's argument vector. Each
// argument is one switch, compared whole and without regard to case, in
// either spelling: "/LOG" or "--log" (a single "-" is taken too). The user
// log's path comes with "/LOG:path" (or "--log=path"), taken exactly as the
// argument holds it: its case and blanks stay. An argument that is no
// switch (a file name that happens to hold "/log", say) changes nothing.
//
// Plain data; parse on any thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

struct CCommandLineSwitches {
  BOOL bTest = FALSE;        // /TEST
  BOOL bNoRas = FALSE;       // /NORAS: no dial-up support
  BOOL bNoLan = FALSE;       // /NOLAN: no LAN sensing
  BOOL bFix = FALSE;         // /FIX: stored spam-entry links are not trusted
  BOOL bLog = FALSE;         // the user log: /LOG, /NEWLOG, /LOG:path, /LOGEX
  BOOL bNewLog = FALSE;      // /NEWLOG: the user log starts empty
  BOOL bNewSysLog = FALSE;   // /NEWSYSLOG: the system and extended logs start empty
  BOOL bNewMailLog = FALSE;  // /NEWMAILLOG: the mail log starts empty
  BOOL bLogEx = FALSE;       // /LOGEX: extended parse entries
  BOOL bMailLog = FALSE;     // /RAW or /MAILLOG: the mail log
  BOOL bRaw = FALSE;         // /RAW: the parsers' raw trace
  BOOL bMailTmp = FALSE;     // /MAILTMP: fetched mail through a temporary file
  CString strLogPath;        // the path of /LOG: (empty when not given)
  // The arguments as given, joined by blanks, for the start-up log.
  CString strCommandLine;
};

// args: the arguments after the program's name.
CCommandLineSwitches ParseCommandLine(const std::vector<CString>& args);
// The same from main's vector (argv[0] is skipped); bytes that are not
// UTF-8 survive as they do in paths.
CCommandLineSwitches ParseCommandLine(int argc, const char* const* argv);
