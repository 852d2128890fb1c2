/*
 * Draws the message as a frame cut to the shape of its letters and feeds timers and mouse input to
 * the pointer watch. CreateMessage must come first: it makes the font, lays the text out, creates
 * the frame, renders the picture and starts the timers. Render builds the bitmap and the letter
 * region once, and Draw then switches between that region and a single pixel, which makes the
 * blink. Two one-shot timers start each other for the blink, while a repeating one polls the
 * pointer. Requests to close go to the host as posted commands, and CloseMessage does the actual
 * closing.
 */
#include "notify/notify_message_wnd_window.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/menu.h>

#include <gtk/gtk.h>

#include <memory>

#include "app/command_ids.h"
#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "controls/ex_color_static_window.h"
#include "controls/icon_menu_wx.h"
#include "controls/wx_text.h"
#include "core/app_services.h"
#include "core/main_wnd_messages.h"

namespace {

// wxRect's right and bottom are the last pixels inside, while PlacementRect's lie one past them: a
// rectangle at 0 with width 1920 has GetRight() 1919 and becomes right = 1920.
PlacementRect ToPlacement(const wxRect& r) { return {r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1}; }

}  // namespace

// Only ties the timers to this object; the frame itself is made later in CreateMessage. Each timer
// carries its own id, by which OnTimer tells them apart.
CNotifyMessageWnd::CNotifyMessageWnd(CMessageSettings& settings, Host host) : m_s(settings), m_host(std::move(host)) {
  m_timerShow.SetOwner(this, kMsgTimerBlinkShow);
  m_timerHide.SetOwner(this, kMsgTimerBlinkHide);
  m_timerPointer.SetOwner(this, kMsgTimerPointer);
  m_timerMenu.SetOwner(this, kMsgTimerMenuEnd);
  m_timerSaver.SetOwner(this, kMsgTimerScreenSaver);
}

CNotifyMessageWnd::~CNotifyMessageWnd() {
  m_timerShow.Stop();
  m_timerHide.Stop();
  m_timerPointer.Stop();
  m_timerMenu.Stop();
  m_timerSaver.Stop();
  // Called from the destructor, so the host learns of the end however the window came to be
  // deleted.
  if (m_host.destroyed) m_host.destroyed();
}

