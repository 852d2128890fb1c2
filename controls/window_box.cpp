/*
 * Turns a MessageBox type into a form of buttons, default, escape answer and icon, and turns the
 * result of a finished box back into one of that form's answers. WindowBoxAnswer rebuilds the form
 * from the type, so both ends must be given the same type.
 */
#include "controls/window_box.h"

CWindowBoxForm WindowBoxForm(UINT type) {
  CWindowBoxForm f;
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      f.buttons[0] = IDOK;
      f.buttons[1] = IDCANCEL;
      f.buttonCount = 2;
      f.escapeAnswer = IDCANCEL;
      break;
    case MB_YESNOCANCEL:
      f.buttons[0] = IDYES;
      f.buttons[1] = IDNO;
      f.buttons[2] = IDCANCEL;
      f.buttonCount = 3;
      f.escapeAnswer = IDCANCEL;
      break;
    case MB_YESNO:
      f.buttons[0] = IDYES;
      f.buttons[1] = IDNO;
      f.buttonCount = 2;
      f.escapeAnswer = IDNO;
      break;
    default:
      break;
  }
  // MB_YESNO with MB_DEFBUTTON3 gives 2, not below its count of 2, so Yes becomes the default.
  int def = 0;
  if (type & MB_DEFBUTTON3)
    def = 2;
  else if (type & MB_DEFBUTTON2)
    def = 1;
  // A default past the last button falls back to the first, as MessageBox does.
  if (def >= f.buttonCount) def = 0;
  f.defaultAnswer = f.buttons[def];
  // Compared as a whole value: MB_ICONWARNING (0x30) contains the bits of both MB_ICONERROR and
  // MB_ICONQUESTION.
  switch (type & 0xF0) {
    case MB_ICONERROR: f.icon = CWindowBoxIcon::kError; break;
    case MB_ICONQUESTION: f.icon = CWindowBoxIcon::kQuestion; break;
    case MB_ICONWARNING: f.icon = CWindowBoxIcon::kWarning; break;
    case MB_ICONINFORMATION: f.icon = CWindowBoxIcon::kInformation; break;
    default: break;
  }
  return f;
}

const wchar_t* WindowBoxButtonText(int answer) {
  switch (answer) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"キャンセル";
    case IDYES: return L"はい(&Y)";
    case IDNO: return L"いいえ(&N)";
    default: return L"";
  }
}

int WindowBoxAnswer(UINT type, int result) {
  const CWindowBoxForm form = WindowBoxForm(type);
  for (int i = 0; i < form.buttonCount; ++i)
    if (form.buttons[i] == result) return result;
  // IDCANCEL from an MB_YESNO box matches neither button and becomes IDNO.
  return form.escapeAnswer;
}
