/*
 * Makes a combo box out of an edit, an arrow button and two popups: a drop-down to choose from,
 * and a list on which entries are deleted and restored through a menu. The history itself lives in
 * m_logic; the lists are copies, and RefreshList brings an open drop-down up to date after a
 * change. Choosing an entry sets the edit and sends wxEVT_COMBOBOX, typing sends wxEVT_TEXT. The
 * deletion menu runs as a cycle: ShowMenu tracks it, applies the command, then starts a short
 * timer whose handler opens it again or hides the list.
 */
#include "controls/history_combo_box_window.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>

#include "app/command_ids.h"
#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "controls/ex_edit_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/icon_menu_wx.h"
#include "controls/wx_text.h"

namespace {

constexpr int kMenuIconPx = 16;
// The menu opens a little right of and below its point, clear of the
// pointer.
constexpr int kMenuOffsetX = 20;
constexpr int kMenuOffsetY = 10;

// The program's named context menus, read once.
CIconPopupMenu* ListBoxMenu() {
  static std::unique_ptr<CIconMenu> menus = LoadContextMenus();
  return menus ? menus->GetSubMenu(L"ListBox") : nullptr;
}

UINT TrackRealMenu(wxWindow* owner, const CIconPopupMenu& model, const wxPoint& screenPoint) {
  std::unique_ptr<wxMenu> menu(BuildWxMenu(model, kMenuIconPx));
  // This call returns only when the menu has closed; a dismissed menu gives wxID_NONE, which
  // callers see as command 0.
  const int chosen = owner->GetPopupMenuSelectionFromUser(*menu, owner->ScreenToClient(screenPoint));
  return chosen == wxID_NONE ? 0 : CommandFromWxMenuId(chosen);
}

void FillList(wxListBox* list, const std::vector<CString>& texts) {
  list->Freeze();
  list->Clear();
  for (const CString& t : texts) list->Append(ToWx(t));
  list->Thaw();
}

}  // namespace

// The dropped-down list: a list of our own in a transient popup, so that
// its entries take a right click.
class CHistoryComboBox::CDropDown : public wxPopupTransientWindow {
 public:
  explicit CDropDown(CHistoryComboBox* combo) : wxPopupTransientWindow(combo, wxBORDER_SIMPLE), m_pCombo(combo) {
    m_pList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND);
    SetSizer(sizer);
    // The popup is dismissed before the choice is made, so handlers of the owner's event run with
    // the list already closed.
    m_pList->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
      const int entry = m_pList->HitTest(e.GetPosition());
      e.Skip();
      if (entry == wxNOT_FOUND) return;
      CHistoryComboBox* combo = m_pCombo;
      Dismiss();
      combo->ChooseEntry(entry);
    });
    m_pList->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
      const int entry = m_pList->HitTest(e.GetPosition());
      e.Skip();
      if (!m_pCombo->m_logic.OpensMenuOnRightClick(entry)) return;
      m_pCombo->m_pHistoryList->ShowMenu(entry, false);
    });
    m_pList->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
      if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
        const int entry = m_pList->GetSelection();
        CHistoryComboBox* combo = m_pCombo;
        Dismiss();
        if (entry != wxNOT_FOUND) combo->ChooseEntry(entry);
        return;
      }
      e.Skip();
    });
  }

  // The list is filled on each opening, because RefreshList touches it only while it is open.
  void Open() {
    FillList(m_pList, m_pCombo->m_logic.ListEntries());
    if (m_pCombo->m_nCurSel >= 0 && m_pCombo->m_nCurSel < static_cast<int>(m_pList->GetCount()))
      m_pList->SetSelection(m_pCombo->m_nCurSel);
    const wxRect r = m_pCombo->GetDropDownRect();
    SetSize(r);
    Layout();
    Popup(m_pList);
    m_bShown = true;
  }
  bool IsOpen() const { return m_bShown && IsShown(); }
  wxListBox* GetList() const { return m_pList; }

 protected:
  void OnDismiss() override { m_bShown = false; }

 private:
  CHistoryComboBox* m_pCombo;
  wxListBox* m_pList = nullptr;
  bool m_bShown = false;
};

