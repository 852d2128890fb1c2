// The tests' way into the hidden main window's private state: the access
// flags and bookkeeping a test sets up before it drives the window, and
// the pass phrase's field itself.
#pragma once

#include "app/main_wnd.h"

class CMainWndTestAccess {
 public:
  static CAccessState& State(CMainWnd& wnd) { return wnd.m_access; }
};

inline CAccessState& AccessStateOf(CMainWnd& wnd) { return CMainWndTestAccess::State(wnd); }
