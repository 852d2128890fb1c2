/*
 * Runs the text edit dialog. Two edits, one wrapping and one not, take turns in view, and
 * m_pActive points to the current one. The owner makes the dialog, gives it text and options, then
 * calls DoModalWithCallback, which sets up the window from these and the settings, runs the modal
 * loop and stores the window's place. Questions about the text, such as whether it changed, go to
 * m_rules, and the methods here carry the answers to the controls. RunTextEditDlg wraps the whole
 * sequence to edit a list and save it to a file.
 */
#include "controls/text_edit_dlg_window.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <vector>

#include "app/help_pages.h"
#include "app/shell/window_registry.h"
#include "app/url_lists.h"
#include "controls/controls_host.h"
#include "controls/icon_images_wx.h"
#include "controls/owner_draw_edit_window.h"
#include "controls/view_font_wx.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "controls/xrc_form.h"
#include "core/unicode_text.h"
#include "core/util.h"

namespace {

// The system's ids of the form's controls.
const CXrcControlId kTextEditIds[] = {
    {"IDD_TEXT_EDIT", 242},           {"IDC_TEXTEDIT_NOWRAP", 1324},  {"IDC_TEXTEDIT_WRAP", 1227},
    {"IDC_TEXTEDIT_CANCEL", 1305},    {"IDC_TEXTEDIT_MODE1", 1235},   {"IDC_TEXTEDIT_MODE2", 1236},
    {"IDC_TEXTEDIT_HELP", 1453},      {"IDC_TEXTEDIT_WRAP_BAR", 1341}, {"IDC_TEXTEDIT_REMOVE_BAR", 1342},
};
// The status line keeps its name only: the system's id for it (59393) is
// beyond the ids the toolkit takes.

constexpr UINT kWrapIcon = 476;
constexpr UINT kRemoveIcon = 651;
constexpr UINT kRemovePressedIcon = 652;
constexpr UINT kDefaultIcon = 201;

// The settings when no program runs (a window test): nothing stored yet.
CAppSettings& FallbackSettings() {
  // One object for the whole run, shared by the dialogs that have neither settings nor a host. The
  // -1 values read as no size and no position in GetTextEditPlace.
  static CAppSettings settings = [] {
    CAppSettings s;
    for (CTextEditorPlace& p : s.textEditor.m_place) p = {-1, -1, -1, -1};
    s.spamProp.m_bPatternEditLineBreak = s.spamProp.m_bDataEditLineBreak = s.spamProp.m_bTestEditLineBreak = TRUE;
    return s;
  }();
  return settings;
}

// The caller's settings win over the host's. The result becomes m_settings, to which the dialog
// later writes the wrap choice and its place.
CAppSettings& SettingsOrProgram(CAppSettings* settings) {
  if (settings) return *settings;
  if (IControlsHost* host = GetControlsHost()) return host->Settings();
  return FallbackSettings();
}

// Invisible characters as themselves or as escapes.
bool HoldsInvisible(const CString& text) { return HasInvisibleChars(EscapeInvisibleChars(text)); }

// The editors made and not yet gone, the newest last (one may open over
// another's owner).
std::vector<CTextEditDlg*>& OpenEditors() {
  static std::vector<CTextEditDlg*> editors;
  return editors;
}

}  // namespace

