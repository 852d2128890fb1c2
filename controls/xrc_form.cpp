#include "controls/xrc_form.h"

#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <set>

#include "app/app_log.h"
#include "controls/res_folder.h"

namespace {

// Each file once per process: the resource keeps what it loaded.
bool EnsureLoaded(const std::string& path) {
  static std::set<std::string> loaded;
  static bool handlers = false;
  if (!handlers) {
    wxXmlResource::Get()->InitAllHandlers();
    handlers = true;
  }
  if (loaded.count(path)) return true;
  if (!wxFileName::FileExists(wxString::FromUTF8(path))) {
    AppLogLine("CXrcForm - the form file %s is missing", path.c_str());
    return false;
  }
  // A broken file is our log's line, not a toolkit message box.
  wxLogNull quiet;
  if (!wxXmlResource::Get()->LoadFile(wxFileName(wxString::FromUTF8(path)))) {
    AppLogLine("CXrcForm - the form file %s could not be read", path.c_str());
    return false;
  }
  loaded.insert(path);
  return true;
}

}  // namespace

std::string CXrcForm::PathOf(const std::string& file) { return GetResFolder() + "/xrc/" + file; }

bool CXrcForm::MapIds(std::span<const CXrcControlId> ids) {
  bool ok = true;
  for (const CXrcControlId& c : ids) {
    // The name's id is fixed on first use: a later form with the same name
    // and another id is a mistake in the tables.
    const int got = wxXmlResource::GetXRCID(c.name, c.id);
    if (got != c.id) {
      AppLogLine("CXrcForm - the control name %s has id %d, not %d", c.name, got, c.id);
      ok = false;
    }
  }
  return ok;
}

namespace {

// Maps the ids, reads the file once, then has load make the form named
// name out of it.
template <class Load>
bool LoadForm(const std::string& file, const char* name, std::span<const CXrcControlId> ids, Load load) {
  if (!CXrcForm::MapIds(ids)) return false;
  const std::string path = CXrcForm::PathOf(file);
  if (!EnsureLoaded(path)) return false;
  wxLogNull quiet;
  if (!load(*wxXmlResource::Get())) {
    AppLogLine("CXrcForm - the form %s is not in %s", name, path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool CXrcForm::LoadDialog(wxDialog* dialog, wxWindow* parent, const std::string& file, const char* name,
                          std::span<const CXrcControlId> ids) {
  return LoadForm(file, name, ids, [&](wxXmlResource& res) { return res.LoadDialog(dialog, parent, name); });
}

bool CXrcForm::LoadPanel(wxPanel* panel, wxWindow* parent, const std::string& file, const char* name,
                         std::span<const CXrcControlId> ids) {
  return LoadForm(file, name, ids, [&](wxXmlResource& res) { return res.LoadPanel(panel, parent, name); });
}

bool CXrcForm::AttachControl(wxWindow* form, const char* name, wxWindow* control) {
  return wxXmlResource::Get()->AttachUnknownControl(name, control, form);
}

void CXrcForm::FitToContent(wxWindow* form) {
  // The loader fixed the form's smallest size with the font it was made
  // in; a sheet that fits its pages must see the size of the face shown.
  if (!form->GetSizer()) return;
  form->SetMinSize(wxDefaultSize);
  form->InvalidateBestSize();
  form->SetMinSize(form->GetSizer()->GetMinSize());
  form->Layout();
}
