#include "settings/prop_page_access_window.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/xrc/xmlres.h>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/xrc_form.h"
#include "settings/access_page_child_dlg_window.h"
#include "settings/settings_pages_wx.h"

namespace {

CDurationEdit* MakeDelayEdit(wxWindow* form, const char* name, int id) {
  auto* edit = new CDurationEdit(form, id);
  edit->CreateSpin(AccessDelayValues(), 0, static_cast<int>(DurationMode::kSecondsMinutes));
  // Room for "900 秒" beside the toolkit's (wide) spin button.
  const wxSize size(edit->GetSpinButton()->GetBestSize().x + form->FromDIP(64), -1);
  edit->SetMinSize(size);
  edit->SetInitialSize(size);
  wxXmlResource::Get()->AttachUnknownControl(name, edit, form);
  return edit;
}

}  // namespace

CPropPageAccess::CPropPageAccess(ISettingsPageContext& context)
    : CExPropertyPage(AccessPageTexts().title),
      m_context(context),
      m_model(context.IsRasAvailable(), context.IsLanSenseAvailable()) {}

CPropPageAccess::~CPropPageAccess() {
  // The toolbars' windows go with the page; their objects must not draw on.
  for (CExToolBarCtrl& t : m_toolbar) t.DestroyToolBar();
}

bool CPropPageAccess::CreatePage(wxWindow* book) {
  if (!LoadAccessForm(this, book, "IDD_PROP_PAGE_ACCESS")) {
    // A page without its form still takes its tab; it saves nothing.
    return wxPanel::Create(book, wxID_ANY);
  }
  m_bMade = true;
  m_pAutoConnect = CXrcForm::Find<wxCheckBox>(this, "IDC_ACCESS_AUTO_CONNECT");
  m_pSenseConnect = CXrcForm::Find<wxCheckBox>(this, "IDC_ACCESS_SENSE_CONNECT");
  m_pRandom = CXrcForm::Find<wxCheckBox>(this, "IDC_ACCESS_RANDOM");
  m_pUseLan = CXrcForm::Find<wxRadioButton>(this, "IDC_ACCESS_USE_LAN");
  m_pUseDialup = CXrcForm::Find<wxRadioButton>(this, "IDC_ACCESS_USE_DIALUP");
  m_pPanelHolder[0] = FindWindow(kIdcAccessAutoPanel);
  m_pPanelHolder[1] = FindWindow(kIdcAccessSensePanel);
  m_pToolHolder[0] = CXrcForm::Find(this, "IDC_ACCESS_AUTO_TOOLS");
  m_pToolHolder[1] = CXrcForm::Find(this, "IDC_ACCESS_SENSE_TOOLS");
  m_pStart1 = MakeDelayEdit(this, "IDC_ACCESS_START1", kIdcAccessStart1);
  m_pStart2 = MakeDelayEdit(this, "IDC_ACCESS_START2", kIdcAccessStart2);
  m_pStart1->SetNotify(&CPropPageAccess::OnStartNotify, this);
  m_pStart2->SetNotify(&CPropPageAccess::OnStartNotify, this);
  for (int panel = 0; panel < kAccessPanelCount; ++panel) {
    MakePanel(panel);
    MakeToolBar(panel);
  }
  ApplyDialogFont(this);

  for (wxCheckBox* check : {m_pAutoConnect, m_pSenseConnect, m_pRandom}) {
    if (check) check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyEnableRules(); });
  }
  // One group: the toolkit always shows one of the two checked, so a
  // settings file with neither shows (and saves) LAN.
  if (m_pUseLan && m_pUseDialup) {
    m_pUseLan->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_model.OnUseLanClicked(); });
    m_pUseDialup->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_model.OnUseDialupClicked(); });
  }
  // The mode buttons report as buttons with their command ids.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    int panel = 0;
    int mode = 0;
    if (AccessCommandToPanelMode(static_cast<UINT>(e.GetId()), &panel, &mode)) {
      ShowPanelMode(panel, mode);
      return;
    }
    e.Skip();
  });
  GetSizer()->SetSizeHints(this);
  return true;
}

