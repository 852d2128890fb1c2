/*
 * Shows a read-only drop-down list with a picture beside each text and a tip for the row under the
 * mouse. Each entry lives in three places under one index: the logic's table, the picture vector
 * and wx's own string list. Insertions meet in InsertEntry and deletions in DeleteItem, which
 * change the three together; drawing, measuring and tip lookup rely on that match.
 */
#include "controls/ex_combo_box_window.h"

#include <wx/dc.h>
#include <wx/vlbox.h>

#include <algorithm>

#include "controls/ex_toolbar_ctrl.h"
#include "controls/ex_tooltip.h"
#include "controls/icon_images_wx.h"
#include "controls/wx_text.h"

namespace {
constexpr int kImageGap = 4;
constexpr int kRowPad = 2;
}  // namespace

CExComboBox::CExComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, pos, size, 0, nullptr, wxCB_READONLY) {
  const CMetricSize icon = CurrentWindowMetrics().m_sizeIcon[0];
  // Falls back to 16 pixels for a dimension the metrics do not give.
  m_sizeImage = wxSize(icon.cx > 0 ? icon.cx : 16, icon.cy > 0 ? icon.cy : 16);
}

void CExComboBox::SetIconSize(int width, int height) {
  // Refused once entries exist, because their pictures were already made for the old size and the
  // text offset depends on it.
  if (m_logic.GetCount() == 0 && width > 0 && height > 0) m_sizeImage = wxSize(width, height);
}

int CExComboBox::InsertEntry(int index, const CString& text, UINT iconId, const wxBitmap& bitmap,
                             const CString& tip) {
  // The logic goes first because it validates the index and turns -1 into the real position, which
  // the pictures and wx's list then use. A refused index returns before either of them is touched.
  const int at = m_logic.InsertItem(index, text, iconId, tip);
  if (at < 0) return -1;
  WatchList();
  m_images.insert(m_images.begin() + at, bitmap);
  Insert(ToWx(text), static_cast<unsigned>(at));
  return at;
}

int CExComboBox::InsertItemBitmap(int index, const CString& text, const wxBitmap* bitmap, const CString& tip) {
  wxBitmap b;
  if (bitmap && bitmap->IsOk()) {
    wxImage image = bitmap->ConvertToImage();
    b = wxBitmap(image.Rescale(m_sizeImage.x, m_sizeImage.y, wxIMAGE_QUALITY_HIGH));
  }
  return InsertEntry(index, text, 0, b, tip);
}

int CExComboBox::InsertItemIconRes(int index, const CString& text, UINT iconId, const CString& tip) {
  if (!iconId) iconId = kIconBlank;
  return InsertEntry(index, text, iconId, GetIconBitmap(iconId, m_sizeImage.y), tip);
}

int CExComboBox::InsertItemIconResTipId(int index, const CString& text, UINT iconId, UINT tipStringId) {
  return InsertItemIconRes(index, text, iconId, LoadToolTipString(tipStringId));
}

bool CExComboBox::DeleteItem(int index) {
  // The logic's range check comes first, so the erase and wx's Delete below get a valid index.
  if (!m_logic.DeleteItem(index)) return false;
  m_images.erase(m_images.begin() + index);
  Delete(static_cast<unsigned>(index));
  return true;
}

CString CExComboBox::GetTipAt(const wxPoint& listPoint) const {
  wxComboPopup* popup = const_cast<CExComboBox*>(this)->GetPopupControl();
  auto* list = dynamic_cast<wxVListBox*>(popup ? popup->GetControl() : nullptr);
  // The list's first visible row accounts for scrolling. Rows share one height, so measuring row 0
  // is enough: with 20-pixel rows scrolled to row 3, y = 45 falls on row 5.
  const int first = list ? static_cast<int>(list->GetVisibleRowsBegin()) : 0;
  const int row = m_logic.RowAt(listPoint.y, first, OnMeasureItem(0));
  return m_logic.TipAt(row);
}

void CExComboBox::WatchList() {
  if (m_bListWatched) return;
  wxComboPopup* popup = GetPopupControl();
  wxWindow* list = popup ? popup->GetControl() : nullptr;
  // Without a popup control yet, the flag stays false and the next insertion tries again. Once
  // bound, the flag prevents a second handler.
  if (!list) return;
  m_bListWatched = true;
  // The row under the mouse gives the list its tip.
  list->Bind(wxEVT_MOTION, [this, list](wxMouseEvent& e) {
    e.Skip();
    const wxString tip = ToWx(GetTipAt(e.GetPosition()));
    // Set only when the text differs, so moving within a row does not reset the tip at each mouse
    // event.
    if (list->GetToolTipText() != tip) {
      if (tip.empty())
        list->UnsetToolTip();
      else
        list->SetToolTip(tip);
    }
  });
}

void CExComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  const CExComboBoxLogic::Entry* e = m_logic.GetEntry(item);
  // The item can be out of range, for instance -1 when wx paints the closed control with nothing
  // selected.
  if (!e) return;
  int x = rect.x + kRowPad;
  const wxBitmap& b = m_images[static_cast<size_t>(item)];
  if (b.IsOk()) dc.DrawBitmap(b, x, rect.y + (rect.height - b.GetHeight()) / 2, true);
  // An entry without a picture keeps its text in line with the others.
  x += m_sizeImage.x + kImageGap;
  const wxString text = ToWx(e->text);
  const int h = dc.GetTextExtent(text).y;
  (void)flags;
  dc.DrawText(text, x, rect.y + (rect.height - h) / 2);
}

wxCoord CExComboBox::OnMeasureItem(size_t) const {
  // The taller of picture and text plus padding above and below: a 16-pixel icon with 15-pixel
  // text gives 16 + 4 = 20.
  return std::max(m_sizeImage.y, GetCharHeight()) + 2 * kRowPad;
}

wxCoord CExComboBox::OnMeasureItemWidth(size_t item) const {
  const CExComboBoxLogic::Entry* e = m_logic.GetEntry(static_cast<int>(item));
  if (!e) return -1;
  // Mirrors the offsets used in OnDrawItem and must change with them: a 50-pixel text beside a
  // 16-pixel picture needs 2 + 16 + 4 + 50 + 2 = 74.
  return kRowPad + m_sizeImage.x + kImageGap + GetTextExtent(ToWx(e->text)).x + kRowPad;
}
