// CNotifyBalloonPropDlg: "バルーンの設定", opened from the new-arrival page
// over its button, laid out by res/xrc/notify/notify_balloon_prop_dlg.xrc.
// Every change is written at once and a visible balloon follows it; Cancel
// puts the old values back. Styles are saved, loaded and deleted through
// CBalloonStyleFile. The balloon (the preview) stays usable while the
// dialog is modal. Rules: CNotifyBalloonPropModel (notify_balloon_prop_dlg.h).
// GUI thread.
#pragma once

#include <memory>

#include "controls/color_picker.h"
#include "controls/ex_dialog_window.h"
#include "notify/balloon_style_file.h"
#include "notify/notify_balloon_prop_dlg.h"

class CExColorStatic;
class CNotifyBalloon;
class wxBitmapComboBox;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxSpinCtrl;
class wxTextCtrl;

class CNotifyBalloonPropDlg : public CExDialog, private IStyleFileUi {
 public:
  // page: the parent; anchor: the page's button. host: the program (it
  // outlives the dialog). balloon: the preview, for its icons and the user
  // image (null: none). styleDir and dataDir end with '/'.
  CNotifyBalloonPropDlg(wxWindow* page, wxWindow* anchor, IBalloonPropHost& host, CNotifyBalloon* balloon,
                        const CString& styleDir, const CString& dataDir);
  ~CNotifyBalloonPropDlg() override;

  bool IsLoaded() const { return m_bLoaded; }
  int ShowModal() override;
  CNotifyBalloonPropModel& Model() { return m_model; }

 private:
  bool Confirm(const CString& text) override;
  void Report(const CString& text) override;

  void ShowValues();
  void FillStyles();
  void EnableTurning();
  void OnCheck(wxCommandEvent& event);
  void OnSpin(int id);
  void OnColour(int id);
  void OnIcon();
  void OnImage();
  void OnBrowse();
  void OnStyleChosen();
  void OnOK();
  void OnCancel();
  wxBitmap UserImageItem();

  CNotifyBalloonPropModel m_model;
  CNotifyBalloon* m_pBalloon;
  CString m_strDataDir;
  std::unique_ptr<CBalloonStyleFile> m_pStyles;
  bool m_bLoaded = false;
  int m_nStyleSelection = -1;
  COLORREF m_colours[4] = {};
  CExColorStatic* m_pSwatches[4] = {};
  wxBitmapComboBox* m_pIcon = nullptr;
  wxComboBox* m_pStyle = nullptr;
  wxChoice* m_pWidth = nullptr;
  wxTextCtrl* m_pImage = nullptr;
  wxSpinCtrl* m_pFirstSec = nullptr;
  wxSpinCtrl* m_pSec = nullptr;
  wxSpinCtrl* m_pScrollMSec = nullptr;
};
