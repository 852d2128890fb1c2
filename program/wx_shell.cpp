/*
 * Carries out the application's requests for a tray icon, its animation and message boxes with wx
 * windows. AddTrayIcon comes first for the tray: it picks the real icon or the small window, and
 * ShowTrayState then draws the shared icon id and tip on whichever exists. While an animation
 * runs, timer ticks choose the icon and SetTrayIcon draws nothing. Modeless boxes delete
 * themselves on closing, which empties the weak references held here, while questions and
 * countdowns block until answered.
 */
#include "program/wx_shell.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/app_log.h"
#include "app/context_menus.h"
#include "controls/countdown_box_window.h"
#include "controls/wx_text.h"
#include "platform/time.h"
#include "program/about_dlg.h"
#include "program/single_instance.h"

namespace {

// A notice box that does not hold the caller: it shows and returns.
class CNoticeDialog : public wxDialog {
 public:
  // The OK button and the title bar's close end in the same close handler, so onClose runs once
  // for either. A direct Destroy() sends no close event and skips onClose, so a caller using it
  // does its own bookkeeping.
  CNoticeDialog(const wxString& text, std::function<void()> onClose, const wxString& title = L"Quillon －エラー")
      : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 14);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_CLOSE_WINDOW, [this, onClose](wxCloseEvent&) {
      onClose();
      // Needed because wxDialog's own close handling only hides a modeless box and would leave it
      // allocated.
      Destroy();
    });
  }
};

}  // namespace

CWxShell::CWxShell(ITrayHost& host, std::string socketPath)
    : m_host(host), m_socketPath(std::move(socketPath)), m_animTimer(this) {
  Bind(wxEVT_TIMER, &CWxShell::OnAnimationTimer, this);
}

CWxShell::~CWxShell() {
  m_animTimer.Stop();
  RemoveTrayIcon();
}

void CWxShell::CloseRunningInstance() {
  // No outcome stops the start-up: the result only decides what is logged.
  const EInstanceWait r = AskRunningInstance(m_socketPath);
  if (r == EInstanceWait::Exited) AppLogLine("CWxShell::CloseRunningInstance() - the running copy has ended");
  if (r == EInstanceWait::StillRunning)
    AppLogLine("CWxShell::CloseRunningInstance() - the running copy did not end in time; starting anyway");
}

bool CWxShell::AddTrayIcon(const CString& tip) {
  // Loaded once, as SetMenuIcons may have been here first. The tray view keeps a reference into
  // these menus, so they must not be replaced while it lives.
  if (!m_menus) m_menus = LoadContextMenus();
  m_strTip = ToWx(tip);
  m_nStateIcon = m_nShownIcon = GetIdleIconId(GetSeason(CTime::GetCurrentTime()));
  // Made even where there is no tray, since the small window takes its menu from this view.
  m_tray = std::make_unique<CTrayIconView>(m_host, *m_menus->GetSubMenu(L"TrayMenu"));
  m_bHasTray = wxTaskBarIcon::IsAvailable();
  if (m_bHasTray) {
    if (!m_tray->ShowState(m_nShownIcon, m_strTip)) return false;
    AppLogLine("CWxShell::AddTrayIcon() - tray icon shown");
    return true;
  }
  // No tray on this desktop: say so once, and keep the list and the
  // settings reachable through a small window with the same menu.
  auto* frame = new CTrayFallbackFrame(m_host, *m_tray);
  m_fallback = frame;
  frame->ShowState(m_nShownIcon, m_strTip);
  frame->Show();
  AppLogLine("CWxShell::AddTrayIcon() - no system tray; a small window stands in");
  // Modeless: the start-up goes on while the box is up.
  auto* box = new CNoticeDialog(L"デスクトップに通知領域 (システムトレイ) がありません．\n"
                                L"小さなウィンドウからメニューを使えます．",
                                [] { AppLogLine("CWxShell - the no-tray box closed"); }, L"Quillon");
  m_trayNotice = box;
  box->CentreOnScreen();
  box->Show();
  return true;
}

bool CWxShell::CloseTrayNotice() {
  wxDialog* box = m_trayNotice.get();
  // Close rather than Destroy, so the box's handler logs the closing just as for a click on OK.
  if (box) box->Close();
  return box != nullptr;
}

// Before AddTrayIcon there is neither icon nor window, so nothing is drawn, and AddTrayIcon then
// sets icon and tip anew.
void CWxShell::ShowTrayState() {
  if (m_bHasTray && m_tray)
    m_tray->ShowState(m_nShownIcon, m_strTip);
  else if (CTrayFallbackFrame* f = m_fallback.get())
    f->ShowState(m_nShownIcon, m_strTip);
}

void CWxShell::SetTrayTip(const CString& tip) {
  m_strTip = ToWx(tip);
  ShowTrayState();
}

void CWxShell::SetTrayIcon(UINT iconId) {
  m_nStateIcon = iconId;
  // While the animation runs its frames own the icon.
  if (m_anim.IsRunning()) return;
  m_nShownIcon = iconId;
  ShowTrayState();
}

void CWxShell::StartTrayAnimation() {
  UINT first = 0;
  // A refused start leaves the icon and the timer as they are.
  if (!m_anim.Start(GetSeason(CTime::GetCurrentTime()), first)) return;
  m_nShownIcon = first;
  // The first frame is drawn at once instead of one timer interval later.
  ShowTrayState();
  m_animTimer.Start(kTrayAnimationFrameMs);
}

// The timer is left running on purpose: the next tick that reports the animation finished stops it
// and decides on the callback.
void CWxShell::StopTrayAnimation(bool noRefresh) { m_anim.Stop(noRefresh); }

