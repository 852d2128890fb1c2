/*
 * Shows the new-mail balloon as a shaped GTK window and connects the rules in m_model to
 * wxWidgets. The port calls, the timers and the mouse handlers pass their events to the model,
 * which answers through the timer, view and measure interfaces that CNotifyBalloon implements. A
 * layout goes from Resize through PlaceFrame into m_frame, which the window's shape and OnPaint
 * both read. For a turn, PrepareStrip draws two items into one bitmap and ShowStrip moves the
 * visible part. What the user does goes back to the host, mostly through Posts.
 */
#include "notify/notify_balloon_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "app/app_log.h"
#include "controls/ex_color_static_window.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"
#include "core/main_wnd_messages.h"
#include "core/screen_saver.h"

namespace {

// The icon sets' ids: row 0 by the attachment kind, rows 1-7 one each.
constexpr UINT kIconRows[8][3] = {{512, 513, 514}, {561, 561, 561}, {562, 562, 562}, {563, 563, 563},
                                  {564, 564, 564}, {565, 565, 565}, {566, 566, 566}, {575, 575, 575}};

// Falls back to 96 when the display reports no vertical resolution, so the sizes derived from it
// never start from zero.
int ScreenDpi() {
  const wxSize ppi = wxGetDisplayPPI();
  return ppi.y > 0 ? ppi.y : 96;
}

// PlacementRect holds edges and wxRect holds an origin and a size: {10, 20, 110, 70} becomes x 10,
// y 20, width 100, height 50, and FromWxRect turns it back.
wxRect ToWxRect(const PlacementRect& r) { return wxRect(r.left, r.top, r.Width(), r.Height()); }
PlacementRect FromWxRect(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// The balloon's outline in window coordinates: the rounded body and the
// stem on its top or bottom edge.
wxGraphicsPath OutlinePath(wxGraphicsRenderer* renderer, const CBalloonFrame& f, double inset) {
  // Runs clockwise from the upper left corner's end; y grows downward, so the arc from -90 to 0
  // degrees is the upper right corner. The stem is a detour of three points around stemX in the
  // top or the bottom edge. The inset moves the edges and the stem's tip inward, but the corner
  // radius stays the same.
  wxGraphicsPath path = renderer->CreatePath();
  const double w = f.window.Width(), h = f.window.Height();
  const double top = (f.stemAtTop ? kBalloonStemLength : 0) + inset;
  const double bottom = (f.stemAtTop ? h : h - kBalloonStemLength) - inset;
  const double left = inset, right = w - inset, r = kBalloonCornerRadius;
  const double sx = f.stemX, half = kBalloonStemWidth / 2.0;
  path.MoveToPoint(left + r, top);
  if (f.stemAtTop) {
    path.AddLineToPoint(sx - half, top);
    path.AddLineToPoint(sx, inset);
    path.AddLineToPoint(sx + half, top);
  }
  path.AddLineToPoint(right - r, top);
  path.AddArc(right - r, top + r, r, -M_PI / 2, 0, true);
  path.AddLineToPoint(right, bottom - r);
  path.AddArc(right - r, bottom - r, r, 0, M_PI / 2, true);
  if (!f.stemAtTop) {
    path.AddLineToPoint(sx + half, bottom);
    path.AddLineToPoint(sx, h - inset);
    path.AddLineToPoint(sx - half, bottom);
  }
  path.AddLineToPoint(left + r, bottom);
  path.AddArc(left + r, bottom - r, r, M_PI / 2, M_PI, true);
  path.AddLineToPoint(left, top + r);
  path.AddArc(left + r, top + r, r, M_PI, M_PI * 3 / 2, true);
  path.CloseSubpath();
  return path;
}

}  // namespace

// --- the frame ---------------------------------------------------------------------------

class CNotifyBalloonFrame : public wxFrame {
 public:
  explicit CNotifyBalloonFrame(CNotifyBalloon& owner)
      : wxFrame(nullptr, wxID_ANY, "CNotifyBalloon", wxDefaultPosition, wxSize(10, 10),
                wxFRAME_SHAPED | wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW),
        m_owner(owner) {
    SetName("CNotifyBalloon");
    // wxAutoBufferedPaintDC requires this style: OnPaint fills the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A window group of its own: while the balloon settings' dialog is
    // modal, its sample balloon still takes the wheel and clicks.
    if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle())) {
      GtkWindowGroup* group = gtk_window_group_new();
      gtk_window_group_add_window(group, GTK_WINDOW(widget));
      // The window holds its own reference to the group, so only the one from creation is dropped
      // here.
      g_object_unref(group);
    }
    Bind(wxEVT_PAINT, &CNotifyBalloonFrame::OnPaint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent&) { m_owner.m_model.OnMouseMove(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
      if (m_owner.m_model.OnMouseLeave()) m_owner.m_host.OnClosedByUser();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { m_owner.Posts(m_owner.m_model.OnLeftUp()); });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { m_owner.ShowMenu(); });
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { m_owner.m_model.OnWheel(e.GetWheelRotation()); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      // The close request becomes a close by the user. The veto keeps the frame alive, because the
      // owner goes on using it through the plain pointer m_pFrame.
      if (e.CanVeto()) {
        e.Veto();
        m_owner.NotifyBalloonClose(TRUE, TRUE);
      }
    });
    // Raised again only when the stacking of the screen changes: a window
    // mapped or restacked over it. A window manager keeps it above by its
    // hint; without one the root window's notices tell.
    GdkWindow* root = gdk_get_default_root_window();
    if (GDK_IS_X11_WINDOW(root) && !HasWindowManager()) {
      // Added to the root's present event mask, not put in its place, so that events already
      // selected there still arrive.
      gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
      // Every event: the toolkit hands a notice about one of its own windows
      // to that window's filters, not the root's.
      m_rootXid = GDK_WINDOW_XID(root);
      gdk_window_add_filter(nullptr, &CNotifyBalloonFrame::OnRootEvent, this);
      m_bFiltering = true;
    }
  }
  ~CNotifyBalloonFrame() override {
    // Must name the same function and data as the call that added the filter; otherwise GDK would
    // go on calling it with a deleted frame.
    if (m_bFiltering) gdk_window_remove_filter(nullptr, &CNotifyBalloonFrame::OnRootEvent, this);
  }

  void ApplyShape() {
    // The shape uses inset 0 while OnPaint draws the outline with inset 1, so the border line lies
    // inside the cut-out and isn't clipped away.
    wxGraphicsPath path = OutlinePath(wxGraphicsRenderer::GetDefaultRenderer(), m_owner.m_frame, 0);
    SetShape(path);
  }

 private:
  static bool HasWindowManager() {
    GdkScreen* screen = gdk_screen_get_default();
    // Without X11 the answer is true, which keeps the constructor from installing the X11 filter.
    // GDK reports the name "unknown" when no window manager is running.
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return true;
    const char* name = gdk_x11_screen_get_window_manager_name(screen);
    return name && std::string(name) != "unknown";
  }

  // Sees the X events of the whole program before GDK does, so it only looks at them and always
  // lets them continue. The raise itself is put off with CallAfter.
  static GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* frame = static_cast<CNotifyBalloonFrame*>(self);
    const XEvent* e = static_cast<const XEvent*>(xevent);
    Window changed = 0;
    if (e->type == MapNotify && e->xmap.event == frame->m_rootXid) changed = e->xmap.window;
    if (e->type == ConfigureNotify && e->xconfigure.event == frame->m_rootXid) changed = e->xconfigure.window;
    // One pending raise covers a burst: if three windows are mapped before the CallAfter runs, the
    // balloon is raised once.
    if (!changed || !frame->IsShown() || frame->m_bRaisePending) return GDK_FILTER_CONTINUE;
    GdkWindow* own = gtk_widget_get_window(frame->GetHandle());
    // Raising the balloon itself causes a ConfigureNotify; without this test each raise would ask
    // for the next one.
    if (own && GDK_WINDOW_XID(own) == changed) return GDK_FILTER_CONTINUE;  // our own raise
    frame->m_bRaisePending = true;
    frame->CallAfter([frame] {
      frame->m_bRaisePending = false;
      frame->m_owner.RaiseOnTop();
    });
    return GDK_FILTER_CONTINUE;
  }

  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const CBalloonSettings& s = m_owner.m_model.Settings();
    dc.SetBackground(wxBrush(ToWxColour(static_cast<COLORREF>(s.m_nBackColor))));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) {
      gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
      wxGraphicsPath path = OutlinePath(gc->GetRenderer(), m_owner.m_frame, 1.0);
      gc->SetBrush(wxBrush(ToWxColour(static_cast<COLORREF>(s.m_nBackColor))));
      gc->SetPen(wxPen(ToWxColour(static_cast<COLORREF>(s.m_nBorderColor)), 1));
      gc->DrawPath(path);
    }
    const CBalloonLayout& l = m_owner.m_model.Layout();
    // The layout counts from the top of the body, so a stem on the top edge pushes the contents
    // down by its length.
    const int x = l.textLeft, y = l.textTop + (m_owner.m_frame.stemAtTop ? kBalloonStemLength : 0);
    if (m_owner.m_bStripShown && m_owner.m_strip.IsOk()) {
      wxMemoryDC strip(m_owner.m_strip);
      // Copies a text-high part of the strip, starting at row m_nStripPos. With a pane height of
      // 60 and a position of 20, the current item has moved up by 20 and the next one begins 40
      // below the top.
      dc.Blit(x, y, l.textWidth, l.textHeight, &strip, 0, m_owner.m_nStripPos);
    } else {
      m_owner.DrawItem(dc, m_owner.m_model.Current(), x, y);
    }
  }

  CNotifyBalloon& m_owner;
  bool m_bFiltering = false;
  bool m_bRaisePending = false;
  Window m_rootXid = 0;
};

