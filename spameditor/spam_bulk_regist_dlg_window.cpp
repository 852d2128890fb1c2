/*
 * Loads the dialog from its form, swaps the form's plain address box for an edit that marks
 * pattern characters, and turns the typed text into addresses on OK. The constructor fills the
 * type combo and sets m_nType through OnTypeChanged, which runs again at each choice. OnOk cuts
 * the text by that type against the caller's list and leaves the outcome in m_result, which the
 * getters read. When the form does not load, m_bLoaded stays false and DoModal answers cancel
 * without showing a window.
 */
#include "spameditor/spam_bulk_regist_dlg_window.h"

#include <wx/bmpcbox.h>
#include <wx/sizer.h>

#include "controls/icon_images_wx.h"
#include "controls/owner_draw_edit.h"
#include "controls/owner_draw_edit_window.h"
#include "controls/window_box.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/xrc_form.h"

namespace {
constexpr CXrcControlId kBulkIds[] = {
    {"IDC_BULK_TYPE", kIdcBulkType},
    {"IDC_BULK_ADDRESS", kIdcBulkAddress},
};

// A tooltip's line ends as the toolkit shows them.
wxString TipText(const wchar_t* text) {
  wxString tip(text);
  tip.Replace("\r\n", "\n");
  return tip;
}
}  // namespace

// The list is kept by reference and read at OK, so it must outlive the dialog.
CSpamBulkRegistDlg::CSpamBulkRegistDlg(wxWindow* parent, const CSpamMailArray& list) : m_list(list) {
  m_bLoaded = CXrcForm::LoadDialog(this, parent, "spameditor/spam_bulk_regist_dlg.xrc", "IDD_SPAM_BULK_REGIST", kBulkIds);
  if (!m_bLoaded) return;
  m_pType = CXrcForm::Find<wxBitmapComboBox>(this, "IDC_BULK_TYPE");
  wxWindow* place = CXrcForm::Find<wxWindow>(this, "IDC_BULK_ADDRESS");
  if (!m_pType || !place) {
    m_bLoaded = false;
    return;
  }
  // The address edit marks the escapes and wildcards; it takes the place
  // (and the size) the form gives the text box.
  m_pAddress = new COwnerDrawEdit(this, kIdcBulkAddress, false);
  m_pAddress->AddMarkTable(kSpamPatternMarks);
  m_pAddress->ShowMarks(true, false, false);
  m_pAddress->SetMinSize(place->GetSize());
  // Replace looks into nested sizers too (true) but only takes the old box out of the layout,
  // hence the separate Destroy.
  GetSizer()->Replace(place, m_pAddress, true);
  place->Destroy();
  m_pAddress->SetToolTip(TipText(kBulkAddressTip));

  SetIcon(GetIconIcon(kIconBulkRegist, 16));
  ApplyDialogFont(this);
  for (const CBulkTypeRow& row : kBulkTypeRows) m_pType->Append(ToWx(row.text), GetIconBitmap(row.icon, 16));
  m_pType->SetSelection(0);
  OnTypeChanged();
  m_pType->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnTypeChanged(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  GetSizer()->SetSizeHints(this);
  m_pAddress->SetFocus();
}

void CSpamBulkRegistDlg::SelectType(int row) {
  // SetSelection from code sends no combo event, so OnTypeChanged has to be called by hand.
  m_pType->SetSelection(row);
  OnTypeChanged();
}

void CSpamBulkRegistDlg::SetAddressText(const CString& text) { m_pAddress->SetEditText(text); }

void CSpamBulkRegistDlg::OnTypeChanged() {
  const int row = m_pType->GetSelection();
  m_nType = BulkTypeFromRow(row);
  m_pType->SetToolTip(TipText(kBulkTypeRows[m_nType].tip));
}

void CSpamBulkRegistDlg::OnOk() {
  SplitBulkAddresses(m_pAddress->GetEditText(), m_nType, m_list, m_result);
  const CString refused = FormatBulkRefusedMessage(m_result.refused);
  if (!refused.IsEmpty()) ShowWindowBox(this, refused, L"Quillon", MB_OK | MB_ICONWARNING);
  EndModal(wxID_OK);
}

int CSpamBulkRegistDlg::DoModal() {
  if (!m_bLoaded) return wxID_CANCEL;
  return ShowModal();
}
