// CNotifyMessagePropDlg: the message window's settings
// ("グラフィックスメッセージの設定"), modal over the new-arrival page, with
// the message window shown as a live preview that stays usable (a drag,
// a click) while the dialog is up. Its rules are notify_message_prop_dlg.h;
// this file shows them. GUI thread.
#pragma once

#include <wx/weakref.h>

#include <array>
#include <memory>

#include "controls/ex_dialog_window.h"
#include "notify/notify_message_prop_dlg.h"

class CMainWnd;
class CCountdownMsgBox;
class CExColorStatic;
class CHistoryComboBox;
class CIntSpinEdit;
class wxBitmapButton;
class wxBitmapToggleButton;
class wxCheckBox;
class wxChoice;
class wxSlider;

class CNotifyMessagePropDlg : public CExDialog {
 public:
  CNotifyMessagePropDlg(CMainWnd& wnd, wxWindow* parent, wxWindow* anchor);
  ~CNotifyMessagePropDlg() override;
  bool IsLoaded() const { return m_bLoaded; }
  // Runs the dialog; afterwards the first-use flag is cleared and the
  // preview closes when there is no new mail.
  int RunModal();

  CNotifyMessagePropModel& Model() { return m_model; }
  CHistoryComboBox* GetTemplateBox() const { return m_pTemplate; }

 private:
  void BuildBars();
  void Fill();
  void ApplyEnables();
  void UpdateUndoButtons();
  void OnCheck(wxCommandEvent& event);
  void OnColor(CExColorStatic* swatch, const CString& title);
  void ShowFirstUseNotice();
  void CloseNotice();
  bool HasNewMail() const;

  CMainWnd& m_wnd;
  CNotifyMessagePropModel m_model;
  bool m_bLoaded = false;
  CHistoryComboBox* m_pTemplate = nullptr;
  wxChoice* m_pFont = nullptr;
  CIntSpinEdit* m_pSize = nullptr;
  CExColorStatic* m_pTextColor = nullptr;
  CExColorStatic* m_pShadowColor = nullptr;
  wxSlider* m_pBlink = nullptr;
  wxSlider* m_pAlpha = nullptr;
  wxBitmapButton* m_pUndo = nullptr;
  wxBitmapButton* m_pRedo = nullptr;
  std::array<wxBitmapToggleButton*, 4> m_format{};  // bold, left, centre, right
  wxWeakRef<CCountdownMsgBox> m_pNotice;
};
