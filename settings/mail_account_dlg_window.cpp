/*
 * Shows one mail account's settings in a modal form, or the shared values of several, and writes
 * them back on OK. The constructor builds the form and binds its events; DoModal then fills and
 * measures it once, so SetMultiEdit has to be called before DoModal to have an effect. Values go
 * from the model to the controls in ShowValues and come back in TakeValues when OK is pressed; the
 * login mode alone reaches the model at each click. The account itself is written only by the
 * model's Save at the end of OnOK, so Cancel leaves it as it was.
 */
#include "settings/mail_account_dlg_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/app_log.h"
#include "app/help_pages.h"
#include "controls/icon_images_wx.h"
#include "controls/info_pane_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "controls/wx_window_routines.h"
#include "core/util.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_model_host.h"

namespace {

// The system's ids of the form's controls.
const CXrcControlId kMailAccountIds[] = {
    {"IDD_MAIL_ACCOUNT", 165},
    {"IDC_MAILACCOUNT_SERVER", 1035},
    {"IDC_MAILACCOUNT_ADDRESS", 1031},
    {"IDC_MAILACCOUNT_USER", 1033},
    {"IDC_MAILACCOUNT_PASSWORD", 1022},
    {"IDC_MAILACCOUNT_PORT", 1128},
    {"IDC_MAILACCOUNT_TLS", 1149},
    {"IDC_MAILACCOUNT_APOP", 1070},
    {"IDC_MAILACCOUNT_AUTH", 1069},
    {"IDC_MAILACCOUNT_SPAM", 1148},
    {"IDC_MAILACCOUNT_KEEP", 1143},
    {"IDC_MAILACCOUNT_STATUS", 1062},
    {"IDC_MAILACCOUNT_SERVER_LABEL", 1175},
    {"IDC_MAILACCOUNT_ADDRESS_LABEL", 1176},
    {"IDC_MAILACCOUNT_USER_LABEL", 1177},
    {"IDC_MAILACCOUNT_PASSWORD_LABEL", 1178},
    {"IDC_MAILACCOUNT_PORT_LABEL", 1179},
};

constexpr UINT kMailAccountIcon = 167;
constexpr const wchar_t* kHelpPage = kHelpPageConfigMail;

// Shows -1 as mixed only on a three-state box; on a two-state box it falls through to
// SetValue(false), since -1 > 0 is false.
void SetCheck(wxCheckBox* box, int value) {
  if (!box) return;
  if (value < 0 && box->Is3State())
    box->Set3StateValue(wxCHK_UNDETERMINED);
  else
    box->SetValue(value > 0);
}

// A box the user left mixed keeps its -1.
int GetCheck(const wxCheckBox* box, int old) {
  // Without the control there is nothing to read, so the model's present value is handed back and
  // TakeValues changes nothing.
  if (!box) return old;
  if (box->Is3State() && box->Get3StateValue() == wxCHK_UNDETERMINED) return -1;
  return box->GetValue() ? TRUE : FALSE;
}

// Check boxes pass a null label because their text belongs to the box itself. A name the form
// lacks is skipped.
void EnableBoth(wxWindow* form, const char* control, const char* label, BOOL on) {
  if (wxWindow* w = CXrcForm::Find(form, control)) w->Enable(on != FALSE);
  if (label)
    if (wxWindow* w = CXrcForm::Find(form, label)) w->Enable(on != FALSE);
}

CString WebMailDomain() { return MailModelHost().GetSettings().strWebMailDomain; }

}  // namespace

// The dialog and its model refer to the same account object, so account must not be null. The
// web-mail domain is read from the settings once, here.
CMailAccountDlg::CMailAccountDlg(CMailAccount* account, wxWindow* parent, wxWindow* anchor)
    : CExDialog(parent, anchor), m_account(*account), m_model(*account, WebMailDomain()) {
  Build(parent);
}

CMailAccountDlg::CMailAccountDlg(CMailAccount* account, wxWindow* parent, const PlacementRect& anchorRect)
    : CExDialog(parent, anchorRect), m_account(*account), m_model(*account, WebMailDomain()) {
  Build(parent);
}

