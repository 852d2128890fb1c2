/*
 * Runs each attachment question as a modal box from a queued callback. A public method copies its
 * arguments into a lambda and gives it to Later, which stamps it with the current generation; on
 * its turn the lambda builds the dialog, passes it to Ask and turns the button code into the
 * completion's arguments. Forget raises the generation, which Later and Ask compare with the value
 * they noted, so a stale question is either not shown or not answered. Its completion is then not
 * called at all, not even with a refusal.
 */
#include "arrival/attachment_asker_window.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "app/app_log.h"
#include "controls/icon_images_wx.h"
#include "controls/window_box.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"

namespace {

constexpr int kIdcAttachmentList = 1395;
constexpr UINT kIconOpenAttachment = 521;
constexpr const wchar_t kSaveAsCaption[] = L"上書き／別名保存";

}  // namespace

CAttatchmentFileSelectDlg::CAttatchmentFileSelectDlg(wxWindow* parent, const CStringArray& names)
    : wxDialog(parent, wxID_ANY, L"開きたい添付ファイルを選択してください", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  SetName("CAttatchmentFileSelectDlg");
  const wxBitmap icon = GetIconBitmap(kIconOpenAttachment, 32);
  if (icon.IsOk()) {
    wxIcon big;
    big.CopyFromBitmap(icon);
    SetIcon(big);
  }
  wxArrayString items;
  for (const CString& n : names) items.Add(ToWx(n));
  m_pList = new wxListBox(this, kIdcAttachmentList, wxDefaultPosition, wxSize(380, 120), items, wxLB_SINGLE);
  // The first name is selected so that Enter, on the default button, opens it at once. An empty
  // list has no row 0 to select, hence the test.
  if (!items.IsEmpty()) m_pList->SetSelection(0);
  auto* open = new wxButton(this, wxID_OK, L"開く");
  auto* cancel = new wxButton(this, wxID_CANCEL, L"キャンセル");
  open->SetDefault();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(open, 0, wxRIGHT, 8);
  buttons->Add(cancel);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_pList, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Choose(); });
  m_pList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { Choose(); });
  // Centring needs the final size, so it comes after the sizer has fitted the dialog.
  CentreInWorkArea(this, GetParent());
}

