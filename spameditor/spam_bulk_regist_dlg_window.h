// CSpamBulkRegistDlg: many addresses at once for the black list or the
// white list. The type combo's rows, the tips and the cutting of the text
// are in spameditor/spam_bulk_regist.h; after OK the dialog holds the
// chosen type and the addresses that are new to the list. GUI thread.
#pragma once

#include <wx/dialog.h>

#include "platform/cstring.h"
#include "spameditor/spam_bulk_regist.h"

class COwnerDrawEdit;
class CSpamMailArray;
class wxBitmapComboBox;

class CSpamBulkRegistDlg : public wxDialog {
 public:
  CSpamBulkRegistDlg(wxWindow* parent, const CSpamMailArray& list);

  // wxID_OK or wxID_CANCEL (also when the form could not load). An OK
  // that refused some items first warns about them.
  int DoModal();
  bool IsLoaded() const { return m_bLoaded; }
  int GetType() const { return m_nType; }
  const CStringArray& GetAddresses() const { return m_result.addresses; }

  // The tests' edits: the type row and the text.
  void SelectType(int row);
  void SetAddressText(const CString& text);

 private:
  void OnTypeChanged();
  void OnOk();

  const CSpamMailArray& m_list;
  bool m_bLoaded = false;
  int m_nType = 0;
  CBulkRegistResult m_result;
  wxBitmapComboBox* m_pType = nullptr;
  COwnerDrawEdit* m_pAddress = nullptr;
};
