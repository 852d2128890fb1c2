/*
 * Keeps a page's list control and the model's rows in step. PullRows carries selection, focus and
 * checks from the control to the rows, and ShowRows rebuilds the control from them. MakeList must
 * run before SetUpList, which returns without doing anything while there is no list.
 */
#include "controls/list_page_window.h"

#include "controls/reorder_list.h"
#include "controls/reorder_list_window.h"
#include "controls/xrc_form.h"

CReorderListCtrl* CListPageWindow::MakeList(const char* name, int id, int editCommand) {
  m_pList = new CReorderListCtrl(this, id);
  CXrcForm::AttachControl(this, name, m_pList);
  m_pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
    e.Skip();
    // Deferred until the current event has been handled; the selected count is read then, not now.
    CallAfter([this] { OnItemSelChanged(m_pList->GetSelectedCount() > 0); });
  });
  m_pList->Bind(wxEVT_KEY_DOWN, [this, editCommand](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
      // Returning without Skip keeps Enter from the list's own key handling.
      OnCommand(editCommand);
      return;
    }
    e.Skip();
  });
  return m_pList;
}

void CListPageWindow::SetUpList(int px, UINT rowIcon, bool checksByClick, UINT checkedIcon, UINT uncheckedIcon) {
  if (!m_pList) return;
  m_bChecksByClick = checksByClick;
  m_pList->Init(nullptr);
  m_pList->AddIcon(rowIcon, px, px);
  m_pList->SetCheckIcons(px, px, checksByClick ? TRUE : FALSE, checkedIcon, uncheckedIcon);
  m_pList->InsertColumn(0);
}

// The argument is ignored, since PullRows reads the state of each row.
void CListPageWindow::OnItemSelChanged(bool) {
  PullRows();
  UpdateEnables();
}

void CListPageWindow::PullRows() {
  if (!m_pList) return;
  CReorderList& rows = ListRows();
  // Bounded by both counts, so a list and model of different lengths never index past either end.
  for (int i = 0; i < rows.GetItemCount() && i < m_pList->GetItemCount(); ++i) {
    rows.SetItemSelected(i, m_pList->IsItemSelected(i));
    if (m_bChecksByClick) rows.SetCheck(i, m_pList->GetCheck(i));
  }
  const int focus = m_pList->GetFocusedItem();
  if (focus >= 0 && focus < rows.GetItemCount()) rows.SetFocusItem(focus);
}

void CListPageWindow::ShowRows() {
  if (m_pList) {
    const CReorderList& rows = ListRows();
    // Rows are inserted afresh, so a selection not yet pulled into the model is lost here.
    m_pList->DeleteAllItems();
    for (int i = 0; i < rows.GetItemCount(); ++i) {
      const CReorderList::Row& r = rows.GetRow(i);
      m_pList->InsertItem(i, r.texts[0], r.image);
      m_pList->SetCheck(i, r.state == CReorderList::kStateChecked);
      m_pList->SetItemSelected(i, r.selected);
    }
    const int focus = rows.GetFocusedItem();
    if (focus >= 0) m_pList->SetFocusItem(focus);
  }
  ShowMore();
  UpdateEnables();
}
