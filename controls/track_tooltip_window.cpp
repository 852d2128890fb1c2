/*
 * Puts the tracking balloon on the screen: a borderless popup paints the laid-out lines and passes
 * its mouse events to the control, which asks the rules object and carries out the answer. Every
 * change of text runs through Relayout, which measures, wraps, stores the layout in the popup and
 * calls Place. Most public calls may come from another thread and are then queued for the GUI
 * thread; a few are refused with a log line instead. Popup and control point at each other, so
 * whichever goes first has to cut the link.
 */
#include "controls/track_tooltip_window.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "core/app_services.h"

namespace {

constexpr int kTipIconPx = 16;
constexpr double kTipFontPoints = 9.0;

wxColour ToWx(CTipColour c) { return wxColour(c.red, c.green, c.blue); }

wxFont TipFont(bool bold) {
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  // Asked for by name; where it is not installed the desktop's own font
  // stands in.
  font.SetFaceName("Meiryo UI");
  font.SetFractionalPointSize(kTipFontPoints);
  if (bold) font.SetWeight(wxFONTWEIGHT_BOLD);
  return font;
}

// An unknown or absent icon number gives an invalid bitmap, which Relayout and the paint both test
// with IsOk.
wxBitmap StockIcon(UINT icon) {
  const char* art = icon == TTI_INFO ? wxART_INFORMATION
                    : icon == TTI_WARNING ? wxART_WARNING
                    : icon == TTI_ERROR ? wxART_ERROR
                                        : nullptr;
  if (!art) return wxBitmap();
  return wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, wxSize(kTipIconPx, kTipIconPx));
}

void LogRefused(const char* what) {
  SysAndUserLog("CTrackToolTipCtrl::%s() refused: not on the GUI thread", what);
}

}  // namespace

// The balloon's window: it draws what its control says and hands every
// input to it.
class CTrackTipPopup : public wxPopupWindow {
 public:
  CTrackTipPopup(CTrackToolTipCtrl* ctrl, wxWindow* parent) : wxPopupWindow(parent, wxBORDER_NONE), m_pCtrl(ctrl) {
    // wxAutoBufferedPaintDC requires this style; the system then erases nothing, so OnPaint has to
    // fill the whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTrackTipPopup::OnPaint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
      e.Skip();
      if (m_pCtrl) m_pCtrl->OnTipMouseMove(ScreenPoint(e));
    });
    auto press = [this](wxMouseEvent& e) {
      // The event is skipped only when no callback took the click, so a handled press goes no
      // further.
      if (!m_pCtrl || !m_pCtrl->OnTipButtonDown()) e.Skip();
    };
    Bind(wxEVT_LEFT_DOWN, press);
    Bind(wxEVT_RIGHT_DOWN, press);
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
      e.Skip();
      if (m_pCtrl) m_pCtrl->OnTipMouseWheel(e.GetWheelRotation());
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
      e.Skip();
      if (m_pCtrl) m_pCtrl->OnTipMouseLeave();
    });
  }
  ~CTrackTipPopup() override {
    // Reached with a control still attached when the popup is deleted from outside, for instance
    // along with its parent window. The control then drops its pointer instead of keeping a
    // dangling one.
    if (m_pCtrl) m_pCtrl->OnPopupGone();
  }

  void Detach() { m_pCtrl = nullptr; }

  // What the paint draws, laid out by the rules.
  std::vector<CString> m_lines;
  CTrackTipLayout m_layout;
  int m_nLineHeight = 0;

 private:
  PlacementPoint ScreenPoint(const wxMouseEvent& e) const {
    // Mouse events carry client coordinates, while the rules compare with the owner's area on the
    // screen and compute screen positions.
    const wxPoint p = ClientToScreen(e.GetPosition());
    return {p.x, p.y};
  }

  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(ToWx(m_pCtrl ? m_pCtrl->m_backColour : kTrackTipBackColour)));
    dc.SetPen(wxPen(ToWx(kTrackTipBorderColour)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // A detached popup may still get a paint before it is gone; it draws just the empty box.
    if (!m_pCtrl) return;
    const CTrackToolTip& rules = m_pCtrl->GetRules();
    dc.SetTextForeground(ToWx(m_pCtrl->m_textColour));
    if (!rules.GetTitle().IsEmpty()) {
      const wxBitmap& icon = m_pCtrl->m_icon;
      if (icon.IsOk()) dc.DrawBitmap(icon, m_layout.icon.x, m_layout.icon.y, true);
      // Has to be the font Relayout measured with, bold for the title and regular for the text, or
      // the drawing would not fit the layout.
      dc.SetFont(TipFont(true));
      dc.DrawText(::ToWx(rules.GetTitle()), m_layout.title.x, m_layout.title.y);
    }
    dc.SetFont(TipFont(false));
    int y = m_layout.text.y;
    for (const CString& line : m_lines) {
      dc.DrawText(::ToWx(line), m_layout.text.x, y);
      y += m_nLineHeight;
    }
  }

  CTrackToolTipCtrl* m_pCtrl;
};

