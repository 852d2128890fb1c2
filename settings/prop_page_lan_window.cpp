#include "settings/prop_page_lan_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "controls/icon_ids.h"
#include "controls/reorder_list_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "settings/ip_address_dlg_window.h"
#include "settings/settings_pages_wx.h"

namespace {

constexpr CXrcControlId kLanIds[] = {
    {"IDC_LAN_LIST", kIdcLanList},          {"IDC_LAN_NEW", kIdcLanNew},
    {"IDC_LAN_DELETE", kIdcLanDelete},      {"IDC_LAN_EDIT", kIdcLanEdit},
    {"IDC_LAN_COPY", kIdcLanCopy},          {"IDC_LAN_UP", kIdcLanUp},
    {"IDC_LAN_DOWN", kIdcLanDown},          {"IDC_LAN_SENSE_ALL", kIdcLanSenseAll},
    {"IDC_LAN_SENSE_HTTP", kIdcLanSenseHttp}, {"IDC_LAN_SENSE_HTTPS", kIdcLanSenseHttps},
    {"IDC_LAN_SENSE_OTHER", kIdcLanSenseOther}, {"IDC_LAN_OTHER_PORT", kIdcLanOtherPort},
};

constexpr int kRowButtons[] = {kIdcLanNew, kIdcLanDelete, kIdcLanEdit, kIdcLanCopy, kIdcLanUp, kIdcLanDown};
constexpr int kTipIds[] = {kIdcLanList,      kIdcLanDelete,     kIdcLanEdit,     kIdcLanNew,
                           kIdcLanCopy,      kIdcLanUp,         kIdcLanDown,     kIdcLanSenseHttp,
                           kIdcLanSenseHttps, kIdcLanSenseAll, kIdcLanSenseOther, kIdcLanOtherPort};

}  // namespace

CPropPageLan::CPropPageLan(ISettingsPageContext& context) : CListPageWindow(L"LAN"), m_context(context) {}

bool CPropPageLan::CreatePage(wxWindow* book) {
  if (!CXrcForm::LoadPanel(this, book, "settings/lan.xrc", "IDD_PROP_PAGE_LAN", kLanIds)) {
    // A page that cannot show its form is still a page: the sheet goes on.
    return wxPanel::Create(book, wxID_ANY);
  }
  MakeList("IDC_LAN_LIST", kIdcLanList, kIdcLanEdit);
  m_pSenseAll = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_ALL");
  m_pSenseHttp = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_HTTP");
  m_pSenseHttps = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_HTTPS");
  m_pSenseOther = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_OTHER");
  m_pOtherPort = CXrcForm::Find<wxTextCtrl>(this, "IDC_LAN_OTHER_PORT");
  ApplyDialogFont(this);
  // GTK's entry takes its full height only once it is realised: its
  // place is asked for the text it shows.
  if (m_pOtherPort) m_pOtherPort->SetMinSize(m_pOtherPort->GetSizeFromTextSize(m_pOtherPort->GetTextExtent("000000").x));
  CXrcForm::FitToContent(this);
  for (int id : kRowButtons) Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnCommand(id); }, id);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCommand(kIdcLanSenseOther); }, kIdcLanSenseOther);
  m_pList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
    bool onMark = false;
    const int row = m_pList->HitTest(m_pList->ScreenToClient(wxGetMousePosition()), &onMark);
    if (row >= 0 && !onMark) EditFilter(row);
  });
  return true;
}

