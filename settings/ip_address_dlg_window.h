// CIPAddressDlg: the LAN page's filter dialog "フィルタの設定": one network
// filter's address, mask, port and action, laid out by
// res/xrc/settings/ip_address_dlg.xrc and placed with its Cancel button
// over the page's "設定" button. A text that cannot be read keeps the
// dialog open with a message and the field focused. The rules are
// CIPAddressDlgModel's (ip_address_dlg.h). GUI thread.
#pragma once

#include "controls/ex_dialog_window.h"
#include "settings/ip_address_dlg.h"

class wxRadioButton;
class wxTextCtrl;

class CIPAddressDlg : public CExDialog {
 public:
  // filter: copied; list: the page's list, the dialog's parent; anchor:
  // the page's "設定" button.
  CIPAddressDlg(const CNetworkAddress& filter, wxWindow* list, wxWindow* anchor);

  bool IsLoaded() const { return m_bLoaded; }
  // The filter as OK left it.
  const CNetworkAddress& GetFilter() const { return m_model.GetFilter(); }
  // OK: reads the controls; ends the dialog with wxID_OK unless a text is
  // refused.
  void OnOK();

 private:
  CIPAddressDlgModel m_model;
  wxTextCtrl* m_pAddress = nullptr;
  wxTextCtrl* m_pMask = nullptr;
  wxTextCtrl* m_pPort = nullptr;
  wxRadioButton* m_pSense = nullptr;
  wxRadioButton* m_pNoSense = nullptr;
  // The toolkit always shows one radio button set; a choice the user never
  // made leaves an action of neither kind alone.
  bool m_bActionChosen = false;
  bool m_bLoaded = false;
};
