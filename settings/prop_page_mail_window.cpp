/*
 * Turns the user's input on the mail page into calls on CPropPageMailModel, then brings the list's
 * rows, the state icons and the buttons in line with the result. A list row and the model's
 * account share one index, so an account added, removed or moved has to change on both sides.
 * CreatePage builds the controls first; Init then loads the model from the target and fills the
 * list. Edits stay in the model's working copies until Save passes the check boxes, the spam
 * switch and the pass phrase to the model.
 */
#include "settings/prop_page_mail_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "app/help_pages.h"
#include "controls/ex_toolbar_ctrl.h"
#include "controls/icon_ids.h"
#include "controls/reorder_list_window.h"
#include "controls/text_edit_dlg.h"
#include "controls/text_edit_dlg_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_model_host.h"
#include "settings/mail_account_dlg_window.h"
#include "settings/not_available_box_wx.h"
#include "settings/settings_pages_wx.h"

namespace {

// The system's ids of the page's controls.
const CXrcControlId kMailPageIds[] = {
    {"IDD_PROPPAGE_MAIL", 162},
    {"IDC_MAILPAGE_LIST", kIdcMailList},
    {"IDC_MAILPAGE_NEW", kIdcMailNew},
    {"IDC_MAILPAGE_DELETE", kIdcMailDelete},
    {"IDC_MAILPAGE_EDIT", kIdcMailEdit},
    {"IDC_MAILPAGE_DUPLICATE", kIdcMailDuplicate},
    {"IDC_MAILPAGE_UP", kIdcMailUp},
    {"IDC_MAILPAGE_DOWN", kIdcMailDown},
    {"IDC_MAILPAGE_SPAM", kIdcMailSpamRemoval},
    {"IDC_MAILPAGE_SPAMLIST", kIdcMailSpamList},
    {"IDC_MAILPAGE_EXCLUDE_URL", kIdcMailExcludeUrl},
    {"IDC_MAILPAGE_PASSPHRASE", kIdcMailPassPhrase},
};

constexpr UINT kAccountIcon = 239;
// Init registers these in this order and rows are later given the values kMailOverlayIncomplete,
// kMailOverlaySpamOn and kMailOverlaySpamOff (1 to 3), so the order here has to follow those
// constants.
constexpr UINT kOverlayIcons[] = {274, 240, 247};
constexpr UINT kSpamListIcon = 233;
constexpr int kSpamListButton = kIdcMailSpamList;

// The target points into the context's own data rather than holding copies, so the context has to
// outlive the page and its model.
CMailPageTarget TargetOf(ISettingsPageContext& context) {
  CMailPageTarget t;
  t.accounts = &context.Accounts();
  t.deleteSpamMail = &context.Settings().spam.m_bDeleteSpamMail;
  t.passPhrase = &context.PassPhrase();
  ISettingsPageContext* c = &context;
  // The phrase passed in is ignored, because the context's StorePassPhrase takes no argument.
  t.storePassPhrase = [c](const CString&) { return c->StorePassPhrase(); };
  return t;
}

}  // namespace

CExPropertyPage* MakeMailPage(ISettingsPageContext& context) { return new CPropPageMail(context); }

CPropPageMail::CPropPageMail(ISettingsPageContext& context)
    : CExPropertyPage(CString(MailPageTexts().title)), m_pContext(&context), m_target(TargetOf(context)) {}

// m_pContext stays null here, which makes OnSpamList and OnExcludeUrl return at once; the rest of
// the page works on the target alone.
CPropPageMail::CPropPageMail(const CMailPageTarget& target) : CExPropertyPage(CString(MailPageTexts().title)), m_target(target) {}

CPropPageMail::~CPropPageMail() = default;

