#include "settings/prop_page_dialup_window.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "controls/icon_ids.h"
#include "controls/reorder_list_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "settings/settings_pages_wx.h"

namespace {

constexpr CXrcControlId kDialupIds[] = {
    {"IDC_DIALUP_ENTRY", kIdcDialupEntryCombo}, {"IDC_DIALUP_LIST", kIdcDialupList},
    {"IDC_DIALUP_NEW", kIdcDialupNew},          {"IDC_DIALUP_DELETE", kIdcDialupDelete},
    {"IDC_DIALUP_EDIT", kIdcDialupEdit},
};
constexpr int kButtons[] = {kIdcDialupNew, kIdcDialupDelete, kIdcDialupEdit};

}  // namespace

CPropPageDialup::CPropPageDialup(ISettingsPageContext& context, IDialupPort* port)
    : CListPageWindow(DialupPageTexts().title),
      m_context(context),
      m_model(port ? *port : DialupPort(), port ? port->IsAvailable() : context.IsRasAvailable() != FALSE) {}

bool CPropPageDialup::CreatePage(wxWindow* book) {
  if (!CXrcForm::LoadPanel(this, book, "settings/dialup.xrc", "IDD_PROP_PAGE_DIALUP", kDialupIds))
    return wxPanel::Create(book, wxID_ANY);
  MakeList("IDC_DIALUP_LIST", kIdcDialupList, kIdcDialupEdit);
  m_pEntry = CXrcForm::Find<wxComboBox>(this, "IDC_DIALUP_ENTRY");
  if (auto* notice = CXrcForm::Find<wxStaticText>(this, "IDC_DIALUP_UNAVAILABLE")) {
    notice->SetLabel(ToWx(kDialupUnavailableText));
    notice->Show(!m_model.IsAvailable());
  }
  ApplyDialogFont(this);
  CXrcForm::FitToContent(this);
  for (int id : kButtons) Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnCommand(id); }, id);
  if (m_pEntry)
    m_pEntry->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_model.SelectComboItem(m_pEntry->GetSelection()); });
  Layout();
  return true;
}

void CPropPageDialup::Init() {
  AppLogLine("> CPropPageDialup::Init()...");
  if (m_model.IsAvailable()) {
    const CMetricSize icon = m_context.Metrics().m_sizeIcon[0];
    SetUpList(icon.cx > 0 ? icon.cx : 16, kIconDialup, true, kIconCheckOn, kIconCheckOff);
  }
  CDialupPageSlice slice{m_context.Settings().autoConnect, m_context.RasEntries()};
  m_model.Load(slice);
  ShowRows();
  if (CExPropertySheet* sheet = GetSheet()) {
    const int tips[] = {kIdcDialupEntryCombo, kIdcDialupList, kIdcDialupDelete, kIdcDialupEdit, kIdcDialupNew};
    for (int id : tips)
      if (wxWindow* w = id == kIdcDialupList ? m_pList : FindWindow(id)) sheet->GetExToolTip().AddToolText(w, DialupControlTip(id));
  }
  OnItemSelChanged(false);
  AppLogLine("< CPropPageDialup::Init()...return");
}

void CPropPageDialup::ShowMore() {
  if (!m_pEntry) return;
  m_pEntry->Clear();
  for (const CString& name : m_model.ComboItems()) m_pEntry->Append(ToWx(name));
  m_pEntry->SetSelection(m_model.GetComboSelection() >= 0 ? m_model.GetComboSelection() : wxNOT_FOUND);
}

void CPropPageDialup::UpdateEnables() {
  for (int id : kButtons)
    if (wxWindow* w = FindWindow(id)) w->Enable(m_model.IsEnabled(id));
  if (m_pEntry) m_pEntry->Enable(m_model.IsEnabled(kIdcDialupEntryCombo));
  if (m_pList) m_pList->Enable(m_model.IsEnabled(kIdcDialupList));
}

void CPropPageDialup::DropDownEntryList() {
  if (!m_pEntry || !m_pEntry->IsEnabled()) return;
  m_pEntry->SetFocus();
  m_pEntry->Popup();
}

void CPropPageDialup::OnCommand(int id) {
  if (!m_model.IsLoaded() || !m_model.IsAvailable()) return;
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
      if (!m_model.GetDeleteQuestion(&q)) break;
      if (ShowWindowBox(this, q.text, q.caption, MB_OKCANCEL | MB_ICONWARNING) != IDOK) break;
      m_model.DeleteSelected();
      ShowRows();
      break;
    }
    default:
      break;
  }
}

void CPropPageDialup::Save() {
  if (!m_model.IsLoaded()) return;
  PullRows();
  PageChanges changes = 0;
  m_context.EditSettings([&](CAppSettings& s) {
    CDialupPageSlice slice{s.autoConnect, m_context.RasEntries()};
    changes = m_model.Save(slice);
  });
  if (changes) SetChanged();
}

CExPropertyPage* MakeDialupPage(ISettingsPageContext& context) { return new CPropPageDialup(context); }
