/*
 * Puts the child models on wx controls, with the model holding the accepted value and the controls
 * what the user sees. Setting a value goes through the model first and then to the control, so the
 * window shows the corrected value; getting one reads the control back into the model first, so
 * the latest input counts. In the interval editor spin steps and focus loss take the same round:
 * pull both edits, apply the rules, show the result. Controls are null when their form failed to
 * load, and the code tests for that before touching them.
 */
#include "settings/access_page_child_dlg_window.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/app_settings.h"
#include "settings/settings_page_context.h"
#include "controls/ex_tooltip_window.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "settings/prop_page_access.h"
#include "settings/schedule_dlg_window.h"

namespace {

// The form names its controls by text while the code uses numbers; this table ties the two
// together for the page and its three child forms, which share one file.
constexpr CXrcControlId kAccessIds[] = {
    {"IDD_PROP_PAGE_ACCESS", 163},
    {"IDC_ACCESS_METHOD_GROUP", kIdcAccessMethodGroup},
    {"IDC_ACCESS_AUTO_CONNECT", kIdcAccessAutoConnect},
    {"IDC_ACCESS_AUTO_PANEL", kIdcAccessAutoPanel},
    {"IDC_ACCESS_SENSE_CONNECT", kIdcAccessSenseConnect},
    {"IDC_ACCESS_SENSE_PANEL", kIdcAccessSensePanel},
    {"IDC_ACCESS_DELAY_GROUP", kIdcAccessDelayGroup},
    {"IDC_ACCESS_START1", kIdcAccessStart1},
    {"IDC_ACCESS_START1_AFTER", kIdcAccessStart1After},
    {"IDC_ACCESS_FROM", kIdcAccessFrom},
    {"IDC_ACCESS_START2", kIdcAccessStart2},
    {"IDC_ACCESS_START2_AFTER", kIdcAccessStart2After},
    {"IDC_ACCESS_BETWEEN", kIdcAccessBetween},
    {"IDC_ACCESS_RANDOM", kIdcAccessRandom},
    {"IDC_ACCESS_USE_LAN", kIdcAccessUseLan},
    {"IDC_ACCESS_USE_DIALUP", kIdcAccessUseDialup},
    {"IDD_ACCESS_FREQUENCY", 195},
    {"IDD_ACCESS_INTERVAL", 196},
    {"IDD_ACCESS_SCHEDULE_LIST", 197},
    {"IDC_ACCESS_FREQUENCY_COMBO", kIdcAccessFrequencyCombo},
    {"IDC_ACCESS_INTERVAL_HOURS", kIdcAccessIntervalHours},
    {"IDC_ACCESS_INTERVAL_HOURS_LABEL", kIdcAccessIntervalHoursLabel},
    {"IDC_ACCESS_INTERVAL_MINUTES", kIdcAccessIntervalMinutes},
    {"IDC_ACCESS_INTERVAL_MINUTES_LABEL", kIdcAccessIntervalMinutesLabel},
    {"IDC_ACCESS_SCHEDULE_LIST", kIdcAccessScheduleList},
    {"IDC_ACCESS_SCHEDULE_SET", kIdcAccessScheduleSet},
};

constexpr const char* kAccessFormFile = "settings/access.xrc";

// The spin edits of the interval: a field for three digits and the button.
CIntSpinEdit* MakeIntervalEdit(wxWindow* form, const char* name, int id) {
  auto* edit = new CIntSpinEdit(form, id);
  edit->CreateSpinNoValues();
  // The width is the button's own best width plus 40 units scaled to the display's resolution; -1
  // leaves the height to the control.
  const wxSize size(edit->GetSpinButton()->GetBestSize().x + form->FromDIP(40), -1);
  edit->SetMinSize(size);
  edit->SetInitialSize(size);
  CXrcForm::AttachControl(form, name, edit);
  return edit;
}

}  // namespace

bool LoadAccessForm(wxPanel* panel, wxWindow* parent, const char* name) {
  return CXrcForm::LoadPanel(panel, parent, kAccessFormFile, name, kAccessIds);
}

// --- the base --------------------------------------------------------------------

