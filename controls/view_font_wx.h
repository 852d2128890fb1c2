// The point font a window makes of a view-page font setting
// (app/view_fonts.h). GUI thread.
#pragma once

#include <wx/font.h>

#include "app/view_fonts.h"

// The spec's face (the desktop's own face when it names none) at its size,
// into font; false, and font untouched, when the size cannot be made. A
// face that is not installed is kept by name: the desktop's font matching
// draws with the face that stands in for it.
bool MakeViewFont(const CViewFontSpec& spec, wxFont& font);
