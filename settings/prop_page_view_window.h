// CPropPageView: the view page "表示" of the settings sheet, its layout the
// form res/xrc/settings/view.xrc with the spin edits, the date combo and
// the HTML settings button put in at run time. Every change goes to
// CPropPageViewModel (prop_page_view.h) at once, which tells the open windows;
// the sheet's closing without OK puts the snapshot back. GUI thread.
#pragma once

#include <wx/timer.h>

#include <functional>

#include "app/help_pages.h"
#include "controls/ex_property_sheet_window.h"
#include "controls/ex_toolbar_ctrl_window.h"
#include "settings/prop_page_view.h"
#include "settings/settings_page_context.h"
#include "settings/settings_page_links.h"

class CHistoryComboBox;
class CIntSpinEdit;
class CRealSpinEdit;
class wxButton;
class wxComboBox;

class CPropPageView : public CExPropertyPage, public IViewPageLinks {
 public:
  // windows: the open windows that show the page's settings (outlives the
  // page); null: none is open. htmlSettings: button 551's opener of the
  // HTML mail settings; empty: not built yet (the button stays disabled
  // and says so).
  explicit CPropPageView(ISettingsPageContext& context, IViewPageWindows* windows = nullptr,
                         std::function<void(wxWindow* page)> htmlSettings = {});
  ~CPropPageView() override;

  void Init() override;
  void Save() override;
  CString GetHelpPage() override { return kHelpPageConfigView; }
  void StoreDisplaySettings() override;

  // Runs the colour dialog of colour n (0..3).
  void ChooseColor(int color);
  // The pane's font combo or size edit changed.
  void ApplyFont(int pane);

  const CPropPageViewModel& GetModel() const { return m_model; }
  wxComboBox* GetFontCombo(int pane) const { return m_pFontCombo[pane]; }
  CRealSpinEdit* GetSizeEdit(int pane) const { return m_pSizeEdit[pane]; }
  CIntSpinEdit* GetHtmlScaleEdit() const { return m_pHtmlScale; }
  CIntSpinEdit* GetToolbarScaleEdit() const { return m_pToolbarScale; }
  CHistoryComboBox* GetDateCombo() const { return m_pDateCombo; }
  // The installed faces the combos list.
  const std::vector<CString>& GetFaceNames() const { return m_faces; }
  // How pane n's stored face is shown (its stand-in when not installed).
  const CViewFontShown& GetFontShown(int pane) const { return m_shown[pane]; }
  wxButton* GetColorButton(int color) const { return m_pColorButton[color]; }
  // The HTML mail settings button's toolbar.
  wxWindow* GetHtmlSettingsBar() const { return m_htmlBar.GetWindow(); }

 protected:
  bool CreatePage(wxWindow* book) override;

 private:
  void ShowColors();
  void OnDateTimer(wxTimerEvent& event);

  ISettingsPageContext& m_context;
  CPropPageViewModel m_model;
  std::vector<CString> m_faces;
  CViewFontShown m_shown[kViewPaneCount];
  wxComboBox* m_pFontCombo[kViewPaneCount] = {};
  CRealSpinEdit* m_pSizeEdit[kViewPaneCount] = {};
  wxButton* m_pColorButton[kViewColorCount] = {};
  CIntSpinEdit* m_pHtmlScale = nullptr;
  CIntSpinEdit* m_pToolbarScale = nullptr;
  CHistoryComboBox* m_pDateCombo = nullptr;
  CExToolBarCtrl m_htmlBar;
  std::function<void(wxWindow* page)> m_htmlSettings;
  wxTimer m_dateTimer;
  bool m_bFilling = false;
  int m_nColorChoosing = -1;  // the colour dialog's, while it runs
};

// The faces the font combos offer: the installed families, without the
// vertical ("@") forms, in code-unit order.
std::vector<CString> ListViewPageFaces();
// The face fontconfig shows for a name (FcFontMatch's family); empty when
// it matches none.
CString MatchInstalledFace(const CString& name);
