/*
 * Shows the message settings in a modal dialog and passes what the user does to the model, which
 * edits the main window's settings and sends preview commands back through it. The constructor
 * loads the form, adds the controls made in code, builds the button bars, fills everything from
 * the settings and only then binds the handlers. RunModal opens the model inside the modal loop
 * and closes it afterwards. Undo, redo and inserted codes work on the template box first, and the
 * resulting text is then handed to the model.
 */
#include "notify/notify_message_prop_dlg_window.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/fontenum.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>

#include "app/main_wnd.h"
#include "app/new_mail_actions.h"
#include "app/quillon_app.h"
#include "controls/countdown_box_window.h"
#include "controls/ex_color_static_window.h"
#include "controls/history_combo_box_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/spin_edit_window.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/main_wnd_messages.h"
#include "core/util.h"

namespace {

// Ties the names in the form resource to the numeric ids that the model's IsEnabled, IsShown and
// SetCheck switch on. Id 9 is the help button, bound in the constructor.
constexpr CXrcControlId kMessagePropIds[] = {
    {"IDC_MSG_TEMPLATE", kIdcMsgTemplate},
    {"IDC_MSG_FONT", kIdcMsgFont},
    {"IDC_MSG_SIZE", kIdcMsgSize},
    {"IDC_MSG_TEXT_COLOR", kIdcMsgTextColor},
    {"IDC_MSG_SHADOW_COLOR", kIdcMsgShadowColor},
    {"IDC_MSG_SHADOW_COLOR_LABEL", kIdcMsgShadowColorLabel},
    {"IDC_MSG_SHADOW", kIdcMsgShadow},
    {"IDC_MSG_BLINK", kIdcMsgBlink},
    {"IDC_MSG_BLINK_SLIDER", kIdcMsgBlinkSlider},
    {"IDC_MSG_BLINK_SLOW", kIdcMsgBlinkSlow},
    {"IDC_MSG_BLINK_FAST", kIdcMsgBlinkFast},
    {"IDC_MSG_ALPHA", kIdcMsgAlpha},
    {"IDC_MSG_ALPHA_SLIDER", kIdcMsgAlphaSlider},
    {"IDC_MSG_ALPHA_DARK", kIdcMsgAlphaDark},
    {"IDC_MSG_ALPHA_LIGHT", kIdcMsgAlphaLight},
    {"IDC_MSG_CLOSE_BY_MOUSE", kIdcMsgCloseByMouse},
    {"IDC_MSG_CLOSE_BY_KEY", kIdcMsgCloseByKey},
    {"IDC_MSG_CONTROL_SAVER", kIdcMsgControlSaver},
    {"IDC_MSG_ONLY_SAVER", kIdcMsgOnlySaver},
    {"IDC_MSG_REDISPLAY", kIdcMsgRedisplay},
    {"IDC_MSG_RESET_POSITION", kIdcMsgResetPosition},
    {"IDC_MSG_HELP", 9},
};

// Both the filling of the boxes and the filter in OnCheck use this list, so a check box missing
// here would be neither set nor stored.
constexpr int kMessageChecks[] = {kIdcMsgShadow,      kIdcMsgBlink,       kIdcMsgAlpha,    kIdcMsgCloseByMouse,
                           kIdcMsgCloseByKey, kIdcMsgControlSaver, kIdcMsgOnlySaver};
// Controls whose enabled state follows a check box; an id added to IsEnabled has no effect until
// it is listed here too.
constexpr int kDependents[] = {kIdcMsgBlinkSlider, kIdcMsgBlinkSlow,   kIdcMsgBlinkFast,   kIdcMsgAlphaSlider,
                               kIdcMsgAlphaDark,   kIdcMsgAlphaLight,  kIdcMsgControlSaver};
constexpr int kMsgBarIconPx = 16;

// The schema's default of a settings member (the swatches' reset).
int DefaultOf(const void* member) {
  CQuillonApp* app = GetQuillonApp();
  const int d = app ? app->IniFile().GetKeyDefault(member) : -1;
  // Without an application, or with a negative default, the colour falls back to 0, which is
  // black.
  return d < 0 ? 0 : d;
}

}  // namespace