// Builds the window and its handlers but does not apply the stored wrap choice or size; InitDialog
// does that once the owner has set the text and options.
CTextEditDlg::CTextEditDlg(wxWindow* parent, int kind, const wchar_t* helpPage, int iconId, const wchar_t* title,
                           CAppSettings* settings)
    : m_settings(SettingsOrProgram(settings)),
      m_nKind(ClampTextEditKind(kind)),
      m_strHelpPage(helpPage ? helpPage : L""),
      m_nIconId(iconId ? iconId : static_cast<int>(kDefaultIcon)),
      m_pParent(parent) {
  OpenEditors().push_back(this);
  if (!CXrcForm::LoadDialog(this, parent, "controls/text_edit_dlg.xrc", "IDD_TEXT_EDIT", kTextEditIds)) {
    // Without its form the editor still works: a plain frame of its own.
    Create(parent, wxID_ANY, kTextEditTitle, wxDefaultPosition, wxSize(560, 340),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  }
  m_pNoWrap = new COwnerDrawEdit(this, wxID_ANY, false);
  m_pWrap = new COwnerDrawEdit(this, wxID_ANY, true);
  wxXmlResource* xrc = wxXmlResource::Get();
  if (!xrc->AttachUnknownControl("IDC_TEXTEDIT_NOWRAP", m_pNoWrap, this) ||
      !xrc->AttachUnknownControl("IDC_TEXTEDIT_WRAP", m_pWrap, this)) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_pNoWrap, 1, wxEXPAND);
    sizer->Add(m_pWrap, 1, wxEXPAND);
    SetSizer(sizer);
  }
  m_pActive = m_pNoWrap;
  // The controls found here may be null, as in the plain frame above, so the code that uses them
  // tests for it.
  m_pWrapButton = CXrcForm::Find<wxToggleButton>(this, "IDC_TEXTEDIT_WRAP_BAR");
  m_pRemoveButton = CXrcForm::Find<wxToggleButton>(this, "IDC_TEXTEDIT_REMOVE_BAR");
  m_pMode[0] = CXrcForm::Find<wxRadioButton>(this, "IDC_TEXTEDIT_MODE1");
  m_pMode[1] = CXrcForm::Find<wxRadioButton>(this, "IDC_TEXTEDIT_MODE2");
  m_pHelpText = CXrcForm::Find<wxTextCtrl>(this, "IDC_TEXTEDIT_HELP");
  m_pStatus = CXrcForm::Find<wxStaticText>(this, "IDC_TEXTEDIT_STATUS");
  if (title) SetEditTitle(title);

  for (COwnerDrawEdit* edit : {m_pNoWrap, m_pWrap}) {
    edit->SetOnUserChange([this] { m_bModified = true; });
    edit->SetNotifyWindow(this);
    edit->SetTextMargins(4, 10);
    edit->Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& event) {
      event.Skip();
      UpdateCaretStatus();
    });
  }
  // The handler does not skip the event, so the toolkit's own OK handling, which would end the
  // dialog, does not run and OnOk can keep it open.
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
  if (wxWindow* cancel = CXrcForm::Find(this, "IDC_TEXTEDIT_CANCEL"))
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
  if (m_pWrapButton)
    m_pWrapButton->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SwitchWrap(m_pWrapButton->GetValue()); });
  if (m_pRemoveButton)
    m_pRemoveButton->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { ToggleRemoval(m_pRemoveButton->GetValue()); });
  for (int i = 0; i < 2; ++i)
    if (m_pMode[i]) m_pMode[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnModeButton(i); });
  // Escape and the title bar ask first when the text changed; the
  // "キャンセル" button does not.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // The hook comes before the focused edit sees the key. Not skipping it also keeps the toolkit
    // from closing the dialog on Escape without asking. Escape with a modifier passes on.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
      OnCancelRequest();
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be refused, or one outside the modal loop, is left to the toolkit, since
    // OnCancelRequest does nothing unless the dialog is modal.
    if (!event.CanVeto() || !IsModal()) {
      event.Skip();
      return;
    }
    event.Veto();
    // A dialog of the editor's own closes first; the close comes again.
    if (CloseChildDialog(this)) {
      CallAfter([this] { Close(); });
      return;
    }
    OnCancelRequest();
  });
  Bind(QEVT_EXEDIT_NOTICE, [this](wxCommandEvent& event) {
    if (event.GetId() == kExEditNoticePasted) OnPasted(FromWx(event.GetString()));
    event.Skip();
  });
  Bind(wxEVT_HELP, [this](wxHelpEvent&) {
    if (!m_strHelpPage.IsEmpty()) OpenHelpPage(m_strHelpPage);
  });
}

