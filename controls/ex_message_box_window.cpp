/*
 * Builds the message box in its constructor: the text is wrapped with the dialog's own font, its
 * line count gives a height, and LayoutExMessageBox turns that into the places of the controls.
 * The buttons may then widen the box beyond that layout. ShowExMessageBox makes the box on the
 * stack and runs it, so the dialog is gone when the answer is returned.
 */
#include "controls/ex_message_box_window.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"

CExMessageBox::CExMessageBox(wxWindow* parent, const CString& text, const CString& caption, int mode,
                             const wxBitmap& icon) {
  wxDialog::Create(parent, wxID_ANY, ToWx(caption), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP);
  SetFont(GetDialogFont());
  // Four by eight dialog units are one average character cell, so this gives the base units of the
  // font. The font must be set before this line, or the places would be scaled to another one.
  const wxSize base = ConvertDialogToPixels(wxSize(4, 8));
  const CDialogUnits du{base.x, base.y};
  const std::vector<CString> lines = WrapBoxText(
      text, ExMessageBoxTextWidth(du), [this](const CString& s) { return GetTextExtent(ToWx(s)).x; }, false);
  wxString joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + ToWx(lines[i]);
  const CExMessageBoxLayout l =
      LayoutExMessageBox(mode, !text.IsEmpty(), static_cast<int>(lines.size()) * GetCharHeight(), du);

  if (icon.IsOk()) {
    auto* bitmap = new wxStaticBitmap(this, wxID_ANY, icon);
    bitmap->SetSize(l.icon.left, l.icon.top, l.icon.Width(), l.icon.Height());
  }
  // The text is shown as it stands: an "&" in an address is no mnemonic.
  auto* label = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(joined), wxDefaultPosition,
                                 wxDefaultSize, wxST_NO_AUTORESIZE);
  label->SetSize(l.text.left, l.text.top, l.text.Width(), l.text.Height());
  auto* ok = new wxButton(this, wxID_OK, "OK");
  auto* cancel = new wxButton(this, wxID_CANCEL, L"キャンセル");
  // The toolkit's padding may ask more room than the form gives: OK grows
  // to the left, Cancel to the right, and the box with it.
  int width = l.clientWidth;
  const int margin = l.clientWidth - l.cancel.right;
  const int okNeed = std::max(0, ok->GetBestSize().x - l.ok.Width());
  // The left edge moves by what the width gains, so OK's right edge stays put and the gap to
  // Cancel is kept.
  ok->SetSize(l.ok.left - okNeed, l.ok.top, l.ok.Width() + okNeed, l.ok.Height());
  const int cancelNeed = std::max(0, cancel->GetBestSize().x - l.cancel.Width());
  cancel->SetSize(l.cancel.left, l.cancel.top, l.cancel.Width() + cancelNeed, l.cancel.Height());
  // With Cancel 10 pixels too narrow the box widens by 10, which keeps the form's right margin; a
  // hidden Cancel must not widen it.
  if (l.showCancel) width = std::max(width, l.cancel.right + cancelNeed + margin);
  cancel->Show(l.showCancel);
  ok->SetDefault();
  ok->SetFocus();
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
  SetClientSize(width, l.clientHeight);
  CentreInWorkArea(this, parent);
}

int CExMessageBox::DoModal() { return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL; }

int ShowExMessageBox(wxWindow* parent, const CString& text, const CString& caption, int mode, const wxBitmap& icon) {
  CExMessageBox box(parent, text, caption, mode, icon);
  return box.DoModal();
}
