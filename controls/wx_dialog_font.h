// The font of the program's dialogs, pages and notice boxes: "Meiryo UI"
// at 9 points, or the system's UI font at that size where it is not
// installed. GUI thread.
#pragma once

#include <wx/font.h>

class wxWindow;

wxFont GetDialogFont();
// That font on window and every child of it that is not a window of its
// own (a box or dialog it owns keeps its face): a form's controls are made
// before the font reaches them.
void ApplyDialogFont(wxWindow* window);
