// The desktop's plain-text registries of applications, read by our own
// parser: desktop entries ("<data dir>/applications/*.desktop"), the
// default applications of mimeapps.list, and the icon theme's files.
// Nothing here runs a program or a shell; a desktop entry's Exec line is
// split into words by the entry format's own quoting rules. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/cstring.h"

// Where the desktop's files are: $XDG_DATA_HOME and $XDG_DATA_DIRS, then
// $XDG_CONFIG_HOME and $XDG_CONFIG_DIRS, each with the defaults the base
// directory rules give when unset or not absolute.
struct CXdgDirs {
  std::vector<CString> dataDirs;    // the user's first
  std::vector<CString> configDirs;  // the user's first
  static CXdgDirs FromEnvironment();
};

// One application's desktop entry, as far as choosing and starting it needs.
struct CDesktopEntry {
  CString id;           // "firefox-esr.desktop"
  CString name;         // Name[<language>] when there is one, else Name
  std::vector<CString> exec;  // the Exec line's words, field codes dropped
  CString icon;         // a theme icon name or an absolute path
  std::vector<CString> mimeTypes;
  bool noDisplay = false;
  bool hidden = false;  // Hidden=true: the entry counts as deleted
};

// Parses the "[Desktop Entry]" group of a desktop file's text. language
// picks the localised Name ("ja" takes Name[ja], then Name[ja_JP]).
// Nothing when the group is missing, it is not an application or it has
// no Exec.
std::optional<CDesktopEntry> ParseDesktopEntry(const std::string& text, const CString& id,
                                               const char* language = "ja");

// An Exec value split into words: blanks separate, double quotes group and
// take \" \` \$ \\ as escapes, the field codes (%f %F %u %U %i %c %k and the
// old ones) are dropped and %% is one %. An unclosed quote gives nothing.
std::optional<std::vector<CString>> SplitExecLine(const std::string& value);

// A command line typed in the settings split into words without a shell:
// blanks separate, '...' keeps everything, "..." takes \" and \\, a
// backslash outside quotes takes the next character. Nothing when a quote
// is left open.
std::optional<std::vector<CString>> SplitCommandWords(const CString& text);

// The address of an internet shortcut: the "[Desktop Entry]" group's URL
// when its Type is Link and the address is a file:, http: or https: one.
// Nothing otherwise. ReadLinkEntryUrl reads the file first (nothing when
// it is missing or unreadable).
std::optional<CString> ParseLinkEntryUrl(const std::string& text);
std::optional<CString> ReadLinkEntryUrl(const CString& path);

// The entry of a desktop file id, from the first data folder that has it
// ("a-b.desktop" is also looked for as "a/b.desktop"). Nothing when no
// folder has it, it cannot be parsed or it is hidden. An id holding '/'
// or ".." is refused.
std::optional<CDesktopEntry> FindDesktopEntry(const CString& id, const CXdgDirs& dirs);

// Every visible application entry that declares mimeType, each id once
// (an earlier folder's entry shadows a later one, a hidden one removes
// it), in folder order and by id within a folder.
std::vector<CDesktopEntry> FindDesktopEntriesFor(const CString& mimeType, const CXdgDirs& dirs);

// The desktop's default application id for mimeType as the desktop's own
// query finds it: the first installed id under "[Default Applications]"
// of the mimeapps.list files (the user's configuration, the system's
// configuration, then the data folders' applications/mimeapps.list and
// their older defaults.list), skipping ids named under
// "[Removed Associations]" of an earlier file. Empty when none is named.
CString QueryDefaultApplication(const CString& mimeType, const CXdgDirs& dirs);

// The file of a theme icon for a small size: an absolute path as it is,
// else the hicolor theme's apps icons (the size asked first, then the
// nearest sizes, then scalable) of each data folder, then their pixmaps
// folders. Empty when none
// exists.
CString FindIconFile(const CString& icon, const CXdgDirs& dirs, int size = 16);