// --- the balloon -------------------------------------------------------------------------

CNotifyBalloon::CNotifyBalloon(INotifyBalloonHost& host, std::function<ULONGLONG()> nowMs, TrayRectFn trayRect)
    : m_host(host),
      m_now(nowMs ? std::move(nowMs)
                  : [] {
                      return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now().time_since_epoch())
                                                        .count());
                    }),
      m_trayRect(trayRect ? std::move(trayRect) : TrayRectFn(&FindTrayIconRect)),
      m_model(*this, *this, *this, [this] { return m_now(); }),
      m_pSaver(std::make_unique<CScreenSaverState>(
          [] { return GetScreenSaverPort().IsActive() || IsScreenSaverWindowAlive() != FALSE; })) {
  // The model was given this object as its timers, view and measure while later members such as
  // m_timers weren't built yet, so its constructor must not call back. The metrics and fonts
  // follow here, before any port call can need them.
  m_model.SetMetrics(MakeBalloonMetrics(ScreenDpi()));
  m_normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  m_bold = m_normal.Bold();
  m_timerOwner.Bind(wxEVT_TIMER, &CNotifyBalloon::OnTimer, this);
}

// Timers and the saver's worker are stopped first. The frame is a wx top-level window and goes
// through Destroy, not delete.
CNotifyBalloon::~CNotifyBalloon() {
  for (auto& [id, timer] : m_timers) timer->Stop();
  m_pSaver->Stop();
  if (m_pFrame) m_pFrame->Destroy();
}

