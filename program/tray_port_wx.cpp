#include "program/tray_port_wx.h"

#include <wx/display.h>

#include <algorithm>
#include <vector>

#include "app/app_log.h"
#include "app/context_menus.h"
#include "controls/wx_text.h"
#include "platform/time.h"
#include "controls/countdown_box_window.h"
#include "program/single_instance.h"

namespace {

// The work area of the window's display (the first display's when it is
// on none).
wxRect WorkAreaOfWindow(const wxWindow* window) {
  const int display = wxDisplay::GetFromWindow(window);
  return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

}  // namespace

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
  // In the work area's top left corner, where the tray would be looked
  // for first; the settings sheet opens at the opposite corner.
  frame->Move(WorkAreaOfWindow(frame).GetTopLeft());
  frame->Show();
  AppLogLine("CTrayPortWx::AddTrayIcon() - no system tray; a small window stands in");
  // Shown once the loop runs, when the start-up's windows (the settings
  // sheet of a first start) are up: it goes beside the small window it
  // points at, clear of them. Modeless: the start-up goes on.
  CallAfter(&CTrayPortWx::ShowTrayNotice);
  return true;
}

namespace {

// The area of a and b in common.
long long OverlapArea(const wxRect& a, const wxRect& b) {
  const wxRect i = a.Intersect(b);
  return i.IsEmpty() ? 0 : static_cast<long long>(i.width) * i.height;
}

}  // namespace

wxPoint PlaceNoticeBeside(const wxSize& box, const wxRect& anchor, const wxRect& area,
                          const std::vector<wxRect>& others) {
  // What the box must keep clear of: the windows up, and first of all
  // their button rows (their bottom band), which it must never cover.
  constexpr int kGap = 8;
  constexpr int kButtonBand = 64;
  constexpr long long kButtonWeight = 100;
  auto cost = [&](const wxPoint& p) {
    const wxRect r(p, box);
    long long c = 0;
    for (const wxRect& o : others) {
      c += OverlapArea(r, o);
      const wxRect band(o.x, o.GetBottom() + 1 - std::min(kButtonBand, o.height), o.width, std::min(kButtonBand, o.height));
      c += kButtonWeight * OverlapArea(r, band);
    }
    return c;
  };
  auto inside = [&](wxPoint p) {
    p.x = std::max(area.x, std::min(p.x, area.GetRight() + 1 - box.x));
    p.y = std::max(area.y, std::min(p.y, area.GetBottom() + 1 - box.y));
    return p;
  };
  auto distance = [&](const wxPoint& p) {
    const long long dx = p.x - anchor.x, dy = p.y - anchor.GetBottom();
    return dx * dx + dy * dy;
  };
  // Beside the anchor first: below it, then right of it.
  for (const wxPoint& p : {inside({anchor.x, anchor.GetBottom() + 1 + kGap}),
                           inside({anchor.GetRight() + 1 + kGap, anchor.y})})
    if (cost(p) == 0 && !wxRect(p, box).Intersects(anchor)) return p;
  // Else the clear place nearest to it; where none is clear, the one over
  // the least of the others and none of their buttons.
  constexpr int kStep = 8;
  wxPoint best = inside({anchor.x, anchor.GetBottom() + 1 + kGap});
  long long bestCost = cost(best) + (wxRect(best, box).Intersects(anchor) ? 1 : 0), bestDistance = distance(best);
  for (int y = area.y; y + box.y <= area.GetBottom() + 1; y += kStep)
    for (int x = area.x; x + box.x <= area.GetRight() + 1; x += kStep) {
      const wxPoint p(x, y);
      if (wxRect(p, box).Intersects(anchor)) continue;
      const long long c = cost(p), d = distance(p);
      if (c < bestCost || (c == bestCost && d < bestDistance)) {
        best = p;
        bestCost = c;
        bestDistance = d;
      }
    }
  return best;
}

void CTrayPortWx::ShowTrayNotice() {
  CTrayFallbackFrame* frame = m_fallback.get();
  if (!frame || m_trayNotice) return;
  // A window manager places a new window where it likes (openbox centres
  // it, under the sheet): once it is up, it goes to its corner again.
  frame->Move(WorkAreaOfWindow(frame).GetTopLeft());
  CCountdownBoxContent content;
  content.title = L"Quillon";
  content.text = L"デスクトップに通知領域 (システムトレイ) がありません．\n小さなウィンドウからメニューを使えます．";
  content.firstButton = L"OK";
  auto* box = new CCountdownMsgBox(nullptr, content);
  m_trayNotice = box;
  std::vector<wxRect> others;
  for (wxWindow* w : wxTopLevelWindows)
    if (w != box && w != frame && w->IsShown()) others.push_back(w->GetScreenRect());
  const wxPoint at = PlaceNoticeBeside(box->GetSize(), frame->GetScreenRect(), WorkAreaOfWindow(frame), others);
  box->CreateModeless([] { AppLogLine("CTrayPortWx - the no-tray box closed"); });
  box->Move(at);
  AppLogLine("CTrayPortWx - the no-tray box at %d,%d (%dx%d), beside the small window, clear of %d window(s)", at.x,
             at.y, box->GetSize().x, box->GetSize().y, static_cast<int>(others.size()));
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
