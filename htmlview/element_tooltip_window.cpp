#include "htmlview/element_tooltip_window.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "controls/icon_images_wx.h"

namespace {

// The delays of the balloon and its widest line.
constexpr int kMaxTipWidth = 500;

int SmallIconPx() {
  const int px = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X);
  return px > 0 ? px : 16;
}

// The second icon drawn over the first, at the small-icon size.
wxBitmap ComposedIcon(const CElementIconSource& source) {
  const int px = SmallIconPx();
  wxBitmap base = GetIconBitmap(static_cast<UINT>(source.base), px);
  if (source.over == 0 || !base.IsOk()) return base;
  // The second icon as a badge in the lower right, two thirds of the size.
  const int badge = std::max(8, px * 2 / 3);
  wxBitmap over = GetIconBitmap(static_cast<UINT>(source.over), badge);
  if (!over.IsOk()) return base;
  wxImage image = base.ConvertToImage();
  if (!image.HasAlpha()) image.InitAlpha();
  wxImage top = over.ConvertToImage();
  if (!top.HasAlpha()) top.InitAlpha();
  const int dx = image.GetWidth() - top.GetWidth();
  const int dy = image.GetHeight() - top.GetHeight();
  for (int y = 0; y < top.GetHeight(); ++y) {
    for (int x = 0; x < top.GetWidth(); ++x) {
      const int ix = x + dx, iy = y + dy;
      if (ix < 0 || iy < 0 || ix >= image.GetWidth() || iy >= image.GetHeight()) continue;
      const unsigned a = top.GetAlpha(x, y);
      // A clear rim around the badge keeps it apart from the icon below.
      if (a == 0) continue;
      auto blend = [a](unsigned under, unsigned overValue) {
        return static_cast<unsigned char>((overValue * a + under * (255 - a)) / 255);
      };
      image.SetRGB(ix, iy, blend(image.GetRed(ix, iy), top.GetRed(x, y)), blend(image.GetGreen(ix, iy), top.GetGreen(x, y)),
                   blend(image.GetBlue(ix, iy), top.GetBlue(x, y)));
      image.SetAlpha(ix, iy, static_cast<unsigned char>(std::max<unsigned>(image.GetAlpha(ix, iy), a)));
    }
  }
  return wxBitmap(image);
}

}  // namespace

CElementToolTipCtrl::CElementToolTipCtrl() : m_rules(*this) {}

CElementToolTipCtrl::~CElementToolTipCtrl() {
  for (auto& [id, timer] : m_timers) timer->Stop();
}

void CElementToolTipCtrl::Attach(wxWindow* owner) {
  // Hanging below the track point, so that it never comes under the
  // pointer (the owner would see the pointer leave).
  CreateTip(owner, 0, TTF_TRACK);
  (void)kMaxTipWidth;
  m_rules.Attach();
}

void CElementToolTipCtrl::SaveCursorPos() {
  const wxPoint p = wxGetMousePosition();
  m_rules.SaveCursorPos(p.x, p.y);
}

void CElementToolTipCtrl::Hide() {
  // The balloon's own hiding (the cursor left the owner) goes through
  // the rules too, so that they know it is hidden.
  if (m_bHiding) {
    CTrackToolTipCtrl::Hide();
    return;
  }
  m_bHiding = true;
  if (m_rules.IsShown()) {
    m_rules.Hide();
  } else {
    CTrackToolTipCtrl::Hide();
  }
  m_bHiding = false;
}

void CElementToolTipCtrl::SetTimer(int id, int ms) {
  auto& timer = m_timers[id];
  if (!timer) {
    timer = std::make_unique<wxTimer>();
    timer->Bind(wxEVT_TIMER, [this, id](wxTimerEvent&) { m_rules.OnTimer(id); });
  }
  timer->StartOnce(std::max(ms, 1));
}

void CElementToolTipCtrl::KillTimer(int id) {
  auto it = m_timers.find(id);
  if (it != m_timers.end()) it->second->Stop();
}

bool CElementToolTipCtrl::IsCursorInOwner() {
  wxWindow* owner = GetOwner();
  if (!owner) return false;
  const wxPoint screen = wxGetMousePosition();
  const wxPoint client = owner->ScreenToClient(screen);
  const wxSize size = owner->GetClientSize();
  return client.x >= 0 && client.y >= 0 && client.x < size.x && client.y < size.y;
}

void CElementToolTipCtrl::ShowBalloon(int x, int y) {
  TrackPosition(x, y);
  TrackActivate(TRUE);
  BringToTop();
  BeginFollow(x, y);
}

void CElementToolTipCtrl::HideBalloon() {
  m_bHiding = true;
  CTrackToolTipCtrl::Hide();
  m_bHiding = false;
}

void CElementToolTipCtrl::SetContent(const CElementDescription& d) {
  if (d.title.empty()) {
    SetTitleAndText(CString(d.body), CString());
    return;
  }
  const CElementIconSource source = ElementIconSource(d.icon);
  if (source.base == 0) {
    SetTitleAndText(CString(d.body), CString(d.title));
  } else {
    SetTitleAndText(CString(d.body), CString(d.title), ComposedIcon(source));
  }
}

void CElementToolTipCtrl::Reposition(int x, int y) {
  if (IsFollowing()) {
    FollowCursor(x, y);
  } else {
    TrackPosition(x, y);
    BeginFollow(x, y);
  }
}
