// CListPageWindow: a property page built round one reorderable check list
// (CReorderListCtrl) whose rows are a model's CReorderList: the dial-up
// entries, the LAN filters, and the lists of pages still to come. The base
// puts the list in its form's place, gives it its icons, copies the list's
// selection (and checks, where a click toggles them) into the rows before
// each command, shows the rows after one, and keeps the buttons' enable
// states following the selection. A page names its rows, its enables and
// its commands. GUI thread.
#pragma once

#include "controls/ex_property_sheet_window.h"

class CReorderList;
class CReorderListCtrl;

class CListPageWindow : public CExPropertyPage {
 public:
  CReorderListCtrl* GetList() const { return m_pList; }

  // The selection changed: the rows learn it (judged from the whole
  // selection, so a row leaving a selection of several does not disable
  // what the others still need), and the enables follow.
  void OnItemSelChanged(bool selected) override;

 protected:
  explicit CListPageWindow(const CString& title) : CExPropertyPage(title) {}

  // Puts the list, with the id, in the form's "unknown" place of that name
  // (the form must be loaded); Enter on the list is the command editCommand.
  CReorderListCtrl* MakeList(const char* name, int id, int editCommand);
  // Before the rows are shown: the list's one column, the rows' icon and
  // the two check marks at px pixels; checksByClick: a click on a mark
  // toggles it (and PullRows copies the checks back).
  void SetUpList(int px, UINT rowIcon, bool checksByClick, UINT checkedIcon, UINT uncheckedIcon);

  // The model's rows that the list shows.
  virtual CReorderList& ListRows() = 0;
  // The enable states of the page's controls from the model.
  virtual void UpdateEnables() = 0;
  // A button's or key's command.
  virtual void OnCommand(int id) = 0;

  // The list's selection, focus and (with checks by click) checks into the
  // rows.
  void PullRows();
  // The rows into the list, selection and focus included; then the page's
  // other controls (ShowMore) and the enables.
  void ShowRows();
  virtual void ShowMore() {}

  CReorderListCtrl* m_pList = nullptr;

 private:
  bool m_bChecksByClick = false;
};
