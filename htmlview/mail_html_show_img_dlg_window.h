// CMailHtmlShowImgDlg: the modal dialog before all images of a mail are
// shown while some of them are always hidden (res/xrc/htmlview/
// show_img_dlg.xrc); its rules are CMailHtmlShowImgDlgLogic. The caller
// reads Logic().AddressToAdd() after OK. GUI thread.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "htmlview/mail_html_show_img_dlg.h"

class wxCheckBox;
class wxTextCtrl;
class wxStaticText;

class CMailHtmlShowImgDlg : public wxDialog {
 public:
  CMailHtmlShowImgDlg(wxWindow* parent, const std::wstring& sender);
  const CMailHtmlShowImgDlgLogic& Logic() const { return m_logic; }
  bool IsLoaded() const { return m_bLoaded; }
  int ShowModal() override;

 private:
  void ShowState();
  void OnOk(wxCommandEvent& event);

  CMailHtmlShowImgDlgLogic m_logic;
  bool m_bLoaded = false;
  wxCheckBox* m_pExclude = nullptr;
  wxTextCtrl* m_pAddress = nullptr;
  wxStaticText* m_pLabel = nullptr;
};
