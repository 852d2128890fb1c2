#include "program/tray_port_wx.h"

#include "app/app_log.h"
#include "app/context_menus.h"
#include "controls/wx_text.h"
#include "platform/time.h"
#include "controls/countdown_box_window.h"
#include "program/single_instance.h"

CTrayPortWx::CTrayPortWx(ITrayHost& host, std::string socketPath)
    : m_host(host), m_socketPath(std::move(socketPath)), m_animTimer(this) {
  Bind(wxEVT_TIMER, &CTrayPortWx::OnAnimationTimer, this);
}

CTrayPortWx::~CTrayPortWx() {
  m_animTimer.Stop();
  RemoveTrayIcon();
}

void CTrayPortWx::CloseRunningInstance() {
  const EInstanceWait r = AskRunningInstance(m_socketPath);
  if (r == EInstanceWait::Exited) AppLogLine("CTrayPortWx::CloseRunningInstance() - the running copy has ended");
  if (r == EInstanceWait::StillRunning)
    AppLogLine("CTrayPortWx::CloseRunningInstance() - the running copy did not end in time; starting anyway");
}

bool CTrayPortWx::AddTrayIcon(const CString& tip) {
  if (!m_menus) m_menus = LoadContextMenus();
  m_strTip = ToWx(tip);
  m_nStateIcon = m_nShownIcon = GetIdleIconId(GetSeason(CTime::GetCurrentTime()));
  m_tray = std::make_unique<CTrayIconView>(m_host, *m_menus->GetSubMenu(L"TrayMenu"));
  m_bHasTray = wxTaskBarIcon::IsAvailable();
  if (m_bHasTray) {
    if (!m_tray->ShowState(m_nShownIcon, m_strTip)) return false;
    AppLogLine("CTrayPortWx::AddTrayIcon() - tray icon shown");
    return true;
  }
  // No tray on this desktop: say so once, and keep the list and the
  // settings reachable through a small window with the same menu.
  auto* frame = new CTrayFallbackFrame(m_host, *m_tray);
  m_fallback = frame;
  frame->ShowState(m_nShownIcon, m_strTip);
  frame->Show();
  AppLogLine("CTrayPortWx::AddTrayIcon() - no system tray; a small window stands in");
  // Modeless: the start-up goes on while the box is up.
  CCountdownBoxContent content;
  content.title = L"Quillon";
  content.text = L"デスクトップに通知領域 (システムトレイ) がありません．\n小さなウィンドウからメニューを使えます．";
  content.firstButton = L"OK";
  auto* box = new CCountdownMsgBox(nullptr, content);
  m_trayNotice = box;
  box->CreateModeless([] { AppLogLine("CTrayPortWx - the no-tray box closed"); });
  return true;
}

bool CTrayPortWx::CloseTrayNotice() {
  wxDialog* box = m_trayNotice.get();
  if (box) box->Close();
  return box != nullptr;
}

void CTrayPortWx::ShowTrayState() {
  if (m_bHasTray && m_tray)
    m_tray->ShowState(m_nShownIcon, m_strTip);
  else if (CTrayFallbackFrame* f = m_fallback.get())
    f->ShowState(m_nShownIcon, m_strTip);
}

void CTrayPortWx::SetTrayTip(const CString& tip) {
  m_strTip = ToWx(tip);
  ShowTrayState();
}

void CTrayPortWx::SetTrayIcon(UINT iconId) {
  m_nStateIcon = iconId;
  // While the animation runs its frames own the icon.
  if (m_anim.IsRunning()) return;
  m_nShownIcon = iconId;
  ShowTrayState();
}

void CTrayPortWx::StartTrayAnimation() {
  UINT first = 0;
  if (!m_anim.Start(GetSeason(CTime::GetCurrentTime()), first)) return;
  m_nShownIcon = first;
  ShowTrayState();
  m_animTimer.Start(kTrayAnimationFrameMs);
}

void CTrayPortWx::StopTrayAnimation(bool noRefresh) { m_anim.Stop(noRefresh); }

void CTrayPortWx::OnAnimationTimer(wxTimerEvent&) {
  const CTrayAnimation::Step s = m_anim.Tick();
  if (s.icon) {
    m_nShownIcon = s.icon;
    ShowTrayState();
  }
  if (!s.finished) return;
  m_animTimer.Stop();
  if (s.refresh && m_onAnimationEnd) m_onAnimationEnd();
}

void CTrayPortWx::SetMenuIcons(bool removeFirstItem) {
  if (!m_menus) m_menus = LoadContextMenus();
  ::SetMenuIcons(*m_menus, GetMailStateIconId(false, true), removeFirstItem);
}

void CTrayPortWx::LoadCursors() {}
void CTrayPortWx::ReleaseCursors() {}

void CTrayPortWx::RemoveTrayIcon() {
  m_animTimer.Stop();
  if (m_tray) {
    m_tray->RemoveIcon();
    m_tray.reset();
  }
  if (CTrayFallbackFrame* f = m_fallback.get()) f->Destroy();
}