CAccessPageChildDlg::CAccessPageChildDlg(wxWindow* parent, const char* form) {
  m_bMade = LoadAccessForm(this, parent, form);
  // The base was default-constructed, so without a form there is no real window yet. Creating a
  // plain empty panel gives the parent a valid child, and m_bMade stays false to tell the two
  // cases apart.
  if (!m_bMade) Create(parent, wxID_ANY);
}

void CAccessPageChildDlg::EnableControls(BOOL enable) {
  Model().EnableControls(enable);
  // Enabling the direct children is enough, since wx disables what lies inside a disabled window
  // along with it. The model keeps the same state for IsEnabled.
  for (wxWindow* child : GetChildren()) child->Enable(enable != FALSE);
}

// --- frequency -------------------------------------------------------------------

CAccessFrequencyDlg::CAccessFrequencyDlg(wxWindow* parent) : CAccessPageChildDlg(parent, "IDD_ACCESS_FREQUENCY") {
  m_pCombo = CXrcForm::Find<wxChoice>(this, "IDC_ACCESS_FREQUENCY_COMBO");
  if (m_pCombo) m_pCombo->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
    m_model.OnSelect(m_pCombo->GetSelection());
    // Skipping lets the choice event travel on to handlers of the parent windows.
    e.Skip();
  });
}

// Fill the items before calling SetValue: the model checks an index against their count, so with
// no items every value becomes -1. Clearing the list also drops its selection, so SetValue has to
// follow a refill too.
void CAccessFrequencyDlg::SetItems(const std::vector<CString>& texts) {
  if (!m_pCombo) return;
  m_pCombo->Freeze();
  m_pCombo->Clear();
  for (const CString& t : texts) m_pCombo->Append(ToWx(t));
  m_pCombo->Thaw();
  m_model.SetItemCount(static_cast<int>(texts.size()));
}

void CAccessFrequencyDlg::SetValue(int value) {
  m_model.SetValue(value);
  // With 5 items a value of 7 is held as -1 and shown as no selection, and GetValue then gives 0.
  if (m_pCombo) m_pCombo->SetSelection(m_model.GetSelection() < 0 ? wxNOT_FOUND : m_model.GetSelection());
}

int CAccessFrequencyDlg::GetValue() {
  // An empty selection arrives as wxNOT_FOUND, which is -1; the model accepts it as nothing
  // selected and reports 0.
  if (m_pCombo) m_model.OnSelect(m_pCombo->GetSelection());
  return m_model.GetValue();
}

void CAccessFrequencyDlg::AddTips(CExToolTipCtrl& tip) {
  if (m_pCombo) tip.AddToolText(m_pCombo, AccessPageTipText(kIdsAccessTipFrequency));
}

// --- interval --------------------------------------------------------------------

CAccessIntervalDlg::CAccessIntervalDlg(wxWindow* parent) : CAccessPageChildDlg(parent, "IDD_ACCESS_INTERVAL") {
  // Without the form both edits stay null. PullTyped and Show then return at once, and the value
  // lives in the model alone.
  if (!m_bMade) return;
  m_pHours = MakeIntervalEdit(this, "IDC_ACCESS_INTERVAL_HOURS", kIdcAccessIntervalHours);
  m_pMinutes = MakeIntervalEdit(this, "IDC_ACCESS_INTERVAL_MINUTES", kIdcAccessIntervalMinutes);
  // The handlers are static functions, so the dialog passes itself as the data pointer they cast
  // back.
  m_pHours->SetDeltaHandler(&CAccessIntervalDlg::OnHoursDelta, this);
  m_pMinutes->SetDeltaHandler(&CAccessIntervalDlg::OnMinutesDelta, this);
  // Leaving an edit applies the step rules to what was typed, after the
  // edit's own rewrite of its text.
  for (CIntSpinEdit* edit : {m_pHours, m_pMinutes}) {
    edit->GetTextCtrl()->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      // Skip hands the event on to the edit's own focus handling; CallAfter delays the correction
      // until the current event has been dealt with.
      e.Skip();
      CallAfter([this] {
        PullTyped();
        Show();
      });
    });
  }
  Show();
}

