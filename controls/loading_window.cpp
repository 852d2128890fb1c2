/*
 * Puts CLoadingAnimation on screen: Show starts a timer, each tick asks the animation for a step,
 * and OnPaint draws the frame last stored. The animation's running flag guards Show and Hide, so
 * repeated calls do nothing. After the time-out the timer goes on ticking without effect until
 * Hide stops it.
 */
#include "controls/loading_window.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <cmath>
#include <memory>

#include "platform/clock.h"

namespace {
constexpr int kLoadingWindowId = 1405;
}  // namespace

CLoadingWindow::CLoadingWindow(wxWindow* parent, double scale)
    : wxWindow(parent, kLoadingWindowId, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      m_timer(this),
      m_nSize(GetLoadingWindowSize(parent->GetDPIScaleFactor(), scale)) {
  // wxAutoBufferedPaintDC requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetSize(m_nSize, m_nSize);
  // The base class's Hide is called because this class's own returns early while the animation is
  // not running.
  wxWindow::Hide();
  Bind(wxEVT_PAINT, &CLoadingWindow::OnPaint, this);
  Bind(wxEVT_TIMER, &CLoadingWindow::OnTimer, this);
}

CLoadingWindow::~CLoadingWindow() { m_timer.Stop(); }

void CLoadingWindow::CenterInParent() {
  const wxSize c = GetParent()->GetClientSize();
  Move(CenterLoadingWindow(c.x, m_nSize), CenterLoadingWindow(c.y, m_nSize));
}

void CLoadingWindow::Show(int delayMs) {
  if (!m_anim.Show(delayMs, GetSystemClock().NowMs())) return;
  CenterInParent();
  const CLoadingAnimation::Step first = m_anim.First();
  // With a delay the plain square stays until the first drawing tick clears this flag.
  m_bBackgroundOnly = first.backgroundOnly;
  m_nFrame = 0;
  wxWindow::Show();
  Raise();
  Refresh();
  m_timer.Start(kLoadingFrameMs);
}

void CLoadingWindow::Hide() {
  if (!m_anim.IsRunning()) return;
  m_anim.Hide();
  m_timer.Stop();
  wxWindow::Hide();
}

void CLoadingWindow::OnTimer(wxTimerEvent&) {
  const CLoadingAnimation::Step s = m_anim.Tick(GetSystemClock().NowMs());
  if (s.draw) {
    m_bBackgroundOnly = false;
    m_nFrame = s.frame;
    Refresh(false);
  }
  if (s.timedOut) {
    wxCommandEvent ev(wxEVT_MENU, kCommandLoadingTimedOut);
    ev.SetExtraLong(1);
    ev.SetEventObject(this);
    // Posted rather than handled at once, so the owner reacts after this timer handler has
    // returned.
    wxPostEvent(GetParent(), ev);
  }
}

void CLoadingWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const bool grey = m_anim.IsGreyBackground();
  dc.SetBackground(wxBrush(grey ? wxColour(240, 240, 240) : *wxWHITE));
  dc.Clear();
  if (m_bBackgroundOnly) return;
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  // Twelve spokes; the frame's spoke darkest, the ones behind it fading.
  const double c = m_nSize / 2.0, inner = m_nSize * 0.18, outer = m_nSize * 0.38;
  const double width = std::max(2.0, m_nSize * 0.07);
  for (int i = 0; i < kLoadingFrameCount; ++i) {
    // With frame 2, spoke 2 has age 0 and shade 60, spoke 1 has age 1 and shade 75, and spoke 3
    // has age 11 and shade 225. Adding the count keeps the remainder from going negative.
    const int age = (m_nFrame - i + kLoadingFrameCount) % kLoadingFrameCount;
    const int shade = 60 + age * 15;
    gc->SetPen(wxPen(wxColour(shade, shade + 10, std::min(255, shade + 40)), static_cast<int>(width)));
    // The quarter turn taken off puts spoke 0 at the top; y grows downwards, so the spokes run
    // clockwise.
    const double a = i * 2 * M_PI / kLoadingFrameCount - M_PI / 2;
    gc->StrokeLine(c + inner * std::cos(a), c + inner * std::sin(a), c + outer * std::cos(a),
                   c + outer * std::sin(a));
  }
}