wxFrame* CNotifyBalloon::GetFrame() const { return m_pFrame; }

void CNotifyBalloon::RaiseOnTop() {
  // The model decides, knowing whether a screen saver runs; this is also reached from the root
  // window's notices, when the balloon may be hidden.
  if (!m_pFrame || !m_model.OnStackingChanged(false, m_pSaver->IsRunning())) return;
  if (GdkWindow* own = gtk_widget_get_window(m_pFrame->GetHandle())) gdk_window_raise(own);
}

// Creates the frame on first use. Code that must not create one tests m_pFrame instead.
CNotifyBalloonFrame& CNotifyBalloon::Frame() {
  if (!m_pFrame) m_pFrame = new CNotifyBalloonFrame(*this);
  return *m_pFrame;
}

void CNotifyBalloon::TakeSettings() {
  m_model.SetSettings(m_host.GetBalloonSettings());
  // Reads the file only while no user image is held. For a changed path with an image already
  // loaded, LoadUserImage has to be called directly.
  if (m_model.Settings().m_nIcon == -1 && !m_userImage.IsOk()) LoadUserImage(m_model.Settings().m_strUserIcon);
}

// --- the port ----------------------------------------------------------------------------

void CNotifyBalloon::NotifyBalloonClose(BOOL byUser, BOOL stopTimers) {
  // The two flags are independent: stopTimers also ends the watch for the screen saver, and byUser
  // also tells the host. A close by the program with byUser FALSE doesn't reach OnClosedByUser.
  m_model.Close(byUser != FALSE, stopTimers != FALSE);
  if (stopTimers) m_pSaver->Stop();
  if (byUser) m_host.OnClosedByUser();
}

