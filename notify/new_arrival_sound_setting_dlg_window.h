// CNewArrivalSoundSettingDlg: how often the arrival sound plays and how
// loud, with a test play of the page's sound file. Rules:
// new_arrival_sound_setting_dlg.h. GUI thread.
#pragma once

#include <memory>

#include "controls/ex_dialog_window.h"
#include "notify/new_arrival_sound_setting_dlg.h"

class CMainWnd;
class CIntSpinEdit;
class wxBitmapToggleButton;
class wxSlider;
class wxStaticText;

class CNewArrivalSoundSettingDlg : public CExDialog {
 public:
  // caption: the page's; soundFile: the page's sound field.
  CNewArrivalSoundSettingDlg(CMainWnd& wnd, wxWindow* page, const CString& caption, const CString& soundFile);
  ~CNewArrivalSoundSettingDlg() override;
  bool IsLoaded() const { return m_bLoaded; }
  // Runs the dialog; a test sound ends with it.
  int RunModal();

  CNewArrivalSoundSettingModel& Model() { return m_model; }
  wxBitmapToggleButton* GetTestButton() const { return m_pTest; }

 private:
  class CSoundEndNotice;
  void EndTestSound();

  CMainWnd& m_wnd;
  CNewArrivalSoundSettingModel m_model;
  CString m_strSoundFile;
  bool m_bLoaded = false;
  CIntSpinEdit* m_pLoop = nullptr;
  wxSlider* m_pVolume = nullptr;
  wxStaticText* m_pVolumeText = nullptr;
  wxBitmapToggleButton* m_pTest = nullptr;
  std::unique_ptr<CSoundEndNotice> m_pNotice;
};