CTextEditDlg::~CTextEditDlg() {
  auto& editors = OpenEditors();
  editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
}

CTextEditDlg* CTextEditDlg::GetOpenEditor() {
  const auto& editors = OpenEditors();
  for (auto it = editors.rbegin(); it != editors.rend(); ++it)
    if ((*it)->IsShown()) return *it;
  return nullptr;
}

void CTextEditDlg::SetEditFonts(bool redraw) {
  // The settings as an editor of an unloaded profile has them still give
  // a font: the list's face at 9 points.
  CViewFontSpec spec = ViewPaneFontSpec(m_settings.display, kViewFontTextEdit);
  if (spec.face.IsEmpty()) spec.face = L"Meiryo UI";
  if (spec.tenths <= 0) spec.tenths = 90;
  wxFont font;
  // Only the first call falls back to the system's font; a later failure leaves both edits with
  // the font they have.
  if (!MakeViewFont(spec, font)) {
    // Once shown, an editor keeps the font it has.
    if (m_bFontSet) return;
    font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  }
  m_bFontSet = true;
  m_pNoWrap->SetFontAndRecalc(font);
  m_pWrap->SetFontAndRecalc(font);
  if (redraw) {
    m_pNoWrap->Refresh();
    m_pWrap->Refresh();
  }
}

// Both edits get the text, so either one can become active in InitDialog. Call it before
// DoModalWithCallback, because InitDialog looks at the text to decide whether to show the removal
// button.
void CTextEditDlg::SetTextEscaped(const CString& text, bool convertNewlineEscapes, bool escapeInvisible) {
  const CString shown = m_rules.SetTextEscaped(text, convertNewlineEscapes, escapeInvisible);
  m_pNoWrap->SetEditText(shown);
  m_pWrap->SetEditText(shown);
}

// Gives the text as it stands in the edit, with escapes still written out; ReadEditedText turns
// them back into characters.
void CTextEditDlg::GetText(CString& text, bool makeNewlineEscapes) const {
  text = m_pActive->GetEditText();
  if (makeNewlineEscapes) text = CrLfToNewlineEscapes(text);
}

// On false, text is left untouched, so the caller must check the result before using it.
bool CTextEditDlg::ReadEditedText(CString& text) const {
  const CString current = m_pActive->GetEditText();
  if (m_rules.IsAsShown(current)) return false;
  text = m_rules.ReadBack(current);
  return true;
}

void CTextEditDlg::SetEditTitle(const wchar_t* title) {
  if (title && *title) SetTitle(ToWx(title));
}

void CTextEditDlg::SetHelpText(const CString& text) {
  if (m_pHelpText) m_pHelpText->ChangeValue(ToWxBoxText(text));
}

// InitDialog puts the texts on the buttons and hides a button whose text is empty, so call this
// before the dialog runs. An index other than 0 or 1 is ignored.
void CTextEditDlg::SetExtraButton(int index, const CString& text, Accept callback) {
  if (index < 0 || index > 1) return;
  m_strModeText[index] = text;
  m_fnMode[index] = std::move(callback);
}

void CTextEditDlg::SetEditMode(int mode) {
  m_rules.SetEditMode(mode);
  // Setting a radio button from code sends no event, so this does not lead back into OnModeButton.
  if (m_pMode[0] && m_pMode[1]) m_pMode[m_rules.GetEditMode()]->SetValue(true);
}

void CTextEditDlg::AddMarkTable(const CMarkRow* rows) {
  m_pNoWrap->AddMarkTable(rows);
  m_pWrap->AddMarkTable(rows);
}

void CTextEditDlg::AddMark(const CString& text, int length) {
  m_pNoWrap->AddMark(text, length);
  m_pWrap->AddMark(text, length);
}

void CTextEditDlg::ShowMarks(bool marks, bool lineEnds, bool tabs) {
  m_pNoWrap->ShowMarks(marks, lineEnds, tabs);
  m_pWrap->ShowMarks(marks, lineEnds, tabs);
}