void CPropPageAccess::MakePanel(int panel) {
  wxWindow* holder = m_pPanelHolder[Slot(panel)];
  if (!holder) return;
  auto* frequency = new CAccessFrequencyDlg(holder);
  auto* interval = new CAccessIntervalDlg(holder);
  auto* schedule = new CAccessScheduleListDlg(holder, m_context);
  CAccessPageChildDlg* children[kAccessModeCount] = {frequency, interval, schedule};
  // All three share the holder's place; only one shows at a time.
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  for (int mode = 0; mode < kAccessModeCount; ++mode) {
    CAccessPageChildDlg* child = children[mode];
    child->SetPanel(panel);
    sizer->Add(child, 0, wxALIGN_CENTER_VERTICAL);
    m_pChild[Slot(panel)][mode] = child;
  }
  frequency->SetItems(AccessFrequencyTexts());
  holder->SetSizer(sizer);
  // The holder is as large as the largest child, so a mode switch moves
  // nothing on the page.
  wxSize most(0, 0);
  for (CAccessPageChildDlg* child : children) {
    child->Layout();
    const wxSize s = child->GetBestSize();
    most.x = std::max(most.x, s.x);
    most.y = std::max(most.y, s.y);
  }
  holder->SetMinSize(most);
  for (int mode = 1; mode < kAccessModeCount; ++mode) children[mode]->Hide();
}

void CPropPageAccess::MakeToolBar(int panel) {
  wxWindow* holder = m_pToolHolder[Slot(panel)];
  if (!holder) return;
  CExToolBarCtrl& bar = m_toolbar[Slot(panel)];
  if (!bar.Create(0, 0, kTbAnchorLeft | kTbAnchorTop, kAccessModeCount, holder, kTbStyleFlat)) return;
  const UINT icons[kAccessModeCount] = {kIconAccessModeFrequency, kIconAccessModeInterval, kIconAccessModeSchedule};
  const int px = bar.GetIconSize().cx > 0 ? bar.GetIconSize().cx : 16;
  for (int mode = 0; mode < kAccessModeCount; ++mode) {
    bar.AddButton(GetIconBitmap(icons[mode], px), AccessModeCommand(panel, mode), kTbStyleCheck, kTbStateEnabled);
  }
  bar.FitToButtons();
  if (wxWindow* w = bar.GetWindow()) holder->SetMinSize(w->GetSize());
}

void CPropPageAccess::Init() {
  AppLogLine("> CPropPageAccess::Init()...");
  if (m_bMade) {
    m_model.Load(m_context.Settings());
    m_pAutoConnect->SetValue(m_model.m_bAutoConnect != FALSE);
    m_pSenseConnect->SetValue(m_model.m_bSenseConnect != FALSE);
    for (int panel = 0; panel < kAccessPanelCount; ++panel) {
      const CAccessPanelValues& v = m_model.Panel(panel);
      GetFrequencyDlg(panel)->SetValue(v.frequency);
      GetIntervalDlg(panel)->SetValue(v.minutes);
    }
    m_pRandom->SetValue(m_model.m_bRandom != FALSE);
    // LAN wins where both are set, as Save would have it.
    if (m_pUseDialup && m_model.m_bUseDialup) m_pUseDialup->SetValue(true);
    if (m_pUseLan && (m_model.m_bUseLan || !m_model.m_bUseDialup)) m_pUseLan->SetValue(true);
    for (int panel = 0; panel < kAccessPanelCount; ++panel) ShowPanelMode(panel, m_model.GetPanelMode(panel));
    m_bSyncingStarts = true;
    m_pStart1->SetValue(m_model.m_nStart1);
    m_pStart2->SetValue(m_model.m_nStart2);
    m_bSyncingStarts = false;
    AddTips();
    // The page has no hook of its own for each activation; its enable
    // states follow only its own checks and the main window's two flags,
    // which do not change while the sheet is open.
    ApplyEnableRules();
  }
  AppLogLine("< CPropPageAccess::Init()...return");
}

void CPropPageAccess::AddTips() {
  CExPropertySheet* sheet = GetSheet();
  if (!sheet) return;
  CExToolTipCtrl& tip = sheet->GetExToolTip();
  const UINT modeTips[kAccessModeCount] = {kIdsAccessTipModeFrequency, kIdsAccessTipModeInterval,
                                           kIdsAccessTipModeSchedule};
  for (int panel = 0; panel < kAccessPanelCount; ++panel) {
    CExToolBarCtrl& bar = m_toolbar[Slot(panel)];
    if (bar.IsCreated()) {
      for (int mode = 0; mode < kAccessModeCount; ++mode)
        tip.UpdateToolText(bar.GetWindow(), AccessPageTipText(modeTips[mode]), AccessModeCommand(panel, mode));
    }
    for (int mode = 0; mode < kAccessModeCount; ++mode) m_pChild[Slot(panel)][mode]->AddTips(tip);
  }
  const struct {
    wxWindow* w;
    UINT id;
  } tips[] = {
      {m_pAutoConnect, kIdsAccessTipAutoConnect}, {m_pSenseConnect, kIdsAccessTipSenseConnect},
      {m_pRandom, kIdsAccessTipRandom},           {m_pStart1->GetTextCtrl(), kIdsAccessTipStart1},
      {m_pStart2->GetTextCtrl(), kIdsAccessTipStart2}, {m_pUseDialup, kIdsAccessTipUseDialup},
      {m_pUseLan, kIdsAccessTipUseLan},
  };
  for (const auto& t : tips) {
    if (t.w) tip.AddToolText(t.w, AccessPageTipText(t.id));
  }
}

