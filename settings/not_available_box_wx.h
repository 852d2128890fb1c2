// The box of a settings button whose window is not built yet (the spam
// list, the new-arrival dialogs, the sound test without a sound player):
// pressed, the button says why nothing opens instead of doing nothing;
// and the pages' other notices that ask nothing (a log not written yet).
// A modeless notice over the page's sheet (one OK); it deletes itself
// when it ends. GUI thread.
#pragma once

#include "platform/cstring.h"

class wxWindow;
class CCountdownMsgBox;

// The box's caption, and its text for the window named what.
inline constexpr const wchar_t* kNotAvailableCaption = L"Quillon - まだ使えません";
CString NotAvailableText(const CString& what);

// Shows the box for what over page's top-level window; the box.
CCountdownMsgBox* ShowNotAvailableBox(wxWindow* page, const CString& what);

// A page's notice of the same kind (caption, text, one OK; the warning
// icon when asked, else the information icon); the box.
CCountdownMsgBox* ShowPageNotice(wxWindow* page, const CString& caption, const CString& text, bool warning = false);
