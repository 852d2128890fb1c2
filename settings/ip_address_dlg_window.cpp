/*
 * Shows a filter in the form's controls and hands the user's input to the model when OK is
 * pressed. The constructor loads the form, finds the controls and fills them from the model;
 * m_bLoaded tells whether all that succeeded. OnOK copies the controls back and lets the model
 * judge them, and either reports the problem and stays open or ends the dialog.
 */
#include "settings/ip_address_dlg_window.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/util.h"
#include "settings/prop_page_lan.h"

namespace {


constexpr CXrcControlId kIpAddressIds[] = {
    {"IDC_IP_ADDRESS", kIdcIpAddress}, {"IDC_IP_MASK", kIdcIpMask},     {"IDC_IP_PORT", kIdcIpPort},
    {"IDC_IP_ACTION_GROUP", kIdcIpActionGroup}, {"IDC_IP_SENSE", kIdcIpSense}, {"IDC_IP_NO_SENSE", kIdcIpNoSense},
    {"IDC_IP_HELP", kIdcIpHelp},
};

}  // namespace

CIPAddressDlg::CIPAddressDlg(const CNetworkAddress& filter, wxWindow* list, wxWindow* anchor)
    : CExDialog(list, anchor), m_model(filter) {
  m_bLoaded = CXrcForm::LoadDialog(this, list, "settings/ip_address_dlg.xrc", "IDD_IP_ADDRESS", kIpAddressIds);
  if (!m_bLoaded) return;
  ApplyDialogFont(this);
  SetTitle(ToWx(IPAddressDlgTexts().caption));
  m_pAddress = CXrcForm::Find<wxTextCtrl>(this, "IDC_IP_ADDRESS");
  m_pMask = CXrcForm::Find<wxTextCtrl>(this, "IDC_IP_MASK");
  m_pPort = CXrcForm::Find<wxTextCtrl>(this, "IDC_IP_PORT");
  m_pSense = CXrcForm::Find<wxRadioButton>(this, "IDC_IP_SENSE");
  m_pNoSense = CXrcForm::Find<wxRadioButton>(this, "IDC_IP_NO_SENSE");
  // One missing control counts as a failed load, which is why OnOK may use all five pointers once
  // m_bLoaded is true.
  if (!m_pAddress || !m_pMask || !m_pPort || !m_pSense || !m_pNoSense) {
    m_bLoaded = false;
    return;
  }
  // ChangeValue sets the text without sending a text event.
  m_pAddress->ChangeValue(ToWx(m_model.m_strAddress));
  m_pMask->ChangeValue(ToWx(m_model.m_strMask));
  m_pPort->ChangeValue(ToWx(m_model.m_strPort));
  m_pSense->SetValue(m_model.m_nAction == 0);
  m_pNoSense->SetValue(m_model.m_nAction == 1);
  // A filter that already has one of the two actions counts as chosen. Otherwise the flag waits
  // for a click, since setting a radio button from code sends no event.
  m_bActionChosen = m_model.m_nAction != -1;
  auto chosen = [this](wxCommandEvent&) { m_bActionChosen = true; };
  m_pSense->Bind(wxEVT_RADIOBUTTON, chosen);
  m_pNoSense->Bind(wxEVT_RADIOBUTTON, chosen);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(kLanHelpPage); }, kIdcIpHelp);
  // The old minimum is cleared so that the sizer works out the size and limits from the font and
  // texts now in place.
  SetMinSize(wxDefaultSize);
  GetSizer()->SetSizeHints(this);
}

void CIPAddressDlg::OnOK() {
  if (!m_bLoaded) {
    EndModal(wxID_CANCEL);
    return;
  }
  m_model.m_strAddress = FromWx(m_pAddress->GetValue());
  m_model.m_strMask = FromWx(m_pMask->GetValue());
  m_model.m_strPort = FromWx(m_pPort->GetValue());
  // Until an action is chosen the model keeps -1, even though a button may look set, and the
  // filter's flag survives OK.
  if (m_bActionChosen) m_model.m_nAction = m_pSense->GetValue() ? 0 : 1;
  if (const std::optional<CPageProblem> problem = m_model.OnOK()) {
    ShowWindowBox(this, problem->message, IPAddressDlgTexts().caption, MB_OK);
    // The model names the field by its number, which finds the window because the form was loaded
    // with the id table above. Selecting the text lets the next typing replace it.
    if (wxWindow* bad = FindWindow(problem->controlId)) {
      bad->SetFocus();
      if (auto* text = dynamic_cast<wxTextCtrl*>(bad)) text->SelectAll();
    }
    return;
  }
  EndModal(wxID_OK);
}
