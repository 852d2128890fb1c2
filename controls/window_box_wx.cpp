#include "controls/window_box_wx.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <memory>

#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"

namespace {

wxArtID ArtOf(CWindowBoxIcon icon) {
  switch (icon) {
    case CWindowBoxIcon::kError: return wxART_ERROR;
    case CWindowBoxIcon::kQuestion: return wxART_QUESTION;
    case CWindowBoxIcon::kWarning: return wxART_WARNING;
    case CWindowBoxIcon::kInformation: return wxART_INFORMATION;
    case CWindowBoxIcon::kNone: break;
  }
  return wxArtID();
}

// The box's answers are wx ids of their own, so that Enter and Escape
// reach the buttons the form names.
constexpr int kAnswerBase = wxID_HIGHEST + 1;

}  // namespace

wxDialog* MakeWindowBox(wxWindow* parent, const CString& text, const CString& caption, UINT type) {
  const CWindowBoxForm form = WindowBoxForm(type);
  auto* dlg = new wxDialog(parent, wxID_ANY, ToWx(caption), wxDefaultPosition, wxDefaultSize,
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  dlg->SetFont(GetDialogFont());
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  const int gap = dlg->FromDIP(12);
  if (form.icon != CWindowBoxIcon::kNone) {
    // The art provider's message icons are the desktop's dialog icons.
    const wxBitmap bmp = wxArtProvider::GetBitmap(ArtOf(form.icon), wxART_MESSAGE_BOX);
    if (bmp.IsOk()) body->Add(new wxStaticBitmap(dlg, wxID_ANY, bmp), 0, wxRIGHT, gap);
  }
  // The text as it stands: an "&" in a path is no mnemonic.
  body->Add(new wxStaticText(dlg, wxID_ANY, wxControl::EscapeMnemonics(ToWxBoxText(text))), 1, wxALIGN_CENTER_VERTICAL);
  top->Add(body, 1, wxEXPAND | wxALL, gap);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  for (int i = 0; i < form.buttonCount; ++i) {
    const int answer = form.buttons[i];
    auto* b = new wxButton(dlg, kAnswerBase + answer, ToWx(CString(WindowBoxButtonText(answer))));
    // Bound on the box: a click and Escape's emulated click both reach it.
    dlg->Bind(wxEVT_BUTTON, [dlg, answer](wxCommandEvent&) { dlg->EndModal(answer); }, kAnswerBase + answer);
    row->Add(b, 0, wxLEFT, dlg->FromDIP(6));
    if (answer == form.defaultAnswer) {
      b->SetDefault();
      b->SetFocus();
    }
  }
  top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  dlg->SetEscapeId(kAnswerBase + form.escapeAnswer);
  const int escape = form.escapeAnswer;
  dlg->Bind(wxEVT_CLOSE_WINDOW, [dlg, escape](wxCloseEvent&) { dlg->EndModal(escape); });
  dlg->SetSizerAndFit(top);
  CentreInWorkArea(dlg, parent);
  return dlg;
}

int ShowWindowBox(wxWindow* parent, const CString& text, const CString& caption, UINT type) {
  std::unique_ptr<wxDialog> dlg(MakeWindowBox(parent, text, caption, type));
  return WindowBoxAnswer(type, dlg->ShowModal());
}
