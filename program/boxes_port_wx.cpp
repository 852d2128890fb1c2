#include "program/boxes_port_wx.h"

#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
// After wx/msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>
#include <wx/thread.h>

#include "app/app_log.h"
#include "controls/countdown_box.h"
#include "controls/countdown_box_window.h"
#include "controls/wx_text.h"
#include "program/about_dlg.h"
#include "program/notice_dialog.h"

CBoxesPortWx::CBoxesPortWx(CWindowRegistry& windows) : m_windows(windows) {
  m_windows.Add(m_questionWindow, "the question box", kExitRankQuestionBox);
  m_windows.Add(m_aboutWindow, "m_pAboutDlg", kExitRankAboutBox);
}

CBoxesPortWx::~CBoxesPortWx() {
  m_windows.Remove(m_aboutWindow);
  m_windows.Remove(m_questionWindow);
}

bool CBoxesPortWx::CBoxWindow::IsActive() {
  // The boxes have no help page of their own: the help follows the window
  // under them.
  return false;
}

bool CBoxesPortWx::CBoxWindow::CloseForExit() {
  // A modal box ends once the handler that asks has returned; its answer
  // (the default) still reaches the one who asked.
  if (wxDialog* d = box.get()) {
    if (d->IsModal()) d->EndModal(m_nEndId);
  }
  return true;
}

// --- notices ---

void CBoxesPortWx::ShowNotice(const CString& text) {
  const CErrorBoxList::Added added = m_noticeList.Add(text);
  if (!added.box) return;  // that text is on screen already
  if (added.closed) {
    if (wxDialog* oldest = m_notices[added.closed].get()) oldest->Destroy();
    m_notices.erase(added.closed);
  }
  const UINT id = added.box;
  auto* box = new CNoticeDialog(ToWxBoxText(text), [this, id] {
    m_noticeList.Remove(id);
    m_notices.erase(id);
  });
  m_notices[id] = box;
  box->Show();
}

void CBoxesPortWx::ShowInformation(const CString& text, const CString& caption) {
  // It tells and does not ask: it must not hold the handler that shows it.
  auto* box = new CNoticeDialog(ToWxBoxText(text), [] {}, ToWx(caption));
  box->Show();
}

void CBoxesPortWx::ShowNoticeBox(const CString& title, const CString& text, const CString& line) {
  CloseNoticeBox();
  CString body = text;
  if (!line.IsEmpty()) body += L"\n\n" + line;
  auto* box = new CNoticeDialog(ToWxBoxText(body), [] {}, ToWx(title));
  m_noticeBox = box;
  box->Show();
}

void CBoxesPortWx::CloseNoticeBox() {
  if (wxDialog* box = m_noticeBox.get()) box->Destroy();
}

void CBoxesPortWx::ShowExitNoticeBox(const CString& text) {
  if (wxDialog* old = m_exitNotice.get()) old->Destroy();
  auto* box = new CNoticeDialog(ToWxBoxText(text), [] {}, L"Quillon");
  m_exitNotice = box;
  box->Show();
}

void CBoxesPortWx::MinimizeExitNoticeBox() {
  if (wxDialog* box = m_exitNotice.get()) box->Iconize(true);
}

void CBoxesPortWx::ShowAboutBox() {
  if (CAboutDlg* open = m_about.get()) {
    open->Raise();
    return;
  }
  CAboutDlg box(nullptr);
  m_about = &box;
  m_aboutWindow.box = &box;
  box.ShowModal();
  m_about = nullptr;
  m_aboutWindow.box = nullptr;
}

// --- questions ---

void CBoxesPortWx::RunQuestion(std::function<int(CBoxWindow&)> ask) {
  // The box runs from the loop itself, never inside the handler that asked.
  CallAfter([this, ask] { ask(m_questionWindow); });
}