CTrackToolTipCtrl::CTrackToolTipCtrl() : m_alive(std::make_shared<CTrackToolTipCtrl*>(this)) {}

CTrackToolTipCtrl::~CTrackToolTipCtrl() {
  // Goes first, so calls still queued by OnGuiThread find the control gone and do nothing.
  m_alive.reset();
  m_hideTimer.reset();
  if (m_pPopup) {
    // Detached before it is destroyed, otherwise the popup's destructor would call back into this
    // object.
    m_pPopup->Detach();
    m_pPopup->Destroy();
    m_pPopup = nullptr;
  }
}

// Returns true when the caller may carry on at once. On another thread it queues the given call,
// which is the same method with its arguments copied, and returns false so that the caller stops;
// the queued run then passes this test on the GUI thread. Without an application object the call
// is dropped.
bool CTrackToolTipCtrl::OnGuiThread(std::function<void()> call) {
  if (wxThread::IsMain()) return true;
  if (wxTheApp) {
    // Only a weak reference travels with the call, so a queued call does not keep the control's
    // marker alive after its destructor.
    std::weak_ptr<CTrackToolTipCtrl*> alive = m_alive;
    wxTheApp->CallAfter([alive, call = std::move(call)] {
      if (alive.lock()) call();
    });
  }
  return false;
}

int CTrackToolTipCtrl::CreateTip(wxWindow* owner, DWORD style, UINT toolFlags) {
  if (!wxThread::IsMain()) {
    LogRefused("CreateTip");
    return 0;
  }
  // A second creation replaces the first popup; there is never more than one per control.
  if (m_pPopup) DestroyTip();
  m_pOwner = owner;
  // A balloon without an owner (the new-mail balloon) has no parent: it
  // must not go when some other window closes.
  m_pPopup = new CTrackTipPopup(this, owner ? wxGetTopLevelParent(owner) : nullptr);
  m_rules.OnCreated(style | TTS_NOPREFIX | TTS_BALLOON, toolFlags);
  m_rules.SetShown(false);
  // Title, text and icon outlive DestroyTip, so a balloon made again starts with the former ones
  // until new ones are set.
  Relayout();
  return 1;
}

void CTrackToolTipCtrl::DestroyTip() {
  if (!wxThread::IsMain()) {
    LogRefused("DestroyTip");
    return;
  }
  // Has to run before OnClosed: once the rules are no longer created, their Hide does nothing and
  // the click callback would stay.
  Hide();
  if (m_hideTimer) m_hideTimer->Stop();
  if (m_pPopup) {
    m_pPopup->Detach();
    m_pPopup->Destroy();
    m_pPopup = nullptr;
  }
  m_rules.OnClosed();
}

void CTrackToolTipCtrl::OnPopupGone() {
  m_pPopup = nullptr;
  m_rules.OnClosed();
}

wxWindow* CTrackToolTipCtrl::GetTipWindow() const { return m_pPopup; }

