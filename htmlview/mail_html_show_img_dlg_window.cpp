/*
 * Puts the show-all-images form on screen and keeps it in step with the logic object, which holds
 * the state and takes the decisions. The controls feed each change into m_logic, ShowState copies
 * the enable state back, and OnOk asks it whether OK may close the dialog. A control that the form
 * lacks is skipped, since each pointer is tested before use.
 */
#include "htmlview/mail_html_show_img_dlg_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/window_box_wx.h"
#include "controls/window_box.h"
#include "controls/wx_dialog_font.h"
#include "controls/xrc_form.h"
#include "controls/wx_window_routines.h"

namespace {

const CXrcControlId kShowImgIds[] = {
    {"IDC_SHOWIMG_EXCLUDE", kIdcShowImgExclude},
    {"IDC_SHOWIMG_ADDRESS", kIdcShowImgAddress},
    {"IDC_SHOWIMG_ADDRESS_LABEL", kIdcShowImgAddressLabel},
};

}  // namespace

CMailHtmlShowImgDlg::CMailHtmlShowImgDlg(wxWindow* parent, const std::wstring& sender) : m_logic(sender) {
  m_bLoaded = CXrcForm::LoadDialog(this, parent, "htmlview/show_img_dlg.xrc", "IDD_HTML_SHOW_IMG", kShowImgIds);
  if (!m_bLoaded) return;
  ApplyDialogFont(this);
  const CMailHtmlShowImgTexts& t = MailHtmlShowImgTexts();
  SetTitle(t.title);
  m_pExclude = CXrcForm::Find<wxCheckBox>(this, "IDC_SHOWIMG_EXCLUDE");
  m_pAddress = CXrcForm::Find<wxTextCtrl>(this, "IDC_SHOWIMG_ADDRESS");
  m_pLabel = CXrcForm::Find<wxStaticText>(this, "IDC_SHOWIMG_ADDRESS_LABEL");
  if (m_pExclude) {
    m_pExclude->SetLabel(t.exclude);
    m_pExclude->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      m_logic.SetExclude(m_pExclude->GetValue());
      ShowState();
    });
  }
  if (m_pLabel) m_pLabel->SetLabel(t.addressLabel);
  if (m_pAddress) {
    // ChangeValue, unlike SetValue, sends no wxEVT_TEXT; the logic already holds this address.
    m_pAddress->ChangeValue(m_logic.GetAddress());
    m_pAddress->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_logic.SetAddress(m_pAddress->GetValue().ToStdWstring()); });
  }
  Bind(wxEVT_BUTTON, &CMailHtmlShowImgDlg::OnOk, this, wxID_OK);
  ShowState();
  CXrcForm::FitToContent(this);
  CentreInWorkArea(this, GetParent());
}

// A form that failed to load counts as a cancel, so no half-built dialog appears.
int CMailHtmlShowImgDlg::ShowModal() { return m_bLoaded ? wxDialog::ShowModal() : wxID_CANCEL; }

void CMailHtmlShowImgDlg::ShowState() {
  const bool on = m_logic.IsAddressEnabled();
  if (m_pAddress) m_pAddress->Enable(on);
  if (m_pLabel) m_pLabel->Enable(on);
}

void CMailHtmlShowImgDlg::OnOk(wxCommandEvent& event) {
  if (!m_logic.CanAccept()) {
    ShowWindowBox(this, MailHtmlShowImgTexts().badAddress, L"Quillon", MB_OK | MB_ICONWARNING);
    if (m_pAddress) m_pAddress->SetFocus();
    return;
  }
  // Skip hands the click on to wxDialog's own OK handling, which closes the dialog; returning
  // without it keeps the dialog open.
  event.Skip();
}
