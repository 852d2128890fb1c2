// The web browsers that links may be opened with. The list always holds
// two pseudo entries, the desktop's default browser (name "") first and a
// program given by path (name "(path)") last; between them each browser
// this machine has, found as the desktop entries that handle http links.
// The known browsers come in their table order with their private-window
// switch; others follow without one. The settings store an entry's name,
// which for a found browser is its desktop entry id. GUI thread.
#pragma once

#include <vector>

#include "core/desktop_entry.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The pseudo entries' names.
inline constexpr const wchar_t* kBrowserDefaultName = L"";
inline constexpr const wchar_t* kBrowserByPathName = L"(path)";

struct CBrowserInfo {
  BOOL m_bPresent = FALSE;  // found on this machine, or a pseudo entry: only these are offered
  CString m_strName;        // the settings' key: "", "(path)" or the desktop entry id
  CString m_strPrivateSwitch;  // one argument for a private window; empty when none is known
  CString m_strDisplayName;
  CString m_strPath;                // the program's full path
  std::vector<CString> m_arrArgs;   // the desktop entry's own arguments, before any of ours
  CString m_strIconPath;            // the theme icon's file; empty for the pseudo entries
  int m_nIconId = 0;                // the pseudo entries' icon resource
  CString m_strLegacyName;          // the name an older list stored for this browser
};

// A browser the list knows: the program names it is installed under, its
// private-window switch and the name an older list stored it by.
struct CKnownBrowser {
  std::vector<const wchar_t*> programs;
  const wchar_t* privateSwitch;
  const wchar_t* legacyName;
};
// The browsers known, in list order.
const std::vector<CKnownBrowser>& KnownBrowsers();

// Where the enumeration looks: the desktop's folders and the program
// search path (empty: $PATH).
struct CBrowserSearch {
  CXdgDirs dirs;
  CString searchPath;
  static CBrowserSearch FromEnvironment();
};

class CBrowserInfoArray {
 public:
  CBrowserInfoArray() = default;
  CBrowserInfoArray(const CBrowserInfoArray&) = delete;
  CBrowserInfoArray& operator=(const CBrowserInfoArray&) = delete;

  // Rebuilds the list from the desktop's entries; returns the index of the
  // "(path)" entry (the last). Entries found earlier are gone afterwards.
  int Enumerate();
  int Enumerate(const CBrowserSearch& search, const std::vector<CKnownBrowser>& known = KnownBrowsers());

  // Takes one desktop entry that handles http links: fills the first known
  // entry of its program that is not present yet (true), else appends it
  // as an unknown browser (false). An entry whose program is not installed
  // is not taken (false).
  bool AddFound(const CDesktopEntry& entry, const CBrowserSearch& search);

  // The entry of that name: the settings' key exactly, else a found
  // browser whose display name or older name equals it (case ignored), as
  // an older list stored them. Null when none.
  const CBrowserInfo* FindByName(const CString& name) const;
  int FindIndexByName(const CString& name) const;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_arr.size()); }
  const CBrowserInfo& GetAt(INT_PTR i) const { return m_arr.at(static_cast<size_t>(i)); }
  int GetPathIndex() const { return m_nPathIndex; }
  // The default browser's program; empty when the desktop names none.
  const CString& GetDefaultPath() const { return m_strDefaultPath; }
  // The default browser's own arguments from its desktop entry.
  const std::vector<CString>& GetDefaultArgs() const { return m_defaultArgs; }

 private:
  void Fill(CBrowserInfo& b, const CDesktopEntry& entry, const CString& program, const CBrowserSearch& search);

  std::vector<CBrowserInfo> m_arr;
  std::vector<std::vector<CString>> m_knownPrograms;  // per entry; empty for others
  int m_nPathIndex = -1;
  CString m_strDefaultPath;
  std::vector<CString> m_defaultArgs;
};

// The program of the desktop's default browser: the first word of the
// Exec line of mimeapps.list's default for http links, found along the
// search path. FALSE, leaving path unchanged, when the desktop names none
// or its program is not installed.
BOOL GetDefaultBrowserPath(CString& path);
BOOL GetDefaultBrowserPath(CString& path, const CBrowserSearch& search, std::vector<CString>* args = nullptr);