void CTrackToolTipCtrl::TrackActivate(BOOL active) {
  if (!OnGuiThread([this, active] { TrackActivate(active); })) return;
  m_rules.SetShown(active != FALSE);
  if (!m_pPopup) return;
  if (active) {
    // Laid out before it is shown, so the balloon appears at its final size and place.
    Relayout();
    m_pPopup->Show();
    m_pPopup->Refresh();
  } else {
    m_pPopup->Hide();
  }
}

void CTrackToolTipCtrl::Hide() {
  if (!OnGuiThread([this] { Hide(); })) return;
  // The rules clear the click callback first and answer false when there is no balloon, which ends
  // the matter here.
  if (m_rules.Hide()) TrackActivate(FALSE);
}

void CTrackToolTipCtrl::Show() {
  if (!OnGuiThread([this] { Show(); })) return;
  if (!m_rules.IsCreated()) return;
  TrackActivate(TRUE);
  BringToTop();
}

void CTrackToolTipCtrl::BringToTop() {
  if (!OnGuiThread([this] { BringToTop(); })) return;
  if (m_pPopup && m_pPopup->IsShown()) m_pPopup->Raise();
}

void CTrackToolTipCtrl::TrackPosition(int x, int y) {
  if (!OnGuiThread([this, x, y] { TrackPosition(x, y); })) return;
  // Kept even without a popup; a balloon created later is placed at this point.
  m_track = {x, y};
  Place();
}

void CTrackToolTipCtrl::SetText(const CString& text) {
  if (!OnGuiThread([this, text] { SetText(text); })) return;
  if (m_rules.SetText(text)) Relayout();
}

void CTrackToolTipCtrl::SetTitleAndText(const CString& text, const CString& title, UINT icon) {
  if (!OnGuiThread([this, text, title, icon] { SetTitleAndText(text, title, icon); })) return;
  // Tested before the icon is replaced, so a refused call leaves the old icon together with the
  // old texts.
  if (!m_rules.IsCreated()) return;
  m_icon = StockIcon(icon);
  m_rules.SetTitleAndText(text, title, icon);
  Relayout();
}

void CTrackToolTipCtrl::SetTitleAndText(const CString& text, const CString& title, const wxBitmap& icon) {
  // A bitmap is not a thing to share between threads: this form is the
  // GUI thread's only.
  if (!wxThread::IsMain()) {
    LogRefused("SetTitleAndText");
    return;
  }
  if (!m_rules.IsCreated()) return;
  m_icon = icon;
  // No stock number applies here; the paint takes the picture from m_icon in both forms.
  m_rules.SetTitleAndText(text, title, TTI_NONE);
  Relayout();
}

void CTrackToolTipCtrl::SetColours(CTipColour text, CTipColour back) {
  if (!OnGuiThread([this, text, back] { SetColours(text, back); })) return;
  m_textColour = text;
  m_backColour = back;
  if (m_pPopup) m_pPopup->Refresh();
}

void CTrackToolTipCtrl::EnableFade(BOOL fade) {
  if (!OnGuiThread([this, fade] { EnableFade(fade); })) return;
  m_rules.EnableFade(fade != FALSE);
}

void CTrackToolTipCtrl::SetHoverMode(BOOL hover) {
  if (!OnGuiThread([this, hover] { SetHoverMode(hover); })) return;
  m_rules.SetHoverMode(hover != FALSE);
}

BOOL CTrackToolTipCtrl::BeginFollow(int x, int y) {
  // The caller needs the result at once, so this cannot be queued.
  if (!wxThread::IsMain()) {
    LogRefused("BeginFollow");
    return FALSE;
  }
  PlacementRect r;
  if (m_pPopup) r = GetScreenRectOf(m_pPopup);
  return m_rules.BeginFollow({x, y}, r);
}

void CTrackToolTipCtrl::FollowCursor(int x, int y) {
  if (!OnGuiThread([this, x, y] { FollowCursor(x, y); })) return;
  if (!m_pPopup) return;
  const PlacementPoint to = m_rules.FollowPosition({x, y});
  // Moves the popup only. m_track stays as it was, so the next Relayout puts the balloon back at
  // the track point.
  m_pPopup->Move(to.x, to.y);
}

