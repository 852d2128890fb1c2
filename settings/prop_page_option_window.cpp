/*
 * Connects the option page's controls to its model. CreatePage loads the form, puts in the two
 * duration fields and binds the two check boxes that must act at once; Init then loads the model
 * and fills the controls from its copy. The other controls are not followed while the user edits:
 * Save reads them all into the copy and lets the model write that to the settings. Changes to the
 * settings go through the context's EditSettings, except for the tray correction Load makes during
 * Init.
 */
#include "settings/prop_page_option_window.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>

#include "app/app_settings.h"
#include "controls/spin_edit.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/xrc_form.h"
#include "core/app_services.h"
#include "settings/settings_pages_wx.h"

namespace {

// Ties the form's control names to the numeric ids, by which the rest of the page looks its
// controls up with FindWindow.
constexpr CXrcControlId kOptionIds[] = {
    {"IDC_ALWAYS_NOTIFY_ICON", kIdcOptionAlwaysTray},
    {"IDC_DISP_ACCESS_ERROR", kIdcOptionAccessError},
    {"IDC_DISABLE_ON_SCREENSAVER", kIdcOptionScreenSaver},
    {"IDC_AUTO_DISCONNECT_WAIT", kIdcOptionDisconnectWait},
    {"IDC_AUTO_DISCONNECT_WAIT_TIME", kIdcOptionDisconnectTime},
    {"IDC_AUTO_DISCONNECT_SHOW_ICON", kIdcOptionDisconnectIcon},
    {"IDC_TIMEOUT_LABEL", kIdcOptionTimeoutLabel},
    {"IDC_TIMEOUT", kIdcOptionTimeout},
    {"IDC_REMOVE_INFO_SPACE_LINES", kIdcOptionRemoveSpaceLines},
    {"IDC_PRIORITIZE_INFO_HTML", kIdcOptionPreferHtml},
};

// The check boxes and the setting each shows.
struct CCheckBinding {
  int id;
  BOOL COptionSettings::*value;
};
// One table serves both directions: Init goes from setting to box, ReadControls from box to copy.
// The tray switch is left out because its click is applied directly through the model.
constexpr CCheckBinding kChecks[] = {
    {kIdcOptionAccessError, &COptionSettings::m_bDispMailAccessError},
    {kIdcOptionDisconnectWait, &COptionSettings::m_bAutoDisconnectWait},
    {kIdcOptionDisconnectIcon, &COptionSettings::m_bAutoDisconnectWaitShowIcon},
    {kIdcOptionScreenSaver, &COptionSettings::m_bDisableAccessOnScreenSaver},
    {kIdcOptionRemoveSpaceLines, &COptionSettings::m_bRemoveInfoSpaceLines},
    {kIdcOptionPreferHtml, &COptionSettings::m_bPrioritizeInfoHtmlText},
};


}  // namespace

CPropPageOption::CPropPageOption(ISettingsPageContext& context, ITrayShowPreference& tray)
    : CExPropertyPage(CString(OptionPageTexts().title)), m_context(context), m_model(tray) {}

bool CPropPageOption::CreatePage(wxWindow* book) {
  // When the form cannot be loaded the base class makes the page instead. The duration pointers
  // then stay null, which is why later code tests them.
  if (!CXrcForm::LoadPanel(this, book, "settings/option.xrc", "IDD_PROP_OPTION", kOptionIds))
    return CExPropertyPage::CreatePage(book);
  SetFont(GetDialogFont());
  // The duration fields are ours: they go where the form keeps their place.
  m_pDisconnectTime = new CDurationEdit(this, kIdcOptionDisconnectTime);
  // The page is the parent of both fields, and a wxWidgets parent deletes its children, so the
  // plain pointers need no delete here.
  m_pTimeout = new CDurationEdit(this, kIdcOptionTimeout);
  // The name must be that of the placeholder in the form; the field takes its place in the layout.
  wxXmlResource::Get()->AttachUnknownControl("IDC_AUTO_DISCONNECT_WAIT_TIME", m_pDisconnectTime, this);
  wxXmlResource::Get()->AttachUnknownControl("IDC_TIMEOUT", m_pTimeout, this);
  if (wxCheckBox* wait = GetCheck(kIdcOptionDisconnectWait))
    wait->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
      // The copy takes the new state before ApplyEnables runs, because IsEnabled answers from the
      // copy.
      m_model.m_values.m_bAutoDisconnectWait = e.IsChecked() ? TRUE : FALSE;
      ApplyEnables();
    });
  if (wxCheckBox* tray = GetCheck(kIdcOptionAlwaysTray))
    tray->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
      const bool checked = e.IsChecked();
      m_context.EditSettings([&](CAppSettings& s) { m_model.OnAlwaysTrayClicked(checked, s.option); });
    });
  // The page shows no context menu of its own.
  Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
  return true;
}