// --- CListBoxWindow -------------------------------------------------------------

CListBoxWindow::CListBoxWindow(CHistoryComboBox* combo)
    : wxPopupWindow(combo, wxBORDER_SIMPLE), m_pCombo(combo), m_timer(this) {
  m_pList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pList, 1, wxEXPAND);
  SetSizer(sizer);
  m_fnTrackMenu = [this](const CIconPopupMenu& menu, const wxPoint& pt) { return TrackRealMenu(this, menu, pt); };
  Bind(wxEVT_TIMER, &CListBoxWindow::OnTimer, this);
  m_pList->Bind(wxEVT_RIGHT_UP, &CListBoxWindow::OnRightUp, this);
}

// Takes the entries themselves, not ListEntries: an empty history gives no line here, so a line
// number is also a history index.
void CListBoxWindow::Fill() { FillList(m_pList, m_pCombo->m_logic.GetEntries()); }

void CListBoxWindow::ShowOverList(int entry) {
  // A list already on screen keeps its lines and place; ShowMenu updates the lines itself, so the
  // repeated menu does not rebuild it.
  if (!IsShown()) {
    Fill();
    SetSize(m_pCombo->GetDropDownRect());
    Layout();
    Show();
  }
  if (entry >= 0 && entry < static_cast<int>(m_pList->GetCount())) m_pList->SetSelection(entry);
}

void CListBoxWindow::Hide() {
  // A pending timer would open the menu again over a hidden list.
  m_timer.Stop();
  wxPopupWindow::Hide();
  m_pList->Clear();
}

void CListBoxWindow::ShowMenu(int entry, bool centred) {
  CHistoryComboBoxLogic& logic = m_pCombo->m_logic;
  // kept is taken before anything is shown: the edit gets this text back at the end unless a
  // deletion replaced it.
  const CString kept = m_pCombo->GetWindowText();
  ShowOverList(entry);
  wxPoint point;
  if (centred) {
    const wxRect r = GetScreenRect();
    point = wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    if (entry >= 0 && entry < static_cast<int>(m_pList->GetCount())) m_pList->SetSelection(entry);
  } else {
    // A remembered menu line means the menu is being repeated, so it opens where it last stood;
    // otherwise it opens at the pointer.
    point = logic.GetMenuLine() != -1 ? m_ptMenu : wxGetMousePosition();
  }

  CString windowText = kept;
  UINT chosen = 0;
  if (CIconPopupMenu* menu = ListBoxMenu()) {
    menu->ResetItems();
    menu->EnableItem(kCmdDeleteSelectedItems, logic.CanDelete());
    menu->EnableItem(kCmdRestoreDeletedItems, logic.CanRestore());
    m_ptMenu = point;
    chosen = m_fnTrackMenu(*menu, point + wxPoint(kMenuOffsetX, kMenuOffsetY));
  }
  if (chosen == kCmdDeleteSelectedItems && logic.CanDelete()) {
    const CHistoryComboBoxLogic::Deleted d = logic.DeleteEntry(entry, kept);
    if (d.done) {
      windowText = d.windowText;
      m_pCombo->RefreshList();
      // Set after RefreshList, which would judge the old selection against the shorter list. -1
      // means that no entry is left.
      m_pCombo->m_nCurSel = d.line;
      m_pList->Delete(static_cast<unsigned>(entry));
      if (d.line >= 0) m_pList->SetSelection(d.line);
    }
  } else if (chosen == kCmdRestoreDeletedItems && logic.CanRestore()) {
    // The selected line is where the text goes back in; with none selected, -1 lets the logic use
    // its remembered line.
    const int line = m_pList->GetSelection();
    const int pos = logic.RestoreEntry(line == wxNOT_FOUND ? -1 : line);
    if (pos >= 0) {
      Fill();
      m_pCombo->RefreshList();
      m_pCombo->m_nCurSel = pos;
      m_pList->SetSelection(pos);
    }
  } else {
    // A command that could not be applied counts as dismissed, and dropping the remembered line
    // sends the next menu to the pointer.
    chosen = 0;
    logic.SetMenuLine(-1);
  }
  // A dismissing click inside the list opens the menu on the line it hit.
  const wxMouseState mouse = wxGetMouseState();
  const bool clickedInside = GetScreenRect().Contains(wxGetMousePosition()) &&
                             (mouse.LeftIsDown() || mouse.RightIsDown());
  m_after = CHistoryComboBoxLogic::AfterMenu(chosen != 0, clickedInside);
  // The next step comes from the event loop, not from a call here, so repeated menus do not nest
  // ShowMenu in itself.
  m_timer.StartOnce(1);
  m_pCombo->SetWindowText(windowText);
}

