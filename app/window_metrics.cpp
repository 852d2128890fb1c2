/*
 * Turns the DPI and the toolbar scale into the sizes the windows draw with. SetDpiMetrics fills
 * the base sizes from a three-row table; UpdateViewMetrics then picks the normal or large set and
 * derives the toolbar sizes from it. The order matters: after a DPI change the toolbar sizes stay
 * as they were until UpdateViewMetrics runs again.
 */
#include "app/window_metrics.h"

namespace {

struct BaseRow {
  int b, c, d, e, f;
};

// A DPI between two rows takes the lower one: 130 gets the row for 120, and anything under 120 the
// last row.
BaseRow BaseFor(int dpi) {
  if (dpi >= 144) return {24, 40, 30, 32, 42};
  if (dpi >= 120) return {20, 34, 25, 28, 36};
  return {16, 26, 20, 22, 30};
}

}  // namespace

void CWindowMetrics::SetDpiMetrics(int dpi) {
  m_nDpi = dpi > 0 ? dpi : 96;
  m_dDpiScale = m_nDpi / 96.0;
  const BaseRow r = BaseFor(m_nDpi);
  m_sizeIcon[0] = {r.b, r.b};
  m_sizeIcon[1] = {r.b + 4, r.b + 4};
  m_sizeItem[0] = {r.b + 8, r.b + 8};
  m_sizeItem[1] = {r.c, r.c};
  m_sizeWideIcon = {r.e, r.b};
  m_sizeStatusTab = {r.f, r.d};
  m_sizeSmallSquare = {r.b, r.b};
  m_sizeWideListIcon = {r.d, r.b};
  m_sizeBalloonIcon = {r.c, r.c};
}

BOOL CWindowMetrics::UpdateViewMetrics(int toolbarScale) {
  const int oldSet = m_nViewSet;
  m_nToolbarScale = toolbarScale;
  m_nViewSet = toolbarScale >= 130 ? 1 : 0;
  const CMetricSize item = m_sizeItem[m_nViewSet];
  const CMetricSize icon = m_sizeIcon[m_nViewSet];
  // The gap between the set's own item and the scaled normal item. At 96 DPI and 130 percent, 24 *
  // 130 / 100 = 31, less 26, gives 5, so the button is 31 square.
  const int delta = m_sizeItem[0].cx * toolbarScale / 100 - item.cx;
  m_sizeToolbarButton = {item.cx + delta, item.cy + delta};
  m_sizeToolbarIcon = icon;
  m_sizeToolbarHalfIcon = {icon.cx / 2 + 3 + delta, item.cy + delta};
  m_sizeToolbarThirdIcon = {icon.cx / 3, icon.cy};
  m_sizeNormalHalfIcon = {m_sizeIcon[0].cx / 2 + 3, m_sizeItem[0].cy};
  m_sizeNormalThirdIcon = {m_sizeIcon[0].cx / 3, m_sizeIcon[0].cy};
  const double k = m_dDpiScale <= 1.0 ? 0.075 : (m_dDpiScale <= 1.25 ? 0.1 : 0.2);
  m_nScaleExtra = static_cast<int>((toolbarScale - 100) * k);
  return oldSet != m_nViewSet ? TRUE : FALSE;
}

int CWindowMetrics::ClampScale(int minScale, int maxScale) const {
  int s = m_nToolbarScale;
  if (minScale > 0 && s < minScale) s = minScale;
  // The upper bound is applied last, so it wins if the two bounds cross.
  if (maxScale > 0 && s > maxScale) s = maxScale;
  return s;
}

int CWindowMetrics::GetScaledMargin(int minScale, int maxScale) const {
  const int s = ClampScale(minScale, maxScale);
  // At 96 DPI and 75 percent, 24 * 75 / 100 = 18, less the icon's 16, halved, gives 1; at 100
  // percent it gives 4, which is the cap.
  const int margin = (m_nViewSet == 1 ? 1 : 0) +
                     static_cast<int>((m_sizeItem[0].cx * s / 100 - m_sizeIcon[m_nViewSet].cx) * 0.5);
  const int cap = m_nDpi >= 144 ? 8 : (m_nDpi >= 120 ? 6 : 4);
  return margin < cap ? margin : cap;
}

CMetricSize CWindowMetrics::GetScaledItemSize(int minScale, int maxScale) const {
  const int s = ClampScale(minScale, maxScale);
  const CMetricSize item = m_sizeItem[m_nViewSet];
  const int d = m_sizeItem[0].cx * s / 100 - item.cx;
  return {item.cx + d, item.cy + d};
}
