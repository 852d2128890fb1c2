/*
 * Puts a small square in its parent's corner and turns a drag on it into a new size for the
 * top-level window. The mouse handlers pass screen points to m_drag, which notes the start on the
 * press, resizes on motion and releases the mouse at the end.
 */
#include "controls/ex_size_grip_ctrl_window.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "controls/ex_size_grip_ctrl.h"

void DrawSizeGrip(wxDC& dc, const wxRect& r) {
  const wxPen light(wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT));
  const wxPen dark(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW));
  const int right = r.GetRight(), bottom = r.GetBottom();
  const int n = std::min(r.width, r.height);
  // Three ridges from the corner, each a dark line over a light one.
  for (int k = 2; k + 1 < n; k += 4) {
    dc.SetPen(dark);
    // DrawLine leaves out its end point, so ending at right + 1 still paints the pixel at right.
    dc.DrawLine(right - k, bottom, right + 1, bottom - k - 1);
    dc.SetPen(light);
    dc.DrawLine(right - k + 1, bottom, right + 1, bottom - k);
  }
}

void CGripDrag::Begin(wxWindow* window, const wxPoint& screen) {
  m_pTop = wxGetTopLevelParent(window);
  if (!m_pTop) return;
  m_start = screen;
  m_size = m_pTop->GetSize();
  if (!window->HasCapture()) window->CaptureMouse();
}

bool CGripDrag::Move(const wxPoint& screen) {
  if (!m_pTop) return false;
  const wxSize min = m_pTop->GetMinSize();
  // Measured from the size at the start, so a drag past the minimum and back stays in step with
  // the pointer. An unset minimum is -1 and becomes 40.
  const CMetricSize s = DragToSize({m_size.x, m_size.y}, screen.x - m_start.x, screen.y - m_start.y,
                                   {std::max(min.x, 40), std::max(min.y, 40)});
  m_pTop->SetSize(s.cx, s.cy);
  return true;
}

// Also runs when the capture is lost; the window no longer holds it then, hence the check before
// the release.
void CGripDrag::End(wxWindow* window) {
  m_pTop = nullptr;
  if (window->HasCapture()) window->ReleaseMouse();
}

bool CExSizeGripCtrl::Create(wxWindow* parent, int dpi) {
  if (!parent) return false;
  m_pParent = parent;
  const int side = GripSide(dpi > 0 ? dpi : CurrentWindowMetrics().m_nDpi);
  const wxSize client = parent->GetClientSize();
  const PlacementRect r = GripRect({client.x, client.y}, side);
  // Set before the window is created, since DoSetSize leaves the size alone while this is 0.
  m_nSide = side;
  if (!wxWindow::Create(parent, wxID_ANY, wxPoint(r.left, r.top), wxSize(side, side), wxBORDER_NONE)) return false;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_SIZENWSE));
  Bind(wxEVT_PAINT, &CExSizeGripCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CExSizeGripCtrl::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CExSizeGripCtrl::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CExSizeGripCtrl::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_drag.End(this); });
  return true;
}

void CExSizeGripCtrl::Reposition() {
  if (!m_pParent) return;
  const wxSize client = m_pParent->GetClientSize();
  const wxSize own = GetSize();
  Move(client.x - own.x, client.y - own.y);
}

// Move passes default sizes, so Reposition gets through unchanged. Any other wrong size loses its
// position too: side 9 in a 300 x 200 client area goes to (291, 191).
void CExSizeGripCtrl::DoSetSize(int x, int y, int width, int height, int flags) {
  if (m_nSide > 0 && m_pParent && width != wxDefaultCoord && height != wxDefaultCoord &&
      (width != m_nSide || height != m_nSide)) {
    const wxSize client = m_pParent->GetClientSize();
    x = client.x - m_nSide;
    y = client.y - m_nSide;
    width = height = m_nSide;
  }
  wxWindow::DoSetSize(x, y, width, height, flags);
}

void CExSizeGripCtrl::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // No background of its own: the dialog's shows through.
  dc.SetBackground(wxBrush(m_pParent ? m_pParent->GetBackgroundColour() : GetBackgroundColour()));
  dc.Clear();
  DrawSizeGrip(dc, GetClientRect());
}

// Screen points, because the grip itself moves as the dialog grows and client points would shift
// with it.
void CExSizeGripCtrl::OnLeftDown(wxMouseEvent& e) { m_drag.Begin(this, ClientToScreen(e.GetPosition())); }

void CExSizeGripCtrl::OnMotion(wxMouseEvent& e) {
  if (e.LeftIsDown()) m_drag.Move(ClientToScreen(e.GetPosition()));
}

void CExSizeGripCtrl::OnLeftUp(wxMouseEvent&) { m_drag.End(this); }