void CListBoxWindow::OnTimer(wxTimerEvent&) {
  m_timer.Stop();
  switch (m_after) {
    case CHistoryComboBoxLogic::EAfterMenu::Hide:
      Hide();
      break;
    case CHistoryComboBoxLogic::EAfterMenu::MenuUnderCursor:
      ShowMenu(m_pList->HitTest(m_pList->ScreenToClient(wxGetMousePosition())), false);
      break;
    case CHistoryComboBoxLogic::EAfterMenu::MenuAgain:
      ShowMenu(m_pCombo->m_logic.GetMenuLine(), false);
      break;
  }
}

void CListBoxWindow::OnRightUp(wxMouseEvent& event) {
  event.Skip();
  // While the follow-up of a closed menu is pending, this click must not open a second one.
  if (m_timer.IsRunning()) return;
  const int entry = m_pList->HitTest(event.GetPosition());
  if (m_pCombo->m_logic.OpensMenuOnRightClick(entry)) {
    m_pCombo->m_logic.SetMenuLine(-1);
    ShowMenu(entry, false);
  }
}

// --- CHistoryComboBox -------------------------------------------------------------

CHistoryComboBox::CHistoryComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_THEME) {
  m_pEdit = new CExEdit(this, wxID_ANY, 0);
  wxBitmapBundle arrowImage = GetIconBundle(kIconDropDownArrow);
  if (!arrowImage.IsOk()) arrowImage = wxArtProvider::GetBitmapBundle(wxART_GO_DOWN, wxART_BUTTON);
  m_pButton = new wxBitmapButton(this, wxID_ANY, arrowImage, wxDefaultPosition, wxDefaultSize,
                                 wxBU_EXACTFIT | wxBORDER_NONE);
  // Pressing the arrow leaves the focus and the selection in the edit.
  m_pButton->SetCanFocus(false);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(m_pEdit, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  sizer->Add(m_pButton, 0, wxALIGN_CENTER_VERTICAL);
  SetSizer(sizer);
  // With a text height of 16 this is 22: the arrow becomes a 22 by 22 square and the whole box at
  // least 26 high.
  const int lineHeight = m_pEdit->TextHeight(0) + 6;
  m_pEdit->SetMinSize(wxSize(40, lineHeight));
  m_pButton->SetMinSize(wxSize(lineHeight, lineHeight));
  SetMinSize(wxSize(size.GetWidth() > 0 ? size.GetWidth() : 120, lineHeight + 4));
  m_pDropDown = new CDropDown(this);
  m_pHistoryList = new CListBoxWindow(this);

  m_pButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowDropDown(!IsDroppedDown()); });
  m_pEdit->Bind(wxEVT_STC_CHANGE, [this](wxStyledTextEvent& e) {
    e.Skip();
    OnEditChanged();
  });
  m_pEdit->Bind(wxEVT_KEY_DOWN, &CHistoryComboBox::OnEditKeyDown, this);
  m_pEdit->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
    e.Skip();
    RememberEditSel();
  });
  m_pEdit->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    // The press puts the caret where it lands; only a focus by the
    // keyboard brings the remembered selection back.
    m_bClickFocus = true;
    e.Skip();
  });
  m_pEdit->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    m_bClickFocus = false;
    // Read later, once the edit has handled the release and its selection is final.
    CallAfter([this] { RememberEditSel(); });
  });
  m_pEdit->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    // The same delay on focus: the edit settles its own caret first, and the remembered selection
    // is put over it.
    if (!m_bClickFocus) CallAfter([this] { RestoreEditSel(); });
  });
  m_pEdit->SetListOp([this] { ShowListOperations(); });
}