CMailAccountDlg::~CMailAccountDlg() = default;

// When the form cannot be loaded, the control pointers stay null; OnInitDialog and OnOK test
// m_pServer to recognise that state.
void CMailAccountDlg::Build(wxWindow* parent) {
  SetFont(GetDialogFont());
  if (!CXrcForm::LoadDialog(this, parent, "settings/mail_account_dlg.xrc", "IDD_MAIL_ACCOUNT", kMailAccountIds)) {
    // Without its form the dialog cannot edit anything: Cancel alone.
    Create(parent, wxID_ANY, ToWx(CString(MailAccountDlgTexts().caption)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // wxDialog closes by itself on a button with wxID_CANCEL, so this one needs no handler.
    sizer->Add(new wxButton(this, wxID_CANCEL, ToWx(CString(MailAccountDlgTexts().cancel))), 0, wxALL, 10);
    SetSizerAndFit(sizer);
    return;
  }
  SetFont(GetDialogFont());
  m_pServer = CXrcForm::Find<wxTextCtrl>(this, "IDC_MAILACCOUNT_SERVER");
  m_pAddress = CXrcForm::Find<wxTextCtrl>(this, "IDC_MAILACCOUNT_ADDRESS");
  m_pAccount = CXrcForm::Find<wxTextCtrl>(this, "IDC_MAILACCOUNT_USER");
  m_pPassword = CXrcForm::Find<wxTextCtrl>(this, "IDC_MAILACCOUNT_PASSWORD");
  m_pPort = CXrcForm::Find<wxTextCtrl>(this, "IDC_MAILACCOUNT_PORT");
  m_pTls = CXrcForm::Find<wxCheckBox>(this, "IDC_MAILACCOUNT_TLS");
  m_pApop = CXrcForm::Find<wxCheckBox>(this, "IDC_MAILACCOUNT_APOP");
  m_pAuth = CXrcForm::Find<wxCheckBox>(this, "IDC_MAILACCOUNT_AUTH");
  m_pSpam = CXrcForm::Find<wxCheckBox>(this, "IDC_MAILACCOUNT_SPAM");
  m_pKeep = CXrcForm::Find<wxCheckBox>(this, "IDC_MAILACCOUNT_KEEP");
  m_pStatusPlace = CXrcForm::Find(this, "IDC_MAILACCOUNT_STATUS");
  // Restricts the characters typed, not the number: 70000 can still be entered, and the range
  // 1..65535 is the rule of the model's PortFromText.
  if (m_pPort) m_pPort->SetValidator(wxTextValidator(wxFILTER_DIGITS));

  if (m_pTls) m_pTls->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnTlsClicked(); });
  if (m_pApop)
    m_pApop->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      // SetValue on a check box sends no event, so clearing the other box does not run its
      // handler. Unchecking this box leaves the other alone, and both may be clear.
      if (m_pApop->GetValue() && m_pAuth) m_pAuth->SetValue(false);
      // The mode must reach the model here, because TakeValues does not read the two login boxes.
      m_model.OnApopClicked(m_pApop->GetValue());
    });
  if (m_pAuth)
    m_pAuth->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      if (m_pAuth->GetValue() && m_pApop) m_pApop->SetValue(false);
      m_model.OnAuthClicked(m_pAuth->GetValue());
    });
  if (m_pServer) m_pServer->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnServerText(); });
  // The handler does not skip the event, so wxDialog's own OK handling does not follow and OnOK
  // alone decides whether the dialog closes.
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
  if (wxWindow* help = FindWindow(wxID_HELP))
    help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(kHelpPage); });
  Bind(wxEVT_HELP, [](wxHelpEvent&) { OpenHelpPage(kHelpPage); });
  SetIcon(GetIconIcon(kMailAccountIcon, 32));
}

void CMailAccountDlg::SetMultiEdit(const CMailAccountEnables& enables) { m_model.SetMultiEdit(enables); }