bool CNotifyMessageWnd::CreateMessage(const CString& text, bool resetPosition, wxWindow* parent) {
  const int point = MessagePointSize(m_s.m_nPoint);
  m_font = wxFont(wxFontInfo(point).FaceName(ToWx(m_s.m_strFont)).Bold(m_s.m_bBold != FALSE).AntiAliased());
  if (!m_font.IsOk()) {
    SysAndUserLog("◆◆◆ CNotifyMessageWnd::Create() - the font %s %d cannot be made",
                  ToUtf8(m_s.m_strFont).GetString(), point);
    return false;
  }
  // A memory DC needs a bitmap selected before it can be used; one pixel is enough for measuring.
  wxBitmap probe(1, 1);
  wxMemoryDC measureDc(probe);
  measureDc.SetFont(m_font);
  const MessageMeasure measure = [&](const CString& line, int& w, int& h) {
    // An empty line is measured as a blank to get the font's height, but its text width counts as
    // 0.
    const wxSize size = measureDc.GetTextExtent(line.IsEmpty() ? wxString(" ") : ToWx(line));
    w = line.IsEmpty() ? 0 : size.x;
    h = size.y;
  };
  // The display of the stored place, else the first.
  int displayIndex = wxDisplay::GetFromPoint(wxPoint(m_s.m_nPosXLeft, m_s.m_nPosY));
  if (displayIndex == wxNOT_FOUND) displayIndex = 0;
  wxDisplay display(static_cast<unsigned>(displayIndex));
  std::vector<PlacementRect> monitors;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) monitors.push_back(ToPlacement(wxDisplay(i).GetGeometry()));
  m_layout = LayOutMessage(text, m_s, resetPosition, measure, ToPlacement(display.GetGeometry()),
                           ToPlacement(display.GetClientArea()), monitors);
  // Each line is at least its margin wide and high before clipping, so a size of 0 points to a
  // display without an area.
  if (m_layout.width <= 0 || m_layout.height <= 0) return false;

  // No title, no border, above other windows, not in the task list, shaped.
  const long style = wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | wxFRAME_SHAPED;
  // The shaped style is needed for the SetShape calls in Draw.
  if (!wxFrame::Create(parent, wxID_ANY, "QuillonMessage", wxPoint(m_layout.x, m_layout.y),
                       wxSize(m_layout.width, m_layout.height), style))
    return false;
  // The system no longer erases the background before painting, which would flicker at each blink;
  // OnPaint does the drawing.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // A window group of its own: a modal dialog (the settings' own, while
  // this is its preview) does not hold it still.
  if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle())) {
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(widget));
    // The window added above holds its own reference to the group, so this one is given up.
    g_object_unref(group);
  }
  // Working copies of the settings, so that SetColors and SetBlinkPeriod can try values without
  // changing what is stored. They must be set before Render, which reads the colours and the
  // shadow flag.
  m_nTextColor = m_s.m_nTextColor;
  m_nShadowColor = m_s.m_nShadowColor;
  m_bShadow = m_s.m_bShadow != FALSE;
  m_bBlink = m_s.m_bBlink != FALSE;
  SetBlinkPeriod(m_s.m_nBlinkMiliSec);
  Render();

  Bind(wxEVT_PAINT, &CNotifyMessageWnd::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CNotifyMessageWnd::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CNotifyMessageWnd::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CNotifyMessageWnd::OnMotion, this);
  Bind(wxEVT_RIGHT_UP, &CNotifyMessageWnd::OnRightUp, this);
  Bind(wxEVT_CHAR_HOOK, &CNotifyMessageWnd::OnKey, this);
  Bind(wxEVT_TIMER, &CNotifyMessageWnd::OnTimer, this);
  // wxWidgets expects a window that captures the mouse to handle the loss of the capture. Clearing
  // both flags ends the drag where it stands.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_bDragging = m_bButtonDown = false; });
  SetCursor(wxCursor(wxCURSOR_HAND));

  // The shape is set before the frame is shown, so the bare rectangle does not appear first.
  Draw(true);
  ShowWithoutActivating();
  SetAlpha(m_s.m_nAlphaPercent);
  if (m_s.m_bCloseByKeyDown) {
    // Esc reaches the window only with the focus.
    Raise();
    SetFocus();
  }
  StartTimer(m_timerPointer, kMsgPointerWatchMs, false);
  // Starts the blink cycle almost at once: the show timer draws the letters and then starts the
  // hide timer.
  if (m_bBlink) StartTimer(m_timerShow, 1, true);
  if (m_s.m_bControlScreenSaver || m_s.m_bDispOnlyScreenSaver) StartTimer(m_timerSaver, kMsgScreenSaverWatchMs, false);
  return true;
}

// wxTimer takes -1 as a request to reuse its last interval, so the time is kept at 1 ms or more.
void CNotifyMessageWnd::StartTimer(wxTimer& timer, int ms, bool once) { timer.Start(std::max(ms, 1), once); }

// Builds the picture and the region of its letters from the layout and the current colours. The
// picture is a full rectangle; the region decides which of its pixels are seen.
void CNotifyMessageWnd::Render() {
  const int w = m_layout.width;
  const int h = m_layout.height;
  m_image = wxBitmap(w, h, 24);
  // White on black: whatever is not black in this bitmap becomes part of the window's shape.
  wxBitmap mask(w, h, 24);
  {
    // The inner block ends both DCs before the mask is read, since a bitmap should not be used
    // elsewhere while selected into a DC.
    wxMemoryDC dc(m_image);
    wxMemoryDC maskDc(mask);
    dc.SetFont(m_font);
    maskDc.SetFont(m_font);
    // The window's area in the shadow's colour shows only where the
    // shadow's letters are; the letters themselves go over it.
    dc.SetBackground(wxBrush(ToWxColour(static_cast<COLORREF>(m_bShadow ? m_nShadowColor : m_nTextColor))));
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ToWxColour(static_cast<COLORREF>(m_nTextColor)));
    maskDc.SetBackground(*wxBLACK_BRUSH);
    maskDc.Clear();
    maskDc.SetTextForeground(*wxWHITE);
    for (const CNotifyMessageLine& line : m_layout.lines) {
      if (line.text.IsEmpty()) continue;
      const wxString t = ToWx(line.text);
      // The shadow is the same text moved right and down by the margin. At 24 points that is 3
      // pixels, just the room the layout added to the line.
      if (m_bShadow) maskDc.DrawText(t, line.xOffset + m_layout.margin, line.top + m_layout.margin);
      maskDc.DrawText(t, line.xOffset, line.top);
      dc.DrawText(t, line.xOffset, line.top);
    }
  }
  m_letters = wxRegion(mask, *wxBLACK);
}

