// Text between the system's CString (wide, 32-bit wchar_t) and wx. The
// one place where the two meet, so that every window converts alike.
#pragma once

#include <wx/string.h>

#include "platform/cstring.h"

inline wxString ToWx(const CString& s) { return wxString(s.GetString()); }

inline CString FromWx(const wxString& s) { return CString(s.wc_str()); }

// Box texts keep the system's CR LF line ends; GTK wants LF alone (a CR
// shows as a box of its own).
inline wxString ToWxBoxText(const CString& s) {
  wxString t = ToWx(s);
  t.Replace("\r\n", "\n");
  return t;
}
