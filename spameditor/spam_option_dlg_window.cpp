/*
 * Fills the spam options form from the host's values and, on OK, hands what the controls hold to
 * ApplySpamOptions together with the list and the host. The table kSpamOptionChecks drives the
 * check boxes: index i of the table is index i of m_pChecks for lookup, reading and writing.
 * SetValues, GetValues and SyncCleanPeriod use the controls without null tests, so they need a
 * dialog whose IsLoaded is true; DoModal turns any other away with wxID_CANCEL.
 */
#include "spameditor/spam_option_dlg_window.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>

#include <vector>

#include "controls/icon_images_wx.h"
#include "controls/spin_edit.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/util.h"

namespace {

std::vector<CXrcControlId> OptionIds() {
  std::vector<CXrcControlId> ids;
  for (const CSpamOptionCheck& c : kSpamOptionChecks) ids.push_back({c.name, c.id});
  ids.push_back({"IDC_SPAM_OPT_CLEAN_PERIOD", kIdcSpamOptionCleanPeriod});
  ids.push_back({"IDC_SPAM_OPT_MATCH_LIMIT", kIdcSpamOptionMatchLimit});
  ids.push_back({"IDC_SPAM_OPT_HELP", 9});
  return ids;
}

// A spin edit sized to its text, in the place of the form's name.
template <typename Edit>
Edit* MakeSpin(wxWindow* form, const char* name, int id, int textWidth) {
  // The spin button must exist before its best width can be added to the text width, so the values
  // follow later, in the constructor's CreateSpin calls. A null return means the form has no place
  // for the name.
  auto* edit = new Edit(form, id);
  edit->CreateSpinNoValues();
  const wxSize size(edit->GetSpinButton()->GetBestSize().x + form->FromDIP(textWidth), -1);
  edit->SetMinSize(size);
  edit->SetInitialSize(size);
  if (!CXrcForm::AttachControl(form, name, edit)) {
    edit->Destroy();
    return nullptr;
  }
  return edit;
}

}  // namespace

CSpamOptionDlg::CSpamOptionDlg(wxWindow* parent, ISpamOptionHost& host, CSpamMailArray& list)
    : CExDialog(parent, nullptr), m_host(host), m_list(list) {
  const std::vector<CXrcControlId> ids = OptionIds();
  m_bLoaded = CXrcForm::LoadDialog(this, parent, "spameditor/spam_option_dlg.xrc", "IDD_SPAM_OPTION", ids);
  if (!m_bLoaded) return;
  for (size_t i = 0; i < std::size(kSpamOptionChecks); ++i) {
    m_pChecks[i] = CXrcForm::Find<wxCheckBox>(this, kSpamOptionChecks[i].name);
    // The loop goes on after a missing box; the test below the spin edits ends the constructor for
    // all of them.
    if (!m_pChecks[i]) m_bLoaded = false;
  }
  m_pPeriod = MakeSpin<CDurationEdit>(this, "IDC_SPAM_OPT_CLEAN_PERIOD", kIdcSpamOptionCleanPeriod, 70);
  m_pLimit = MakeSpin<CIntSpinEdit>(this, "IDC_SPAM_OPT_MATCH_LIMIT", kIdcSpamOptionMatchLimit, 70);
  if (!m_bLoaded || !m_pPeriod || !m_pLimit) {
    m_bLoaded = false;
    return;
  }
  SetIcon(GetIconIcon(kIconSpamOption, 16));
  ApplyDialogFont(this);
  m_pPeriod->CreateSpin(std::vector<int>(std::begin(kCleanPeriodSteps), std::end(kCleanPeriodSteps)), kCleanPeriodMax,
                        static_cast<int>(DurationMode::kDaysMonthsYears));
  m_pLimit->CreateSpin(std::vector<int>(std::begin(kMatchLimitSteps), std::end(kMatchLimitSteps)), kMatchLimitMax);
  m_pLimit->SetSuffix(CString(L" ") + kMatchLimitUnit);
  SetValues(m_host.GetSpamOptions());

  for (size_t i = 0; i < std::size(kSpamOptionChecks); ++i) {
    if (kSpamOptionChecks[i].id == kIdcSpamOptionClean)
      m_pChecks[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SyncCleanPeriod(); });
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The effects are kept before EndModal, so GetEffects has them once DoModal returns.
    m_effects = ApplySpamOptions(GetValues(), m_list, m_host);
    EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(kSpamOptionHelpPage); }, 9);
  GetSizer()->SetSizeHints(this);
}

void CSpamOptionDlg::SetValues(const CSpamOptionValues& values) {
  for (size_t i = 0; i < std::size(kSpamOptionChecks); ++i) m_pChecks[i]->SetValue(values.*kSpamOptionChecks[i].value);
  m_pPeriod->SetValue(values.cleanPeriod);
  m_pLimit->SetValue(values.patternMatchLimitTime);
  // wxCheckBox::SetValue raises no wxEVT_CHECKBOX, so the handler bound in the constructor does
  // not run here and the period edit must be brought in line by hand.
  SyncCleanPeriod();
}

CSpamOptionValues CSpamOptionDlg::GetValues() const {
  CSpamOptionValues values;
  for (size_t i = 0; i < std::size(kSpamOptionChecks); ++i) values.*kSpamOptionChecks[i].value = m_pChecks[i]->GetValue();
  values.cleanPeriod = m_pPeriod->GetValue();
  values.patternMatchLimitTime = m_pLimit->GetValue();
  return values;
}

void CSpamOptionDlg::SyncCleanPeriod() {
  for (size_t i = 0; i < std::size(kSpamOptionChecks); ++i) {
    if (kSpamOptionChecks[i].id == kIdcSpamOptionClean) m_pPeriod->Enable(CleanPeriodEnabled(m_pChecks[i]->GetValue()));
  }
}

int CSpamOptionDlg::DoModal() {
  if (!m_bLoaded) return wxID_CANCEL;
  return ShowModal();
}