int CMailAccountDlg::DoModal() {
  OnInitDialog();
  return ShowModal();
}

void CMailAccountDlg::OnInitDialog() {
  // A second DoModal keeps the controls as they were left. A dialog without its form has nothing
  // to fill.
  if (m_bInitialised || !m_pServer) return;
  m_bInitialised = true;
  if (m_model.HasStatusPane() && m_pStatusPlace) {
    // The pane gets its parent in Create. m_nInfoRows is a member because its address is handed
    // over and must stay good after this method returns.
    m_pStatus = new CInfoPaneDlg;
    m_pStatus->Create(m_pStatusPlace, &m_nInfoRows);
    m_pStatus->SetEditText(m_model.GetStatusText());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pStatus, 1, wxEXPAND);
    m_pStatusPlace->SetSizer(sizer);
    m_pStatus->RecalcLayout(false);
  } else if (m_pStatusPlace) {
    // No problem to tell: the dialog ends above the pane's place.
    m_pStatusPlace->Hide();
  }
  SetTitle(ToWx(m_model.GetTitle()));
  const CMailAccountEnables& on = m_model.GetEnables();
  EnableBoth(this, "IDC_MAILACCOUNT_SERVER", "IDC_MAILACCOUNT_SERVER_LABEL", on.server);
  EnableBoth(this, "IDC_MAILACCOUNT_ADDRESS", "IDC_MAILACCOUNT_ADDRESS_LABEL", on.address);
  EnableBoth(this, "IDC_MAILACCOUNT_USER", "IDC_MAILACCOUNT_USER_LABEL", on.account);
  EnableBoth(this, "IDC_MAILACCOUNT_PASSWORD", "IDC_MAILACCOUNT_PASSWORD_LABEL", on.password);
  // One flag serves both login boxes, since together they show a single value, the login mode.
  EnableBoth(this, "IDC_MAILACCOUNT_APOP", nullptr, on.auth);
  EnableBoth(this, "IDC_MAILACCOUNT_AUTH", nullptr, on.auth);
  EnableBoth(this, "IDC_MAILACCOUNT_SPAM", nullptr, on.spam);
  EnableBoth(this, "IDC_MAILACCOUNT_PORT", "IDC_MAILACCOUNT_PORT_LABEL", on.port);
  EnableBoth(this, "IDC_MAILACCOUNT_TLS", nullptr, on.ssl);
  EnableBoth(this, "IDC_MAILACCOUNT_KEEP", nullptr, on.keep);
  ShowValues();
  // GTK gives the controls the dialog's font and their theme's padding
  // when the dialog is realized and shown, and measures them smaller
  // before; how much smaller depended on what the program had shown before
  // (the first dialog after a start came out 65 pixels short, its buttons
  // over the help text). Measured realized, and again once on the screen,
  // the height is the same at every opening.
  MeasureAsShown(this);
  // The pane's place has to be hidden or filled by now: a sizer gives a hidden window no room, and
  // the size found here becomes the dialog's smallest.
  GetSizer()->SetSizeHints(this);
  Fit();
  RefitWhenMapped(this, [this] {
    // The best sizes measured before the dialog was on the screen are cached; unless they are
    // dropped first, the Fit below would reuse them.
    InvalidateBestSizes(this);
    GetSizer()->SetSizeHints(this);
    Fit();
    // Placed only after the Fit, because the position beside the anchor has to suit the final
    // size.
    PlaceBesideAnchor();
    const wxSize client = GetClientSize();
    AppLogLine("CMailAccountDlg - fitted to its controls: %dx%d", client.x, client.y);
  });
}

