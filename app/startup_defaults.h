// What a first start finds on this machine: the sound played for new mail
// (a sound file of the installed sound theme), the mail program (the
// desktop's mailto handler, else the first installed of the usual mail
// programs) and the POP3 accounts of the user's Thunderbird profiles.
//
// Each finder takes its candidates as arguments so that a test can point
// it at files of its own; the defaults are this system's places. GUI
// thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CMailAccountArray;

// The sound files tried for the new-mail sound, first found wins.
std::vector<CString> DefaultSoundCandidates();
// The first existing file of candidates; empty when none exists.
CString FindDefaultSoundFile(const std::vector<CString>& candidates = DefaultSoundCandidates());

// The program of the desktop file that handles links of scheme ("http",
// "mailto"), as the program's path found along PATH; empty when there is
// none. desktopFile and dataDirs as for FindMailtoHandler below.
CString FindSchemeHandler(const char* scheme, const CString& desktopFile = CString(),
                          const std::vector<CString>& dataDirs = {});

// The program of the desktop file that handles mailto: links, as the
// program's path found along PATH; empty when there is none. desktopFile:
// the handler's desktop file id ("x.desktop"); empty takes the desktop's
// default from its mimeapps.list files. dataDirs: where desktop files
// are looked for ("<dir>/applications/"); empty means $XDG_DATA_HOME and
// $XDG_DATA_DIRS.
CString FindMailtoHandler(const CString& desktopFile = CString(), const std::vector<CString>& dataDirs = {});
// The usual mail programs, in the order they are tried.
std::vector<CString> DefaultMailerCandidates();
// The mailto handler, else the first of candidates found along path
// (empty: $PATH), as a full path; empty when none is installed.
CString FindDefaultMailer(const std::vector<CString>& candidates = DefaultMailerCandidates(),
                          const CString& path = CString(), const CString& desktopFile = CString());

// One POP3 account found in a profile's prefs.js. No password is ever read.
struct CImportedAccount {
  CString server;
  int port = 0;  // 0: the file named none
  CString userName;
  CString mailAddress;
  BOOL tls = FALSE;  // TLS from the first byte (the profile's socket type 3)
};
// The POP3 accounts of one prefs.js text, in the order of its account list
// (mail.accountmanager.accounts), else in server order.
std::vector<CImportedAccount> ParseThunderbirdPrefs(const CStringA& prefsText);
// The profile folders listed in profiles.ini of a Thunderbird folder
// (default ~/.thunderbird/), in the file's order.
std::vector<CString> FindThunderbirdProfiles(const CString& thunderbirdDir = CString());
// Appends the POP3 accounts of every profile to accounts (server, port,
// user name, address, TLS; everything else stays at its default). Returns
// how many were added.
int ImportMailAccounts(CMailAccountArray& accounts, const CString& thunderbirdDir = CString());