void CNotifyBalloon::NotifyBalloonRebuild(const std::vector<CBalloonToolTipMailInfo>& items) {
  // Settings come before the items, so the model already holds the current ones when it takes the
  // list and rebuilds.
  TakeSettings();
  m_model.SetItems(items);
  m_pSaver->Start();
  if (m_model.Rebuild()) AppLogLine("CNotifyBalloon::Rebuild - %d mails", m_model.Count());
}

void CNotifyBalloon::NotifyBalloonStartTimers() {
  m_pSaver->Start();
  m_model.StartTimers();
}

void CNotifyBalloon::NotifyBalloonApplySettings(UINT flags) {
  TakeSettings();
  // Bit 0x80 has the items fetched again before the flags are applied: 0x81 replaces the list,
  // 0x01 keeps the one the model has.
  if (flags & 0x80) m_model.SetItems(m_host.GetBalloonItems());
  m_model.ApplySettings(flags);
  if (m_pFrame) m_pFrame->Refresh();
}

void CNotifyBalloon::NotifyBalloonFitText(CBalloonToolTipMailInfo& item, int width) {
  FitBalloonText(item, width, *this);
}

// --- pictures ----------------------------------------------------------------------------

bool CNotifyBalloon::LoadUserImage(const CString& path) {
  if (path.IsEmpty() || !wxFileExists(ToWx(path))) return false;
  wxImage image;
  {
    // Keeps wx from reporting an unreadable picture to the user; the return value tells the
    // caller.
    wxLogNull quiet;
    if (!image.LoadFile(ToWx(path)) || !image.IsOk()) return false;
  }
  const int side = m_model.Metrics().iconPx;
  const CUserImageFit fit = FitUserImage(image.GetWidth(), image.GetHeight(), side, side);
  // A fit without width can't be rescaled, so the picture is refused and the old one stays.
  if (fit.width <= 0) return false;
  image.Rescale(fit.width, fit.height, wxIMAGE_QUALITY_BICUBIC);
  wxBitmap square(side, side, 24);
  {
    // The inner block ends the DC's life, which releases the bitmap before it is copied to
    // m_userImage. The white ground shows through transparent parts and beside a narrow picture.
    wxMemoryDC dc(square);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.DrawBitmap(wxBitmap(image), fit.x, 0, true);
  }
  m_userImage = square;
  return true;
}

wxBitmap CNotifyBalloon::GetIcon(int row, int kind) const {
  // Covers both the setting's -1 and the row number 8. The bitmap may be invalid when no picture
  // was loaded, so callers test IsOk. In the other rows the kind is clamped: row 0 with kind 5
  // gives column 2, icon 514.
  if (row < 0 || row > 7) return m_userImage;
  return GetIconBitmap(kIconRows[row][std::clamp(kind, 0, 2)], m_model.Metrics().iconPx);
}

// --- measuring and drawing -------------------------------------------------------------------

wxSize CNotifyBalloon::Extent(const wxFont& font, const CString& text) {
  // A memory DC needs a bitmap selected to measure text; one pixel is enough, as nothing is drawn.
  // The font is passed with each call, so the DC keeps no font state between title and text.
  if (!m_pMeasureDc) {
    m_measureBitmap = wxBitmap(1, 1);
    m_pMeasureDc = std::make_unique<wxMemoryDC>(m_measureBitmap);
  }
  wxCoord w = 0, h = 0;
  m_pMeasureDc->GetMultiLineTextExtent(ToWx(text), &w, &h, nullptr, &font);
  return wxSize(w, h);
}

int CNotifyBalloon::TitleWidth(const CString& text) { return Extent(m_bold, text).x; }
int CNotifyBalloon::TextWidth(const CString& text) {
  // The cache is keyed by text alone, which holds because m_normal is set once in the constructor.
  // Code that changes the font must also clear m_senderWidths.
  if (auto it = m_senderWidths.find(text.str()); it != m_senderWidths.end()) return it->second;
  // Emptied as a whole instead of dropping single entries: with 4096 widths held, the next new
  // text clears them and is stored as the first.
  if (m_senderWidths.size() >= kSenderWidthsKept) m_senderWidths.clear();
  const int width = Extent(m_normal, text).x;
  m_senderWidths.emplace(text.str(), width);
  return width;
}
int CNotifyBalloon::TitleHeight() { return Extent(m_bold, L"A").y; }
int CNotifyBalloon::LineHeight() { return Extent(m_normal, L"A").y; }