CNotifyMessagePropDlg::CNotifyMessagePropDlg(CMainWnd& wnd, wxWindow* parent, wxWindow* anchor)
    : CExDialog(parent, anchor),
      m_wnd(wnd),
      m_model(wnd.Settings().message, [this](UINT flags) {
        // Asked afresh for each command, so mail that arrives while the dialog is up stops the
        // sample flag from being added. SendMessage returns only after the main window has handled
        // the command.
        if (!HasNewMail()) flags |= kNotifyWndSample;
        m_wnd.SendMessage(WM_COMMAND, kCmdNotifyWnd, flags);
      }) {
  // On failure the constructor stops with the control pointers still null; RunModal checks
  // m_bLoaded before using any of them.
  m_bLoaded = CXrcForm::LoadDialog(this, parent, "notify/notify_message_prop_dlg.xrc", "IDD_NOTIFY_MESSAGE_PROP", kMessagePropIds);
  if (!m_bLoaded) return;
  const CNotifyMessagePropTexts& t = NotifyMessagePropTexts();
  SetTitle(ToWx(t.title));
  SetIcon(wxIcon());

  m_pTemplate = new CHistoryComboBox(this, kIdcMsgTemplate, wxDefaultPosition, wxSize(360, -1));
  m_pTemplate->SetMinSize(wxSize(FromDIP(360), -1));
  m_pSize = new CIntSpinEdit(this, kIdcMsgSize);
  // The spin button is needed now because its width goes into the size below; the list of values
  // follows in Fill.
  m_pSize->CreateSpinNoValues();
  const wxSize sizeSize(m_pSize->GetSpinButton()->GetBestSize().x + FromDIP(40), -1);
  m_pSize->SetMinSize(sizeSize);
  m_pSize->SetInitialSize(sizeSize);
  m_pTextColor = new CExColorStatic(this, kIdcMsgTextColor);
  m_pShadowColor = new CExColorStatic(this, kIdcMsgShadowColor);
  m_bLoaded = CXrcForm::AttachControl(this, "IDC_MSG_TEMPLATE", m_pTemplate) &&
              CXrcForm::AttachControl(this, "IDC_MSG_SIZE", m_pSize) &&
              CXrcForm::AttachControl(this, "IDC_MSG_TEXT_COLOR", m_pTextColor) &&
              CXrcForm::AttachControl(this, "IDC_MSG_SHADOW_COLOR", m_pShadowColor);
  m_pFont = CXrcForm::Find<wxChoice>(this, "IDC_MSG_FONT");
  m_pBlink = CXrcForm::Find<wxSlider>(this, "IDC_MSG_BLINK_SLIDER");
  m_pAlpha = CXrcForm::Find<wxSlider>(this, "IDC_MSG_ALPHA_SLIDER");
  if (!m_bLoaded || !m_pFont || !m_pBlink || !m_pAlpha) {
    m_bLoaded = false;
    return;
  }
  // The bars come before Fill, which sets the states of their buttons. The handlers are bound
  // after Fill, so filling the controls is not taken for edits by the user.
  BuildBars();
  ApplyDialogFont(this);
  Fill();

  Bind(wxEVT_CHECKBOX, &CNotifyMessagePropDlg::OnCheck, this);
  m_pTemplate->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    m_model.SetTemplate(m_pTemplate->GetWindowText());
    UpdateUndoButtons();
  });
  m_pTemplate->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    m_model.SetTemplate(m_pTemplate->GetWindowText());
    UpdateUndoButtons();
  });
  m_pFont->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_model.SetFont(FromWx(m_pFont->GetStringSelection())); });
  m_pSize->SetChangeCallback([this] { m_model.SetPoint(m_pSize->GetValue()); });
  m_pBlink->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { m_model.SetBlinkSlider(m_pBlink->GetValue(), true); });
  m_pAlpha->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { m_model.SetAlphaSlider(m_pAlpha->GetValue(), true); });
  // Capturing t by reference is sound because the texts are a static object that outlives the
  // dialog.
  m_pTextColor->Bind(wxEVT_BUTTON, [this, &t](wxCommandEvent&) { OnColor(m_pTextColor, t.textColorTitle); });
  m_pShadowColor->Bind(wxEVT_BUTTON, [this, &t](wxCommandEvent&) { OnColor(m_pShadowColor, t.shadowColorTitle); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model.Redisplay(); }, kIdcMsgRedisplay);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model.ResetPosition(); }, kIdcMsgResetPosition);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(kNotifyMessageHelpPage); }, 9);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CString text = m_pTemplate->GetWindowText();
    // Sized to the number of history texts the settings hold, the count that Ok walks through.
    std::vector<CString> slots(kSettingsListKeyCount);
    m_pTemplate->AddCurrentText();
    m_pTemplate->GetHistory(text, slots);
    if (m_model.Ok(text, slots)) m_wnd.ReserveNeedSave(2);
    EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The model is told whether the message window is open, so cancelling does not bring back a
    // preview the user has already dismissed.
    m_model.Cancel(m_wnd.NewMailActions().IsNotifyWndOpen() != FALSE);
    EndModal(wxID_CANCEL);
  }, wxID_CANCEL);
  // A press anywhere in the dialog ends the first-use notice.
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    CloseNotice();
    e.Skip();
  });
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
    CloseNotice();
    e.Skip();
  });
  // Left until the end, so that the minimum size is worked out from the finished bars and filled
  // controls.
  GetSizer()->SetSizeHints(this);
}

