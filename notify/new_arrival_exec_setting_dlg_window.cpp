/*
 * Fills three controls of an XRC form from the model and, on OK, copies them back and lets the
 * model store them. A form that does not load, or lacks one of these controls, leaves m_bLoaded
 * false, and RunModal then returns -1 without showing a window. The OK handler sets m_nChanged,
 * which RunModal hands to the caller.
 */
#include "notify/new_arrival_exec_setting_dlg_window.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/util.h"

namespace {
constexpr CXrcControlId kExecIds[] = {
    {"IDC_EXEC_DISP_TOOLBAR", kIdcExecDispToolBar},
    {"IDC_EXEC_CLOSE_BY_BUTTON", kIdcExecCloseByButton},
    {"IDC_EXEC_ARGS", kIdcExecArgs},
    {"IDC_EXEC_HELP", 9},
};
}  // namespace

CNewArrivalExecSettingDlg::CNewArrivalExecSettingDlg(CActionSettings& settings, int target, wxWindow* page,
                                                     const CString& caption)
    : CExDialog(page, nullptr), m_model(settings, target) {
  m_bLoaded = CXrcForm::LoadDialog(this, page, "notify/new_arrival_exec_setting_dlg.xrc", "IDD_NEWARRIVAL_EXEC", kExecIds);
  if (!m_bLoaded) return;
  if (!caption.IsEmpty()) SetTitle(ToWx(caption));
  m_pDisp = CXrcForm::Find<wxCheckBox>(this, "IDC_EXEC_DISP_TOOLBAR");
  m_pClose = CXrcForm::Find<wxCheckBox>(this, "IDC_EXEC_CLOSE_BY_BUTTON");
  m_pArgs = CXrcForm::Find<wxTextCtrl>(this, "IDC_EXEC_ARGS");
  if (!m_pDisp || !m_pClose || !m_pArgs) {
    m_bLoaded = false;
    return;
  }
  ApplyDialogFont(this);
  m_pDisp->SetValue(m_model.dispToolBar);
  m_pClose->SetValue(m_model.closeByButton);
  // ChangeValue, unlike SetValue, sends no text event.
  m_pArgs->ChangeValue(ToWx(m_model.args));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_model.dispToolBar = m_pDisp->GetValue();
    m_model.closeByButton = m_pClose->GetValue();
    m_model.args = FromWx(m_pArgs->GetValue());
    m_nChanged = m_model.Ok();
    EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(kNewArrivalExecHelpPage); }, 9);
  // Comes after the font, because the minimum size is worked out from the controls' best sizes.
  GetSizer()->SetSizeHints(this);
}

int CNewArrivalExecSettingDlg::RunModal() {
  if (!m_bLoaded) return -1;
  // Reset for each run, so that leaving without OK gives -1 even when an earlier run ended with
  // OK.
  m_nChanged = -1;
  ShowModal();
  return m_nChanged;
}
