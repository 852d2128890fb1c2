#include "program/boxes_port_wx.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

#include "app/app_log.h"
#include "controls/countdown_box.h"
#include "controls/countdown_box_window.h"
#include "controls/ex_message_box_window.h"
#include "controls/wx_text.h"
#include "core/util.h"
#include "program/about_dlg.h"

CBoxesPortWx::CBoxesPortWx(CWindowRegistry& windows) : m_windows(windows) {
  m_windows.Add(m_questionWindow, "the question box", kExitRankQuestionBox);
  m_windows.Add(m_aboutWindow, "m_pAboutDlg", kExitRankAboutBox);
  m_windows.SetModalLoops(this);
}

CBoxesPortWx::~CBoxesPortWx() {
  // Notices still up must not report to a port that is gone.
  for (auto& [key, ref] : m_notices)
    if (CCountdownMsgBox* box = ref.get()) {
      box->ForgetOwner();
      box->Destroy();
    }
  m_notices.clear();
  m_windows.SetModalLoops(nullptr);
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

namespace {

CCountdownBoxContent OneButtonBox(const CString& title, const CString& text, bool warning) {
  CCountdownBoxContent c;
  c.title = title;
  c.text = text;
  c.firstButton = L"OK";
  c.warningIcon = warning;
  return c;
}

}  // namespace

UINT CBoxesPortWx::List(const CCountdownBoxContent& content, bool dropSameText) {
  const CCountdownMsgBoxList::Added added = m_noticeList.Add(content, dropSameText);
  if (added.pushedOut && added.pushedOutShown) {
    // Its window is the GUI thread's: closed there, as by Cancel.
    const UINT key = added.pushedOut;
    if (wxIsMainThread())
      CloseListedBox(key);
    else
      CallAfter([this, key] { CloseListedBox(key); });
  }
  return added.box;
}

void CBoxesPortWx::CloseListedBox(UINT key) {
  auto it = m_notices.find(key);
  if (it == m_notices.end()) return;
  if (CCountdownMsgBox* box = it->second.get()) box->Close();
  m_notices.erase(key);
}

UINT CBoxesPortWx::ListNotice(const CString& text) { return List(MakeErrorNoticeContent(text), true); }

void CBoxesPortWx::ShowListedBox(UINT key) {
  const std::shared_ptr<const CCountdownBoxContent> content = m_noticeList.TakeForShow(key);
  if (!content) return;  // pushed out meanwhile, or shown already
  auto* box = new CCountdownMsgBox(nullptr, *content, m_noticeList.IndexOf(key));
  m_notices[key] = box;
  box->CreateModeless([this, key] {
    m_noticeList.Remove(key);
    m_notices.erase(key);
  });
}

void CBoxesPortWx::ShowNotice(const CString& text) {
  if (const UINT key = ListNotice(text)) ShowListedBox(key);
}

CCountdownMsgBox* CBoxesPortWx::GetNoticeBox(UINT key) {
  auto it = m_notices.find(key);
  return it == m_notices.end() ? nullptr : it->second.get();
}

void CBoxesPortWx::ShowUnlisted(wxWeakRef<wxDialog>& slot, const CCountdownBoxContent& content) {
  if (wxDialog* old = slot.get()) old->Close();
  auto* box = new CCountdownMsgBox(nullptr, content, static_cast<int>(m_noticeList.GetCount()));
  slot = box;
  box->CreateModeless();
}

void CBoxesPortWx::ShowInformation(const CString& text, const CString& caption) {
  // It tells and does not ask: it must not hold the handler that shows it.
  auto* box = new CCountdownMsgBox(nullptr, OneButtonBox(caption, text, false),
                                   static_cast<int>(m_noticeList.GetCount()));
  box->CreateModeless();
}

void CBoxesPortWx::ShowNoticeBox(const CString& title, const CString& text, const CString& line) {
  CString body = text;
  if (!line.IsEmpty()) body += L"\n\n" + line;
  ShowUnlisted(m_noticeBox, OneButtonBox(title, body, true));
}

void CBoxesPortWx::CloseNoticeBox() {
  // The box may have ended by itself already: the weak reference is null.
  if (wxDialog* box = m_noticeBox.get()) box->Close();
}

void CBoxesPortWx::KeepNoticeBox(wxDialog* box) {
  if (wxDialog* old = m_noticeBox.get(); old && old != box) old->Close();
  m_noticeBox = box;
}

void CBoxesPortWx::ShowExitNoticeBox(const CString& text) {
  ShowUnlisted(m_exitNotice, OneButtonBox(L"Quillon", text, false));
}

void CBoxesPortWx::MinimizeExitNoticeBox() {
  if (wxDialog* box = m_exitNotice.get()) box->Iconize(true);
}

bool CBoxesPortWx::ShowAboutBox() {
  if (CAboutDlg* open = m_about.get()) {
    open->Raise();
    return false;
  }
  CAboutDlg box(nullptr);
  m_about = &box;
  m_aboutWindow.box = &box;
  box.ShowModal();
  m_about = nullptr;
  m_aboutWindow.box = nullptr;
  return box.HomePageAsked();
}

// --- questions ---

void CBoxesPortWx::RunQuestion(std::function<int(CBoxWindow&)> ask) {
  // The box runs from the loop itself, never inside the handler that asked.
  CallAfter([this, ask] { ask(m_questionWindow); });
}

void CBoxesPortWx::AskOkCancel(const CString& text, const CString& caption, Answer done) {
  RunQuestion([text, caption, done](CBoxWindow& slot) {
    CExMessageBox box(nullptr, text, caption, kExBoxOkCancel,
                      wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX));
    slot.box = &box;
    const int r = box.DoModal();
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

int CBoxesPortWx::RunModalBox(const CCountdownBoxContent& content) {
  // The program is ending: no new box holds it up.
  if (m_bEndModalBoxes) return kBoxButtonCancel;
  CCountdownMsgBox box(nullptr, content);
  // Nested: a box may ask while another is up.
  wxWeakRef<CCountdownMsgBox> outer = m_modalBox;
  m_modalBox = &box;
  const int r = box.DoModal();
  m_modalBox = outer;
  // Ended for the exit: the box under it ends too.
  if (m_bEndModalBoxes && outer) outer->PressButton(kBoxButtonCancel);
  return r;
}

void CBoxesPortWx::EndModalBoxes() {
  m_bEndModalBoxes = true;
  // The box's loop returns once this handler has.
  if (CCountdownMsgBox* box = m_modalBox.get()) {
    AppLogLine("CBoxesPortWx::EndModalBoxes() - the box up ends as by its second button");
    box->PressButton(kBoxButtonCancel);
  }
}

bool CBoxesPortWx::EndModalLoops() {
  EndModalBoxes();
  bool ended = false;
  // The innermost first: the last made of those up. Ending an outer one
  // first is sound too (its loop returns once the inner ones have).
  for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
    auto* dialog = dynamic_cast<wxDialog*>(*it);
    if (!dialog || !dialog->IsModal()) continue;
    AppLogLine("CBoxesPortWx::EndModalLoops() - \"%s\" ends as by Cancel",
               static_cast<const char*>(dialog->GetTitle().utf8_str()));
    // Ended, not closed: a close may ask again (a changed form), and
    // nobody answers at a logout. A box of ours takes its Cancel's road.
    if (auto* box = dynamic_cast<CCountdownMsgBox*>(dialog))
      box->PressButton(kBoxButtonCancel);
    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    ended = true;
  }
  const wxEventLoopBase* active = wxEventLoopBase::GetActive();
  const bool nested = active && wxTheApp && active != wxTheApp->GetMainLoop();
  return ended || nested;
}

bool CBoxesPortWx::AskYesNoAtStartup(const CString& text, const CString& caption) {
  CCountdownBoxContent c = OneButtonBox(caption, text, false);
  c.firstButton = L"はい";
  c.secondButton = L"いいえ";
  AppLogLine("CBoxesPortWx::AskYesNoAtStartup() - asking");
  const bool yes = RunModalBox(c) == kBoxButtonOk;
  AppLogLine("CBoxesPortWx::AskYesNoAtStartup() - answered %s", yes ? "yes" : "no");
  return yes;
}

// --- the spam list's time-limit notices ---

bool CBoxesPortWx::IsCountdownTextShown(const CString& text) {
  // Any thread: the list is searched under its lock.
  return m_noticeList.ContainsText(text);
}

void CBoxesPortWx::ShowTimeLimitNotice(const CSpamTimeLimitNotice& notice) {
  // Any thread: listed here, its window made on the GUI thread.
  CCountdownBoxContent c;
  c.title = notice.caption;
  c.text = notice.text;
  c.firstButton = notice.okText;
  c.secondButton = notice.cancelText;
  c.helpButton = notice.helpText;
  c.defaultButton = notice.okText.IsEmpty() ? kBoxButtonCancel : kBoxButtonOk;
  c.iconId = notice.iconId;
  c.warningIcon = true;
  c.beep = notice.style;
  c.onOk = notice.onOk;
  if (!notice.helpPage.IsEmpty()) {
    const CString page = notice.helpPage;
    c.onHelp = [page] { OpenHelpPage(page); };
  }
  const UINT key = List(c, true);
  if (!key) return;
  if (wxIsMainThread())
    ShowListedBox(key);
  else
    CallAfter([this, key] { ShowListedBox(key); });
}
