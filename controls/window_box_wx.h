// The box of a window's own notices and questions (controls/window_box.h):
// text, caption and MessageBox's type, the answer IDOK, IDCANCEL, IDYES or
// IDNO. A wx dialog of its own (not the desktop's native box), so that it
// shows the program's font and labels and a test can answer it like any
// other dialog. GUI thread; it waits for the answer.
#pragma once

#include "controls/window_box.h"
#include "platform/cstring.h"

class wxDialog;
class wxWindow;

int ShowWindowBox(wxWindow* parent, const CString& text, const CString& caption, UINT type);

// The box made but not shown (the window tests look at it).
wxDialog* MakeWindowBox(wxWindow* parent, const CString& text, const CString& caption, UINT type);