void CWxShell::OnAnimationTimer(wxTimerEvent&) {
  const CTrayAnimation::Step s = m_anim.Tick();
  // Zero means this tick brings no new picture.
  if (s.icon) {
    m_nShownIcon = s.icon;
    ShowTrayState();
  }
  if (!s.finished) return;
  m_animTimer.Stop();
  // Called after the timer has stopped, so a callback that starts another animation does not have
  // its timer stopped here.
  if (s.refresh && m_onAnimationEnd) m_onAnimationEnd();
}

void CWxShell::SetMenuIcons(bool removeFirstItem) {
  if (!m_menus) m_menus = LoadContextMenus();
  ::SetMenuIcons(*m_menus, GetMailStateIconId(false, true), removeFirstItem);
}

void CWxShell::LoadCursors() {}
void CWxShell::ReleaseCursors() {}

void CWxShell::ShowNotice(const CString& text) {
  const CErrorBoxList::Added added = m_noticeList.Add(text);
  if (!added.box) return;  // that text is on screen already
  // The list made room by giving up a box. With closed = 1 and box = 6, window 1 is destroyed, its
  // entry erased, and the new box stored under 6. The entry is erased by hand because Destroy
  // skips the box's onClose.
  if (added.closed) {
    if (wxDialog* oldest = m_notices[added.closed].get()) oldest->Destroy();
    m_notices.erase(added.closed);
  }
  const UINT id = added.box;
  auto* box = new CNoticeDialog(ToWxBoxText(text), [this, id] {
    // Once the user closes the box its text leaves the list, so the same notice can be shown
    // again.
    m_noticeList.Remove(id);
    m_notices.erase(id);
  });
  m_notices[id] = box;
  box->Show();
}

bool CWxShell::AskYesNo(const CString& text, const CString& caption) {
  return wxMessageBox(ToWxBoxText(text), ToWx(caption), wxYES_NO | wxICON_INFORMATION) == wxYES;
}

void CWxShell::RemoveTrayIcon() {
  m_animTimer.Stop();
  if (m_tray) {
    m_tray->RemoveIcon();
    m_tray.reset();
  }
  // Destroy, because the frame answers an ordinary Close by minimising itself.
  if (CTrayFallbackFrame* f = m_fallback.get()) f->Destroy();
}

void CWxShell::ShowAboutBox() {
  // ShowModal below runs its own event loop, so the tray menu can call this again before the first
  // call has returned.
  if (CAboutDlg* open = m_about.get()) {
    open->Raise();
    return;
  }
  CAboutDlg box(nullptr);
  // The box lives on the stack, so others may end it through this reference but must not destroy
  // it.
  m_about = &box;
  box.ShowModal();
  m_about = nullptr;
}

// --- Boxes ---
void CWxShell::ShowExitNoticeBox(const CString& text) {
  // One exit notice at a time: a newer text replaces the box still up.
  if (wxDialog* old = m_exitNotice.get()) old->Destroy();
  auto* box = new CNoticeDialog(ToWxBoxText(text), [] {}, L"Quillon");
  m_exitNotice = box;
  box->Show();
}

void CWxShell::MinimizeExitNoticeBox() {
  if (wxDialog* box = m_exitNotice.get()) box->Iconize(true);
}

BOOL CWxShell::AskOkCancel(const CString& text, const CString& caption) {
  return wxMessageBox(ToWxBoxText(text), ToWx(caption), wxOK | wxCANCEL | wxICON_QUESTION) == wxOK ? TRUE : FALSE;
}

void CWxShell::ShowInformation(const CString& text, const CString& caption) {
  wxMessageBox(ToWxBoxText(text), ToWx(caption), wxOK | wxICON_INFORMATION);
}

// The dial-up boxes count down to their default answer.
BOOL CWxShell::ShowRedialBox(const CString& title, const CString& text, const CString& countdownLine,
                             int seconds) {
  CCountdownDlg box(nullptr, MakeRedialBoxContent(title, text, countdownLine, seconds));
  // Only a result of 1 counts as yes; whatever else Run returns gives FALSE.
  return box.Run() == 1 ? TRUE : FALSE;
}

BOOL CWxShell::ShowAutoDisconnectBox(int seconds, BOOL minimised) {
  CCountdownDlg box(nullptr, MakeAutoDisconnectBoxContent(seconds, minimised != FALSE));
  return box.Run() == 1 ? TRUE : FALSE;
}

void CWxShell::ShowNoticeBox(const CString& title, const CString& text, const CString& line) {
  CloseNoticeBox();
  CString body = text;
  // Text "A" with line "B" reads A, a blank line, then B; an empty line adds nothing.
  if (!line.IsEmpty()) body += L"\n\n" + line;
  auto* box = new CNoticeDialog(ToWxBoxText(body), [] {}, ToWx(title));
  m_noticeBox = box;
  box->Show();
}

void CWxShell::CloseNoticeBox() {
  if (wxDialog* box = m_noticeBox.get()) box->Destroy();
}

// --- Closing windows: of those exit closes, only the about box exists here. ---
bool CWxShell::IsWindowOpen(ClosingWindow window) const {
  return window == ClosingWindow::AboutBox && m_about.get() != nullptr;
}

bool CWxShell::CloseWindowForExit(ClosingWindow window) {
  if (window == ClosingWindow::AboutBox) {
    // EndModal only ends the modal loop. The box goes, and IsWindowOpen turns false, when control
    // is back in ShowAboutBox.
    if (CAboutDlg* box = m_about.get()) box->EndModal(0);
  }
  // True for every window, open or not, so this shell never holds up the exit.
  return true;
}
