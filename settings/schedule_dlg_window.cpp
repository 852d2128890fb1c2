/*
 * Shows the schedule dialog and passes its events to m_model, which holds the data while the
 * dialog is open. A handler first pulls what the controls hold (check marks, typed numbers) into
 * the model, then runs the model's step, then shows rows, spin values and button states from the
 * model again. Editing a time puts a text field over its row; the button handlers that change the
 * list, and OK, end that edit first, since it can move or delete a row. OK saves through the
 * references to the caller's list and flag, so both must outlive the dialog.
 */
#include "settings/schedule_dlg_window.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/app_log.h"
#include "app/help_pages.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/reorder_list_window.h"
#include "controls/spin_edit_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"
#include "core/util.h"
#include "settings/access_page_child_dlg_window.h"

namespace {

// Ties the names in the XRC form to the numeric ids that Bind and FindWindow use below.
constexpr CXrcControlId kScheduleIds[] = {
    {"IDD_SCHEDULE", 193},
    {"IDC_SCHEDULE_LIST", kIdcScheduleList},
    {"IDC_SCHEDULE_HOURS", kIdcScheduleHours},
    {"IDC_SCHEDULE_MINUTES", kIdcScheduleMinutes},
    {"IDC_SCHEDULE_ADD", kIdcScheduleAdd},
    {"IDC_SCHEDULE_EDIT", kIdcScheduleEdit},
    {"IDC_SCHEDULE_DELETE", kIdcScheduleDelete},
    {"IDC_SCHEDULE_DELETE_ALL", kIdcScheduleDeleteAll},
    {"IDC_SCHEDULE_MODE_GROUP", kIdcScheduleModeGroup},
    {"IDC_SCHEDULE_AFTER_LAST", kIdcScheduleAfterLast},
    {"IDC_SCHEDULE_ON_TIME_ONLY", kIdcScheduleOnTimeOnly},
};

// The list's check marks (the desktop's check box where the icons have no
// image).

CIntSpinEdit* MakeTimeEdit(wxWindow* form, const char* name, int id) {
  // The edit is as wide as its spin button plus 32 scaled pixels for the digits: a button of 40
  // gives 72 at normal scale. Setting this as the minimum size too keeps the sizer from shrinking
  // it. AttachUnknownControl then puts the edit in the form's placeholder of that name.
  auto* edit = new CIntSpinEdit(form, id);
  edit->CreateSpinNoValues();
  const wxSize size(edit->GetSpinButton()->GetBestSize().x + form->FromDIP(32), -1);
  edit->SetMinSize(size);
  edit->SetInitialSize(size);
  wxXmlResource::Get()->AttachUnknownControl(name, edit, form);
  return edit;
}

}  // namespace

// When the form can't be loaded the constructor returns early with m_bMade false, and neither
// controls nor handlers are made.
CScheduleDlg::CScheduleDlg(wxWindow* parent, wxWindow* anchor, int panel, CScheduleArray& list, BOOL& accessOnTime)
    : CExDialog(parent, anchor), m_model(panel, list, accessOnTime), m_target(list), m_accessOnTime(accessOnTime) {
  m_bMade = CXrcForm::LoadDialog(this, parent, "settings/schedule_dlg.xrc", "IDD_SCHEDULE", kScheduleIds);
  if (!m_bMade) return;
  SetFont(GetDialogFont());
  SetTitle(ToWx(m_model.GetTitle()));
  if (auto* group = CXrcForm::Find<wxStaticBox>(this, "IDC_SCHEDULE_MODE_GROUP"))
    group->SetLabel(ToWx(m_model.GetModeGroupText()));
  const wxBitmap icon = GetIconBitmap(kIconAccessModeSchedule, 32);
  if (icon.IsOk()) {
    wxIcon i;
    i.CopyFromBitmap(icon);
    SetIcon(i);
  }

  m_pList = new CReorderListCtrl(this, kIdcScheduleList);
  m_pList->SetCheckIcons(16, 16, TRUE, kIconCheckOn, kIconCheckOff);
  m_pList->Init(this);
  wxXmlResource::Get()->AttachUnknownControl("IDC_SCHEDULE_LIST", m_pList, this);
  m_pHours = MakeTimeEdit(this, "IDC_SCHEDULE_HOURS", kIdcScheduleHours);
  m_pMinutes = MakeTimeEdit(this, "IDC_SCHEDULE_MINUTES", kIdcScheduleMinutes);
  m_pHours->SetDeltaHandler(&CScheduleDlg::OnHoursDelta, this);
  m_pMinutes->SetDeltaHandler(&CScheduleDlg::OnMinutesDelta, this);
  for (CIntSpinEdit* edit : {m_pHours, m_pMinutes}) {
    // The event is skipped so that the text control still handles its loss of focus. The typed
    // number is read, and the model's value shown, only once that event is over.
    edit->GetTextCtrl()->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      e.Skip();
      CallAfter([this] {
        PullTyped();
        ShowSpinValues();
      });
    });
  }

  m_pAfterLast = CXrcForm::Find<wxRadioButton>(this, "IDC_SCHEDULE_AFTER_LAST");
  m_pOnTimeOnly = CXrcForm::Find<wxRadioButton>(this, "IDC_SCHEDULE_ON_TIME_ONLY");
  if (m_pAfterLast && m_pOnTimeOnly) {
    (m_model.GetCheckedRadio() == kIdcScheduleOnTimeOnly ? m_pOnTimeOnly : m_pAfterLast)->SetValue(true);
  }

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, kIdcScheduleAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, kIdcScheduleEdit);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kIdcScheduleDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, kIdcScheduleDeleteAll);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpPage(kHelpPageConfigAccessSchedule); }, wxID_HELP);
  m_pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
    e.Skip();
    OnListSelection();
  });
  // Coming back to the list loads the selected time into the spin edits again, even when the
  // selection itself has not changed.
  m_pList->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    CallAfter([this] { OnListSelection(); });
  });
  m_pList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnEdit(); });
  // The dialog takes Escape before the focused control sees it: while a
  // time is edited in the list, Escape ends that edit only.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    // Not skipping the event keeps the dialog open. The edit ends by CallAfter because it destroys
    // the field that has the focus, which must not happen while its key is still being handled.
    if (m_pInPlace && e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers()) {
      CallAfter([this] { EndInPlaceEdit(false); });
      return;
    }
    e.Skip();
  });

  m_tip.Create(this);
  const CScheduleDlgTexts& texts = ScheduleDlgTexts();
  m_tip.AddToolText(m_pList, texts.listTip);
  m_tip.AddToolText(m_pHours->GetTextCtrl(), texts.hoursTip);
  m_tip.AddToolText(m_pMinutes->GetTextCtrl(), texts.minutesTip);
  const struct {
    int id;
    const wchar_t* text;
  } tips[] = {
      {kIdcScheduleAdd, texts.addTip},
      {kIdcScheduleEdit, texts.editTip},
      {kIdcScheduleDelete, texts.deleteTip},
      {kIdcScheduleDeleteAll, texts.deleteAllTip},
  };
  for (const auto& t : tips) {
    if (wxWindow* w = FindWindow(t.id)) m_tip.AddToolText(w, t.text);
  }

  ShowRows(-1);
  ShowSpinValues();
  ShowEnables();
  GetSizer()->SetSizeHints(this);
  Layout();
}