void CNotifyMessageWnd::Draw(bool visible) {
  m_bVisible = visible;
  // Hidden, nothing of the window shows: the shape keeps a single pixel
  // out of the way, drawn in nothing but the letters' colour.
  if (visible && !m_letters.IsEmpty()) {
    SetShape(m_letters);
  } else {
    // An empty region would lift the shape and show the whole rectangle, hence one pixel. A text
    // of blanks alone also ends here.
    SetShape(wxRegion(0, 0, 1, 1));
  }
  Refresh(false);
}

void CNotifyMessageWnd::OnPaint(wxPaintEvent&) {
  // A paint handler has to create its wxPaintDC even when it draws nothing, or the area stays
  // marked as unpainted.
  wxPaintDC dc(this);
  if (m_bVisible && m_image.IsOk()) {
    dc.DrawBitmap(m_image, 0, 0);
  } else {
    dc.SetBackground(*wxTRANSPARENT_BRUSH);
  }
}

// Only stores the colours; they show after the next Redraw.
void CNotifyMessageWnd::SetColors(int textColor, int shadowColor) {
  m_nTextColor = textColor;
  m_nShadowColor = shadowColor;
}

// A blink timer already running keeps its time; the new times count from the next start.
void CNotifyMessageWnd::SetBlinkPeriod(int ms) { m_blink = MessageBlinkTimes(ms); }

void CNotifyMessageWnd::SetAlpha(int percent) {
  // The on/off flag is read from the settings at each call, while the percent comes from the
  // caller.
  m_nAlpha = MessageAlpha(m_s.m_bAlpha, percent);
  // Without a compositor the window cannot be blended and stays opaque.
  if (CanSetTransparent()) SetTransparent(static_cast<wxByte>(m_nAlpha));
}

// Renders anew with the present layout and font. A blinking window in its hidden phase stays
// hidden; one that does not blink is shown.
void CNotifyMessageWnd::Redraw() {
  Render();
  Draw(m_bVisible || !m_bBlink);
}

void CNotifyMessageWnd::StopBlink() {
  m_timerShow.Stop();
  m_timerHide.Stop();
}

// Called by the pointer timer and by mouse motion, which share one watch, so an entry or a leave
// is acted on once, whichever notices it first.
void CNotifyMessageWnd::WatchPointer(const wxPoint& client) {
  if (m_bMenuOpen) return;
  const bool over = IsPointerOverLines(m_layout, client.x, client.y);
  const CPointerStep s = m_watch.Step(over, m_bBlink, m_bVisible, m_s.m_bCloseByMouseMove != FALSE);
  if (s.stopBlink) StopBlink();
  if (s.drawVisible) Draw(true);
  if (s.savePosition) SavePosition();
  if (s.close) {
    m_timerPointer.Stop();
    if (m_host.postCommand) m_host.postCommand(kCmdNotifyWnd, kNotifyWndClose);
    return;
  }
  // The letters are showing when the pointer leaves, so the cycle goes on with the hide timer.
  if (s.resumeBlink) StartTimer(m_timerHide, m_blink.shownMs, true);
}

void CNotifyMessageWnd::SavePosition() {
  const wxRect r = GetScreenRect();
  // StoreAnchors stands first so that the settings are updated even without a reserveSave
  // callback.
  if (StoreAnchors(m_s, AnchorsOfWindow(ToPlacement(r))) && m_host.reserveSave) m_host.reserveSave();
}

void CNotifyMessageWnd::OnLeftDown(wxMouseEvent& event) {
  StopBlink();
  m_bButtonDown = true;
  // Kept in screen coordinates, because client coordinates shift as the window moves under the
  // pointer.
  m_dragStart = ClientToScreen(event.GetPosition());
  m_windowStart = GetPosition();
}

