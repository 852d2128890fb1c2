#include "settings/page_form_wx.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/panel.h>

#include <set>

#include "app/app_log.h"
#include "controls/wx_dialog_font.h"

bool LoadXrcPanel(wxPanel* panel, wxWindow* parent, const std::string& file, const char* name,
                  std::span<const CXrcControlId> ids) {
  if (!CXrcForm::MapIds(ids)) return false;
  const std::string path = CXrcForm::PathOf(file);
  // Each file once per process: the resource keeps what it loaded.
  static std::set<std::string> loaded;
  wxLogNull quiet;
  wxXmlResource::Get()->InitAllHandlers();
  if (!loaded.count(path)) {
    if (!wxFileName::FileExists(wxString::FromUTF8(path)) ||
        !wxXmlResource::Get()->LoadFile(wxFileName(wxString::FromUTF8(path)))) {
      AppLogLine("LoadXrcPanel - the form file %s is missing or could not be read", path.c_str());
      return false;
    }
    loaded.insert(path);
  }
  if (!wxXmlResource::Get()->LoadPanel(panel, parent, name)) {
    AppLogLine("LoadXrcPanel - the form %s is not in %s", name, path.c_str());
    return false;
  }
  return true;
}

bool AttachToForm(wxWindow* form, const char* name, wxWindow* control) {
  return wxXmlResource::Get()->AttachUnknownControl(name, control, form);
}

void ApplyDialogFont(wxWindow* window) {
  const wxFont font = GetDialogFont();
  window->SetFont(font);
  for (wxWindow* child : window->GetChildren()) ApplyDialogFont(child);
}

void FitFormToContent(wxWindow* form) {
  // The loader fixed the form's smallest size with the font it was made
  // in; a sheet that fits its pages must see the size of the face shown.
  if (!form->GetSizer()) return;
  form->SetMinSize(wxDefaultSize);
  form->InvalidateBestSize();
  form->SetMinSize(form->GetSizer()->GetMinSize());
  form->Layout();
}
