// CPropPageData: the data page "データ" of the settings sheet, its layout the
// form res/xrc/settings/data.xrc with the spin edits and the two toolbars
// put in at run time. It shows CPropPageDataModel's copy (prop_page_data.h),
// asks the folder move's question and shows its outcome. GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "app/help_pages.h"
#include "controls/ex_property_sheet_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "settings/prop_page_data.h"
#include "settings/settings_page_context.h"
#include "settings/settings_page_links.h"

class CDurationEdit;
class CIntSpinEdit;
class wxCheckBox;
class wxTextCtrl;

class CPropPageData : public CExPropertyPage, public IDataPageLinks {
 public:
  // fs: what the folder move works on; runner: the viewer of the logs.
  // Both outlive the page; null: the system's.
  CPropPageData(ISettingsPageContext& context, IDataFolderFileSystem* fs = nullptr, IProcessRunner* runner = nullptr);
  ~CPropPageData() override;

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return kHelpPageConfigData; }
  void FocusKeepCount() override;

  // The question and the boxes of Save and of the logs' buttons; by
  // default the system's boxes. Tests answer them here.
  void SetBoxes(std::function<bool(const CDataPageBox&)> ask, std::function<void(const CDataPageBox&)> show);

  const CPropPageDataModel& GetModel() const { return m_model; }
  wxTextCtrl* GetFolderEdit() const { return m_pFolder; }
  CDurationEdit* GetKeepTimeEdit() const { return m_pKeepTime; }
  CIntSpinEdit* GetKeepCountEdit() const { return m_pKeepCount; }
  CExToolBarCtrl& GetFolderBar() { return m_folderBar; }
  // A toolbar command, as a click on its button gives it.
  void OnCommand(int command);

 protected:
  bool CreatePage(wxWindow* book) override;

 private:
  void OnFolderChanged();
  void ShowFolderState();
  wxCheckBox* GetCheck(int id) const;
  // The logs' buttons' box: SetBoxes' show, else a notice over the sheet.
  std::function<void(const CDataPageBox&)> LogBox();

  ISettingsPageContext& m_context;
  std::unique_ptr<IDataFolderFileSystem> m_pOwnFs;
  CPropPageDataModel m_model;
  CExToolBarCtrl m_logBar;
  CExToolBarCtrl m_folderBar;
  CDurationEdit* m_pKeepTime = nullptr;
  CIntSpinEdit* m_pKeepCount = nullptr;
  wxTextCtrl* m_pFolder = nullptr;
  std::function<bool(const CDataPageBox&)> m_ask;
  std::function<void(const CDataPageBox&)> m_show;
};