// A missing form is not a failure: the page goes on with an empty panel, and false is returned
// when even that cannot be created. This is why the controls looked up below may be null and are
// tested before use.
bool CPropPageMail::CreatePage(wxWindow* book) {
  if (!CXrcForm::LoadPanel(this, book, "settings/mail.xrc", "IDD_PROPPAGE_MAIL", kMailPageIds)) {
    AppLogLine("CPropPageMail - the page's form is missing; the page is empty");
    // A failed load may already have created the panel, and creating it a second time would be
    // wrong, hence the test of the handle.
    if (!GetHandle() && !wxPanel::Create(book, wxID_ANY)) return false;
  }
  // The list is a control of our own that the form knows just as a named placeholder. When the
  // form has no such place, the list gets a sizer of its own, so m_pList is set either way once
  // this step is passed.
  m_pList = new CReorderListCtrl(this, kIdcMailList);
  if (!wxXmlResource::Get()->AttachUnknownControl("IDC_MAILPAGE_LIST", m_pList, this)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
  }
  m_pSpam = CXrcForm::Find<wxCheckBox>(this, "IDC_MAILPAGE_SPAM");
  m_pPassPhrase = CXrcForm::Find<wxTextCtrl>(this, "IDC_MAILPAGE_PASSPHRASE");
  const char* buttons[] = {"IDC_MAILPAGE_EDIT", "IDC_MAILPAGE_DELETE", "IDC_MAILPAGE_DUPLICATE", "IDC_MAILPAGE_UP",
                           "IDC_MAILPAGE_DOWN"};
  // The index is the button's identity from here on: UpdateButtons fills its array in the same
  // order, and EditAccount takes entry 0 as the edit button.
  for (int i = 0; i < 5; ++i) m_pButtons[i] = CXrcForm::Find<wxButton>(this, buttons[i]);

  // The callable is copied into the handler, so it outlives this function; a button the form lacks
  // is skipped.
  auto onButton = [this](const char* name, std::function<void()> run) {
    if (wxWindow* b = CXrcForm::Find(this, name)) b->Bind(wxEVT_BUTTON, [run](wxCommandEvent&) { run(); });
  };
  onButton("IDC_MAILPAGE_NEW", [this] { OnNew(); });
  onButton("IDC_MAILPAGE_EDIT", [this] { OnEdit(); });
  onButton("IDC_MAILPAGE_DUPLICATE", [this] { OnDuplicate(); });
  onButton("IDC_MAILPAGE_DELETE", [this] { OnDelete(); });
  onButton("IDC_MAILPAGE_UP", [this] { OnMove(-1); });
  onButton("IDC_MAILPAGE_DOWN", [this] { OnMove(+1); });
  onButton("IDC_MAILPAGE_EXCLUDE_URL", [this] { OnExcludeUrl(); });
  // The spam-list button becomes a toolbar button with the same id: its
  // click arrives here as a button event of that id either way.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (e.GetId() == kSpamListButton)
      OnSpamList();
    else
      e.Skip();
  });
  // An overlay depends on this box as well as on the account, so one click can change the icon of
  // several rows.
  if (m_pSpam) m_pSpam->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateAllIcons(); });
  // The list's own handler takes the selection first; the page then
  // follows the rows now selected.
  Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
    // Command events travel up from child windows, so the sender is compared to leave out other
    // list boxes.
    if (e.GetEventObject() == m_pList) UpdateButtons();
    e.Skip();
  });
  m_pList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
    bool onMark = false;
    // The row is found from the mouse's present position. A double click on the check mark does
    // not open the dialog, as the user is switching the account there.
    const int item = m_pList->HitTest(m_pList->ScreenToClient(wxGetMousePosition()), &onMark);
    if (item >= 0 && !onMark && EditAccount(item)) AccountsChanged();
  });
  m_pList->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Enter without modifiers edits the first selected row, even when several are selected. The
    // key is used up here also when nothing is selected, since Skip is not called.
    if ((e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) && !e.HasAnyModifiers()) {
      const int first = m_pList->GetFirstSelectedItem();
      if (first >= 0 && EditAccount(first)) AccountsChanged();
      return;
    }
    e.Skip();
  });
  return true;
}