void CTextEditDlg::SetClipboardName(const CString& name) {
  m_pNoWrap->SetClipboardTag(name);
  m_pWrap->SetClipboardTag(name);
}

void CTextEditDlg::SetPasteMode(const CString& sourceName, int mode) {
  m_pNoWrap->SetPasteMode(sourceName, mode);
  m_pWrap->SetPasteMode(sourceName, mode);
}

void CTextEditDlg::SetDefaultPasteMode(int mode) {
  m_pNoWrap->SetPasteDefault(mode);
  m_pWrap->SetPasteDefault(mode);
}

wxWindow* CTextEditDlg::HolderOf(COwnerDrawEdit* edit) {
  // A form's placeholder holds the edit: showing the holder shows it.
  return edit->GetParent() != this ? edit->GetParent() : edit;
}

void CTextEditDlg::InitDialog() {
  SetIcon(GetIconIcon(static_cast<UINT>(m_nIconId), 16));
  SetEditFonts(false);

  if (m_pWrapButton) {
    m_pWrapButton->SetBitmap(GetIconBundle(kWrapIcon));
    m_pWrapButton->SetToolTip(kTextEditWrapTip);
  }
  if (m_pRemoveButton) {
    m_pRemoveButton->SetBitmap(GetIconBundle(kRemoveIcon));
    m_pRemoveButton->SetBitmapPressed(GetIconBundle(kRemovePressedIcon));
    m_pRemoveButton->SetToolTip(RemovalButtonTip(false));
    // Shown only if the owner allows it and there is something to remove; a later paste can still
    // bring it up through OnPasted.
    m_pRemoveButton->Show(m_bRemovalButton && HoldsInvisible(m_pNoWrap->GetEditText()));
  }
  if (m_pHelpText) {
    m_pHelpText->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_pHelpText->SetForegroundColour(wxColour(100, 100, 100));
    m_pHelpText->Show(!m_pHelpText->GetValue().IsEmpty());
  }
  for (int i = 0; i < 2; ++i) {
    if (!m_pMode[i]) continue;
    if (!m_strModeText[i].IsEmpty()) m_pMode[i]->SetLabel(ToWx(m_strModeText[i]));
    m_pMode[i]->Show(!m_strModeText[i].IsEmpty());
  }
  SetEditMode(m_rules.GetEditMode());

  const bool wrap = GetTextEditWrap(m_settings, m_nKind);
  if (m_pWrapButton) m_pWrapButton->SetValue(wrap);
  m_pActive = wrap ? m_pWrap : m_pNoWrap;
  COwnerDrawEdit* hidden = wrap ? m_pNoWrap : m_pWrap;
  HolderOf(hidden)->Hide();
  HolderOf(m_pActive)->Show();
  Layout();

  const CTextEditPlace place = GetTextEditPlace(m_settings, m_nKind);
  // Without a stored size it opens at its form's size (loading the form
  // fitted it to its controls' least sizes).
  if (place.hasSize) {
    SetSize(place.width, place.height);
  } else {
    wxSize size = GetSize();
    // IncTo raises each side on its own: without display scaling, a form fitted to 600 by 300
    // opens at 600 by 340.
    size.IncTo(FromDIP(wxSize(kTextEditFormWidth, kTextEditFormHeight)));
    SetSize(size);
  }
  if (place.hasPosition) {
    MoveIntoWorkArea(this, {place.x, place.y});
  } else {
    CentreInWorkArea(this, GetParent());
  }
  // Only pulled into the work area of its display.
  PlaceWindowOverRect(this, nullptr, 3, false);
  // It cannot be made smaller than it opened.
  SetMinSize(GetSize());
  m_pActive->SetFocus();
  UpdateCaretStatus();
  // Set last, because StorePlace writes nothing until the window has been given its place.
  m_bInitialized = true;
}

int CTextEditDlg::DoModalWithCallback(Accept validate) {
  m_fnValidate = std::move(validate);
  InitDialog();
  const int result = ShowModal();
  // The place is stored whatever the result, after a cancel too. Clearing the flag afterwards
  // keeps a later StorePlace from writing again.
  StorePlace();
  m_bInitialized = false;
  return result;
}

