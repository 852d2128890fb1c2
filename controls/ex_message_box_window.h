// CExMessageBox: the small modal box of the link opener: an icon, a text
// the box grows or shrinks to (wrapped at the edge, not at blanks, so a
// long address or Japanese text fills its lines), and OK or OK and Cancel.
// The rules are ex_message_box.h. GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "controls/ex_message_box.h"
#include "platform/cstring.h"

class CExMessageBox : public wxDialog {
 public:
  // mode: kExBoxOkCancel or kExBoxOkOnly; icon: may be invalid (none).
  CExMessageBox(wxWindow* parent, const CString& text, const CString& caption, int mode,
                const wxBitmap& icon = wxBitmap());
  // wxID_OK or wxID_CANCEL.
  int DoModal();
};

// Shows the box and waits: wxID_OK or wxID_CANCEL.
int ShowExMessageBox(wxWindow* parent, const CString& text, const CString& caption, int mode,
                     const wxBitmap& icon = wxBitmap());