void CAccessIntervalDlg::OnHoursDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data) {
  auto* self = static_cast<CAccessIntervalDlg*>(data);
  // Typed text has to reach the model before the step. With 2 hours held and 5 typed, the step
  // starts from 5; without the pull it would start from 2 and the typing would be lost.
  self->PullTyped();
  self->m_model.StepHours(delta);
  self->Show();
}

void CAccessIntervalDlg::OnMinutesDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data) {
  auto* self = static_cast<CAccessIntervalDlg*>(data);
  // The hours are pulled as well, because they decide whether the minutes may become 0.
  self->PullTyped();
  self->m_model.StepMinutes(delta);
  self->Show();
}

// Copies both edits into the model, which may correct them. The edits keep their old text until
// Show is called, so callers that leave the dialog open follow up with it.
void CAccessIntervalDlg::PullTyped() {
  if (!m_pHours || !m_pMinutes) return;
  const int hours = m_pHours->GetValue();
  const int minutes = m_pMinutes->GetValue();
  m_model.SetTyped(hours, minutes);
}

// Inside this class the name hides wxWindow::Show, so a plain Show() here writes the model's
// numbers to the edits and has nothing to do with visibility.
void CAccessIntervalDlg::Show() {
  if (!m_pHours || !m_pMinutes) return;
  // An edit that already agrees is left alone, which keeps its caret and text undisturbed. The
  // empty test catches a blank edit whose number happens to equal the model's and would otherwise
  // stay blank.
  if (m_pHours->GetValue() != m_model.GetHours() || m_pHours->GetText().IsEmpty()) m_pHours->SetValue(m_model.GetHours());
  if (m_pMinutes->GetValue() != m_model.GetMinutes() || m_pMinutes->GetText().IsEmpty())
    m_pMinutes->SetValue(m_model.GetMinutes());
}

void CAccessIntervalDlg::SetValue(int value) {
  m_model.SetValue(value);
  Show();
}

int CAccessIntervalDlg::GetValue() {
  PullTyped();
  return m_model.GetValue();
}

void CAccessIntervalDlg::AddTips(CExToolTipCtrl& tip) {
  const CString text = AccessPageTipText(kIdsAccessTipInterval);
  for (CIntSpinEdit* edit : {m_pHours, m_pMinutes}) {
    // The tip goes on the inner text control, where the mouse rests, and not on the composite edit
    // around it.
    if (edit) tip.AddToolText(edit->GetTextCtrl(), text);
  }
}

// --- schedule list ---------------------------------------------------------------

CAccessScheduleListDlg::CAccessScheduleListDlg(wxWindow* parent, ISettingsPageContext& context)
    : CAccessPageChildDlg(parent, "IDD_ACCESS_SCHEDULE_LIST"), m_context(context) {
  if (auto* line = CXrcForm::Find<wxStaticText>(this, "IDC_ACCESS_SCHEDULE_LIST"))
    line->SetLabel(ToWx(CAccessScheduleListModel::GetLineText()));
  m_pSet = CXrcForm::Find<wxButton>(this, "IDC_ACCESS_SCHEDULE_SET");
  if (m_pSet) m_pSet->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSet(); });
}

void CAccessScheduleListDlg::OnSet() {
  // The panel is read at the click, so a SetPanel made after construction is respected.
  const int panel = GetPanel();
  CScheduleArray& list = AccessScheduleListOf(m_context, panel);
  {
    // The dialog receives the program's own list and flag by reference. The inner block destroys
    // it before the list is checked for being empty, and the check runs however the dialog was
    // closed.
    CScheduleDlg dlg(wxGetTopLevelParent(this), m_pSet, panel, list, AccessOnTimeOf(m_context.Settings().timing, panel));
    dlg.ShowModal();
  }
  NotifyIfScheduleEmpty(list);
}

void CAccessScheduleListDlg::AddTips(CExToolTipCtrl& tip) {
  if (m_pSet) tip.AddToolText(m_pSet, AccessPageTipText(kIdsAccessTipScheduleList));
}
