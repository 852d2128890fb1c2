// A window's own boxes: a notice or a question about what the window
// itself is doing (a row to delete, a folder to move), shown over it and
// answered before the window goes on. The type is MessageBox's: the
// buttons, the icon and the default button, in the flags the windows
// pass; the answer is the button's id. The boxes the application asks
// for go through its boxes port, and the link opener has a box of its own
// (CExMessageBox); everything else uses ShowWindowBox
// (controls/window_box_wx.h). These are the box's rules, without a
// toolkit.
#pragma once

#include "platform/types.h"

// The buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
// The icon.
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
// The default button: the first unless one of these says otherwise.
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;

// The answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class CWindowBoxIcon { kNone, kError, kQuestion, kWarning, kInformation };

struct CWindowBoxForm {
  // The buttons' answers, left to right (one to three).
  int buttons[3] = {IDOK, 0, 0};
  int buttonCount = 1;
  // The answer of the default button, and of Escape or the close box
  // (Cancel, or No where there is no Cancel; OK in a box of OK alone).
  int defaultAnswer = IDOK;
  int escapeAnswer = IDOK;
  CWindowBoxIcon icon = CWindowBoxIcon::kNone;
};

// The form of a box of that type; an unknown button set is OK alone.
CWindowBoxForm WindowBoxForm(UINT type);
// The answer of a box of that type that ended with result: a box ended
// from outside (a test, the window under it closing) answers as Escape
// does.
int WindowBoxAnswer(UINT type, int result);
// A button's label.
const wchar_t* WindowBoxButtonText(int answer);
