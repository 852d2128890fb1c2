// The user's folders and path helpers. Paths in the program are CStrings
// with '/' separators; the system sees them as UTF-8 bytes (ToNativePath).
// Folder results end with '/' and are empty when the folder cannot be
// determined. All functions are thread-safe and read the environment
// afresh on every call.
#pragma once

#include <string>

#include "platform/cstring.h"
#include "platform/types.h"

constexpr wchar_t kPathSeparator = L'/';

// $HOME, else the password database's home folder.
CString GetHomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config/.
CString GetConfigFolder();
// $TMPDIR when it is an absolute path, else /tmp/.
CString GetUserTempFolder();
// XDG_DOWNLOAD_DIR from user-dirs.dirs in the config folder ("$HOME/..."
// or an absolute path), else ~/Downloads/.
CString GetDownloadsFolder();
// The running program file (/proc/self/exe) as native bytes; empty when it
// cannot be read.
std::string GetExePath();

// Creates path and every missing parent with the given mode (less the
// umask). true when the folder exists afterwards.
bool CreateDirectoryTree(const CString& path, unsigned mode = 0777);

// CString <-> the bytes the system uses for a path. Names that are not
// valid UTF-8 survive the round trip: each such byte becomes a lone
// surrogate U+DC80..U+DCFF in the CString and goes back as the same byte.
std::string ToNativePath(const CString& path);
CString FromNativePath(const std::string& path);

// a + '/' + b with exactly one separator between them. b is always
// appended (a leading '/' of b does not make it replace a); an empty a
// gives b, an empty b gives a.
CString JoinPath(const CString& a, const CString& b);
// path with a trailing '/' added unless it is empty or has one.
CString WithTrailingSeparator(const CString& path);
