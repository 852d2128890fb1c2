// Loads a settings page's fixed form (a wxPanel of an XRC file under
// res/xrc/) into the page's own panel object, the system's numeric ids
// mapped to the form's names first, as CXrcForm does for dialogs. False,
// with a system-log line, when the file is missing or broken or the form
// is not in it. GUI thread.
#pragma once

#include <span>
#include <string>

#include "controls/xrc_form.h"

class wxPanel;
class wxWindow;

bool LoadPageForm(wxPanel* page, wxWindow* parent, const std::string& file, const char* name,
                  std::span<const CXrcControlId> ids);
