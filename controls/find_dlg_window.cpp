/*
 * Builds, places and closes a modeless search dialog, with its decisions in m_pLogic and its text
 * history in m_pCombo. The Show that takes a kind must succeed first: it picks the settings,
 * creates the logic, loads the form and binds the events. Show(bool) then places the window once.
 * Control events are read into a CFindDlgView and passed to the logic, whose answer enables the
 * buttons or sets the filter button. Closing writes the state back into the settings the dialog
 * was filled from, then destroys it.
 */
#include "controls/find_dlg_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/app_log.h"
#include "app/settings_schema.h"
#include "controls/controls_host.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/history_combo_box_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "controls/xrc_form.h"
#include "core/ini_file.h"

namespace {

constexpr int kFindIconPx = 32;

constexpr CXrcControlId kFindIds[] = {
    {"IDC_FINDDLG_TEXT", CFindDlg::kIdText},         {"IDC_FINDDLG_NEXT", CFindDlg::kIdNext},
    {"IDC_FINDDLG_PREV", CFindDlg::kIdPrev},         {"IDC_FINDDLG_PLACE1", 1143},
    {"IDC_FINDDLG_PLACE2", 1144},                    {"IDC_FINDDLG_PLACE3", 1145},
    {"IDC_FINDDLG_EXCEPT_ALPHA", CFindDlg::kIdExceptAlpha}, {"IDC_FINDDLG_PLACES_LABEL", CFindDlg::kIdPlacesLabel},
    {"IDC_FINDDLG_FILTER_PLACE", CFindDlg::kIdFilterPlace},
};
// The position here is the place's index in m_pPlaces, in the labels and in CFindDlgView::checked,
// so the order must not change.
constexpr const char* kPlaceNames[3] = {"IDC_FINDDLG_PLACE1", "IDC_FINDDLG_PLACE2", "IDC_FINDDLG_PLACE3"};

}  // namespace

CFindDlgContext FindDlgContextOf(int kind) {
  CFindDlgContext c;
  // settings stays null for a kind out of range, which Show reports as failure; the test also
  // guards the m_kind index below.
  if (kind < 0 || kind >= kFindKindCount) return c;
  IControlsHost* host = GetControlsHost();
  if (!host) {
    // A dialog without the program around it (a tool, a test) still
    // remembers its kind's texts while the process runs.
    static CFindSettings own = [] {
      CFindSettings s;
      for (CFindKindSettings& k : s.m_kind) {
        k.m_nPosX = k.m_nPosY = k.m_nWidth = k.m_nHeight = -1;
        k.m_nFlag = static_cast<int>(kFindPlaceMask);
        k.m_bExceptInAlpabetPhrase = TRUE;
      }
      return s;
    }();
    // own is static, so the pointer stays valid after the return, and the two functions below let
    // OnClose run the same way as with a host.
    c.settings = &own.m_kind[kind];
    c.anyKeyChanged = [] { return false; };
    c.reserveSave = [] {};
    return c;
  }
  c.settings = &host->Settings().find.m_kind[kind];
  const ESettingsGroup group = kind == kFindKindMail ? ESettingsGroup::FindMail : ESettingsGroup::FindSpam;
  // The host is captured as a plain pointer and is asked again when the dialog closes, so it has
  // to outlive the dialog.
  c.anyKeyChanged = [host, group] { return host->IsSettingsGroupChanged(group); };
  c.reserveSave = [host] { host->ReserveSettingsSave(); };
  return c;
}

// The slot is filled here, before Show has run, so a dialog whose Show failed still stands in it
// until the object is destroyed.
CFindDlg::CFindDlg(wxWindow* owner, CFindDlg** slot) : m_pOwner(owner), m_pSlot(slot) {
  if (m_pSlot) *m_pSlot = this;
}

CFindDlg::~CFindDlg() {
  // The toolbar's window is a child of this one, gone only after the
  // members: it goes first.
  if (m_pFilterBar) m_pFilterBar->DestroyToolBar();
  // A slot that already holds another dialog is left alone; clearing it would lose the other
  // pointer.
  if (m_pSlot && *m_pSlot == this) *m_pSlot = nullptr;
}

