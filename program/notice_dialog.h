// CNoticeDialog: a notice box that does not hold its caller: it shows and
// returns, and tells onClose when it goes. GUI thread.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <functional>

class CNoticeDialog : public wxDialog {
 public:
  CNoticeDialog(const wxString& text, std::function<void()> onClose, const wxString& title = L"Quillon －エラー")
      : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 14);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_CLOSE_WINDOW, [this, onClose](wxCloseEvent&) {
      onClose();
      Destroy();
    });
  }
};