void CBoxesPortWx::AskOkCancel(const CString& text, const CString& caption, Answer done) {
  const wxString t = ToWxBoxText(text), c = ToWx(caption);
  RunQuestion([t, c, done](CBoxWindow& slot) {
    wxGenericMessageDialog box(nullptr, t, c, wxOK | wxCANCEL | wxICON_QUESTION);
    slot.box = &box;
    const int r = box.ShowModal();
    slot.box = nullptr;
    done(r == wxID_OK);
    return r;
  });
}

// The dial-up boxes count down to their default answer.
void CBoxesPortWx::AskRedial(const CString& title, const CString& text, const CString& countdownLine, int seconds,
                             Answer done) {
  AskCountdown(MakeRedialBoxContent(title, text, countdownLine, seconds), std::move(done));
}

void CBoxesPortWx::AskAutoDisconnect(int seconds, bool minimised, Answer done) {
  AskCountdown(MakeAutoDisconnectBoxContent(seconds, minimised), std::move(done));
}

void CBoxesPortWx::AskCountdown(const CCountdownBoxContent& content, Answer done) {
  RunQuestion([content, done = std::move(done)](CBoxWindow& slot) {
    CCountdownDlg box(nullptr, content);
    slot.box = &box;
    const int r = box.Run();
    slot.box = nullptr;
    done(r == 1);
    return r;
  });
}

// --- questions answered before they return ---

bool CBoxesPortWx::AskYesNoAtStartup(const CString& text, const CString& caption) {
  return wxMessageBox(ToWxBoxText(text), ToWx(caption), wxYES_NO | wxICON_INFORMATION) == wxYES;
}

bool CBoxesPortWx::AskWarningOkCancel(const CString& text, bool defaultCancel) {
  const long style = wxOK | wxCANCEL | wxICON_WARNING | (defaultCancel ? wxCANCEL_DEFAULT : 0);
  return wxMessageBox(ToWxBoxText(text), "Quillon", style) == wxOK;
}

void CBoxesPortWx::ShowWarning(const CString& text) {
  wxMessageBox(ToWxBoxText(text), "Quillon", wxOK | wxICON_WARNING);
}

int CBoxesPortWx::SelectAttachment(const CStringArray& names) {
  wxArrayString choices;
  for (const CString& n : names) choices.Add(ToWx(n));
  return wxGetSingleChoiceIndex(L"添付ファイルを選択してください", "Quillon", choices);
}

bool CBoxesPortWx::PickFolder(const CString& text, const CString& startFolder, CString& chosen) {
  wxDirDialog box(nullptr, ToWxBoxText(text), ToWx(startFolder), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (box.ShowModal() != wxID_OK) return false;
  chosen = CString(box.GetPath().ToStdWstring().c_str());
  return true;
}

bool CBoxesPortWx::SaveAs(const CString& caption, const CString& startFolder, const CString& defaultExtension,
                          const CString& fileName, const CString& filter, CString& chosenPath) {
  // The filter is written the system's way, ending in "||"; wx wants it
  // without the empty pair.
  wxString wildcard = ToWx(filter);
  while (wildcard.EndsWith("|")) wildcard.RemoveLast();
  wxFileDialog box(nullptr, ToWx(caption), ToWx(startFolder), ToWx(fileName), wildcard,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  (void)defaultExtension;  // GTK's dialog keeps the name as typed
  if (box.ShowModal() != wxID_OK) return false;
  chosenPath = CString(box.GetPath().ToStdWstring().c_str());
  return true;
}

// --- the spam list's time-limit notices ---

bool CBoxesPortWx::IsCountdownTextShown(const CString& text) {
  // The list of open boxes is the GUI thread's; another thread is told no
  // and the GUI thread's ShowNotice drops the duplicate.
  return wxIsMainThread() && m_noticeList.ContainsText(text);
}

void CBoxesPortWx::ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) {
  // Any thread: the box is made on the GUI thread. Until the countdown box
  // with its pattern button is in, it is shown as a notice.
  const CString text = notice.text;
  CallAfter([this, text] { ShowNotice(text); });
}