CHistoryComboBox::~CHistoryComboBox() {
  // The popups go first: they point back at this box.
  m_pHistoryList->Destroy();
  if (m_pDropDown->IsOpen()) m_pDropDown->Dismiss();
  m_pDropDown->Destroy();
}

void CHistoryComboBox::InitHistory(const CString& current, std::span<const CString> texts, int slots) {
  m_logic.InitHistory(current, texts, slots);
  // While this flag is set OnEditChanged notes the new text but sends no wxEVT_TEXT, so the owner
  // does not take it for typing.
  m_bSettingText = true;
  m_pEdit->SetTextUnrecorded(current);
  m_pEdit->SetSel(current.GetLength(), current.GetLength());
  m_bSettingText = false;
  RememberEditSel();
  RefreshList();
}

bool CHistoryComboBox::GetHistory(CString& current, std::span<CString> slots) const {
  return m_logic.GetHistory(GetWindowText(), current, slots);
}

void CHistoryComboBox::AddHistory(const CString& text) {
  if (text.IsEmpty()) return;
  m_logic.AddHistory(text);
  RefreshList();
  m_nCurSel = 0;
}

void CHistoryComboBox::AddCurrentText() {
  const CString text = GetWindowText();
  if (text.IsEmpty()) return;
  m_logic.AddHistory(text);
  RefreshList();
}

bool CHistoryComboBox::GetCurSelText(CString& text) const {
  // With no history ListEntries holds one empty text, so entry 0 then succeeds and yields an empty
  // string.
  const std::vector<CString> entries = m_logic.ListEntries();
  if (m_nCurSel < 0 || m_nCurSel >= static_cast<int>(entries.size())) return false;
  text = entries[static_cast<size_t>(m_nCurSel)];
  return true;
}

void CHistoryComboBox::RefreshList() {
  const int count = static_cast<int>(m_logic.ListEntries().size());
  // A selection past the new end is dropped: index 3 with 3 entries left becomes -1.
  if (m_nCurSel >= count) m_nCurSel = -1;
  if (m_pDropDown->IsOpen()) FillList(m_pDropDown->GetList(), m_logic.ListEntries());
}

void CHistoryComboBox::SelectEntry(int entry) {
  m_nCurSel = entry;
  if (m_pDropDown->IsOpen() && entry >= 0 && entry < static_cast<int>(m_pDropDown->GetList()->GetCount()))
    m_pDropDown->GetList()->SetSelection(entry);
}

CString CHistoryComboBox::GetWindowText() const { return m_pEdit->GetWindowText(); }

void CHistoryComboBox::SetWindowText(const CString& text) {
  // Setting the same text would throw away the caret and selection for nothing.
  if (GetWindowText() == text) return;
  m_bSettingText = true;
  m_pEdit->SetWindowText(text);
  m_pEdit->SetSel(text.GetLength(), text.GetLength());
  m_bSettingText = false;
  RememberEditSel();
}

void CHistoryComboBox::ReplaceSel(const CString& text) {
  // The focus may have been elsewhere since, so the text goes in at the remembered selection, not
  // where the caret happens to be.
  RestoreEditSel();
  m_pEdit->ReplaceSel(text);
  RememberEditSel();
}

void CHistoryComboBox::RememberEditSel() {
  m_nEditSelStart = m_pEdit->GetSelStart();
  m_nEditSelEnd = m_pEdit->GetSelEnd();
}