void CPropPageAccess::ShowPanelMode(int panel, int mode) {
  m_model.SetPanelMode(panel, mode);
  mode = m_model.GetPanelMode(panel);
  for (int m = 0; m < kAccessModeCount; ++m) {
    if (CAccessPageChildDlg* child = m_pChild[Slot(panel)][m]) child->Show(m == mode);
    m_toolbar[Slot(panel)].PressButton(AccessModeCommand(panel, m), m == mode);
  }
  if (wxWindow* holder = m_pPanelHolder[Slot(panel)]) holder->Layout();
}

void CPropPageAccess::PullChecks() {
  m_model.m_bAutoConnect = m_pAutoConnect->GetValue() ? TRUE : FALSE;
  m_model.m_bSenseConnect = m_pSenseConnect->GetValue() ? TRUE : FALSE;
  m_model.m_bRandom = m_pRandom->GetValue() ? TRUE : FALSE;
  if (m_pUseLan) m_model.m_bUseLan = m_pUseLan->GetValue() ? TRUE : FALSE;
  if (m_pUseDialup) m_model.m_bUseDialup = m_pUseDialup->GetValue() ? TRUE : FALSE;
}

void CPropPageAccess::ApplyEnableRules() {
  if (!m_bMade) return;
  PullChecks();
  for (int panel = 0; panel < kAccessPanelCount; ++panel) {
    const bool on = m_model.IsPanelEnabled(panel);
    for (CAccessPageChildDlg* child : m_pChild[Slot(panel)]) {
      if (child) child->EnableControls(on ? TRUE : FALSE);
    }
    if (m_toolbar[Slot(panel)].IsCreated()) m_toolbar[Slot(panel)].SaveRestoreStates(on);
  }
  for (int id : {kIdcAccessStart1, kIdcAccessStart1After, kIdcAccessRandom, kIdcAccessFrom, kIdcAccessStart2,
                 kIdcAccessStart2After, kIdcAccessBetween, kIdcAccessUseDialup, kIdcAccessUseLan}) {
    wxWindow* w = id == kIdcAccessStart1 ? m_pStart1 : id == kIdcAccessStart2 ? m_pStart2 : FindWindow(id);
    if (w) w->Enable(m_model.IsEnabled(id));
  }
}

void CPropPageAccess::OnStartNotify(CIntSpinEditBase* edit, void* data) {
  auto* self = static_cast<CPropPageAccess*>(data);
  if (self->m_bSyncingStarts || !self->m_bMade) return;
  self->m_bSyncingStarts = true;
  const int value = edit->GetValue();
  if (edit == self->m_pStart1) {
    self->m_model.OnStart1Changed(value);
    if (self->m_pStart2->GetValue() != self->m_model.m_nStart2) self->m_pStart2->SetValue(self->m_model.m_nStart2);
  } else {
    self->m_model.OnStart2Changed(value);
    if (self->m_pStart1->GetValue() != self->m_model.m_nStart1) self->m_pStart1->SetValue(self->m_model.m_nStart1);
  }
  self->m_bSyncingStarts = false;
}

void CPropPageAccess::Save() {
  if (!m_bMade || !m_model.IsLoaded()) return;
  PullChecks();
  for (int panel = 0; panel < kAccessPanelCount; ++panel) {
    CAccessPanelValues& v = m_model.Panel(panel);
    v.frequency = GetFrequencyDlg(panel)->GetValue();
    v.minutes = GetIntervalDlg(panel)->GetValue();
  }
  m_model.m_nStart1 = m_pStart1->GetValue();
  m_model.m_nStart2 = m_pStart2->GetValue();
  PageChanges changes = 0;
  m_context.EditSettings([&](CAppSettings& s) { changes = m_model.Save(s); });
  if (changes) SetChanged();
}

CAccessFrequencyDlg* CPropPageAccess::GetFrequencyDlg(int panel) const {
  return static_cast<CAccessFrequencyDlg*>(m_pChild[Slot(panel)][kAccessModeFrequency]);
}

CAccessIntervalDlg* CPropPageAccess::GetIntervalDlg(int panel) const {
  return static_cast<CAccessIntervalDlg*>(m_pChild[Slot(panel)][kAccessModeInterval]);
}

CAccessScheduleListDlg* CPropPageAccess::GetScheduleListDlg(int panel) const {
  return static_cast<CAccessScheduleListDlg*>(m_pChild[Slot(panel)][kAccessModeSchedule]);
}

CExPropertyPage* MakeAccessPage(ISettingsPageContext& context) { return new CPropPageAccess(context); }