void CNotifyBalloon::DrawItem(wxDC& dc, int index, int x, int y) {
  const CBalloonToolTipMailInfo* item = m_model.Item(index);
  // An index without an item draws nothing and leaves the background as it is. Both OnPaint and
  // PrepareStrip draw through here, so an item looks the same at rest and while turning.
  if (!item) return;
  const CBalloonSettings& s = m_model.Settings();
  const CBalloonLayout& l = m_model.Layout();
  const wxBitmap icon = GetIcon(s.m_nIcon, item->m_nAttachment);
  if (icon.IsOk()) dc.DrawBitmap(icon, x + l.iconX, y + l.iconY, true);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(m_bold);
  dc.SetTextForeground(ToWxColour(static_cast<COLORREF>(s.m_nTitleColor)));
  dc.DrawText(ToWx(m_model.TitleOf(index)), x + l.titleX, y);
  dc.SetFont(m_normal);
  dc.SetTextForeground(ToWxColour(static_cast<COLORREF>(s.m_nTextColor)));
  const CString body = m_model.BodyOf(index);
  // The body's two lines are split at the first line feed and drawn apart, the second one
  // LineHeight lower: "Ann\nHello" has it at 3, giving "Ann" and "Hello".
  const int lf = body.Find(L'\n');
  const int lineHeight = LineHeight();
  dc.DrawText(ToWx(body.Left(lf)), x + l.titleX, y + l.senderY);
  dc.DrawText(ToWx(body.Mid(lf + 1)), x + l.titleX, y + l.senderY + lineHeight);
}

// --- the view ----------------------------------------------------------------------------

void CNotifyBalloon::Resize(const CBalloonLayout&) {
  // Only the first layout looks for the tray icon. Later ones keep the anchor point until Reanchor
  // or SetPosition is called.
  if (!m_bAnchored) SetPosition();
  PlaceFrame();
}

void CNotifyBalloon::Reanchor() { SetPosition(); }

void CNotifyBalloon::PlaceFrame() {
  const CBalloonLayout& l = m_model.Layout();
  // m_frame has to be set first: ApplyShape and OnPaint build the outline from its window size and
  // stem.
  m_frame = PlaceBalloonFrame(m_anchor.point, l.bodyWidth, l.bodyHeight, m_screen);
  CNotifyBalloonFrame& frame = Frame();
  frame.SetSize(ToWxRect(m_frame.window));
  frame.ApplyShape();
  frame.Refresh();
}

void CNotifyBalloon::SetPosition() {
  PlacementRect icon;
  CString why;
  const bool given = m_trayRect(icon, why);
  if (!given) AppLogLine("CNotifyBalloon::SetPosition: tray icon rectangle=FAIL: %s", ToUtf8(why).GetString());
  CBalloonAnchorInput in;
  in.iconGiven = given;
  in.icon = icon;
  // Uses the screen that holds the icon's upper left corner, or display 0 when the icon is unknown
  // or lies on no display. FindBalloonAnchor is still asked without an icon and learns that from
  // iconGiven.
  int display = given ? wxDisplay::GetFromPoint(wxPoint(icon.left, icon.top)) : wxNOT_FOUND;
  if (display == wxNOT_FOUND) display = 0;
  const wxDisplay d(static_cast<unsigned>(display));
  in.screen = FromWxRect(d.GetGeometry());
  in.workArea = FromWxRect(d.GetClientArea());
  in.smallIcon = SmallIconSize(ScreenDpi());
  CBalloonAnchor anchor = FindBalloonAnchor(in);
  m_screen = in.screen;
  // An unchanged point ends here, without a log line or a move. m_screen is already updated, so
  // the next PlaceFrame uses the new geometry.
  if (m_bAnchored && anchor.point == m_anchor.point) return;
  if (!anchor.logLine.IsEmpty()) AppLogLine("%s", ToUtf8(anchor.logLine).GetString());
  AppLogLine("CNotifyBalloon::SetPosition(%d, %d)", static_cast<int>(anchor.point.x), static_cast<int>(anchor.point.y));
  m_anchor = anchor;
  m_bAnchored = true;
  // Before the first layout there is no size to place; Resize then calls PlaceFrame itself.
  if (m_pFrame && m_model.Layout().bodyWidth > 0) PlaceFrame();
}