void CHistoryComboBox::RestoreEditSel() { m_pEdit->SetSel(m_nEditSelStart, m_nEditSelEnd); }

bool CHistoryComboBox::CanUndo() const { return m_pEdit->CanUndo(); }
bool CHistoryComboBox::CanRedo() const { return m_pEdit->CanRedo(); }
void CHistoryComboBox::Undo() { m_pEdit->UndoStep(); }
void CHistoryComboBox::Redo() { m_pEdit->RedoStep(); }

wxRect CHistoryComboBox::GetDropDownRect() const {
  const wxRect me = GetScreenRect();
  // Between 1 and 10 rows are shown: 14 entries with a character height of 15 give 10 rows of 25,
  // plus 6, or 256 pixels.
  const int rows = std::clamp(static_cast<int>(m_logic.ListEntries().size()), 1, 10);
  const int rowHeight = GetCharHeight() + 10;
  return wxRect(me.x, me.y + me.height, me.width, rows * rowHeight + 6);
}

wxListBox* CHistoryComboBox::GetDropDownList() const {
  return m_pDropDown->IsOpen() ? m_pDropDown->GetList() : nullptr;
}

void CHistoryComboBox::ShowDropDown(bool show) {
  if (show == IsDroppedDown()) return;
  if (show)
    m_pDropDown->Open();
  else
    m_pDropDown->Dismiss();
}

bool CHistoryComboBox::IsDroppedDown() const { return m_pDropDown->IsOpen(); }

void CHistoryComboBox::ShowListOperations() {
  ShowDropDown(true);
  m_logic.SetMenuLine(-1);
  // Half the count picks the middle line, 2 of 0 to 4 for five entries; an empty history passes 0,
  // which selects nothing.
  m_pHistoryList->ShowMenu(static_cast<int>(m_logic.GetEntries().size()) / 2, true);
}

void CHistoryComboBox::ChooseEntry(int entry) {
  const std::vector<CString> entries = m_logic.ListEntries();
  if (entry < 0 || entry >= static_cast<int>(entries.size())) return;
  // A choice starts a new history of typing.
  m_pEdit->ClearUndo();
  m_nCurSel = entry;
  SetWindowText(entries[static_cast<size_t>(entry)]);
  // Selected whole, so typing replaces it. SetWindowText alone leaves the caret at the end, or
  // does nothing for an equal text.
  m_pEdit->SetSel(0, entries[static_cast<size_t>(entry)].GetLength());
  RememberEditSel();
  EmitCommand(wxEVT_COMBOBOX);
}

void CHistoryComboBox::OnEditChanged() {
  // The control reports a change in steps (a replacement is a deletion and
  // an insertion); the owner hears of each new text once.
  const CString text = GetWindowText();
  if (text == m_strReportedText) return;
  // Noted even for texts set by the program; otherwise typing back to the last reported text would
  // look like no change and go unheard.
  m_strReportedText = text;
  if (m_bSettingText) return;
  EmitCommand(wxEVT_TEXT);
}

void CHistoryComboBox::OnEditKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !IsDroppedDown()) {
    AddHistory(GetWindowText());
    // Enter still reaches the dialog: its default button is pressed.
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this))) {
      if (wxWindow* def = top->GetDefaultItem(); def && def->IsEnabled()) {
        wxCommandEvent click(wxEVT_BUTTON, def->GetId());
        click.SetEventObject(def);
        def->GetEventHandler()->ProcessEvent(click);
      }
    }
    // No Skip here, so the edit does not get the Enter as a key to type.
    return;
  }
  if (key == WXK_DOWN && event.AltDown()) {
    ShowDropDown(true);
    return;
  }
  event.Skip();
}

void CHistoryComboBox::EmitCommand(wxEventType type) {
  wxCommandEvent e(type, GetId());
  e.SetEventObject(this);
  e.SetString(ToWx(GetWindowText()));
  // m_nCurSel may be -1 here, and after typing it still names the entry chosen before.
  e.SetInt(m_nCurSel);
  ProcessWindowEvent(e);
}
