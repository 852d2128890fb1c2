// CPropPageOption: the option page "オプション" of the settings sheet, its
// layout the form res/xrc/settings/option.xrc with the two duration fields
// put in at run time. It shows CPropPageOptionModel's copy (prop_page_option.h)
// and writes it back on Save. GUI thread.
#pragma once

#include "app/help_pages.h"
#include "controls/ex_property_sheet_window.h"
#include "settings/prop_page_option.h"
#include "settings/settings_page_context.h"
#include "settings/settings_page_links.h"

class CDurationEdit;
class wxCheckBox;

class CPropPageOption : public CExPropertyPage, public IOptionPageLinks {
 public:
  // tray: the desktop's always-show preference (it outlives the page).
  CPropPageOption(ISettingsPageContext& context, ITrayShowPreference& tray = NoTrayShowPreference());

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return kHelpPageConfigOption; }
  void RevertTrayIconSetting() override;

  const CPropPageOptionModel& GetModel() const { return m_model; }
  wxCheckBox* GetCheck(int id) const;
  CDurationEdit* GetDuration(int id) const;

 protected:
  bool CreatePage(wxWindow* book) override;

 private:
  void ReadControls();
  void ApplyEnables();

  ISettingsPageContext& m_context;
  CPropPageOptionModel m_model;
  CDurationEdit* m_pDisconnectTime = nullptr;
  CDurationEdit* m_pTimeout = nullptr;
};