// The cast gives null both for an id that is not on the page and for a control of another kind, so
// callers test the result.
wxCheckBox* CPropPageOption::GetCheck(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

CDurationEdit* CPropPageOption::GetDuration(int id) const {
  if (id == kIdcOptionDisconnectTime) return m_pDisconnectTime;
  if (id == kIdcOptionTimeout) return m_pTimeout;
  return nullptr;
}

void CPropPageOption::Init() {
  SysAndUserLog("> CPropPageOption::Init()...");
  COptionSettings& settings = m_context.Settings().option;
  // Load may change the live setting to match the desktop, so it is given the settings themselves
  // and not a copy.
  m_model.Load(settings);
  const COptionSettings& v = m_model.m_values;
  if (wxCheckBox* tray = GetCheck(kIdcOptionAlwaysTray)) tray->SetValue(m_model.m_bAlwaysTrayCheck);
  for (const CCheckBinding& b : kChecks)
    if (wxCheckBox* check = GetCheck(b.id)) check->SetValue(v.*b.value != FALSE);
  const int mode = static_cast<int>(DurationMode::kSecondsMinutes);
  if (m_pDisconnectTime) {
    // Both fields share one list of steps, which ends at 180. The limit is what differs: 3600
    // seconds, one hour, here and 180 for the timeout.
    m_pDisconnectTime->CreateSpin(OptionDurationValues(), kOptionDisconnectTimeLimit, mode);
    m_pDisconnectTime->SetValue(v.m_nAutoDisconnectWaitTime);
  }
  if (m_pTimeout) {
    m_pTimeout->CreateSpin(OptionDurationValues(), kOptionTimeoutLimit, mode);
    m_pTimeout->SetValue(v.m_nTimeout);
  }
  // SetValue on a wxCheckBox sends no wxEVT_CHECKBOX, so the handler bound in CreatePage has not
  // run and the enable states must be set here.
  ApplyEnables();
  if (CExPropertySheet* sheet = GetSheet()) AddTips(sheet->GetExToolTip(), this, OptionPageTips());
  SysAndUserLog("< CPropPageOption::Init()...return");
}

void CPropPageOption::ApplyEnables() {
  for (int id : {kIdcOptionAlwaysTray, kIdcOptionDisconnectTime, kIdcOptionDisconnectIcon})
    if (wxWindow* w = FindWindow(id)) w->Enable(m_model.IsEnabled(id));
}

void CPropPageOption::ReadControls() {
  COptionSettings& v = m_model.m_values;
  // A control that is missing leaves its field in the copy as Load filled it, so Save sees no
  // change there.
  for (const CCheckBinding& b : kChecks)
    if (wxCheckBox* check = GetCheck(b.id)) v.*b.value = check->GetValue() ? TRUE : FALSE;
  if (m_pDisconnectTime) v.m_nAutoDisconnectWaitTime = m_pDisconnectTime->GetValue();
  if (m_pTimeout) v.m_nTimeout = m_pTimeout->GetValue();
}

void CPropPageOption::Save() {
  // Without Init the controls do not show the settings yet, and reading them would store values
  // the user has not seen.
  if (!m_model.IsLoaded()) return;
  ReadControls();
  PageChanges changes = 0;
  m_context.EditSettings([&](CAppSettings& s) { changes = m_model.Save(s.option); });
  if (changes) SetChanged();
}

void CPropPageOption::RevertTrayIconSetting() {
  m_context.EditSettings([this](CAppSettings& s) { m_model.RevertTrayIconSetting(s.option); });
}

CExPropertyPage* MakeOptionPage(ISettingsPageContext& context) { return new CPropPageOption(context); }
