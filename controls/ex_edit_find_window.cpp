#include "controls/ex_edit_find_window.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/wx_text.h"
#include "controls/xrc_form.h"

namespace {
// The ids of the system's find box for its text and direction.
constexpr CXrcControlId kFindIds[] = {
    {"IDC_FIND_TEXT", 1152},
    {"IDC_FIND_UP", 1056},
    {"IDC_FIND_DOWN", 1057},
};
}  // namespace

CExEditFindDlg::CExEditFindDlg(wxWindow* parent, const CString& text,
                               std::function<void(const CString&, bool)> onFind, std::function<void()> onClose)
    : m_onFind(std::move(onFind)), m_onClose(std::move(onClose)) {
  if (!CXrcForm::LoadDialog(this, parent, "controls/ex_edit_find.xrc", "IDD_EXEDIT_FIND", kFindIds)) return;
  TakeOwnInput();
  m_pText = CXrcForm::Find<wxTextCtrl>(this, "IDC_FIND_TEXT");
  m_pDown = CXrcForm::Find<wxRadioButton>(this, "IDC_FIND_DOWN");
  if (!m_pText || !m_pDown) {
    m_pText = nullptr;
    return;
  }
  m_pText->SetValue(ToWx(text));
  m_pText->SelectAll();
  UpdateButton();
  m_pText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateButton(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SearchNow(); }, wxID_OK);
  auto close = [this] {
    if (m_onClose) m_onClose();
  };
  Bind(wxEVT_BUTTON, [close](wxCommandEvent&) { close(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [close](wxCloseEvent&) { close(); });
  Fit();
}

void CExEditFindDlg::TakeOwnInput() {
  // A modal window (the text edit dialog the edit may sit in) holds a grab
  // over the windows of its group: the keys and clicks of any other window
  // of that group go to the modal one. The box opens after the grab began,
  // so it keeps a group of its own, where no grab is; it stays the edit's
  // child on the screen (transient for its window, closed with it).
  GtkWidget* widget = GetHandle();
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(widget));
  g_object_unref(group);  // the window holds it now
}

CString CExEditFindDlg::GetFindText() const { return m_pText ? FromWx(m_pText->GetValue()) : CString(); }

bool CExEditFindDlg::IsSearchDown() const { return !m_pDown || m_pDown->GetValue(); }

void CExEditFindDlg::SearchNow() {
  if (GetFindText().IsEmpty()) return;
  if (m_onFind) m_onFind(GetFindText(), IsSearchDown());
}

void CExEditFindDlg::UpdateButton() {
  if (wxWindow* button = FindWindow(wxID_OK)) button->Enable(m_pText && !m_pText->GetValue().empty());
}
