// CPropPageNewArrival: the settings sheet's page "新着動作" on wx: the
// actions taken on new mail, the sound, mail program and other program
// fields with their browse, test and settings buttons (icon toolbars right
// of each field), and the buttons of the balloon and message settings. Its
// form is res/xrc/settings/new_arrival.xrc; its rules are
// CPropPageNewArrivalModel's (prop_page_new_arrival.h). GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "controls/ex_property_sheet_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "controls/ex_tooltip_window.h"
#include "settings/prop_page_new_arrival.h"
#include "settings/settings_page_links.h"

class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxSizeEvent;
class wxTextCtrl;

// What the page works with; everything outlives the page.
struct CNewArrivalPageDeps {
  CActionSettings& settings;
  IArrivalSoundTest& sound;
  IProcessRunner& runner;
  // Action/SoundFile's default on this machine (the sound picker's reset).
  std::function<CString()> defaultSound;
  // After the message settings: the sheet to the front (command 301,
  // 0x100F to the main window).
  std::function<void()> bringSheetToFront;
  CNewArrivalDialogs dialogs;
  // Whether a file exists; CUtil::Exists when empty.
  CPropPageNewArrivalModel::ExistsFunction exists;
};

class CPropPageNewArrival : public CExPropertyPage, public INewArrivalPageLinks {
 public:
  // ownedSound: the page keeps it (deps.sound may be it).
  explicit CPropPageNewArrival(const CNewArrivalPageDeps& deps, std::unique_ptr<IArrivalSoundTest> ownedSound = nullptr);
  ~CPropPageNewArrival() override;

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return kNewArrivalHelpPage; }
  bool IsProgramChanged() const override { return m_model.IsProgramChanged(); }

  const CPropPageNewArrivalModel& GetModel() const { return m_model; }
  // The row's toolbars (null until Init).
  CExToolBarCtrl* GetBrowseToolBar(int row) const { return m_rows[row].browse.get(); }
  CExToolBarCtrl* GetTestToolBar(int row) const { return m_rows[row].test.get(); }

 protected:
  bool CreatePage(wxWindow* book) override;

 private:
  struct Row {
    std::unique_ptr<CExToolBarCtrl> browse;
    std::unique_ptr<CExToolBarCtrl> test;
    wxTextCtrl* edit = nullptr;
    CExToolTipCtrl tooltip;
    wxRect browseRect;  // where the browse toolbar was made
  };

  void ApplyEnables();
  void SetUpRow(int row);
  void BuildTestButtons(int row);
  void PlaceRows();
  wxRect EditRect(int row) const;
  void OnCheck(wxCommandEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnEditText(wxCommandEvent& event);
  void OnChoice(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  void Browse(int row);
  void OnSoundFinished();
  void OpenRowSettings(int row);
  void SayNotAvailable(const CString& what);

  std::unique_ptr<IArrivalSoundTest> m_pOwnedSound;
  CNewArrivalPageDeps m_deps;
  CPropPageNewArrivalModel m_model;
  Row m_rows[kArrivalRowCount];
  wxCheckBox* m_pChecks[kArrivalCheckIds.size()] = {};
  wxChoice* m_pStealFocus = nullptr;
  // The message settings dialog's anchor while it is shown (null else).
  wxWindow* m_pMessageDlgOpen = nullptr;
  int m_nButtonWidth = 24;
};