// With no row selected m_nChosen keeps its -1 although the dialog still ends with wxID_OK, so the
// caller gets the same -1 as for Cancel.
void CAttatchmentFileSelectDlg::Choose() {
  const int sel = m_pList->GetSelection();
  if (sel != wxNOT_FOUND) m_nChosen = sel;
  // EndModal is valid only while ShowModal runs; a dialog shown without it just records the code
  // and stays up.
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

CMailAttachmentAskerWx::CMailAttachmentAskerWx(wxWindow* parent) : m_pParent(parent) {}

void CMailAttachmentAskerWx::Forget() {
  // Raised before the box is ended, so that Ask finds the number changed when ShowModal returns.
  // Questions asked after this take the new number and are unaffected.
  ++*m_pGeneration;
  // Its loop returns once this handler has; Ask drops the answer.
  if (m_pOpen && m_pOpen->IsModal()) m_pOpen->EndModal(wxID_CANCEL);
}

bool CMailAttachmentAskerWx::Ask(wxDialog& question, int& result) {
  const int generation = *m_pGeneration;
  // A queued question can start inside the modal loop of another. The outer one is put back
  // afterwards, so m_pOpen becomes null only when the outermost loop has returned.
  wxDialog* outer = m_pOpen;
  m_pOpen = &question;
  result = question.ShowModal();
  m_pOpen = outer;
  if (*m_pGeneration != generation) {
    AppLogLine("CMailAttachmentAskerWx - the answer to a question of a mail no longer shown is dropped");
    return false;
  }
  return true;
}

void CMailAttachmentAskerWx::Later(std::function<void()> ask) {
  // The lambda in ask holds a bare this. The weak pointer expires with the asker, so a callback
  // that comes later stops at the lock and never touches it.
  std::weak_ptr<int> alive = m_pGeneration;
  // Taken when the question is queued, not when it runs: queued at 0, then Forget makes it 1, and
  // the callback sees 1 against 0 and drops the question.
  const int generation = *m_pGeneration;
  m_pParent->CallAfter([alive, generation, ask = std::move(ask)] {
    auto now = alive.lock();
    if (!now || *now != generation) {
      AppLogLine("CMailAttachmentAskerWx - a question of a mail no longer shown is dropped");
      return;
    }
    ask();
  });
}

void CMailAttachmentAskerWx::ChooseAttachment(const CStringArray& names, std::function<void(int)> done) {
  // The names are captured by value because the callback runs after this method has returned, when
  // the caller's array may be gone.
  Later([this, names, done = std::move(done)] {
    CAttatchmentFileSelectDlg dlg(m_pParent, names);
    int result = wxID_CANCEL;
    if (!Ask(dlg, result)) return;
    done(result == wxID_OK ? dlg.GetChosenIndex() : -1);
  });
}

void CMailAttachmentAskerWx::AskAttachmentQuestion(AttachmentQuestion question, const CString& text,
                                                   std::function<void(bool)> done) {
  Later([this, question, text, done = std::move(done)] {
    // Opening what may run a program is the question whose careless
    // Enter must not say yes.
    UINT type = MB_OKCANCEL | MB_ICONWARNING;
    if (question == AttachmentQuestion::OpenRisky) type |= MB_DEFBUTTON2;
    std::unique_ptr<wxDialog> box(MakeWindowBox(m_pParent, text, L"Quillon", type));
    int result = wxID_CANCEL;
    if (!Ask(*box, result)) return;
    // The box ends with a toolkit code, which WindowBoxAnswer maps back using the same type the
    // box was made with. Whatever is not IDOK counts as no.
    done(WindowBoxAnswer(type, result) == IDOK);
  });
}

void CMailAttachmentAskerWx::ChooseAttachmentFolder(const CString& names, const CString& startFolder,
                                                    std::function<void(bool, const CString&)> done) {
  Later([this, names, startFolder, done = std::move(done)] {
    wxDirDialog box(m_pParent, ToWxBoxText(names), ToWx(startFolder), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Its remembered size may be larger than this screen: made to fit the
    // work area and placed inside it, as the other pickers are.
    KeepNativeDialogInWorkArea(&box, m_pParent);
    int result = wxID_CANCEL;
    if (!Ask(box, result)) return;
    if (result != wxID_OK) {
      done(false, CString());
      return;
    }
    // wxDD_DIR_MUST_EXIST limits the picker to existing folders. The path is read while the box
    // still exists, as it is a local of this lambda.
    done(true, FromWx(box.GetPath()));
  });
}

void CMailAttachmentAskerWx::ChooseAttachmentPath(const CString& folder, const CString& fileName, const CString&,
                                                  std::function<void(bool, const CString&)> done) {
  Later([this, folder, fileName, done = std::move(done)] {
    wxFileDialog box(m_pParent, kSaveAsCaption, ToWx(folder), ToWx(fileName), L"すべてのファイル (*.*)|*.*",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    int result = wxID_CANCEL;
    if (!Ask(box, result)) return;
    if (result != wxID_OK) {
      done(false, CString());
      return;
    }
    // The save dialog asks about overwriting by itself before it returns wxID_OK, so the
    // completion gets a path whose replacement the user has already accepted.
    done(true, FromWx(box.GetPath()));
  });
}

void CMailAttachmentAskerWx::ReportAttachmentFailure(const CString& text) {
  Later([this, text] {
    std::unique_ptr<wxDialog> box(MakeWindowBox(m_pParent, text, L"Quillon", MB_OK | MB_ICONWARNING));
    int result = wxID_CANCEL;
    // There is no completion to call, so the answer is ignored. Going through Ask still matters:
    // it sets m_pOpen, which lets Forget close the box.
    Ask(*box, result);
  });
}
