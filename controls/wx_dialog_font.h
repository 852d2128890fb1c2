// The font of the program's dialogs, pages and notice boxes: "Meiryo UI"
// at 9 points, or the system's UI font at that size where it is not
// installed. GUI thread.
#pragma once

#include <wx/font.h>

wxFont GetDialogFont();
