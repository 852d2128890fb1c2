#include "controls/wx_dialog_font.h"

#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/window.h>

wxFont GetDialogFont() {
  // Looked up once: the font list does not change under a running program
  // in a way the dialogs would follow.
  static const wxFont font = [] {
    if (wxFontEnumerator::IsValidFacename("Meiryo UI")) return wxFont(wxFontInfo(9).FaceName("Meiryo UI"));
    wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    f.SetPointSize(9);
    return f;
  }();
  return font;
}

namespace {

void SetFontOfAll(wxWindow* window, const wxFont& font) {
  window->SetFont(font);
  for (wxWindow* child : window->GetChildren())
    if (!child->IsTopLevel()) SetFontOfAll(child, font);
}

}  // namespace

void ApplyDialogFont(wxWindow* window) {
  if (window) SetFontOfAll(window, GetDialogFont());
}
