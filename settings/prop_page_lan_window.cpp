/*
 * Connects the LAN page's controls to its model. CreatePage builds the form and binds the events,
 * Init fills the model and shows it, and Save collects the controls and lets the model write back.
 * A command follows a fixed path: PullRows copies the user's selection into the model, the model
 * makes the change, and ShowRows rebuilds the list from it. Pulling has to come first, since
 * ShowRows replaces the list's selection with the model's.
 */
#include "settings/prop_page_lan_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "app/app_log.h"
#include "app/main_wnd.h"
#include "app/quillon_app.h"
#include "controls/ex_message_box_window.h"
#include "controls/reorder_list_window.h"
#include "controls/wx_text.h"
#include "settings/ip_address_dlg_window.h"
#include "settings/page_form_wx.h"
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

// UpdateEnables walks this list as well as CreatePage, so a button added here is both bound to
// OnCommand and enabled or disabled by the model.
constexpr int kRowButtons[] = {kIdcLanNew, kIdcLanDelete, kIdcLanEdit, kIdcLanCopy, kIdcLanUp, kIdcLanDown};
constexpr int kTipIds[] = {kIdcLanList,      kIdcLanDelete,     kIdcLanEdit,     kIdcLanNew,
                           kIdcLanCopy,      kIdcLanUp,         kIdcLanDown,     kIdcLanSenseHttp,
                           kIdcLanSenseHttps, kIdcLanSenseAll, kIdcLanSenseOther, kIdcLanOtherPort};

// The list's rows from the model's, selection and focus included.
void ShowReorderRows(CReorderListCtrl& list, const CReorderList& rows) {
  list.DeleteAllItems();
  for (int i = 0; i < rows.GetItemCount(); ++i) {
    const CReorderList::Row& r = rows.GetRow(i);
    list.InsertItem(i, r.texts[0], r.image);
    list.SetCheck(i, r.state == CReorderList::kStateChecked);
    list.SetItemSelected(i, r.selected);
  }
  // The focus is set last, once the row it names exists; a negative index means that no row has
  // it.
  const int focus = rows.GetFocusedItem();
  if (focus >= 0) list.SetFocusItem(focus);
}

}  // namespace

// Creation takes two steps: the constructor stores the context, and CreatePage makes the window.
CPropPageLan::CPropPageLan(CSettingsSheetContext& context) : CExPropertyPage(L"LAN"), m_context(context) {}

bool CPropPageLan::CreatePage(wxWindow* book) {
  // On failure a bare panel is created and the check box and port field pointers stay null, which
  // is why the later methods test them before use.
  if (!LoadXrcPanel(this, book, "settings/lan.xrc", "IDD_PROP_PAGE_LAN", kLanIds)) {
    // A page that cannot show its form is still a page: the sheet goes on.
    return wxPanel::Create(book, wxID_ANY);
  }
  m_pList = new CReorderListCtrl(this, kIdcLanList);
  AttachToForm(this, "IDC_LAN_LIST", m_pList);
  m_pSenseAll = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_ALL");
  m_pSenseHttp = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_HTTP");
  m_pSenseHttps = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_HTTPS");
  m_pSenseOther = CXrcForm::Find<wxCheckBox>(this, "IDC_LAN_SENSE_OTHER");
  m_pOtherPort = CXrcForm::Find<wxTextCtrl>(this, "IDC_LAN_OTHER_PORT");
  ApplyDialogFont(this);
  // GTK's entry takes its full height only once it is realised: its
  // place is asked for the text it shows.
  if (m_pOtherPort) m_pOtherPort->SetMinSize(m_pOtherPort->GetSizeFromTextSize(m_pOtherPort->GetTextExtent("000000").x));
  FitFormToContent(this);
  for (int id : kRowButtons) Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnCommand(id); }, id);
  // Of the four check boxes this one needs a handler, because the port field's enabled state
  // follows it. The others are read when the page is saved.
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCommand(kIdcLanSenseOther); }, kIdcLanSenseOther);
  m_pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
    e.Skip();
    // The work is put off until the current event has been handled, so the selection count is read
    // after the control has settled.
    CallAfter([this] { OnItemSelChanged(m_pList->GetSelectedCount() > 0); });
  });
  m_pList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
    bool onMark = false;
    // The mouse position is in screen coordinates and has to be converted for the hit test. A
    // double-click on the check mark does not open the dialog.
    const int row = m_pList->HitTest(m_pList->ScreenToClient(wxGetMousePosition()), &onMark);
    if (row >= 0 && !onMark) EditFilter(row);
  });
  m_pList->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Enter opens the selected filter and is not skipped, so its handling ends here; other keys go
    // on to the list. With no row selected, GetEditRow gives -1 and EditFilter returns at once.
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
      OnCommand(kIdcLanEdit);
      return;
    }
    e.Skip();
  });
  return true;
}