void CNotifyBalloon::SetShown(bool shown) {
  CNotifyBalloonFrame& frame = Frame();
  if (shown) {
    // Leaves the keyboard focus with the window the user is working in.
    frame.ShowWithoutActivating();
    // A window manager may place a window it maps anew by its own rule:
    // the balloon goes back to its stem's point.
    frame.Move(m_frame.window.left, m_frame.window.top);
    frame.Raise();
  } else {
    frame.Hide();
  }
}

void CNotifyBalloon::Redraw() {
  // Sends OnPaint back to drawing the current item directly; the strip bitmap stays but isn't
  // shown.
  m_bStripShown = false;
  if (m_pFrame) m_pFrame->Refresh(false);
}

void CNotifyBalloon::PrepareStrip(int current, int next) {
  const CBalloonLayout& l = m_model.Layout();
  if (l.textWidth <= 0 || l.paneHeight <= 0) return;
  // Two panes high: with a pane of 60 the bitmap has 120 rows and the next item starts at row 60.
  // Rendering both once leaves each step of the turn a plain copy.
  m_strip = wxBitmap(l.textWidth, 2 * l.paneHeight, 24);
  wxMemoryDC dc(m_strip);
  dc.SetBackground(wxBrush(ToWxColour(static_cast<COLORREF>(m_model.Settings().m_nBackColor))));
  dc.Clear();
  DrawItem(dc, current, 0, 0);
  DrawItem(dc, next, 0, l.paneHeight);
}

void CNotifyBalloon::ShowStrip(int position) {
  // The position is kept even without a frame, so a later paint starts from the right row.
  m_bStripShown = true;
  m_nStripPos = position;
  if (!m_pFrame) return;
  const CBalloonLayout& l = m_model.Layout();
  const int top = l.textTop + (m_frame.stemAtTop ? kBalloonStemLength : 0);
  m_pFrame->RefreshRect(wxRect(l.textLeft, top, l.textWidth, l.textHeight), false);
  // Paints now instead of waiting for the event loop, so that each step of the scroll is seen.
  m_pFrame->Update();
}

// --- timers ------------------------------------------------------------------------------

void CNotifyBalloon::Arm(UINT id, UINT ms, bool repeat) {
  // One wxTimer per id, made on first use and then kept. Starting a running one restarts it, so
  // arming twice doesn't give two ticks.
  std::unique_ptr<wxTimer>& timer = m_timers[id];
  if (!timer) timer = std::make_unique<wxTimer>(&m_timerOwner, static_cast<int>(id));
  // An interval of 0 becomes 1 ms.
  timer->Start(static_cast<int>(std::max<UINT>(ms, 1)), repeat ? wxTIMER_CONTINUOUS : wxTIMER_ONE_SHOT);
}

void CNotifyBalloon::Stop(UINT id) {
  // An id that was never armed is ignored. A stopped timer stays in the map for the next Arm.
  auto it = m_timers.find(id);
  if (it != m_timers.end()) it->second->Stop();
}

void CNotifyBalloon::OnTimer(wxTimerEvent& event) { FireTimer(static_cast<UINT>(event.GetId())); }

void CNotifyBalloon::FireTimer(UINT id) {
  // This timer alone reads the settings anew before the model handles it; the others work with
  // those already held.
  if (id == kBalloonTimerBack) TakeSettings();
  m_model.OnTimer(id, m_pSaver->IsRunning());
}

// --- input -------------------------------------------------------------------------------

void CNotifyBalloon::Posts(const CBalloonPosts& posts) {
  if (posts.closeByUser || posts.showList || posts.startMailer || posts.closedNotice)
    AppLogLine("CNotifyBalloon - closed: %d, list: %d, mail program: %d", posts.closeByUser || posts.closedNotice ? 1 : 0,
               posts.showList ? 1 : 0, posts.startMailer ? 1 : 0);
  // The host hears of the close before any command is posted. The commands are tested one by one,
  // so a single click can post more than one.
  if (posts.closeByUser) {
    m_pSaver->Stop();
    m_host.OnClosedByUser();
  }
  if (posts.showList) m_host.PostCommand(kCmdArrivalMailDlg, 0);
  if (posts.startMailer) m_host.PostCommand(kCmdExecNewArrivalMailer, 0);
  if (posts.closedNotice) m_host.PostCommand(kCmdTrayBalloon, 1);
}