bool CFindDlg::Show(const CString& kindName, const CString& caption, const CString& label1, const CString& label2,
                    const CString& label3, FindFn find, FilterFn filter, bool filterOn,
                    const CFindDlgContext* context) {
  m_nKind = FindKindIndex(kindName);
  if (m_nKind < 0) {
    AppLogLine("CFindDlg::Show() - %S is not a kind of search", kindName.GetString());
    return false;
  }
  m_context = context ? *context : FindDlgContextOf(m_nKind);
  if (!m_context.settings) return false;
  wxWindow* owner = m_pOwner;
  CFindDlgLogic::FindFn findFn;
  // An empty function stays empty instead of being wrapped: the wrapper would look callable and
  // throw std::bad_function_call when run.
  if (find) findFn = [find, owner](const CString& t, UINT f) { find(t, f, owner); };
  CFindDlgLogic::FilterFn filterFn;
  if (filter) filterFn = [filter, owner](const CString& t, UINT f, BOOL on) { filter(t, f, owner, on); };
  m_pLogic = std::make_unique<CFindDlgLogic>(*m_context.settings, caption,
                                             std::array<CString, 3>{label1, label2, label3}, std::move(findFn),
                                             std::move(filterFn), filterOn);

  if (!CXrcForm::LoadDialog(this, owner, "controls/find_dlg.xrc", "IDD_FINDDLG", kFindIds)) return false;
  // The title is the caller's, also when it is empty.
  SetTitle(ToWx(caption));
  SetIcon(GetIconIcon(kIconFind, kFindIconPx));

  ApplyDialogFont(this);
  m_pCombo = new CHistoryComboBox(this, kIdText);
  wxXmlResource::Get()->AttachUnknownControl("IDC_FINDDLG_TEXT", m_pCombo, this);
  m_pNext = CXrcForm::Find<wxButton>(this, "IDC_FINDDLG_NEXT");
  m_pPrev = CXrcForm::Find<wxButton>(this, "IDC_FINDDLG_PREV");
  m_pExcept = CXrcForm::Find<wxCheckBox>(this, "IDC_FINDDLG_EXCEPT_ALPHA");
  for (size_t i = 0; i < 3; ++i) m_pPlaces[i] = CXrcForm::Find<wxCheckBox>(this, kPlaceNames[i]);
  if (!m_pNext || !m_pPrev || !m_pExcept || !m_pPlaces[0] || !m_pPlaces[1] || !m_pPlaces[2]) {
    AppLogLine("CFindDlg::Show() - the form lacks a control");
    return false;
  }

  const CFindKindSettings& s = *m_context.settings;
  m_pCombo->InitHistory(s.m_strKeyword, s.m_strKeywordList, kFindHistorySlots);
  const CFindDlgView view = m_pLogic->InitialView();
  for (int i = 0; i < 3; ++i) {
    wxCheckBox* box = m_pPlaces[static_cast<size_t>(i)];
    if (m_pLogic->IsPlaceShown(i)) {
      box->SetLabel(ToWx(m_pLogic->GetLabel(i)));
      box->SetValue(view.checked[static_cast<size_t>(i)]);
    } else {
      box->Hide();
    }
  }
  if (!m_pLogic->IsPlacesLabelShown())
    if (wxWindow* label = FindWindow(kIdPlacesLabel)) label->Hide();
  m_pExcept->SetValue(view.exceptInAlphaPhrase);

  m_ToolTip.Create(this);
  m_ToolTip.AddToolText(this, L"Ctrl+Fでこのダイアログを表示できます");
  m_ToolTip.AddToolText(m_pNext, L"または F3キー");
  m_ToolTip.AddToolText(m_pPrev, L"または Shift+F3キー");

  // Runs after the unused boxes are hidden, so they need not count in the fitted size; the Layout
  // that follows gives the filter's placeholder the rectangle read below.
  GetSizer()->SetSizeHints(this);
  Layout();
  if (m_pLogic->HasFilter()) {
    if (wxWindow* place = FindWindow(kIdFilterPlace)) {
      const wxRect r = place->GetRect();
      // The bar hangs on the placeholder's left edge at half its height: y 40 and height 24 give
      // 52.
      if (CreateIconButtonToolBarRes(m_pFilterBar, kIconFilter, true, kCmdFindFilter, this, r.x,
                                     r.y + r.height / 2, kTbAnchorLeft, 2, true, L"フィルタリングをオン/オフする")) {
        SetFilterCheck(m_pLogic->IsFilterPressed());
      }
    }
  }
  EnableFindButtons(m_pLogic->AreFindButtonsEnabled(ReadView()));

  m_pNext->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(kFindNext, false, TRUE); });
  m_pPrev->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(kFindPrev, false, TRUE); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CANCEL);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_pLogic->OnFilterButton(ReadView());
    // The owner shows its filter's state through SetFilterCheck; a click
    // the owner did not follow leaves the button as it was.
    SetFilterCheck(m_pLogic->IsFilterPressed());
  }, static_cast<int>(kCmdFindFilter));
  m_pCombo->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { EnableFindButtons(m_pLogic->OnTextEdited(ReadView())); });
  // A choice from the list sets the text without a wxEVT_TEXT, so the buttons need this second
  // event to follow it.
  m_pCombo->Bind(wxEVT_COMBOBOX,
                 [this](wxCommandEvent&) { EnableFindButtons(m_pLogic->OnTextEdited(ReadView())); });
  for (wxCheckBox* box : m_pPlaces)
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableFindButtons(m_pLogic->OnPlaceClicked(ReadView())); });
  Bind(wxEVT_CHAR_HOOK, &CFindDlg::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CFindDlg::OnClose, this);
  return true;
}