CScheduleDlg::~CScheduleDlg() { m_tip.Destroy(); }

// SetDeltaHandler takes a static function, so the dialog comes back through data. The typed number
// is pulled first so that the step starts from it: with 0 in the model and 5 typed, it steps from
// 5.
void CScheduleDlg::OnHoursDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data) {
  auto* self = static_cast<CScheduleDlg*>(data);
  self->PullTyped();
  self->m_model.StepHours(delta);
  self->ShowSpinValues();
}

void CScheduleDlg::OnMinutesDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data) {
  auto* self = static_cast<CScheduleDlg*>(data);
  self->PullTyped();
  self->m_model.StepMinutes(delta);
  self->ShowSpinValues();
}

// Check marks toggled by the user live in the list control until they are pulled here, and
// ShowRows would overwrite them with the model's. Marks are matched by row number, so call this
// while both sides still have the same rows in the same order.
void CScheduleDlg::PullChecks() {
  if (!m_pList) return;
  for (int i = 0; i < m_pList->GetItemCount() && i < m_model.GetRowCount(); ++i)
    m_model.SetCheck(i, m_pList->GetCheck(i));
}

// The values go through the model's rules for leaving an edit, so the model may hold something
// other than what was typed until ShowSpinValues writes it back.
void CScheduleDlg::PullTyped() {
  if (!m_pHours || !m_pMinutes) return;
  m_model.LeaveHours(m_pHours->GetValue());
  m_model.LeaveMinutes(m_pMinutes->GetValue());
}

// Rebuilds the whole list from the model, frozen so that the steps in between aren't drawn. An
// ensureVisible outside the rows, such as -1, moves neither focus nor scroll position.
void CScheduleDlg::ShowRows(int ensureVisible) {
  if (!m_pList) return;
  m_pList->Freeze();
  m_pList->DeleteAllItems();
  const std::vector<CScheduleRow> rows = m_model.GetRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const int at = m_pList->InsertItem(static_cast<int>(i), rows[i].text);
    m_pList->SetCheck(at, rows[i].checked);
  }
  for (size_t i = 0; i < rows.size(); ++i) m_pList->SetItemSelected(static_cast<int>(i), rows[i].selected);
  if (ensureVisible >= 0 && ensureVisible < static_cast<int>(rows.size())) {
    m_pList->SetFocusItem(ensureVisible);
    m_pList->ScrollToRow(static_cast<size_t>(ensureVisible));
  }
  m_pList->Thaw();
}

void CScheduleDlg::ShowSpinValues() {
  if (!m_pHours || !m_pMinutes) return;
  m_pHours->SetValue(m_model.GetHours());
  m_pMinutes->SetValue(m_model.GetMinutes());
}

void CScheduleDlg::ShowEnables() {
  for (const CPageEnable& e : m_model.Enables()) {
    if (wxWindow* w = FindWindow(e.controlId)) w->Enable(e.enabled);
  }
}