CNotifyMessagePropDlg::~CNotifyMessagePropDlg() { CloseNotice(); }

bool CNotifyMessagePropDlg::HasNewMail() const { return !m_wnd.NewMailActions().GetNewMailInfo().empty(); }

void CNotifyMessagePropDlg::BuildBars() {
  const CNotifyMessagePropTexts& t = NotifyMessagePropTexts();
  // Finds a panel of the form and gives it a horizontal sizer. When the panel is not found its bar
  // is skipped and the button pointers stay null, which is why Fill and UpdateUndoButtons test
  // them.
  auto bar = [this](const char* name) {
    wxWindow* panel = CXrcForm::Find<wxWindow>(this, name);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    if (panel) panel->SetSizer(sizer);
    return std::make_pair(panel, sizer);
  };
  auto [insertPanel, insertSizer] = bar("IDC_MSG_INSERT_BAR");
  if (insertPanel) {
    for (const CMsgInsertButton& b : MessageInsertButtons()) {
      auto* button = new wxBitmapButton(insertPanel, static_cast<int>(b.command), GetIconBitmap(b.icon, kMsgBarIconPx),
                                        wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
      button->SetToolTip(ToWx(CString(b.tip) + L"\n" + t.insertTip));
      const CString text = b.text;
      button->Bind(wxEVT_BUTTON, [this, text](wxCommandEvent&) {
        // Pressing the button can take the focus from the template box, so its selection is
        // restored first; the code then lands at the caret or replaces the selected text.
        m_pTemplate->RestoreEditSel();
        m_pTemplate->ReplaceSel(text);
        m_model.SetTemplate(m_pTemplate->GetWindowText());
        UpdateUndoButtons();
      });
      insertSizer->Add(button);
    }
    insertPanel->Fit();
  }
  auto [undoPanel, undoSizer] = bar("IDC_MSG_UNDO_BAR");
  if (undoPanel) {
    m_pUndo = new wxBitmapButton(undoPanel, static_cast<int>(kCmdMsgUndo), GetIconBitmap(kIconUndo, kMsgBarIconPx),
                                 wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_pRedo = new wxBitmapButton(undoPanel, static_cast<int>(kCmdMsgRedo), GetIconBitmap(kIconRedo, kMsgBarIconPx),
                                 wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_pUndo->SetToolTip(ToWx(t.undo));
    m_pRedo->SetToolTip(ToWx(t.redo));
    m_pUndo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      m_pTemplate->Undo();
      m_model.SetTemplate(m_pTemplate->GetWindowText());
      UpdateUndoButtons();
    });
    m_pRedo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      m_pTemplate->Redo();
      m_model.SetTemplate(m_pTemplate->GetWindowText());
      UpdateUndoButtons();
    });
    undoSizer->Add(m_pUndo);
    undoSizer->Add(m_pRedo);
    undoPanel->Fit();
  }
  auto [formatPanel, formatSizer] = bar("IDC_MSG_FORMAT_BAR");
  if (formatPanel) {
    for (size_t i = 0; i < MessageFormatButtons().size(); ++i) {
      const CMsgFormatButton& b = MessageFormatButtons()[i];
      auto* button = new wxBitmapToggleButton(formatPanel, static_cast<int>(b.command), GetIconBitmap(b.icon, kMsgBarIconPx),
                                              wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
      button->SetToolTip(ToWx(b.tip));
      const UINT command = b.command;
      button->Bind(wxEVT_TOGGLEBUTTON, [this, command](wxCommandEvent&) {
        if (command == kCmdMsgBold) {
          // Index 0 is bold because m_format follows the order of MessageFormatButtons.
          m_model.SetBold(m_format[0]->GetValue());
          return;
        }
        // The three alignments are one choice.
        const int align = AlignOfCommand(command);
        // Pressing a toggle that is already down releases it, so all three are set again and the
        // chosen one stays down. For centre, index 2 goes on and 1 and 3 go off. SetValue sends no
        // toggle event, so this handler is not entered again.
        for (size_t j = 1; j < m_format.size(); ++j)
          m_format[j]->SetValue(MessageFormatButtons()[j].command == CommandOfAlign(align));
        m_model.SetAlign(align);
      });
      m_format[i] = button;
      // Only the first alignment button gets a left margin, which sets the group apart from bold.
      formatSizer->Add(button, 0, i == 1 ? wxLEFT : 0, 6);
    }
    formatPanel->Fit();
  }
}