void CNotifyBalloon::ShowMenu() {
  if (!m_pFrame) return;
  const CString mailer = m_host.GetMailerFile();
  wxMenu menu;
  for (const CBalloonMenuItem& item : BalloonMenu(mailer)) {
    auto* entry = new wxMenuItem(&menu, static_cast<int>(item.command), ToWx(item.text));
    wxBitmap icon;
    if (item.command == kBalloonCmdList) icon = GetIconBitmap(kIconNewArrival, 16);
    if (item.command == kBalloonCmdMailer) icon = MailerMenuBitmap(mailer, 16);
    if (icon.IsOk()) entry->SetBitmap(icon);
    menu.Append(entry);
    // wxGTK makes the native item in Append, so the picture is set before it and the enabled state
    // after it. The menu owns the entry from Append on.
    entry->Enable(item.enabled);
  }
  // Told before the popup, which doesn't return until the user chooses or dismisses the menu.
  m_model.OnMenuOpened();
  const int chosen = m_pFrame->GetPopupMenuSelectionFromUser(menu);
  // A dismissed menu is reported too, as command 0, so each OnMenuOpened is followed by an
  // OnMenuCommand.
  Posts(m_model.OnMenuCommand(chosen == wxID_NONE ? 0 : static_cast<UINT>(chosen)));
}

// --- the desktop ----------------------------------------------------------------------------

bool FindTrayIconRect(PlacementRect& rect, CString& why) {
  // Lists the top-level windows of this program only, so the icon found is its own. The list must
  // be freed afterwards, but its widgets aren't owned here.
  GList* windows = gtk_window_list_toplevels();
  bool found = false;
  for (GList* w = windows; w && !found; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    // Compared by name because GTK's tray icon class is private and has no public type macro.
    if (std::string(G_OBJECT_TYPE_NAME(widget)) != "GtkTrayIcon") continue;
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !gdk_window_is_viewable(gdk)) continue;
    int x = 0, y = 0;
    // The origin is in root window coordinates, so an icon at (1800, 0) of 24 by 24 gives {1800,
    // 0, 1824, 24}.
    gdk_window_get_origin(gdk, &x, &y);
    rect = {x, y, x + gdk_window_get_width(gdk), y + gdk_window_get_height(gdk)};
    found = true;
  }
  g_list_free(windows);
  if (!found) why = L"no tray icon window on the screen";
  return found;
}

namespace {

// A file that can't be opened gives an empty text, which the caller passes on like an entry
// without an icon. At most the first 64 KB are used, and the text ends at a zero byte.
CString ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return CString();
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str().substr(0, 64 * 1024);
  return FromUtf8(CStringA(bytes.c_str()));
}

}  // namespace

wxBitmap MailerMenuBitmap(const CString& mailerFile, int px) {
  if (mailerFile.IsEmpty()) return wxBitmap();
  std::string path = ToUtf8(mailerFile).GetString();
  std::vector<std::string> entries;
  // A desktop file is used as given. Otherwise its name comes from the program's: "/usr/bin/foo"
  // looks for "foo.desktop", first in the user's directory, then in the system's, so the user's
  // entry wins. A name without a slash is taken whole, since npos + 1 is 0.
  if (path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0) {
    entries.push_back(path);
  } else {
    const std::string base = path.substr(path.find_last_of('/') + 1);
    const char* home = getenv("HOME");
    if (home) entries.push_back(std::string(home) + "/.local/share/applications/" + base + ".desktop");
    entries.push_back("/usr/share/applications/" + base + ".desktop");
  }
  for (const std::string& entry : entries) {
    const CString icon = ReadDesktopEntryIcon(ReadTextFile(entry));
    if (icon.IsEmpty()) continue;
    // An absolute path is loaded as a picture and stretched to px by px; other values are looked
    // up as theme names. When either fails, the next entry is tried.
    if (icon[0] == L'/') {
      wxImage image;
      wxLogNull quiet;
      if (image.LoadFile(ToWx(icon)) && image.IsOk()) return wxBitmap(image.Rescale(px, px, wxIMAGE_QUALITY_BICUBIC));
      continue;
    }
    wxBitmap bitmap = wxArtProvider::GetBitmap(ToWx(icon), wxART_MENU, wxSize(px, px));
    if (bitmap.IsOk()) return bitmap;
  }
  // A mail program without a usable picture gets the general program icon; the empty bitmap is
  // returned for an empty mailerFile.
  return GetIconBitmap(kIconProgramFile, px);
}
