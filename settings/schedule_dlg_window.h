// CScheduleDlg: the schedule dialog of the access page's schedule panel,
// opened beside the "設定" button on one of the main window's two time
// lists (automatic connection or connection sense). It edits a copy; OK
// writes the list and its "AccessOnTime" flag back and reserves a save of
// the settings file, Cancel changes nothing. The form is
// res/xrc/settings/schedule_dlg.xrc; the rules are CScheduleDlgModel
// (schedule_dlg.h). Modal; GUI thread.
#pragma once

#include <memory>

#include "controls/ex_dialog_window.h"
#include "controls/ex_tooltip_window.h"
#include "settings/schedule_dlg.h"

class CIntSpinEdit;
class CIntSpinEditBase;
class CReorderListCtrl;
class wxButton;
class wxRadioButton;
class wxSpinButton;
class wxStaticBox;
class wxTextCtrl;

class CScheduleDlg : public CExDialog {
 public:
  // list and accessOnTime: the main window's, written only by OK.
  CScheduleDlg(wxWindow* parent, wxWindow* anchor, int panel, CScheduleArray& list, BOOL& accessOnTime);
  ~CScheduleDlg() override;

  bool IsMade() const { return m_bMade; }
  const CScheduleDlgModel& GetModel() const { return m_model; }

  // The buttons, as their clicks run them.
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnDeleteAll();
  void OnOK();
  // Ends the in-place edit: keep applies the typed text.
  void EndInPlaceEdit(bool keep);
  wxTextCtrl* GetInPlaceEdit() const { return m_pInPlace; }

  CReorderListCtrl* GetList() const { return m_pList; }
  CIntSpinEdit* GetHoursEdit() const { return m_pHours; }
  CIntSpinEdit* GetMinutesEdit() const { return m_pMinutes; }

 private:
  static void OnHoursDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data);
  static void OnMinutesDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data);
  // The list's check marks into the model (the list toggles them itself).
  void PullChecks();
  void PullTyped();
  void ShowRows(int ensureVisible);
  void ShowSpinValues();
  void ShowEnables();
  void OnListSelection();

  CScheduleDlgModel m_model;
  CScheduleArray& m_target;
  BOOL& m_accessOnTime;
  bool m_bMade = false;
  CReorderListCtrl* m_pList = nullptr;
  CIntSpinEdit* m_pHours = nullptr;
  CIntSpinEdit* m_pMinutes = nullptr;
  wxRadioButton* m_pAfterLast = nullptr;
  wxRadioButton* m_pOnTimeOnly = nullptr;
  wxTextCtrl* m_pInPlace = nullptr;
  int m_nEditRow = -1;
  CExToolTipCtrl m_tip;
};