void CTrackToolTipCtrl::SetHideTimer(UINT ms) {
  if (!OnGuiThread([this, ms] { SetHideTimer(ms); })) return;
  // Made at the first use and kept. A call while it is running starts the time afresh, and 0
  // cancels it.
  if (!m_hideTimer) {
    m_hideTimer = std::make_unique<wxTimer>();
    m_hideTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTipTimer(); });
  }
  if (ms == 0) m_hideTimer->Stop();
  else m_hideTimer->StartOnce(static_cast<int>(ms));
}

void CTrackToolTipCtrl::Relayout() {
  if (!m_pPopup) return;
  wxClientDC dc(m_pPopup);
  CTipSize title;
  int iconPx = 0;
  if (!m_rules.GetTitle().IsEmpty()) {
    dc.SetFont(TipFont(true));
    const wxSize t = dc.GetTextExtent(::ToWx(m_rules.GetTitle()));
    title = {t.x, t.y};
    // The width serves as the icon's side, so LayoutTrackTip reserves a square.
    if (m_icon.IsOk()) iconPx = m_icon.GetLogicalWidth();
  }
  dc.SetFont(TipFont(false));
  const int lineHeight = dc.GetCharHeight();
  auto measure = [&dc](const CString& s) { return dc.GetTextExtent(::ToWx(s)).x; };
  std::vector<CString> lines = WrapTrackTipText(m_rules.GetText(), kExToolTipMaxWidth, measure);
  // Three lines of 15 pixels give a height of 45; the width is that of the widest line, which can
  // be well below the wrapping limit.
  CTipSize text{0, lineHeight * static_cast<int>(lines.size())};
  for (const CString& line : lines) text.cx = std::max(text.cx, measure(line));
  m_pPopup->m_layout = LayoutTrackTip(title, iconPx, text);
  m_pPopup->m_lines = std::move(lines);
  m_pPopup->m_nLineHeight = lineHeight;
  // Place reads the size from the popup's layout, so it has to follow the assignments above.
  Place();
  m_pPopup->Refresh();
}

void CTrackToolTipCtrl::Place() {
  if (!m_pPopup) return;
  const CTipSize size = m_pPopup->m_layout.size;
  const PlacementRect r = PlaceTrackTip(m_track, size, m_rules.GetToolFlags(), GetDisplayAreas());
  m_pPopup->SetSize(r.left, r.top, r.Width(), r.Height());
}

void CTrackToolTipCtrl::OnTipMouseMove(PlacementPoint screen) {
  PlacementRect client;
  // Without an owner the rules get null and, outside hover mode, answer Hide: such a balloon goes
  // at the first mouse move over it.
  const bool hasOwner = m_pOwner.get() != nullptr;
  if (hasOwner) {
    const wxPoint origin = m_pOwner->ClientToScreen(wxPoint(0, 0));
    const wxSize size = m_pOwner->GetClientSize();
    client = {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
  }
  const CTrackToolTip::MoveStep step = m_rules.OnMouseMove(screen, hasOwner ? &client : nullptr);
  switch (step.kind) {
    case CTrackToolTip::MoveStep::Follow:
      if (m_pPopup) m_pPopup->Move(step.to.x, step.to.y);
      break;
    case CTrackToolTip::MoveStep::Update:
      if (m_pPopup) m_pPopup->Refresh();
      break;
    case CTrackToolTip::MoveStep::Hide:
      Hide();
      break;
    // ArmLeave needs no work, as the popup's leave handler is bound for its whole life.
    default:
      break;
  }
}

bool CTrackToolTipCtrl::OnTipButtonDown() { return m_rules.OnButtonDown(); }

void CTrackToolTipCtrl::OnTipMouseWheel(int delta) { m_rules.OnMouseWheel(delta); }

void CTrackToolTipCtrl::OnTipMouseLeave() {
  // Consume and Pass are treated alike, since the popup has already skipped the event.
  if (m_rules.OnMouseLeave() == CTrackToolTip::LeaveStep::Hide) Hide();
}

void CTrackToolTipCtrl::OnTipTimer() {
  if (m_hideTimer) m_hideTimer->Stop();
  Hide();
}