void CNotifyMessageWnd::OnMotion(wxMouseEvent& event) {
  if (m_bMenuOpen) return;
  if (m_bButtonDown && event.LeftIsDown()) {
    if (!m_bDragging) {
      m_bDragging = true;
      if (!HasCapture()) CaptureMouse();
      // Tells the watch that leaving the letters now ends a drag and must not close the window.
      m_watch.SetDragged();
    }
    // The pointer's place on the screen as the server has it: the event's
    // place is relative to where the window was when it was sent.
    Move(m_windowStart + (wxGetMousePosition() - m_dragStart));
  }
  WatchPointer(event.GetPosition());
}

void CNotifyMessageWnd::OnLeftUp(wxMouseEvent&) {
  m_bButtonDown = false;
  if (m_bDragging) {
    m_bDragging = false;
    // Where the button went up, whatever motion was still on its way.
    Move(m_windowStart + (wxGetMousePosition() - m_dragStart));
    // Releasing a capture the window does not hold is an error in wxWidgets.
    if (HasCapture()) ReleaseMouse();
    // Dropped: the place is kept even if the pointer stays on the letters.
    SavePosition();
  }
}

void CNotifyMessageWnd::OnRightUp(wxMouseEvent& event) {
  // Owns the popup used below, so it has to live until the menu has been built and shown.
  std::unique_ptr<CIconMenu> menus = LoadContextMenus();
  CIconPopupMenu* popup = menus ? menus->GetSubMenu(L"Message") : nullptr;
  if (!popup) return;
  std::unique_ptr<wxMenu> menu(BuildWxMenu(*popup, 16));
  StopBlink();
  // The menu runs its own event loop in which timers still fire; this flag makes OnTimer and
  // WatchPointer ignore them.
  m_bMenuOpen = true;
  const int chosen = GetPopupMenuSelectionFromUser(*menu, event.GetPosition());
  // Timer 7 ends the menu's time once the loop runs again.
  StartTimer(m_timerMenu, 1, true);
  if (chosen == wxID_NONE) return;
  const UINT command = CommandFromWxMenuId(chosen);
  if (!m_host.postCommand) return;
  if (command == kCmdArrivalMailDlg) m_host.postCommand(kCmdArrivalMailDlg, 0);
  if (command == kCmdStartMailer) m_host.postCommand(kCmdExecNewArrivalMailer, 0);
  // Posted after the command itself, so the main window handles the choice first and the closing
  // second.
  if (command == kCmdArrivalMailDlg || command == kCmdStartMailer || command == kCmdCloseMessageWnd)
    m_host.postCommand(kCmdNotifyWnd, kNotifyWndClose);
}

void CNotifyMessageWnd::OnKey(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE && m_s.m_bCloseByKeyDown && m_host.postCommand) {
    m_host.postCommand(kCmdNotifyWnd, kNotifyWndClose);
    return;
  }
  event.Skip();
}

void CNotifyMessageWnd::OnTimer(wxTimerEvent& event) {
  const int id = event.GetId();
  // Handled before the menu check below, which would otherwise swallow the one timer that clears
  // the flag.
  if (id == kMsgTimerMenuEnd) {
    m_bMenuOpen = false;
    // Forgets that the pointer was on the letters. If it moved off during the menu, no leave is
    // reported and the window does not close; if it is still there, the next step counts as a new
    // entry.
    m_watch.Reset();
    if (m_bBlink) StartTimer(m_timerShow, m_blink.hiddenMs, true);
    return;
  }
  if (m_bMenuOpen) return;
  switch (id) {
    case kMsgTimerBlinkShow:
      Draw(true);
      StartTimer(m_timerHide, m_blink.shownMs, true);
      break;
    case kMsgTimerBlinkHide:
      Draw(false);
      StartTimer(m_timerShow, m_blink.hiddenMs, true);
      break;
    case kMsgTimerPointer:
      // Polling is needed to notice a leave, since motion events stop once the pointer is outside
      // the window. During a drag the motion handler does this work.
      if (!m_bDragging) WatchPointer(ScreenToClient(wxGetMousePosition()));
      break;
    case kMsgTimerScreenSaver:
      // Above the program's own blank screen while it covers the desktop.
      if (m_host.isScreenCovered && m_host.isScreenCovered()) Raise();
      break;
    default:
      break;
  }
}

// The timers are stopped first because wxWidgets may delete a top-level window some time after
// Destroy, and the position is read while the window still has one.
void CNotifyMessageWnd::CloseMessage() {
  StopBlink();
  m_timerPointer.Stop();
  m_timerSaver.Stop();
  SavePosition();
  Destroy();
}
