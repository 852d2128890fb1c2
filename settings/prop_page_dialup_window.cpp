/*
 * Shows the dial-up model's lists in the page's controls and turns clicks and keys into model
 * commands. A command first copies the list's selection and checks into the model with PullRows,
 * then lets the model act, and ShowRows rebuilds the controls from the result. The drop-down's
 * choice goes to the model as soon as it changes. Save pulls the rows once more before the model
 * writes.
 */
#include "settings/prop_page_dialup_window.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "app/app_log.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/ex_message_box_window.h"
#include "controls/reorder_list_window.h"
#include "controls/wx_text.h"
#include "settings/page_form_wx.h"
#include "settings/settings_pages_wx.h"

namespace {

constexpr CXrcControlId kDialupIds[] = {
    {"IDC_DIALUP_ENTRY", kIdcDialupEntryCombo}, {"IDC_DIALUP_LIST", kIdcDialupList},
    {"IDC_DIALUP_NEW", kIdcDialupNew},          {"IDC_DIALUP_DELETE", kIdcDialupDelete},
    {"IDC_DIALUP_EDIT", kIdcDialupEdit},
};
// Both the click binding in CreatePage and UpdateEnables go through this list. A button added here
// also needs a case in OnCommand and a rule in the model's IsEnabled, which otherwise answers
// true.
constexpr int kButtons[] = {kIdcDialupNew, kIdcDialupDelete, kIdcDialupEdit};

}  // namespace

// A port given by the caller also decides whether dial-up is available. Without one, the installed
// port is used and the main window's flag decides. The model keeps a reference to the port, so the
// port must outlive the page.
CPropPageDialup::CPropPageDialup(CSettingsSheetContext& context, IDialupPort* port)
    : CExPropertyPage(L"ダイヤル"),
      m_context(context),
      m_model(port ? *port : DialupPort(), port ? port->IsAvailable() : context.mainWnd.IsRasAvailable() != FALSE) {}

bool CPropPageDialup::CreatePage(wxWindow* book) {
  // Without the form the page is an empty panel, and m_pList and m_pEntry stay null. The other
  // methods check them for that reason.
  if (!LoadXrcPanel(this, book, "settings/dialup.xrc", "IDD_PROP_PAGE_DIALUP", kDialupIds))
    return wxPanel::Create(book, wxID_ANY);
  m_pList = new CReorderListCtrl(this, kIdcDialupList);
  AttachToForm(this, "IDC_DIALUP_LIST", m_pList);
  m_pEntry = CXrcForm::Find<wxComboBox>(this, "IDC_DIALUP_ENTRY");
  if (auto* notice = CXrcForm::Find<wxStaticText>(this, "IDC_DIALUP_UNAVAILABLE")) {
    notice->SetLabel(ToWx(kDialupUnavailableText));
    notice->Show(!m_model.IsAvailable());
  }
  ApplyDialogFont(this);
  FitFormToContent(this);
  // The id is captured by value, since the loop variable is gone by the time a click arrives.
  for (int id : kButtons) Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnCommand(id); }, id);
  if (m_pEntry)
    m_pEntry->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_model.SelectComboItem(m_pEntry->GetSelection()); });
  m_pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
    e.Skip();
    // The selection is read after the current event has been handled, when the list has settled.
    // Skip lets the list's own handling go on.
    CallAfter([this] { OnItemSelChanged(m_pList->GetSelectedCount() > 0); });
  });
  m_pList->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Enter stands for the Edit button and goes no further. Other keys are skipped so that the
    // list still moves and selects with them.
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
      OnCommand(kIdcDialupEdit);
      return;
    }
    e.Skip();
  });
  Layout();
  return true;
}

void CPropPageDialup::Init() {
  AppLogLine("> CPropPageDialup::Init()...");
  // Without dial-up the model has no rows, so the list needs no icons or column.
  if (m_pList && m_model.IsAvailable()) {
    const CMetricSize icon = m_context.app.Metrics().m_sizeIcon[0];
    const int px = icon.cx > 0 ? icon.cx : 16;
    m_pList->Init(nullptr);
    m_pList->AddIcon(129, px, px);
    m_pList->SetCheckIcons(px, px, TRUE, 128, 130);
    m_pList->InsertColumn(0);
  }
  m_model.Init(m_context.mainWnd.Settings().autoConnect, m_context.mainWnd.RasEntries());
  // The rows come from the model, so this has to follow its loading.
  ShowRows();
  if (CExPropertySheet* sheet = GetSheet()) {
    const int tips[] = {kIdcDialupEntryCombo, kIdcDialupList, kIdcDialupDelete, kIdcDialupEdit, kIdcDialupNew};
    for (int id : tips)
      if (wxWindow* w = id == kIdcDialupList ? m_pList : FindWindow(id)) sheet->GetExToolTip().AddToolText(w, DialupControlTip(id));
  }
  OnItemSelChanged(false);
  AppLogLine("< CPropPageDialup::Init()...return");
}

