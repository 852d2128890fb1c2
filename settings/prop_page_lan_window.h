// CPropPageLan: the settings page "LAN", laid out by
// res/xrc/settings/lan.xrc: the ordered network filters of LAN sensing in
// a reorderable check list (the check shows the action and changes only
// through the filter dialog CIPAddressDlg) and the ports that count when
// no filter matches. Its rules are CPropPageLanModel's (prop_page_lan.h); the
// page copies the list's selection in before each command and shows the
// model's rows afterwards. GUI thread.
#pragma once

#include "controls/list_page_window.h"
#include "settings/prop_page_lan.h"
#include "settings/settings_page_context.h"
#include "settings/settings_page_links.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;

class CPropPageLan : public CListPageWindow, public ILanPageLinks {
 public:
  explicit CPropPageLan(ISettingsPageContext& context);

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return kLanHelpPage; }
  bool IsFilterListChanged() const override { return m_model.IsFilterListSaved(); }

  // Opens the filter dialog on row; true when it ended with OK.
  bool EditFilter(int row);
  // The commands of the buttons (the system's ids).
  void OnCommand(int id) override;

  const CPropPageLanModel& GetModel() const { return m_model; }

 protected:
  bool CreatePage(wxWindow* book) override;
  CReorderList& ListRows() override { return m_model.Rows(); }
  void UpdateEnables() override;

 private:
  void ReadControls();

  ISettingsPageContext& m_context;
  CPropPageLanModel m_model;
  wxTextCtrl* m_pOtherPort = nullptr;
  wxCheckBox* m_pSenseAll = nullptr;
  wxCheckBox* m_pSenseHttp = nullptr;
  wxCheckBox* m_pSenseHttps = nullptr;
  wxCheckBox* m_pSenseOther = nullptr;
  bool m_bEditing = false;
};