void CPropPageMail::Init() {
  AppLogLine("> CPropPageMail::Init()...");
  if (!m_pList) return;
  const CWindowMetrics& metrics = CurrentWindowMetrics();
  // Falls back to 16 by 16 when the metrics hold no icon width.
  const CMetricSize icon = metrics.m_sizeIcon[0].cx > 0 ? metrics.m_sizeIcon[0] : CMetricSize{16, 16};
  m_pList->Init(this);
  m_pList->InsertColumn(0);
  // The list draws an overlay over the whole icon, not in a corner: the
  // account icon would only blur the state symbols, so the icon's place
  // shows the state alone (an account without one shows none).
  m_pList->AddIcon(kAccountIcon, icon.cx, icon.cy);
  for (UINT id : kOverlayIcons) m_pList->AddOverlayIcon(id, icon.cx, icon.cy);
  m_pList->SetCheckIcons(icon.cx, icon.cy, TRUE, kIconCheckOn, kIconCheckOff);

  // The box is set before the rows go in, because InsertRow reads it through UpdateAccountIcon.
  // The other way round, spam-removing accounts would start with the icon for removal being off.
  if (m_pSpam && m_target.deleteSpamMail) m_pSpam->SetValue(*m_target.deleteSpamMail != FALSE);
  // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
  // typing.
  if (m_pPassPhrase && m_target.passPhrase) m_pPassPhrase->ChangeValue(ToWx(*m_target.passPhrase));
  m_model.Load(m_target);
  for (int i = 0; i < m_model.GetCount(); ++i) InsertRow(i);

  if (wxButton* spamList = CXrcForm::Find<wxButton>(this, "IDC_MAILPAGE_SPAMLIST")) {
    // The toolbar takes the button's place in the layout: a child of the
    // same group box (whose sizer places its children in the box's
    // coordinates) and the button's item in that sizer, so every later
    // layout of the page (the sheet fitted again, a second opening) keeps
    // it in its row.
    wxWindow* holder = spamList->GetParent();
    // Taken before the swap, while the button is still known to be this sizer's item.
    wxSizer* sizer = spamList->GetContainingSizer();
    if (m_SpamListBar.ReplaceDlgButton(kSpamListIcon, spamList, holder) && sizer) {
      wxWindow* bar = m_SpamListBar.GetWindow();
      // Pins the toolbar's present size as its minimum, so that a later layout does not squeeze
      // it.
      bar->SetMinSize(bar->GetSize());
      sizer->Replace(spamList, bar);
      Layout();
    }
  }
  AddToolTips();
  OnItemSelChanged(false);
  AppLogLine("< CPropPageMail::Init()...return");
}

// Has to run after Init has put the toolbar in the button's place, since its tip is attached to
// that window. A page without a sheet, or a sheet without a created tip control, goes without
// tips.
void CPropPageMail::AddToolTips() {
  CExPropertySheet* sheet = GetSheet();
  if (!sheet) return;
  CExToolTipCtrl& tip = sheet->GetExToolTip();
  if (!tip.IsCreated()) return;
  tip.AddToolText(m_pList, GetMailPageToolTip(kIdcMailList));
  const std::pair<const char*, int> controls[] = {
      {"IDC_MAILPAGE_DELETE", kIdcMailDelete},
      {"IDC_MAILPAGE_EDIT", kIdcMailEdit},
      {"IDC_MAILPAGE_DUPLICATE", kIdcMailDuplicate},
      {"IDC_MAILPAGE_NEW", kIdcMailNew},
      {"IDC_MAILPAGE_UP", kIdcMailUp},
      {"IDC_MAILPAGE_DOWN", kIdcMailDown},
      {"IDC_MAILPAGE_SPAM", kIdcMailSpamRemoval},
      {"IDC_MAILPAGE_PASSPHRASE", kIdcMailPassPhrase},
      {"IDC_MAILPAGE_EXCLUDE_URL", kIdcMailExcludeUrl},
  };
  for (const auto& [name, id] : controls)
    if (wxWindow* w = CXrcForm::Find(this, name)) tip.AddToolText(w, GetMailPageToolTip(id));
  // The spam-list button is now a tool inside the bar, so its tip is set by window and tool id
  // instead of by window alone.
  if (wxWindow* bar = m_SpamListBar.GetWindow())
    tip.UpdateToolText(bar, GetMailPageToolTip(kSpamListButton), kSpamListButton);
}

// The account must already be in the model at this index, because both the text and the icon are
// read from there.
void CPropPageMail::InsertRow(int index) {
  const CMailAccount& a = m_model.GetAccount(index);
  const int item = m_pList->InsertItem(index, a.m_strMailAddress, 0);
  m_pList->SetCheck(item, a.m_bEnabled);
  UpdateAccountIcon(item);
}

// A missing check box counts as spam removal being off. For example, a complete account that
// removes spam has overlay 2 with the box ticked; unticking it makes GetOverlay return 3, which
// differs from the row's value and is set. An equal value is left alone.
void CPropPageMail::UpdateAccountIcon(int item) {
  if (!m_pList || item < 0 || item >= m_model.GetCount()) return;
  const int overlay = CPropPageMailModel::GetOverlay(m_model.GetAccount(item), m_pSpam && m_pSpam->GetValue());
  if (m_pList->GetItemOverlay(item) == overlay) return;
  m_pList->SetItemOverlayIndex(item, overlay, TRUE);
}

void CPropPageMail::UpdateAllIcons() {
  for (int i = 0; i < m_model.GetCount(); ++i) UpdateAccountIcon(i);
}

