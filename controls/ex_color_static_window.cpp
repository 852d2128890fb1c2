/*
 * Draws a clickable colour swatch that reads its colour through a pointer to the caller's variable
 * at each paint. Mouse events only switch the hot state or send a button event; the owner answers
 * that event by calling ChooseColor, which lets the picker work on the same variable and then
 * repaints. BindColor has to come first, as ChooseColor refuses to run without a variable.
 */
#include "controls/ex_color_static_window.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "controls/color_picker_window.h"

wxColour ToWxColour(COLORREF c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }

COLORREF FromWxColour(const wxColour& c) { return ColorFromRgb(c.Red(), c.Green(), c.Blue()); }

CExColorStatic::CExColorStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE) {
  // wxAutoBufferedPaintDC in OnPaint requires this style; OnPaint then has to fill the whole
  // background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetMinSize(size);
  Bind(wxEVT_PAINT, &CExColorStatic::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { SetHot(true); });
  Bind(wxEVT_MOTION, [this](wxMouseEvent&) { SetHot(true); });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { SetHot(false); });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    // A button released outside the swatch does not count as a click.
    if (!GetClientRect().Contains(e.GetPosition())) return;
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
  });
}

void CExColorStatic::BindColor(COLORREF* color, COLORREF defaultColor, BOOL round) {
  m_pColor = color;
  m_crDefault = defaultColor;
  m_bRound = round;
  Refresh();
}

void CExColorStatic::SetHot(bool hot) {
  // Motion events call this constantly, so an unchanged state must return before the repaint.
  if (m_bHot == hot) return;
  m_bHot = hot;
  Refresh();
}

void CExColorStatic::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const CSwatchLook look = GetSwatchLook(m_bHot, m_bRound != FALSE);
  const wxColour frame = wxSystemSettings::GetColour(look.hotFrame ? wxSYS_COLOUR_HOTLIGHT : wxSYS_COLOUR_ACTIVEBORDER);
  const wxColour fill = ToWxColour(GetColor());
  const wxRect r = GetClientRect();
  if (look.round) {
    // The parent's background shows in the corners that the rounded shape leaves uncovered.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(wxPen(frame, 1));
    dc.SetBrush(wxBrush(fill));
    // wx expects a radius, so a diameter of 6 is passed as 3.
    dc.DrawRoundedRectangle(r, look.cornerDiameter / 2);
  } else {
    dc.SetBackground(wxBrush(fill));
    dc.Clear();
    dc.SetPen(wxPen(frame, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
  }
}

BOOL CExColorStatic::ChooseColor(const CString& title, CColorSettings* history) {
  // The modal picker keeps handling events, so a second request could arrive while it is open; the
  // flag turns that one away.
  if (!m_pColor || m_bChoosing) return FALSE;
  const COLORREF kept = *m_pColor;
  m_bChoosing = true;
  BOOL chosen = FALSE;
  {
    CColorPickerDlg dlg(title, m_pColor, m_crDefault, 0, GetParent(), FALSE, nullptr, history);
    if (dlg.ShowModal() == wxID_OK) {
      *m_pColor = dlg.GetColor();
      chosen = TRUE;
    }
  }
  if (!chosen) *m_pColor = kept;  // undoes every preview
  m_bChoosing = false;
  Refresh();
  return chosen;
}
