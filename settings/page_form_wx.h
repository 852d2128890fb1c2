// Helpers of the settings sheet's forms: a page's panel loaded from its
// XRC file, a control made by the program put in the form's placeholder,
// and the dialogs' face on every control of a form. GUI thread.
#pragma once

#include <span>
#include <string>

#include "controls/xrc_form.h"

class wxPanel;
class wxWindow;

// Loads the panel named name from file (relative to res/xrc) into panel,
// made with the default constructor, as a child of parent; ids maps the
// form's names first. False, with a system-log line, when it could not.
bool LoadXrcPanel(wxPanel* panel, wxWindow* parent, const std::string& file, const char* name,
                  std::span<const CXrcControlId> ids);
// Puts control in the place of the form's "unknown" object of that name.
bool AttachToForm(wxWindow* form, const char* name, wxWindow* control);
// The dialogs' font ("Meiryo UI" 9 pt or the system's) on window and
// every child of it.
void ApplyDialogFont(wxWindow* window);
// The form's smallest size from its content as it is now (after the font
// or a control changed).
void FitFormToContent(wxWindow* form);
