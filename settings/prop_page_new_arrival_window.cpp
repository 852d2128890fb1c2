/*
 * Shows the new-arrival settings in wx controls and carries the user's input to the model, which
 * holds the working copy and decides the rules. CreatePage must succeed before Init, because Init
 * fills the controls CreatePage finds, builds the icon toolbars beside the fields and sets the
 * enable states. After that each check, choice or text event is written to the model at once, so
 * Save only has to ask the model to write back. A text change can also rebuild that row's test and
 * settings buttons, whose look depends on whether the file exists. File pickers, setting dialogs
 * and sound tests start from one button handler, and the end of a test sound comes back through a
 * callback from the model.
 */
#include "settings/prop_page_new_arrival_window.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/app_log.h"
#include "app/process_runner.h"
#include "app/startup_defaults.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/select_file_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "settings/not_available_box_wx.h"
#include "settings/settings_page_context.h"
#include "settings/settings_pages_wx.h"

namespace {

constexpr const char* kFormFile = "settings/new_arrival.xrc";
constexpr const char* kFormName = "IDD_PROP_NEWARRIVAL";

// CreatePage hands this table to the form loader and then finds the controls by these numbers, so
// a control the code looks up needs its entry here.
const CXrcControlId kIds[] = {
    {"IDC_ARRIVAL_MONITOR", kIdcArrivalMonitor},
    {"IDC_ARRIVAL_BALLOON", kIdcArrivalBalloon},
    {"IDC_ARRIVAL_BALLOON_SETTING", kIdcArrivalBalloonSetting},
    {"IDC_ARRIVAL_MESSAGE", kIdcArrivalMessage},
    {"IDC_ARRIVAL_MESSAGE_SETTING", kIdcArrivalMessageSetting},
    {"IDC_ARRIVAL_DISP", kIdcArrivalDisp},
    {"IDC_ARRIVAL_STEAL_FOCUS", kIdcArrivalStealFocus},
    {"IDC_ARRIVAL_SOUND", kIdcArrivalSound},
    {"IDC_ARRIVAL_SOUND_FILE", kIdcArrivalSoundFile},
    {"IDC_ARRIVAL_MAILER", kIdcArrivalMailer},
    {"IDC_ARRIVAL_MAILER_FILE", kIdcArrivalMailerFile},
    {"IDC_ARRIVAL_APP", kIdcArrivalApp},
    {"IDC_ARRIVAL_APP_FILE", kIdcArrivalAppFile},
    {"IDC_ARRIVAL_FILE_END", kIdcArrivalFileEnd},
};

}  // namespace

// Moving ownedSound leaves deps.sound valid, since that refers to the player itself and not to the
// pointer. m_pOwnedSound is declared before m_model, so the player is destroyed after the model
// that refers to it.
CPropPageNewArrival::CPropPageNewArrival(const CNewArrivalPageDeps& deps, std::unique_ptr<IArrivalSoundTest> ownedSound)
    : CExPropertyPage(NewArrivalPageTexts().title),
      m_pOwnedSound(std::move(ownedSound)),
      m_deps(deps),
      m_model(deps.sound, deps.runner, deps.exists) {
  // Capturing this is sound because the model is a member and the handler goes with it.
  m_model.SetSoundFinishedHandler([this] { OnSoundFinished(); });
}

CPropPageNewArrival::~CPropPageNewArrival() {
  // A test sound is the page's; the arrival's own sound plays on.
  m_model.StopTestSound();
}

// Returns false as soon as the form, a check box, the list or a field is missing, so the later
// methods use these pointers without testing them.
bool CPropPageNewArrival::CreatePage(wxWindow* book) {
  if (!CXrcForm::LoadPanel(this, book, kFormFile, kFormName, kIds)) return false;
  ApplyDialogFont(this);
  for (size_t i = 0; i < kArrivalCheckIds.size(); ++i) {
    m_pChecks[i] = dynamic_cast<wxCheckBox*>(FindWindow(kArrivalCheckIds[i]));
    if (!m_pChecks[i]) return false;
  }
  m_pStealFocus = dynamic_cast<wxChoice*>(FindWindow(kIdcArrivalStealFocus));
  if (!m_pStealFocus) return false;
  // Appended in index order, so the list's selection number is the model's m_nStealFocus value.
  for (int i = 0; i < kStealFocusItemCount; ++i) m_pStealFocus->Append(ToWx(StealFocusItemText(i)));

  // Room right of each field for its three buttons (browse, test,
  // settings) and 2 pixels.
  CExToolBarCtrl probe;
  // The probe is never created as a window; it only gives the button size. With 24-pixel buttons
  // the spacer is 3 * 24 + 2 = 74 pixels wide.
  probe.CalcButtonSize();
  m_nButtonWidth = probe.GetButtonSize().cx;
  for (int r = 0; r < kArrivalRowCount; ++r) {
    m_rows[r].edit = dynamic_cast<wxTextCtrl*>(FindWindow(NewArrivalRowInfo(r).editId));
    if (!m_rows[r].edit) return false;
    if (wxSizer* row = m_rows[r].edit->GetContainingSizer())
      row->Add(3 * m_nButtonWidth + 2, probe.GetButtonSize().cy);
  }

  // Command events of child controls travel up to the page, so one handler per event kind serves
  // them all. Each handler picks its own by id and skips the rest.
  Bind(wxEVT_CHECKBOX, &CPropPageNewArrival::OnCheck, this);
  Bind(wxEVT_BUTTON, &CPropPageNewArrival::OnButton, this);
  Bind(wxEVT_TEXT, &CPropPageNewArrival::OnEditText, this);
  Bind(wxEVT_CHOICE, &CPropPageNewArrival::OnChoice, this);
  Bind(wxEVT_SIZE, &CPropPageNewArrival::OnSize, this);
  return true;
}