void CNotifyMessagePropDlg::Fill() {
  const CMessageSettings& s = m_model.Settings();
  m_pTemplate->InitHistory(s.m_strMessage, std::span<const CString>(s.m_strMessageList, kSettingsListKeyCount),
                           kSettingsListKeyCount);
  wxArrayString faces = wxFontEnumerator::GetFacenames();
  faces.Sort();
  const wxString current = ToWx(s.m_strFont);
  // A stored face that is not installed here is put at the top of the list; otherwise the
  // selection below would find nothing to show.
  if (!current.empty() && faces.Index(current) == wxNOT_FOUND) faces.Insert(current, 0);
  m_pFont->Set(faces);
  m_pFont->SetStringSelection(current);
  m_pSize->CreateSpin(MessageSizeSteps());
  m_pSize->SetValue(s.m_nPoint);
  // The same settings the model edits, fetched from the main window because Settings() of the
  // model is const. The swatches keep pointers to these members and write a chosen colour
  // directly, so the model needs only ColorsChanged.
  CMessageSettings& live = m_wnd.Settings().message;
  m_pTextColor->BindColor(reinterpret_cast<COLORREF*>(&live.m_nTextColor),
                          static_cast<COLORREF>(DefaultOf(&live.m_nTextColor)), FALSE);
  m_pShadowColor->BindColor(reinterpret_cast<COLORREF*>(&live.m_nShadowColor),
                            static_cast<COLORREF>(DefaultOf(&live.m_nShadowColor)), FALSE);
  m_pBlink->SetValue(BlinkSliderOfMs(s.m_nBlinkMiliSec));
  m_pAlpha->SetValue(AlphaSliderOfPercent(s.m_nAlphaPercent));
  for (int id : kMessageChecks)
    if (auto* c = dynamic_cast<wxCheckBox*>(FindWindow(id))) c->SetValue(m_model.GetCheck(id));
  if (m_format[0]) m_format[0]->SetValue(s.m_bBold != FALSE);
  // An alignment value outside the known ones lights the left button, as CommandOfAlign falls back
  // to it.
  for (size_t j = 1; j < m_format.size(); ++j)
    if (m_format[j]) m_format[j]->SetValue(MessageFormatButtons()[j].command == CommandOfAlign(s.m_nAlign));
  ApplyEnables();
  UpdateUndoButtons();
}