void CTextEditDlg::StorePlace() {
  if (!m_bInitialized) return;
  const wxRect rect = GetRect();
  StoreTextEditPlace(m_settings, m_nKind, rect.x, rect.y, rect.width, rect.height);
}

// False means the question is queued and the dialog is still open. If the user agrees to discard,
// AskDiscard ends the modal loop. Unlike OnCancelRequest, this does not look at the confirm
// setting.
bool CTextEditDlg::RequestClose() {
  if (m_rules.IsUnchanged(m_pActive->GetEditText())) return true;
  CallAfter([this] { AskDiscard(); });
  return false;
}

void CTextEditDlg::OnCancelRequest() {
  // While the question is up, another Escape or close request is ignored, so a second box cannot
  // open.
  if (m_bAsking || !IsModal()) return;
  if (m_rules.MustConfirmClose(m_pActive->GetEditText())) {
    // Asked from the loop, not from inside the key's handler.
    CallAfter([this] { AskDiscard(); });
    return;
  }
  EndModal(wxID_CANCEL);
}

void CTextEditDlg::AskDiscard() {
  // Tested again because this runs later from the queue: the dialog may have ended since, or two
  // requests may have been queued.
  if (m_bAsking || !IsModal()) return;
  m_bAsking = true;
  bool discard;
  if (m_fnAskDiscard) {
    discard = m_fnAskDiscard();
  } else {
    wxMessageDialog box(this, ToWxBoxText(kTextEditConfirmText), kTextEditConfirmCaption,
                        wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_INFORMATION);
    discard = box.ShowModal() == wxID_OK;
  }
  m_bAsking = false;
  // The box runs a loop of its own, in which CloseForExit can end the dialog; EndModal must not be
  // called again after that.
  if (!discard || !IsModal()) return;
  CloseChildDialog(this);
  EndModal(wxID_CANCEL);
}

void CTextEditDlg::SwitchWrap(bool wrap) {
  COwnerDrawEdit* next = wrap ? m_pWrap : m_pNoWrap;
  if (m_pWrapButton) m_pWrapButton->SetValue(wrap);
  SetTextEditWrap(m_settings, m_nKind, wrap);
  if (next == m_pActive) return;
  COwnerDrawEdit* last = m_pActive;
  // The hidden edit does not follow what the user types, so its text is replaced before it comes
  // into view.
  next->SetEditText(last->GetEditText());
  HolderOf(next)->Show();
  HolderOf(last)->Hide();
  Layout();
  last->SyncScrollTo(*next);
  m_pActive = next;
  next->SetFocus();
  UpdateCaretStatus();
}

void CTextEditDlg::ToggleRemoval(bool checked) {
  const CString text = m_rules.ToggleRemoval(checked, m_pActive->GetEditText());
  m_pNoWrap->SetEditText(text);
  m_pWrap->SetEditText(text);
  if (m_pRemoveButton) {
    m_pRemoveButton->SetValue(checked);
    m_pRemoveButton->SetToolTip(RemovalButtonTip(checked));
  }
}

void CTextEditDlg::OnModeButton(int index) {
  const bool firstChecked = m_pMode[0] ? m_pMode[0]->GetValue() : index == 0;
  const int mode = m_rules.RequestedMode(firstChecked, bool(m_fnMode[0]), bool(m_fnMode[1]));
  // The sign is tested first, as -1 must not index the array; RequestedMode gives a mode only if
  // its callback is set. An accepted switch is not recorded here, but the callback gets the dialog
  // and can call SetEditMode.
  const bool accepted = mode >= 0 && m_fnMode[mode](m_pParent, *this);
  // A refused or unknown switch puts the buttons back.
  if (!accepted) SetEditMode(m_rules.GetEditMode());
}

