/*
 * Turns a resource form into a working settings page and carries values between its controls and
 * m_model. CreatePage builds the controls, Init loads the model and fills them from it, and Save
 * reads them back and lets the model write the settings. Child dialogs may be made at several of
 * these stages, so MakeChild checks m_bFontApplied, m_model.IsLoaded() and m_bInitDone to bring a
 * new one level with the rest. m_bSyncingStarts keeps the two delay edits from answering each
 * other's updates.
 */
#include "settings/prop_page_access_window.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/xrc/xmlres.h>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_window_routines.h"
#include "controls/xrc_form.h"
#include "settings/access_page_child_dlg_window.h"
#include "settings/settings_pages_wx.h"

namespace {

// The form holds only a named placeholder for this control, so name has to match it in the
// resource. The window tree owns the edit; the returned pointer must not be deleted.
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

// The place a panel's three children share, as measured in the faces and
// the scale of then: the children's forms are fixed, so a later page in
// the same faces takes it without making the children it does not show.
struct CKeptPanelPlace {
  // The key of the measurement, as FacesOf builds it. It is empty until a panel is measured, and
  // since a built key has at least two '|' in it, an unused entry can't match.
  wxString faces;
  wxSize size;
};

CKeptPanelPlace& KeptPanelPlace(int panel) {
  static CKeptPanelPlace kept[kAccessPanelCount];
  return kept[panel == 1 ? 1 : 0];
}

// Joins two fonts' descriptions and the scale into one string, so a change in one of them makes
// MakePanel measure again. The scale is taken as 100 units in pixels: at a factor of 1.5 the key
// ends in "|150".
wxString FacesOf(const wxWindow* holder) {
  return GetDialogFont().GetNativeFontInfoDesc() + "|" +
         wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetNativeFontInfoDesc() +
         wxString::Format("|%d", holder->FromDIP(100));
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
  // Set only when the form has loaded. Init, ApplyEnableRules, OnStartNotify and Save do nothing
  // while it is false, since the control pointers found below are then still null.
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
  m_bFontApplied = true;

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
  // This comes last because the minimum sizes that MakePanel and MakeToolBar gave the holders go
  // into the page's own minimum size.
  GetSizer()->SetSizeHints(this);
  return true;
}

// Gives the holder a sizer first, as MakeChild returns null without one, then sets the holder's
// minimum size. That size comes from KeptPanelPlace when the fonts and scale match; otherwise all
// three children are made and measured.
void CPropPageAccess::MakePanel(int panel) {
  wxWindow* holder = m_pPanelHolder[Slot(panel)];
  if (!holder) return;
  // All three share the holder's place; only one shows at a time.
  holder->SetSizer(new wxBoxSizer(wxHORIZONTAL));
  // The holder is as large as the largest child, so a mode switch moves
  // nothing on the page.
  CKeptPanelPlace& kept = KeptPanelPlace(panel);
  const wxString faces = FacesOf(holder);
  if (kept.faces == faces) {
    holder->SetMinSize(kept.size);
    return;
  }
  wxSize most(0, 0);
  for (int mode = 0; mode < kAccessModeCount; ++mode) {
    CAccessPageChildDlg* child = MakeChild(panel, mode);
    if (!child) continue;
    child->Layout();
    const wxSize s = child->GetBestSize();
    // Width and height are maximised apart: children of 200x40 and 180x60 need a place of 200x60.
    most.x = std::max(most.x, s.x);
    most.y = std::max(most.y, s.y);
  }
  holder->SetMinSize(most);
  // The model is not loaded yet, so the first child is left visible until Init calls
  // ShowPanelMode. The pointers are set by now, since MakeChild returns null only for a missing
  // holder or sizer.
  for (int mode = 1; mode < kAccessModeCount; ++mode) m_pChild[Slot(panel)][mode]->Hide();
  kept = {faces, most};
}

// Returns the existing child, or makes one and brings it up to the page's present state. mode has
// to be 0 to 2: Slot3 folds only the index, while the branches below test mode itself, so GetChild
// folds it before calling.
CAccessPageChildDlg* CPropPageAccess::MakeChild(int panel, int mode) {
  CAccessPageChildDlg*& slot = m_pChild[Slot(panel)][Slot3(mode)];
  if (slot) return slot;
  wxWindow* holder = m_pPanelHolder[Slot(panel)];
  if (!holder || !holder->GetSizer()) return nullptr;
  CAccessPageChildDlg* child = nullptr;
  if (mode == kAccessModeFrequency) {
    auto* frequency = new CAccessFrequencyDlg(holder);
    frequency->SetItems(AccessFrequencyTexts());
    child = frequency;
  } else if (mode == kAccessModeInterval) {
    child = new CAccessIntervalDlg(holder);
  } else {
    child = new CAccessScheduleListDlg(holder, m_context);
  }
  child->SetPanel(panel);
  holder->GetSizer()->Add(child, 0, wxALIGN_CENTER_VERTICAL);
  slot = child;
  // A child made after the page was filled takes what the others took.
  if (m_bFontApplied) ApplyDialogFont(child);
  // Before the model is loaded there is nothing to fill in; Init later sets the children that
  // exist by then.
  if (m_model.IsLoaded()) {
    const CAccessPanelValues& v = m_model.Panel(panel);
    if (mode == kAccessModeFrequency) static_cast<CAccessFrequencyDlg*>(child)->SetValue(v.frequency);
    if (mode == kAccessModeInterval) static_cast<CAccessIntervalDlg*>(child)->SetValue(v.minutes);
  }
  // While Init runs this is still false, and its own AddTips and ApplyEnableRules calls cover the
  // new child. Afterwards those have passed, so the child gets its tips and enable state here;
  // otherwise a child made for a disabled panel would not follow the panel's state.
  if (m_bInitDone) {
    if (CExPropertySheet* sheet = GetSheet()) child->AddTips(sheet->GetExToolTip());
    PullChecks();
    child->EnableControls(m_model.IsPanelEnabled(panel) ? TRUE : FALSE);
  }
  // ShowPanelMode stores the mode before it calls here, so the child it asks for stays visible,
  // while one fetched through a getter for another mode is hidden.
  if (m_model.IsLoaded() && m_model.GetPanelMode(panel) != mode) child->Hide();
  return child;
}

void CPropPageAccess::MakeToolBar(int panel) {
  wxWindow* holder = m_pToolHolder[Slot(panel)];
  if (!holder) return;
  CExToolBarCtrl& bar = m_toolbar[Slot(panel)];
  if (!bar.Create(0, 0, kTbAnchorLeft | kTbAnchorTop, kAccessModeCount, holder, kTbStyleFlat)) return;
  // Indexed by mode, like the command ids made in the loop, so the order must be that of the mode
  // constants.
  const UINT icons[kAccessModeCount] = {kIconAccessModeFrequency, kIconAccessModeInterval, kIconAccessModeSchedule};
  const int px = bar.GetIconSize().cx > 0 ? bar.GetIconSize().cx : 16;
  for (int mode = 0; mode < kAccessModeCount; ++mode) {
    bar.AddButton(GetIconBitmap(icons[mode], px), AccessModeCommand(panel, mode), kTbStyleCheck, kTbStateEnabled);
  }
  bar.FitToButtons();
  if (wxWindow* w = bar.GetWindow()) holder->SetMinSize(w->GetSize());
}

// Loads the model before the controls are set, and shows the panels' modes before AddTips and
// ApplyEnableRules, so that children ShowPanelMode makes on the way are covered by both.
// m_bInitDone is set last, which hands that work over to MakeChild.
void CPropPageAccess::Init() {
  AppLogLine("> CPropPageAccess::Init()...");
  if (m_bMade) {
    m_model.Load(m_context.Settings());
    m_pAutoConnect->SetValue(m_model.m_bAutoConnect != FALSE);
    m_pSenseConnect->SetValue(m_model.m_bSenseConnect != FALSE);
    // The children made so far; the others take the values when made.
    for (int panel = 0; panel < kAccessPanelCount; ++panel) {
      const CAccessPanelValues& v = m_model.Panel(panel);
      if (auto* frequency = static_cast<CAccessFrequencyDlg*>(m_pChild[Slot(panel)][kAccessModeFrequency]))
        frequency->SetValue(v.frequency);
      if (auto* interval = static_cast<CAccessIntervalDlg*>(m_pChild[Slot(panel)][kAccessModeInterval]))
        interval->SetValue(v.minutes);
    }
    m_pRandom->SetValue(m_model.m_bRandom != FALSE);
    // LAN wins where both are set, as Save would have it.
    if (m_pUseDialup && m_model.m_bUseDialup) m_pUseDialup->SetValue(true);
    // With neither flag set, the second half of the test picks LAN. With both set, dial-up was
    // checked just above, and checking LAN clears it, as the two form one radio group.
    if (m_pUseLan && (m_model.m_bUseLan || !m_model.m_bUseDialup)) m_pUseLan->SetValue(true);
    for (int panel = 0; panel < kAccessPanelCount; ++panel) ShowPanelMode(panel, m_model.GetPanelMode(panel));
    // Should SetValue send a notification, OnStartNotify would pass the first value to the model,
    // which could change m_nStart2 before the second edit has shown the loaded one.
    m_bSyncingStarts = true;
    m_pStart1->SetValue(m_model.m_nStart1);
    m_pStart2->SetValue(m_model.m_nStart2);
    m_bSyncingStarts = false;
    AddTips();
    // The page has no hook of its own for each activation; its enable
    // states follow only its own checks and the main window's two flags,
    // which do not change while the sheet is open.
    ApplyEnableRules();
    m_bInitDone = true;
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
    for (CAccessPageChildDlg* child : m_pChild[Slot(panel)])
      if (child) child->AddTips(tip);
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
  // Read back, as the model decides which mode it holds; everything below follows that one and not
  // the argument.
  mode = m_model.GetPanelMode(panel);
  const bool made = m_pChild[Slot(panel)][Slot3(mode)] != nullptr;
  CAccessPageChildDlg* shown = MakeChild(panel, mode);
  for (int m = 0; m < kAccessModeCount; ++m) {
    if (CAccessPageChildDlg* child = m_pChild[Slot(panel)][m]) child->Show(m == mode);
    // The buttons are all set, not just the new one, so clicking the mode already shown leaves its
    // button down.
    m_toolbar[Slot(panel)].PressButton(AccessModeCommand(panel, m), m == mode);
  }
  if (wxWindow* holder = m_pPanelHolder[Slot(panel)]) holder->Layout();
  if (shown && !made && shown->IsShownOnScreen()) ShowMovedControls(shown);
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

// A change in one edit goes to the model, which may move the other value; the other edit is
// written only if it now differs. data is the page given to SetNotify in CreatePage.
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

// A page that was never activated has no loaded model, and leaving here keeps its unset values out
// of the settings.
void CPropPageAccess::Save() {
  if (!m_bMade || !m_model.IsLoaded()) return;
  PullChecks();
  for (int panel = 0; panel < kAccessPanelCount; ++panel) {
    CAccessPanelValues& v = m_model.Panel(panel);
    // A child never made gives back what it would have been given.
    auto* frequency = static_cast<CAccessFrequencyDlg*>(m_pChild[Slot(panel)][kAccessModeFrequency]);
    auto* interval = static_cast<CAccessIntervalDlg*>(m_pChild[Slot(panel)][kAccessModeInterval]);
    v.frequency = frequency ? frequency->GetValue() : AccessFrequencyAsShown(v.frequency, static_cast<int>(AccessFrequencyTexts().size()));
    v.minutes = interval ? interval->GetValue() : AccessIntervalAsShown(v.minutes);
  }
  m_model.m_nStart1 = m_pStart1->GetValue();
  m_model.m_nStart2 = m_pStart2->GetValue();
  PageChanges changes = 0;
  // changes is filled inside the callback and read right after, so EditSettings has to run it
  // before returning.
  m_context.EditSettings([&](CAppSettings& s) { changes = m_model.Save(s); });
  if (changes) SetChanged();
}

// Makes the child if it isn't there yet. The cast holds because MakeChild creates a
// CAccessFrequencyDlg for this mode.
CAccessFrequencyDlg* CPropPageAccess::GetFrequencyDlg(int panel) {
  return static_cast<CAccessFrequencyDlg*>(MakeChild(panel, kAccessModeFrequency));
}

CAccessIntervalDlg* CPropPageAccess::GetIntervalDlg(int panel) {
  return static_cast<CAccessIntervalDlg*>(MakeChild(panel, kAccessModeInterval));
}

CAccessScheduleListDlg* CPropPageAccess::GetScheduleListDlg(int panel) {
  return static_cast<CAccessScheduleListDlg*>(MakeChild(panel, kAccessModeSchedule));
}

CExPropertyPage* MakeAccessPage(ISettingsPageContext& context) { return new CPropPageAccess(context); }
