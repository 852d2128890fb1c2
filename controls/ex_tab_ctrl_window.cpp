/*
 * Draws the tab row and turns clicks into selection events. m_row decides which image each tab
 * shows and where it sits; m_il holds the images in pairs and m_texts one label per tab.
 * CreateImageList comes before the icons, since it empties m_il. A click goes through HitTest and
 * ClickTab, and a changed selection repaints the row and sends the event.
 */
#include "controls/ex_tab_ctrl_window.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/icon_images_wx.h"
#include "controls/wx_window_routines.h"
#include "controls/wx_text.h"

wxDEFINE_EVENT(kEvtExTabSelChange, wxCommandEvent);

bool CExTabCtrl::Create(wxWindow* parent, const wxRect& rect) {
  if (!wxControl::Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE)) return false;
  // wxAutoBufferedPaintDC needs this style; nothing erases the background first, so OnPaint clears
  // it.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CExTabCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CExTabCtrl::OnLeftDown, this);
  return true;
}

void CExTabCtrl::CreateImageList(int cx, int cy, int tabs) {
  m_il.clear();
  m_il.reserve(static_cast<size_t>(std::max(tabs, 0) * 2));
  m_cxImage = cx;
  m_cyImage = cy;
}

// The tab number is not used: the pair goes at the end, so icons must arrive in tab order. The
// third call fills images 4 and 5, the ones the row uses for tab 2.
void CExTabCtrl::AddTabIconHandle(int, const wxBitmap& icon, double alphaFactor, bool grey) {
  m_il.push_back(icon);
  m_il.push_back(CreateFadedIcon(icon, alphaFactor, grey));
  Refresh(false);
}

wxBitmap CExTabCtrl::MakeTabIcon(UINT iconId, int cx, int cy) {
  const wxBitmap square = GetIconBitmap(iconId, cy);
  wxImage canvas(cx, cy);
  canvas.InitAlpha();
  // Starts fully transparent, so the slot beside the icon shows the tab behind it. A 20-pixel icon
  // in a 30 x 20 slot goes at x = (30 - 20) / 2 = 5.
  std::fill(canvas.GetAlpha(), canvas.GetAlpha() + cx * cy, 0);
  if (square.IsOk()) {
    wxImage img = square.ConvertToImage();
    if (!img.HasAlpha()) img.InitAlpha();
    canvas.Paste(img, (cx - img.GetWidth()) / 2, (cy - img.GetHeight()) / 2, wxIMAGE_ALPHA_BLEND_COMPOSE);
  }
  return wxBitmap(canvas);
}

void CExTabCtrl::AddTabIcon(int tab, UINT iconId, double alphaFactor, bool grey) {
  AddTabIconHandle(tab, MakeTabIcon(iconId, m_cxImage, m_cyImage), alphaFactor, grey);
}

void CExTabCtrl::InsertTabNoText(int index) { InsertTab(index, CString()); }

void CExTabCtrl::InsertTab(int index, const CString& text) {
  // Settled here first so that the row and the labels insert at the same place; OnPaint reads
  // m_texts by tab index.
  if (index < 0 || index > m_row.GetCount()) index = m_row.GetCount();
  m_row.InsertTab(index);
  m_texts.insert(m_texts.begin() + index, text);
  Refresh(false);
}

void CExTabCtrl::SelectTab(int index) {
  m_row.SelectTab(index);
  Refresh(false);
}

wxRect CExTabCtrl::GetItemRect(int tab) const {
  const auto rects = m_row.Layout();
  if (tab < 0 || tab >= static_cast<int>(rects.size())) return wxRect();
  const PlacementRect& r = rects[static_cast<size_t>(tab)];
  return wxRect(r.left, r.top, r.Width(), r.Height());
}

void CExTabCtrl::SetItemSize(CMetricSize size) {
  m_row.SetItemSize(size);
  Refresh(false);
}

void CExTabCtrl::SetPadding(CMetricSize padding) { m_row.SetPadding(padding); }

void CExTabCtrl::SetPaddingMode(bool mode, int x, int y) {
  m_bPaddingMode = mode;
  // A zero keeps the earlier value, so a call cannot set either one to 0.
  if (x) m_nPadParamX = x;
  if (y) m_nPadParamY = y;
}

void CExTabCtrl::UpdatePadding() {
  if (!m_bPaddingMode) return;
  const int m = CurrentWindowMetrics().GetScaledMargin(m_nPadParamX, m_nPadParamY);
  m_row.SetPadding({m, m});
  Refresh(false);
}

void CExTabCtrl::ClickTab(int tab) {
  // False for a miss or the selected tab, so no event goes out; SelectTab sends none either.
  if (!m_row.UserSelect(tab)) return;
  Refresh(false);
  wxCommandEvent ev(kEvtExTabSelChange, GetId());
  ev.SetEventObject(this);
  ev.SetInt(tab);
  HandleWindowEvent(ev);
}

void CExTabCtrl::OnLeftDown(wxMouseEvent& e) {
  const wxPoint p = e.GetPosition();
  ClickTab(m_row.HitTest(p.x, p.y));
}

void CExTabCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour face = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
  dc.SetBackground(wxBrush(face));
  dc.Clear();
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  const auto rects = m_row.Layout();
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    const PlacementRect& r = rects[static_cast<size_t>(i)];
    const bool sel = i == m_row.GetCurSel();
    // Tabs hang from the top edge: the selected one is open at the top
    // and drawn on the page's colour, the others sit back a pixel.
    wxRect rc(r.left, r.top, r.Width() - 1, r.Height() - (sel ? 0 : 1));
    dc.SetPen(wxPen(shadow));
    dc.SetBrush(wxBrush(sel ? window : face));
    // Starts 3 pixels above the row so that the upper rounded corners are cut off and only the
    // lower ones show.
    dc.DrawRoundedRectangle(rc.x, rc.y - 3, rc.width, rc.height + 3, 2);
    const CString& text = m_texts[static_cast<size_t>(i)];
    dc.SetFont(GetFont());
    const wxSize ext = text.IsEmpty() ? wxSize() : dc.GetTextExtent(ToWx(text));
    // A label sits at the bottom; the icon is centred in the room above it.
    const int iconRoom = rc.height - ext.y;
    const int img = m_row.GetImage(i);
    // A tab may have no images yet; it is then drawn as a bare frame, with its label if any.
    if (img >= 0 && img < static_cast<int>(m_il.size()) && m_il[static_cast<size_t>(img)].IsOk()) {
      const wxBitmap& b = m_il[static_cast<size_t>(img)];
      dc.DrawBitmap(b, rc.x + (rc.width - b.GetWidth()) / 2, rc.y + std::max(0, (iconRoom - b.GetHeight()) / 2), true);
    }
    if (!text.IsEmpty()) dc.DrawText(ToWx(text), rc.x + (rc.width - ext.x) / 2, rc.GetBottom() - ext.y);
  }
}
