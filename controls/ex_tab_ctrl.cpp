/*
 * Keeps each tab's image number in step with the selection. SelectTab and UserSelect both fade the
 * old tab and show the new one in full; UserSelect also reports whether the selection changed.
 * Layout gives the rectangles that HitTest searches.
 */
#include "controls/ex_tab_ctrl.h"

void CExTabRow::InsertTab(int index) {
  if (index < 0 || index > GetCount()) index = GetCount();
  m_images.insert(m_images.begin() + index, FadedImage(index));
  // The selection stays on the same tab: with tab 1 selected, inserting at 0 or 1 makes it 2,
  // while -1 does not move.
  if (m_nSel >= index) ++m_nSel;
  if (m_nLastSel >= index) ++m_nLastSel;
}

void CExTabRow::DeleteAll() {
  m_images.clear();
  m_nSel = -1;
  m_nLastSel = -1;
}

int CExTabRow::GetImage(int tab) const {
  if (tab < 0 || tab >= GetCount()) return -1;
  return m_images[static_cast<size_t>(tab)];
}

void CExTabRow::SelectTab(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Two tabs in full would not tell which list is shown.
  if (m_nSel >= 0 && m_nSel != index) m_images[static_cast<size_t>(m_nSel)] = FadedImage(m_nSel);
  m_images[static_cast<size_t>(index)] = FullImage(index);
  m_nSel = index;
  m_nLastSel = index;
}

bool CExTabRow::UserSelect(int index) {
  // A miss from HitTest (-1) and a click on the selected tab both end here, with nothing changed.
  if (index < 0 || index >= GetCount() || index == m_nSel) return false;
  m_nLastSel = m_nSel;
  m_nSel = index;
  if (m_nLastSel >= 0) m_images[static_cast<size_t>(m_nLastSel)] = FadedImage(m_nLastSel);
  m_images[static_cast<size_t>(index)] = FullImage(index);
  m_nLastSel = index;
  return true;
}

std::vector<PlacementRect> CExTabRow::Layout() const {
  std::vector<PlacementRect> rects;
  const int h = GetTabHeight();
  for (int i = 0; i < GetCount(); ++i) rects.push_back({i * m_sizeItem.cx, 0, (i + 1) * m_sizeItem.cx, h});
  return rects;
}

int CExTabRow::HitTest(int x, int y) const {
  const auto rects = Layout();
  for (int i = 0; i < static_cast<int>(rects.size()); ++i)
    if (RectContains(rects[static_cast<size_t>(i)], x, y)) return i;
  return -1;
}

CMetricSize CExTabRow::GetTabsExtent() const {
  // Three 36 x 20 items need 3 * 38 + 2 = 116 by 22 + 2 = 24.
  return {GetCount() * (m_sizeItem.cx + 2) + 2, GetTabHeight() + 2};
}
