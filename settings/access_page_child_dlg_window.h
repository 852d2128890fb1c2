// The access page's child dialogs on wx: for each timing panel a frequency
// list (CAccessFrequencyDlg), an interval editor (CAccessIntervalDlg) and
// the launcher of the schedule dialog (CAccessScheduleListDlg), panels of
// the page made from the page's form file (res/xrc/settings/access.xrc).
// The page shows the one of its panel's mode. Their rules are
// access_page_child_dlg.h; these show them and forward input. GUI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "settings/access_page_child_dlg.h"

class CIntSpinEdit;
class CIntSpinEditBase;
class ISettingsPageContext;
class CExToolTipCtrl;
class wxButton;
class wxChoice;
class wxSpinButton;

// Loads a form of the access page's file into panel (made with the
// default constructor), the system's ids mapped first. False, with a
// system-log line, when the file or the form is missing.
bool LoadAccessForm(wxPanel* panel, wxWindow* parent, const char* name);

class CAccessPageChildDlg : public wxPanel {
 public:
  // Made from its form on parent; IsMade() false when the form failed.
  bool IsMade() const { return m_bMade; }
  void SetPanel(int panel) { Model().SetPanel(panel); }
  int GetPanel() const { return Model().GetPanel(); }
  virtual void EnableControls(BOOL enable);
  virtual void SetValue(int value) = 0;
  virtual int GetValue() = 0;
  // Registers the tooltips of its controls on the sheet's tooltip.
  virtual void AddTips(CExToolTipCtrl& tip) = 0;

 protected:
  CAccessPageChildDlg(wxWindow* parent, const char* form);
  virtual CAccessPageChildModel& Model() = 0;
  virtual const CAccessPageChildModel& Model() const = 0;

  bool m_bMade = false;
};

class CAccessFrequencyDlg : public CAccessPageChildDlg {
 public:
  explicit CAccessFrequencyDlg(wxWindow* parent);
  // The page fills the items, in index order.
  void SetItems(const std::vector<CString>& texts);
  void SetValue(int value) override;
  int GetValue() override;
  void AddTips(CExToolTipCtrl& tip) override;
  wxChoice* GetCombo() const { return m_pCombo; }

 protected:
  CAccessPageChildModel& Model() override { return m_model; }
  const CAccessPageChildModel& Model() const override { return m_model; }

 private:
  CAccessFrequencyModel m_model;
  wxChoice* m_pCombo = nullptr;
};

class CAccessIntervalDlg : public CAccessPageChildDlg {
 public:
  explicit CAccessIntervalDlg(wxWindow* parent);
  void SetValue(int value) override;
  // Reads what the edits show now (typed text included).
  int GetValue() override;
  void AddTips(CExToolTipCtrl& tip) override;
  CIntSpinEdit* GetHoursEdit() const { return m_pHours; }
  CIntSpinEdit* GetMinutesEdit() const { return m_pMinutes; }

 protected:
  CAccessPageChildModel& Model() override { return m_model; }
  const CAccessPageChildModel& Model() const override { return m_model; }

 private:
  static void OnHoursDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data);
  static void OnMinutesDelta(wxSpinButton*, CIntSpinEditBase*, int delta, void* data);
  void PullTyped();
  void Show();

  CAccessIntervalModel m_model;
  CIntSpinEdit* m_pHours = nullptr;
  CIntSpinEdit* m_pMinutes = nullptr;
};

class CAccessScheduleListDlg : public CAccessPageChildDlg {
 public:
  CAccessScheduleListDlg(wxWindow* parent, ISettingsPageContext& context);
  void SetValue(int value) override { m_model.SetValue(value); }
  int GetValue() override { return m_model.GetValue(); }
  void AddTips(CExToolTipCtrl& tip) override;
  wxButton* GetSetButton() const { return m_pSet; }
  // "設定": the schedule dialog for the panel's list, beside the button;
  // an empty list afterwards asks the sheet for its hint.
  void OnSet();

 protected:
  CAccessPageChildModel& Model() override { return m_model; }
  const CAccessPageChildModel& Model() const override { return m_model; }

 private:
  CAccessScheduleListModel m_model;
  ISettingsPageContext& m_context;
  wxButton* m_pSet = nullptr;
};