void CPropPageNewArrival::Init() {
  AppLogLine("> CPropPageNewArrival::Init()...");
  m_model.Load(m_deps.settings);
  for (size_t i = 0; i < kArrivalCheckIds.size(); ++i) m_pChecks[i]->SetValue(m_model.GetCheck(kArrivalCheckIds[i]));
  // A value outside 0 to 2 shows as no selection. SetSelection sends no choice event, so the model
  // keeps its value until the user picks an item.
  m_pStealFocus->SetSelection(m_model.m_nStealFocus >= 0 && m_model.m_nStealFocus < kStealFocusItemCount
                                  ? m_model.m_nStealFocus
                                  : wxNOT_FOUND);
  // ChangeValue: filling the fields is no edit of theirs.
  for (int r = kArrivalRowCount - 1; r >= 0; --r) m_rows[r].edit->ChangeValue(ToWx(m_model.GetEditText(r)));
  // The fields must have their final places here, because SetUpRow positions the toolbars from the
  // fields' rectangles.
  Layout();
  for (int r = 0; r < kArrivalRowCount; ++r) SetUpRow(r);
  if (CExPropertySheet* sheet = GetSheet()) {
    CExToolTipCtrl& tip = sheet->GetExToolTip();
    for (const CNewArrivalTip& t : NewArrivalTips())
      if (wxWindow* w = FindWindow(t.id)) tip.AddToolText(w, t.text);
  }
  ApplyEnables();
  AppLogLine("< CPropPageNewArrival::Init()...return");
}

void CPropPageNewArrival::ApplyEnables() {
  for (int id : {kIdcArrivalBalloonSetting, kIdcArrivalMessageSetting, kIdcArrivalStealFocus})
    if (wxWindow* w = FindWindow(id)) w->Enable(m_model.IsEnabled(id));
}

void CPropPageNewArrival::SetUpRow(int row) {
  Row& r = m_rows[row];
  const CNewArrivalRowInfo& info = NewArrivalRowInfo(row);
  // GetRight is the last pixel inside the field, so + 1 steps outside and + 2 is the gap. A field
  // at x 10 and 200 wide ends at 209, and its toolbar starts at 212.
  const wxRect er = EditRect(row);
  r.browse = std::make_unique<CExToolBarCtrl>();
  // A row whose toolbar cannot be made stays without buttons.
  if (!r.browse->Create(er.GetRight() + 1 + 2, er.y + er.height / 2, kTbAnchorLeft, 1, this, kTbStyleFlat)) {
    // A null browse is the mark BuildTestButtons and PlaceRows check to leave this row alone.
    r.browse.reset();
    return;
  }
  r.browse->AddButton(GetIconBitmap(kIconBrowse, r.browse->GetIconSize().cx), info.browseCommand);
  r.browseRect = r.browse->GetWindow()->GetRect();
  // Made before BuildTestButtons, which adds the test and settings tips to the same tooltip.
  r.tooltip.Create(this);
  r.tooltip.AddToolText(r.browse->GetWindow(), info.browseTip);
  BuildTestButtons(row);
}