void CPropPageLan::Init() {
  AppLogLine("> CPropPageLan::Init()...");
  const CMetricSize icon = m_context.Metrics().m_sizeIcon[0];
  // The check shows the action: only the filter dialog changes it.
  SetUpList(icon.cx > 0 ? icon.cx : 16, kIconLan, false, kIconLanSenseOn, kIconLanSenseOff);
  CLanPageSlice slice{m_context.Settings().autoConnect, m_context.NetworkAddresses()};
  m_model.Load(slice);
  ShowRows();
  if (m_pSenseHttp) {
    m_pSenseHttp->SetValue(m_model.m_bSenseHttp);
    m_pSenseHttps->SetValue(m_model.m_bSenseHttps);
    m_pSenseAll->SetValue(m_model.m_bSenseAll);
    m_pSenseOther->SetValue(m_model.m_bSenseOther);
    m_pOtherPort->ChangeValue(ToWx(m_model.m_strOtherPort));
  }
  if (CExPropertySheet* sheet = GetSheet()) {
    for (int id : kTipIds) {
      if (wxWindow* w = id == kIdcLanList ? m_pList : FindWindow(id)) sheet->GetExToolTip().AddToolText(w, LanControlTip(id));
    }
  }
  OnItemSelChanged(false);
  AppLogLine("< CPropPageLan::Init()...return");
}

void CPropPageLan::ReadControls() {
  if (!m_pSenseHttp) return;
  m_model.m_bSenseHttp = m_pSenseHttp->GetValue();
  m_model.m_bSenseHttps = m_pSenseHttps->GetValue();
  m_model.m_bSenseAll = m_pSenseAll->GetValue();
  m_model.m_bSenseOther = m_pSenseOther->GetValue();
  m_model.m_strOtherPort = FromWx(m_pOtherPort->GetValue());
}

void CPropPageLan::UpdateEnables() {
  if (!m_model.IsLoaded()) return;
  for (int id : kRowButtons)
    if (wxWindow* w = FindWindow(id)) w->Enable(m_model.IsEnabled(id));
  if (m_pOtherPort) m_pOtherPort->Enable(m_model.IsEnabled(kIdcLanOtherPort));
}

bool CPropPageLan::EditFilter(int row) {
  if (row < 0 || row >= m_model.Filters().GetSize() || m_bEditing) return false;
  m_bEditing = true;
  CIPAddressDlg dlg(*m_model.Filters().GetAt(row), m_pList, FindWindow(kIdcLanEdit));
  const bool ok = dlg.IsLoaded() && dlg.ShowModal() == wxID_OK;
  m_bEditing = false;
  if (ok) {
    m_model.ApplyEdit(row, dlg.GetFilter());
    ShowRows();
  }
  return ok;
}

void CPropPageLan::OnCommand(int id) {
  if (!m_model.IsLoaded()) return;
  PullRows();
  switch (id) {
    case kIdcLanEdit:
      EditFilter(m_model.GetEditRow());
      break;
    case kIdcLanNew: {
      const int row = m_model.BeginNew();
      ShowRows();
      if (m_pList) m_pList->SetFocus();
      m_model.EndNew(row, EditFilter(row));
      ShowRows();
      break;
    }
    case kIdcLanCopy:
      m_model.DuplicateSelected();
      ShowRows();
      break;
    case kIdcLanDelete: {
      CLanQuestion q;
      if (!m_model.GetDeleteQuestion(&q)) break;
      if (ShowWindowBox(this, q.text, q.caption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) break;
      m_model.DeleteSelected();
      ShowRows();
      break;
    }
    case kIdcLanUp:
    case kIdcLanDown:
      if (m_model.MoveSelected(id == kIdcLanUp ? -1 : 1)) ShowRows();
      break;
    case kIdcLanSenseOther:
      ReadControls();
      UpdateEnables();
      break;
    default:
      break;
  }
}

void CPropPageLan::Save() {
  if (!m_model.IsLoaded()) return;
  PullRows();
  ReadControls();
  PageChanges changes = 0;
  m_context.EditSettings([&](CAppSettings& s) {
    CLanPageSlice slice{s.autoConnect, m_context.NetworkAddresses()};
    changes = m_model.Save(slice);
  });
  if (changes) SetChanged();
}

CExPropertyPage* MakeLanPage(ISettingsPageContext& context) { return new CPropPageLan(context); }