void CTextEditDlg::OnOk() {
  // The no-wrap edit and m_arrLines are brought up to date before the callback runs, so it finds
  // the final text in both. If it returns false, the dialog stays open and the user can go on
  // editing.
  if (m_pActive == m_pWrap) m_pNoWrap->SetEditText(m_pWrap->GetEditText());
  SplitEditLines(m_pActive->GetEditText(), m_arrLines);
  if (m_fnValidate && !m_fnValidate(m_pParent, *this)) return;
  EndModal(wxID_OK);
}

CString CTextEditDlg::GetCaretStatus() const {
  int line = 1, column = 1;
  m_pActive->GetCaretLineColumn(line, column);
  return FormatCaretStatus(line, column);
}

void CTextEditDlg::UpdateCaretStatus() {
  if (m_pStatus) m_pStatus->SetLabel(ToWx(GetCaretStatus()));
}

bool CTextEditDlg::IsRemovalBarShown() const { return m_pRemoveButton && m_pRemoveButton->IsShown(); }

void CTextEditDlg::OnPasted(const CString& text) {
  // Looks at the pasted text alone, and only ever shows the button; it does not hide it when a
  // later paste has no invisible characters.
  if (!m_bRemovalButton || !m_pRemoveButton || m_pRemoveButton->IsShown() || !HoldsInvisible(text)) return;
  m_pRemoveButton->Show();
  Layout();
}

namespace {

CWindowRegistry* g_pTextEditorRegistry = nullptr;

// The open editor as the registry sees it, for as long as it is open.
class CRegisteredTextEditor : public IRegisteredWindow {
 public:
  // Registered for the life of this object. The dialog is held by reference and the page by
  // pointer, so both must outlive it.
  CRegisteredTextEditor(CTextEditDlg& dialog, const wchar_t* helpPage) : m_dialog(dialog), m_pHelpPage(helpPage) {
    if (g_pTextEditorRegistry) g_pTextEditorRegistry->Add(*this, "the text editor", kExitRankTextEditor);
  }
  ~CRegisteredTextEditor() override {
    if (g_pTextEditorRegistry) g_pTextEditorRegistry->Remove(*this);
  }
  bool IsOpen() override { return m_dialog.IsShown(); }
  bool IsActive() override { return wxGetActiveWindow() == &m_dialog; }
  bool Help(CString& page) override {
    page = m_pHelpPage ? m_pHelpPage : kHelpPageIndex;
    return true;
  }
  bool CloseForExit() override {
    // As its Cancel: the list stays as it was; the window that opened it
    // waits until it has gone.
    if (m_dialog.IsModal()) m_dialog.EndModal(wxID_CANCEL);
    return true;
  }

 private:
  CTextEditDlg& m_dialog;
  const wchar_t* m_pHelpPage;
};

}  // namespace

void SetTextEditorRegistry(CWindowRegistry* registry) { g_pTextEditorRegistry = registry; }

// Returns true only when the dialog ended with OK and the text differs from what was shown; list
// and file are left alone otherwise.
bool RunTextEditDlg(wxWindow* parent, int kind, const wchar_t* title, CStringArray& list, const CString& fileName,
                    const CTextEditListForm& form) {
  CTextEditDlg dialog(parent, kind, form.helpPage, 0, title, form.settings);
  // Newlines are not converted, so ReadBack works line by line, and an untouched line gets its
  // given form back unless it is ambiguous.
  dialog.SetTextEscaped(form.join ? form.join(list) : JoinLines(list), false, true);
  int result = wxID_CANCEL;
  {
    // The inner block ends the registration before the list is changed and while the dialog still
    // exists.
    CRegisteredTextEditor registered(dialog, form.helpPage);
    result = dialog.DoModalWithCallback();
  }
  if (result != wxID_OK) return false;
  CString edited;
  if (!dialog.ReadEditedText(edited)) return false;
  CStringArray lines;
  if (form.split) {
    form.split(edited, lines);
  } else {
    SplitLines(edited, lines);
  }
  list.RemoveAll();
  list.Append(lines);
  SaveUrlFile(fileName, list);
  return true;
}