// Runs once from SetUpRow and again whenever OnEditText learns that the row's buttons are out of
// date. It reads the row's state from the model, so the model must have taken the new text first.
void CPropPageNewArrival::BuildTestButtons(int row) {
  Row& r = m_rows[row];
  if (!r.browse) return;
  const CNewArrivalRowInfo& info = NewArrivalRowInfo(row);
  const CNewArrivalFileItem& item = m_model.Row(row);
  const int px = r.browse->GetIconSize().cx;
  wxBitmap icon;
  // The sound row has a fixed icon. A program row shows the program icon only for an existing
  // executable; other text, even an empty field, gets the plain file icon.
  if (row == kArrivalRowSound) {
    icon = GetIconBitmap(kIconSoundTest, px);
  } else if (item.m_bFileExists && m_deps.runner.IsExecutableFile(item.m_strFileText)) {
    icon = GetIconBitmap(kIconProgramFile, px);
  } else {
    icon = GetIconBitmap(kIconPlainFile, px);
  }
  const wxRect br = r.browse->GetWindow()->GetRect();
  if (!CreateIconButtonToolBar(r.test, icon, item.m_bFileExists, info.testCommand, this, br.GetRight() + 1, br.y,
                               kTbAnchorLeft | kTbAnchorTop, 2, info.checkStyle, &r.tooltip, info.testTip))
    return;
  r.test->AddIconButton(kIconSettings, info.settingsCommand);
  r.test->GetWindow()->Refresh();
  r.test->GetWindow()->Update();
  // The settings button follows the same rule as the test button: it shows only while the file
  // exists.
  r.test->HideButton(info.settingsCommand, !item.m_bFileExists);
  r.tooltip.UpdateToolText(r.test->GetWindow(), info.settingsTip, info.settingsCommand);
}

wxRect CPropPageNewArrival::EditRect(int row) const {
  // The fields sit in the group box's window; the toolbars are the page's.
  const wxTextCtrl* edit = m_rows[row].edit;
  // GetPosition would be relative to the field's parent, so the place goes through screen
  // coordinates into the page's.
  return wxRect(ScreenToClient(edit->GetScreenPosition()), edit->GetSize());
}

void CPropPageNewArrival::PlaceRows() {
  for (int row = 0; row < kArrivalRowCount; ++row) {
    Row& r = m_rows[row];
    if (!r.browse || !r.browse->GetWindow()) continue;
    const wxRect er = EditRect(row);
    wxWindow* b = r.browse->GetWindow();
    const wxSize bs = b->GetSize();
    // Centres the toolbar on the field: a field at y 100 and 30 high with a 24-pixel toolbar gives
    // 100 + 3 = 103. The test toolbar is placed after this, from the browse toolbar's new
    // rectangle.
    b->Move(er.GetRight() + 1 + 2, er.y + (er.height - bs.y) / 2);
    if (r.test && r.test->GetWindow()) r.test->GetWindow()->Move(b->GetRect().GetRight() + 1, b->GetPosition().y);
  }
}

void CPropPageNewArrival::OnSize(wxSizeEvent& event) {
  // Skip lets wx do its own layout for the event; the rows follow once that is done.
  event.Skip();
  // The sizers place the fields first.
  CallAfter([this] { PlaceRows(); });
}

void CPropPageNewArrival::OnCheck(wxCommandEvent& event) {
  const int id = event.GetId();
  for (size_t i = 0; i < kArrivalCheckIds.size(); ++i) {
    if (kArrivalCheckIds[i] != id) continue;
    m_model.SetCheck(id, m_pChecks[i]->GetValue());
    ApplyEnables();
    return;
  }
  event.Skip();
}

void CPropPageNewArrival::OnChoice(wxCommandEvent& event) {
  if (event.GetId() != kIdcArrivalStealFocus) return event.Skip();
  // With nothing selected GetSelection gives wxNOT_FOUND, which is -1, the model's own value for
  // no selection.
  m_model.m_nStealFocus = m_pStealFocus->GetSelection();
}

void CPropPageNewArrival::OnEditText(wxCommandEvent& event) {
  const int row = NewArrivalRowOfEdit(event.GetId());
  if (row < 0) return event.Skip();
  // Text set by Browse arrives here too, since SetValue sends the event; Init's ChangeValue does
  // not.
  if (m_model.OnEditChange(row, FromWx(m_rows[row].edit->GetValue()))) {
    BuildTestButtons(row);
    PlaceRows();
  }
}

// A button whose dialog is not built yet says so in a box.
void CPropPageNewArrival::SayNotAvailable(const CString& what) {
  AppLogLine("CPropPageNewArrival - %s: not available yet", ToUtf8(what).GetString());
  ShowNotAvailableBox(this, what);
}

