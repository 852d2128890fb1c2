// CPropPageAccess: the settings sheet's page "アクセス" on wx. Two timing
// panels (automatic connection, connection sense), each with its three
// child dialogs (one shown, by the panel's mode) and a mode toolbar of
// three buttons; the delay from sensing a connection to the access; LAN or
// dial-up. The form is res/xrc/settings/access.xrc; the rules are
// CPropPageAccessModel (prop_page_access.h). The page's controls are made
// with its window, so the sheet sizes itself to them; Init fills them on
// the first activation and Save writes the settings back. A panel's child
// dialogs are all made once in a process, to measure the place they share;
// later pages make a child only when its mode is first shown (or it is
// asked for), on the place kept from then. GUI thread.
#pragma once

#include <memory>

#include "app/help_pages.h"
#include "controls/ex_property_sheet_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "settings/prop_page_access.h"
#include "settings/settings_page_context.h"

class CAccessFrequencyDlg;
class CAccessIntervalDlg;
class CAccessPageChildDlg;
class CAccessScheduleListDlg;
class CDurationEdit;
class CIntSpinEditBase;
class wxCheckBox;
class wxRadioButton;

class CPropPageAccess : public CExPropertyPage {
 public:
  explicit CPropPageAccess(ISettingsPageContext& context);
  ~CPropPageAccess() override;

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return kHelpPageConfigAccess; }

  // The mode button of a panel was pressed: that mode's child shows.
  void ShowPanelMode(int panel, int mode);
  const CPropPageAccessModel& GetModel() const { return m_model; }

  // A panel's child dialog of a mode; one not made yet is made now, hidden
  // unless its mode is shown (null only without the page's form).
  CAccessPageChildDlg* GetChild(int panel, int mode) { return MakeChild(panel, Slot3(mode)); }
  bool IsChildMade(int panel, int mode) const { return m_pChild[Slot(panel)][Slot3(mode)] != nullptr; }
  CAccessFrequencyDlg* GetFrequencyDlg(int panel);
  CAccessIntervalDlg* GetIntervalDlg(int panel);
  CAccessScheduleListDlg* GetScheduleListDlg(int panel);
  CExToolBarCtrl& GetModeToolBar(int panel) { return m_toolbar[Slot(panel)]; }
  CDurationEdit* GetStart1() const { return m_pStart1; }
  CDurationEdit* GetStart2() const { return m_pStart2; }

 protected:
  bool CreatePage(wxWindow* book) override;

 private:
  static size_t Slot(int panel) { return panel == 1 ? 1u : 0u; }
  static size_t Slot3(int mode) { return mode >= 0 && mode < 3 ? static_cast<size_t>(mode) : 0u; }
  static void OnStartNotify(CIntSpinEditBase* edit, void* data);
  void MakePanel(int panel);
  // The child of the mode, made and filled as the page stands now when it
  // is not there yet.
  CAccessPageChildDlg* MakeChild(int panel, int mode);
  void MakeToolBar(int panel);
  void AddTips();
  // The checks and radios into the model, then the enable rules shown.
  void PullChecks();
  void ApplyEnableRules();

  ISettingsPageContext& m_context;
  CPropPageAccessModel m_model;
  bool m_bMade = false;
  bool m_bFontApplied = false;  // the dialog font is on the form's controls
  bool m_bInitDone = false;     // Init filled the page: tips and enable states
  bool m_bSyncingStarts = false;
  wxCheckBox* m_pAutoConnect = nullptr;
  wxCheckBox* m_pSenseConnect = nullptr;
  wxCheckBox* m_pRandom = nullptr;
  wxRadioButton* m_pUseLan = nullptr;
  wxRadioButton* m_pUseDialup = nullptr;
  CDurationEdit* m_pStart1 = nullptr;
  CDurationEdit* m_pStart2 = nullptr;
  wxWindow* m_pPanelHolder[kAccessPanelCount] = {};
  wxWindow* m_pToolHolder[kAccessPanelCount] = {};
  CAccessPageChildDlg* m_pChild[kAccessPanelCount][kAccessModeCount] = {};
  CExToolBarCtrl m_toolbar[kAccessPanelCount];
};