void CScheduleDlg::OnListSelection() {
  // While a time is edited in place, selection and focus events are ignored, so the model's
  // selection stays on the edited row.
  if (!m_pList || m_pInPlace) return;
  PullChecks();
  std::vector<int> selected;
  for (int i = 0; i < m_pList->GetItemCount(); ++i) {
    if (m_pList->IsItemSelected(i)) selected.push_back(i);
  }
  m_model.OnSelectionChanged(selected);
  // With nothing selected the edits aren't refreshed, so a number being typed there isn't
  // overwritten.
  if (!selected.empty()) ShowSpinValues();
  ShowEnables();
}

// The order matters: ending the edit may re-sort or delete rows and redraws the list, and only
// then do the check marks line up with the model. The typed time is pulled last, as an edit may
// not have lost the focus yet.
void CScheduleDlg::OnAdd() {
  EndInPlaceEdit(true);
  PullChecks();
  PullTyped();
  const int row = m_model.Add();
  ShowRows(row);
  ShowSpinValues();
  ShowEnables();
}

void CScheduleDlg::OnEdit() {
  if (!m_pList || m_pInPlace) return;
  // Ending the edit redraws the rows from the model, so the marks must be in it by then.
  PullChecks();
  m_nEditRow = m_model.BeginEdit();
  if (m_nEditRow < 0) return;
  // The list has no editor of its own: a text field over the row's text
  // cell, from where the list draws the text to the row's right edge, so
  // that no part of the row's text shows beside it.
  wxRect rect = m_pList->GetTextRect(m_nEditRow);
  // A narrow cell still gives a usable field: a width of 20 becomes 60 at normal scale.
  rect.width = std::max(rect.width, FromDIP(60));
  m_pInPlace = new wxTextCtrl(m_pList, wxID_ANY, ToWx(m_pList->GetCellText(m_nEditRow, 0)), rect.GetTopLeft(),
                              rect.GetSize(), wxTE_PROCESS_ENTER);
  m_pInPlace->SelectAll();
  m_pInPlace->SetFocus();
  // Enter, Escape and loss of focus can each ask for the end of the same edit. The calls are
  // deferred, and whichever runs first clears m_pInPlace, so the others return at once.
  m_pInPlace->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CallAfter([this] { EndInPlaceEdit(true); }); });
  m_pInPlace->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
      CallAfter([this] { EndInPlaceEdit(false); });
      return;
    }
    e.Skip();
  });
  m_pInPlace->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    CallAfter([this] { EndInPlaceEdit(true); });
  });
}

// With keep false the text is dropped and the model stays as it was.
void CScheduleDlg::EndInPlaceEdit(bool keep) {
  if (!m_pInPlace) return;
  wxTextCtrl* edit = m_pInPlace;
  // Cleared before Destroy, so that a focus event caused by the field going away finds no edit to
  // end.
  m_pInPlace = nullptr;
  const CString text = FromWx(edit->GetValue());
  edit->Destroy();
  // The time may have moved: in a list of 08:00 and 12:00, row 0 changed to 23:00 comes back as
  // row 1. Empty text deletes the time and gives -1.
  const int row = keep ? m_model.EndEdit(m_nEditRow, text) : m_nEditRow;
  m_nEditRow = -1;
  ShowRows(row);
  ShowEnables();
  // The destroyed field may have held the focus. Giving it to the list also runs the list's focus
  // handler, which reads the selection again later.
  if (m_pList) m_pList->SetFocus();
}

void CScheduleDlg::OnDelete() {
  EndInPlaceEdit(true);
  PullChecks();
  // The model selects the row that follows, but its time isn't loaded into the spin edits here.
  const int next = m_model.DeleteSelected();
  ShowRows(next);
  ShowEnables();
}

void CScheduleDlg::OnDeleteAll() {
  EndInPlaceEdit(true);
  // Cancel is the default button, so pressing Enter without reading deletes nothing.
  if (ShowWindowBox(this, CScheduleDlgModel::DeleteAllQuestion(), ScheduleDlgTexts().deleteAllCaption,
                    MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDOK)
    return;
  m_model.DeleteAll();
  ShowRows(-1);
  ShowEnables();
}

void CScheduleDlg::OnOK() {
  EndInPlaceEdit(true);
  PullChecks();
  // One button is enough to tell the state of the pair; if the form lacks it, the model keeps the
  // flag it was given.
  if (m_pOnTimeOnly) m_model.OnRadio(m_pOnTimeOnly->GetValue() ? kIdcScheduleOnTimeOnly : kIdcScheduleAfterLast);
  // The value holds references, so Save writes straight into the caller's list and flag.
  CScheduleDlgValue value{m_target, m_accessOnTime};
  m_model.Save(value);
  // Counted after saving, so dropped duplicates are left out: 08:00, 08:00 and 12:00 log as 2
  // times.
  AppLogLine("CScheduleDlg::OnOK() - %d times", static_cast<int>(m_target.GetSize()));
  EndModal(wxID_OK);
}