void CPropPageNewArrival::OnButton(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == kIdcArrivalBalloonSetting) {
    if (m_deps.dialogs.balloonSettings) m_deps.dialogs.balloonSettings(this, FindWindow(id));
    return;
  }
  if (id == kIdcArrivalMessageSetting) {
    if (!m_deps.dialogs.messageSettings) return;
    // Set only while the call below runs, and cleared before the sheet is brought forward.
    m_pMessageDlgOpen = FindWindow(id);
    m_deps.dialogs.messageSettings(this, m_pMessageDlgOpen);
    m_pMessageDlgOpen = nullptr;
    if (m_deps.bringSheetToFront) m_deps.bringSheetToFront();
    return;
  }
  const int row = NewArrivalRowOfCommand(static_cast<UINT>(id));
  // Ids that belong to no row go on to other handlers. Past this point the id is the row's browse,
  // test or settings command, so the last branch needs no test of its own.
  if (row < 0) return event.Skip();
  const CNewArrivalRowInfo& info = NewArrivalRowInfo(row);
  if (static_cast<UINT>(id) == info.browseCommand) {
    Browse(row);
  } else if (static_cast<UINT>(id) == info.testCommand) {
    if (row == kArrivalRowSound && !m_deps.sound.CanPlay()) {
      // The check-style button stays up: nothing plays.
      Row& r = m_rows[row];
      // The click has already pressed the button, and no end notice will come to release it.
      if (r.test && r.test->IsButtonChecked(info.testCommand)) r.test->TogglePressButton(info.testCommand);
      SayNotAvailable(NewArrivalPageTexts().soundTestName);
      return;
    }
    wxBusyCursor wait;
    m_model.Test(row);
  } else {
    OpenRowSettings(row);
  }
}

void CPropPageNewArrival::Browse(int row) {
  // The default sound is looked up only for the sound row; the program rows pass an empty string.
  const CNewArrivalBrowse b =
      NewArrivalBrowseOf(row, row == kArrivalRowSound && m_deps.defaultSound ? m_deps.defaultSound() : CString());
  CString name = FromWx(m_rows[row].edit->GetValue());
  for (;;) {
    CSelectFileDlg dlg(TRUE, b.title, kIconNewArrival, b.startFolder, b.defaultExt, name, b.filter, this, b.previewVerb,
                       b.defaultValue);
    const bool ok = dlg.DoModal() == wxID_OK;
    // A reset also closes the dialog without wxID_OK, so m_bResetDefault is what tells it from a
    // cancel.
    const EArrivalBrowseEnd end =
        ok ? EArrivalBrowseEnd::Ok : (dlg.m_bResetDefault ? EArrivalBrowseEnd::Reset : EArrivalBrowseEnd::Cancel);
    const CArrivalBrowseStep step = AfterArrivalBrowse(end, ok ? dlg.GetSelectedPath() : CString(), b.defaultValue);
    if (step.setText) m_rows[row].edit->SetValue(ToWx(step.text));  // EN_CHANGE rebuilds the buttons
    // A step can both set the text and ask to reopen, so the field is filled first. The loop ends
    // only when a step asks for no reopening.
    if (!step.reopen) return;
    name = step.reopenName;
  }
}

void CPropPageNewArrival::OpenRowSettings(int row) {
  const CNewArrivalRowInfo& info = NewArrivalRowInfo(row);
  if (row == kArrivalRowSound) {
    m_model.BeforeSoundSettings();
    if (m_deps.dialogs.soundSettings) m_deps.dialogs.soundSettings(this, info.settingsCaption, m_model.Row(row).m_strFileText);
  } else if (m_deps.dialogs.execSettings) {
    const int changed = m_deps.dialogs.execSettings(this, row, info.settingsCaption);
    // A negative result leaves the row's flag as it was; 0 or 1 replaces it.
    if (changed >= 0) m_model.SetRowChanged(row, changed);
  }
}

void CPropPageNewArrival::OnSoundFinished() {
  Row& r = m_rows[kArrivalRowSound];
  const UINT test = NewArrivalRowInfo(kArrivalRowSound).testCommand;
  // TogglePressButton flips the state, so a button that is already up must be left alone or it
  // would go down.
  if (r.test && r.test->IsButtonChecked(test)) r.test->TogglePressButton(test);
}

void CPropPageNewArrival::Save() {
  // The model holds the fields as shown (every change reached it).
  if (m_model.Save(m_deps.settings)) SetChanged();
}

// On the program's sound player, the system's program runner and this
// machine's default sound.
CExPropertyPage* MakeNewArrivalPage(ISettingsPageContext& context, const CNewArrivalDialogs& dialogs) {
  // The lambda keeps this pointer and uses it each time the message settings close, so the context
  // must outlive the page.
  ISettingsPageContext* c = &context;
  CNewArrivalPageDeps deps{context.Settings().action,
                           context.ArrivalSound(),
                           GetSystemProcessRunner(),
                           [] { return FindDefaultSoundFile(); },
                           [c] { c->BringSheetToFront(); },
                           dialogs,
                           nullptr};
  // No owned player is passed: the sound belongs to the context, and the page only refers to it.
  return new CPropPageNewArrival(deps);
}
