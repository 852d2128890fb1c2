// The web browsers that links may be opened with: the ones installed on
// this machine, found by their program names along PATH, and the desktop's
// default browser (the handler of http links). The settings name a browser
// by its name; the link-opening code looks it up here. GUI thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

struct CBrowserInfo {
  CString m_strName;           // as the settings name it ("Firefox")
  CString m_strPath;           // the program's full path
  CString m_strPrivateSwitch;  // the argument for a private window; empty when none is known
};

// A browser the enumeration looks for: its name, the program names it is
// installed under (first found wins) and its private-window argument.
struct CKnownBrowser {
  const wchar_t* name;
  std::vector<const wchar_t*> programs;
  const wchar_t* privateSwitch;
};
// The browsers looked for, in the order they are listed.
const std::vector<CKnownBrowser>& KnownBrowsers();

class CBrowserInfoArray {
 public:
  // Fills the list anew: each known browser found along $PATH, then the
  // desktop's default browser when it is none of those.
  void Enumerate();
  // The same with the places given: searchPath in place of $PATH, and
  // defaultPath as the default browser's program (empty: none).
  void Enumerate(const std::vector<CKnownBrowser>& known, const CString& searchPath, const CString& defaultPath);

  // The browser of that name (case ignored), or null.
  const CBrowserInfo* FindByName(const CString& name) const;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_arr.size()); }
  const CBrowserInfo& GetAt(INT_PTR i) const { return m_arr.at(static_cast<size_t>(i)); }
  // The default browser's program; empty when the desktop names none.
  const CString& GetDefaultPath() const { return m_strDefaultPath; }

 private:
  std::vector<CBrowserInfo> m_arr;
  CString m_strDefaultPath;
};

// The program of the desktop's default browser (its handler of http
// links). FALSE, leaving path unchanged, when the desktop names none or
// its program is not installed.
BOOL GetDefaultBrowserPath(CString& path);