bool CFindDlg::Show(bool show) {
  // Only the first showing places the window; later ones leave its position alone. Without
  // m_pLogic there are no rules to place it by.
  if (show && m_pLogic && !m_bPlaced) {
    m_bPlaced = true;
    Place();
  }
  return wxDialog::Show(show);
}

void CFindDlg::Place() {
  const CFindKindSettings& s = *m_context.settings;
  if (m_pLogic->HasStoredPosition()) {
    MoveIntoWorkArea(this, {s.m_nPosX, s.m_nPosY});
    return;
  }
  if (!m_pOwner) {
    CentreInWorkArea(this, nullptr);
    return;
  }
  // First opening: above the owner, centred, inside the work area, by the
  // frames' outer rectangles. Placed as it maps, before the window
  // manager told this dialog's frame: once more by it when it does.
  const auto aboveOwner = [this] {
    const PlacementRect owner = GetScreenRectOf(m_pOwner);
    PlaceWindowOverRect(this, &owner, kPlaceBottom, false);
  };
  aboveOwner();
  ReplaceWhenFrameExtentsArrive(this, aboveOwner);
}

CFindDlgView CFindDlg::ReadView() const {
  CFindDlgView v;
  v.text = m_pCombo->GetWindowText();
  // A hidden box counts as unchecked, whatever value it still holds.
  for (size_t i = 0; i < 3; ++i) v.checked[i] = m_pPlaces[i]->IsShown() && m_pPlaces[i]->GetValue();
  v.exceptInAlphaPhrase = m_pExcept->GetValue();
  return v;
}

void CFindDlg::EnableFindButtons(bool on) {
  m_pNext->Enable(on);
  m_pPrev->Enable(on);
}

void CFindDlg::SetFilterCheck(bool on) {
  if (m_pLogic) m_pLogic->SetFilterPressed(on);
  if (m_pFilterBar && m_pFilterBar->IsCreated()) m_pFilterBar->PressButton(kCmdFindFilter, on);
}

void CFindDlg::Search(UINT direction, bool filter, BOOL on) {
  if (!m_pLogic) return;
  // One snapshot serves both the search and the history, so the text stored is the text that was
  // searched for even if the edit changes meanwhile.
  const CFindDlgView view = ReadView();
  // A text searched for goes into the history, whichever way the search
  // was asked (the filter's texts typed on the way do not).
  if (m_pLogic->Search(view, direction, filter, on) && !filter) m_pCombo->AddHistory(view.text);
}

void CFindDlg::OnCharHook(wxKeyEvent& event) {
  // Before any control of the dialog sees it (the edit would search its
  // own text on F3).
  if (event.GetKeyCode() == WXK_F3 && !event.ControlDown() && !event.AltDown()) {
    // Both buttons are enabled together, so Next answers for Prev too. F3 is swallowed even when
    // they are disabled.
    if (m_pNext->IsEnabled()) Search(event.ShiftDown() ? kFindPrev : kFindNext, false, TRUE);
    return;
  }
  if (event.GetKeyCode() == WXK_ESCAPE) {
    // Closing waits until this key event has finished. With the list dropped down, Escape leaves
    // the dialog open.
    if (!m_pCombo->IsDroppedDown()) CallAfter([this] { Close(); });
    return;
  }
  event.Skip();
}

void CFindDlg::OnClose(wxCloseEvent&) {
  // Destroy may delete the window only later, so a second close event can still arrive; it must
  // not write the settings again.
  if (m_bClosing) return;
  m_bClosing = true;
  const wxRect r = GetScreenRect();
  m_pLogic->OnClose(ReadView(), r.x, r.y, r.width, r.height);
  CFindKindSettings& s = *m_context.settings;
  // GetHistory both writes the settings and reports a change, so it is called ahead of the test,
  // where a short circuit cannot skip it.
  const bool historyChanged = m_pCombo->GetHistory(s.m_strKeyword, s.m_strKeywordList);
  if (historyChanged || (m_context.anyKeyChanged && m_context.anyKeyChanged())) {
    if (m_context.reserveSave) m_context.reserveSave();
  }
  Destroy();
}