void CPropPageLan::Init() {
  AppLogLine("> CPropPageLan::Init()...");
  if (m_pList) {
    const CMetricSize icon = m_context.app.Metrics().m_sizeIcon[0];
    // An icon width of zero or less falls back to 16 pixels.
    const int px = icon.cx > 0 ? icon.cx : 16;
    m_pList->Init(nullptr);
    m_pList->AddIcon(190, px, px);
    // The check shows the action: only the filter dialog changes it.
    m_pList->SetCheckIcons(px, px, FALSE, 228, 226);
    m_pList->InsertColumn(0);
  }
  // The model has to be filled before ShowRows, because UpdateEnables returns early while it is
  // not initialised.
  m_model.Init(m_context.mainWnd.Settings().autoConnect, m_context.mainWnd.NetworkAddresses());
  if (m_pList) ShowRows();
  if (m_pSenseHttp) {
    m_pSenseHttp->SetValue(m_model.m_bSenseHttp);
    m_pSenseHttps->SetValue(m_model.m_bSenseHttps);
    m_pSenseAll->SetValue(m_model.m_bSenseAll);
    m_pSenseOther->SetValue(m_model.m_bSenseOther);
    // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
    // typing.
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

void CPropPageLan::PullRows() {
  if (!m_pList) return;
  CReorderList& rows = m_model.Rows();
  // The loop stops at the shorter of the two lists, so a difference in length cannot lead to an
  // index outside either.
  for (int i = 0; i < rows.GetItemCount() && i < m_pList->GetItemCount(); ++i)
    rows.SetItemSelected(i, m_pList->IsItemSelected(i));
  const int focus = m_pList->GetFocusedItem();
  if (focus >= 0 && focus < rows.GetItemCount()) rows.SetFocusItem(focus);
}

void CPropPageLan::ShowRows() {
  // The enables are computed afterwards from the model's selection, which the list now shows too.
  if (m_pList) ShowReorderRows(*m_pList, m_model.Rows());
  UpdateEnables();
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
  if (!m_model.IsInitialised()) return;
  for (int id : kRowButtons)
    if (wxWindow* w = FindWindow(id)) w->Enable(m_model.IsEnabled(id));
  if (m_pOtherPort) m_pOtherPort->Enable(m_model.IsEnabled(kIdcLanOtherPort));
}

void CPropPageLan::OnItemSelChanged(bool) {
  // Judged from the whole selection, so a row leaving a selection of
  // several does not disable what the others still need.
  PullRows();
  UpdateEnables();
}

bool CPropPageLan::EditFilter(int row) {
  // m_bEditing refuses a second dialog while one is open. The row check also covers the -1 that
  // stands for no selection.
  if (row < 0 || row >= m_model.Filters().GetSize() || m_bEditing) return false;
  m_bEditing = true;
  CIPAddressDlg dlg(*m_model.Filters().GetAt(row), m_pList, FindWindow(kIdcLanEdit));
  // A dialog that could not load counts as cancelled, and the model is changed after OK alone.
  const bool ok = dlg.IsLoaded() && dlg.ShowModal() == wxID_OK;
  m_bEditing = false;
  if (ok) {
    m_model.ApplyEdit(row, dlg.GetFilter());
    ShowRows();
  }
  return ok;
}

void CPropPageLan::OnCommand(int id) {
  if (!m_model.IsInitialised()) return;
  PullRows();
  switch (id) {
    case kIdcLanEdit:
      EditFilter(m_model.GetEditRow());
      break;
    case kIdcLanNew: {
      const int row = m_model.BeginNew();
      ShowRows();
      if (m_pList) m_pList->SetFocus();
      // EditFilter runs first and applies the dialog's result itself on OK; EndNew then keeps or
      // removes the row. With three filters the new row is 3, and cancelling deletes row 3 and its
      // filter again. The ShowRows that follows takes the removed row off the screen.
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
      // Without a selection there is no question, and nothing is deleted. Any answer but OK also
      // leaves the rows alone.
      if (!m_model.GetDeleteQuestion(&q)) break;
      if (ShowExMessageBox(this, q.text, q.caption, kExBoxOkCancel) != wxID_OK) break;
      m_model.DeleteSelected();
      ShowRows();
      break;
    }
    case kIdcLanUp:
    case kIdcLanDown:
      if (m_model.MoveSelected(id == kIdcLanUp ? -1 : 1)) ShowRows();
      break;
    case kIdcLanSenseOther:
      // The model decides from its own copy of the switch, so the check box is read before the
      // enables are updated.
      ReadControls();
      UpdateEnables();
      break;
    default:
      break;
  }
}

void CPropPageLan::Save() {
  if (!m_model.IsInitialised()) return;
  // The model must hold the latest control values before it compares them with the stored
  // settings.
  PullRows();
  ReadControls();
  if (m_model.Save(m_context.mainWnd.Settings().autoConnect, m_context.mainWnd.NetworkAddresses())) SetChanged();
}

CExPropertyPage* MakeLanPage(CSettingsSheetContext& context) { return new CPropPageLan(context); }