// Runs only with the form loaded, after OnInitDialog has tested m_pServer.
void CMailAccountDlg::ShowValues() {
  // ChangeValue: filling the form is no typing (the server's rule is not
  // asked).
  m_pServer->ChangeValue(ToWx(m_model.m_strServer));
  m_pAddress->ChangeValue(ToWx(m_model.m_strMailAddress));
  m_pAccount->ChangeValue(ToWx(m_model.m_strAccount));
  m_pPassword->ChangeValue(ToWx(m_model.m_strPassword));
  m_pPort->ChangeValue(ToWx(m_model.m_strPort));
  SetCheck(m_pTls, m_model.m_bSSL);
  // The comparison yields 0 or 1, so the login boxes are not shown mixed; a mode that is neither
  // of the two leaves both clear.
  SetCheck(m_pApop, m_model.m_nAuthMethod == kAuthMethodApop);
  SetCheck(m_pAuth, m_model.m_nAuthMethod == kAuthMethodAuth);
  SetCheck(m_pSpam, m_model.m_bSpamDelete);
  SetCheck(m_pKeep, m_model.m_bKeepInList);
}

// Copies every field, disabled ones included; with several accounts it is Save that leaves the
// disabled ones out.
void CMailAccountDlg::TakeValues() {
  m_model.m_strServer = FromWx(m_pServer->GetValue());
  m_model.m_strMailAddress = FromWx(m_pAddress->GetValue());
  m_model.m_strAccount = FromWx(m_pAccount->GetValue());
  m_model.m_strPassword = FromWx(m_pPassword->GetValue());
  m_model.m_strPort = FromWx(m_pPort->GetValue());
  // The old value is passed for a missing box. A box of differing accounts that nobody touched
  // comes back as -1, while a click turns it into 0 or 1 for all of them.
  m_model.m_bSSL = GetCheck(m_pTls, m_model.m_bSSL);
  m_model.m_bSpamDelete = GetCheck(m_pSpam, m_model.m_bSpamDelete);
  m_model.m_bKeepInList = GetCheck(m_pKeep, m_model.m_bKeepInList);
}

void CMailAccountDlg::OnTlsClicked() {
  // A click moves a mixed box to a plain state: the user chose one.
  if (m_pTls->Is3State() && m_pTls->Get3StateValue() == wxCHK_UNDETERMINED) m_pTls->SetValue(true);
  // With the box now checked, "110" becomes "995", while a port such as "2110" stays. Only the
  // edit changes here; the model takes the port and the TLS state in TakeValues.
  m_pPort->ChangeValue(
      ToWx(CMailAccountDlgModel::PortAfterTlsChange(FromWx(m_pPort->GetValue()), m_pTls->GetValue())));
}

void CMailAccountDlg::OnServerText() {
  // Only what the user types into the edit: a text set from elsewhere
  // (pasted by a program while another control has the focus) is not.
  if (!m_pServer->HasFocus()) return;
  // A disabled box is left alone, since with several accounts it stands for values that differ.
  // The box is only ever checked here, so a user's own check survives further typing.
  if (m_pKeep && m_pKeep->IsEnabled() && m_model.ServerTypedChecksKeepInList(FromWx(m_pServer->GetValue())))
    m_pKeep->SetValue(true);
}

void CMailAccountDlg::OnOK() {
  if (!m_pServer) {
    EndModal(wxID_CANCEL);
    return;
  }
  // Must come before GetOkQuestion, which judges the model's values and would otherwise see those
  // from before the edit.
  TakeValues();
  const MailAccountOkQuestion question = m_model.GetOkQuestion();
  if (question != MailAccountOkQuestion::None) {
    const CString text = CMailAccountDlgModel::GetOkQuestionText(question);
    const CString caption = CMailAccountDlgModel::GetOkQuestionCaption();
    // A function given to SetConfirm replaces the box entirely. In the box, any answer but OK
    // counts as no.
    const bool go = m_confirm ? m_confirm(text, caption) : ShowWindowBox(this, text, caption, MB_OKCANCEL) == IDOK;
    // The dialog stays open with what was typed; the model holds the new values, but the account
    // is still untouched.
    if (!go) return;
  }
  // Saved before the modal loop ends, so IsChanged is already settled when DoModal returns.
  // wxID_OK alone does not mean that a value differed.
  m_model.Save(m_account);
  EndModal(wxID_OK);
}
