#include "controls/view_font_wx.h"

#include <wx/settings.h>

#include "controls/wx_text.h"

bool MakeViewFont(const CViewFontSpec& spec, wxFont& font) {
  if (!spec.IsCreatable()) return false;
  wxFont made;
  if (spec.face.IsEmpty()) {
    made = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    made.SetFractionalPointSize(spec.Points());
  } else {
    // Made from its description, not by SetFaceName: that refuses a face
    // the font list lacks, which the desktop's matching would stand in for.
    made = wxFont(wxFontInfo(spec.Points()).FaceName(ToWx(spec.face)));
  }
  if (!made.IsOk()) return false;
  font = made;
  return true;
}
