/*
 * Fills an already constructed page from its XRC form, loading each form file once per run and
 * returning false after any failed step.
 */
#include "settings/xrc_page_wx.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/panel.h>

#include <set>

#include "app/app_log.h"

bool LoadPageForm(wxPanel* page, wxWindow* parent, const std::string& file, const char* name,
                  std::span<const CXrcControlId> ids) {
  static std::set<std::string> loaded;
  if (!CXrcForm::MapIds(ids)) return false;
  wxXmlResource* res = wxXmlResource::Get();
  res->InitAllHandlers();
  const std::string path = CXrcForm::PathOf(file);
  // Silences wx's own messages until return; load failures go to the application log instead.
  wxLogNull quiet;
  if (!loaded.count(path)) {
    if (!wxFileName::FileExists(wxString::FromUTF8(path)) || !res->LoadFile(wxFileName(wxString::FromUTF8(path)))) {
      AppLogLine("LoadPageForm - the form file %s is missing or cannot be read", path.c_str());
      return false;
    }
    // Recorded only after success, so a failed file is tried again next time.
    loaded.insert(path);
  }
  if (!res->LoadPanel(page, parent, name)) {
    AppLogLine("LoadPageForm - the form %s is not in %s", name, path.c_str());
    return false;
  }
  return true;
}
