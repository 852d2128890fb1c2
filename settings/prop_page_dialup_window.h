// CPropPageDialup: the settings page "ダイヤル", laid out by
// res/xrc/settings/dialup.xrc: the dial-up entry of automatic connection
// and the entries whose connections count as sensed. Where the dial-up
// port is not available the page says so and leaves every stored value
// alone. Its rules are CPropPageDialupModel's (prop_page_dialup.h). GUI
// thread.
#pragma once

#include "controls/list_page_window.h"
#include "settings/prop_page_dialup.h"
#include "settings/settings_page_context.h"
#include "settings/settings_page_links.h"

class wxComboBox;

class CPropPageDialup : public CListPageWindow, public IDialupPageLinks {
 public:
  // port: the dial-up service; null: the installed one.
  explicit CPropPageDialup(ISettingsPageContext& context, IDialupPort* port = nullptr);

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return kDialupHelpPage; }
  void DropDownEntryList() override;

  void OnCommand(int id) override;
  const CPropPageDialupModel& GetModel() const { return m_model; }

 protected:
  bool CreatePage(wxWindow* book) override;
  CReorderList& ListRows() override { return m_model.Rows(); }
  void ShowMore() override;
  void UpdateEnables() override;

 private:
  ISettingsPageContext& m_context;
  CPropPageDialupModel m_model;
  wxComboBox* m_pEntry = nullptr;
};