// The rows come out in ascending order. DuplicateAccounts asks for that, and OnDelete depends on
// it when it walks them backwards.
std::vector<int> CPropPageMail::SelectedRows() const {
  std::vector<int> rows;
  if (!m_pList) return rows;
  for (int i = 0; i < m_pList->GetItemCount(); ++i)
    if (m_pList->IsItemSelected(i)) rows.push_back(i);
  return rows;
}

void CPropPageMail::OnItemSelChanged(bool) { UpdateButtons(); }

void CPropPageMail::UpdateButtons() {
  if (!m_pList) return;
  const CMailPageButtons b = m_model.GetButtons(m_pList->GetSelectedCount());
  const bool on[5] = {b.edit, b.remove, b.duplicate, b.up, b.down};
  for (int i = 0; i < 5; ++i)
    if (m_pButtons[i]) m_pButtons[i]->Enable(on[i]);
}

// The hook comes first because DoModal does not return until the dialog is closed.
int CPropPageMail::RunDialog(CMailAccountDlg& dlg) {
  if (m_dialogHook) m_dialogHook(dlg);
  return dlg.DoModal();
}

bool CPropPageMail::AskOkCancel(const CString& text, const CString& caption) {
  return ShowWindowBox(this, text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// True means OK was pressed and something changed; the callers use it to decide whether to report
// a changed list. Cancel, an OK without changes and an index out of range all give false.
bool CPropPageMail::EditAccount(int item) {
  if (item < 0 || item >= m_model.GetCount()) return false;
  CMailAccount& account = m_model.GetAccount(item);
  CMailAccountDlg dlg(&account, m_pList, m_pButtons[0]);
  if (RunDialog(dlg) != wxID_OK || !dlg.IsChanged()) return false;
  m_pList->SetItemTextEx(item, 0, account.m_strMailAddress);
  // Brings the account's state up to date before the icon is chosen from it; in the reverse order
  // the row would keep the overlay from before the edit.
  const bool incomplete = m_model.EndSingleEdit(item, true);
  UpdateAccountIcon(item);
  if (incomplete)
    ShowWindowBox(this, m_model.GetIncompleteNotice(item), CPropPageMailModel::GetIncompleteCaption(),
                  MB_OK | MB_ICONINFORMATION);
  return true;
}

void CPropPageMail::AccountsChanged() {
  if (m_accountsHook) m_accountsHook();
}

// Counts what the rows show, not what the model holds, so it gives 0 once Save has emptied the
// list.
int CPropPageMail::GetIncompleteAccountCount() const {
  if (!m_pList) return 0;
  int n = 0;
  for (int i = 0; i < m_pList->GetItemCount(); ++i)
    if (m_pList->GetItemOverlay(i) == kMailOverlayIncomplete) ++n;
  return n;
}

wxWindow* CPropPageMail::GetHintTarget(bool newButton) const {
  return CXrcForm::Find(const_cast<CPropPageMail*>(this), newButton ? "IDC_MAILPAGE_NEW" : "IDC_MAILPAGE_EDIT");
}

// The account and its row exist before the dialog opens, as EditAccount works on an index. If the
// edit changes nothing, both are taken out again: with three accounts the new one gets index 3,
// and after Cancel there are three as before. Being last, its removal shifts no other row.
void CPropPageMail::OnNew() {
  const int index = m_model.AddNewAccount();
  InsertRow(index);
  m_pList->SelectOnly(index);
  UpdateButtons();
  const bool changed = EditAccount(index);
  if (!changed) {
    m_pList->DeleteItem(index);
    m_model.EndNewAccount(index, false);
  }
  UpdateButtons();
  if (changed) AccountsChanged();
}

void CPropPageMail::OnEdit() {
  m_pList->SetFocus();
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  if (rows.size() == 1) {
    if (EditAccount(rows.front())) AccountsChanged();
  } else {
    EditSeveral(rows);
  }
}

// Expects at least one row, since the first one gives the dialog its place on the screen. The
// dialog works on the scratch account, so Cancel leaves the selected accounts untouched.
void CPropPageMail::EditSeveral(const std::vector<int>& rows) {
  CMailMultiEdit edit = m_model.BeginMultiEdit(rows);
  const wxRect r = m_pList->GetItemRect(static_cast<size_t>(rows.front()));
  // wxRect's right and bottom are the last pixels inside, while the anchor takes the edges just
  // past them. A row at left 10 with width 100 has GetRight 109 and so a right edge of 110.
  const PlacementRect anchor{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
  CMailAccountDlg dlg(edit.scratch.get(), m_pList, anchor);
  dlg.SetMultiEdit(edit.same);
  if (RunDialog(dlg) != wxID_OK || !dlg.IsChanged()) return;
  m_model.ApplyMultiEdit(rows, edit);
  for (int row : rows) {
    m_pList->SetItemTextEx(row, 0, m_model.GetAccount(row).m_strMailAddress);
    UpdateAccountIcon(row);
  }
  AccountsChanged();
}

void CPropPageMail::OnDuplicate() {
  const std::vector<int> rows = SelectedRows();
  const std::vector<int> copies = m_model.DuplicateAccounts(rows);
  // The selection moves from the originals to the copies, and the focus ends on the last copy.
  // With rows 0 and 2 of four selected, the copies become rows 4 and 5.
  for (int row : rows) m_pList->SetItemSelected(row, FALSE);
  for (int index : copies) {
    InsertRow(index);
    m_pList->SetItemSelected(index, TRUE);
    m_pList->SetFocusItem(index);
  }
  UpdateButtons();
  if (!copies.empty()) AccountsChanged();
}

void CPropPageMail::OnDelete() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const CMailPageQuestion q = m_model.GetDeleteQuestion(rows);
  if (!AskOkCancel(q.text, q.caption)) return;
  // The rows go from the last one up, so the ones still to go keep their
  // places; the model picks its accounts by identity.
  m_model.DeleteAccounts(rows);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_pList->DeleteItem(*it);
  UpdateButtons();
  AccountsChanged();
}

// The list is given the model's array so that the accounts move along with their rows. The change
// is marked when the list reports a move, not for a press that moved nothing.
void CPropPageMail::OnMove(int direction) {
  if (m_pList->MoveSelectedItems(direction, &m_model.GetAccountArray())) m_model.MarkAccountsChanged();
  UpdateButtons();
}

void CPropPageMail::OnSpamList() {
  if (!m_pContext) return;
  // Without the spam list's window there is nothing to open: the button
  // says so rather than posting a command that is dropped.
  if (!m_pContext->CanOpenSpamList()) {
    ShowNotAvailableBox(this, MailPageTexts().spamListName);
    return;
  }
  // The main window opens the spam list, or brings an open one forward
  // (the port has no way to close it from here).
  m_pContext->OpenSpamList();
}

// The editor gets the context's list and file name directly, not a working copy in the model, so
// this page's Save has no part in these edits.
void CPropPageMail::OnExcludeUrl() {
  if (!m_pContext) return;
  CTextEditListForm form;
  form.helpPage = kHelpPageConfigMail;
  form.join = JoinMailPageUrlList;
  form.split = SplitMailPageUrlList;
  RunTextEditDlg(this, kTextEditBodyUrlExclude, TextEditListTitle(kTextEditBodyUrlExclude),
                 m_pContext->BodyUrlExcludeList(), m_pContext->BodyUrlExcludeFileName(), form);
}

// Collects the controls' values into the model first, as the model has no access to the window.
// The checks are matched to accounts by position, so rows and accounts must still be in the same
// order here.
void CPropPageMail::Save() {
  if (!m_model.IsLoaded() || !m_pList) return;
  m_model.m_arrChecks.clear();
  for (int i = 0; i < m_pList->GetItemCount(); ++i) m_model.m_arrChecks.push_back(m_pList->GetCheck(i));
  m_model.m_bSpamRemovalChecked = m_pSpam && m_pSpam->GetValue();
  m_model.m_strPassPhraseText = m_pPassPhrase ? FromWx(m_pPassPhrase->GetValue()) : CString();
  if (m_model.Save(m_target)) SetChanged();
  // The rows now stand for the main window's accounts; the page is done
  // with them.
  m_pList->DeleteAllItems();
}

// Setting the value from code sends no check-box event, so the icons have to be updated by hand.
// Before Init has loaded the model the call does nothing.
void CPropPageMail::SetSpamRemovalCheck(int check) {
  if (!m_model.IsLoaded() || !m_pSpam) return;
  m_pSpam->SetValue(check != 0);
  UpdateAllIcons();
}

int CPropPageMail::GetAccountRowCount() const { return m_pList ? m_pList->GetItemCount() : 0; }

// Goes by the overlays shown, from the top, and leaves the selection as it is when no row is
// incomplete.
void CPropPageMail::SelectFirstIncompleteAccount() {
  if (!m_pList) return;
  for (int i = 0; i < m_pList->GetItemCount(); ++i) {
    if (m_pList->GetItemOverlay(i) != kMailOverlayIncomplete) continue;
    m_pList->SelectOnly(i);
    UpdateButtons();
    return;
  }
}