// The model knows nothing of clicks in the list until they are copied here, so this runs before
// the model is asked to act or to judge the buttons. The loop stops at the shorter of the two
// lists.
void CPropPageDialup::PullRows() {
  if (!m_pList) return;
  CReorderList& rows = m_model.Rows();
  for (int i = 0; i < rows.GetItemCount() && i < m_pList->GetItemCount(); ++i) {
    rows.SetItemSelected(i, m_pList->IsItemSelected(i));
    rows.SetCheck(i, m_pList->GetCheck(i));
  }
}

void CPropPageDialup::ShowRows() {
  if (m_pList) {
    m_pList->DeleteAllItems();
    const CReorderList& rows = m_model.Rows();
    for (int i = 0; i < rows.GetItemCount(); ++i) {
      m_pList->InsertItem(i, rows.GetCellText(i, 0), 0);
      m_pList->SetCheck(i, rows.GetCheck(i));
      m_pList->SetItemSelected(i, rows.IsItemSelected(i));
    }
  }
  if (m_pEntry) {
    m_pEntry->Clear();
    for (const CString& name : m_model.ComboItems()) m_pEntry->Append(ToWx(name));
    // Setting the selection from code sends no combo box event, so the model is not told of its
    // own choice again.
    m_pEntry->SetSelection(m_model.GetComboSelection() >= 0 ? m_model.GetComboSelection() : wxNOT_FOUND);
  }
  UpdateEnables();
}

void CPropPageDialup::UpdateEnables() {
  for (int id : kButtons)
    if (wxWindow* w = FindWindow(id)) w->Enable(m_model.IsEnabled(id));
  if (m_pEntry) m_pEntry->Enable(m_model.IsEnabled(kIdcDialupEntryCombo));
  if (m_pList) m_pList->Enable(m_model.IsEnabled(kIdcDialupList));
}

// The argument is not used: PullRows reads the selection of each row from the list itself.
void CPropPageDialup::OnItemSelChanged(bool) {
  PullRows();
  UpdateEnables();
}

void CPropPageDialup::DropDownEntryList() {
  // A disabled drop-down, as on a system without dial-up, is neither focused nor opened.
  if (!m_pEntry || !m_pEntry->IsEnabled()) return;
  m_pEntry->SetFocus();
  m_pEntry->Popup();
}

void CPropPageDialup::OnCommand(int id) {
  if (!m_model.IsInitialised() || !m_model.IsAvailable()) return;
  PullRows();
  switch (id) {
    case kIdcDialupNew:
      // The service has no entry dialog here: entries are made in its own
      // tools, and the page reads the phonebook again.
      m_model.Refresh();
      ShowRows();
      break;
    case kIdcDialupEdit:
      break;
    case kIdcDialupDelete: {
      CDialupQuestion q;
      // No selected row means no question and nothing to delete.
      if (!m_model.GetDeleteQuestion(&q)) break;
      if (ShowExMessageBox(this, q.text, q.caption, kExBoxOkCancel) != wxID_OK) break;
      // Takes effect at once, in the phonebook too, and does not wait for the sheet's Save.
      m_model.DeleteSelected();
      ShowRows();
      break;
    }
    default:
      break;
  }
}

void CPropPageDialup::Save() {
  // If the page was never initialised, its controls hold nothing of the user's to store.
  if (!m_model.IsInitialised()) return;
  // Checks changed since the last command may exist only in the list control, and the model saves
  // its own rows.
  PullRows();
  if (m_model.Save(m_context.mainWnd.Settings().autoConnect)) SetChanged();
}

CExPropertyPage* MakeDialupPage(CSettingsSheetContext& context) { return new CPropPageDialup(context); }
