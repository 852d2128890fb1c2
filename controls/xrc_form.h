// CXrcForm: a window laid out by a fixed form, an XRC file of the resource
// folder (res/xrc/<folder>/<form>.xrc). Before the first form loads, the
// system's numeric control ids are mapped to the names the files use, so a
// control named "IDC_ABOUT_VERSION" gets id 1220 and the window code finds
// it by either. GUI thread.
#pragma once

#include <wx/xrc/xmlres.h>

#include <span>
#include <string>

class wxDialog;
class wxPanel;
class wxWindow;

// A control's name in the forms and the system's id for it.
struct CXrcControlId {
  const char* name;
  int id;
};

class CXrcForm {
 public:
  // Loads the form named name from file (relative to res/xrc, such as
  // "program/about_dlg.xrc") into dialog, made with the default
  // constructor; ids maps the form's names first. False, with a system-log
  // line, when the file is missing or broken, the form is not in it, or a
  // name is already taken by another id.
  static bool LoadDialog(wxDialog* dialog, wxWindow* parent, const std::string& file, const char* name,
                         std::span<const CXrcControlId> ids = {});

  // The same for a form that is a panel (a settings page, a pane of a
  // frame): loaded into panel, made with the default constructor, as a
  // child of parent.
  static bool LoadPanel(wxPanel* panel, wxWindow* parent, const std::string& file, const char* name,
                        std::span<const CXrcControlId> ids = {});

  // Puts control in the place of the form's "unknown" object of that name.
  static bool AttachControl(wxWindow* form, const char* name, wxWindow* control);
  // The form's smallest size from its content as it is now (after the
  // font or a control changed).
  static void FitToContent(wxWindow* form);

  // Gives each name its id; false (and a system-log line) when a name
  // already has another one.
  static bool MapIds(std::span<const CXrcControlId> ids);

  // The control of that name in form (the window or one of its children),
  // null when there is none or it is of another class.
  template <typename T = wxWindow>
  static T* Find(wxWindow* form, const char* name) {
    return dynamic_cast<T*>(form->FindWindow(wxXmlResource::GetXRCID(name)));
  }

  // The full path of a form's file.
  static std::string PathOf(const std::string& file);
};