void CNotifyMessagePropDlg::ApplyEnables() {
  for (int id : kDependents)
    if (wxWindow* w = FindWindow(id)) w->Enable(m_model.IsEnabled(id));
  for (int id : {kIdcMsgShadowColor, kIdcMsgShadowColorLabel})
    if (wxWindow* w = FindWindow(id)) w->Show(m_model.IsShown(id));
  // Hidden windows take no room in a sizer, so the positions are worked out again after Show.
  Layout();
}

void CNotifyMessagePropDlg::UpdateUndoButtons() {
  if (m_pUndo) m_pUndo->Enable(m_pTemplate->CanUndo());
  if (m_pRedo) m_pRedo->Enable(m_pTemplate->CanRedo());
}

void CNotifyMessagePropDlg::OnCheck(wxCommandEvent& event) {
  const int id = event.GetId();
  // Events from other check boxes are passed on untouched.
  if (std::find(std::begin(kMessageChecks), std::end(kMessageChecks), id) == std::end(kMessageChecks)) return event.Skip();
  m_model.SetCheck(id, event.IsChecked());
  // The model has to be changed first, since the states are read from it: ticking kIdcMsgBlink
  // makes its slider and both labels usable.
  ApplyEnables();
}

// The preview is held still for as long as the picker is up, and its flags return whether or not a
// colour was chosen. The colours command comes last, so it reaches a preview already rebuilt with
// the normal flags.
void CNotifyMessagePropDlg::OnColor(CExColorStatic* swatch, const CString& title) {
  CloseNotice();
  m_model.BeforeColorPick();
  const BOOL changed = swatch->ChooseColor(title);
  m_model.AfterColorPick();
  if (changed) m_model.ColorsChanged();
}

void CNotifyMessagePropDlg::ShowFirstUseNotice() {
  CloseNotice();
  const CNotifyMessagePropTexts& t = NotifyMessagePropTexts();
  CCountdownBoxContent c;
  c.title = t.noticeTitle;
  c.text = t.noticeText;
  c.firstButton = L"OK";
  c.hasPosition = true;
  const wxPoint at = GetScreenPosition();
  // Placed relative to the dialog's corner: with the dialog at 400,200 the notice goes to 350,300.
  c.x = at.x - 50;
  c.y = at.y + 100;
  auto* box = new CCountdownMsgBox(this, c);
  // Modeless, so the call returns and the settings stay usable beside the notice. The weak pointer
  // turns null if the user closes the box first.
  box->CreateModeless();
  m_pNotice = box;
}

void CNotifyMessagePropDlg::CloseNotice() {
  // Ends the notice as its own button would; with no notice open this does nothing, so it can be
  // called from several places.
  if (CCountdownMsgBox* box = m_pNotice.get()) box->PressButton(kBoxButtonOk);
  m_pNotice = nullptr;
}

int CNotifyMessagePropDlg::RunModal() {
  if (!m_bLoaded) return wxID_CANCEL;
  // The preview is made once the dialog is modal, so that it is not one of
  // the windows the modal loop holds still.
  CallAfter([this] {
    // Queued before ShowModal and run by the modal loop's event handling. Open has to happen here
    // and not earlier, as it sends the command that shows the preview.
    if (m_model.Open()) ShowFirstUseNotice();
  });
  const int result = ShowModal();
  CloseNotice();
  // Runs after OK and Cancel alike, so on first use a save is reserved even when the user
  // cancelled. Whether there is new mail is asked now, not when the dialog opened.
  if (m_model.Close(HasNewMail())) m_wnd.ReserveNeedSave(2);
  return result;
}
